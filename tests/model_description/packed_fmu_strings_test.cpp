// Every String variable of every packed FMU, read through fmi2GetString as a master reads it in each state
// of an ordinary run: never a null pointer, and a parameter nobody set reads the start value its model
// description declares.
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counting_logger.h"
#include "fmi2_library.h"
#include "model_description.h"
#include "resource_uri.h"

namespace {

std::vector<std::string> packedFmuFolders() {
    std::vector<std::string> folders;
    std::istringstream list(PACKED_FMU_FOLDERS);
    for (std::string folder; std::getline(list, folder, '|');)
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

void* allocate(size_t count, size_t size) { return calloc(count, size); }

class PackedFmuStrings : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::filesystem::path folder = GetParam();
        model = readModelDescription(folder / "modelDescription.xml");
        for (const ScalarVariable& v : model.variables)
            if (v.type == VariableType::String) strings.push_back(&v);
        std::string error;
        ASSERT_TRUE(loadFmi2Library((folder / "binaries/linux64" / (model.modelIdentifier + ".so")).string(), fmi, error))
            << error;
        callbacks = CountingCallbacks(log);
        callbacks.allocateMemory = allocate;
        callbacks.freeMemory = free;
        component = fmi.fmi2Instantiate("strings", fmi2CoSimulation, model.guid.c_str(),
                                        fileUriOfFolder(std::filesystem::absolute(folder / "resources")).c_str(),
                                        &callbacks, fmi2False, fmi2False);
        ASSERT_NE(component, nullptr);
    }
    void TearDown() override {
        if (component) fmi.fmi2FreeInstance(component);
        unloadFmi2Library(fmi);
    }

    // Reads every String variable; where must is false the call may be refused (and then writes nothing).
    void readAll(const char* state, bool must) {
        for (const ScalarVariable* v : strings) {
            fmi2String text = nullptr;
            const fmi2Status status = fmi.fmi2GetString(component, &v->valueReference, 1, &text);
            if (!must && status == fmi2Error) continue;
            ASSERT_EQ(status, fmi2OK) << v->name << " in state " << state;
            ASSERT_NE(text, nullptr) << v->name << " in state " << state;
            if (v->causality == Causality::Parameter && v->start) {
                EXPECT_EQ(*v->start, text) << v->name << " in state " << state;
            }
        }
    }

    std::string messages() const {
        std::string all;
        for (const LoggedMessage& m : log.messages) all += "\n  [" + m.category + "] " + m.message;
        return all;
    }

    ModelDescription model;
    std::vector<const ScalarVariable*> strings;
    Fmi2Library fmi;
    MessageLog log;
    fmi2CallbackFunctions callbacks{};
    fmi2Component component = nullptr;
};

// Reading before initialization is not something FMI 2.0 allows; a library may refuse it (and then count the
// instance as failed), but never hand out a null pointer.
TEST_P(PackedFmuStrings, NeverNullWhenInstantiated) { readAll("instantiated", false); }

TEST_P(PackedFmuStrings, NeverNullInAnyStateOfARun) {
    ASSERT_EQ(fmi.fmi2SetupExperiment(component, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK) << messages();
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(component), fmi2OK) << messages();
    readAll("initialization", true);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(component), fmi2OK) << messages();
    readAll("initialized", true);
    ASSERT_EQ(fmi.fmi2DoStep(component, 0.0, 0.01, fmi2True), fmi2OK) << messages();
    ASSERT_EQ(fmi.fmi2DoStep(component, 0.01, 0.01, fmi2True), fmi2OK) << messages();
    readAll("stepping", true);
    ASSERT_EQ(fmi.fmi2Terminate(component), fmi2OK) << messages();
    readAll("terminated", true);
}

INSTANTIATE_TEST_SUITE_P(EveryPackedFmu, PackedFmuStrings, ::testing::ValuesIn(packedFmuFolders()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::filesystem::path(info.param).filename().string();
                         });

}  // namespace
