// The blocks of the eight load loops' stretch (meshes, stirring, upper and lower taper pairs) called one by one on full variable vectors with the plant's
// catalogue: the edge cases of their groups.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "equation_blocks.h"
#include "plant_names.h"
#include "plant_vector.h"

using namespace ruvesk_test;
using plant::EquationScratch;

namespace {

// Reads the expected force directly from the numbered table. PlantVector's constructor writes each
// table's own number into its table id, so a block's lookup and this one reach the same table and
// the tests can compare with EXPECT_EQ.
double T1(int table, double u) { return tableLookup1D(table, 2, u, 0); }

// A scratch record whose every element is marked, to see which a block writes.
EquationScratch markedScratch() {
    // The mark serves two checks: a member the block leaves alone still holds -4321.5 afterwards,
    // and a block that reads a member nobody has set computes with an absurd number that shows up
    // in its results.
    EquationScratch s;
    s.fill(kSentinel);
    return s;
}

}  // namespace

// Mesh blocks of the gear subsystems.

TEST(RuveskMeshBlocks, AtStandstillTheGearTorqueIsTheStatesAlone) {
    // driven() only fills inputs and states. No equation has run yet, so each value the block
    // reads from an earlier block has to be placed by hand.
    PlantVector p = driven();
    p[plant::var::gear::needleDirection(plant::kGear3)] = 0.0;  // direction factor at w = 0
    p[plant::var::gearSynchronizerTorqueLag(plant::kGear3)] = 2.5;
    p[plant::var::gearMeshLossLag(plant::kGear3)] = 0.75;
    EquationScratch s = markedScratch();
    plant::meshOfSubsystem3(p.x(), s);
    // With the needle loss switched off by its zero direction factor, the torque is ratio times
    // synchronizer torque less the lagged mesh loss: 0.34426 · 2.5 − 0.75 ≈ 0.1107. The exact
    // comparison needs the same order of operations as the block.
    EXPECT_EQ(p[plant::var::gear::meshTorque(plant::kGear3)], 0.3442622950819672 * 2.5 - 0.75);
    p[plant::var::gear::needleDirection(plant::kGearLower1)] = 0.0;
    p[plant::var::gearSynchronizerTorqueLag(plant::kGearLower1)] = 2.5;
    // The lower gears also carry a stirring torque, which is subtracted from the synchronizer
    // torque before the ratio is applied: 0.25926 · (2.5 − 0.375) − 0.75 ≈ −0.1991. Taking it off
    // after the ratio would give a different number.
    p[plant::var::gear::stirringTorque(plant::kGearLower1)] = 0.375;
    p[plant::var::gearMeshLossLag(plant::kGearLower1)] = 0.75;
    plant::meshOfLower1(p.x(), s);
    EXPECT_EQ(p[plant::var::gear::meshTorque(plant::kGearLower1)], 0.25925925925925924 * (2.5 - 0.375) - 0.75);
}

// The force tables hold 0.001 rather than 0 at zero torque. This keeps the bearing shares above
// zero, so the directions later formed by dividing by a share have a divisor even with the plant
// at rest.
TEST(RuveskMeshBlocks, AtZeroTorqueEveryForceIsTheValueAtZero) {
    PlantVector p = atRest();
    EquationScratch s = markedScratch();
    p[plant::var::gear::needleSpeed(plant::kGear3)] = 0.0;
    p[plant::var::gear::needleDirection(plant::kGear3)] = 0.0;
    plant::meshOfSubsystem3(p.x(), s);
    EXPECT_EQ(p[plant::var::gear::meshTorque(plant::kGear3)], 0.0);
    EXPECT_EQ(p[plant::var::gear::tangentialForce(plant::kGear3)], 0.001);
    EXPECT_EQ(p[plant::var::gear::radialForce(plant::kGear3)], 0.001);
    EXPECT_EQ(p[plant::var::gear::axialForce(plant::kGear3)], 0.001);
    // The factor 0.090551642724 is 0.300918 squared, as in the magnitude sqrt(p² + c²·Ft²). With
    // all three forces at 0.001 the share comes to about 0.000698.
    EXPECT_EQ(p[plant::var::bRG_Taper1::shareSubsystem3],
              std::sqrt((0.32864 * 0.001 + 0.300918 * 0.001) * (0.32864 * 0.001 + 0.300918 * 0.001) +
                        0.090551642724 * 0.001 * 0.001));
}

