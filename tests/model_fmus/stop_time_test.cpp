// The last communication step of a run against the stop time given to fmi2SetupExperiment, in each of the five
// libraries: a step that ends at the stop time up to the rounding of the master's own arithmetic completes and
// gives the outputs of a step that ends there exactly; a step that really passes the stop time is refused, by
// the compact runtime with fmi2Error, by the common runtime with fmi2Discard after integrating to the stop time.
#include <cmath>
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

// `count` steps of h from 0, the communication point kept as a master that adds h to it.
std::vector<Step> AddedUp(double h, int count) {
    std::vector<Step> steps;
    double t = 0.0;
    for (int k = 0; k < count; ++k, t += h) steps.push_back({t, h});
    return steps;
}

// The same steps, the last one shortened or lengthened to end exactly at stopTime.
std::vector<Step> EndingExactlyAt(std::vector<Step> steps, double stopTime) {
    steps.back().h = stopTime - steps.back().t;
    return steps;
}

struct RunOutcome {
    std::vector<fmi2Status> statuses;  // of the steps made, up to the first that did not answer fmi2OK
    std::vector<double> outputs;       // the Real outputs after the last step, when every step answered fmi2OK
    std::unique_ptr<MessageLog> log = std::make_unique<MessageLog>();
};

struct StopCase {
    const char* name;
    double stopTime;
    std::vector<Step> steps;
    fmi2Status lastOnCommonRuntime;
    fmi2Status lastOnCompactRuntime;
};

// The time grid of the common runtime has a tick of 1e-8 s: a step end within one tick of the stop time is
// the stop time there.
const StopCase kCases[] = {
    {"0.2 + 0.1 against 0.3", 0.3, {{0.0, 0.2}, {0.2, 0.1}}, fmi2OK, fmi2OK},
    {"0.01 added a hundred times against 1.0", 1.0, AddedUp(0.01, 100), fmi2OK, fmi2OK},
    {"1e-7 s past 0.3", 0.3, {{0.0, 0.2}, {0.2, 0.1 + 1e-7}}, fmi2Discard, fmi2Error},
    {"1e-12 s past 0.3", 0.3, {{0.0, 0.2}, {0.2, 0.1 + 1e-12}}, fmi2OK, fmi2Error},
};

class StopTime : public ModelFmuTest {
protected:
    RunOutcome Run(double stopTime, const std::vector<Step>& steps) const {
        RunOutcome run;
        Instance instance(*copy, model);
        const Fmi2Library& fmi = instance.fmi;
        fmi2Component c = instance.component;
        if (!c) return run;
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, stopTime), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        for (const Step& step : steps) {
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
        const Step& last = c.steps.back();
        ASSERT_GT(last.t + last.h, c.stopTime) << "the case's last step ends past the stop time";
        const RunOutcome run = Run(c.stopTime, c.steps);
        ASSERT_EQ(run.statuses.size(), c.steps.size()) << run.log->Text();
        EXPECT_EQ(run.statuses.back(), common ? c.lastOnCommonRuntime : c.lastOnCompactRuntime) << run.log->Text();
        if (run.statuses.back() != fmi2OK) {
            EXPECT_TRUE(run.log->Has("after the stop time")) << run.log->Text();
            continue;
        }
        for (const LoggedMessage& m : run.log->messages) EXPECT_EQ(m.status, fmi2OK) << m.message;
        // The outputs are those of the same run with its last step ending exactly at the stop time, but for
        // the few units of rounding by which the two ends differ.
        const std::vector<Step> exact = EndingExactlyAt(c.steps, c.stopTime);
        ASSERT_EQ(exact.back().t + exact.back().h, c.stopTime);
        const RunOutcome reference = Run(c.stopTime, exact);
        ASSERT_EQ(reference.outputs.size(), run.outputs.size()) << reference.log->Text();
        for (size_t i = 0; i < run.outputs.size(); ++i)
            EXPECT_NEAR(run.outputs[i], reference.outputs[i], 1e-9 * (1.0 + std::fabs(reference.outputs[i])))
                << "output " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ModelFmus, StopTime, testing::ValuesIn(fmu_copies::ModelFmus()), NameOf);

}  // namespace
