// The synchronizer chain and the gear-loss maps on full variable vectors with the plant's catalogue: the synchronizer chain, the gear
// loss maps and their lags, the reduction over the viscosity, the limiters, the derivative check, and what
// the stretch writes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "clutches.h"
#include "gear_losses.h"
#include "loss_map_reduction.h"
#include "plant_names.h"
#include "plant_vector.h"
#include "simulation_status.h"

using namespace ruvesk_test;
using plant::EquationScratch;

namespace {

// The six slices of gear_Subsystem3's synchronizer map, which the reduction tests fill.
constexpr RealReference kGear3Slices = plant::var::gear::firstSynchronizerSlice(plant::kGear3);

// Looks a table up directly by its id, past the ids stored in the plant's vector, so an expected
// value does not depend on the code under test having picked the right table.
double T2(int table, double u1, double u2) { return tableLookup2D(table, u1, u2, 0, 0); }

// A scratch whose entries all hold the sentinel. A step that reads an entry nobody has set then
// works with a conspicuous number instead of a plausible zero.
EquationScratch markedScratch() {
    EquationScratch s;
    s.fill(kSentinel);
    return s;
}

// The scratch as the input shafts leave it.
EquationScratch entryScratch(PlantVector& p) {
    // Only the output-side speed and the two shaft speeds are set here. The shaft speeds are
    // magnitudes in rpm, so the sign of rotation has to come from the vector itself.
    EquationScratch s = markedScratch();
    s.heldOutputSideSpeed = p[plant::kOutputSideSpeed];
    s.inputShaft1Rpm = std::fabs(9.54929658551372 * p[plant::var::inputShaft1W]);
    s.inputShaft2Rpm = std::fabs(9.54929658551372 * p[plant::var::inputShaft2W]);
    return s;
}

// The clutch capacity lags and the input shafts' angles, then the synchronizers and the gear losses.
void runChain(PlantVector& p) {
    // The scratch is built from the vector before any step runs, so the speeds in it are those the
    // caller set. A test must therefore finish changing speeds before it calls runChain.
    EquationScratch s = entryScratch(p);
    // The two capacity lags and the angles write derivatives, and the long evaluation follows with
    // the prepared scratch. Tests that need a single step call that step directly and have to
    // supply by hand what earlier steps would have left.
    for (const plant::Clutch& c : {plant::kClutch1, plant::kClutch2}) plant::capacityLag(c, p.x(), p.der());
    plant::inputShaftAngles(p.x(), p.der());
    plant::evaluateSynchronizersAndGearLosses(p.x(), p.der(), s);
}

// 30/π worked out apart from the literal the equations use.
const double kRpm = 30.0 / 3.14159265358979323846;

}  // namespace

// Reduction over the viscosity and the limiters.

TEST(RuveskLossMapReduction, RelationsPickTheSliceWhateverTheViscosity) {
    // The two relations are stored as doubles and act as flags: lower selects the first slice,
    // upper the last, and with neither set the value is interpolated over the viscosity.
    struct Case {
        double lower, upper, viscosity;
        double expected;  // slice values are 10, 20, ..., 60
    };
    // The viscosity 1.0e-5 lies between the second node, 8.2e-6, and the third, 1.12e-5. It is
    // 1.8e-6 into a segment of 3.0e-6, a fraction of 0.6, so the value is 20 + 10 * 0.6 = 26.
    const double kMid = 20 + 10 * (1.0e-5 - 8.2e-6) / (1.12e-5 - 8.2e-6);
    // Lower wins when both flags are set, and a set flag overrides a viscosity that belongs
    // elsewhere, as 1e-4 with lower set still gives 10. NaN and 0.5 do not count as set: both such
    // cases interpolate, and at the third node 1.12e-5 that gives 30.
    for (const Case c : {Case{1, 1, 3e-5, 10}, Case{1, 0, 1e-4, 10}, Case{0, 1, 1e-6, 60}, Case{kNaN, 0, 1.12e-5, 30},
                         Case{0.5, kNaN, 1.12e-5, 30}, Case{0, 0, 1.0e-5, kMid}}) {
        PlantVector p;
        for (int j = 0; j < 6; ++j) p[positions::Member(kGear3Slices, j)] = 10.0 * (j + 1);
        p[plant::kRelationLowerValue] = c.lower;
        p[plant::kRelationUpperValue] = c.upper;
        p[plant::kViscosity] = c.viscosity;
        // With the start values of the node parameters both axes must agree, so one expected value
        // serves for the two.
        for (auto axis : {plant::ViscosityAxis::fixed, plant::ViscosityAxis::parameters})
            EXPECT_NEAR(plant::reducedMapValue(p.x(), kGear3Slices, axis), c.expected, 1e-12)
                << c.lower << " " << c.upper << " " << c.viscosity;
    }
}

// With both relations 0 the reduction does not clamp at the ends but continues the line of the
// nearest segment, which matters while a relation has not yet followed the viscosity.
TEST(RuveskLossMapReduction, BeyondTheEndNodesTheEndSegmentsExtend) {
    PlantVector p;
    for (int j = 0; j < 6; ++j) p[positions::Member(kGear3Slices, j)] = 10.0 * (j + 1);
    p[plant::kRelationLowerValue] = 0;
    p[plant::kRelationUpperValue] = 0;
    // The first segment rises from 10 to 20 and ends at 8.2e-6. One spacing of 1.5e-6 below its
    // start at 6.7e-6 the line reaches 10 - 10 = 0.
    p[plant::kViscosity] = 5.2e-6;  // one node spacing of the first segment below the first node
    EXPECT_NEAR(plant::reducedMapValue(p.x(), kGear3Slices, plant::ViscosityAxis::fixed), 0.0, 1e-12);
    // One spacing of the last segment, 3.47e-5, beyond its end continues the line from 60 to 70.
    p[plant::kViscosity] = 6.59e-5 + (6.59e-5 - 3.12e-5);
    EXPECT_NEAR(plant::reducedMapValue(p.x(), kGear3Slices, plant::ViscosityAxis::fixed), 70.0, 1e-9);
}

