// An instance record whose state was never set is refused by every export that checks the call sequence.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#define FMI2_EXPORT_FUNCTIONS  // the functions are linked in, not loaded
#include "fmi2/fmi2.h"

#include "cosim_instance.h"

namespace {

std::vector<std::string> lines;

void collect(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String message, ...) {
    char text[512];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    lines.emplace_back(text);
}

}  // namespace

TEST(CallSequence, AnInstanceWithoutStateIsRefused) {
    double reals[kDimensions.nReal] = {};
    char name[] = "blank";
    const fmi2ValueReference vr = 1;
    double value = 0;
    fmi2Status status;
    const struct {
        const char* function;
        std::function<fmi2Status(fmi2Component)> call;
        fmi2Status result;
    } exports[] = {
        {"fmi2EnterInitializationMode", fmi2EnterInitializationMode, fmi2Error},
        {"fmi2Terminate", fmi2Terminate, fmi2Error},
        {"fmi2Reset", fmi2Reset, fmi2Error},
        {"fmi2CancelStep", fmi2CancelStep, fmi2Error},
        {"fmi2DoStep", [](fmi2Component c) { return fmi2DoStep(c, 0, 0.1, fmi2True); }, fmi2Error},
        {"fmi2SetDebugLogging", [](fmi2Component c) { return fmi2SetDebugLogging(c, fmi2True, 0, nullptr); },
         fmi2Error},
        {"fmi2GetReal", [&](fmi2Component c) { return fmi2GetReal(c, &vr, 1, &value); }, fmi2Error},
        {"fmi2SetReal", [&](fmi2Component c) { return fmi2SetReal(c, &vr, 1, &value); }, fmi2Error},
        {"fmi2GetStatus", [&](fmi2Component c) { return fmi2GetStatus(c, fmi2DoStepStatus, &status); }, fmi2Error},
        {"fmi2GetRealStatus", [&](fmi2Component c) { return fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &value); },
         fmi2Discard},
    };
    for (const auto& e : exports) {
        CoSimInstance instance{};
        instance.reals = reals;
        instance.instanceName = name;
        instance.functions.logger = collect;
        lines.clear();
        EXPECT_EQ(e.call(&instance), e.result) << e.function;
        ASSERT_EQ(lines.size(), 1u) << e.function;
        EXPECT_EQ(lines[0], std::string("[") + e.function + "]: Illegal call sequence.");
        EXPECT_EQ(instance.state, kErrorState);
    }
}
