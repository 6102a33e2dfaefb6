// Strevon beside another library built on the same runtime: nothing shared, and failures and warnings of
// one model reach its own master calls only.
#include <dlfcn.h>

#include <cmath>

#include "probe_model/probe_variables.h"
#include "strevon_fixture.h"

using namespace strevon;

namespace {

// Both this rate and the start value 1.0 in the closed form below repeat what the probe's
// setStartValues writes (k = 2, y = 1); changing either there breaks
// ProbeFollowsItsClosedFormSolution.
constexpr double kProbeRate = 2.0;
constexpr double kStep = 0.01;

// Has to stay the same text as kProbeGuid in the probe's library_dimensions.h, which the probe
// library carries as its own guid.
std::string probeGuid() { return "{0b7e41c9-2a6d-4f03-9c58-d1e6a4b2f7c3}"; }

}  // namespace

class LibraryIsolationTest : public StrevonTest {
protected:
    Fmi2Library& probe = load(PROBE_LIBRARY);
    std::vector<fmi2Component> probes;

    // Probe instances go first, then the base class frees the Strevon instances and runs the
    // common teardown.
    void TearDown() override {
        for (fmi2Component c : probes) probe.fmi2FreeInstance(c);
        StrevonTest::TearDown();
    }

    // Both inputs are set before initialization, which runs at t = 0. The fault cannot act there,
    // because the probe ignores it while t < 0.05, so even a faulty instance has to initialize
    // with fmi2OK.
    fmi2Component probeInstance(double target, double fault) {
        const std::string g = probeGuid();
        fmi2Component c = probe.fmi2Instantiate("probe", fmi2CoSimulation, g.c_str(), nullptr, &kTestCallbacks,
                                                fmi2False, fmi2False);
        // EXPECT rather than ASSERT, because the fatal gtest macros need a function that returns
        // void.
        EXPECT_NE(c, nullptr);
        probes.push_back(c);
        const auto vr = valueReferences(probe::kTarget, probe::kFault);
        const double values[] = {target, fault};
        EXPECT_EQ(probe.fmi2SetReal(c, vr.data(), 2, values), fmi2OK);
        EXPECT_EQ(probe.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
        EXPECT_EQ(probe.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(probe.fmi2ExitInitializationMode(c), fmi2OK);
        return c;
    }

    double probeReal(fmi2Component c, RealReference r) { return readVariable<fmi2Real>(probe.fmi2GetReal, c, r); }
};

TEST_F(LibraryIsolationTest, OnlyTheInterfaceIsExported) {
    for (void* handle : {fmi.handle, probe.handle})
        for (const char* name : {"simulationStatus", "messageBuffer", "reportTermination", "Integrate",
                                 "setStartValues", "evaluateEquations", "ensureEvaluated", "kDimensions"})
            EXPECT_EQ(dlsym(handle, name), nullptr) << name;
    // Two different addresses show that each handle resolved its own fmi2DoStep instead of one
    // library's symbol serving both.
    EXPECT_NE(fmi.fmi2DoStep, probe.fmi2DoStep);
}

TEST_F(LibraryIsolationTest, ProbeFollowsItsClosedFormSolution) {
    fmi2Component p = probeInstance(3.0, 0.0);
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(probe.fmi2DoStep(p, k * kStep, kStep, fmi2True), fmi2OK);
        const double t = probeReal(p, probe::kTime);
        // Solution of y' = k (u - y) with u = 3 and y(0) = 1. At t = 1 it gives 3 - 2 exp(-2),
        // about 2.7293. The time is read back from the model, so the check holds at the point the
        // probe really reached.
        const double exact = 3.0 + (1.0 - 3.0) * std::exp(-kProbeRate * t);
        // Tolerance 1e-6 per step on a scale of about 3, over at most a few hundred steps.
        ASSERT_NEAR(probeReal(p, probe::kLagged), exact, 1e-5);
        // Exact comparison is right here: the output is computed as 2.0 times the state, and
        // doubling does not round.
        ASSERT_EQ(probeReal(p, probe::kDoubled), 2.0 * probeReal(p, probe::kLagged));
    }
}

TEST_F(LibraryIsolationTest, FaultsOfOneLibraryStayThere) {
    // Reference run, finished before this test creates a probe instance. The shaft stepped among
    // the failing probes below must end with the same values.
    fmi2Component aloneShaft = initialized("aloneShaft");
    for (int k = 0; k < 20; ++k) ASSERT_EQ(fmi.fmi2DoStep(aloneShaft, k * kStep, kStep, fmi2True), fmi2OK);

    fmi2Component shaft = initialized("shaft");
    fmi2Component failing = probeInstance(1.0, 1.0);
    fmi2Component warning = probeInstance(1.0, 2.0);
    fmi2Component notFinite = probeInstance(1.0, 3.0);
    int failures = 0, warnings = 0;
    for (int k = 0; k < 20; ++k) {
        const double t = k * kStep;
        if (probe.fmi2DoStep(failing, t, kStep, fmi2True) == fmi2Error) ++failures;
        if (probe.fmi2DoStep(warning, t, kStep, fmi2True) == fmi2Warning) ++warnings;
        // The status is not counted; this instance is judged by its log line further down.
        probe.fmi2DoStep(notFinite, t, kStep, fmi2True);
        ASSERT_EQ(fmi.fmi2DoStep(shaft, t, kStep, fmi2True), fmi2OK) << allLogged();
    }
    // The fault shows from t = 0.05 on, that is from the end of the fifth step.
    EXPECT_EQ(failures, 16);
    // Steps k = 4 to 19 end at or after 0.05, which makes 16 of the 20. The count also requires
    // the warning to come back on every later step, not just the first.
    EXPECT_EQ(warnings, 16);
    EXPECT_TRUE(logged("warning", fmi2Warning, "[fmi2DoStep]: probe warning")) << allLogged();
    bool sawError = false, sawNotFinite = false;
    for (const LoggedLine& line : loggedLines()) {
        EXPECT_NE(line.instance, "shaft") << line.text;
        // rfind(..., 0) == 0 means "starts with". The "e-002" matches times from 0.05 up to below
        // 0.1; later failures print another exponent, so one matching line is enough.
        sawError |= line.text.rfind("[fmi2DoStep]: Error at t=", 0) == 0 &&
                    line.text.find("e-002: probe failure\n") != std::string::npos;  // three exponent digits
        sawNotFinite |= line.text.find("index-1 and derivative evaluation failure") != std::string::npos;
    }
    EXPECT_TRUE(sawError) << allLogged();
    EXPECT_TRUE(sawNotFinite) << allLogged();
    // Compared without a tolerance: both shafts took the same 20 steps, so any difference means
    // the probes influenced the second one.
    for (RealReference vr : {kSpeed, kTwist, kShaftTorque, kRelativeAcceleration})
        EXPECT_EQ(real(shaft, vr), real(aloneShaft, vr)) << vr;
}
