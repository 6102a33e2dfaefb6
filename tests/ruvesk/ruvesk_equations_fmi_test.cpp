// The plant's equations up to the synchronizers as a master sees them through the FMI functions of the
// library.
#include <cmath>
#include <vector>

#include "plant_names.h"
#include "ruvesk_fixture.h"

using namespace plant;

// Leaves initialisation without changing an input and compares what the getters return with
// numbers worked out from the start values. Speeds are compared exactly, the loads of the bearings
// are checked for being finite, and the load loops and the lag are checked against the equations
// they solve.
TEST_F(RuveskTest, InitialisationEvaluatesTheEquationsAtTheStartValues) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    // The output side speed at 1 and the input shafts at rest.
    EXPECT_EQ(real(c, plant::var::gear::needleSpeed(plant::kGear3)), 2.3846153846153846);
    // The speed above in revolutions per minute: 9.54929658551372 times 2.3846153846153846.
    EXPECT_EQ(real(c, plant::var::gear::needleSpeedRpm(plant::kGear3)), 22.771399550071177);
    // This number ends in 18 where the needle bearing's ends in 177. The comparison is exact, so
    // the two literals must not be unified.
    EXPECT_EQ(real(c, plant::var::bRG_Taper1::speedRpm), 22.77139955007118);
    EXPECT_EQ(real(c, plant::var::bRG_Taper4::speedRpm), 39.470425886790046);
    for (RealReference load :
         {plant::var::bRG_Taper1::shareSubsystem3, plant::var::bRG_Taper2::shareSubsystem3,
          plant::var::bRG_Taper1::shareSubsystem6, plant::var::bRG_Taper2::shareSubsystem6,
          plant::var::bRG_Taper1::shareSubsystem7, plant::var::bRG_Taper2::shareSubsystem7,
          plant::var::bRG_Taper1::shareLoss9, plant::var::bRG_Taper2::shareLoss9, plant::var::bRG_Taper4::shareLoss10,
          plant::var::bRG_Taper1::radialLoad, plant::var::bRG_Taper2::radialLoad, plant::var::bRG_Taper1::axialLoad,
          plant::var::bRG_Taper2::axialLoad})
        EXPECT_TRUE(std::isfinite(real(c, load))) << load;
    // Each load loop solved: its iterates are the force magnitudes.
    struct LoadLoop {
        // The iterates are the unknowns a loop solves for, and the forces are what the equations
        // yield from them. Keeping the four references together lets one check serve every loop.
        RealReference tangentialIterate, tangentialForce, radialIterate, radialForce;
    };
    const LoadLoop loops[] = {
        {plant::var::gear::tangentialIterate(plant::kGear3), plant::var::gear::tangentialForce(plant::kGear3),
         plant::var::gear::radialIterate(plant::kGear3), plant::var::gear::radialForce(plant::kGear3)},
        {plant::var::gear::tangentialIterate(plant::kGear6), plant::var::gear::tangentialForce(plant::kGear6),
         plant::var::gear::radialIterate(plant::kGear6), plant::var::gear::radialForce(plant::kGear6)},
        {plant::var::gear::tangentialIterate(plant::kGear7), plant::var::gear::tangentialForce(plant::kGear7),
         plant::var::gear::radialIterate(plant::kGear7), plant::var::gear::radialForce(plant::kGear7)},
        {plant::var::gear::tangentialIterate(plant::kGear8), plant::var::gear::tangentialForce(plant::kGear8),
         plant::var::gear::radialIterate(plant::kGear8), plant::var::gear::radialForce(plant::kGear8)},
        {plant::var::gear::tangentialIterate(plant::kGearLower1), plant::var::gear::tangentialForce(plant::kGearLower1),
         plant::var::gear::radialIterate(plant::kGearLower1), plant::var::gear::radialForce(plant::kGearLower1)},
        {plant::var::gear::tangentialIterate(plant::kGearLower2), plant::var::gear::tangentialForce(plant::kGearLower2),
         plant::var::gear::radialIterate(plant::kGearLower2), plant::var::gear::radialForce(plant::kGearLower2)},
        {plant::var::gear::tangentialIterate(plant::kGearLower4), plant::var::gear::tangentialForce(plant::kGearLower4),
         plant::var::gear::radialIterate(plant::kGearLower4), plant::var::gear::radialForce(plant::kGearLower4)},
        {plant::var::gear::tangentialIterate(plant::kGearLower5), plant::var::gear::tangentialForce(plant::kGearLower5),
         plant::var::gear::radialIterate(plant::kGearLower5), plant::var::gear::radialForce(plant::kGearLower5)}};
    for (const LoadLoop& l : loops) {
        // The forces carry a sign and the iterates are magnitudes, hence the absolute value. The
        // loop stops at a small residual rather than at equality, so a tolerance is needed.
        EXPECT_NEAR(real(c, l.tangentialIterate), std::fabs(real(c, l.tangentialForce)), 1e-6) << l.tangentialIterate;
        EXPECT_NEAR(real(c, l.radialIterate), std::fabs(real(c, l.radialForce)), 1e-6) << l.radialIterate;
    }
    // The lag obeys x' = 100 * (input - x), so with the input at 1 and the state at 0 the
    // derivative is 100 * (1 - 0) = 100.
    EXPECT_EQ(real(c, plant::derivativeOf(plant::var::sealRingInputLag)), 100.0)
        << "sealRingInputLag lags sealRingInput = 1 from 0 at the rate 100";
}

