// The blocks of the bearing loads and the input shafts called one by one on full variable vectors with the plant's
// catalogue: the edge cases of the lower-shaft and angular-pair bearing loads, the bearing drags, the clutch
// stirring and the clutch2 shaft, and which scratch members each block may leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "clutches.h"
#include "equation_blocks.h"
#include "plant_names.h"
#include "plant_vector.h"

using namespace ruvesk_test;
using plant::EquationScratch;

namespace {

// Sixty over 2π: turns rad/s into rpm, so 10 rad/s is about 95.5 rpm. The tests need it because
// shaft speeds and slips are held in rad/s while the drag and stirring maps are read in rpm.
constexpr double kRpm = 9.54929658551372;
constexpr double kPi = std::numbers::pi;
// What the scratch record holds on entry to a block.
constexpr double kHandedOn = 0.25;

// Every member starts as the sentinel, so a test has to set by hand each member that an earlier
// block would have handed on. A member the test forgets shows up as an odd result and not as a
// plausible zero.
EquationScratch markedScratch() {
    EquationScratch s;
    s.fill(kSentinel);
    return s;
}

// A vector after one whole evaluation away from rest: every input of every block finite.
PlantVector evaluatedDriven() {
    PlantVector p = driven();
    // The single evaluation forms the intermediate values that a block called alone reads from the
    // vector. The tests then overwrite just the inputs they vary, so whatever they don't set keeps
    // its value from this run.
    p.evaluate();
    return p;
}

// Mesh forces of every gear 0, so that net axial forces and in-plane sums vanish.
void withoutMeshForces(PlantVector& p) {
    // Radial, tangential and axial forces of seven gears plus the three of gear_wLoss10, 24
    // references in all. The mesh torques are not in the list: a test that wants the torque sums
    // unloaded has to clear those itself.
    for (RealReference k : {plant::var::gear::radialForce(plant::kGear3),
                  plant::var::gear::tangentialForce(plant::kGear3),
                  plant::var::gear::axialForce(plant::kGear3),
                  plant::var::gear::radialForce(plant::kGear6),
                  plant::var::gear::tangentialForce(plant::kGear6),
                  plant::var::gear::axialForce(plant::kGear6),
                  plant::var::gear::radialForce(plant::kGear7),
                  plant::var::gear::tangentialForce(plant::kGear7),
                  plant::var::gear::axialForce(plant::kGear7),
                  plant::var::gear::radialForce(plant::kGearLower1),
                  plant::var::gear::tangentialForce(plant::kGearLower1),
                  plant::var::gear::axialForce(plant::kGearLower1),
                  plant::var::gear::radialForce(plant::kGearLower2),
                  plant::var::gear::tangentialForce(plant::kGearLower2),
                  plant::var::gear::axialForce(plant::kGearLower2),
                  plant::var::gear::radialForce(plant::kGearLower4),
                  plant::var::gear::tangentialForce(plant::kGearLower4),
                  plant::var::gear::axialForce(plant::kGearLower4),
                  plant::var::gear::radialForce(plant::kGearLower5),
                  plant::var::gear::tangentialForce(plant::kGearLower5),
                  plant::var::gear::axialForce(plant::kGearLower5),
                  plant::var::gear_wLoss10::tangentialForce,
                  plant::var::gear_wLoss10::radialForce,
                  plant::var::gear_wLoss10::axialForce})
        p[k] = 0.0;
}

// The lower taper pair's axial loads with their lags, then the clutch1 direction factor, in the evaluation's
// order.
void lowerTaperPairAndClutch1(plant::Reals x, ModelVector der, EquationScratch& s) {
    // This block hands on only heldPreloadInput, so the engine-side speed that the clutch1 step
    // works with has to be put into the scratch by hand between the two calls. Without it the slip
    // would be formed from the sentinel.
    plant::lowerTaperPairAxialLoads(x, der, s);
    s.heldEngineSideSpeed = x[plant::kEngineSideSpeed];
    plant::clutchDirection(plant::kClutch1, x, s);
}

// The closing steps of the shaft of inputShaft1.w: bRG_ThrustNeedle3, the torque sum, the clutch2 direction
// factor (which the evaluation forms earlier, with clutch 2's torque) and the speed derivative.
void inputShaft1Closing(plant::Reals x, ModelVector der, EquationScratch& s) {
    // The sum has to come before the last step, because the speed derivative is 100 times that
    // sum. The clutch2 factor can sit between them since it leaves only the slip in the scratch
    // and the factor in the vector.
    plant::thrustNeedle3Drag(x, s);
    plant::inputShaft1TorqueSum(x);
    plant::clutchDirection(plant::kClutch2, x, s);
    plant::inputShaft1Acceleration(x, der);
}

}  // namespace

// Scratch discipline: a block leaves only the members a later block or step reads; its working values
// stay local, so that nothing another block still needs is overwritten.