TEST(RuveskMeshBlocks, ForcesFollowTheirTablesAndHoldBeyondTheirEnds) {
    struct Case {
        double torque;
        double atTable;  // where the force tables are read
    };
    // Two torques lie beyond the table ends and two inside them. 450 must give the forces at 300
    // and −1000 those at −300, while 120 and −37.5 are read where they stand.
    for (const Case c : {Case{450, 300}, Case{-1000, -300}, Case{120, 120}, Case{-37.5, -37.5}}) {
        PlantVector p = driven();
        EquationScratch s = markedScratch();
        p[plant::var::gear::needleDirection(plant::kGear3)] = 0.0;
        p[plant::var::gearSynchronizerTorqueLag(plant::kGear3)] = 0.0;
        // The mesh loss lag enters the torque with a minus sign, so storing −450 there, with the
        // other terms at 0, makes the torque exactly 450 without any rounding from the ratio.
        p[plant::var::gearMeshLossLag(plant::kGear3)] = -c.torque;  // T = r·(0 + 0) − p
        plant::meshOfSubsystem3(p.x(), s);
        // A fatal check, because the force comparisons below mean nothing if the block did not
        // arrive at the intended torque.
        ASSERT_EQ(p[plant::var::gear::meshTorque(plant::kGear3)], c.torque);
        EXPECT_EQ(p[plant::var::gear::tangentialForce(plant::kGear3)], T1(63, c.atTable)) << c.torque;
        EXPECT_EQ(p[plant::var::gear::radialForce(plant::kGear3)], T1(62, c.atTable)) << c.torque;
        EXPECT_EQ(p[plant::var::gear::axialForce(plant::kGear3)], T1(61, c.atTable)) << c.torque;
        EXPECT_GE(p[plant::var::gear::radialForce(plant::kGear3)], 0.0) << "Fr is a magnitude";
        // signbit also tells −0.0 from 0.0, so a force that lost its sign at a very small value
        // would still be noticed.
        EXPECT_EQ(std::signbit(p[plant::var::gear::tangentialForce(plant::kGear3)]), c.torque < 0)
            << "Ft takes the sign of T";
        EXPECT_EQ(std::signbit(p[plant::var::gear::axialForce(plant::kGear3)]), c.torque < 0)
            << "Fa takes the sign of T";
    }
}

// The needle loss is the sum of a load part, read at the tangential iterate, and a drag part, read
// at the rpm. Each half of the test sets one input to 0 and expects the other part alone to
// remain.
TEST(RuveskMeshBlocks, NoSpeedNoDragAndNoLoadNoLoadLoss) {
    PlantVector p = driven();
    EquationScratch s = markedScratch();
    p[plant::var::gear::needleSpeedRpm(plant::kGear3)] = 0.0;
    // The iterate is an input of this block and is not overwritten by it, so the value set here
    // still decides the load part when the block reads it.
    p[plant::var::gear::tangentialIterate(plant::kGear3)] = 1234.0;
    plant::meshOfSubsystem3(p.x(), s);
    EXPECT_GT(p[plant::var::gear::needleLoad(plant::kGear3)], 0.0);
    EXPECT_EQ(p[plant::var::gear::needleLoss(plant::kGear3)], p[plant::var::gear::needleLoad(plant::kGear3)])
        << "the drag map is 0 at 0 rpm";
    p[plant::var::gear::needleSpeedRpm(plant::kGear3)] = 2000.0;
    p[plant::var::gear::tangentialIterate(plant::kGear3)] = 0.0;
    plant::meshOfSubsystem3(p.x(), s);
    EXPECT_EQ(p[plant::var::gear::needleLoad(plant::kGear3)], 0.0);
    EXPECT_GT(p[plant::var::gear::needleLoss(plant::kGear3)], 0.0);
}

