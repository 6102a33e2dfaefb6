// Hysteresis curves on the band A = x + 1, B = x - 1 (centre y = x): switching with the rate's hysteresis,
// the held state, the smooth blend and its continuity at a switch, start modes, and the band's mirroring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "curve_fixture.h"
#include "support_test_env.h"
#include "vek_hysteresis.h"

using curve_test::CentralDifference;
using curve_test::ColumnData;
using curve_test::Curve;

namespace {

constexpr double kEps = 0.1;

// The harness plays the integrator: it owns the state, the parameters and both zero-function
// arrays and passes them to each call. The sequence of calls in a test matters because the state
// carries over.
struct Band {
    Curve curve;
    HysteresisState state{};
    HysteresisParameters P{};
    double z[VEK_HYSTERESIS_ZERO_COUNT] = {};
    double zPrev[VEK_HYSTERESIS_ZERO_COUNT] = {};
    support_test::Instance instance;

    // Columns 1 and 2 are offsets from the centre column 0, so constant 1 and -1 give A = x + 1
    // and B = x - 1; all columns extrapolate by default, which lets tests leave 0 .. 10.
    explicit Band(int32_t kind, uint32_t centreFlags = VEK_CURVE_EXTRAPOLATE)
        : curve({0, 10},
                {ColumnData{{0, 10}, VEK_CURVE_LINEAR, centreFlags},
                 ColumnData{{1, 1}, VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE},
                 ColumnData{{-1, -1}, VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE}},
                true, VEK_CURVE_KIND_BAND) {
        P.kind = kind;
        P.epsilon = kEps;
    }
    RuntimeRecord* R() { return instance.rec(); }
    // An evaluation in event mode (which commits) or between events; the caller's copy of z follows events.
    double Value(double x, double v, bool event, double k = 1.0) {
        R()->eventMode = event ? 1 : 0;
        const double y = HysteresisValue(&curve.table, curve.S(), &state, R(), z, zPrev, x, v, k, &P);
        if (event) std::memcpy(zPrev, z, sizeof z);
        return y;
    }
    // Takes the event mode and the state that the last Value call left, so a test calls Value
    // first.
    double Slope(double x, double v, double k = 1.0) {
        return HysteresisDerivative(&curve.table, curve.S(), &state, R(), z, zPrev, x, v, k, &P);
    }
    double Curvature(double x, double v, double k = 1.0) {
        return HysteresisSecondDerivative(&curve.table, curve.S(), &state, R(), z, zPrev, x, v, k, &P);
    }
};

TEST(Hysteresis, SwitchHappensWhereTheRateFallsBelowMinusEpsilon) {
    Band band(1);
    EXPECT_DOUBLE_EQ(band.Value(5, 1.0, true), 4.0) << "rising: branch B";
    EXPECT_EQ(band.state.state, 1);
    // On branch B the switching function is v + epsilon. It is 0.05 at v = -0.05 and -0.1 at v =
    // -0.2, so the sign changes at -epsilon and not at 0.
    EXPECT_DOUBLE_EQ(band.z[0], 1.0 + kEps);
    EXPECT_DOUBLE_EQ(band.Slope(5, 1.0), 1.0);

    EXPECT_DOUBLE_EQ(band.Value(5, -0.05, false), 4.0);
    EXPECT_GT(band.z[0], 0.0) << "no switch at v = 0";
    EXPECT_DOUBLE_EQ(band.Value(5, -0.2, false), 4.0);
    EXPECT_LT(band.z[0], 0.0) << "the integrator stops here";
    // The event evaluation still returns the old branch and commits the new state; only the next
    // evaluation gives A = 6.
    EXPECT_DOUBLE_EQ(band.Value(5, -0.2, true), 4.0);
    EXPECT_EQ(band.state.state, -1);
    EXPECT_DOUBLE_EQ(band.Value(5, -0.2, false), 6.0) << "falling: branch A";
    EXPECT_DOUBLE_EQ(band.state.lastOutput, 6.0);
}

TEST(Hysteresis, EpsilonZeroCountsAsTheFloor) {
    for (double v : {-0.5e-10, -2e-10}) {
        Band band(1);
        band.P.epsilon = 0;
        band.Value(5, 1.0, true);
        band.Value(5, v, true);
        EXPECT_EQ(band.state.state, v < -1e-10 ? -1 : 1) << v;
    }
}

TEST(Hysteresis, SmoothSwitchIsContinuousAndBlendsTowardsTheOtherBranch) {
    Band band(2);
    band.P.initMode = 2;
    band.R()->initialFlag = 1;
    EXPECT_DOUBLE_EQ(band.Value(5, 1.0, true), 5.0) << "start on the centre";
    // The fraction 0.5 puts the start halfway between the branches.
    EXPECT_DOUBLE_EQ(band.state.switchFraction, 0.5);
    band.R()->initialFlag = 0;
    EXPECT_DOUBLE_EQ(band.Value(5, 1.0, false), 5.0);
    // Rising: towards x - 1 with tanh(k·(x - 5)).
    const double before = band.Value(7, 1.0, false);
    EXPECT_NEAR(before, 7 - std::tanh(2.0), 1e-14);
    EXPECT_NEAR(band.Value(40, 1.0, false), 39.0, 1e-12);

    band.Value(7, -1.0, false);
    EXPECT_DOUBLE_EQ(band.Value(7, -1.0, true), before);
    EXPECT_EQ(band.state.state, -1);
    // The switch abscissa is taken at the event, so the new blend starts at x = 7 from the output
    // of about 6.036 already reached.
    EXPECT_DOUBLE_EQ(band.state.switchAbscissa, 7.0);
    EXPECT_NEAR(band.Value(7, -1.0, false), before, 1e-14) << "no jump at the switch";
    EXPECT_NEAR(band.Value(-30, -1.0, false), -29.0, 1e-12) << "falling: towards x + 1";
}

TEST(Hysteresis, SmoothSwitchDerivativesAgreeWithDifferenceQuotients) {
    Band band(2);
    band.Value(5, 1.0, true);
    band.Value(5, -1.0, false);
    band.Value(5, -1.0, true);
    const double k = 0.7;
    auto value = [&](double x) { return band.Value(x, -1.0, false, k); };
    auto slope = [&](double x) { return band.Slope(x, -1.0, k); };
    // The abscissas lie on both sides of the switch at 5 and on it. The quotients use evaluations
    // between events, so the state stays the same over each difference.
    for (double x : {2.0, 4.5, 5.0, 6.2, 9.0}) {
        EXPECT_NEAR(slope(x), CentralDifference(value, x), 1e-7) << x;
        EXPECT_NEAR(band.Curvature(x, -1.0, k), CentralDifference(slope, x), 1e-6) << x;
    }
}

TEST(Hysteresis, SwitchOutsideTheBandTakesTheFullFraction) {
    Band band(2);
    band.P.initMode = 3;
    band.P.initValue = 100; // clamped to the upper branch
    band.R()->initialFlag = 1;
    EXPECT_DOUBLE_EQ(band.Value(5, -1.0, true), 6.0);
    band.R()->initialFlag = 0;
    band.state.switchFraction = 2.0; // an output beyond the band at the next switch
    band.Value(5, 1.0, false);
    band.Value(5, 1.0, true);
    EXPECT_EQ(band.state.state, 1);
    EXPECT_EQ(band.state.switchFraction, 1.0);
}

TEST(Hysteresis, StartModes) {
    // The band at x = 5 spans 4 to 6. Mode 0 starts on A, 1 on B and 2 on the centre; mode 3 takes
    // the given value limited to the band. Strictly inside, 5.5 is held and has slope 0, while 10
    // and -3 end on a branch and follow its slope 1.
    struct {
        int32_t mode;
        double initValue, value, slope;
    } cases[] = {{0, 0, 6, 1}, {1, 0, 4, 1}, {2, 0, 5, 1}, {3, 5.5, 5.5, 0}, {3, 10, 6, 1}, {3, -3, 4, 1}};
    for (const auto& c : cases) {
        Band band(1);
        band.P.initMode = c.mode;
        band.P.initValue = c.initValue;
        // Without this flag the rate chooses: the switching test above gets 4 for v = 1 although
        // its mode is 0 as well.
        band.R()->initialFlag = 1;
        EXPECT_DOUBLE_EQ(band.Value(5, 1.0, true), c.value) << c.mode << " " << c.initValue;
        EXPECT_DOUBLE_EQ(band.Slope(5, 1.0), c.slope) << c.mode << " " << c.initValue;
        EXPECT_EQ(band.Curvature(5, 1.0), 0.0);
    }
}

TEST(Hysteresis, HoldingStateLeavesWhenTheOutputMeetsABranch) {
    Band band(0);
    band.state.heldValue = 5;
    EXPECT_DOUBLE_EQ(band.Value(5, -1.0, true), 5.0);
    EXPECT_EQ(band.state.state, 0);
    EXPECT_DOUBLE_EQ(band.z[1], 1.0);
    EXPECT_DOUBLE_EQ(band.z[2], 1.0);
    EXPECT_EQ(band.Slope(5, -1.0), 0.0);
    // Falling input: the held output reaches the upper branch A at x = 4.
    EXPECT_DOUBLE_EQ(band.Value(3.5, -1.0, false), 5.0);
    // A is 4.5 here, below the held 5, so the distance A - 5 = -0.5 has changed sign; the output
    // still holds until the event.
    EXPECT_LT(band.z[2], 0.0);
    band.Value(3.5, -1.0, true);
    EXPECT_EQ(band.state.state, -1);
    EXPECT_DOUBLE_EQ(band.Value(3.0, -1.0, false), 4.0);
}

TEST(Hysteresis, HoldingKindLeavesABranchByTheBranchSlopes) {
    // From +1 with the rate reversed: both slopes +1 give the held state 0; inverted, they count as -1 and the
    // output moves straight to the other branch.
    struct {
        int16_t invert;
        int32_t expected;
    } cases[] = {{0, 0}, {1, -1}};
    for (const auto& c : cases) {
        Band band(0);
        band.P.invert = c.invert;
        // Set by hand, so that the call takes +1 as a committed state and does not choose a start.
        band.state.initialised = 1;
        band.state.state = 1;
        band.Value(5, -1.0, true);
        EXPECT_EQ(band.state.state, c.expected) << c.invert;
    }
}

TEST(Hysteresis, DegenerateBandKeepsItsSwitchingFunction) {
    Band band(1);
    band.curve.data[1].y = {0, 0};
    band.curve.data[2].y = {0, 0};
    // Assigning to a vector may move its buffer, so the table's ordinate pointers are taken again.
    band.curve.ordinates[1] = band.curve.data[1].y.data();
    band.curve.ordinates[2] = band.curve.data[2].y.data();
    band.Value(5, 1.0, true);
    const double kept = band.z[0];
    band.Value(5, -3.0, false);
    // On a band with distinct branches v = -3 would give -2.9 here. With coinciding branches a
    // switch would change nothing, so the function keeps its value and raises no event.
    EXPECT_EQ(band.z[0], kept);
}

TEST(Hysteresis, MirroredBandEvaluatesTheOtherBranchReflected) {
    // The reflection swaps the branches so that A stays the upper one: at -3 it gives -2 for A and
    // -4 for B.
    Band band(1, VEK_CURVE_MIRROR | VEK_CURVE_EXTRAPOLATE);
    RuntimeRecord* R = band.R();
    // Below x[0] = 0: -(other branch at -x).
    EXPECT_DOUBLE_EQ(BandFirstBranchValue(-3, &band.curve.table, band.curve.S(), R), -(3 - 1));
    EXPECT_DOUBLE_EQ(BandSecondBranchValue(-3, &band.curve.table, band.curve.S(), R), -(3 + 1));
    EXPECT_DOUBLE_EQ(BandBranchValue(-3, 1, &band.curve.table, band.curve.S(), R, nullptr), -(3 - 1));
    EXPECT_DOUBLE_EQ(BandFirstBranchValue(3, &band.curve.table, band.curve.S(), R), 4.0);
    // Centre: the mirrored centre plus both branch values at the first point (1 + (-1)).
    EXPECT_DOUBLE_EQ(BandCenterValue(-3, &band.curve.table, band.curve.S(), R, nullptr), 2 * 0 - 3 + 0);
}

TEST(Hysteresis, RangeRatiosOfTheAbsoluteBranches) {
    Band band(1);
    band.Value(5, 1.0, true);
    // The fixture starts with valid = 0 in each entry; the one evaluation above fills all three.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(band.curve.ratios[c].valid, 1);
        EXPECT_DOUBLE_EQ(band.curve.ratios[c].ratio, 1.0) << c; // every absolute column rises by 10 over 10
    }
    EXPECT_DOUBLE_EQ(CurveRangeRatio(&band.curve.table, 1, 0), 1.0) << "a flat relative column counts 1";
}

TEST(Hysteresis, NullRecordsGiveZero) {
    Band band(1);
    EXPECT_EQ(HysteresisValue(nullptr, band.curve.S(), &band.state, band.R(), nullptr, nullptr, 5, 1, 1, &band.P), 0.0);
    EXPECT_EQ(
        HysteresisValue(&band.curve.table, band.curve.S(), &band.state, band.R(), nullptr, nullptr, 5, 1, 1, nullptr),
        0.0);
    EXPECT_EQ(band.state.initialised, 0);
    // Without zero-function arrays local zeros stand in.
    band.R()->eventMode = 1;
    EXPECT_DOUBLE_EQ(
        HysteresisValue(&band.curve.table, band.curve.S(), &band.state, band.R(), nullptr, nullptr, 5, 1, 1, &band.P),
        4.0);
}

} // namespace