TEST(RuveskLossBlocks, EachBlockLeavesOnlyTheScratchElementsItHandsOn) {
    using Call = std::function<void(plant::Reals, ModelVector, EquationScratch&)>;
    using Member = double EquationScratch::*;
    using S = EquationScratch;
    // One row per block: a name for the failure text, the block behind a common signature, and the
    // scratch members it is expected to change. An empty list means that the block must leave the
    // whole record as it found it.
    struct Case {
        const char* name;
        Call call;
        // Pointers to members, so that the same member can be picked out of the record before and
        // after the call.
        std::vector<Member> leaves;
    };
    // Adapts a block that takes the vector and the scratch; the derivative vector is accepted and
    // dropped.
    auto plain = [](auto f) { return Call([f](plant::Reals x, ModelVector, EquationScratch& s) { f(x, s); }); };
    // Adapts a block that takes only the vector. Such a block cannot reach the scratch, so its row
    // lists nothing.
    auto vectorOnly = [](void (*f)(plant::Reals)) {
        return Call([f](plant::Reals x, ModelVector, EquationScratch&) { f(x); });
    };
    // The rows run in this order on one shared vector, so a block sees what the rows above it
    // wrote there. The scratch is made afresh for every row. When a block starts to hand on
    // another member, its row has to name it, or the last check of the loop fails.
    const Case cases[] = {
        {"taper4SharesOfLowerGears", plain(plant::taper4SharesOfLowerGears),
         {&S::armTermLower1, &S::armTermLower2, &S::armTermLower4, &S::armTermLower5, &S::tangentialSquaredLower1,
          &S::tangentialSquaredLower2, &S::tangentialSquaredLower4, &S::tangentialSquaredLower5,
          &S::taper4GroupSum}},
        {"taper4SquaredLoad", plain(plant::taper4SquaredLoad), {&S::taper4SquaredLoad}},
        {"taper3Shares", plain(plant::taper3Shares),
         {&S::taper3Loss10InPlane, &S::taper3RadialLower1, &S::taper3RadialLower2, &S::taper3RadialLower4,
          &S::taper3RadialLower5}},
        {"taper4RadialLoad", plain(plant::taper4RadialLoad), {}},
        {"taper3SquaredLoad", plain(plant::taper3SquaredLoad), {&S::taper3SquaredLoad}},
        {"lowerTaperPairAxialLoads", plant::lowerTaperPairAxialLoads, {&S::heldPreloadInput}},
        {"clutchDirection(kClutch1)", plain([](plant::Reals r, S& s) { plant::clutchDirection(plant::kClutch1, r, s); }),
         {&S::clutch1Slip}},
        {"clutchTorque(kClutch1)", plain([](plant::Reals r, S&) { plant::clutchTorque(plant::kClutch1, r); }), {}},
        {"angular1Shares", plain(plant::angular1Shares),
         {&S::angularSpeedRpm, &S::angularArmLower1, &S::angularArmLower2, &S::angularArmSubsystem3,
          &S::angularArmLower4, &S::angularArmLower5, &S::angularArmSubsystem6, &S::angularArmSubsystem7,
          &S::angular1RadialLower1, &S::angular1RadialLower2, &S::angular1RadialSubsystem3,
          &S::angular1RadialLower4, &S::angular1RadialLower5, &S::angular1RadialSubsystem6,
          &S::angular1RadialSubsystem7, &S::angular1SquaredShareSubsystem7, &S::tangentialSquaredSubsystem3,
          &S::tangentialSquaredSubsystem6, &S::tangentialSquaredSubsystem7}},
        {"angular1SquaredLoad", plain(plant::angular1SquaredLoad), {&S::angular1SquaredLoad}},
        {"angular1RadialLoad", plain(plant::angular1RadialLoad), {}},
        {"angular2Shares", plain(plant::angular2Shares),
         {&S::angular2RadialLower1, &S::angular2RadialLower2, &S::angular2RadialSubsystem3,
          &S::angular2RadialLower4, &S::angular2RadialLower5, &S::angular2LowerReciprocal}},
        {"angular2SquaredLoad", plain(plant::angular2SquaredLoad), {&S::angular2SquaredLoad}},
        {"angular2RadialLoad", plain(plant::angular2RadialLoad), {}},
        {"angular1AxialLoad", plain(plant::angular1AxialLoad), {}},
        {"inputShaft1BearingDrags", plain(plant::inputShaft1BearingDrags), {}},
        {"radialNeedle7Torque", vectorOnly(plant::radialNeedle7Torque), {}},
        {"clutch1StirringSlices", plain(plant::clutch1StirringSlices), {}},
        {"radialNeedle8And9Drags", plain(plant::radialNeedle8And9Drags), {&S::dragViscosity, &S::shaftSpeedDifference}},
        {"thrustNeedle3Drag", plain(plant::thrustNeedle3Drag), {}},
        {"inputShaft1TorqueSum", vectorOnly(plant::inputShaft1TorqueSum), {}},
        {"clutchDirection(kClutch2)", plain([](plant::Reals r, S& s) { plant::clutchDirection(plant::kClutch2, r, s); }),
         {&S::clutch2Slip}},
        {"inputShaft1Acceleration",
         Call([](plant::Reals x, ModelVector der, EquationScratch&) { plant::inputShaft1Acceleration(x, der); }), {}},
        {"clutchTorque(kClutch2)", plain([](plant::Reals r, S&) { plant::clutchTorque(plant::kClutch2, r); }), {}},
        {"clutch2StirringSlices", plain(plant::clutch2StirringSlices), {}},
        {"clutch2StirringDirection", plain(plant::clutch2StirringDirection), {&S::heldEngineSideSpeed, &S::clutch2Slip}},
        {"thrustNeedle2Drag", plain(plant::thrustNeedle2Drag), {&S::dragViscosity}},
        {"inputShaft2ClutchSideTorque", vectorOnly(plant::inputShaft2ClutchSideTorque), {}},
        {"angular2AxialLoad", vectorOnly(plant::angular2AxialLoad), {}},
        {"angular2Drag", plain(plant::angular2Drag), {}},
        {"inputShaft2GearSideTorque", vectorOnly(plant::inputShaft2GearSideTorque), {}},
        {"inputShaft2Acceleration", plant::inputShaft2Acceleration, {&S::heldOutputSideSpeed}},
    };
    PlantVector p = evaluatedDriven();
    for (const Case& c : cases) {
        EquationScratch s{};
        s.fill(kHandedOn);  // positive, so that square roots stay defined
        s.inputShaft1Rpm = 2 * kHandedOn;  // angular1Shares copies it: a copy must differ from the mark
        // The record as the block receives it: 0.25 everywhere except inputShaft1Rpm, which is
        // 0.5. Both checks below compare against this copy.
        const EquationScratch before = s;
        c.call(p.x(), p.der(), s);
        // Works on a copy in which each listed member is put back to its entry value. Whatever
        // still differs afterwards was written without being listed. A block that happens to write
        // the entry value itself goes unnoticed, which is why the mark is a value the blocks are
        // unlikely to produce.
        EquationScratch rest = s;
        for (Member m : c.leaves) {
            // Guards the list from the other side: a member that is named but no longer written
            // would otherwise stay in the table unnoticed.
            EXPECT_NE(bitsOf(s.*m), bitsOf(before.*m)) << c.name << " left a listed member as it was";
            rest.*m = before.*m;
        }
        EXPECT_EQ(rest, before) << c.name << " wrote a member it does not hand on";
    }
}