// Checks the integration against an exact solution in two phases: a rise from 0 towards 1, then a
// change of the input between two steps that the state has to follow from where it stands.
TEST_F(RuveskTest, TheLaggedInputFollowsItsClosedForm) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 5), fmi2OK) << allLogged();
    // x4' = 100·(1 − x4) from 0: 1 − e^(−5) after 0.05 s, within the integrator's tolerance.
    EXPECT_NEAR(real(c, plant::var::sealRingInputLag), 1 - std::exp(-5.0), 1e-3);
    // The input changes at 0.05, the end of the fifth step, and the next run starts at that same
    // time so that the steps join without a gap.
    ASSERT_EQ(setReal(c, plant::var::sealRingInput, 3.0), fmi2OK);
    ASSERT_EQ(run(c, 0.05, 0.01, 3), fmi2OK) << allLogged();
    // The second phase starts from the exact value 0.99326 and not from the simulated one. Three
    // steps of 0.01 at the rate 100 give the exponent -3, so the state should reach 3 - 2.00674 *
    // 0.049787, about 2.9001. The tolerance is three times that of the first phase, in line with
    // the larger input.
    const double x4 = 1 - std::exp(-5.0);
    EXPECT_NEAR(real(c, plant::var::sealRingInputLag), 3 - (3 - x4) * std::exp(-3.0), 3e-3);
}

