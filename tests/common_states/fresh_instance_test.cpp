// A state restored into an instance that was only instantiated (as a master starts from a stored initial
// state), or into one that runs with other parameters, tolerance or start time, continues exactly as the
// instance that took it: the parameters the taking instance was initialized with, its inputs and its
// experiment settings come with the state.
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "calvorin_variables.h"
#include "common_instance.h"
#include "pellidar_variables.h"

namespace common_states {
namespace {

constexpr double kStep = 0.05;
constexpr double kProbeStep = 0.01;
constexpr int kStepsBeforeState = 3;

struct Scenario {
    const char* name;
    const Model& (*model)();
    double tolerance, stopTime;
    unsigned outputs;
    std::function<void(Instance&)> parameters; // before initialization
    std::function<void(Instance&)> inputs;     // before initialization and before every step
};

void PellidarParameters(Instance& s) {
    EXPECT_EQ(s.Set(Ref(vek::kFixedParameter, pellidar::param::c1), 5000.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kFixedParameter, pellidar::param::R6), 0.0009), fmi2OK);
}

void PellidarInputs(Instance& s) {
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, pellidar::kTinENtoCH), 360.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, pellidar::kQfGear), 1500.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, pellidar::kQfOil), 800.0), fmi2OK);
}

void CalvorinParameters(Instance& s) {
    EXPECT_EQ(s.Set(Ref(vek::kFixedParameter, calvorin::param::wIn0), 150.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kFixedParameter, calvorin::param::d3), 20.0), fmi2OK);
    EXPECT_EQ(s.SetInteger(Ref(vek::kDiscreteInput, calvorin::kShift), 1), fmi2OK);
}

void SetCalvorinInputs(Instance& s) {
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, calvorin::kWInSD), 150.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, calvorin::kWInDS), 3.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, calvorin::kTauCapIn), 60.0), fmi2OK);
    EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, calvorin::kP1In), 1.2e5), fmi2OK);
}

const Scenario kScenarios[] = {
    {"Pellidar", Pellidar, 1e-4, 1000.0, pellidar::kRealOutputs, PellidarParameters, PellidarInputs},
    {"Calvorin", Calvorin, 1e-6, 10.0, calvorin::kRealOutputs, CalvorinParameters, SetCalvorinInputs},
};

// The taking instance: set up, parameters and inputs given, initialized, a few steps taken.
void RunToState(const Scenario& c, Instance& s) {
    ASSERT_EQ(s.Setup(c.tolerance, 0.0, c.stopTime), fmi2OK);
    c.parameters(s);
    c.inputs(s);
    ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
    for (int k = 0; k < kStepsBeforeState; ++k) {
        c.inputs(s);
        ASSERT_EQ(s.Step(k * kStep, kStep), fmi2OK) << s.log->Text();
    }
}

// The outputs and states after the step that follows the state.
std::vector<double> NextStep(const Scenario& c, Instance& s) {
    c.inputs(s);
    EXPECT_EQ(s.Step(kStepsBeforeState * kStep, kProbeStep), fmi2OK) << s.log->Text();
    std::vector<double> values = s.Reals(vek::kContinuousOutput, c.outputs);
    const std::vector<double> states = s.Reals(vek::kState, 4);
    values.insert(values.end(), states.begin(), states.end());
    return values;
}

// Receivers of the state: what each is before the state goes in.
struct Receiver {
    const char* name;
    std::function<void(const Scenario&, Instance&)> prepare;
};

const Receiver kReceivers[] = {
    {"only instantiated", [](const Scenario&, Instance&) {}},
    {"set up with other settings",
     [](const Scenario& c, Instance& s) { EXPECT_EQ(s.Setup(c.tolerance * 100.0, 0.5, 1.0), fmi2OK); }},
    {"in initialization mode with default parameters",
     [](const Scenario& c, Instance& s) {
         EXPECT_EQ(s.Setup(c.tolerance, 0.0, c.stopTime), fmi2OK);
         EXPECT_EQ(s.fmi.fmi2EnterInitializationMode(s.component), fmi2OK);
     }},
    {"running with default parameters and another tolerance",
     [](const Scenario& c, Instance& s) {
         EXPECT_EQ(s.Setup(c.tolerance * 10.0, 0.0, c.stopTime), fmi2OK);
         EXPECT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         EXPECT_EQ(s.Step(0.0, kStep), fmi2OK) << s.log->Text();
     }},
    {"failed", [](const Scenario& c, Instance& s) {
         EXPECT_EQ(s.Setup(c.tolerance, 0.0, c.stopTime), fmi2OK);
         EXPECT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         EXPECT_EQ(s.Step(1.0, kStep), fmi2Error); // not at the start time
     }},
};