// Lower shaft: bRG_Taper4 and bRG_Taper3.

TEST(RuveskLowerTaperLoads, TheResultantSubtractsTheCosineTerm) {
    PlantVector p = evaluatedDriven();
    struct Case {
        double directions;  // bRG_Taper4's group direction + its loss10 direction
        double expected;    // with m = 3 and Q = 5
    };
    // The squared load is m² + Q² − 2·m·Q·cos(sum of directions − 2.026709). With m = 3 and Q = 5
    // the first case has cosine 1 and gives 9 + 25 − 30 = 4. Half a turn further the cosine is −1
    // and gives 34 + 30 = 64.
    for (const Case c : {Case{2.026709, 4.0}, Case{2.026709 + kPi, 64.0}}) {
        EquationScratch s = markedScratch();
        s.armTermLoss10 = s.loss10TangentialSquared = s.armTermLower1 = s.tangentialSquaredLower1 = s.armTermLower2 =
            s.tangentialSquaredLower2 = s.armTermLower4 = s.armTermLower5 = s.tangentialSquaredLower4 =
                s.tangentialSquaredLower5 = 1.0;
        s.taper4GroupSum = 5.0;
        p[plant::var::bRG_Taper4::shareLoss10] = 3.0;
        // Only the sum of the two directions counts, so the whole angle goes into the group
        // direction and the other one is 0.
        p[plant::var::bRG_Taper4::groupDirection] = c.directions;
        p[plant::var::bRG_Taper4::loss10Direction] = 0.0;
        plant::taper4SquaredLoad(p.x(), s);
        EXPECT_NEAR(s.taper4SquaredLoad, c.expected, 1e-13) << c.directions;
    }
}

// A direction comes from the ratio of an in-plane part to its magnitude. Rounding can push that
// ratio one step past ±1, where an arcsine is NaN, so the block holds it at the limit and gives
// exactly ±π/2. A magnitude of 0 gives direction 0 instead of a division of zero by zero.
TEST(RuveskLowerTaperLoads, DirectionsAreHeldInsideTheirRangeAndAnEmptyGroupHasNone) {
    PlantVector p = evaluatedDriven();
    // The smallest double above 1, which is the least overshoot that rounding can cause.
    const double above = std::nextafter(1.0, 2.0);
    struct Case {
        double inPlane, magnitude, direction;
    };
    for (const Case c : {Case{above, 1.0, kPi / 2}, Case{-above, 1.0, -kPi / 2}, Case{0.0, 0.0, 0.0}}) {
        EquationScratch s = markedScratch();
        // All in-plane terms of the lower gears are 0 here, and their four shares are cleared
        // below, so the group of bRG_Taper3 is empty and its direction has to come out as 0.
        for (double EquationScratch::*m :
             {&EquationScratch::taper3RadialLower1, &EquationScratch::armTermLower2, &EquationScratch::armTermLower4,
              &EquationScratch::armTermLower1, &EquationScratch::taper3RadialLower2,
              &EquationScratch::taper3RadialLower4, &EquationScratch::taper3RadialLower5,
              &EquationScratch::armTermLower5})
            s.*m = 0.0;
        // bRG_Taper4's squared load is handed on from an earlier block; its root of 2 is checked
        // below to show that taper4RadialLoad did run on it.
        s.taper4SquaredLoad = 4.0;
        s.taper3Loss10InPlane = c.inPlane;
        p[plant::var::bRG_Taper3::shareLoss10] = c.magnitude;
        for (RealReference k : {plant::var::bRG_Taper3::shareLower1, plant::var::bRG_Taper3::shareLower2,
                      plant::var::bRG_Taper3::shareLower4, plant::var::bRG_Taper3::shareLower5})
            p[k] = 0.0;
        plant::taper4RadialLoad(p.x(), s), plant::taper3SquaredLoad(p.x(), s);
        EXPECT_EQ(p[plant::var::bRG_Taper4::radialLoad], 2.0);
        EXPECT_EQ(p[plant::var::bRG_Taper3::loss10Direction], c.direction) << c.inPlane;
        EXPECT_EQ(p[plant::var::bRG_Taper3::groupDirection], 0.0) << "no shares, no direction";
        EXPECT_FALSE(std::isnan(s.taper3SquaredLoad));
    }
    // bRG_Taper4: the gear_wLoss10 share's direction held the same way.
    EquationScratch s = markedScratch();
    // For bRG_Taper4 the clamp sits in the block that forms the lower gears' shares, and the
    // in-plane part arrives through the scratch. A share of 1 makes the ratio the same one step
    // above 1 as before.
    s.taper4Loss10InPlane = above;
    p[plant::var::bRG_Taper4::shareLoss10] = 1.0;
    plant::taper4SharesOfLowerGears(p.x(), s);
    EXPECT_EQ(p[plant::var::bRG_Taper4::loss10Direction], kPi / 2);
}

// Angular pair bRG_Angular1/bRG_Angular2.