TEST(RuveskMeshBlocks, EachMemberWritesItsOwnVariablesAndScratchAndRepeatsItself) {
    // One row per block: the function, the complete list of variables it may write, and whether it
    // also leaves speed and viscosity in the scratch record. A variable newly written by a block
    // has to be added to its row, or the scan below reports it.
    struct Member {
        void (*block)(plant::Reals, EquationScratch&);
        std::vector<RealReference> writes;
        bool holdsSpeedAndViscosity = false;
    };
    // The rows differ on purpose. Subsystems 3 and 6 also write their share of bRG_Taper1 and the
    // needle speed of the next gear, 6 and 7 respectively; subsystem 7 writes neither. The lower
    // gears write no axial force.
    const Member members[] = {
        {plant::meshOfSubsystem3,
         {plant::var::bRG_Taper1::shareSubsystem3, plant::var::gear::radialForce(plant::kGear3),
          plant::var::gear::tangentialForce(plant::kGear3), plant::var::gear::needleLoad(plant::kGear3),
          plant::var::gear::needleLoss(plant::kGear3), plant::var::gear::meshTorque(plant::kGear3),
          plant::var::gear::axialForce(plant::kGear3), plant::var::gear::needleSpeed(plant::kGear6)}},
        {plant::meshOfSubsystem6,
         {plant::var::bRG_Taper1::shareSubsystem6, plant::var::gear::radialForce(plant::kGear6),
          plant::var::gear::tangentialForce(plant::kGear6), plant::var::gear::needleLoad(plant::kGear6),
          plant::var::gear::needleLoss(plant::kGear6), plant::var::gear::meshTorque(plant::kGear6),
          plant::var::gear::axialForce(plant::kGear6), plant::var::gear::needleSpeed(plant::kGear7)}},
        {plant::meshOfSubsystem7,
         {plant::var::gear::radialForce(plant::kGear7), plant::var::gear::tangentialForce(plant::kGear7),
          plant::var::gear::needleLoad(plant::kGear7), plant::var::gear::needleLoss(plant::kGear7),
          plant::var::gear::meshTorque(plant::kGear7), plant::var::gear::axialForce(plant::kGear7)},
         true},
        {plant::meshOfLower1,
         {plant::var::gear::radialForce(plant::kGearLower1), plant::var::gear::tangentialForce(plant::kGearLower1),
          plant::var::gear::needleLoad(plant::kGearLower1), plant::var::gear::needleLoss(plant::kGearLower1),
          plant::var::gear::meshTorque(plant::kGearLower1)}},
        {plant::meshOfLower2,
         {plant::var::gear::radialForce(plant::kGearLower2), plant::var::gear::tangentialForce(plant::kGearLower2),
          plant::var::gear::needleLoad(plant::kGearLower2), plant::var::gear::needleLoss(plant::kGearLower2),
          plant::var::gear::meshTorque(plant::kGearLower2)}},
        {plant::meshOfLower4,
         {plant::var::gear::radialForce(plant::kGearLower4), plant::var::gear::tangentialForce(plant::kGearLower4),
          plant::var::gear::needleLoad(plant::kGearLower4), plant::var::gear::needleLoss(plant::kGearLower4),
          plant::var::gear::meshTorque(plant::kGearLower4)}},
    };
    // The fully evaluated vector supplies the expected results: each block, run alone on a copy of
    // it, must reproduce the same bits.
    PlantVector start = driven();
    start.evaluate();
    ASSERT_FALSE(start.failed());
    for (const Member& m : members) {
        PlantVector p = start;
        // Overwriting the outputs first exposes both a write the block skips and a block that
        // reads one of its own outputs before computing it. The snapshot is taken after this
        // marking, so the marks count as the state before the call.
        for (RealReference k : m.writes) p[k] = kSentinel;
        const std::vector<double> before = p.reals;
        EquationScratch s = markedScratch();
        m.block(p.x(), s);
        // Scans the whole vector, not just the neighbourhood of the outputs, since a wrong
        // reference could land anywhere. Bits are compared because NaN is unequal to itself and
        // −0.0 equals 0.0 under ordinary comparison.
        for (size_t k = 0; k < p.reals.size(); ++k) {
            const bool listed = std::find(m.writes.begin(), m.writes.end(), realAt(k)) != m.writes.end();
            if (!listed) {
                EXPECT_EQ(bitsOf(p.reals[k]), bitsOf(before[k])) << m.writes.front() << " wrote " << realAt(k);
            }
        }
        for (RealReference k : m.writes) EXPECT_EQ(bitsOf(p[k]), bitsOf(start[k])) << k;
        // Of the scratch record, only the last mesh block hands on the speed and viscosity it read.
        EquationScratch expected = markedScratch();
        if (m.holdsSpeedAndViscosity) {
            // The later stirring and taper blocks take these two values from the record instead of
            // the vector, so the last upper mesh block has to leave them there.
            expected.heldViscosity = start[plant::kViscosity];
            expected.heldOutputSideSpeed = start[plant::kOutputSideSpeed];
        }
        EXPECT_EQ(s, expected) << m.writes.front();
        // The second call starts from the results of the first. Equal vectors and equal records
        // show that the block adds nothing onto its earlier outputs, so it can be repeated without
        // drift.
        const std::vector<double> once = p.reals;
        const EquationScratch scratchOnce = s;
        m.block(p.x(), s);
        EXPECT_EQ(once, p.reals);
        EXPECT_EQ(scratchOnce, s);
    }
}

// Last mesh blocks of the two output shafts.

TEST(RuveskLastMeshBlocks, AtZeroMeshTorqueTheForcesAreTheValueAtZero) {
    // Here the complete evaluation runs instead of single blocks: with both speeds and all states
    // at 0, the torque of both output gears must come out as exactly 0 through the whole chain.
    PlantVector p = atRest();
    p.evaluate();
    EXPECT_EQ(p[plant::var::gear_wLoss9::meshTorque], 0.0);
    EXPECT_EQ(p[plant::var::gear_wLoss9::tangentialForce], 0.001);
    EXPECT_EQ(p[plant::var::gear_wLoss9::radialForce], 0.001);
    EXPECT_EQ(p[plant::var::gear_wLoss9::axialForce], 0.001);
    // For this gear the axial term is subtracted from the radial one, unlike the shares of
    // subsystems 3 and 7. The in-plane part is 0.67085 · 0.001, and 0.753446568169 is 0.868013
    // squared, so the share is about 0.001097.
    const double inPlane = 0.868013 * 0.001 - 0.197163 * 0.001;
    EXPECT_EQ(p[plant::var::bRG_Taper1::shareLoss9], std::sqrt(inPlane * inPlane + 0.753446568169 * (0.001 * 0.001)));
    EXPECT_EQ(p[plant::var::gear_wLoss10::meshTorque], 0.0);
    EXPECT_EQ(p[plant::var::gear_wLoss10::tangentialForce], 0.001);
    EXPECT_EQ(p[plant::var::gear_wLoss10::radialForce], 0.001);
    EXPECT_EQ(p[plant::var::gear_wLoss10::axialForce], 0.001);
}