// The viscosity nodes exist twice, as fixed numbers and as parameters in the vector. Moving a
// parameter must shift the result on the parameter axis and leave the fixed axis alone.
TEST(RuveskLossMapReduction, TheParametersMoveOnlyTheirAxis) {
    PlantVector p;
    for (int j = 0; j < 6; ++j) p[positions::Member(kGear3Slices, j)] = 10.0 * (j + 1);
    p[plant::kRelationLowerValue] = 0;
    p[plant::kRelationUpperValue] = 0;
    p[plant::kViscosity] = 1.12e-5;
    p[positions::Member(plant::kFirstViscosityNode, 1)] =
        1.5e-5;  // third node moved above the viscosity: it now lies in the second segment
    // On the fixed axis the viscosity sits exactly on the third node, so the slice value 30 comes
    // back without rounding and an exact comparison holds.
    EXPECT_EQ(plant::reducedMapValue(p.x(), kGear3Slices, plant::ViscosityAxis::fixed), 30.0);
    // The second segment now runs from 8.2e-6 to 1.5e-5. The viscosity is 3.0e-6 into its 6.8e-6,
    // which gives 20 + 10 * 0.441, about 24.41.
    EXPECT_NEAR(plant::reducedMapValue(p.x(), kGear3Slices, plant::ViscosityAxis::parameters),
                20 + 10 * (1.12e-5 - 8.2e-6) / (1.5e-5 - 8.2e-6), 1e-12);
}

// Nodes that do not increase are reported through the simulation status, and the returned value is
// a finite 0. A caller cannot recognise this failure from the number, and the derivative check
// would not see it either.
TEST(RuveskLossMapReduction, NodesOutOfOrderReportTheAssertionAndGiveZero) {
    PlantVector p;
    for (int j = 0; j < 6; ++j) p[positions::Member(kGear3Slices, j)] = 10.0 * (j + 1);
    p[plant::kRelationLowerValue] = 0;
    p[plant::kRelationUpperValue] = 0;
    p[plant::kViscosity] = 7.5e-5;             // beyond the last node, before the event that flips the upper relation
    // The parameters cover the second to fifth nodes, so index 3 is the fifth. At 7e-5 it passes
    // the last node, which stays at 6.59e-5.
    p[positions::Member(plant::kFirstViscosityNode, 3)] = 7e-5;  // the last segment runs downwards
    // The status outlives a single call, so it is cleared first to make sure that the error found
    // below comes from this reduction.
    clearSimulationStatus();
    EXPECT_EQ(plant::reducedMapValue(p.x(), kGear3Slices, plant::ViscosityAxis::parameters), 0.0);
    EXPECT_EQ(currentStatus().code, kStatusError);
    EXPECT_EQ(std::string(currentStatus().message),
              "Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
              "Abscissa table vector values must be increasing");
    // Cleared again, so that the status still being Ok at the end shows that the fixed axis raised
    // nothing itself.
    clearSimulationStatus();
    // The fixed axis extrapolates its last segment: 4.38e-5 past the fifth node over a spacing of
    // 3.47e-5 gives 50 + 12.62, about 62.62.
    EXPECT_NEAR(plant::reducedMapValue(p.x(), kGear3Slices, plant::ViscosityAxis::fixed),
                50 + 10 * (7.5e-5 - 3.12e-5) / (6.59e-5 - 3.12e-5), 1e-12)
        << "the synchronizer axis does not see the parameters";
    EXPECT_EQ(currentStatus().code, kStatusOk);
}

// The loss is limited to 0..1000 and the speed to 1e-6..10000 rpm. The speed's lower bound is
// above zero because the limited speed is a divisor in the direction factor.
TEST(RuveskLossMapReduction, LimitersTakeTheirBoundsAndPassNaN) {
    struct Case {
        double v, loss, speed;
    };
    // Each value goes through both limiters, so one input can pass one and hit the other: 1200
    // becomes a loss of 1000 but stays a speed of 1200, and 5e-7 stays a loss but is raised to
    // 1e-6 as a speed.
    for (const Case c : {Case{1200, 1000, 1200}, Case{-5, 0, 1e-6}, Case{0, 0, 1e-6}, Case{1000, 1000, 1000},
                         Case{5e-7, 5e-7, 1e-6}, Case{20000, 1000, 10000}, Case{kInf, 1000, 10000},
                         Case{-kInf, 0, 1e-6}}) {
        EXPECT_EQ(plant::limitedLoss(c.v), c.loss) << c.v;
        EXPECT_EQ(plant::limitedSpeedRpm(c.v), c.speed) << c.v;
    }
    // NaN has to come through the limiters unchanged. If one of the bounds replaced it, the
    // derivative check at the end of an evaluation would no longer see the failure.
    EXPECT_TRUE(std::isnan(plant::limitedLoss(kNaN)));
    EXPECT_TRUE(std::isnan(plant::limitedSpeedRpm(kNaN)));
    // Negative zero keeps its sign here, unlike with std::fabs. The bits are compared because -0.0
    // == 0.0 would hide the difference.
    EXPECT_EQ(bitsOf(plant::magnitude(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(plant::magnitude(-2.5), 2.5);
}

// Synchronizers.

TEST(RuveskSynchronizers, DirectionIsTheNegatedSignWithABandOfATenthRadPerSecond) {
    struct Case {
        double difference, factor;
    };
    // The factor is -difference / 0.1, held within -1..1. So 0.05 gives -0.5, -0.025 gives 0.25,
    // and from a magnitude of 0.1 on it is a full -1 or 1.
    for (const Case c : {Case{0.0, 0.0}, Case{0.1, -1}, Case{0.25, -1}, Case{-0.1, 1}, Case{-3, 1}, Case{0.05, -0.5},
                         Case{-0.025, 0.25}}) {
        PlantVector p = driven();
        p[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)] = c.difference;
        p[plant::var::gear::synchronizerDrag(plant::kGear3)] = 7.0;
        // The evaluation alternates between ending one synchronizer and beginning the next, and
        // the pair is run here the same way. The expectations on gear 3 therefore also show that
        // beginning gear 6 leaves its results alone.
        plant::endSynchronizer(plant::kGear3, p.x(), p.der()), plant::beginSynchronizer(plant::kGear6, p.x(), p[plant::kOutputSideSpeed]);
        EXPECT_NEAR(p[plant::var::gear::synchronizerDirection(plant::kGear3)], c.factor, 1e-12) << c.difference;
        EXPECT_NEAR(p[plant::var::gear::synchronizerTorque(plant::kGear3)], 7.0 * c.factor, 1e-11) << c.difference;
        // The tolerance above would accept a tiny leftover torque, so the zero case is compared
        // exactly. EXPECT_EQ takes -0.0 as equal to 0.0.
        if (c.difference == 0) {
            EXPECT_EQ(p[plant::var::gear::synchronizerTorque(plant::kGear3)], 0.0)
                << "no torque at zero speed difference";
        }
    }
}

// With the output side at rest the speed difference reduces to the input shaft's term, ratio times
// shaft speed. Gears 3 and 7 take it from shaft 2, gears 6 and 8 from shaft 1, and gear 8 alone
// adds it instead of subtracting it.
TEST(RuveskSynchronizers, OnlySynchronizerFourAddsItsShaftTerm) {
    PlantVector p = atRest();
    // Different speeds on the two shafts make a mix-up of the shafts visible, not just a wrong
    // ratio.
    p[plant::var::inputShaft1W] = 3.0;
    p[plant::var::inputShaft2W] = 2.0;
    EquationScratch s = markedScratch();
    s.heldOutputSideSpeed = 0.0;
    plant::beginSynchronizer(plant::kGear3, p.x(), s.heldOutputSideSpeed);
    EXPECT_EQ(p[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)], -(21.0 / 61) * 2.0);
    // The synchronizers are worked through in the order 3, 6, 7, 8, each one ended before the next
    // begins, as in a full evaluation.
    plant::endSynchronizer(plant::kGear3, p.x(), p.der()), plant::beginSynchronizer(plant::kGear6, p.x(), p[plant::kOutputSideSpeed]);
    EXPECT_EQ(p[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)], -(37.0 / 43) * 3.0);
    plant::endSynchronizer(plant::kGear6, p.x(), p.der()), plant::beginSynchronizer(plant::kGear7, p.x(), p[plant::kOutputSideSpeed]);
    EXPECT_EQ(p[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)], -(47.0 / 44) * 2.0);
    plant::endSynchronizer(plant::kGear7, p.x(), p.der()), plant::beginSynchronizer(plant::kGear8, p.x(), p[plant::kOutputSideSpeed]);
    EXPECT_EQ(p[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)], (61.0 / 189) * 3.0);
    // The stored difference is in rad/s while the tables take rpm: (61 / 189) * 3 is about 0.968
    // rad/s, or 9.25 rpm. Passing the stored value straight on would read the wrong column.
    const double slipRpm = 9.54929658551372 * p[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)];
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(p[positions::Member(plant::var::gear::firstSynchronizerSlice(plant::kGear8), j)],
                  plant::lookup2D(p.x(), positions::Member(plant::table_id::gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1, j),
                                  p[plant::var::gear::synchronizerSpeedRpm(plant::kGear8)], slipRpm))
            << "the speed difference in rpm is the slices' column argument, slice " << j;
}

