// The Cash-Karp integrator on its own, on the probe model y' = k (u - y). The probe library prints times
// in its messages with three exponent digits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "cash_karp.h"
#include "cosim_instance.h"
#include "simulation_status.h"

namespace {

constexpr double kTolerance = 1e-6;

// The probe's variable vector, reached by its value references.
struct ProbeVector {
    std::array<double, kDimensions.nReal> values{};
    RealVector vector() { return {values.data()}; }
    double& operator[](RealReference r) { return vector()[r]; }
};

ProbeVector probeVector(double t0, double y0, double target) {
    ProbeVector v;
    v[probe::kTime] = t0;
    v[probe::kLagged] = y0;
    v[probe::kTarget] = target;
    v[probe::kRate] = 2.0;
    return v;
}

std::string messageText() { return currentStatus().message; }

}  // namespace

TEST(CashKarpTableau, IsConsistent) {
    double nodes[5], coupling[15], weights[6], errorWeights[6];
    cashKarpTableau(nodes, coupling, weights, errorWeights);
    // Each row of the coupling coefficients sums to its node; both weight sets sum to one.
    for (int s = 1, offset = 0; s < 6; offset += s, ++s) {
        double sum = 0;
        for (int j = 0; j < s; ++j) sum += coupling[offset + j];
        EXPECT_NEAR(sum, nodes[s - 1], 1e-15) << "stage " << s + 1;
    }
    double weightSum = 0, errorSum = 0;
    for (int j = 0; j < 6; ++j) {
        weightSum += weights[j];
        errorSum += errorWeights[j];
    }
    EXPECT_NEAR(weightSum, 1.0, 1e-15);
    EXPECT_NEAR(errorSum, 0.0, 1e-15);
    EXPECT_EQ(errorWeights[1], 0.0);
    EXPECT_EQ(errorWeights[4], -277.0 / 14336.0);
}

TEST(CashKarpIntegrate, ReachesTheEndWithinTheTolerance) {
    auto v = probeVector(0.0, 1.0, 3.0);
    double step = 1e-3;
    clearSimulationStatus();
    ASSERT_EQ(Integrate(v.vector(), nullptr, 1.0, kTolerance, &step), 1) << messageText();
    EXPECT_NEAR(v[probe::kTime], 1.0, 4e-16);
    EXPECT_NEAR(v[probe::kLagged], 3.0 - 2.0 * std::exp(-2.0), 1e-5);
    EXPECT_GT(step, 1e-3) << "a smooth solution lets the step grow";
    EXPECT_EQ(currentStatus().code, kStatusOk);
}

TEST(CashKarpIntegrate, ZeroLengthIntervalKeepsTheStepSizeHandedIn) {
    auto v = probeVector(0.5, 1.0, 3.0);
    double step = 0.25;
    ASSERT_EQ(Integrate(v.vector(), nullptr, 0.5, kTolerance, &step), 1);
    EXPECT_EQ(step, 0.25);
    EXPECT_EQ(v[probe::kTime], 0.5);
    EXPECT_EQ(v[probe::kLagged], 1.0);
}

TEST(CashKarpIntegrate, Failures) {
    const struct {
        double t0, tEnd, step;
        const char* text;
    } cases[] = {
        {1.0, 0.5, 0.1, "Simulation terminated at t=1.0000000000000000e+000: backward integration is not supported\n"},
        {0.0, 1.0, -0.1, "Simulation terminated at t=0.0000000000000000e+000: backward integration is not supported\n"},
        {0.0, 1.0, 0.0, "Simulation terminated at t=0.0000000000000000e+000: too many steps in integrate\n"},
        {0.0, 1.0, std::nan(""), "Simulation terminated at t=0.0000000000000000e+000: non-finite time or step size\n"},
        {0.0, INFINITY, 0.1, "Simulation terminated at t=0.0000000000000000e+000: non-finite time or step size\n"},
    };
    for (const auto& k : cases) {
        auto v = probeVector(k.t0, 1.0, 3.0);
        double step = k.step;
        clearSimulationStatus();
        EXPECT_EQ(Integrate(v.vector(), nullptr, k.tEnd, kTolerance, &step), -1);
        EXPECT_EQ(messageText(), k.text);
        EXPECT_EQ(currentStatus().code, kStatusTerminate);
    }
    auto v = probeVector(0.0, 1.0, 3.0);
    v[probe::kFault] = 3.0;  // the derivative turns NaN from t = 0.05 on
    double step = 0.01;
    EXPECT_EQ(Integrate(v.vector(), nullptr, 1.0, kTolerance, &step), -1);
    EXPECT_NE(messageText().find(": index-1 and derivative evaluation failure\n"), std::string::npos);
}

