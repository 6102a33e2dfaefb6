// The last communication step of a run against the stop time given to fmi2SetupExperiment, in each of the five
// libraries: a step that ends at the stop time up to the rounding of the master's own arithmetic (its sum of
// many steps included) completes and gives the outputs of a step that ends there exactly; a step that really
// passes the stop time is refused, by the compact runtime with fmi2Error, by the common runtime with fmi2Discard
// after integrating to the stop time; a stop time that is not a finite number is refused.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_fmu_test.h"

namespace {

using namespace model_fmus;

struct Step {
    double t;
    double h;
};

// `count` steps of h from `from`, the communication point kept as a master that adds h to it.
std::vector<Step> AddedUp(double h, int count, double from = 0.0) {
    std::vector<Step> steps;
    double t = from;
    for (int k = 0; k < count; ++k, t += h) steps.push_back({t, h});
    return steps;
}

// A first step of `first`, then `count` steps of h added up from its end.
std::vector<Step> After(double first, double h, int count) {
    std::vector<Step> steps = AddedUp(h, count, first);
    steps.insert(steps.begin(), Step{0.0, first});
    return steps;
}

// The same steps, the last one shortened or lengthened to end exactly at stopTime.
std::vector<Step> EndingExactlyAt(std::vector<Step> steps, double stopTime) {
    steps.back().h = stopTime - steps.back().t;
    return steps;
}

// The last `count` of the steps, the instance brought from 0 to the first of them in steps of 0.1 s. The
// master's last steps start at the communication points of its whole sum from 0, rounding and all; how the
// instance got to the first of them (a master may change its step size at any communication point) does not
// enter whether the last one reaches the stop time, and 100,000 calls would take seconds on every library.
constexpr double kApproachStep = 0.1;
std::vector<Step> LastOf(const std::vector<Step>& steps, size_t count) {
    const double from = steps[steps.size() - count].t;
    std::vector<Step> calls;
    for (int k = 0; k * kApproachStep < from; ++k) {
        const double t = k * kApproachStep;
        calls.push_back({t, std::min((k + 1) * kApproachStep, from) - t});
    }
    calls.insert(calls.end(), steps.end() - static_cast<std::ptrdiff_t>(count), steps.end());
    return calls;
}

struct RunOutcome {
    std::vector<fmi2Status> statuses;  // of the steps made, up to the first that did not answer fmi2OK
    std::vector<double> outputs;       // the Real outputs after the last step, when every step answered fmi2OK
    std::unique_ptr<MessageLog> log = std::make_unique<MessageLog>();
};

struct StopCase {
    const char* name;
    double stopTime;
    std::vector<Step> calls;  // the master's fmi2DoStep calls
    fmi2Status lastOnCommonRuntime;
    fmi2Status lastOnCompactRuntime;
};

constexpr size_t kLastSteps = 100;
constexpr double kRuveskEngineSideSpeed = 150.0;  // rad/s

// The ends past the stop time of the sums, in units of rounding (DBL_EPSILON times the stop time): 3 for a
// hundred steps of 0.01, 642 for 10,000, 5,108 for 100,000 steps of 0.001 (the last case's first step is longer
// by 1e-7 s, so that its last step of 0.01 s ends that far past). One rule for both runtimes; the common
// runtime also takes an end within a tick of its time grid (1e-8 s) past the stop time for the stop time, a
// point of the grid.
const StopCase kCases[] = {
    {"0.2 + 0.1 against 0.3", 0.3, {{0.0, 0.2}, {0.2, 0.1}}, fmi2OK, fmi2OK},
    {"0.01 added a hundred times against 1.0", 1.0, AddedUp(0.01, 100), fmi2OK, fmi2OK},
    {"0.01 added 10,000 times against 100", 100.0, LastOf(AddedUp(0.01, 10000), kLastSteps), fmi2OK, fmi2OK},
    {"0.001 added 100,000 times against 100", 100.0, LastOf(AddedUp(0.001, 100000), kLastSteps), fmi2OK, fmi2OK},
    {"1e-7 s past 0.3", 0.3, {{0.0, 0.2}, {0.2, 0.1 + 1e-7}}, fmi2Discard, fmi2Error},
    {"1e-12 s past 0.3", 0.3, {{0.0, 0.2}, {0.2, 0.1 + 1e-12}}, fmi2OK, fmi2Error},
    {"a step of 0.01 ending 1e-7 s past 100", 100.0, LastOf(After(0.01 + 1e-7, 0.01, 9999), kLastSteps),
     fmi2Discard, fmi2Error},
};

class StopTime : public ModelFmuTest {
protected:
    RunOutcome Run(fmi2Boolean stopTimeDefined, double stopTime, const std::vector<Step>& calls) const {
        RunOutcome run;
        Instance instance(*copy, model);
        const Fmi2Library& fmi = instance.fmi;
        fmi2Component c = instance.component;
        if (!c) return run;
        // Ruvesk's input shafts creep against their bearings' drag at its start values, which costs 0.03 CPU s
        // a simulated second; with the engine side turning it runs 100 s in a tenth of that.
        if (GetParam().name == "Ruvesk") {
            const fmi2ValueReference engineSide = fmu_copies::ValueReferenceOf(model, "engineSideSpeed");
            const double speed = kRuveskEngineSideSpeed;
            EXPECT_EQ(fmi.fmi2SetReal(c, &engineSide, 1, &speed), fmi2OK);
        }
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, stopTimeDefined, stopTime), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        for (const Step& step : calls) {
            run.statuses.push_back(fmi.fmi2DoStep(c, step.t, step.h, fmi2True));
            if (run.statuses.back() != fmi2OK) break;
        }
        if (run.statuses.back() == fmi2OK) {
            const std::vector<fmi2ValueReference> outputs = fmu_copies::RealOutputs(model);
            run.outputs.resize(outputs.size());
            EXPECT_EQ(fmi.fmi2GetReal(c, outputs.data(), outputs.size(), run.outputs.data()), fmi2OK);
            EXPECT_EQ(fmi.fmi2Terminate(c), fmi2OK);
        }
        run.log = std::move(instance.log);
        return run;
    }
};