TEST(RuveskLastMeshBlocks, MeshTorquesBeyondTheTableEndsGiveTheEndForces) {
    for (double sign : {1.0, -1.0}) {
        PlantVector p = driven();
        // The full evaluation fills in everything the three blocks read. Only the two values
        // changed below then differ from a consistent operating point.
        p.evaluate();
        EquationScratch s = markedScratch();
        p[plant::var::gear::meshTorque(plant::kGear3)] = sign * 2000.0;  // 61/21 · 2000 is far beyond 1300
        p[plant::var::gearMeshLossLag(plant::kGear3)] = 0.0;
        // The comma operator runs the calls from left to right. The order matters: the share is
        // built from the forces, so the force block has to come before it.
        plant::meshOfSubsystem8(p.x(), s), plant::gearWLoss9MeshForces(p.x(), s), plant::taper1ShareOfGearWLoss9(p.x(), s);
        EXPECT_GT(sign * p[plant::var::gear_wLoss9::meshTorque], 1300.0);
        // The torque of about ±5810 is far outside the table, so the forces must equal those at
        // ±1300 instead of following the last slope outward.
        EXPECT_EQ(p[plant::var::gear_wLoss9::tangentialForce], T1(44, sign * 1300));
        EXPECT_EQ(p[plant::var::gear_wLoss9::radialForce], T1(43, sign * 1300));
        EXPECT_EQ(p[plant::var::gear_wLoss9::axialForce], T1(42, sign * 1300));
        EXPECT_EQ(std::signbit(p[plant::var::gear_wLoss9::tangentialForce]), sign < 0) << "Ft takes the sign of Tm";
        EXPECT_EQ(std::signbit(p[plant::var::gear_wLoss9::axialForce]), sign < 0) << "Fa takes the sign of Tm";
        EXPECT_GT(p[plant::var::gear_wLoss9::radialForce], 0.0);
        EXPECT_EQ(p[plant::var::gear::radialForce(plant::kGear8)], 0.0) << "gear_Subsystem8 has empty force tables";
        EXPECT_EQ(p[plant::var::gear::tangentialForce(plant::kGear8)], 0.0);
    }
}

TEST(RuveskLastMeshBlocks, WithoutShaftSpeedTheTaperDragDropsOut) {
    PlantVector p = driven();
    p[plant::kOutputSideSpeed] = 0.0;
    p.evaluate();
    EquationScratch s = markedScratch();
    // Taken from an evaluation with the bearing's ordinary loss. At zero speed the direction
    // factor is 0, so replacing that loss by 123 must leave the torque bit for bit unchanged.
    const double before = p[plant::var::gear_wLoss9::meshTorque];
    p[plant::var::bRG_Taper1::loss] = 123.0;  // drag of bRG_Taper1
    plant::meshOfSubsystem8(p.x(), s), plant::gearWLoss9MeshForces(p.x(), s), plant::taper1ShareOfGearWLoss9(p.x(), s);
    EXPECT_EQ(p[plant::var::gear_wLoss9::meshTorque], before);
    EXPECT_EQ(s.heldOutputSideSpeed, 0.0);
    EXPECT_EQ(s.heldViscosity, p[plant::kViscosity]);
    // Both products are handed on in the scratch record because bRG_Taper2 needs them too: the arm
    // term enters its in-plane part and the squared tangential force its magnitude.
    EXPECT_EQ(s.armTermLoss9, 0.197163 * p[plant::var::gear_wLoss9::axialForce]);
    EXPECT_EQ(s.loss9TangentialSquared, p[plant::var::gear_wLoss9::tangentialForce] * p[plant::var::gear_wLoss9::tangentialForce]);
}

// Radial loads of bRG_Taper1 and bRG_Taper2.

TEST(RuveskTaperRadialLoads, AnArcsineArgumentRoundedBeyondOneIsHeldAtOne) {
    PlantVector p = driven();
    p.evaluate();
    struct Case {
        double inPlane, magnitude, direction;
    };
    // The next double above 1, as rounding can produce when the in-plane part and the magnitude
    // are nearly equal. std::asin returns NaN for it, so the block has to limit the ratio to the
    // range from −1 to 1.
    const double above = std::nextafter(1.0, 2.0);
    // Besides both limits, the table covers an ordinary ratio, which the limiting must leave
    // untouched, and 0/0, which would be NaN if it were divided and must give direction 0 instead.
    for (const Case c : {Case{above, 1.0, std::numbers::pi / 2}, Case{-above, 1.0, -std::numbers::pi / 2},
                         Case{0.5, 1.0, std::asin(0.5)}, Case{0.0, 0.0, 0.0}}) {
        EquationScratch s = markedScratch();
        // The two parts of the ratio come by different ways: the in-plane part through the scratch
        // record, the magnitude through the variable vector. Both have to be set for a case to
        // take effect.
        s.taper1Loss9InPlane = c.inPlane;
        p[plant::var::bRG_Taper1::shareLoss9] = c.magnitude;
        plant::taper1SquaredLoad(p.x(), s);
        EXPECT_EQ(p[plant::var::bRG_Taper1::loss9Direction], c.direction) << c.inPlane << " " << c.magnitude;
        EXPECT_FALSE(std::isnan(s.taper1SquaredLoad));
    }
    // A limit built from comparisons can turn NaN into one of its bounds, which would hide a
    // failed evaluation behind a plausible angle. The NaN must therefore pass through the
    // limiting.
    EquationScratch s = markedScratch();
    s.taper1Loss9InPlane = kNaN;
    p[plant::var::bRG_Taper1::shareLoss9] = 1.0;
    plant::taper1SquaredLoad(p.x(), s);
    EXPECT_TRUE(std::isnan(p[plant::var::bRG_Taper1::loss9Direction])) << "NaN stays NaN and fails at the guard";
}