TEST(RuveskSynchronizers, TheFirstBlockLagsTheClutchesAndDifferentiatesTheAngles) {
    PlantVector p = driven();
    // The capacities follow their commands at 100 per second: 100 * (320 - 20) = 30000 for the
    // first clutch and 100 * (0 - 4) = -400 for the second.
    p[plant::var::clutch1::capacityCommandLimited] = 320.0;
    p[plant::var::clutch1Capacity] = 20.0;
    p[plant::var::clutch2::capacityCommandLimited] = 0.0;
    p[plant::var::clutch2Capacity] = 4.0;
    EquationScratch s = markedScratch();
    s.heldOutputSideSpeed = p[plant::kOutputSideSpeed];
    for (const plant::Clutch& c : {plant::kClutch1, plant::kClutch2}) plant::capacityLag(c, p.x(), p.der());
    plant::inputShaftAngles(p.x(), p.der()), plant::beginSynchronizer(plant::kGear3, p.x(), s.heldOutputSideSpeed);
    // Clutch 1's capacity is the first state, so its rate is the first of the derivatives. Reading
    // it through that reference also pins down this layout.
    EXPECT_EQ(p[plant::kFirstDerivative], 30000.0);
    EXPECT_EQ(p.derivativeOf(plant::var::clutch2Capacity), -400.0);
    EXPECT_EQ(p.derivativeOf(plant::var::inputShaft1Phi), p[plant::var::inputShaft1W]);
    EXPECT_EQ(p.derivativeOf(plant::var::inputShaft2Phi), p[plant::var::inputShaft2W]);
    // The output side turns at 20 rad/s, so gear 3 turns at about 47.69 rad/s or 455.4 rpm. The
    // brackets keep the order of the multiplications, which an exact comparison depends on.
    EXPECT_EQ(p[plant::var::gear::synchronizerSpeedRpm(plant::kGear3)], 9.54929658551372 * (2.3846153846153846 * 20.0));
}

TEST(RuveskSynchronizers, SliceRowsAreEqualSoTheGearSpeedDoesNotMatter) {
    for (int table : {102, 107, 113, 120, 125, 144, 149, 155, 167}) {
        for (double rpmDifference : {-10000.0, -2500.0, 0.0, 700.0, 10000.0}) {
            // The row argument is the gear speed. Equal results at both ends of its range mean
            // that the drag depends on the speed difference alone.
            EXPECT_DOUBLE_EQ(T2(table, 0.0, rpmDifference), T2(table, 9000.0, rpmDifference)) << table;
            // The map is even in the speed difference, so it yields a magnitude and the sign of
            // the torque has to come from the direction factor.
            EXPECT_DOUBLE_EQ(T2(table, 0.0, rpmDifference), T2(table, 0.0, -rpmDifference)) << table;
        }
        EXPECT_EQ(T2(table, 500.0, 0.0), 0.0) << table;
    }
}