TEST(RuveskAngularLoads, TheGroupsCombineAtTheirAngleLessTheConstant) {
    PlantVector p = evaluatedDriven();
    struct Case {
        double upperDirection;
        double expected;
    };
    // P = 6, Q = 5: equal directions keep the constant in the cosine; an upper direction ahead by it adds.
    for (const Case c : {Case{0.0, 61.0 + 60.0 * std::cos(-1.494189)}, Case{1.494189, 121.0}}) {
        // The squared load is P² + Q² + 2·P·Q·cos(upper − lower − 1.494189). The upper shares add
        // up to P = 1 + 2 + 3 = 6 and the lower ones to Q = 0.5 + 1.5 + 2.5 + 0.5 = 5, hence 36 +
        // 25 = 61 and 2·P·Q = 60. With the cosine at 1 the result is 121, the square of 6 + 5.
        EquationScratch s = markedScratch();
        // With the arm and radial terms at 0 the block computes a lower direction of 0, which is
        // checked below, so the upper direction alone sets the angle.
        s.angularArmLower1 = s.angular2RadialLower1 = s.angularArmLower2 = s.angular2RadialLower2 =
            s.angular2RadialLower4 = s.angular2RadialLower5 = s.angularArmLower4 = s.angularArmLower5 = 0.0;
        s.angular2LowerReciprocal = 1.0;
        p[plant::var::bRG_Angular2::shareSubsystem6] = 1.0, p[plant::var::bRG_Angular2::shareSubsystem3] = 2.0,
        p[plant::var::bRG_Angular2::shareSubsystem7] = 3.0;
        p[plant::var::bRG_Angular2::shareLower4] = 0.5, p[plant::var::bRG_Angular2::shareLower2] = 1.5,
        p[plant::var::bRG_Angular2::shareLower1] = 2.5, p[plant::var::bRG_Angular2::shareLower5] = 0.5;
        p[plant::var::bRG_Angular2::upperDirection] = c.upperDirection;
        plant::angular2SquaredLoad(p.x(), s);
        EXPECT_EQ(p[plant::var::bRG_Angular2::lowerDirection], 0.0);
        EXPECT_DOUBLE_EQ(s.angular2SquaredLoad, c.expected) << c.upperDirection;
    }
}

// The upper group's direction is taken from its in-plane sum against its tangential sum. When the
// tangential parts are 0 the quotient has no value, so the block gives a quarter turn with the
// sign of the in-plane sum. If both sums are 0, the direction is 0.
TEST(RuveskAngularLoads, CancellingTangentialPartsGiveAQuarterTurnByTheInPlaneSign) {
    struct Case {
        double radial;  // of gear_Subsystem3, the only in-plane part of the upper group
        double direction;
    };
    for (const Case c : {Case{1.0, kPi / 2}, Case{-1.0, -kPi / 2}, Case{0.0, 0.0}}) {
        PlantVector p = evaluatedDriven();
        // Clears every force first, so that the radial force set below is the one contribution
        // left in the upper group.
        withoutMeshForces(p);
        for (RealReference k : {plant::var::gear::tangentialForce(plant::kGearLower1),
                      plant::var::gear::tangentialForce(plant::kGearLower2),
                      plant::var::gear::tangentialForce(plant::kGearLower4),
                      plant::var::gear::tangentialForce(plant::kGearLower5)})
            p[k] = 1.0;  // the lower group keeps a direction
        p[plant::var::gear::radialForce(plant::kGear3)] = c.radial;
        EquationScratch s = markedScratch();
        // In a whole evaluation taper4SharesOfLowerGears hands these squares on. It does not run
        // here, so they are set by hand next to the tangential forces of 1.
        s.tangentialSquaredLower1 = s.tangentialSquaredLower2 = s.tangentialSquaredLower4 = s.tangentialSquaredLower5 = 1.0;
        // angular1Shares copies this member into angularSpeedRpm, so it must not stay the
        // sentinel.
        s.inputShaft1Rpm = 0.0;
        plant::angular1Shares(p.x(), s);
        plant::angular1SquaredLoad(p.x(), s);
        EXPECT_EQ(p[plant::var::bRG_Angular1::upperDirection], c.direction) << c.radial;
        // The squared load has to stay finite even in the last case, where the upper group is
        // empty.
        EXPECT_TRUE(std::isfinite(s.angular1SquaredLoad)) << c.radial;
    }
}

// Axial loads of the preloaded pairs.

TEST(RuveskPreloadedPairs, WithoutLoadsTheAxialLoadsAreThePreload) {
    // The preload falls linearly with the input. The third input, about 380.7, makes the taper
    // preload 0 and the fourth, about 368.3, does the same for the angular preload. At 380.7 the
    // angular preload is about −836 and is still expected as it stands, so neither formula is cut
    // off at zero.
    for (double u : {1.0, 0.0, 30425.88965 / 79.911, 24821.15905 / 67.387}) {
        PlantVector p = evaluatedDriven();
        withoutMeshForces(p);
        p[plant::var::preloadInput] = u;
        EquationScratch s = markedScratch();
        // A squared load of 0 for bRG_Taper3 and a radial load of 0 for bRG_Taper4 remove the
        // radial part. Together with the cleared mesh forces only the preload is left.
        s.taper3SquaredLoad = 0.0;
        p[plant::var::bRG_Taper4::radialLoad] = 0.0;
        plant::lowerTaperPairAxialLoads(p.x(), p.der(), s);
        const double taperPreload = (-79.911) * u + 30425.88965;
        EXPECT_NEAR(p[plant::var::bRG_Taper4::axialLoad], taperPreload, 1e-10) << u;
        EXPECT_NEAR(p[plant::var::bRG_Taper3::axialLoad], taperPreload, 1e-10) << u;
        // The taper block hands the input on, and angular1AxialLoad below relies on it, so the
        // taper pair has to run before the angular pair.
        EXPECT_EQ(s.heldPreloadInput, u);
        s.angular2SquaredLoad = 0.0;
        p[plant::var::bRG_Angular1::radialLoad] = 0.0;
        plant::angular2RadialLoad(p.x(), s), plant::angular1AxialLoad(p.x(), s);
        p[plant::var::preloadInput] = u;
        // This block takes no scratch, so it can use only the preload input in the vector and the
        // loads that the blocks before it stored there.
        plant::angular2AxialLoad(p.x());
        const double angularPreload = (-67.387) * u + 24821.15905;
        EXPECT_EQ(p[plant::var::bRG_Angular1::axialLoad], angularPreload) << u;
        EXPECT_EQ(p[plant::var::bRG_Angular2::axialLoad], angularPreload) << u;
    }
    PlantVector p = evaluatedDriven();
    withoutMeshForces(p);
    p[plant::var::preloadInput] = 1.0;
    EquationScratch s = markedScratch();
    // The taper block is not called in this part, so the held preload input is set by hand.
    s.angular2SquaredLoad = 0.0, s.heldPreloadInput = 1.0;
    p[plant::var::bRG_Angular1::radialLoad] = 0.0;
    plant::angular2RadialLoad(p.x(), s), plant::angular1AxialLoad(p.x(), s);
    // The preload at input 1 written out, 24821.15905 − 67.387, so that one expected value does
    // not come from the formula used above.
    EXPECT_NEAR(p[plant::var::bRG_Angular1::axialLoad], 24753.77205, 1e-9);
}