TEST(RuveskTaperRadialLoads, AGroupWithoutLoadHasDirectionZero) {
    PlantVector p = driven();
    // Shares and forces are both cleared, so that the group's in-plane sum and its magnitude sum
    // are 0 together. Its direction is their quotient, which would otherwise be 0/0.
    for (RealReference k : {plant::var::bRG_Taper1::shareSubsystem3, plant::var::bRG_Taper1::shareSubsystem6,
                  plant::var::bRG_Taper1::shareSubsystem7, plant::var::bRG_Taper2::shareSubsystem3,
                  plant::var::bRG_Taper2::shareSubsystem6, plant::var::bRG_Taper2::shareSubsystem7,
                  plant::var::gear::radialForce(plant::kGear3), plant::var::gear::tangentialForce(plant::kGear3),
                  plant::var::gear::axialForce(plant::kGear3), plant::var::gear::radialForce(plant::kGear6),
                  plant::var::gear::tangentialForce(plant::kGear6), plant::var::gear::axialForce(plant::kGear6),
                  plant::var::gear::radialForce(plant::kGear7), plant::var::gear::tangentialForce(plant::kGear7),
                  plant::var::gear::axialForce(plant::kGear7)})
        p[k] = 0.0;
    EquationScratch s = markedScratch();
    s.taper1Loss9InPlane = 0.6;  // the gear_wLoss9 share: in-plane 0.6 of magnitude 1
    p[plant::var::bRG_Taper1::shareLoss9] = 1.0;
    // With group magnitude G = 0 and gear share S = 1, the squared load S² + G² − 2·G·S·cos(…)
    // leaves 1, whatever the angle of the cosine is.
    plant::taper1SquaredLoad(p.x(), s);
    EXPECT_EQ(p[plant::var::bRG_Taper1::groupDirection], 0.0);
    EXPECT_EQ(s.taper1SquaredLoad, 1.0) << "the law of cosines gives the share alone";
    s.armTermLoss9 = 0.6;  // in-plane part of the bRG_Taper2 share, with Ft9² = 0.64: magnitude 1
    // Dividing by 0.017420568169 cancels the block's multiplication by that squared coefficient,
    // which leaves 0.64 for the tangential part up to rounding.
    s.loss9TangentialSquared = 0.64 / 0.017420568169;
    // taper1RadialLoad takes the root of the squared load that the earlier call left in the
    // record, so it depends on that call. It also receives the derivatives, since it feeds a lag.
    plant::taper1RadialLoad(p.x(), p.der(), s), plant::taper2SquaredLoad(p.x(), s);
    EXPECT_EQ(p[plant::var::bRG_Taper1::radialLoad], 1.0);
    EXPECT_EQ(p[plant::var::bRG_Taper2::groupDirection], 0.0);
    // The share is itself a root, and squaring it again can differ in the last digits from the sum
    // the root was taken of, hence a tolerance instead of equality.
    EXPECT_NEAR(s.taper2SquaredLoad, p[plant::var::bRG_Taper2::shareLoss9] * p[plant::var::bRG_Taper2::shareLoss9], 1e-15);
    EXPECT_EQ(plant::kBearingLoadLagRate, 20.0);
}

TEST(RuveskTaperRadialLoads, LagsStopWhereTheirStatesHaveArrived) {
    PlantVector p = driven();
    p.evaluate();
    // A lag's derivative is its rate times the distance from the state to its target. Putting the
    // state on the target must give exactly 0, not a small remainder.
    p[plant::var::bearingLoadLag1] = p[plant::var::bRG_Taper1::radialLoad];
    p[plant::var::sealRingInputLag] = p[plant::var::sealRingInput];
    p.evaluate();
    EXPECT_EQ(p.derivativeOf(plant::var::bearingLoadLag1), 0.0);
    EXPECT_EQ(p.derivativeOf(plant::var::sealRingInputLag), 0.0);
    // A distance of 0.25 with a derivative of 25 fixes the rate of this lag at 100 per second,
    // five times the rate of 20 used for the bearing loads.
    p[plant::var::sealRingInputLag] = p[plant::var::sealRingInput] - 0.25;
    p.evaluate();
    EXPECT_EQ(p.derivativeOf(plant::var::sealRingInputLag), 25.0);
}

// The taper pair bRG_Taper1/bRG_Taper2 and the drag of bRG_Taper3/bRG_Taper4.