// The drag is one reduced map value plus 5 times the lagged synchronizer input. Every branch is
// arranged to return one slice unchanged, which allows an exact comparison.
TEST(RuveskSynchronizers, DragIsTheReducedMapPlusFiveTimesTheLaggedInputInEveryBranch) {
    struct Branch {
        double lower, upper, viscosity;
        int slice;  // 0..5
    };
    // Lower selects slice 0 and upper slice 5. With neither set, 1.69e-5 is exactly the fourth
    // node, so the interpolation returns slice 3 itself.
    for (const Branch b : {Branch{1, 0, 3e-5, 0}, Branch{0, 1, 3e-5, 5}, Branch{0, 0, 1.69e-5, 3}}) {
        PlantVector p = driven();
        p[plant::kRelationLowerValue] = b.lower;
        p[plant::kRelationUpperValue] = b.upper;
        p[plant::kViscosity] = b.viscosity;
        // The lagged input is not limited: 0.8 adds 4 to one drag, and -0.4 takes 2 from the
        // other.
        p[plant::var::gearSynchronizerInputLag(plant::kGear3)] = 0.8;
        p[plant::var::gearSynchronizerInputLag(plant::kGearLower5)] = -0.4;
        runChain(p);
        EXPECT_EQ(p[plant::var::gear::synchronizerDrag(plant::kGear3)],
                  p[positions::Member(plant::var::gear::firstSynchronizerSlice(plant::kGear3), b.slice)] + 5 * 0.8)
            << b.slice;
        EXPECT_EQ(p[plant::var::gear::synchronizerDrag(plant::kGearLower5)],
                  p[positions::Member(plant::var::gear::firstSynchronizerSlice(plant::kGearLower5), b.slice)] + 5 * -0.4)
            << b.slice;
        // If the map value were 0, the expectation above would hold even with the wrong slice or
        // with the map left out.
        EXPECT_NE(p[positions::Member(plant::var::gear::firstSynchronizerSlice(plant::kGear3), b.slice)], 0.0) << "a map value to see";
    }
}

// The synchronizer maps are reduced over the fixed nodes and the gear loss maps over the
// parameters. Two vectors that differ in the four node parameters alone must give identical drags
// and different losses.
TEST(RuveskSynchronizers, TheParametersMoveTheLossMapsButNotTheSynchronizerMaps) {
    PlantVector a = driven();
    a[plant::kRelationLowerValue] = 0;
    a[plant::kRelationUpperValue] = 0;
    a[plant::kViscosity] = 1.12e-5;
    PlantVector b = a;
    // The new nodes still increase, so no assertion is raised. The viscosity 1.12e-5 was exactly
    // on the third node and now lies between 9e-6 and 1.5e-5, about 0.37 of the way from slice 2
    // to slice 3.
    b[plant::kFirstViscosityNode] = 9e-6;
    b[positions::Member(plant::kFirstViscosityNode, 1)] = 1.5e-5;
    b[positions::Member(plant::kFirstViscosityNode, 2)] = 2.5e-5;
    b[positions::Member(plant::kFirstViscosityNode, 3)] = 4e-5;
    runChain(a);
    runChain(b);
    for (RealReference drag :
         {plant::var::gear::synchronizerDrag(plant::kGear3), plant::var::gear::synchronizerDrag(plant::kGear6),
          plant::var::gear::synchronizerDrag(plant::kGear7), plant::var::gear::synchronizerDrag(plant::kGear8),
          plant::var::gear::synchronizerDrag(plant::kGearLower1),
          plant::var::gear::synchronizerDrag(plant::kGearLower2),
          plant::var::gear::synchronizerDrag(plant::kGearLower4),
          plant::var::gear::synchronizerDrag(plant::kGearLower5)})
        EXPECT_EQ(a[drag], b[drag]) << drag;
    int moved = 0;
    // The gear-loss maps' values at the viscosity: the eight gear subsystems', then gear_wLoss10, 11 and 9.
    for (const RealReference reduced : fromTo(plant::var::kFirstGearLossReduced, plant::var::gear_wLoss9::reduced))
        moved += a[reduced] != b[reduced];
    // Not every one of the eleven maps can move, since gear_Subsystem8's holds zeros and is the
    // same on any axis. A majority is asked for instead of all.
    EXPECT_GT(moved, 5);
}

// An engaged synchronizer (lagged input 1) drags with at least 5 against its speed difference, on either
// side of zero, so its torque pulls the difference toward 0.
TEST(RuveskSynchronizers, AnEngagedSynchronizerOpposesItsSpeedDifference) {
    struct Sync {
        RealReference difference, drag, torque, inputState;
    };
    // Gathers the references of one gear at compile time, so the loops below can treat all eight
    // synchronizers alike.
    constexpr auto sync = [](plant::Gear g) consteval {
        namespace gear = plant::var::gear;
        return Sync{gear::synchronizerSpeedDifference(g), gear::synchronizerDrag(g), gear::synchronizerTorque(g),
                    plant::var::gearSynchronizerInputLag(g)};
    };
    const Sync syncs[8] = {sync(plant::kGear3),      sync(plant::kGear6),      sync(plant::kGear7),
                           sync(plant::kGear8),      sync(plant::kGearLower1), sync(plant::kGearLower2),
                           sync(plant::kGearLower4), sync(plant::kGearLower5)};
    for (const double outputSpeed : {20.0, -20.0}) {
        PlantVector p = driven();
        p[plant::kOutputSideSpeed] = outputSpeed;
        // Small shaft speeds of opposite sign leave the output side to set the sign of every
        // difference, so the two passes cover both sides of zero for each synchronizer.
        p[plant::var::inputShaft1W] = 0.5;
        p[plant::var::inputShaft2W] = -0.5;
        for (const Sync& k : syncs) p[k.inputState] = 1.0;
        runChain(p);
        for (const Sync& k : syncs) {
            // Outside the band of 0.1 the direction factor is exactly 1 or -1, and the exact
            // torque comparison below relies on that. This is an assertion because the later lines
            // mean nothing without it.
            ASSERT_GT(std::fabs(p[k.difference]), 0.1) << k.difference;
            // The lagged input of 1 contributes 5 by itself, and the map adds its own non-negative
            // value to that.
            EXPECT_GE(p[k.drag], 5.0) << k.drag;
            EXPECT_EQ(p[k.torque], p[k.difference] > 0 ? -p[k.drag] : p[k.drag]) << k.torque;
        }
    }
}

// Gear loss maps and their lags.

