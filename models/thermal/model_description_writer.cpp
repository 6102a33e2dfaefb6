// Writes Pellidar's modelDescription.xml from the model's variable tables (interface tables for inputs,
// outputs and parameters; states, named locals and table matrices), with its GUID.
#include <string>
#include <vector>

#include "model_description_tables.h"
#include "pellidar_identity.h"
#include "pellidar_variables.h"
#include "vek_value_reference.h"

int main(int argc, char** argv) {
    using namespace pellidar;
    std::vector<vek_model::DescribedState> states;
    for (int32_t i = 0; i < kStates; ++i) states.push_back({i, kStateNames[i], "", ""});
    // The interface variables and the states come first; the loops below append the internal
    // variables after them.
    std::vector<vek_model::DescribedVariable> list =
        vek_model::describedInterface(kParameterInfo, kInputInfo, kOutputInfo, states);
    // Each local is described by the index of its real variable, so renumbering the variables
    // calls for writing the description again.
    for (const NamedLocal& local : kNamedLocals)
        list.push_back(vek_model::calculatedLocal(vek::kLocalReal, positions::Index(local.variable), local.name));
    // Elements are stored row by row, while the names count from 1. With two columns, r = 1 and c
    // = 0 give offset 1 * 2 + 0 = 2 from m.first and the suffix "[2,1]".
    for (const NamedMatrix& m : kNamedMatrices)
        for (int32_t r = 0; r < m.rows; ++r)
            for (int32_t c = 0; c < kTableColumns; ++c)
                list.push_back(vek_model::calculatedLocal(
                    vek::kLocalReal, positions::Index(positions::Member(m.first, r * kTableColumns + c)),
                    std::string(m.name) + "[" + std::to_string(r + 1) + "," + std::to_string(c + 1) + "]"));
    fmi2_description::DescriptionHeader header = vek_model::commonRuntimeHeader(
        kModelName,
        "Thermal network of the transmission: four heat capacities, seven thermal resistances, a speed-dependent "
        "resistance to the air and an oil cooler",
        kGuid, 0);
    header.experiment = fmi2_description::DefaultExperiment{"0", "60", "0.5"};  // the demo run's
    // The result of writing the file becomes the exit code of the program.
    return fmi2_description::writeModelDescriptionFile(argc, argv, header, list);
}