TEST(CommonStates, AStateContinuesInAnyInstanceAsInTheOneThatTookIt) {
    for (const Scenario& c : kScenarios) {
        SCOPED_TRACE(c.name);
        Instance straight(c.model());
        RunToState(c, straight);
        const std::vector<uint8_t> state = straight.State();
        ASSERT_FALSE(state.empty());
        const std::vector<double> expected = NextStep(c, straight);
        for (const Receiver& r : kReceivers) {
            SCOPED_TRACE(r.name);
            Instance receiver(c.model());
            r.prepare(c, receiver);
            ASSERT_EQ(receiver.Restore(state), fmi2OK) << receiver.log->Text();
            EXPECT_EQ(NextStep(c, receiver), expected) << receiver.log->Text();
        }
    }
}

// The set-up of the state comes with it: a fresh instance given a state taken right after set-up runs with
// the state's tolerance, start and stop time.
TEST(CommonStates, AStateTakenBeforeInitializationCarriesTheExperiment) {
    const Scenario& c = kScenarios[0];
    Instance straight(c.model());
    ASSERT_EQ(straight.Setup(c.tolerance, 0.25, c.stopTime), fmi2OK);
    c.parameters(straight);
    const std::vector<uint8_t> state = straight.State();
    Instance receiver(c.model());
    ASSERT_EQ(receiver.Restore(state), fmi2OK) << receiver.log->Text();
    for (Instance* s : {&straight, &receiver}) {
        c.inputs(*s);
        ASSERT_EQ(s->Initialize(), fmi2OK) << s->log->Text();
        // The first step must begin at the start time that was set up.
        ASSERT_EQ(s->Step(0.25, kStep), fmi2OK) << s->log->Text();
    }
    EXPECT_EQ(receiver.Reals(vek::kContinuousOutput, c.outputs), straight.Reals(vek::kContinuousOutput, c.outputs));
}

// A state whose string variable holds a text longer than the memory an instance keeps such texts in (written here
// into a taken state, and sealed as a writer of those bytes would have sealed it): memory runs out while the state
// goes in. An instance that builds a new run for the state refuses it with that reason and keeps its own exactly;
// the instance that took it, which takes it into its run as it stands, cannot undo what already went in and is in
// its error state, with the reason.
TEST(CommonStates, AStateThatFindsNoMemoryLeavesAnInstanceThatRebuildsAsItWas) {
    const Scenario& c = kScenarios[0];
    Instance straight(c.model());
    RunToState(c, straight);
    const std::vector<uint8_t> good = straight.State();
    // The first string variable: the table file its instance resolved, in the addition's model values.
    const std::string resolved = PELLIDAR_RESOURCES_DIR;
    const auto at = std::search(good.begin() + PersistedEnd(good), good.end(), resolved.begin(), resolved.end());
    ASSERT_NE(at, good.end());
    const size_t textAt = at - good.begin(), textLength = strlen(reinterpret_cast<const char*>(&good[textAt]));
    constexpr size_t kLongText = 2 << 20; // beyond the megabyte an instance keeps its texts in
    std::vector<uint8_t> bad(good.begin(), good.begin() + textAt);
    bad.insert(bad.end(), kLongText, 'x');
    bad.insert(bad.end(), good.begin() + textAt + textLength, good.end());
    uint64_t addition = 0;
    memcpy(&addition, &bad[bad.size() - kStateClosingBytes], sizeof addition);
    addition += kLongText - textLength;
    memcpy(&bad[bad.size() - kStateClosingBytes], &addition, sizeof addition);
    bad = Resealed(bad);

    for (const Receiver* r : {&kReceivers[0], &kReceivers[3]}) {
        SCOPED_TRACE(r->name);
        Instance receiver(c.model());
        r->prepare(c, receiver);
        const std::vector<uint8_t> before = receiver.State();
        EXPECT_EQ(receiver.Restore(bad), fmi2Error);
        EXPECT_TRUE(receiver.log->Has("memory ran out while it went in (the instance stays as it was)"))
            << receiver.log->Text();
        EXPECT_EQ(receiver.State(), before);
        ASSERT_EQ(receiver.Restore(good), fmi2OK) << receiver.log->Text();
        EXPECT_EQ(NextStep(c, receiver), NextStep(c, straight)) << receiver.log->Text();
        ASSERT_EQ(straight.Restore(good), fmi2OK);
    }
    EXPECT_EQ(straight.Restore(bad), fmi2Error);
    EXPECT_TRUE(straight.log->Has("Memory ran out while the FMU state went in; the instance is in its error state"))
        << straight.log->Text();
    EXPECT_EQ(straight.Step(kStepsBeforeState * kStep, kProbeStep), fmi2Error);
}

} // namespace
} // namespace common_states
