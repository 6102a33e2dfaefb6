// Writes Ruvesk's modelDescription.xml from the plant's variable table and its GUID.
#include "library_dimensions.h"
#include "model_description_writer.h"
#include "plant_variables.h"

int main(int argc, char** argv) {
    const ModelDescription description{
        .modelName = "Ruvesk",
        .description = "Dual-clutch transmission plant: shaft speeds, bearing loads and losses",
        .guid = kDimensions.guid,
        .eventIndicators = kDimensions.nIndicators,
        .reals = plant::kRealVariables,
        .integers = plant::kIntegerVariables,
        .stringValueReference = plant::kRecordingFileName,
        .defaultStopTime = "1",
        .defaultStepSize = "0.001",
    };
    return writeModelDescriptionFile(argc, argv, description);
}
