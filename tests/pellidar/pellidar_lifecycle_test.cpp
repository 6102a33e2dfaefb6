// Pellidar's life cycle through its FMI functions: instantiation, initialization with the default table
// files, stepping, termination and release, and the failures that need no value access.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pellidar_instance.h"

namespace pellidar_test {
namespace {

// A folder without the cooler table file.
struct EmptyResources {
    EmptyResources() {
        char pattern[] = "/tmp/pellidar-empty-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~EmptyResources() {
        if (!path.empty()) rmdir(path.c_str());
    }
    std::string path;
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
    } variables[] = {{"TinTStoOC", Input(TinTStoOC)},        {"QfoutCHtoOil", Output(QfoutCHtoOil)},
                     {"R1", Parameter(param::R1)},           {"c2", Parameter(param::c2)},
                     {"tableName1", Parameter(param::tableName1)},
                     {"oil.oilHeatCapacity.T", State(kOil)}, {"startDevice.RtoEngine.port_a.Q_flow", Local(322)}};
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

TEST(PellidarLifecycle, InitializesAgainAfterAReset) {
    Instance instance;
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    ASSERT_EQ(instance.fmi.fmi2Reset(instance.component), fmi2OK);
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    EXPECT_EQ(instance.Exit(), fmi2OK);
    EXPECT_EQ(instance.Step(0.0, 0.5), fmi2OK);
}

TEST(PellidarLifecycle, TwoInstancesShareTheCoolerTable) {
    Instance first, second;
    for (Instance* instance : {&first, &second}) {
        ASSERT_EQ(instance->Setup(), fmi2OK);
        ASSERT_EQ(instance->Enter(), fmi2OK);
        ASSERT_EQ(instance->Exit(), fmi2OK);
    }
    EXPECT_EQ(first.Terminate(), fmi2OK);
    EXPECT_EQ(second.Step(0.0, 0.1), fmi2OK); // the second instance's table outlives the first's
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
