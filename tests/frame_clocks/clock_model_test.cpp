// A model library with clocked partitions, loaded and driven as a master does: it instantiates, initialises,
// steps and frees, and its outputs show what the clock inference gave for each partition.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "counting_logger.h"
#include "fmi2_library.h"
#include "vek_value_reference.h"

namespace {

// Must stay the same text as the first entry of vekModelBinding in the model: fmi2Instantiate is
// given it to check that the master and the model belong together.
constexpr const char* kGuid = "{5d0c2a61-8e4b-4f7a-b3c9-2e6f1a7d9b04}";
// Reference of real output 0. Output() ORs the index into it, so an index follows the order of the
// model's Output enum, with kState as 0.
constexpr fmi2ValueReference kOutputCategory = vek::EncodeValueReferenceAt(vek::kContinuousOutput, 0);

// The library is loaded on the first call and shared by all instances. A failed load throws out of
// the initialiser, which leaves the static unset, so the next call tries again.
Fmi2Library& ClockModel() {
    static Fmi2Library library = [] {
        Fmi2Library loaded;
        std::string error;
        if (!loadFmi2Library(FRAME_CLOCK_MODEL_PATH, loaded, error)) throw std::runtime_error(error);
        return loaded;
    }();
    return library;
}

// Owns one component from instantiation to fmi2FreeInstance. Copying is deleted because a copy
// would free the same component twice, and because the component was given the address of this
// object's callbacks.
struct ClockInstance {
    explicit ClockInstance(const char* name) : log(std::make_unique<MessageLog>()), callbacks(CountingCallbacks(*log)) {
        // The last argument switches logging on, which the trace test relies on.
        component = fmi.fmi2Instantiate(name, fmi2CoSimulation, kGuid, "file:///srv/frame-clocks/resources",
                                        &callbacks, fmi2False, fmi2True);
    }
    ~ClockInstance() {
        if (component) fmi.fmi2FreeInstance(component);
    }
    ClockInstance(const ClockInstance&) = delete;
    ClockInstance& operator=(const ClockInstance&) = delete;

    // Starts from NAN, which compares unequal to everything, so a read that leaves the value
    // untouched cannot pass a comparison by chance.
    double Output(uint32_t index) {
        const fmi2ValueReference vr = kOutputCategory | index;
        double value = NAN;
        EXPECT_EQ(fmi.fmi2GetReal(component, &vr, 1, &value), fmi2OK);
        return value;
    }

    Fmi2Library& fmi = ClockModel();
    // Declared before callbacks because members are initialised in this order and
    // CountingCallbacks takes the log by reference.
    std::unique_ptr<MessageLog> log;
    fmi2CallbackFunctions callbacks;
    fmi2Component component = nullptr;
};

TEST(FrameClockModel, ClockedPartitionsAreInferredAndTheModelRuns) {
    ClockInstance run("clocks");
    ASSERT_NE(run.component, nullptr);
    ASSERT_EQ(run.fmi.fmi2SetupExperiment(run.component, fmi2False, 0.0, 0.0, fmi2True, 1.0), fmi2OK);
    ASSERT_EQ(run.fmi.fmi2EnterInitializationMode(run.component), fmi2OK);
    ASSERT_EQ(run.fmi.fmi2ExitInitializationMode(run.component), fmi2OK);
    EXPECT_DOUBLE_EQ(run.Output(1), 0.1); // base tick of partition 0: 1/10 s
    EXPECT_EQ(run.Output(2), 3.0);        // subSample(3): three base ticks
    EXPECT_EQ(run.Output(3), 0.0);        // consistent
    EXPECT_EQ(run.Output(4), 4.0);        // partition 1: conflicting factors
    EXPECT_EQ(run.Output(5), 5.0);        // the sub-clock partition inherits implicit Euler
    // One step over 0.1 s from x = 2 with x' = -x gives 2 * exp(-0.1), about 1.8097; the tolerance
    // leaves room for the integrator's error.
    ASSERT_EQ(run.fmi.fmi2DoStep(run.component, 0.0, 0.1, fmi2True), fmi2OK);
    EXPECT_NEAR(run.Output(0), 2.0 * exp(-0.1), 1e-4);
    EXPECT_EQ(run.fmi.fmi2Terminate(run.component), fmi2OK);
}

TEST(FrameClockModel, TracesReachTheMastersLogger) {
    ClockInstance run("traced");
    ASSERT_NE(run.component, nullptr);
    ASSERT_EQ(run.fmi.fmi2SetupExperiment(run.component, fmi2False, 0.0, 0.0, fmi2True, 1.0), fmi2OK);
    ASSERT_EQ(run.fmi.fmi2EnterInitializationMode(run.component), fmi2OK);
    size_t traces = 0;
    for (const LoggedMessage& m : run.log->messages) {
        // Messages of other categories are passed over, so the final count covers the traces alone
        // and fails if none arrived.
        if (m.category != "logStatusOKDebug") continue;
        ++traces;
        EXPECT_EQ(m.status, fmi2OK);
        EXPECT_EQ(m.instanceName, "traced");
        // The heading ends in a line break of its own, hence the ": " at the start of the second
        // line. The 2 is the value set by the model's StartValues.
        EXPECT_EQ(m.message, "initial states at time t=0 s:\n: [0]\t2\n");
    }
    EXPECT_EQ(traces, 1u);
}

TEST(FrameClockModel, InstancesKeepTheirOwnGraphs) {
    ClockInstance first("first");
    ClockInstance second("second");
    ASSERT_NE(first.component, nullptr);
    ASSERT_NE(second.component, nullptr);
    first.fmi.fmi2FreeInstance(first.component); // the second keeps its graphs
    // Without this the destructor would free the first component a second time.
    first.component = nullptr;
    ASSERT_EQ(second.fmi.fmi2SetupExperiment(second.component, fmi2False, 0.0, 0.0, fmi2True, 1.0), fmi2OK);
    ASSERT_EQ(second.fmi.fmi2EnterInitializationMode(second.component), fmi2OK);
    ASSERT_EQ(second.fmi.fmi2ExitInitializationMode(second.component), fmi2OK);
    EXPECT_EQ(second.Output(2), 3.0);
}

} // namespace
