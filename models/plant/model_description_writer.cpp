// Writes Ruvesk's modelDescription.xml from the plant's variable table and its GUID.
#include <vector>

#include "library_dimensions.h"
#include "model_description_writer.h"
#include "plant_variables.h"

int main(int argc, char** argv) {
    std::vector<RealUnit> units;
    // An entry without a unit is skipped, so units can be shorter than kPlantReals; the value
    // reference stored with each unit, not its position, ties it to its variable.
    for (const plant::PlantReal& r : plant::kPlantReals)
        if (r.unit) units.push_back({r.valueReference, r.unit});
    // Designated initializers must keep the member order of ModelDescription, or the compiler
    // rejects them.
    const ModelDescription description{
        .modelName = "Ruvesk",
        .description = "Dual-clutch transmission plant: shaft speeds, bearing loads and losses",
        .guid = kDimensions.guid,
        .eventIndicators = kDimensions.nIndicators,
        .reals = plant::kRealVariables,
        .integers = plant::kIntegerVariables,
        .units = units,
        .stringValueReference = plant::kRecordingFileName,
        .defaultStopTime = "2",
        .defaultStepSize = "0.01",
    };
    return writeModelDescriptionFile(argc, argv, description);
}