TEST(RuveskGearLossMaps, TruncatedTableIdsSelectTheirTableAndNoTableGivesNaN) {
    PlantVector p = driven();
    EquationScratch s = markedScratch();
    s.heldOutputSideSpeed = 20.0;
    // The slices step is called alone, so the magnitude and speeds that an earlier step would have
    // written are set by hand.
    p[plant::var::gear_wLoss10::torqueMagnitude] = 150.0;
    p[plant::var::gear_wLoss10::shaftRpm] = 789.4;
    p[plant::var::gear_wLoss10::limitedSpeed] = 789.4;
    // The ids are stored as doubles and cut towards zero: 126.9 selects table 126, where rounding
    // would select 127. In the next slot -0.9 becomes 0, which names no table, so the lookup gives
    // NaN.
    p[plant::table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1] = 126.9;
    p[positions::Member(plant::table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1, 1)] = -0.9;
    plant::outputShaftLossSlices(plant::OutputShaftGear::gearWLoss10, p.x(), s);
    EXPECT_EQ(p[plant::var::gear_wLoss10::firstSlice], T2(126, 150.0, 789.4));
    EXPECT_TRUE(std::isnan(p[positions::Member(plant::var::gear_wLoss10::firstSlice, 1)]));
    EXPECT_EQ(p[positions::Member(plant::var::gear_wLoss10::firstSlice, 2)], T2(128, 150.0, 789.4));
    // The factor is the signed speed of the gear in rpm, negated, over the limited speed. Here 124
    // / π * 20 is about 789.41, so the result is very close to -1.
    EXPECT_NEAR(p[plant::var::gear_wLoss10::direction], -(124 / 3.14159265358979323846) * 20.0 / 789.4, 1e-12);
}

TEST(RuveskGearLossMaps, SixLookupsShareTheirArguments) {
    PlantVector p = driven();
    p[plant::var::inputShaft2W] = 40.0;
    runChain(p);
    const double u2 = 9.54929658551372 * p[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)];
    // The six slices of a map use consecutive table ids, for example 144 to 149, and share one
    // pair of arguments. An offset or a swapped argument in any single slice shows up here.
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(p[positions::Member(plant::var::gear::firstSynchronizerSlice(plant::kGearLower1), j)],
                  T2(144 + j, p[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower1)], u2))
            << j;
        EXPECT_EQ(p[positions::Member(plant::var::gear::firstLossSlice(plant::kGear3), j)],
                  T2(168 + j, p[plant::var::gear::lossTorqueMagnitude(plant::kGear3)],
                     p[plant::var::gear::lossShaftRpm(plant::kGear3)]))
            << j;
        EXPECT_EQ(p[positions::Member(plant::var::gear_wLoss11::firstSlice, j)],
                  T2(132 + j, p[plant::var::gear_wLoss11::torqueMagnitude], p[plant::var::gear_wLoss11::shaftRpm]))
            << j;
        EXPECT_EQ(p[positions::Member(plant::var::gear::firstLossSlice(plant::kGear8), j)], 0.0) << "gear_Subsystem8's map holds zeros";
    }
    EXPECT_EQ(p[plant::var::gear::lossShaftRpm(plant::kGear3)], std::fabs(9.54929658551372 * 40.0));
}

// The direction factor is the negated signed rpm over the limited speed. It is a pure sign while
// the speed is within 1e-6..10000 rpm, shrinks below that range and grows past 1 above it.
TEST(RuveskGearLossMaps, DirectionFactorAcrossTheSpeedClamp) {
    struct Case {
        double shaftSpeed, factor;
    };
    // 5e-8 rad/s is about 4.77e-7 rpm, under the floor of 1e-6, so the factor is about -0.477.
    // 2000 rad/s is about 19099 rpm against a limit of 10000, which gives about -1.91.
    for (const Case c : {Case{5e-8, -kRpm * 5e-8 / 1e-6}, Case{-5e-8, kRpm * 5e-8 / 1e-6}, Case{1.0, -1.0},
                         Case{-250.0, 1.0}, Case{2000.0, -kRpm * 2000.0 / 10000.0}}) {
        PlantVector p = driven();
        p[plant::var::inputShaft2W] = c.shaftSpeed;
        p[plant::kRelationLowerValue] = 1.0;
        runChain(p);
        // The tolerance scales with the expected factor, so the small and the large cases are held
        // to the same relative accuracy.
        EXPECT_NEAR(p[plant::var::gear::lossDirection(plant::kGear3)], c.factor, 1e-12 * std::fabs(c.factor))
            << c.shaftSpeed;
        // Within the limits the numerator and the divisor are the same double apart from the sign,
        // so the quotient is exactly 1 or -1.
        if (std::fabs(c.factor) == 1.0) {
            EXPECT_EQ(p[plant::var::gear::lossDirection(plant::kGear3)], c.factor) << "exact inside the clamp";
        }
        EXPECT_EQ(p[plant::var::gear::lossTorque(plant::kGear3)],
                  p[plant::var::gear::lossDirection(plant::kGear3)] * p[plant::var::gear::limitedLoss(plant::kGear3)]);
        EXPECT_EQ(p.derivativeOf(plant::var::gearMeshLossLag(plant::kGear3)), 100 * (p[plant::var::gear::lossTorque(plant::kGear3)] -
                                                          p[plant::var::gearMeshLossLag(plant::kGear3)]));
    }
}

TEST(RuveskGearLossMaps, AShaftAtRestHasNoLossTorque) {
    PlantVector p = driven();
    p[plant::var::inputShaft2W] = 0.0;
    p[plant::var::inputShaft1W] = 0.0;
    runChain(p);
    EXPECT_EQ(p[plant::var::gear::lossShaftRpm(plant::kGear3)], 0.0);
    // The floor of 1e-6 makes the quotient 0 / 1e-6 instead of 0 / 0. Without it a shaft at rest
    // would put NaN into the loss torque and fail the evaluation.
    EXPECT_EQ(p[plant::var::gear::lossLimitedSpeed(plant::kGear3)], 1e-6);
    // The quotient is +0.0 and the negation turns it into -0.0, which is visible in the bits
    // alone.
    EXPECT_EQ(bitsOf(p[plant::var::gear::lossDirection(plant::kGear3)]), bitsOf(-0.0));
    EXPECT_EQ(p[plant::var::gear::lossTorque(plant::kGear3)], 0.0);
    for (RealReference loss : {plant::var::gear::lossTorque(plant::kGear6), plant::var::gear::lossTorque(plant::kGear7),
                     plant::var::gear::lossTorque(plant::kGear8), plant::var::gear::lossTorque(plant::kGearLower1),
                     plant::var::gear::lossTorque(plant::kGearLower2), plant::var::gear::lossTorque(plant::kGearLower4),
                     plant::var::gear::lossTorque(plant::kGearLower5)})
        EXPECT_EQ(p[loss], 0.0) << loss;
}

