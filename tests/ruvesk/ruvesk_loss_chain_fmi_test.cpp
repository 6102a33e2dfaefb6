// The complete evaluation as a master sees it through the FMI functions of the test library: the
// derivatives at the start point, rest, and each synchronizer pulling its shaft to the speed of its gear,
// with the shipped tables and with tables in which the other losses on the clutch shafts vanish.
#include <cmath>

#include "plant_names.h"
#include "ruvesk_fixture.h"

using namespace plant;

namespace {

// One synchronizer: its input, the ratio of its gear-side speed to the output side speed, the coefficient of
// its shaft speed in the speed difference, the shaft, and whether the shaft term adds.
struct SynchronizerCase {
    RealReference input;
    double ratio;
    double coefficient;
    RealReference shaft;
    bool shaftAdds;
};

constexpr double kUpper = 31.0 / 13.0;
constexpr double kLower = 62.0 / 15.0;
constexpr SynchronizerCase kSynchronizerCases[] = {
    {var::gear_Subsystem3SynchronizerInput, kUpper, 21.0 / 61.0, var::inputShaft2W, false},
    {var::gear_Subsystem6SynchronizerInput, kUpper, 37.0 / 43.0, var::inputShaft1W, false},
    {var::gear_Subsystem7SynchronizerInput, kUpper, 47.0 / 44.0, var::inputShaft2W, false},
    {var::gear_Subsystem8SynchronizerInput, kUpper, 61.0 / 189.0, var::inputShaft1W, true},
    {var::gear_Subsystem_Lower1SynchronizerInput, kLower, 7.0 / 27.0, var::inputShaft2W, false},
    {var::gear_Subsystem_Lower2SynchronizerInput, kLower, 7.0 / 17.0, var::inputShaft1W, false},
    {var::gear_Subsystem_Lower4SynchronizerInput, kLower, 37.0 / 44.0, var::inputShaft1W, false},
    {var::gear_Subsystem_Lower5SynchronizerInput, kLower, 47.0 / 41.0, var::inputShaft2W, false},
};
constexpr RealReference kSynchronizerInputs[] = {
    var::gear_Subsystem8SynchronizerInput,       var::gear_Subsystem_Lower1SynchronizerInput,
    var::gear_Subsystem_Lower2SynchronizerInput, var::gear_Subsystem3SynchronizerInput,
    var::gear_Subsystem_Lower4SynchronizerInput, var::gear_Subsystem_Lower5SynchronizerInput,
    var::gear_Subsystem6SynchronizerInput,       var::gear_Subsystem7SynchronizerInput};

constexpr double kSpeedInput = 10.0;  // the output side speed (kOutputSideSpeed)

// The shaft speed at which the synchronizer's speed difference vanishes.
double gearSpeedOfShaft(const SynchronizerCase& s) {
    return (s.shaftAdds ? -1.0 : 1.0) * s.ratio / s.coefficient * kSpeedInput;
}

class RuveskSynchronizerTest : public RuveskTest {
protected:
    explicit RuveskSynchronizerTest(const char* library = RUVESK_LIBRARY) : RuveskTest(library) {}

    // One synchronizer at `engaged`, the others at 0, both clutches open, the engine side at the speed of the
    // gear: the speed of its shaft after `steps` steps of 0.01 s.
    double shaftSpeedAfter(const SynchronizerCase& s, double engaged, int steps) {
        fmi2Component c = initializing("synchronizer");
        for (RealReference input : kSynchronizerInputs)
            EXPECT_EQ(setReal(c, input, input == s.input ? engaged : 0.0), fmi2OK);
        EXPECT_EQ(setReal(c, plant::var::clutch2CapacityCommand, 0.0), fmi2OK);
        EXPECT_EQ(setReal(c, plant::var::clutch1CapacityCommand, 0.0), fmi2OK);
        EXPECT_EQ(setReal(c, kViscosity, 3e-5), fmi2OK);
        EXPECT_EQ(setReal(c, kOutputSideSpeed, kSpeedInput), fmi2OK);
        EXPECT_EQ(setReal(c, kEngineSideSpeed, gearSpeedOfShaft(s)), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        EXPECT_EQ(run(c, 0.0, 0.01, steps), fmi2OK) << allLogged();
        const double speed = real(c, s.shaft);
        release(c);
        return speed;
    }
};

// Ruvesk built with a user table file that zeroes the losses on the clutch shafts: the gear losses of the
// eight gear subsystems, the clutch stirring, the stirring of the lower gears and both angular bearings'
// maps (lossless_tables_main.cpp).
class RuveskWithoutShaftLossesTest : public RuveskSynchronizerTest {
protected:
    RuveskWithoutShaftLossesTest() : RuveskSynchronizerTest(RUVESK_LOSSLESS_LIBRARY) {}
};

}  // namespace

TEST_F(RuveskTest, DerivativesAtTheStartPointWithDefaultInputs) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    // Lags from 0 towards inputs of 1 at gain 100; the clutch capacities and the loss lags stay.
    for (RealReference state : {var::clutch1Capacity, var::clutch2Capacity, var::sealRingInputLag,
                      var::gearSynchronizerInputLag(kGear3), var::gearSynchronizerInputLag(kGear6),
                      var::gearSynchronizerInputLag(kGear7), var::gearSynchronizerInputLag(kGear8),
                      var::gearSynchronizerInputLag(kGearLower1), var::gearSynchronizerInputLag(kGearLower2),
                      var::gearSynchronizerInputLag(kGearLower4), var::gearSynchronizerInputLag(kGearLower5)})
        EXPECT_EQ(real(c, derivativeOf(state)), 100.0) << state;
    for (RealReference state : {var::inputShaft1Phi, var::inputShaft2Phi, var::engineSidePhi})
        EXPECT_EQ(real(c, derivativeOf(state)), 0.0) << state;
    EXPECT_EQ(real(c, derivativeOf(plant::var::outputSidePhi)), 1.0) << "outputSidePhi integrates outputSideSpeed = 1";
}

