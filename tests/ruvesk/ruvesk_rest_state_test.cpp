// The plant at rest, through the input shafts: every mesh torque is 0, so every mesh force is the 0.001 that
// each force table holds at 0 (gear_Subsystem8's tables hold 0), and the bearing loads depend only on
// constants and the preload input (preloadInput). They are checked against the second computation of the
// bearing loads, and so are those of the lower shaft and the angular pair away from rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bearing_load_references.h"
#include "plant_names.h"
#include "plant_vector.h"

using namespace ruvesk_test;

namespace {

namespace var = plant::var;

// Doubles as an input: the bearing test builds its reference forces from this constant instead of
// reading them back from the vector, so that test relies on the mesh force test holding.
constexpr double kForceAtZero = 0.001;

using reference::Mesh;
using reference::Share;
using reference::shareOf;
using reference::taperAxialLoads;
using reference::taperRadialLoad;

// Within a few units in the last place of the larger magnitude.
void expectClose(double actual, double expected, const char* what) {
    // Only the expected value sets the scale. The floor keeps the tolerance above zero when a
    // reference result is 0: 8 epsilon times 1e-300 is about 1.8e-315, still a positive number, so
    // in effect an exact zero is demanded. For an expected 1.0 the allowance is about 1.8e-15.
    const double scale = std::max(std::fabs(expected), 1e-300);
    EXPECT_NEAR(actual, expected, 8 * std::numeric_limits<double>::epsilon() * scale) << what;
}

}  // namespace

TEST(RuveskRestState, MeshForcesAreTheirValueAtZeroTorque) {
    PlantVector p = atRest();
    p.evaluate();
    // The assertion leaves the test on a failed evaluation, so the checks below do not report
    // values that a failed pass left behind.
    ASSERT_FALSE(p.failed());
    // Zero torque is the precondition of the force checks that follow: the tables are looked up at
    // exactly 0 only if these hold. The comparison is exact, though a negative zero passes as
    // well.
    for (RealReference torque :
         {plant::var::gear::meshTorque(plant::kGear3), plant::var::gear::meshTorque(plant::kGear6),
          plant::var::gear::meshTorque(plant::kGear7), plant::var::gear::meshTorque(plant::kGearLower1),
          plant::var::gear::meshTorque(plant::kGearLower2), plant::var::gear::meshTorque(plant::kGearLower4),
          plant::var::gear::meshTorque(plant::kGearLower5), plant::var::gear_wLoss9::meshTorque,
          plant::var::gear_wLoss10::meshTorque})
        EXPECT_EQ(p[torque], 0.0) << torque;
    // Exact equality is intended, since the value should come straight out of a table without
    // arithmetic that could round it. For the four lower gears the list holds the radial and
    // tangential forces only; their axial forces enter the lower shaft check through meshOf.
    for (RealReference force : {plant::var::gear::radialForce(plant::kGear3),
                      plant::var::gear::tangentialForce(plant::kGear3),
                      plant::var::gear::axialForce(plant::kGear3),
                      plant::var::gear::radialForce(plant::kGear6),
                      plant::var::gear::tangentialForce(plant::kGear6),
                      plant::var::gear::axialForce(plant::kGear6),
                      plant::var::gear::radialForce(plant::kGear7),
                      plant::var::gear::tangentialForce(plant::kGear7),
                      plant::var::gear::axialForce(plant::kGear7),
                      plant::var::gear_wLoss9::tangentialForce,
                      plant::var::gear_wLoss9::radialForce,
                      plant::var::gear_wLoss9::axialForce,
                      plant::var::gear::radialForce(plant::kGearLower1),
                      plant::var::gear::tangentialForce(plant::kGearLower1),
                      plant::var::gear::radialForce(plant::kGearLower2),
                      plant::var::gear::tangentialForce(plant::kGearLower2),
                      plant::var::gear::radialForce(plant::kGearLower4),
                      plant::var::gear::tangentialForce(plant::kGearLower4),
                      plant::var::gear::radialForce(plant::kGearLower5),
                      plant::var::gear::tangentialForce(plant::kGearLower5),
                      plant::var::gear_wLoss10::tangentialForce,
                      plant::var::gear_wLoss10::radialForce,
                      plant::var::gear_wLoss10::axialForce})
        EXPECT_EQ(p[force], kForceAtZero) << force;
    EXPECT_EQ(p[plant::var::gear::radialForce(plant::kGear8)], 0.0);
    EXPECT_EQ(p[plant::var::gear::tangentialForce(plant::kGear8)], 0.0);
}

