// Test helper: a solver instance of Calvorin's model, its callbacks called as the frame calls them, and a way to
// run any piece of model code under the frame's guard of a computing callback.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_variables.h"
#include "calvorin_vectors.h"
#include "model_solver_instance.h"
#include "vek_arrays.h"
#include "vek_block_record.h"
#include "vek_solver_instance.h"

namespace calvorin_test {

const std::string kResourceFolder = std::string(CALVORIN_RESOURCES_DIR) + "/";

using positions::Member;
using positions::View;

// The model's two implicit blocks (the clutch at the initial states and while running).
using calvorin::kInitialClutchBlock;
using calvorin::kRunningClutchBlock;

using model_test::Reported;

struct ModelInstance : model_test::SolverModel {
    ModelInstance() : SolverModel(kResourceFolder) {}

    // Runs body on this instance as the body of a computing callback (traps on); 1 when the guard took an
    // exception.
    int32_t Run(const std::function<void(ModelContext*)>& body) {
        Body() = body;
        return CallModel(instance, [](ModelContext* context) {
            Body()(context);
            return 0;
        }, VEK_GUARD_COMPUTING);
    }

    // Whole vectors, for filling, copying or comparing every entry.
    std::span<double> AllStates() const { return {sd->x.raw, static_cast<size_t>(calvorin::kStates)}; }
    std::span<double> AllDerivatives() const { return {sd->xdot.raw, static_cast<size_t>(calvorin::kStates)}; }
    std::span<double> AllReals() const { return {sd->realVars.raw, static_cast<size_t>(calvorin::kRealVariables)}; }
    std::span<int32_t> AllIntegers() const { return {sd->intVars.raw, static_cast<size_t>(calvorin::kIntVariables)}; }
    std::span<void*> AllTableObjects() const {
        return {sd->externalObjects.raw, static_cast<size_t>(calvorin::kExternalObjects)};
    }

private:
    static std::function<void(ModelContext*)>& Body() {
        static std::function<void(ModelContext*)> body;
        return body;
    }
};

// An instance after enter-initialization, as the frame leaves it for the section.
struct Started : ModelInstance {
    Started() {
        SimulationSettings settings;
        SimulationSettingsDefaults(&settings);
        SetBlockOptions(sd->size.blocks, sd->blocks, settings.blockTol, settings.blockLinSolv, settings.ignoreMinMax);
        ResetBlockRelations(sd->size.blocks, sd->blocks, Table().blockInfo);
        EXPECT_EQ(StartValues(Table().startValues), 0);
        EXPECT_EQ(StartValues(Table().initialStates), 0);
        sd->zeroSignsTarget.raw = sd->zeroSigns;
        sd->runtime.eventMode = 1;
        sd->runtime.initialFlag = 1;
        sd->runtime.firstEventRound = 1;
        sd->runtime.inInitializationSection = 1;
        sd->runtime.assertsActive = 1;
    }
    int32_t Section() { return CallModel(instance, Table().initializationSection, VEK_GUARD_COMPUTING); }
    int32_t Release() { return CallModel(instance, Table().freeExternalObjects, VEK_GUARD_COMPUTING); }
    int32_t Handles() const {
        int32_t n = 0;
        for (void* object : AllTableObjects()) n += object != nullptr;
        return n;
    }
};

// An instance after its initialization section, as the frame leaves it for the first event iteration.
struct Running : Started {
    Running() {
        EXPECT_EQ(Section(), 0);
        sd->runtime.initialFlag = 0;
        sd->runtime.inInitializationSection = 0;
    }
    ~Running() { Release(); }
    int32_t Residuals() { return CallModel(instance, Table().residuals, VEK_GUARD_COMPUTING); }
    int32_t Outputs() { return CallModel(instance, Table().outputs, VEK_GUARD_COMPUTING); }
};

} // namespace calvorin_test
