// The complete evaluation as a master sees it through the FMI functions of the test library: the
// derivatives at the start point, rest, and each synchronizer pulling its shaft to the speed of its gear.
#include <cmath>

#include "ruvesk_fixture.h"

using namespace plant;

namespace {

// One synchronizer: its input, the ratio of its gear-side speed to input 569, the coefficient of its shaft
// speed in the speed difference, the shaft, and whether the shaft term adds.
struct SynchronizerCase {
    fmi2ValueReference input;
    double ratio;
    double coefficient;
    fmi2ValueReference shaft;
    bool shaftAdds;
};

constexpr double kUpper = 31.0 / 13.0;
constexpr double kLower = 62.0 / 15.0;
constexpr SynchronizerCase kSynchronizerCases[] = {
    {559, kUpper, 21.0 / 61.0, 42, false}, {562, kUpper, 37.0 / 43.0, 40, false},
    {563, kUpper, 47.0 / 44.0, 42, false}, {556, kUpper, 61.0 / 189.0, 40, true},
    {557, kLower, 7.0 / 27.0, 42, false},  {558, kLower, 7.0 / 17.0, 40, false},
    {560, kLower, 37.0 / 44.0, 40, false}, {561, kLower, 47.0 / 41.0, 42, false},
};
constexpr fmi2ValueReference kSynchronizerInputs[] = {556, 557, 558, 559, 560, 561, 562, 563};

}  // namespace

TEST_F(RuveskTest, DerivativesAtTheStartPointWithDefaultInputs) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    // Lags from 0 towards inputs of 1 at gain 100; the clutch capacities and the loss lags stay.
    for (fmi2ValueReference vr : {844, 845, 847, 857, 860, 863, 866, 869, 872, 875, 878})
        EXPECT_EQ(real(c, vr), 100.0) << vr;
    for (fmi2ValueReference vr : {882, 884, 886}) EXPECT_EQ(real(c, vr), 0.0) << vr;
    EXPECT_EQ(real(c, 887), 1.0) << "state 44 integrates input 569 = 1";
}

TEST_F(RuveskTest, ThePlantAtRestStaysAtRest) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, kOutputSideSpeed, 0.0), fmi2OK);
    ASSERT_EQ(setReal(c, kEngineSideSpeed, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 100), fmi2OK) << allLogged();
    for (fmi2ValueReference state = 39; state <= 44; ++state) EXPECT_EQ(real(c, state), 0.0) << state;
}

// A synchronizer alone engaged, clutches open, engine side at the gear speed: its drag pulls its shaft
// towards the speed at which its speed difference vanishes. With the catalogue's gear losses on the same
// shaft larger than its drag of about 5 N·m the shaft settles short of that speed, so the test compares
// with the same run disengaged: a wrong sign anywhere between the synchronizer and the shaft would leave
// the shaft further from the gear speed, not nearer.
TEST_F(RuveskTest, EachSynchronizerAlonePullsItsShaftTowardsTheSpeedOfItsGear) {
    constexpr double kSpeedInput = 10.0;
    auto shaftAfterOneSecond = [&](const SynchronizerCase& s, double engaged, double target) {
        fmi2Component c = initializing("synchronizer");
        for (fmi2ValueReference input : kSynchronizerInputs)
            EXPECT_EQ(setReal(c, input, input == s.input ? engaged : 0.0), fmi2OK);
        EXPECT_EQ(setReal(c, 566, 0.0), fmi2OK);
        EXPECT_EQ(setReal(c, 567, 0.0), fmi2OK);
        EXPECT_EQ(setReal(c, kViscosity, 3e-5), fmi2OK);
        EXPECT_EQ(setReal(c, kOutputSideSpeed, kSpeedInput), fmi2OK);
        EXPECT_EQ(setReal(c, kEngineSideSpeed, target), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        EXPECT_EQ(run(c, 0.0, 0.01, 100), fmi2OK) << allLogged();
        const double speed = real(c, s.shaft);
        release(c);
        return speed;
    };
    for (const SynchronizerCase& s : kSynchronizerCases) {
        SCOPED_TRACE(s.input);
        const double target = (s.shaftAdds ? -1.0 : 1.0) * s.ratio / s.coefficient * kSpeedInput;
        const double engaged = shaftAfterOneSecond(s, 1.0, target);
        const double free = shaftAfterOneSecond(s, 0.0, target);
        EXPECT_LT(std::fabs(engaged - target), std::fabs(free - target) - 0.1) << engaged << " free " << free;
        EXPECT_TRUE(std::isfinite(engaged));
    }
}

// The lags of inputs that stay constant follow x = u·(1 − e^(−100 t)) from 0; states 43 and 44 integrate the
// two speed inputs. Within the integrator's tolerance after 0.05 s.
TEST_F(RuveskTest, InputDrivenStatesFollowTheirClosedForms) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, 566, 2.0), fmi2OK);  // clutch 2, lagged by state 2
    ASSERT_EQ(setReal(c, 567, 3.0), fmi2OK);  // clutch 1, lagged by state 1
    ASSERT_EQ(setReal(c, kEngineSideSpeed, 2.0), fmi2OK);
    ASSERT_EQ(setReal(c, kOutputSideSpeed, 0.5), fmi2OK);
    for (fmi2ValueReference input : kSynchronizerInputs) ASSERT_EQ(setReal(c, input, 0.25 * (input - 554)), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 5), fmi2OK) << allLogged();
    const double t = 0.05;
    const double rise = 1 - std::exp(-100 * t);
    struct Lag {
        fmi2ValueReference state;
        double input;
    };
    const Lag lags[] = {{1, 3.0},          {2, 2.0},          {4, 1.0},          {14, 0.25 * 5}, {17, 0.25 * 8},
                        {20, 0.25 * 9},    {23, 0.25 * 2},    {26, 0.25 * 3},    {29, 0.25 * 4}, {32, 0.25 * 6},
                        {35, 0.25 * 7}};
    for (const Lag& l : lags) EXPECT_NEAR(real(c, l.state), l.input * rise, 1e-3 * l.input) << l.state;
    EXPECT_NEAR(real(c, 43), 2.0 * t, 1e-9);
    EXPECT_NEAR(real(c, 44), 0.5 * t, 1e-9);
}