TEST(RuveskGearLossMaps, LossTorqueOpposesTheShaftAndItsLagDecaysWithoutIt) {
    PlantVector p = driven();  // both input shafts turning forwards
    // Shaft 2 now runs backwards while shaft 1 still runs forwards, so the loop below meets both
    // signs in one evaluation.
    p[plant::var::inputShaft2W] = -30.0;
    runChain(p);
    for (const plant::GearLossMember& m : plant::kGearLossMembers) {
        EXPECT_EQ(p[m.lossTorque], p[m.shaft] > 0 ? -p[m.limitedLoss] : p[m.limitedLoss]) << m.lossTorque;
        EXPECT_EQ(p[m.limitedLoss], plant::limitedLoss(p[m.reduced]));
    }
    // A reduced value of 0 or below: no loss, the state decays at 100 per second.
    PlantVector q = driven();
    q[plant::var::gear::lossDirection(plant::kGear3)] = -1.0;
    q[plant::var::gear::limitedLoss(plant::kGear3)] = 0.0;
    q[plant::var::gearMeshLossLag(plant::kGear3)] = 2.0;
    EquationScratch s = markedScratch();
    // Closing one gear's loss also hands the next gear its shaft speed. Gear 3 is followed by gear
    // 6, which sits on input shaft 1, so the 55 should arrive there.
    s.inputShaft1Rpm = 55.0;
    plant::closeGearLoss(plant::kGear3, q.x(), q.der(), s);
    EXPECT_EQ(q[plant::var::gear::lossTorque(plant::kGear3)], 0.0);
    // With no loss torque the state decays at 100 * (0 - 2) = -200.
    EXPECT_EQ(q.derivativeOf(plant::var::gearMeshLossLag(plant::kGear3)), -200.0);
    EXPECT_EQ(q[plant::var::gear::lossShaftRpm(plant::kGear6)], 55.0);
    q[plant::var::gearMeshLossLag(plant::kGear3)] = 0.0;
    plant::closeGearLoss(plant::kGear3, q.x(), q.der(), s);
    EXPECT_EQ(q.derivativeOf(plant::var::gearMeshLossLag(plant::kGear3)), 0.0) << "a state equal to its input rests";
}

// The last gear in the sequence has no successor to pass a speed to, so closing it may change two
// values: its loss torque, 1 * 3 = 3, and the derivative of its lag, 100 * (3 - 1) = 200.
TEST(RuveskGearLossMaps, TheLastLagBlockCopiesNoSpeed) {
    PlantVector p = driven();
    p[plant::var::gear::lossDirection(plant::kGearLower5)] = 1.0;
    p[plant::var::gear::limitedLoss(plant::kGearLower5)] = 3.0;
    p[plant::var::gearMeshLossLag(plant::kGearLower5)] = 1.0;
    const PlantVector before = p;
    // The speeds in this scratch are all sentinels, so a speed copied by mistake would differ from
    // the value before and be caught below.
    EquationScratch s = markedScratch();
    plant::closeGearLoss(plant::kGearLower5, p.x(), p.der(), s);
    for (int k = 0; k < plant::kRealCount; ++k) {
        const RealReference r = positions::Member(plant::kTime, k);
        if (r != plant::var::gear::lossTorque(plant::kGearLower5) &&
            r != plant::derivativeOf(plant::var::gearMeshLossLag(plant::kGearLower5))) {
            // Bits are compared so that a changed sign of zero counts as a change and an unchanged
            // NaN does not.
            EXPECT_EQ(bitsOf(p.reals[k]), bitsOf(before.reals[k])) << r;
        }
    }
    EXPECT_EQ(p[plant::var::gear::lossTorque(plant::kGearLower5)], 3.0);
    EXPECT_EQ(p.derivativeOf(plant::var::gearMeshLossLag(plant::kGearLower5)), 200.0);
}

// The three output-shaft gears follow the same pattern as the gear subsystems: direction times
// limited loss is the torque, and the lag follows it at 100 per second.
TEST(RuveskGearLossMaps, OutputShaftLossesAreLaggedByTheEvaluation) {
    PlantVector p = driven();
    p[plant::var::gear_wLoss10::meshTorque] = -150.0;
    p[plant::var::gear_wLoss9::meshTorque] = 90.0;
    p[plant::kInputSideTorque] = 4.0;
    p[plant::var::gear_wLoss11LossLag] = 1.0;
    runChain(p);
    EXPECT_EQ(p[plant::var::gear_wLoss10::torqueMagnitude], 150.0);
    EXPECT_EQ(p[plant::var::gear_wLoss9::torqueMagnitude], 90.0);
    // The engine-side mesh torque is the negated sum of the input torque and the lagged loss: -(4
    // + 1) = -5. The state from the last step thus feeds this gear's own map argument.
    EXPECT_EQ(p[plant::var::gear_wLoss11::meshTorque], -5.0);
    EXPECT_EQ(p[plant::var::gear_wLoss11::torqueMagnitude], 5.0);
    EXPECT_EQ(p.derivativeOf(plant::var::gear_wLoss10LossLag),
              100 * (p[plant::var::gear_wLoss10::direction] * p[plant::var::gear_wLoss10::limitedLoss] -
                     p[plant::var::gear_wLoss10LossLag]));
    EXPECT_EQ(p.derivativeOf(plant::var::gear_wLoss11LossLag),
              100 * (p[plant::var::gear_wLoss11::direction] * p[plant::var::gear_wLoss11::limitedLoss] -
                     p[plant::var::gear_wLoss11LossLag]));
    EXPECT_EQ(p.derivativeOf(plant::var::gear_wLoss9LossLag),
              100 * (p[plant::var::gear_wLoss9::direction] * p[plant::var::gear_wLoss9::limitedLoss] -
                     p[plant::var::gear_wLoss9LossLag]));
    EXPECT_EQ(p[plant::var::gear_wLoss11::direction], -1.0) << "the engine-side speed is inside the clamp";
    EXPECT_EQ(p[plant::var::gear_wLoss9::direction], -1.0);
}