TEST(RuveskTaperPair, WithoutForcesBothAxialLoadsAreThePreload) {
    // The inputs cover both signs, zero and a large value, since the preload is linear in the
    // input: 1 gives 29895.7029, −2.5 gives 30154.0239 and 300 gives 7827.7089.
    for (double u : {1.0, 0.0, -2.5, 300.0}) {
        PlantVector p = driven();
        for (RealReference k : {plant::var::bRG_Taper1::radialLoad, plant::var::gear_wLoss9::axialForce,
                      plant::var::gear::axialForce(plant::kGear6), plant::var::gear::axialForce(plant::kGear3),
                      plant::var::gear::axialForce(plant::kGear7)})
            p[k] = 0.0;
        p[plant::var::preloadInput] = u;
        EquationScratch s = markedScratch();
        // The block takes the radial load of bRG_Taper2 as a square from the record and draws the
        // root itself. With it at 0, both induced forces and the net axial force vanish, and every
        // case of the smoothed rule reduces to the preload.
        s.taper2SquaredLoad = 0.0;
        plant::upperTaperPairAxialLoads(p.x(), p.der(), s);
        const double preload = 29969.5089 - 73.806 * u;
        EXPECT_EQ(p[plant::var::bRG_Taper2::radialLoad], 0.0);
        EXPECT_NEAR(p[plant::var::bRG_Taper1::axialLoad], preload, 1e-11) << u;
        EXPECT_NEAR(p[plant::var::bRG_Taper2::axialLoad], preload, 1e-11) << u;
        EXPECT_EQ(plant::kBearingLoadLagRate, 20.0);
    }
}

TEST(RuveskTaperPair, ALargeNetAxialForceGoesToOneBearing) {
    const double P = 29969.5089 - 73.806;
    PlantVector p = driven();
    p[plant::var::preloadInput] = 1.0;
    // Clearing the three other axial forces leaves that of gear_wLoss9 as the whole net force K,
    // so K can be set directly in the loop.
    for (RealReference k : {plant::var::gear::axialForce(plant::kGear6), plant::var::gear::axialForce(plant::kGear3),
                  plant::var::gear::axialForce(plant::kGear7)})
        p[k] = 0.0;
    // Positive K with i1 > i2: P + i1 and P + i1 + K. Negative K with i1 > i2 + |K|: P + i1 and P + i1 − |K|.
    for (double k : {1e4, -1e4}) {
        // The loads are chosen so far from the switching points that the tanh switches saturate
        // and a single case remains. For K = 1e4, i1 ≈ 941.03 exceeds i2 ≈ 313.68, giving about
        // 30836.73 and 40836.73. For K = −1e4, i1 ≈ 31367.63 exceeds |K|, giving about 61263.33
        // and 51263.33.
        const double fr1 = k > 0 ? 3000.0 : 1e5, fr2 = k > 0 ? 1000.0 : 0.0;
        // The factor is 1/(2Y) of the induced force Fr/(2Y), which corresponds to Y = 1.594.
        const double i1 = 0.3136762860727729 * fr1;
        p[plant::var::gear_wLoss9::axialForce] = k;
        p[plant::var::bRG_Taper1::radialLoad] = fr1;
        EquationScratch s = markedScratch();
        // Squared because the block expects the value before the root: 1000 is passed as 1e6.
        s.taper2SquaredLoad = fr2 * fr2;
        plant::upperTaperPairAxialLoads(p.x(), p.der(), s);
        EXPECT_NEAR(p[plant::var::bRG_Taper1::axialLoad], P + i1, 1e-9) << k;
        EXPECT_NEAR(p[plant::var::bRG_Taper2::axialLoad], P + i1 + k, 1e-9) << k;
    }
}

TEST(RuveskTaperPair, LagsStopWhereTheirStatesHaveArrived) {
    PlantVector p = driven();
    p.evaluate();
    EquationScratch s = markedScratch();
    // evaluate() does not hand out its scratch record, so the squared load is rebuilt from the
    // result. In binary floating point the root of a rounded square returns the original number,
    // short of overflow or underflow, so repeated calls keep the radial load and the derivative
    // can be exactly 0.
    s.taper2SquaredLoad = p[plant::var::bRG_Taper2::radialLoad] * p[plant::var::bRG_Taper2::radialLoad];
    plant::upperTaperPairAxialLoads(p.x(), p.der(), s);
    p[plant::var::bearingLoadLag2] = p[plant::var::bRG_Taper2::radialLoad];
    p[plant::var::bearingLoadLag3] = p[plant::var::bRG_Taper1::axialLoad];
    s.taper2SquaredLoad = p[plant::var::bRG_Taper2::radialLoad] * p[plant::var::bRG_Taper2::radialLoad];
    plant::upperTaperPairAxialLoads(p.x(), p.der(), s);
    EXPECT_EQ(p.derivativeOf(plant::var::bearingLoadLag2), 0.0);
    EXPECT_EQ(p.derivativeOf(plant::var::bearingLoadLag3), 0.0);
    p[plant::var::bearingLoadLag4] = p[plant::var::bRG_Taper2::axialLoad];
    plant::upperTaperPairAxialLoads(p.x(), p.der(), s);
    EXPECT_EQ(p.derivativeOf(plant::var::bearingLoadLag4), 0.0);
    // Half a unit below the target at the rate of 20 gives 10. Subtracting 0.5 from a load of this
    // size is exact in a double, so equality can be required.
    p[plant::var::bearingLoadLag4] = p[plant::var::bRG_Taper2::axialLoad] - 0.5;
    plant::upperTaperPairAxialLoads(p.x(), p.der(), s);
    EXPECT_EQ(p.derivativeOf(plant::var::bearingLoadLag4), 10.0);
}