TEST(RuveskRestState, BearingLoadsMatchTheIndependentComputation) {
    // The values separate the parts of the preload term used below, 29969.5089 - 73.806 * preload:
    // 0.0 leaves the bare constant, 1.0 gives 29895.7029 and 7.5 gives 29415.9639. Each pass
    // starts from a new vector, so nothing carries over from the previous preload.
    for (double preload : {1.0, 0.0, 7.5}) {
        PlantVector p = atRest();
        p[plant::var::preloadInput] = preload;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        const Mesh F{kForceAtZero, kForceAtZero, kForceAtZero};

        // bRG_Taper1 / bRG_Taper2: shares of gear_Subsystem3, 6, 7 and gear_wLoss9.
        const Share t1s3 = shareOf(0.300918, 0.090551642724, +0.32864, F);
        // In each of these calls the second argument is the square of the first, here 0.735011
        // squared = 0.540241170121. For the same gear the first arguments at the two bearings add
        // up to 1 (0.735011 + 0.264989) and the third arguments differ only in sign. Changing one
        // number therefore means changing its square and the matching line of the other bearing
        // too.
        const Share t1s6 = shareOf(0.735011, 0.540241170121, +0.23746, F);
        const Share t1s7 = shareOf(0.06283, 0.0039476089, +0.21361, F);
        // The third argument of gear_wLoss9 has the opposite sign to those of the three subsystems
        // on the same bearing, just as its axial force is set against theirs in K below.
        const Share t1w9 = shareOf(0.868013, 0.753446568169, -0.197163, F);
        const Share t2s3 = shareOf(0.699082, 0.488715642724, -0.32864, F);
        const Share t2s6 = shareOf(0.264989, 0.070219170121, -0.23746, F);
        const Share t2s7 = shareOf(0.93717, 0.8782876089, -0.21361, F);
        const Share t2w9 = shareOf(0.131987, 0.017420568169, +0.197163, F);
        expectClose(p[plant::var::bRG_Taper1::shareSubsystem3], t1s3.magnitude, "bRG_Taper1.shareSubsystem3");
        expectClose(p[plant::var::bRG_Taper1::shareSubsystem6], t1s6.magnitude, "bRG_Taper1.shareSubsystem6");
        expectClose(p[plant::var::bRG_Taper1::shareSubsystem7], t1s7.magnitude, "bRG_Taper1.shareSubsystem7");
        expectClose(p[plant::var::bRG_Taper1::shareLoss9], t1w9.magnitude, "bRG_Taper1.shareLoss9");
        expectClose(p[plant::var::bRG_Taper2::shareSubsystem3], t2s3.magnitude, "bRG_Taper2.shareSubsystem3");
        expectClose(p[plant::var::bRG_Taper2::shareSubsystem6], t2s6.magnitude, "bRG_Taper2.shareSubsystem6");
        expectClose(p[plant::var::bRG_Taper2::shareSubsystem7], t2s7.magnitude, "bRG_Taper2.shareSubsystem7");
        expectClose(p[plant::var::bRG_Taper2::shareLoss9], t2w9.magnitude, "bRG_Taper2.shareLoss9");

        // The three subsystem shares go in as one group and the gear_wLoss9 share on its own,
        // because the result reports a direction for each of the two before the combined load.
        // Both bearings of the shaft take the same last argument.
        const reference::RadialLoad taper1 = taperRadialLoad({t1s3, t1s6, t1s7}, t1w9, 1.781791);
        const reference::RadialLoad taper2 = taperRadialLoad({t2s3, t2s6, t2s7}, t2w9, 1.781791);
        expectClose(p[plant::var::bRG_Taper1::groupDirection], taper1.groupDirection, "bRG_Taper1.groupDirection");
        expectClose(p[plant::var::bRG_Taper1::loss9Direction], taper1.shareDirection, "bRG_Taper1.loss9Direction");
        expectClose(p[plant::var::bRG_Taper2::groupDirection], taper2.groupDirection, "bRG_Taper2.groupDirection");
        expectClose(p[plant::var::bRG_Taper2::loss9Direction], taper2.shareDirection, "bRG_Taper2.loss9Direction");
        expectClose(p[plant::var::bRG_Taper1::radialLoad], taper1.load, "bRG_Taper1.radialLoad");
        expectClose(p[plant::var::bRG_Taper2::radialLoad], taper2.load, "bRG_Taper2.radialLoad");

        // Net axial mesh force of the shaft: gear_wLoss9 against gear_Subsystem6, 3 and 7.
        const double K = F.fa - F.fa - F.fa - F.fa;
        // K comes to about -0.002, one force of 0.001 less three of them, so the preload term
        // dominates. The radial loads passed in are the reference's own, not those in the vector,
        // which keeps the whole chain from forces to axial loads independent of the plant.
        const reference::AxialLoads axial =
            taperAxialLoads(taper1.load, taper2.load, 1.594, 1.597, K, 29969.5089 - 73.806 * preload);
        // The tolerance is absolute and sized for the preload term: near 29969.5 neighbouring
        // doubles lie about 3.6e-12 apart, so 2e-11 is between five and six such steps. The
        // preload is printed to tell which pass failed.
        EXPECT_NEAR(p[plant::var::bRG_Taper1::axialLoad], axial.first, 2e-11) << preload;
        EXPECT_NEAR(p[plant::var::bRG_Taper2::axialLoad], axial.second, 2e-11) << preload;

        // bRG_Taper4's share of gear_wLoss10.
        expectClose(p[plant::var::bRG_Taper4::shareLoss10], shareOf(0.127132, 0.016162545424, +0.1063, F).magnitude,
                    "bRG_Taper4.shareLoss10");
    }
}