TEST_F(RuveskTest, ThePlantAtRestStaysAtRest) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, kOutputSideSpeed, 0.0), fmi2OK);
    ASSERT_EQ(setReal(c, kEngineSideSpeed, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 100), fmi2OK) << allLogged();
    for (const RealReference state : fromTo(var::inputShaft1Phi, var::outputSidePhi))
        EXPECT_EQ(real(c, state), 0.0) << state;
}

// A synchronizer alone engaged, clutches open, engine side at the gear speed: its drag pulls its shaft
// towards the speed at which its speed difference vanishes. Its torque reaches the shaft times the gear
// ratio, at most about 5·c N·m, while the shipped tables' gear losses on the same shaft reach about 3 to
// 10 N·m at these speeds, so most shafts settle short of that speed; the test compares with the same run
// disengaged: a wrong sign of the torque, its lag, the mesh torque or the shaft's torque sum would leave the
// shaft further from the gear speed, not nearer. A wrong sign of the speed difference shows only once the
// shaft reaches the gear speed: the test below.
TEST_F(RuveskSynchronizerTest, EachSynchronizerAlonePullsItsShaftTowardsTheSpeedOfItsGear) {
    for (const SynchronizerCase& s : kSynchronizerCases) {
        SCOPED_TRACE(s.input);
        const double target = gearSpeedOfShaft(s);
        const double engaged = shaftSpeedAfter(s, 1.0, 100);
        const double free = shaftSpeedAfter(s, 0.0, 100);
        EXPECT_LT(std::fabs(engaged - target), std::fabs(free - target) - 0.1) << engaged << " free " << free;
        EXPECT_TRUE(std::isfinite(engaged));
    }
}

// Without the other losses on its shaft each synchronizer alone brings the shaft to the speed of its gear,
// w·R/c for the output side speed w (synchronizer 4: −w·R/c), to within 0.1/c rad/s after 2 s: within the
// linear band of its direction table, where its torque balances the bearing drag that is left. A wrong sign
// anywhere between the synchronizer and the shaft drives the shaft away instead; disengaged, nothing else
// brings it there.
TEST_F(RuveskWithoutShaftLossesTest, EachSynchronizerAloneBringsItsShaftToTheSpeedOfItsGear) {
    for (const SynchronizerCase& s : kSynchronizerCases) {
        SCOPED_TRACE(s.input);
        const double target = gearSpeedOfShaft(s);
        EXPECT_NEAR(shaftSpeedAfter(s, 1.0, 200), target, 0.1 / s.coefficient);
        EXPECT_GT(std::fabs(shaftSpeedAfter(s, 0.0, 200) - target), 1.0 / s.coefficient);
    }
}

// The lags of inputs that stay constant follow x = u·(1 − e^(−100 t)) from 0; engineSide.phi and
// outputSide.phi integrate the two speed inputs. Within the integrator's tolerance after 0.05 s.
TEST_F(RuveskTest, InputDrivenStatesFollowTheirClosedForms) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, plant::var::clutch2CapacityCommand, 2.0), fmi2OK);  // lagged by clutch2.capacity
    ASSERT_EQ(setReal(c, plant::var::clutch1CapacityCommand, 3.0), fmi2OK);  // lagged by clutch1.capacity
    ASSERT_EQ(setReal(c, kEngineSideSpeed, 2.0), fmi2OK);
    ASSERT_EQ(setReal(c, kOutputSideSpeed, 0.5), fmi2OK);
    // Each synchronizer input at 0.25 times its number among the inputs (the preload input is the first).
    for (RealReference input : kSynchronizerInputs)
        ASSERT_EQ(setReal(c, input, 0.25 * (Distance(kFirstInput, input) + 1)), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 5), fmi2OK) << allLogged();
    const double t = 0.05;
    const double rise = 1 - std::exp(-100 * t);
    struct Lag {
        RealReference state;
        double input;
    };
    const Lag lags[] = {{var::clutch1Capacity, 3.0},
                        {var::clutch2Capacity, 2.0},
                        {var::sealRingInputLag, 1.0},
                        {var::gearSynchronizerInputLag(kGear3), 0.25 * 5},
                        {var::gearSynchronizerInputLag(kGear6), 0.25 * 8},
                        {var::gearSynchronizerInputLag(kGear7), 0.25 * 9},
                        {var::gearSynchronizerInputLag(kGear8), 0.25 * 2},
                        {var::gearSynchronizerInputLag(kGearLower1), 0.25 * 3},
                        {var::gearSynchronizerInputLag(kGearLower2), 0.25 * 4},
                        {var::gearSynchronizerInputLag(kGearLower4), 0.25 * 6},
                        {var::gearSynchronizerInputLag(kGearLower5), 0.25 * 7}};
    for (const Lag& l : lags) EXPECT_NEAR(real(c, l.state), l.input * rise, 1e-3 * l.input) << l.state;
    EXPECT_NEAR(real(c, plant::var::engineSidePhi), 2.0 * t, 1e-9);
    EXPECT_NEAR(real(c, plant::var::outputSidePhi), 0.5 * t, 1e-9);
}