TEST(RuveskTaperPair, WithoutShaftSpeedTheSignedTaper3DragIsZero) {
    // The direction factor removes the loss from the torque at standstill, but the loss variable
    // itself keeps its load part plus the drag read at 0 rpm. The test checks the two separately.
    PlantVector p = driven();
    p[plant::kOutputSideSpeed] = 0.0;
    p.evaluate();
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(p[plant::var::bRG_Taper3::torque], 0.0);
    EXPECT_EQ(p[plant::var::bRG_Taper3::loss],
              p[plant::var::bRG_Taper3::load] + tableLookup2D(22, p[plant::kViscosity], 0.0, 0, 0));
    // The same vector is evaluated again at positive speed to show the sign: the torque is then
    // the full loss with a plus sign.
    p[plant::kOutputSideSpeed] = 20.0;
    p.evaluate();
    EXPECT_EQ(p[plant::var::bRG_Taper3::torque], p[plant::var::bRG_Taper3::loss])
        << "positive speed: factor −1, negated";
    EXPECT_EQ(p[plant::var::bRG_Taper4::loss],
              tableLookup2D(24, p[plant::kViscosity], p[plant::var::bRG_Taper4::speedRpm], 0, 0) +
                  p[plant::var::bRG_Taper4::load]);
}

// Stirring of the lower gears and the needle-bearing speeds.

TEST(RuveskStirring, AGearAtStandstillHasNoTorque) {
    PlantVector p = driven();
    // Both input shafts stop while outputSideSpeed stays at 20. The lower gears' stirring follows
    // the input shafts, so drag, direction factor and torque must all be 0 even though the output
    // side still turns.
    p[plant::var::inputShaft1W] = 0.0;
    p[plant::var::inputShaft2W] = 0.0;
    p.evaluate();
    for (RealReference k :
         {plant::var::gear::stirringDrag(plant::kGearLower1), plant::var::gear::stirringDirection(plant::kGearLower1),
          plant::var::gear::stirringTorque(plant::kGearLower1), plant::var::gear::stirringDrag(plant::kGearLower2),
          plant::var::gear::stirringDirection(plant::kGearLower2), plant::var::gear::stirringTorque(plant::kGearLower2),
          plant::var::gear::stirringDrag(plant::kGearLower4), plant::var::gear::stirringDirection(plant::kGearLower4),
          plant::var::gear::stirringTorque(plant::kGearLower4), plant::var::gear::stirringDrag(plant::kGearLower5),
          plant::var::gear::stirringDirection(plant::kGearLower5),
          plant::var::gear::stirringTorque(plant::kGearLower5)})
        EXPECT_EQ(p[k], 0.0) << k;
}

TEST(RuveskStirring, TheTorqueOpposesTheGearSpeed) {
    // The pairs near zero and far from it show that the direction factor is already a full ±1 at
    // 0.05, with no gradual transition between that speed and 80.
    for (double speed : {0.05, 80.0, -0.05, -80.0}) {
        PlantVector p = driven();
        p[plant::var::inputShaft1W] = speed;
        p[plant::var::inputShaft2W] = speed;
        p.evaluate();
        const double factor = speed > 0 ? -1.0 : 1.0;
        // The loop names just the drag of each gear and reaches the other two by position, so it
        // relies on direction factor and torque standing directly after the drag in the variable
        // vector.
        for (RealReference drag :
             {plant::var::gear::stirringDrag(plant::kGearLower1), plant::var::gear::stirringDrag(plant::kGearLower2),
              plant::var::gear::stirringDrag(plant::kGearLower4), plant::var::gear::stirringDrag(plant::kGearLower5)}) {
            // The direction factor and the torque follow the drag.
            EXPECT_EQ(p[positions::Member(drag, 1)], factor) << drag;
            EXPECT_EQ(p[positions::Member(drag, 2)], factor * p[drag]) << drag;
            // The drag is a magnitude; the sign of the torque comes from the direction factor
            // alone.
            EXPECT_GE(p[drag], 0.0) << drag;
        }
    }
}

