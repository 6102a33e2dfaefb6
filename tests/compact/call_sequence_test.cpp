// An instance record whose state was never set is refused by every export that checks the call sequence,
// before it looks at any other argument; a get given one array as its references and its values reads each
// reference as the values written before it left the array.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#define FMI2_EXPORT_FUNCTIONS  // the functions are linked in, not loaded
#include "fmi2/fmi2.h"
#include "fmi2_integer_enums.h"

#include "cosim_instance.h"
#include "library_dimensions.h"
#include "value_references.h"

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
    const fmi2ValueReference vr = valueReference(probe::kLagged);
    double value = 0;
    fmi2Status status;
    fmi2Integer flag = 0;
    fmi2String text = "";
    fmi2FMUstate state = nullptr;
    size_t size = 0;
    fmi2Byte bytes[16] = {};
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
        {"fmi2GetBooleanStatus", [&](fmi2Component c) { return fmi2GetBooleanStatus(c, fmi2Terminated, &flag); },
         fmi2Discard},
        {"fmi2GetStringStatus", [&](fmi2Component c) { return fmi2GetStringStatus(c, fmi2PendingStatus, &text); },
         fmi2Discard},
        // Kinds that name no status kind are refused for the state all the same.
        {"fmi2GetStatus", [&](fmi2Component c) { return getStatusOfKind(fmi2GetStatus, c, 100, &status); }, fmi2Error},
        {"fmi2GetRealStatus", [&](fmi2Component c) { return getRealStatusOfKind(fmi2GetRealStatus, c, -1, &value); },
         fmi2Discard},
        {"fmi2GetBooleanStatus",
         [&](fmi2Component c) { return getBooleanStatusOfKind(fmi2GetBooleanStatus, c, 4, &flag); }, fmi2Discard},
        {"fmi2GetStringStatus",
         [&](fmi2Component c) { return getStringStatusOfKind(fmi2GetStringStatus, c, INT_MIN, &text); }, fmi2Discard},
        {"fmi2GetInteger", [&](fmi2Component c) { return fmi2GetInteger(c, &vr, 1, &flag); }, fmi2Error},
        {"fmi2SetInteger", [&](fmi2Component c) { return fmi2SetInteger(c, &vr, 1, &flag); }, fmi2Error},
        {"fmi2GetBoolean", [&](fmi2Component c) { return fmi2GetBoolean(c, &vr, 1, &flag); }, fmi2Error},
        {"fmi2SetBoolean", [&](fmi2Component c) { return fmi2SetBoolean(c, &vr, 1, &flag); }, fmi2Error},
        {"fmi2GetString", [&](fmi2Component c) { return fmi2GetString(c, &vr, 1, &text); }, fmi2Error},
        {"fmi2SetString", [&](fmi2Component c) { return fmi2SetString(c, &vr, 1, &text); }, fmi2Error},
        {"fmi2GetRealOutputDerivatives",
         [&](fmi2Component c) { return fmi2GetRealOutputDerivatives(c, &vr, 1, &flag, &value); }, fmi2Error},
        {"fmi2SetRealInputDerivatives",
         [&](fmi2Component c) { return fmi2SetRealInputDerivatives(c, &vr, 1, &flag, &value); }, fmi2Error},
        {"fmi2GetFMUstate", [&](fmi2Component c) { return fmi2GetFMUstate(c, &state); }, fmi2Error},
        {"fmi2SetFMUstate", [&](fmi2Component c) { return fmi2SetFMUstate(c, state); }, fmi2Error},
        {"fmi2FreeFMUstate", [&](fmi2Component c) { return fmi2FreeFMUstate(c, &state); }, fmi2Error},
        {"fmi2SerializedFMUstateSize", [&](fmi2Component c) { return fmi2SerializedFMUstateSize(c, state, &size); },
         fmi2Error},
        {"fmi2SerializeFMUstate", [&](fmi2Component c) { return fmi2SerializeFMUstate(c, state, bytes, size); },
         fmi2Error},
        {"fmi2DeSerializeFMUstate", [&](fmi2Component c) { return fmi2DeSerializeFMUstate(c, bytes, size, &state); },
         fmi2Error},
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

namespace {

void* zeroedAllocate(size_t count, size_t size) { return std::calloc(count, size); }

// A Real whose high word, on a little-endian machine, is `reference` and whose low word is 0 (the time's
// reference): written over a reference array, it names `reference` next.
double namingNext(RealReference reference) {
    return std::bit_cast<double>(std::uint64_t{valueReference(reference)} << 32);
}

struct OverlappingGet {
    const char* name;
    double target;  // set first, then read as the first value
    fmi2Status status;
    double second;  // when the call answers fmi2OK
    std::string message;
};

}  // namespace

// The first value covers both references of the array: the second reference read is the high word of the
// first value.
TEST(CallSequence, RealGetIntoItsOwnReferencesReadsTheReferencesItsValuesWrote) {
    constexpr double kRateStart = 2.0;
    const OverlappingGet cases[] = {
        {"the rate named", namingNext(probe::kRate), fmi2OK, kRateStart, ""},
        // 1.0's high word, 0x3FF00000, is past every Real.
        {"a reference refused", 1.0, fmi2Error, 0.0, "[fmi2GetReal]: Illegal value reference 1072693248."},
    };
    const fmi2CallbackFunctions callbacks = {collect, zeroedAllocate, std::free, nullptr, nullptr};
    for (const OverlappingGet& c : cases) {
        SCOPED_TRACE(c.name);
        const fmi2Component instance =
            fmi2Instantiate("probe", fmi2CoSimulation, kProbeGuid, "file:///srv/", &callbacks, fmi2False, fmi2False);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(fmi2SetupExperiment(instance, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmi2EnterInitializationMode(instance), fmi2OK);
        const fmi2ValueReference target = valueReference(probe::kTarget);
        ASSERT_EQ(fmi2SetReal(instance, &target, 1, &c.target), fmi2OK);
        // Room for two Reals; the second reference is written over before it is read.
        std::uint64_t shared[2] = {};
        const fmi2ValueReference refs[2] = {target, valueReference(probe::kLagged)};
        std::memcpy(shared, refs, sizeof refs);
        lines.clear();
        double values[2] = {};
        EXPECT_EQ(fmi2GetReal(instance, reinterpret_cast<const fmi2ValueReference*>(shared), 2,
                              reinterpret_cast<fmi2Real*>(shared)),
                  c.status);
        std::memcpy(values, shared, sizeof values);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values[0]), std::bit_cast<std::uint64_t>(c.target));
        if (c.status == fmi2OK) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(values[1], c.second);
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.message);
        }
        fmi2FreeInstance(instance);
    }
}