// What the stretch writes: every value of the synchronizers and gear losses, and nothing else.
TEST(RuveskLossChain, WritesItsListAndNothingElse) {
    namespace var = plant::var;
    // Each synchronizer's speed, speed difference, drag, direction factor and torque.
    constexpr auto synchronizer = [](plant::Gear g) consteval {
        namespace gear = plant::var::gear;
        // These five values are written for each of the eight synchronizers. The six slices are
        // added separately below, because they form a run of neighbouring references.
        return std::array<RealReference, 5>{gear::synchronizerSpeedRpm(g), gear::synchronizerSpeedDifference(g),
                                            gear::synchronizerDrag(g), gear::synchronizerDirection(g),
                                            gear::synchronizerTorque(g)};
    };
    std::set<RealReference> reals = {
        var::gear_wLoss10::shaftRpm,    var::gear_wLoss10::limitedSpeed, var::gear_wLoss10::torqueMagnitude,
        var::gear_wLoss10::direction,   var::gear_wLoss10::reduced,      var::gear_wLoss10::limitedLoss,
        var::gear_wLoss10::lossTorque,  var::gear_wLoss11::shaftRpm,     var::gear_wLoss11::limitedSpeed,
        var::gear_wLoss11::meshTorque,  var::gear_wLoss11::direction,    var::gear_wLoss11::torqueMagnitude,
        var::gear_wLoss11::reduced,     var::gear_wLoss11::limitedLoss,  var::gear_wLoss11::lossTorque,
        var::gear_wLoss9::shaftRpm,     var::gear_wLoss9::limitedSpeed,  var::gear_wLoss9::torqueMagnitude,
        var::gear_wLoss9::direction,    var::gear_wLoss9::reduced,       var::gear_wLoss9::limitedLoss,
        var::gear_wLoss9::lossTorque,   var::gear::lossShaftRpm(plant::kGear3)};
    for (const auto& written : {synchronizer(plant::kGear3), synchronizer(plant::kGear6), synchronizer(plant::kGear7),
                                synchronizer(plant::kGear8), synchronizer(plant::kGearLower1),
                                synchronizer(plant::kGearLower2), synchronizer(plant::kGearLower4),
                                synchronizer(plant::kGearLower5)})
        reals.insert(written.begin(), written.end());
    for (RealReference first : {plant::var::gear::firstSynchronizerSlice(plant::kGear3),
                      plant::var::gear::firstSynchronizerSlice(plant::kGear6),
                      plant::var::gear::firstSynchronizerSlice(plant::kGear7),
                      plant::var::gear::firstSynchronizerSlice(plant::kGear8), plant::var::gear_wLoss10::firstSlice,
                      plant::var::gear_wLoss11::firstSlice, plant::var::gear_wLoss9::firstSlice,
                      plant::var::gear::firstSynchronizerSlice(plant::kGearLower1),
                      plant::var::gear::firstSynchronizerSlice(plant::kGearLower2),
                      plant::var::gear::firstSynchronizerSlice(plant::kGearLower4),
                      plant::var::gear::firstSynchronizerSlice(plant::kGearLower5)})
        for (int j = 0; j < 6; ++j) reals.insert(positions::Member(first, j));
    for (const plant::GearLossMember& m : plant::kGearLossMembers) {
        for (RealReference k : {m.torqueMagnitude, m.limitedSpeed, m.direction, m.reduced, m.limitedLoss, m.lossTorque})
            reals.insert(k);
        for (int j = 0; j < 6; ++j) reals.insert(positions::Member(m.firstSlice, j));
        // A member names the next gear's shaft speed, which closing it writes. The member at the
        // end of the sequence has none and carries kNoReal, which must not enter the set.
        if (m.nextSpeedRpm != kNoReal) reals.insert(m.nextSpeedRpm);
    }
    // The states whose derivatives it writes: the clutch capacities, every lag of the gear subsystems and the
    // output-shaft gears, and the angles of the input shafts.
    std::set<RealReference> derivatives = {var::clutch1Capacity,      var::clutch2Capacity,     var::gear_wLoss10LossLag,
                                           var::gear_wLoss11LossLag, var::gear_wLoss9LossLag, var::inputShaft1Phi,
                                           var::inputShaft2Phi};
    // Inserts the whole run of gear lags, so this relies on them lying next to each other from the
    // first lag to gear_SubsystemLower5's synchronizer input lag.
    for (const RealReference lag : fromTo(var::kFirstGearLag, var::gearSynchronizerInputLag(plant::kGearLower5)))
        derivatives.insert(lag);
    PlantVector p = driven();
    for (const RealReference k : fromTo(plant::kFirstAlgebraic, plant::kLastAlgebraic))
        if (!reals.contains(k)) p[k] = 0.5;  // read values, set sane
    // Every value expected to be written starts as the sentinel. One that is skipped keeps it and
    // fails below, and one that is read before it is written carries the sentinel into other
    // results.
    for (RealReference k : reals) p[k] = kSentinel;
    p[plant::var::gear::lossShaftRpm(plant::kGear3)] = std::fabs(
        9.54929658551372 * p[plant::var::inputShaft2W]);  // the stretch overwrites it before the first member reads it
    for (const RealReference state : fromTo(plant::kFirstState, plant::kLastState)) p.derivativeOf(state) = kSentinel;
    // The snapshot is taken after all the preparation, so any difference found later comes from
    // the run alone.
    const PlantVector before = p;
    runChain(p);
    for (int k = 0; k < plant::kRealCount; ++k) {
        const RealReference r = positions::Member(plant::kTime, k);
        const bool derivative = r >= plant::kFirstDerivative && r < plant::kEndOfDerivatives;
        // The state has a meaning just where r is a derivative. For other values the distance
        // points nowhere useful, and the selection below does not use it then.
        const RealReference state = positions::Member(plant::kFirstState, positions::Distance(plant::kFirstDerivative, r));
        const bool listed = derivative ? derivatives.contains(state) : reals.contains(r);
        // A listed value must have lost its sentinel, and an unlisted one must be unchanged bit
        // for bit. A new output of the stretch therefore has to be added to the lists above.
        if (listed)
            EXPECT_NE(p[r], kSentinel) << r;
        else
            EXPECT_EQ(bitsOf(p[r]), bitsOf(before.reals[k])) << r;
    }
}