// With no net axial force tanh(0) = 0 weights the two branches equally, and both bearings get the
// same axial load. Inside each branch the difference of the radial loads, times k, blends from one
// bearing's load to the other's.
TEST(RuveskPreloadedPairs, WithoutNetForceEachAxialLoadIsTheMeanOfItsBranches) {
    constexpr double k = 0.6578947368421053;
    PlantVector p = evaluatedDriven();
    withoutMeshForces(p);
    p[plant::var::preloadInput] = 2.0;
    EquationScratch s = markedScratch();
    // angular2RadialLoad takes the root, so this is a radial load of 900 against the 1000 given to
    // bRG_Angular1 below.
    s.angular2SquaredLoad = 900.0 * 900.0, s.heldPreloadInput = 2.0;
    p[plant::var::bRG_Angular1::radialLoad] = 1000.0;
    plant::angular2RadialLoad(p.x(), s), plant::angular1AxialLoad(p.x(), s);
    plant::angular2AxialLoad(p.x());
    const double P = 24821.15905 - 67.387 * 2.0;
    // D is about 65.8, where tanh is 1 to double precision. The 900 branch therefore drops out,
    // and the mean is k·1000 + P = 657.895 + 24686.385, about 25344.28 for both bearings.
    const double D = k * 100.0;
    const double mean = 0.5 * ((1 - std::tanh(D)) * (k * 900.0 + P) + (1 + std::tanh(D)) * (k * 1000.0 + P));
    EXPECT_NEAR(p[plant::var::bRG_Angular1::axialLoad], mean, 1e-9);
    EXPECT_NEAR(p[plant::var::bRG_Angular2::axialLoad], mean, 1e-9);
}

// Equal radial loads make the inner switch depend on the size of the net force alone. Positive and
// negative values are both tried because the sign decides which bearing carries the extra load.
TEST(RuveskPreloadedPairs, EqualRadialLoadsSwitchOnTheNetForceAlone) {
    constexpr double k = 0.6578947368421053;
    for (double net : {0.5, -0.5, 3.0, -3.0}) {
        PlantVector p = evaluatedDriven();
        withoutMeshForces(p);
        // The only axial force left, so it is the net force, with its own sign.
        p[plant::var::gear::axialForce(plant::kGearLower1)] = net;
        p[plant::var::preloadInput] = 0.0;
        EquationScratch s = markedScratch();
        s.angular2SquaredLoad = 400.0 * 400.0, s.heldPreloadInput = 0.0;
        p[plant::var::bRG_Angular1::radialLoad] = 400.0;
        plant::angular2RadialLoad(p.x(), s), plant::angular1AxialLoad(p.x(), s);
        plant::angular2AxialLoad(p.x());
        // Here sigma follows the signed net force and t its size, so sigma is t or −t. For a
        // positive net force the terms in fa1 cancel to g and fa2 becomes g + A·t; for a negative
        // one the two swap. With 3.0 the extra load is 3·0.99505, about 2.985, and with 0.5 it is
        // about 0.231.
        const double A = std::fabs(net), sigma = std::tanh(net), t = std::tanh(A), g = k * 400.0 + 24821.15905;
        const double fa1 = ((1 + sigma) * ((1 - t) * (g - A) + (1 + t) * g) + (1 - sigma) * ((1 - t) * g + (1 + t) * (g + A))) / 4;
        const double fa2 = ((1 + sigma) * ((1 - t) * g + (1 + t) * (g + A)) + (1 - sigma) * ((1 + t) * g + (1 - t) * (g - A))) / 4;
        EXPECT_NEAR(p[plant::var::bRG_Angular1::axialLoad], fa1, 1e-10) << net;
        EXPECT_NEAR(p[plant::var::bRG_Angular2::axialLoad], fa2, 1e-10) << net;
    }
}

// The direction factor opposes the slip: −slip/0.01, held within ±1. A slip of 0.005 rad/s gives
// −0.5, and 0.01 is already the full −1. The linear band keeps the factor from jumping when the
// slip passes through zero.
TEST(RuveskPreloadedPairs, Clutch1DirectionFactorAndTaperLags) {
    struct Case {
        double slip, factor;
    };
    for (const Case c : {Case{0.01, -1.0}, Case{0.5, -1.0}, Case{-0.01, 1.0}, Case{-3.0, 1.0}, Case{0.0, 0.0},
                         Case{0.005, -0.5}}) {
        PlantVector p = evaluatedDriven();
        p[plant::kEngineSideSpeed] = 0.0;  // the slip exactly as given
        p[plant::var::inputShaft1W] = c.slip;
        EquationScratch s = markedScratch();
        // The square of a radial load of 50, standing in for what taper3SquaredLoad hands on.
        s.taper3SquaredLoad = 2500.0;
        lowerTaperPairAndClutch1(p.x(), p.der(), s);
        EXPECT_EQ(s.heldEngineSideSpeed, p[plant::kEngineSideSpeed]);
        EXPECT_EQ(s.clutch1Slip, p[plant::var::inputShaft1W] - p[plant::kEngineSideSpeed]);
        EXPECT_DOUBLE_EQ(p[plant::var::clutch1::direction], c.factor) << c.slip;
        // The first pass has formed the loads that the four lags follow. Putting each state on its
        // own load means that the second pass must give a derivative of exactly 0; two lags wired
        // to each other's loads would show up here.
        p[plant::var::bearingLoadLag5] = p[plant::var::bRG_Taper4::axialLoad];
        p[plant::var::bearingLoadLag6] = p[plant::var::bRG_Taper4::radialLoad];
        p[plant::var::bearingLoadLag7] = p[plant::var::bRG_Taper3::axialLoad];
        p[plant::var::bearingLoadLag8] = p[plant::var::bRG_Taper3::radialLoad];
        // A fresh record, so that the second pass cannot live on what the first one left. The
        // squared load is an input of the pass and has to be given again.
        s = EquationScratch{};
        s.taper3SquaredLoad = 2500.0;
        lowerTaperPairAndClutch1(p.x(), p.der(), s);
        for (RealReference lag : {plant::var::bearingLoadLag5, plant::var::bearingLoadLag6, plant::var::bearingLoadLag7,
                        plant::var::bearingLoadLag8})
            EXPECT_EQ(p.derivativeOf(lag), 0.0) << lag;
    }
}

