// Libraries unloaded in any order: two libraries of the common runtime and a compact one are loaded into one
// process and all used, then unloaded in a given order; in the one left, a trap inside a guard is still
// reported as the model's error, and a trap outside any guard still reaches the handler the process had
// before. Each order runs in a process of its own, so that no order sees what another left behind.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "foreign_trap.h"
#include "frame_instance.h"

namespace {

void* zeroedAllocate(size_t count, size_t size) { return calloc(count ? count : 1, size ? size : 1); }
void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// Runs one instance of a common-runtime library through a step.
bool Used(Fmi2Library& library, const char* behaviour) {
    TestInstance instance(behaviour, true, kTestResources, library);
    return instance.component && instance.Initialize() && instance.Step(0.0) == fmi2OK;
}

bool UsedCompact(Fmi2Library& library) {
    const fmi2CallbackFunctions callbacks = {quietLogger, zeroedAllocate, free, nullptr, nullptr};
    fmi2Component c = library.fmi2Instantiate("compact", fmi2CoSimulation, COMPACT_LIBRARY_GUID, "", &callbacks,
                                              fmi2False, fmi2False);
    if (!c) return false;
    const bool ok = library.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
                    library.fmi2EnterInitializationMode(c) == fmi2OK && library.fmi2ExitInitializationMode(c) == fmi2OK &&
                    library.fmi2DoStep(c, 0.0, 0.01, fmi2True) == fmi2OK;
    library.fmi2FreeInstance(c);
    return ok;
}

enum Library { kFirst, kSecond, kCompact, kLibraries };

// The scenario in a child process; its exit code names the first check that failed (0: none).
int Scenario(const Library (&unloadOrder)[2]) {
    if (!foreign_trap::InstallHandler()) return 1;
    const char* paths[kLibraries] = {FRAME_TEST_MODEL_PATH, FRAME_TEST_MODEL_TWIN_PATH, COMPACT_LIBRARY};
    Fmi2Library libraries[kLibraries];
    std::string error;
    for (int k = 0; k < kLibraries; ++k)
        if (!loadFmi2Library(paths[k], libraries[k], error)) return 2;
    if (!Used(libraries[kFirst], "plain") || !Used(libraries[kSecond], "plain") || !UsedCompact(libraries[kCompact]))
        return 3;
    for (Library gone : unloadOrder) unloadFmi2Library(libraries[gone]);
    Fmi2Library& left = libraries[kFirst].handle ? libraries[kFirst] : libraries[kSecond];
    if (!foreign_trap::DivisionByZeroReachesTheHandler()) return 4;
    {
        TestInstance dividing("validStep:divide", true, kTestResources, left);
        if (!dividing.Initialize() || dividing.Step(0.0) != fmi2Error) return 5;
        if (!dividing.log->Has("***Divide by zero***")) return 6;
    }
    if (!foreign_trap::DivisionByZeroReachesTheHandler()) return 7;
    unloadFmi2Library(left);
    if (!foreign_trap::DivisionByZeroReachesTheHandler()) return 8;
    return 0;
}

TEST(FrameUnloadOrder, TheHandlerSurvivesEveryUnloadOrder) {
    const Library orders[][2] = {{kFirst, kCompact}, {kSecond, kCompact}, {kCompact, kFirst}, {kCompact, kSecond}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << "unloaded: " << order[0] << ", then " << order[1]);
        ExpectCleanExitInAChildProcess([&] { return Scenario(order); });
    }
}

} // namespace
