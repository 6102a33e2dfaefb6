// Writes Strevon's modelDescription.xml from the model's variable table and its GUID.
#include "drive_shaft_variables.h"
#include "library_dimensions.h"
#include "model_description_writer.h"

// Fills one ModelDescription from the drive shaft's variable table, unit list and dimensions, with
// no integers and no event indicators, and hands it with the command line to
// writeModelDescriptionFile, whose result becomes the exit code.
int main(int argc, char** argv) {
    const ModelDescription description{
        .modelName = "Strevon",
        .description = "Drive shaft: torsional spring and damper driving an inertia",
        .guid = kDimensions.guid,
        .eventIndicators = 0,
        .reals = drive_shaft::kRealVariables,
        .integers = {},
        .units = drive_shaft::kRealUnits,
        .stringValueReference = drive_shaft::kRecordingFileName,
        .defaultStopTime = "2",
        .defaultStepSize = "0.01",
    };
    return writeModelDescriptionFile(argc, argv, description);
}