// Drags of bRG_Angular1 and the radial needle bearings.

TEST(RuveskNeedleBearings, TheDirectionFactorsFollowTheShaftSpeeds) {
    struct Case {
        double speed;  // inputShaft1.w
        double sign;   // of the bRG_Angular1 torque against its loss
    };
    // The direction band of this bearing is measured in rpm, not rad/s: 0.01 rpm is about 0.00105
    // rad/s. The second case lies just beyond that edge, where the factor must already be whole.
    for (const Case c : {Case{0.0, 0.0}, Case{0.01 / kRpm * 1.0000001, 1.0}, Case{2.0, 1.0}, Case{-2.0, -1.0}}) {
        PlantVector p = evaluatedDriven();
        p[plant::var::inputShaft1W] = c.speed;
        EquationScratch s = markedScratch();
        s.heldViscosity = 3e-5;
        // The maps take the size of the speed; the sign reaches the torque separately, from the
        // signed shaft speed in the vector.
        s.angularSpeedRpm = kRpm * std::fabs(c.speed);
        p[plant::var::bRG_Angular1::speedRpm] = s.angularSpeedRpm;
        p[plant::var::bRG_Angular1::radialLoadMagnitude] = 2000.0,
        p[plant::var::bRG_Angular1::axialLoadMagnitude] = 5000.0;
        plant::inputShaft1BearingDrags(p.x(), s);
        // The stirring slices are looked up over the clutch1 slip, which no call in this test
        // provides.
        s.clutch1Slip = 0.0;
        plant::radialNeedle7Torque(p.x());
        plant::clutch1StirringSlices(p.x(), s);
        // The loss stays above 0 even at standstill, because the loads still count. It is the
        // direction factor of 0 that makes the torque vanish there.
        EXPECT_GT(p[plant::var::bRG_Angular1::loss], 0.0);
        EXPECT_EQ(p[plant::var::bRG_Angular1::torque], c.sign * p[plant::var::bRG_Angular1::loss]) << c.speed;
        EXPECT_EQ(p[plant::var::bRG_RadialNeedle6::torque], 0.0) << "bRG_RadialNeedle6's maps are 0";
        EXPECT_EQ(p[plant::var::bRG_RadialNeedle7::torque], 0.0) << "bRG_RadialNeedle7's maps are 0";
    }
}

// Each call takes one influence at a time: speed without loads, then loads without speed, then
// neither. A mistake in one part of the loss can then not be hidden by another.
TEST(RuveskNeedleBearings, TellingValuesOfTheMaps) {
    PlantVector p = evaluatedDriven();
    EquationScratch s = markedScratch();
    s.heldViscosity = 6.59e-5, s.angularSpeedRpm = 20000.0;
    p[plant::var::bRG_Angular1::speedRpm] = 20000.0, p[plant::var::bRG_Angular1::radialLoadMagnitude] = 0.0,
    p[plant::var::bRG_Angular1::axialLoadMagnitude] = 0.0;
    plant::inputShaft1BearingDrags(p.x(), s);
    EXPECT_NEAR(p[plant::var::bRG_Angular1::loss], 0.413774535, 1e-12);
    s.heldViscosity = 6.7e-6, s.angularSpeedRpm = 0.0;
    p[plant::var::bRG_Angular1::speedRpm] = 0.0, p[plant::var::bRG_Angular1::radialLoadMagnitude] = 10000.0,
    p[plant::var::bRG_Angular1::axialLoadMagnitude] = 20000.0;
    plant::inputShaft1BearingDrags(p.x(), s);
    EXPECT_NEAR(p[plant::var::bRG_Angular1::loss], 0.812133392, 1e-12);
    p[plant::var::bRG_Angular1::radialLoadMagnitude] = 0.0, p[plant::var::bRG_Angular1::axialLoadMagnitude] = 0.0;
    // Without load and speed the loss is exactly 0, so bRG_Angular1 has no constant part, unlike
    // the radial needle bearings below.
    plant::inputShaft1BearingDrags(p.x(), s);
    EXPECT_EQ(p[plant::var::bRG_Angular1::loss], 0.0) << "no loads, no speed";

    p[plant::kViscosity] = 6.7e-6;
    // Handed in on its own and not matched to the shaft speeds: 100 and 50 rad/s differ by only
    // about 477 rpm. The shaft speeds are there for the sign of the torque.
    s.shaftRelativeRpm = 20000.0;
    p[plant::var::inputShaft1W] = 100.0, p[plant::var::inputShaft2W] = 50.0;
    plant::radialNeedle8And9Drags(p.x(), s);
    EXPECT_NEAR(p[plant::var::bRG_RadialNeedle8::drag], 0.016303098, 1e-12);
    EXPECT_NEAR(p[plant::var::bRG_RadialNeedle9::drag], 0.006694919, 1e-12);
    // A tolerance of 0 makes this an exact comparison.
    EXPECT_NEAR(p[plant::var::bRG_RadialNeedle8::torque], p[plant::var::bRG_RadialNeedle8::loss], 0.0)
        << "a positive difference gives the loss itself";
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle9::torque], p[plant::var::bRG_RadialNeedle9::loss]);
    // The block reads the viscosity from the vector and hands it on along with the signed speed
    // difference; the bRG_ThrustNeedle3 test below sets both of these by hand.
    EXPECT_EQ(s.dragViscosity, 6.7e-6);
    EXPECT_EQ(s.shaftSpeedDifference, 50.0);
}

