// A test over the five model FMUs: each archive unpacked into a scratch folder of its own and its library loaded
// from there, its model description read from the archive, and instances with their own message log.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fmu_copies.h"
#include "scratch_folder.h"

namespace model_fmus {

using fmu_copies::FmuCopy;
using fmu_copies::PackedFmu;

// One instance, instantiated with logging off and freed with the object; null component when refused.
struct Instance {
    Instance(const FmuCopy& copy, const ModelDescription& model) : fmi(copy.fmi) {
        callbacks.allocateMemory = fmu_copies::Allocate;
        callbacks.freeMemory = free;
        component = fmi.fmi2Instantiate(model.modelIdentifier.c_str(), fmi2CoSimulation, model.guid.c_str(),
                                        copy.ResourceUri().c_str(), &callbacks, fmi2False, fmi2False);
        if (!component) ADD_FAILURE() << "fmi2Instantiate failed\n" << log->Text();
    }
    ~Instance() {
        if (component) fmi.fmi2FreeInstance(component);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const Fmi2Library& fmi;
    std::unique_ptr<MessageLog> log = std::make_unique<MessageLog>();
    fmi2CallbackFunctions callbacks = CountingCallbacks(*log);
    fmi2Component component = nullptr;
};

class ModelFmuTest : public testing::TestWithParam<PackedFmu> {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        ASSERT_NO_THROW(copy = std::make_unique<FmuCopy>(GetParam(), std::filesystem::path(scratch.path) / "fmu"));
        ASSERT_NO_THROW(model = readModelDescription(copy->folder / "modelDescription.xml"));
    }

    // Calvorin and Pellidar; the others are on the compact runtime.
    bool OnCommonRuntime() const { return GetParam().name == "Calvorin" || GetParam().name == "Pellidar"; }

    ScratchFolder scratch{"model-fmu"};
    std::unique_ptr<FmuCopy> copy;
    ModelDescription model;
};

inline std::string NameOf(const testing::TestParamInfo<PackedFmu>& info) { return info.param.name; }

}  // namespace model_fmus