TEST_P(StopTime, LastStepEndingAtTheStopTimeUpToRoundingCompletesAndOneReallyPastIsRefused) {
    const bool common = OnCommonRuntime();
    for (const StopCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (size_t k = 1; k < c.calls.size(); ++k)
            ASSERT_EQ(c.calls[k - 1].t + c.calls[k - 1].h, c.calls[k].t) << "the calls follow each other";
        const Step& last = c.calls.back();
        ASSERT_GT(last.t + last.h, c.stopTime) << "the case's last step ends past the stop time";
        const RunOutcome run = Run(fmi2True, c.stopTime, c.calls);
        ASSERT_EQ(run.statuses.size(), c.calls.size()) << run.log->Text();
        EXPECT_EQ(run.statuses.back(), common ? c.lastOnCommonRuntime : c.lastOnCompactRuntime) << run.log->Text();
        if (run.statuses.back() != fmi2OK) {
            EXPECT_TRUE(run.log->Has("after the stop time")) << run.log->Text();
            continue;
        }
        for (const LoggedMessage& m : run.log->messages) EXPECT_EQ(m.status, fmi2OK) << m.message;
        // The step is taken in full: the common runtime integrates to the stop time, the outputs those of the
        // same calls with the last step ending exactly there; the compact runtime to the step's own end, the
        // outputs those of the same calls without a stop time.
        const RunOutcome reference =
            common ? Run(fmi2True, c.stopTime, EndingExactlyAt(c.calls, c.stopTime)) : Run(fmi2False, 0.0, c.calls);
        ASSERT_EQ(reference.outputs.size(), run.outputs.size()) << reference.log->Text();
        for (size_t i = 0; i < run.outputs.size(); ++i) EXPECT_EQ(run.outputs[i], reference.outputs[i]) << "output " << i;
    }
}

// −∞ or NaN would be passed by every step, +∞ by none: set-up refuses a stop time that is not a finite number
// (and such a start time, from which the steps count), so that no run starts with one. A stop time that is not
// defined is not looked at.
TEST_P(StopTime, AStartOrStopTimeThatIsNotAFiniteNumberIsRefusedAtSetUp) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double startTime;
        fmi2Boolean stopTimeDefined;
        double stopTime;
        fmi2Status status;
    } cases[] = {
        {"stop time -inf", 0.0, fmi2True, -inf, fmi2Error},   {"stop time +inf", 0.0, fmi2True, inf, fmi2Error},
        {"stop time NaN", 0.0, fmi2True, nan, fmi2Error},     {"start time -inf", -inf, fmi2True, 1.0, fmi2Error},
        {"start time NaN", nan, fmi2False, 0.0, fmi2Error},   {"no stop time, NaN given", 0.0, fmi2False, nan, fmi2OK},
        {"no stop time, -inf given", 0.0, fmi2False, -inf, fmi2OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance(*copy, model);
        ASSERT_NE(instance.component, nullptr);
        EXPECT_EQ(instance.fmi.fmi2SetupExperiment(instance.component, fmi2False, 0.0, c.startTime, c.stopTimeDefined,
                                                   c.stopTime),
                  c.status)
            << instance.log->Text();
        EXPECT_EQ(instance.log->Has("fmi2SetupExperiment: The start or stop time is not a finite number."),
                  c.status == fmi2Error)
            << instance.log->Text();
    }
}

INSTANTIATE_TEST_SUITE_P(ModelFmus, StopTime, testing::ValuesIn(fmu_copies::ModelFmus()), NameOf);

}  // namespace