TEST(RuveskStirring, BeyondTheLastSpeedNodeTheDragHolds) {
    PlantVector p = driven();
    p.evaluate();
    EquationScratch s = markedScratch();
    // The stirring blocks read the viscosity from the record, where the last upper mesh block
    // normally puts it. Without this line the lookup would use the marker value −4321.5.
    s.heldViscosity = p[plant::kViscosity];
    p[plant::var::gear::stirringSpeedRpm(plant::kGearLower1)] = 10001.0;
    plant::stirringOfLower1(p.x(), s);
    const double atEnd = p[plant::var::gear::stirringDrag(plant::kGearLower1)];
    p[plant::var::gear::stirringSpeedRpm(plant::kGearLower1)] = 25000.0;
    plant::stirringOfLower1(p.x(), s);
    EXPECT_NEAR(p[plant::var::gear::stirringDrag(plant::kGearLower1)], atEnd, 1e-10 * atEnd)
        << "the last two rows are equal: flat up to rounding";
    EXPECT_GT(atEnd, 0.0);
    // The block also leaves the speed of its gear in the record for the last stirring block:
    // 0.25926 · 61.5 ≈ 15.944.
    EXPECT_EQ(s.lowerGear1Speed, 0.25925925925925924 * p[plant::var::inputShaft2W]);
}

TEST(RuveskStirring, TheLastMemberFormsTheFirstLowerBearingSpeed) {
    PlantVector p = driven();
    EquationScratch s = markedScratch();
    // These three record entries stand in for the preceding blocks: speed and viscosity come from
    // the mesh block of subsystem 7, the gear speed from stirringOfLower1. stirringOfLower5 thus
    // depends on both having run before it.
    s.heldOutputSideSpeed = p[plant::kOutputSideSpeed];
    s.heldViscosity = p[plant::kViscosity];
    s.lowerGear1Speed = 0.25925925925925924 * p[plant::var::inputShaft2W];
    p[plant::var::gear::stirringSpeedRpm(plant::kGearLower5)] = 10.946754622418167 * p[plant::var::inputShaft2W];
    plant::stirringOfLower5(p.x(), s);
    // The lower shaft speed is 4.13333 · 20 ≈ 82.667. Less the gear speed of about 15.944, this
    // leaves a needle speed of about 66.722 for the first lower bearing.
    EXPECT_EQ(s.lowerShaftSpeed, 4.133333333333334 * 20.0);
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower1)],
              4.133333333333334 * 20.0 - 0.25925925925925924 * p[plant::var::inputShaft2W]);
    // This block takes no scratch record and works from the vector alone: −0.34426 · 61.5 +
    // 2.38462 · 20 ≈ 26.520.
    plant::needleSpeedOfSubsystem3(p.x());
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGear3)],
              (-0.3442622950819672) * p[plant::var::inputShaft2W] + 2.3846153846153846 * 20.0);
}

// bRG_Taper1 and bRG_Taper2 losses.

TEST(RuveskTaperBearings, TheTaper2DragFollowsTheGearSideSpeed) {
    struct Case {
        double speed;   // outputSideSpeed
        double factor;  // of bRG_Taper2's loss in its torque
    };
    // The speed 0.001 beside ±1 shows that the factor jumps to its full value as soon as the shaft
    // turns; only a speed of exactly 0 removes the loss from the torque.
    for (const Case c : {Case{0.0, 0.0}, Case{1.0, 1.0}, Case{-1.0, -1.0}, Case{0.001, 1.0}}) {
        PlantVector p = driven();
        p[plant::kOutputSideSpeed] = c.speed;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        EXPECT_EQ(p[plant::var::bRG_Taper2::torque], c.factor * p[plant::var::bRG_Taper2::loss]) << c.speed;
        // With the output side at rest, its part of the relative speed drops out and the input
        // shaft's part remains, about 44.71 here.
        if (c.speed == 0.0) {
            EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGear8)],
                      0.32275132275132273 * p[plant::var::inputShaft1W]);
        }
        // Written out with the block's order of operations, since the comparison is exact. The
        // factor 0.0039476089 is 0.06283 squared, the coefficient of the radial force.
        EXPECT_EQ(p[plant::var::bRG_Taper1::shareSubsystem7],
                  std::sqrt((0.06283 * p[plant::var::gear::radialForce(plant::kGear7)] +
                             0.21361 * p[plant::var::gear::axialForce(plant::kGear7)]) *
                                (0.06283 * p[plant::var::gear::radialForce(plant::kGear7)] +
                                 0.21361 * p[plant::var::gear::axialForce(plant::kGear7)]) +
                            0.0039476089 * p[plant::var::gear::tangentialForce(plant::kGear7)] *
                                p[plant::var::gear::tangentialForce(plant::kGear7)]));
        EXPECT_EQ(p[plant::var::bRG_Taper1::loss],
                  tableLookup2D(18, p[plant::kViscosity], p[plant::var::bRG_Taper1::speedRpm], 0, 0) +
                      p[plant::var::bRG_Taper1::load]);
        // The load part is read at the lagged radial and axial loads, states 1 and 3, not at the
        // loads computed in the same evaluation. Their magnitudes are used, so a lag that has
        // become negative still reads the table on its positive side.
        EXPECT_EQ(p[plant::var::bRG_Taper1::load], tableLookup2D(19, std::fabs(p[plant::var::bearingLoadLag1]),
                                                                 std::fabs(p[plant::var::bearingLoadLag3]), 0, 0));
    }
}