// Runs one configuration alone, then repeats it while a second instance with another speed is
// stepped in between. Data shared between instances would make the repeated run depart from the
// first.
TEST_F(RuveskTest, TwoInstancesSteppedInTurnEvaluateAsIfAlone) {
    // The inputs are set while the instance is still in initialisation mode, so the evaluation on
    // leaving it already uses them.
    auto configure = [&](fmi2Component c, double speed) {
        EXPECT_EQ(setReal(c, kOutputSideSpeed, speed), fmi2OK);
        EXPECT_EQ(setReal(c, plant::var::sealRingInput, 2.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    };
    namespace var = plant::var;
    // A mix of integrated states, bearing loads, loop iterates and mesh torques. The iterates
    // matter most here, since an evaluation starts from those of the previous one and a mix-up
    // would carry forward.
    const RealReference watched[] = {var::sealRingInputLag,
                                          var::bearingLoadLag2,
                                          var::bearingLoadLag3,
                                          var::bearingLoadLag4,
                                          var::bRG_Taper1::radialLoad,
                                          var::bRG_Taper2::radialLoad,
                                          var::bRG_Taper1::axialLoad,
                                          var::bRG_Taper2::axialLoad,
                                          var::gear::tangentialIterate(plant::kGear3),
                                          var::gear::radialIterate(plant::kGear3),
                                          var::gear::radialIterate(plant::kGearLower5),
                                          var::gear_wLoss10::meshTorque,
                                          var::gear_wLoss9::meshTorque};
    fmi2Component alone = initializing("alone");
    configure(alone, 20.0);
    ASSERT_EQ(run(alone, 0.0, 0.01, 3), fmi2OK) << allLogged();
    // The results are saved before the other two instances exist, so nothing these do can alter
    // the reference.
    std::vector<double> expected;
    for (RealReference vr : watched) expected.push_back(real(alone, vr));
    const double taper1RadialLoadAlone = real(alone, var::bRG_Taper1::radialLoad);

    fmi2Component first = initializing("first");
    fmi2Component second = initializing("second");
    configure(first, 20.0);
    configure(second, -35.0);
    for (int k = 0; k < 3; ++k) {
        // The second instance steps first in each round, so anything it left in shared storage
        // would be there when the first one evaluates.
        ASSERT_EQ(fmi.fmi2DoStep(second, k * 0.01, 0.01, fmi2True), fmi2OK) << allLogged();
        ASSERT_EQ(fmi.fmi2DoStep(first, k * 0.01, 0.01, fmi2True), fmi2OK) << allLogged();
    }
    // No tolerance is allowed: equal inputs and an equal sequence of steps must give equal
    // doubles.
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(real(first, watched[k]), expected[k]) << watched[k];
    // Guards the test itself. If the speed of -35 gave the same load as 20, the interleaving would
    // prove nothing.
    EXPECT_NE(real(second, plant::var::bRG_Taper1::radialLoad), taper1RadialLoadAlone);
}

// Follows one instance from an accepted initialisation through a failing read to a step that
// succeeds again. The interval used for interpolation depends on a relation that changes at
// events, not at the moment an input is set.
TEST_F(RuveskTest, ViscosityNodesOutOfOrderFailTheEvaluationWithTheAssertion) {
    // The first inner node below the lower end node; the viscosity moved below both before any event has
    // flipped the relation that would select the first slice.
    fmi2Component c = initializing();
    // The node has to be moved before initialisation ends, because it is a fixed parameter
    // afterwards and the write would be refused.
    ASSERT_EQ(setReal(c, plant::kFirstViscosityNode, 6e-6), fmi2OK);
    // At 3e-5 the viscosity lies well above the moved node, and initialisation succeeds although
    // the nodes are out of order.
    ASSERT_EQ(setReal(c, kViscosity, 3e-5), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    // Setting 5e-6 returns fmi2OK by itself. The failure comes with the read below, which
    // evaluates the equations for the new input while the relation still has its old value.
    ASSERT_EQ(setReal(c, kViscosity, 5e-6), fmi2OK);
    const fmi2ValueReference vr = valueReference(plant::var::Stirring3DCL1::reduced);
    double value = 0;
    EXPECT_NE(fmi.fmi2GetReal(c, &vr, 1, &value), fmi2OK);
    EXPECT_NE(allLogged().find("Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
                               "Abscissa table vector values must be increasing"),
              std::string::npos)
        << allLogged();
    // The next step flips the relation first and then reads the first slice.
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << allLogged();
    // The value 1 means the relation now holds, so the result is taken from the first slice
    // without interpolation, which the exact comparison on the next line confirms.
    EXPECT_EQ(real(c, plant::kRelationLowerValue), 1.0);
    EXPECT_EQ(real(c, plant::var::Stirring3DCL1::reduced), real(c, plant::var::Stirring3DCL1::firstSlice));
}