TEST(CashKarpIntegrate, AStepThatCannotShrinkFurtherIsAnUnderflow) {
    // A stiff rate at t = 1: every attempt is rejected until the step no longer changes the time.
    auto v = probeVector(1.0, 1.0, 3.0);
    v[probe::kRate] = 1e20;
    double step = 0.01;
    clearSimulationStatus();
    EXPECT_EQ(Integrate(v.vector(), nullptr, 2.0, kTolerance, &step), -1);
    EXPECT_EQ(messageText(), "Simulation terminated at t=1.0000000000000000e+000: stepsize underflow in integrate\n");
    EXPECT_EQ(currentStatus().code, kStatusTerminate);
}

TEST(CashKarpIntegrate, ShortRemaindersAreAbsorbedAndShortenedLastStepsAreNotSuggested) {
    // A constant state (rate 0) has no error, so every first attempt is accepted and suggests twice its size.
    struct Case {
        double tEnd, stepIn, reached, stepOut;
    };
    const Case cases[] = {
        // The gap 0.0005 left by a step of 1 is below 1 / 1000: the step is stretched, and its double suggested.
        {1.0005, 1.0, (1.0005 - 0.0) + 4.4e-16, 2.0 * ((1.0005 - 0.0) + 4.4e-16)},
        // A step of 1 would pass 0.9: it is shortened to land there, and the step handed in stays the suggestion.
        {0.9, 1.0, 0.9, 1.0},
        // The gap 0.01 is not below 1 / 1000: a whole step, then one shortened to land; the first one's double.
        {1.01, 1.0, 1.01, 2.0},
    };
    for (const Case& c : cases) {
        auto v = probeVector(0.0, 1.0, 3.0);
        v[probe::kRate] = 0.0;
        double step = c.stepIn;
        clearSimulationStatus();
        ASSERT_EQ(Integrate(v.vector(), nullptr, c.tEnd, kTolerance, &step), 1) << messageText();
        EXPECT_EQ(v[probe::kTime], c.reached) << c.tEnd;
        EXPECT_EQ(step, c.stepOut) << c.tEnd;
        EXPECT_EQ(v[probe::kLagged], 1.0);
    }
}

TEST(CashKarpIntegrate, LastStepLandsOnTheEndTime) {
    for (double tEnd : {0.1, 0.3, 1.0 / 3.0, 2.0 / 7.0}) {
        auto v = probeVector(0.0, 1.0, 3.0);
        double step = 0.07;
        ASSERT_EQ(Integrate(v.vector(), nullptr, tEnd, kTolerance, &step), 1);
        EXPECT_GE(v[probe::kTime], tEnd);
        EXPECT_LE(v[probe::kTime] - tEnd, 8 * std::nextafter(tEnd, 1.0) - 8 * tEnd + 4.4e-16);
    }
}

TEST(HermiteInterpolation, ReproducesACubicAndInterpolatesTheRest) {
    // A cubic p with p(t0), p(t1), p'(t0), p'(t1) is reproduced; linear entries are interpolated; the rest held.
    auto p = [](double t) { return 2.0 - t + 0.5 * t * t + 0.25 * t * t * t; };
    auto dp = [](double t) { return -1.0 + t + 0.75 * t * t; };
    const double t0 = 0.4, t1 = 1.4;
    std::array<double, kDimensions.copiedLength()> y0{}, y1{}, out{};
    ModelVector{y0.data()}[probe::kLagged] = p(t0);
    ModelVector{y1.data()}[probe::kLagged] = p(t1);
    const int linearBlockEnd = positions::Distance(kFirstVariable, kDimensions.linearBlockLast) + 1;
    for (int i = kDimensions.nStates; i < kDimensions.copiedLength(); ++i) {
        y0[i] = i;
        y1[i] = 10.0 * i;
    }
    const double d0[] = {dp(t0)}, d1[] = {dp(t1)};
    for (double tq : {0.4, 0.65, 0.9, 1.4}) {
        hermiteInterpolate(tq, t0, t1, y0.data(), y1.data(), d0, d1, out.data());
        EXPECT_NEAR(ModelVector{out.data()}[probe::kLagged], p(tq), 1e-14) << tq;
        for (int i = kDimensions.nStates; i < linearBlockEnd; ++i)
            EXPECT_NEAR(out[i], y0[i] + (tq - t0) / (t1 - t0) * (y1[i] - y0[i]), 1e-14);
        for (int i = linearBlockEnd; i < kDimensions.copiedLength(); ++i) EXPECT_EQ(out[i], y0[i]);
    }
}