// At equal speeds the drag from the speed is gone, but a constant part of the loss remains. The
// torque must still be 0, since a bearing whose shafts turn together has no direction to act in.
TEST(RuveskNeedleBearings, EqualShaftSpeedsLeaveOnlyTheConstantLoadParts) {
    PlantVector p = evaluatedDriven();
    p[plant::var::inputShaft1W] = p[plant::var::inputShaft2W] = 70.0;
    EquationScratch s = markedScratch();
    s.shaftRelativeRpm = 0.0;
    plant::radialNeedle8And9Drags(p.x(), s);
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle8::speedRpm], 0.0);
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle9::speedRpm], 0.0);
    EXPECT_NEAR(p[plant::var::bRG_RadialNeedle8::loss], 0.0079175, 1e-15);
    EXPECT_NEAR(p[plant::var::bRG_RadialNeedle9::loss], 0.005885, 1e-15);
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle8::torque], 0.0);
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle9::torque], 0.0);
}

// bRG_ThrustNeedle3 and the speed derivative of inputShaft1.w.

TEST(RuveskThrustNeedle3, ZeroMapsAndTheTorqueSumOfTheFirstShaft) {
    struct Case {
        double difference, factor;
    };
    // The factor is −difference/0.01 held within ±1, so 0.005 rad/s gives −0.5 and ±0.02 lies past
    // the band on either side.
    for (const Case c : {Case{0.02, -1.0}, Case{-0.02, 1.0}, Case{0.005, -0.5}, Case{0.0, 0.0}}) {
        PlantVector p = evaluatedDriven();
        EquationScratch s = markedScratch();
        s.heldEngineSideSpeed = p[plant::kEngineSideSpeed], s.dragViscosity = 3e-5, s.shaftSpeedDifference = c.difference;
        p[plant::var::bRG_ThrustNeedle3::speedRpm] = 4000.0;
        // Shaft 2 turns with the engine side, so the clutch2 slip is exactly 0 and its direction
        // factor has to be 0 as well.
        p[plant::var::inputShaft2W] = p[plant::kEngineSideSpeed];
        inputShaft1Closing(p.x(), p.der(), s);
        EXPECT_EQ(p[plant::var::bRG_ThrustNeedle3::drag], 0.0);
        EXPECT_EQ(p[plant::var::bRG_ThrustNeedle3::loss], 0.0);
        EXPECT_EQ(std::fabs(p[plant::var::bRG_ThrustNeedle3::torque]), 0.0);
        EXPECT_DOUBLE_EQ(p[plant::var::bRG_ThrustNeedle3::direction], c.factor) << c.difference;
        EXPECT_EQ(p[plant::var::clutch2::direction], 0.0) << "no clutch2 slip";
        EXPECT_EQ(s.clutch2Slip, 0.0);
        EXPECT_EQ(plant::kShaftTorqueGain, 100.0);
    }
    PlantVector p = evaluatedDriven();
    // Clears the four mesh torques so that the sum checked below rests on its other terms.
    for (RealReference k : {plant::var::gear::meshTorque(plant::kGear6), plant::var::gear::meshTorque(plant::kGear8),
                  plant::var::gear::meshTorque(plant::kGearLower2), plant::var::gear::meshTorque(plant::kGearLower4)})
        p[k] = 0.0;
    EquationScratch s = markedScratch();
    s.heldEngineSideSpeed = p[plant::kEngineSideSpeed], s.dragViscosity = 3e-5, s.shaftSpeedDifference = 1.0;
    inputShaft1Closing(p.x(), p.der(), s);
    // A sum of 0 would make the next check hold for any gain, so it is ruled out first.
    EXPECT_NE(p[plant::var::inputShaft1TorqueSum], 0.0);
    EXPECT_EQ(p.derivativeOf(plant::var::inputShaft1W), 100.0 * p[plant::var::inputShaft1TorqueSum]);
}

// The clutch2 shaft.

TEST(RuveskClutch2Shaft, DirectionFactorsAtTheEdgesOfTheirBands) {
    struct Case {
        double slip;  // inputShaft2.w − engineSideSpeed, rad/s
        double factor;
    };
    // Both factors are −slip/0.01 within ±1. The two signs inside the band and one value beyond it
    // show the slope, the odd symmetry and the limit.
    for (const Case c : {Case{0.0, 0.0}, Case{0.005, -0.5}, Case{-0.005, 0.5}, Case{0.02, -1.0}}) {
        PlantVector p = evaluatedDriven();
        p[plant::kEngineSideSpeed] = 0.0;
        p[plant::var::inputShaft2W] = c.slip;
        EquationScratch s = markedScratch();
        // Has to run before the thrust bearing: it reads the engine-side speed from the vector and
        // leaves that speed and the clutch2 slip in a scratch that otherwise holds only sentinels.
        plant::clutch2StirringDirection(p.x(), s);
        EXPECT_EQ(s.heldEngineSideSpeed, p[plant::kEngineSideSpeed]);
        // The bearing's speed input is set by hand as a magnitude in rpm, from the held speed, so
        // that its drag and its direction rest on the same slip.
        p[plant::var::bRG_ThrustNeedle2::speedRpm] = kRpm * std::fabs(p[plant::var::inputShaft2W] - s.heldEngineSideSpeed);
        plant::thrustNeedle2Drag(p.x(), s);
        EXPECT_DOUBLE_EQ(p[plant::var::Stirring3DCL2::direction], c.factor) << c.slip;
        EXPECT_DOUBLE_EQ(p[plant::var::bRG_ThrustNeedle2::direction], c.factor) << c.slip;
        EXPECT_EQ(p[plant::var::bRG_ThrustNeedle2::drag], 0.0);
        EXPECT_EQ(p[plant::var::bRG_ThrustNeedle2::loss], 0.0);
        EXPECT_EQ(std::fabs(p[plant::var::bRG_ThrustNeedle2::torque]), 0.0);
        // The viscosity is handed on for the drag of bRG_Angular2, which comes later in the
        // evaluation.
        EXPECT_EQ(s.dragViscosity, p[plant::kViscosity]);
    }
}

