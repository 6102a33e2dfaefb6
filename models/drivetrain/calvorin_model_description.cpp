// Writes Calvorin's modelDescription.xml from the model's own tables: its parameters, inputs and outputs as the
// library binds them, its states with their derivatives, its named locals and discrete integers, and its GUID.
#include <vector>

#include "calvorin_identity.h"
#include "calvorin_variables.h"
#include "model_description_tables.h"

int main(int argc, char** argv) {
    using namespace calvorin;
    std::vector<vek_model::DescribedState> states;
    for (const NamedVariable& s : kStateVariables) states.push_back({s.index, s.name, s.description, s.unit});
    std::vector<vek_model::DescribedVariable> list =
        vek_model::describedInterface(kParameterInfo, kInputInfo, kOutputInfo, states);
    for (const NamedVariable& local : NamedLocals())
        list.push_back(vek_model::calculatedLocal(local.category, local.index, local.name, local.description, local.unit));
    fmi2_description::DescriptionHeader header = vek_model::commonRuntimeHeader(
        kModelName,
        "Drivetrain of the transmission: starting device with clutch and drag-torque map, gearbox with loss maps, "
        "final drive, drive shaft and oil-pump losses",
        kGuid, kZeroFunctions);
    header.experiment = fmi2_description::DefaultExperiment{"0", "60", "0.01"};  // the demo drive's
    return fmi2_description::writeModelDescriptionFile(argc, argv, header, list);
}
