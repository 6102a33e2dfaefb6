// Pellidar's life cycle through its FMI functions: instantiation, initialization with the default table
// files, stepping, termination and release, and the failures that need no value access.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellidar_instance.h"
#include "scratch_folder.h"

namespace pellidar_test {
namespace {

// A folder without the cooler table file.
struct EmptyResources : ScratchFolder {
    EmptyResources() : ScratchFolder("pellidar-empty") {}
};

// The model description names the library's GUID and the value references through which the tests reach
// the variables.
TEST(PellidarLifecycle, ModelDescriptionAgreesWithTheLibrary) {
    std::ifstream file(PELLIDAR_MODEL_DESCRIPTION);
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    EXPECT_NE(xml.find(std::string("guid=\"") + kGuid + "\""), std::string::npos);
    const struct {
        const char* name;
        fmi2ValueReference vr;
    } variables[] = {{"TinTStoOC", Input(kTinTStoOC)},        {"QfoutCHtoOil", Output(kQfoutCHtoOil)},
                     {"R1", Parameter(param::R1)},           {"c2", Parameter(param::c2)},
                     {"tableName1", Parameter(param::tableName1)},
                     {"oil.oilHeatCapacity.T", State(kOil)}, {"startDevice.RtoEngine.port_a.Q_flow", Local(var::sdEngineQ)}};
    for (const auto& v : variables)
        EXPECT_NE(xml.find(std::string("name=\"") + v.name + "\" valueReference=\"" + std::to_string(v.vr) + "\""),
                  std::string::npos)
            << v.name;
}

TEST(PellidarLifecycle, RefusesAnotherGuid) {
    MessageLog log;
    fmi2CallbackFunctions callbacks = CountingCallbacks(log);
    Fmi2Library& fmi = Library();
    EXPECT_EQ(fmi.fmi2Instantiate("x", fmi2CoSimulation, "{00000000-0000-0000-0000-000000000000}", kResources.c_str(),
                                  &callbacks, fmi2False, fmi2False),
              nullptr);
    EXPECT_TRUE(log.Has(std::string("is not equal to the GUID of the binary (") + kGuid + ")"));
}

TEST(PellidarLifecycle, RunsWithTheDefaultTables) {
    Instance instance;
    ASSERT_NE(instance.component, nullptr);
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK) << (instance.log->messages.empty() ? "" : instance.log->messages.back().message);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(instance.Step(0.1 * k, 0.1), fmi2OK);
    EXPECT_EQ(instance.Terminate(), fmi2OK);
    EXPECT_EQ(instance.Terminate(), fmi2OK); // nothing left to release a second time
    EXPECT_FALSE(instance.log->Has("Error"));
}

// The states and heat flows a run reaches, for comparing runs bit by bit.
std::vector<double> RunResult(Instance& instance) {
    std::vector<double> values;
    for (int32_t i = 0; i < kStates; ++i) values.push_back(instance.Get(State(StateAt(i))));
    for (int32_t k = 0; k < kRealOutputs; ++k) values.push_back(instance.Get(Output(OutputAt(k))));
    return values;
}

// Runs from 0 to 0.5 s in steps of 0.1 s with the oil cooler flowing, as the tests below set it.
void RunWithCoolerFlow(Instance& instance) {
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    ASSERT_EQ(instance.Set(Input(kVIdot1OilCooler), 10.0 / 60000), fmi2OK);
    ASSERT_EQ(instance.Set(Input(kVIdot2OilCooler), 20.0 / 60000), fmi2OK);
    ASSERT_EQ(instance.Set(Input(kTinTStoOC), 358.15), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(instance.Step(0.1 * k, 0.1), fmi2OK);
}

// A reset instance is a fresh one: parameters and inputs back at their start values, and the next run
// bit-identical to a new instance's.
TEST(PellidarLifecycle, InitializesAgainAfterAReset) {
    Instance fresh, reused;
    ASSERT_EQ(reused.Setup(), fmi2OK);
    ASSERT_EQ(reused.Set(Parameter(param::R1), 2e-4), fmi2OK);
    ASSERT_EQ(reused.Set(Parameter(param::c1), 1000.0), fmi2OK);
    ASSERT_EQ(reused.Enter(), fmi2OK);
    ASSERT_EQ(reused.Set(Input(kQfStartDevice), 2500.0), fmi2OK);
    ASSERT_EQ(reused.Exit(), fmi2OK);
    ASSERT_EQ(reused.Step(0.0, 0.5), fmi2OK);
    ASSERT_GT(std::fabs(reused.Get(State(kStartDevice)) - 298.15), 1.0); // the run moved away from the start
    ASSERT_EQ(reused.fmi.fmi2Reset(reused.component), fmi2OK);

    ASSERT_EQ(reused.Setup(), fmi2OK);
    ASSERT_EQ(reused.Enter(), fmi2OK);
    EXPECT_EQ(reused.Get(Parameter(param::R1)), 8.4e-05);
    EXPECT_EQ(reused.Get(Parameter(param::c1)), 4000.0);
    EXPECT_EQ(reused.Get(Input(kQfStartDevice)), 0.0);
    ASSERT_EQ(reused.fmi.fmi2Reset(reused.component), fmi2OK);
    RunWithCoolerFlow(reused);
    RunWithCoolerFlow(fresh);
    EXPECT_EQ(RunResult(reused), RunResult(fresh));
}

// Two instances read the same cooler table file; the table of the one that stays alive outlives the other's
// termination and release, and gives the values of the file.
TEST(PellidarLifecycle, TwoInstancesShareTheCoolerTable) {
    Instance alone;
    RunWithCoolerFlow(alone);
    auto first = std::make_unique<Instance>();
    Instance second;
    RunWithCoolerFlow(*first);
    RunWithCoolerFlow(second);
    EXPECT_EQ(first->Terminate(), fmi2OK);
    first.reset();
    ASSERT_EQ(second.Step(0.5, 0.1), fmi2OK);
    ASSERT_EQ(alone.Step(0.5, 0.1), fmi2OK);
    EXPECT_EQ(second.Get(Local(var::coolerTableY)), CoolerTableAt(10.0, 20.0));
    EXPECT_NE(second.Get(Output(kQfOutOCtoTS)), 0.0);
    EXPECT_EQ(RunResult(second), RunResult(alone));
}

TEST(PellidarLifecycle, MissingCoolerFileFailsTheInitialization) {
    EmptyResources folder;
    ASSERT_FALSE(folder.path.empty());
    Instance instance("file://" + folder.path);
    ASSERT_NE(instance.component, nullptr);
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    EXPECT_EQ(instance.Exit(), fmi2Error);
    EXPECT_TRUE(instance.log->Has("Error: Not possible to open file \"" + folder.path +
                                  "/thResistanceOilColler1.txt\": No such file or directory"));
    EXPECT_TRUE(instance.log->Has("Computation of consistent initial values failed."));
    EXPECT_EQ(instance.Step(0.0, 0.1), fmi2Error);
    // Terminating and freeing release the three tables that were built before the failure, once.
    instance.Terminate();
}

} // namespace
} // namespace pellidar_test
