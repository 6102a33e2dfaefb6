// Writes Quorrel's modelDescription.xml from the model's variable tables and its GUID.
#include "library_dimensions.h"
#include "model_description_writer.h"
#include "oil_pump_variables.h"

// Fills one description from the constants the runtime itself is compiled with, so the GUID and
// the indicator count agree with the library, then hands the command line to the writer and
// returns its result as the exit status.
int main(int argc, char** argv) {
    const ModelDescription description{
        .modelName = "Quorrel",
        .description = "Oil pump: drag torque from loss maps over speed, pressure and oil viscosity",
        .guid = kDimensions.guid,
        .eventIndicators = kDimensions.nIndicators,
        .reals = oil_pump::kRealVariables,
        .integers = oil_pump::kIntegerVariables,
        .units = oil_pump::kRealUnits,
        .stringValueReference = oil_pump::kRecordingFileName,
        .defaultStopTime = "1",
        .defaultStepSize = "0.01",
    };
    return writeModelDescriptionFile(argc, argv, description);
}
