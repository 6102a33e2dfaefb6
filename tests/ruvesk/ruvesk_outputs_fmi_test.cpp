// The plant's outputs through the FMI functions of the test library: computed at the end of initialisation
// and of every step, and an output made NaN by a table id failing the next event iteration cleanly.
#include <cmath>

#include "plant_names.h"
#include "ruvesk_fixture.h"

using namespace plant;

TEST_F(RuveskTest, OutputsAreComputedAtInitialisationAndAfterEachStep) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, kEngineSideSpeed, 12.5), fmi2OK);
    ASSERT_EQ(setReal(c, kOutputSideSpeed, -3.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, plant::var::engineSideSpeedOut1), 12.5);
    EXPECT_EQ(real(c, plant::var::engineSideSpeedOut2), 12.5);
    EXPECT_EQ(real(c, plant::var::outputSideSpeedOut), -3.0);
    EXPECT_EQ(real(c, plant::var::needleBearingSpeed3),
              0.3442622950819672 * real(c, plant::var::inputShaft2W) - 2.3846153846153846 * -3.0);

    ASSERT_EQ(setReal(c, kEngineSideSpeed, -7.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, plant::var::engineSideSpeedOut1), -7.0);
    EXPECT_EQ(real(c, plant::var::engineSideSpeedOut2), -7.0);
    for (RealReference r : {var::spareOutput1, var::spareOutput2}) EXPECT_EQ(real(c, r), 0.0) << r;
    for (const RealReference r : fromTo(kFirstOutput, kLastOutput)) EXPECT_TRUE(std::isfinite(real(c, r))) << r;
    EXPECT_GE(real(c, plant::var::lossPower1), 0.0);
    EXPECT_GE(real(c, plant::var::lossPower2), 0.0);
}

// A table id of the outputs that selects no table leaves NaN outputs; the step that made them succeeds, the
// next event iteration refuses the undefined values on entry and the step fails with both texts.
TEST_F(RuveskTest, ANaNOutputFailsTheNextEventIterationCleanly) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(setReal(c, plant::table_id::stirringIP1CombiTable2D1, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_TRUE(std::isnan(real(c, plant::var::lossPower1)));
    EXPECT_TRUE(std::isnan(real(c, plant::var::engineSideTorque)));
    EXPECT_TRUE(std::isfinite(real(c, plant::var::lossPower2)));
    EXPECT_TRUE(std::isfinite(real(c, plant::var::outputSideTorque)));
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.01, 0.01, fmi2True), fmi2OK) << "no event, nothing checks the outputs";

    ASSERT_EQ(setReal(c, kViscosity, 1e-6), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.02, 0.01, fmi2True), fmi2Error);
    const std::vector<std::string> expected{
        "[fmi2DoStep]: undefined value encountered on entry into RunEvents at t=0.020000",
        "[fmi2DoStep]: Simulation terminated at t=2.0000000000000000e-02: event failure\n"};
    EXPECT_EQ(linesOf("error"), expected) << allLogged();
    EXPECT_EQ(stateOf(c), kTerminated);
}

// Each needle-bearing speed output is the negative of the relative speed the equations form from the same
// shaft speeds, read after the same step.
TEST_F(RuveskTest, NeedleBearingSpeedOutputsAreTheNegativeRelativeSpeedsAfterAStep) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, kOutputSideSpeed, 120.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(setReal(c, plant::var::inputShaft1W, 205.0), fmi2OK);
    ASSERT_EQ(setReal(c, plant::var::inputShaft2W, -180.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << allLogged();
    namespace gear = plant::var::gear;
    const RealReference pairs[][2] = {
        {plant::var::needleBearingSpeed3, gear::needleSpeed(plant::kGear3)},
        {plant::var::needleBearingSpeed1, gear::needleSpeed(plant::kGearLower1)},
        {plant::var::needleBearingSpeed2, gear::needleSpeed(plant::kGearLower2)},
        {plant::var::needleBearingSpeed4, gear::needleSpeed(plant::kGearLower4)},
        {plant::var::needleBearingSpeed5, gear::needleSpeed(plant::kGearLower5)},
        {plant::var::needleBearingSpeed6, gear::needleSpeed(plant::kGear6)},
        {plant::var::needleBearingSpeed7, gear::needleSpeed(plant::kGear7)},
        {plant::var::needleBearingSpeed8, gear::needleSpeed(plant::kGear8)}};
    for (const auto& [output, speed] : pairs) {
        EXPECT_NE(real(c, speed), 0.0) << speed;
        EXPECT_EQ(real(c, output), -real(c, speed)) << output << " and " << speed;
    }
}