TEST(RuveskClutch2Shaft, TheGearSideTorqueSumAndTheDirectionFactor) {
    PlantVector p = evaluatedDriven();
    p[plant::var::inputShaft2W] = 0.0;
    // The sum takes these four mesh torques with a minus sign: −(1.5 + 2.25 − 0.5 + 4.0) = −7.25.
    // All four values are exact in binary, so the check can ask for equality.
    p[plant::var::gear::meshTorque(plant::kGear3)] = 1.5, p[plant::var::gear::meshTorque(plant::kGear7)] = 2.25,
    p[plant::var::gear::meshTorque(plant::kGearLower1)] = -0.5,
    p[plant::var::gear::meshTorque(plant::kGearLower5)] = 4.0;
    EquationScratch s = markedScratch();
    s.dragViscosity = 3e-5;
    // Loads are present, but the shaft stands still, so the bearing adds nothing to the sum.
    p[plant::var::bRG_Angular2::speedRpm] = 0.0, p[plant::var::bRG_Angular2::radialLoadMagnitude] = 3000.0,
    p[plant::var::bRG_Angular2::axialLoadMagnitude] = 9000.0;
    plant::angular2Drag(p.x(), s);
    plant::inputShaft2GearSideTorque(p.x());
    EXPECT_EQ(p[plant::var::bRG_Angular2::direction], 0.0);
    EXPECT_EQ(p[plant::var::inputShaft2GearSideTorque], -7.25);
    // Half of the 0.01 rpm band, about 0.00052 rad/s, which has to give half the factor with the
    // opposite sign. In rad/s the same band would give a factor far smaller than this.
    p[plant::var::inputShaft2W] = 0.005 / kRpm;
    plant::angular2Drag(p.x(), s);
    plant::inputShaft2GearSideTorque(p.x());
    EXPECT_NEAR(p[plant::var::bRG_Angular2::direction], -0.5, 1e-12);
}

TEST(RuveskClutch2Shaft, TheClosingBlockIntegratesBothSpeedInputs) {
    PlantVector p = evaluatedDriven();
    // The derivative is the gain times the two torques: 100·(1.25 − 0.5) = 75.
    p[plant::var::inputShaft2ClutchSideTorque] = 1.25, p[plant::var::inputShaft2GearSideTorque] = -0.5,
    p[plant::var::clutch2CapacityCommand] = -3.0;
    EquationScratch s = markedScratch();
    s.heldEngineSideSpeed = p[plant::kEngineSideSpeed];
    plant::inputShaft2Acceleration(p.x(), p.der(), s);
    // Runs after the acceleration block. The derivative of each angle is the speed input itself,
    // without a gain.
    plant::speedInputAngles(p.x(), p.der());
    EXPECT_EQ(p.derivativeOf(plant::var::inputShaft2W), 75.0);
    EXPECT_EQ(p.derivativeOf(plant::var::engineSidePhi), p[plant::kEngineSideSpeed]);
    EXPECT_EQ(p.derivativeOf(plant::var::outputSidePhi), p[plant::kOutputSideSpeed]);
    EXPECT_EQ(s.heldOutputSideSpeed, p[plant::kOutputSideSpeed]);
    EXPECT_EQ(plant::kShaftTorqueGain, 100.0);
}

// The clutch stirring slices.

TEST(RuveskClutchStirring, SixSlicesAtTheInputSpeedAndTheSlipInRpm) {
    PlantVector p = evaluatedDriven();
    // The bearing torque is −loss·direction, so a loss of 0.5 with direction −1 gives +0.5.
    p[plant::var::bRG_RadialNeedle7::loss] = 0.5, p[plant::var::bRG_RadialNeedle7::direction] = -1.0;
    p[plant::var::Stirring3DCL1::speedRpm] = 2000.0;
    // The sixth table number: 52.9 must select table 52, which is the one the loop below expects
    // at j = 5.
    p[positions::Member(plant::table_id::Stirring3DCL1CombiTable3D1CombiTable2D1, 5)] = 52.9;  // a fraction is truncated
    EquationScratch s = markedScratch();
    // In rad/s; the slices are looked up at about 95.5 rpm, the same slip in the unit of the maps.
    s.clutch1Slip = 10.0;
    plant::radialNeedle7Torque(p.x());
    plant::clutch1StirringSlices(p.x(), s);
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle7::torque], 0.5);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(p[positions::Member(plant::var::Stirring3DCL1::firstSlice, j)], tableLookup2D(47 + j, 2000.0, kRpm * 10.0, 0, 0)) << j;
    // The clutch torque is capacity times direction, 3·(−1) = −3, without the extra minus sign
    // that the bearing torques carry.
    p[plant::var::clutch2Capacity] = 3.0, p[plant::var::clutch2::direction] = -1.0,
    p[plant::var::Stirring3DCL2::speedRpm] = 1500.0;
    // A negative slip goes into the lookup with its sign, at about −191 rpm, so taking its
    // magnitude first would be noticed.
    s.clutch2Slip = -20.0;
    plant::clutchTorque(plant::kClutch2, plant::Reals{p.x()});
    plant::clutch2StirringSlices(p.x(), s);
    EXPECT_EQ(p[plant::var::clutch2::torque], -3.0);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(p[positions::Member(plant::var::Stirring3DCL2::firstSlice, j)], tableLookup2D(53 + j, 1500.0, kRpm * -20.0, 0, 0)) << j;
    // Cutting off the fraction turns −0.9 into 0, not −1. The lookup then gives NaN for this slice
    // instead of reading a neighbouring table.
    p[plant::table_id::Stirring3DCL2CombiTable3D1CombiTable2D1] = -0.9;
    plant::clutch2StirringSlices(p.x(), s);
    EXPECT_TRUE(std::isnan(p[plant::var::Stirring3DCL2::firstSlice])) << "table 0 does not exist";
}