namespace {

// The mesh forces of a gear subsystem, and of gear_wLoss10.
template <int g>
Mesh meshOf(PlantVector& p) {
    // The order radial, tangential, axial has to match meshOfLoss10. A swap would not show up in
    // the test that uses F, whose three values are equal.
    return {p[var::gear::radialForce(g)], p[var::gear::tangentialForce(g)], p[var::gear::axialForce(g)]};
}
Mesh meshOfLoss10(PlantVector& p) {
    return {p[var::gear_wLoss10::radialForce], p[var::gear_wLoss10::tangentialForce], p[var::gear_wLoss10::axialForce]};
}

// Relative to the larger of the two magnitudes, or absolute below 1.
void expectWithin(double actual, double expected, double tolerance, const char* what) {
    // The floor of 1 stops the allowance from shrinking with small results, such as the shares at
    // rest. With a tolerance of 1e-12, an expected 0.001 may be off by 1e-12 and an expected 25000
    // by 2.5e-8.
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

// The radial and axial loads of bRG_Taper4/bRG_Taper3 and bRG_Angular1/bRG_Angular2 from the mesh forces
// the evaluation left in the vector.
void expectLowerShaftAndAngularLoads(PlantVector& p, double tolerance) {
    // Reading the forces from the vector limits this check to the step from mesh forces to bearing
    // loads, so it works for any evaluated state. The caller must have run evaluate() successfully
    // first.
    const Mesh s3 = meshOf<plant::kGear3>(p), s6 = meshOf<plant::kGear6>(p), s7 = meshOf<plant::kGear7>(p);
    const Mesh l1 = meshOf<plant::kGearLower1>(p), l2 = meshOf<plant::kGearLower2>(p);
    const Mesh l4 = meshOf<plant::kGearLower4>(p), l5 = meshOf<plant::kGearLower5>(p), w10 = meshOfLoss10(p);
    // The preload is read back from the vector, so it must still be the value the evaluation ran
    // with; changing it between evaluate() and this call would make the axial references disagree.
    const double u = p[plant::var::preloadInput];

    // The pattern of the upper shaft holds here as well: 0.872868 and 0.127132 add up to 1, each
    // second argument is the square of the first, and bRG_Taper3 and bRG_Taper4 have third
    // arguments of opposite sign.
    const Share t3w10 = shareOf(0.872868, 0.761898545424, -0.1063, w10);
    const Share t3l1 = shareOf(0.448156, 0.200843800336, 0.31962, l1);
    const Share t3l2 = shareOf(0.537411, 0.288810582921, 0.28509, l2);
    const Share t3l4 = shareOf(0.764162, 0.583943562244, 0.21863, l4);
    const Share t3l5 = shareOf(0.138455, 0.019169787025, 0.18752, l5);
    const Share t4w10 = shareOf(0.127132, 0.016162545424, 0.1063, w10);
    const Share t4l1 = shareOf(0.551844, 0.304531800336, -0.31962, l1);
    const Share t4l2 = shareOf(0.462589, 0.213988582921, -0.28509, l2);
    const Share t4l4 = shareOf(0.235838, 0.055619562244, -0.21863, l4);
    const Share t4l5 = shareOf(0.861545, 0.742259787025, -0.18752, l5);
    // This array and taperExpected are paired by index, five entries for bRG_Taper3 and then five
    // for bRG_Taper4. Index 6, for example, compares bRG_Taper4::shareLower1 with t4l1, so an
    // entry added or moved in one must be added or moved in the other, and the loop bound kept in
    // step.
    const RealReference taperShares[] = {var::bRG_Taper3::shareLoss10, var::bRG_Taper3::shareLower1,
                               var::bRG_Taper3::shareLower2, var::bRG_Taper3::shareLower4,
                               var::bRG_Taper3::shareLower5, var::bRG_Taper4::shareLoss10,
                               var::bRG_Taper4::shareLower1, var::bRG_Taper4::shareLower2,
                               var::bRG_Taper4::shareLower4, var::bRG_Taper4::shareLower5};
    const Share taperExpected[] = {t3w10, t3l1, t3l2, t3l4, t3l5, t4w10, t4l1, t4l2, t4l4, t4l5};
    for (int k = 0; k < 10; ++k) expectWithin(p[taperShares[k]], taperExpected[k].magnitude, tolerance, "taper share");

    const auto taper4 = taperRadialLoad({t4l1, t4l2, t4l4, t4l5}, t4w10, -2.026709);
    const auto taper3 = taperRadialLoad({t3l1, t3l2, t3l4, t3l5}, t3w10, -2.026709);
    expectWithin(p[plant::var::bRG_Taper4::groupDirection], taper4.groupDirection, tolerance, "bRG_Taper4.groupDirection");
    expectWithin(p[plant::var::bRG_Taper4::loss10Direction], taper4.shareDirection, tolerance, "bRG_Taper4.loss10Direction");
    expectWithin(p[plant::var::bRG_Taper4::radialLoad], taper4.load, tolerance, "bRG_Taper4.radialLoad");
    expectWithin(p[plant::var::bRG_Taper3::groupDirection], taper3.groupDirection, tolerance, "bRG_Taper3.groupDirection");
    expectWithin(p[plant::var::bRG_Taper3::loss10Direction], taper3.shareDirection, tolerance, "bRG_Taper3.loss10Direction");
    expectWithin(p[plant::var::bRG_Taper3::radialLoad], taper3.load, tolerance, "bRG_Taper3.radialLoad");
    const double taperNet = w10.fa - l4.fa - l2.fa - l1.fa - l5.fa;
    // The radial loads come from the vector, having just been checked, so a deviation there is not
    // counted again as an axial one. The order matters: bRG_Taper3 goes first with 1.711, and
    // .first below is its load. The preload term is 30345.97865 for u = 1 and 10448.13965 for u =
    // 250.
    const auto taperAxial =
        taperAxialLoads(p[plant::var::bRG_Taper3::radialLoad], p[plant::var::bRG_Taper4::radialLoad], 1.711, 1.599,
                        taperNet, 30425.88965 - 79.911 * u);
    expectWithin(p[plant::var::bRG_Taper3::axialLoad], taperAxial.first, tolerance, "bRG_Taper3.axialLoad");
    expectWithin(p[plant::var::bRG_Taper4::axialLoad], taperAxial.second, tolerance, "bRG_Taper4.axialLoad");

    // The angular pair carries the gears of both shafts but neither gear_wLoss9 nor gear_wLoss10.
    // The order s3, s6, s7, l1, l2, l4, l5 is shared by a1, a2 and the two reference arrays below.
    const Share a1[] = {shareOf(0.352114, 0.123984268996, -0.134242, s3), shareOf(0.887228, 0.787173523984, -0.242434, s6),
                        shareOf(0.089929, 0.008087225041, -0.270731, s7), shareOf(0.480554, 0.230932146916, -0.106329, l1),
                        shareOf(0.61321, 0.3760265041, -0.150633, l2),     shareOf(0.887228, 0.787173523984, -0.235912, l4),
                        shareOf(0.089929, 0.008087225041, -0.275835, l5)};
    const Share a2[] = {shareOf(0.647886, 0.419756268996, 0.134242, s3), shareOf(0.112772, 0.012717523984, 0.242434, s6),
                        shareOf(0.910071, 0.828229225041, 0.270731, s7), shareOf(0.519446, 0.269824146916, 0.106329, l1),
                        shareOf(0.38679, 0.1496065041, 0.150633, l2),     shareOf(0.112772, 0.012717523984, 0.235912, l4),
                        shareOf(0.910071, 0.828229225041, 0.275835, l5)};
    const RealReference angular1Shares[] = {var::bRG_Angular1::shareSubsystem3, var::bRG_Angular1::shareSubsystem6,
                                  var::bRG_Angular1::shareSubsystem7, var::bRG_Angular1::shareLower1,
                                  var::bRG_Angular1::shareLower2,     var::bRG_Angular1::shareLower4,
                                  var::bRG_Angular1::shareLower5};
    const RealReference angular2Shares[] = {var::bRG_Angular2::shareSubsystem3, var::bRG_Angular2::shareSubsystem6,
                                  var::bRG_Angular2::shareSubsystem7, var::bRG_Angular2::shareLower1,
                                  var::bRG_Angular2::shareLower2,     var::bRG_Angular2::shareLower4,
                                  var::bRG_Angular2::shareLower5};
    for (int k = 0; k < 7; ++k) {
        expectWithin(p[angular1Shares[k]], a1[k].magnitude, tolerance, "bRG_Angular1 share");
        expectWithin(p[angular2Shares[k]], a2[k].magnitude, tolerance, "bRG_Angular2 share");
    }
    // The split follows the array order: indices 0 to 2 are the upper gears, 3 to 6 the lower
    // ones. Each group has its own direction, checked separately from the combined load.
    const auto angular1 = reference::angularRadialLoad({a1[0], a1[1], a1[2]}, {a1[3], a1[4], a1[5], a1[6]});
    const auto angular2 = reference::angularRadialLoad({a2[0], a2[1], a2[2]}, {a2[3], a2[4], a2[5], a2[6]});
    expectWithin(p[plant::var::bRG_Angular1::upperDirection], angular1.upperDirection, tolerance, "bRG_Angular1.upperDirection");
    expectWithin(p[plant::var::bRG_Angular1::lowerDirection], angular1.lowerDirection, tolerance, "bRG_Angular1.lowerDirection");
    expectWithin(p[plant::var::bRG_Angular1::radialLoad], angular1.load, tolerance, "bRG_Angular1.radialLoad");
    expectWithin(p[plant::var::bRG_Angular2::upperDirection], angular2.upperDirection, tolerance, "bRG_Angular2.upperDirection");
    expectWithin(p[plant::var::bRG_Angular2::lowerDirection], angular2.lowerDirection, tolerance, "bRG_Angular2.lowerDirection");
    expectWithin(p[plant::var::bRG_Angular2::radialLoad], angular2.load, tolerance, "bRG_Angular2.radialLoad");
    // All seven forces add with the same sign, unlike taperNet, matching the third arguments
    // above, which share one sign within each angular bearing.
    const double angularNet = l1.fa + l5.fa + s3.fa + s7.fa + l4.fa + l2.fa + s6.fa;
    const auto angularAxial =
        reference::angularAxialLoads(p[plant::var::bRG_Angular1::radialLoad], p[plant::var::bRG_Angular2::radialLoad],
                                     angularNet, 24821.15905 - 67.387 * u);
    expectWithin(p[plant::var::bRG_Angular1::axialLoad], angularAxial.first, tolerance, "bRG_Angular1.axialLoad");
    expectWithin(p[plant::var::bRG_Angular2::axialLoad], angularAxial.second, tolerance, "bRG_Angular2.axialLoad");
}

}  // namespace

TEST(RuveskRestState, LowerShaftAndAngularLoadsMatchTheIndependentComputation) {
    // At rest the preload term far outweighs the mesh forces, so these passes mainly pin down the
    // constants and slopes of the axial loads: 24821.15905 - 67.387 * 7.5 gives 24315.75655 for
    // the angular pair.
    for (double preload : {1.0, 0.0, 7.5}) {
        PlantVector p = atRest();
        p[plant::var::preloadInput] = preload;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        expectLowerShaftAndAngularLoads(p, 1e-12);
    }
}

TEST(RuveskBearingLoads, MatchTheIndependentComputationAwayFromRest) {
    // A preload of 250 takes 16846.75 off the angular pair's constant, leaving 7974.40905, so the
    // mesh forces weigh more in the result than they do at 1.0.
    for (double preload : {1.0, 250.0}) {
        PlantVector p = driven();
        p[plant::var::preloadInput] = preload;
        // The remainders 0 to 4 map to -80, -40, 0, 40 and 80, so neighbouring lags differ in size
        // and sign and the meshes are not loaded alike. The subtraction relies on a signed index.
        // These values must be written before evaluate(), which turns them into mesh forces.
        for (const RealReference k : fromTo(kFirstLoadedGearLag, kLastLoadedGearLag))
            p[k] = 40.0 * ((positions::Index(k) % 5) - 2);  // lagged loss torques load the meshes
        p.evaluate();
        ASSERT_FALSE(p.failed());
        // Guards against an empty comparison: if the lagged torques had no effect, the axial
        // forces would stay near their 0.001 and the check below would merely repeat the rest
        // case. The magnitude is tested because the torques have both signs.
        for (RealReference axial :
             {plant::var::gear::axialForce(plant::kGearLower1), plant::var::gear::axialForce(plant::kGearLower2),
              plant::var::gear::axialForce(plant::kGearLower4), plant::var::gear::axialForce(plant::kGearLower5),
              plant::var::gear::axialForce(plant::kGear3), plant::var::gear::axialForce(plant::kGear6),
              plant::var::gear::axialForce(plant::kGear7)})
            EXPECT_GT(std::fabs(p[axial]), 10.0) << axial;
        expectLowerShaftAndAngularLoads(p, 1e-12);
    }
}