// The derivative check at the end of an evaluation.
TEST(RuveskDerivativeCheck, AnyNonFiniteDerivativeBecomesTheFailureSignal) {
    struct Case {
        RealReference state;  // whose derivative the case changes
        double value;
        bool fails;
    };
    // None, or the entry past the last derivative.
    constexpr RealReference kNone = kNoReal, kPastTheDerivatives = positions::Member(plant::kLastState, 1);
    const RealReference first = plant::kFirstState, lag = plant::var::gearMeshLossLag(plant::kGear7);
    const RealReference lossLag = plant::var::gear_wLoss10LossLag, last = plant::var::outputSidePhi;
    // Both infinities and NaN of either sign fail, at the first state, the last one and one in
    // between. 1e308 is large but finite and passes, and a NaN just past the last derivative must
    // not be looked at.
    for (const Case c : {Case{kNone, 0, false}, Case{lag, kNaN, true}, Case{last, kInf, true}, Case{first, -kNaN, true},
                         Case{first, -kInf, true}, Case{lossLag, 1e308, false}, Case{kPastTheDerivatives, kNaN, false}}) {
        // One entry more than there are states gives the scan something to run into if it went one
        // too far.
        std::vector<double> values(plant::kStateCount + 1, 2.5);
        const ModelVector der{values.data()};
        if (c.state != kNone) der[c.state] = c.value;
        const std::vector<double> before = values;
        // Read after the case's value has been put in, so the comparison also holds should that
        // value land on the signal's own entry.
        const double signalBefore = der[kFailureSignal];
        plant::signalNonFiniteDerivatives(der);
        EXPECT_EQ(bitsOf(der[kFailureSignal]), bitsOf(c.fails ? plant::kFailedEvaluation : signalBefore)) << c.state;
        const double* signal = &der[kFailureSignal];
        // Apart from the signal, nothing is repaired or cleared: the non-finite derivative itself
        // stays where it was.
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (&values[k] != signal) {
                EXPECT_EQ(bitsOf(values[k]), bitsOf(before[k])) << k;
            }
        }
    }
}

// A NaN speed gives a NaN direction factor, a NaN viscosity or viscosity node NaN map values; each reaches
// a derivative, and the check turns it into a failed evaluation.
TEST(RuveskDerivativeCheck, NaNInputsFailTheEvaluation) {
    struct Case {
        RealReference valueReference;
        RealReference nanVariable;  // a value the NaN reaches on its way
    };
    namespace gear = plant::var::gear;
    for (const Case c : {Case{plant::var::inputShaft1W, gear::lossDirection(plant::kGear6)},
                         Case{plant::var::inputShaft2W, gear::lossDirection(plant::kGear3)},
                         Case{plant::kViscosity, gear::synchronizerDrag(plant::kGear3)},
                         Case{plant::kFirstViscosityNode, plant::var::gearLossReduced(plant::kGear3)},
                         Case{positions::Member(plant::kFirstViscosityNode, 3), plant::var::gear_wLoss10::reduced}}) {
        PlantVector p = driven();
        // With both relations at 0 the maps are interpolated, which is how a NaN viscosity or node
        // gets into them. A set relation would pick an end slice and never use the viscosity.
        p[plant::kRelationLowerValue] = 0.0;
        p[plant::kRelationUpperValue] = 0.0;
        p[c.valueReference] = kNaN;
        runChain(p);
        EXPECT_TRUE(std::isnan(p[c.nanVariable])) << c.valueReference;
        // The chain by itself does not mark the evaluation as failed, even with NaN in its
        // results. That takes the separate check, which has to run after all derivatives are
        // written.
        EXPECT_FALSE(p.failed());
        plant::signalNonFiniteDerivatives(p.der());
        EXPECT_TRUE(p.failed()) << c.valueReference;
    }
}

// From the start values (inputs 1.0, clutch commands limited to 1.0, every state 0): the lags of the
// clutch commands and of the synchronizer inputs move at 100 per second and both angles stay; with the
// speed inputs at 0 as well, no torque lag moves either: nothing turns, so no loss or drag has a direction.
TEST(RuveskLossChain, FromTheStartValuesTheInputLagsMoveAndAtRestNoTorqueLag) {
    for (const bool rest : {false, true}) {
        PlantVector p = rest ? atRest() : PlantVector();
        // The rates of 100 below rest on these commands: 100 * (1 - 0) with both capacity states
        // at 0. Were the start values to change, the test should stop here and not further down.
        ASSERT_EQ(p[plant::var::clutch1::capacityCommandLimited], 1.0);
        ASSERT_EQ(p[plant::var::clutch2::capacityCommandLimited], 1.0);
        p[plant::kRelationLowerValue] = 0.0;  // as the initial event leaves the relations at viscosity 1.0
        // Viscosity 1.0 is far above the last node, 6.59e-5. With the upper relation set the last
        // slice is taken, where interpolation would extend the last segment enormously.
        p[plant::kRelationUpperValue] = 1.0;
        runChain(p);
        for (RealReference lag : {plant::var::clutch1Capacity, plant::var::clutch2Capacity})
            EXPECT_EQ(p.derivativeOf(lag), 100.0) << lag;
        for (int g = 0; g < plant::kGearCount; ++g)
            EXPECT_EQ(p.derivativeOf(plant::var::gearSynchronizerInputLag(g)), 100.0) << g;
        for (RealReference angle : {plant::var::inputShaft1Phi, plant::var::inputShaft2Phi})
            EXPECT_EQ(p.derivativeOf(angle), 0.0) << angle;
        // At the plain start values the speed inputs are 1.0, so parts of the gearbox turn and
        // torque lags may move. Zero rates can be demanded only of the case at rest.
        if (rest) {
            for (int g = 0; g < plant::kGearCount; ++g) {
                EXPECT_EQ(p.derivativeOf(plant::var::gearMeshLossLag(g)), 0.0) << g;
                EXPECT_EQ(p.derivativeOf(plant::var::gearSynchronizerTorqueLag(g)), 0.0) << g;
            }
            for (RealReference lag : {plant::var::gear_wLoss10LossLag, plant::var::gear_wLoss11LossLag,
                            plant::var::gear_wLoss9LossLag})
                EXPECT_EQ(p.derivativeOf(lag), 0.0) << lag;
        }
        // The start values must also pass the derivative check, in both cases, since a simulation
        // takes its first step from here.
        plant::signalNonFiniteDerivatives(p.der());
        EXPECT_FALSE(p.failed());
    }
}
