// The synchronizer chain and the gear-loss maps written out a second time, statement by statement in the
// order of the equations, and compared bit for bit with evaluateSynchronizersAndGearLosses, after the clutch
// capacity lags and the input shafts' angles, over every real and derivative they may write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "clutches.h"
#include "evaluate_equations.h"
#include "gear_losses.h"
#include "plant_names.h"
#include "plant_vector.h"
#include "vector_interpolation.h"

using namespace ruvesk_test;

namespace {

// Checks the synchronizer and gear-loss evaluation by doing the same arithmetic a second way on a
// copy of the same operating point. The written-out sequence reads and writes the copy through two
// references and carries a few speeds and rates from one statement to the next, so its statements
// depend on their order. For a synchronizer it goes from speed difference through map slices and
// drag to torque and lag derivatives; for a gear loss it goes from shaft speed and mesh torque
// through slices, clamp and direction to a lagged loss torque. The test builds operating points,
// runs both calculations and compares bit patterns, so regrouping a product or sum here can make
// it fail even when the algebra is unchanged.
struct Written {
    RealVector R;   // reals, by value reference
    ModelVector D;  // derivatives, by their states
    // What the written-out sequence carries from one statement to the next.
    double heldOutputSideSpeed;  // outputSideSpeed as the sequence finds it held on entry
    // Both shaft speeds are magnitudes, because entryScratch() takes their absolute value. The
    // sign of a gear's loss therefore has to come from inputShaft1W or inputShaft2W, not from
    // these fields.
    double inputShaft1Rpm;       // the input shafts' speeds in rpm, as formed before the sequence
    double inputShaft2Rpm;
    double clutchLagRate = 100;  // the clutch capacities follow their commands with a time constant of 0.01 s
    // One variable serves the gears in turn, as do slipRpm and lagRate. A gear's speed difference
    // has to be formed before the next gear overwrites this value. The sentinel start value would
    // show up in the results if a statement used the variable before it was set.
    double gearSpeed = kSentinel;            // a synchronizer's gear-side speed, rad/s
    double slipRpm = kSentinel;              // a synchronizer's speed difference in rpm
    double lagRate = kSentinel;              // the rate of the synchronizer and gear-loss lags, 1/s
    double outputSideSpeed = kSentinel;
    double engineSideSpeed = kSentinel;

    double id(RealReference k) const { return R[k]; }
    // The table handle is itself stored as a real in the vector, so it is converted back to an id
    // before the lookup. L2 does the same for the two-dimensional tables.
    double L1(RealReference tableIdVar, double u) const { return tableLookup1D(tableIdFromReal(R[tableIdVar]), 2, u, 0); }
    double L2(RealReference tableIdVar, double u1, double u2) const {
        return tableLookup2D(tableIdFromReal(R[tableIdVar]), u1, u2, 0, 0);
    }
    // Minus zero compares as not less than zero and comes back unchanged, where std::fabs would
    // clear its sign. The two are therefore not interchangeable in a bitwise comparison, and run()
    // uses each of them at particular places.
    static double ab(double v) { return v >= 0 ? v : -v; }
    // Cuts a value to the range a to b, testing the upper bound first. With bounds 1e-6 and 10000,
    // a standstill 0 becomes 1e-6 and 12000 becomes 10000. A NaN fails both tests and passes
    // through.
    static double lim(double v, double a, double b) {
        if (v > b) return b;
        if (a > v) return a;
        return v;
    }
    // Turns six map slices into one value for the current viscosity. Two relation flags held in
    // the vector choose an end slice directly; with neither set, the slices are interpolated over
    // six viscosity nodes. The caller must have filled the slices with slices() first. The
    // synchronizers pass true and use the fixed nodes, while the gear losses pass false.
    double reduce(RealReference first, bool constantNodes) {
        // The lower flag is tested first, so it wins if both are set. The flags are taken as they
        // stand in the vector; the viscosity is not compared with the end nodes here.
        if (R[plant::kRelationLowerValue] == 1.0) return R[first];
        if (R[plant::kRelationUpperValue] == 1.0) return R[positions::Member(first, 5)];
        // The nodes ascend, and slice j belongs to node j. A viscosity of 1.3e-5 falls between the
        // third and fourth of these constants, so the result is the third slice plus (1.3 - 1.12)
        // / (1.69 - 1.12), about 0.316, of the step to the fourth.
        double nodes[6] = {6.7e-6, 8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5, 6.59e-5};
        if (!constantNodes) {
            // Only the four inner nodes are replaced by values from the vector. The first and last
            // keep their constants, 6.7e-6 and 6.59e-5, in both cases.
            for (int k = 0; k < 4; ++k) nodes[1 + k] = R[positions::Member(plant::kFirstViscosityNode, k)];
        }
        // Just the address of the first slice is handed over, so the six slices must lie next to
        // each other in the vector, in node order.
        return ModelicaMathVectorsInterpolate(nodes, &R[first], R[plant::kViscosity], 1);
    }
    // Looks up the same pair of arguments in six consecutive tables and stores the results in six
    // consecutive elements for reduce() to read. The meaning of the arguments depends on the map:
    // synchronizers pass gear-side speed and then speed difference, gear losses pass torque
    // magnitude and then shaft speed, the speeds in rpm.
    void slices(RealReference firstId, RealReference firstOut, double u1, double u2) {
        for (int j = 0; j < 6; ++j) R[positions::Member(firstOut, j)] = L2(positions::Member(firstId, j), u1, u2);
    }

    // Runs the whole sequence once on the bound vector. Seven results are needed in a fixed order
    // within a gear: speed, slices, drag or reduced loss, limit, direction, torque, lag.
    // Statements of neighbouring gears overlap, so moving a block means checking which shared
    // variable it leaves behind for the next one.
    void run() {
        // Converts rad/s to rpm, being 60 divided by two pi. A shaft at 61.5 rad/s turns at about
        // 587.3 rpm.
        const double n = 9.54929658551372;
        // The clutch capacity lags and the shaft angles; gear_Subsystem3's synchronizer begins, its drag.
        D[plant::var::clutch1Capacity] =
            clutchLagRate * (R[plant::var::clutch1::capacityCommandLimited] - R[plant::var::clutch1Capacity]);
        // This first synchronizer takes the output-side speed from the value held on entry, while
        // the later ones read it from the vector. entryScratch() fills the held value from that
        // same element, so the two agree here. At 10 rad/s the gear side runs at about 23.85
        // rad/s.
        gearSpeed = 2.3846153846153846 * heldOutputSideSpeed;
        // The map's speed axis takes a magnitude, so both directions of rotation read the same
        // place. The direction survives in the speed difference, which keeps its sign.
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear3)] = n * std::fabs(gearSpeed);
        // The difference is zero when input shaft 2 turns at 2.3846 / 0.34426, about 6.93 times
        // the output-side speed. With the output side at 10 rad/s that is about 69.3 rad/s.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)] =
            gearSpeed - 0.3442622950819672 * R[plant::var::inputShaft2W];
        D[plant::var::clutch2Capacity] =
            clutchLagRate * (R[plant::var::clutch2::capacityCommandLimited] - R[plant::var::clutch2Capacity]);
        // The angle's derivative is the signed speed in rad/s, not the rpm magnitude carried in
        // the fields.
        D[plant::var::inputShaft1Phi] = R[plant::var::inputShaft1W];
        D[plant::var::inputShaft2Phi] = R[plant::var::inputShaft2W];
        // The maps want the difference in rpm, whereas the element in the vector stays in rad/s.
        // The sign is kept, so positive and negative slip reach different parts of the map.
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)];
        slices(plant::table_id::gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGear3), R[plant::var::gear::synchronizerSpeedRpm(plant::kGear3)], slipRpm);
        // The lagged input adds 5 per unit to the drag read from the map, so an input that has
        // settled at 1 contributes 5. The lag state is used here rather than the input itself,
        // which keeps a step of the input from jumping straight into the torque.
        R[plant::var::gear::synchronizerDrag(plant::kGear3)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGear3), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear3)];
        // Hand-over from gear_Subsystem3's synchronizer to gear_Subsystem6's.
        R[plant::var::gear::synchronizerDirection(plant::kGear3)] =
            L1(plant::table_id::gear_Subsystem3SynchronizerCombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)]);
        // The direction factor was looked up with the speed difference in rad/s, although the
        // slices above used rpm. It gives the otherwise undirected sum of map value and input
        // share its sign and size.
        R[plant::var::gear::synchronizerTorque(plant::kGear3)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear3)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear3)];
        // From here on gearSpeed belongs to gear 6. The same 2.3846 ratio serves gears 3, 6, 7 and
        // 8, and the four lower gears use 4.1333.
        gearSpeed = 2.3846153846153846 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear6)] = n * std::fabs(gearSpeed);
        // Gear 6 runs on input shaft 1, so its difference vanishes at about 2.77 times the
        // output-side speed. Exchanging the two shafts would still compile and give plausible
        // numbers, so each gear's shaft has to match the one used in its mesh loss further down.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)] =
            gearSpeed - 0.8604651162790697 * R[plant::var::inputShaft1W];
        lagRate = 100;
        // A first-order lag: the state moves towards the torque just computed with a time constant
        // of 1/100 s. With a torque of 20 and a state of 18 the derivative is 200 per second.
        D[plant::var::gearSynchronizerTorqueLag(plant::kGear3)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGear3)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGear3)]);
        // The input passes through this lag before it enters the drag, and the resulting torque
        // passes through a second one. A change of the input therefore reaches the lagged torque
        // through two lags in series.
        D[plant::var::gearSynchronizerInputLag(plant::kGear3)] =
            lagRate *
            (R[plant::var::gear_Subsystem3SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear3)]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)];
        slices(plant::table_id::gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGear6), R[plant::var::gear::synchronizerSpeedRpm(plant::kGear6)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGear6)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGear6), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear6)];
        // Hand-over from gear_Subsystem6's synchronizer to gear_Subsystem7's.
        R[plant::var::gear::synchronizerDirection(plant::kGear6)] =
            L1(plant::table_id::gear_Subsystem6SynchronizerCombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear6)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear6)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear6)];
        gearSpeed = 2.3846153846153846 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear7)] = n * std::fabs(gearSpeed);
        // Gear 7 is back on input shaft 2; the difference is zero at about 2.23 times the
        // output-side speed.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)] =
            gearSpeed - 1.0681818181818181 * R[plant::var::inputShaft2W];
        lagRate = 100;
        // These are still gear 6's lags, although gearSpeed and the elements just above already
        // belong to gear 7. That is harmless because the lags read only elements of gear 6 and the
        // rate.
        D[plant::var::gearSynchronizerTorqueLag(plant::kGear6)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGear6)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGear6)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGear6)] =
            lagRate *
            (R[plant::var::gear_Subsystem6SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear6)]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)];
        slices(plant::table_id::gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGear7), R[plant::var::gear::synchronizerSpeedRpm(plant::kGear7)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGear7)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGear7), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear7)];
        // Hand-over from gear_Subsystem7's synchronizer to gear_Subsystem8's.
        R[plant::var::gear::synchronizerDirection(plant::kGear7)] =
            L1(plant::table_id::gear_Subsystem7SynchronizerCombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear7)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear7)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear7)];
        gearSpeed = 2.3846153846153846 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear8)] = n * std::fabs(gearSpeed);
        // The plus sign sets gear 8 apart from the other seven. Its difference can vanish only
        // when input shaft 1 and the output side turn in opposite directions, the shaft at about
        // 7.39 times the speed. At 10 rad/s on the output side that means about -73.9 rad/s on the
        // shaft.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)] =
            gearSpeed + 0.32275132275132273 * R[plant::var::inputShaft1W];
        lagRate = 100;
        D[plant::var::gearSynchronizerTorqueLag(plant::kGear7)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGear7)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGear7)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGear7)] =
            lagRate *
            (R[plant::var::gear_Subsystem7SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear7)]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)];
        slices(plant::table_id::gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGear8), R[plant::var::gear::synchronizerSpeedRpm(plant::kGear8)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGear8)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGear8), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear8)];
        // gear_Subsystem8's synchronizer torque; gear_wLoss10's speed in rpm.
        R[plant::var::gear::synchronizerDirection(plant::kGear8)] =
            L1(plant::table_id::gear_Subsystem8SynchronizerCombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear8)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear8)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear8)];
        outputSideSpeed = R[plant::kOutputSideSpeed];
        // The factor is the 4.1333 ratio and the rpm conversion already multiplied together.
        // Splitting it into two multiplications could round differently and change the last bits.
        R[plant::var::gear_wLoss10::shaftRpm] = ab(39.470425886790046 * outputSideSpeed);
        // gear_Subsystem8's synchronizer lags; gear_wLoss10's clamped speed and torque magnitude.
        D[plant::var::gearSynchronizerTorqueLag(plant::kGear8)] =
            100 * (R[plant::var::gear::synchronizerTorque(plant::kGear8)] -
                   R[plant::var::gearSynchronizerTorqueLag(plant::kGear8)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGear8)] =
            100 *
            (R[plant::var::gear_Subsystem8SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear8)]);
        // The lower bound keeps the division that forms the direction factor defined at
        // standstill. The upper bound affects only that factor, since the map below receives the
        // unlimited speed.
        R[plant::var::gear_wLoss10::limitedSpeed] = lim(R[plant::var::gear_wLoss10::shaftRpm], 1e-6, 10000);
        // Loss depends on the size of the mesh torque, not its sign. The sign of the loss torque
        // comes from the speed alone, through the direction factor.
        R[plant::var::gear_wLoss10::torqueMagnitude] = ab(R[plant::var::gear_wLoss10::meshTorque]);
        // gear_wLoss10: direction factor, slices, reduced and limited loss, loss torque.
        R[plant::var::gear_wLoss10::direction] = -39.470425886790046 * outputSideSpeed / R[plant::var::gear_wLoss10::limitedSpeed];
        // Torque comes first and speed second here, the reverse of what the synchronizers' first
        // argument might suggest. The speed passed is shaftRpm rather than limitedSpeed, so above
        // 10000 rpm the table still sees the real value.
        slices(plant::table_id::gear_wLoss10GearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear_wLoss10::firstSlice, R[plant::var::gear_wLoss10::torqueMagnitude], R[plant::var::gear_wLoss10::shaftRpm]);
        R[plant::var::gear_wLoss10::reduced] = reduce(plant::var::gear_wLoss10::firstSlice, false);
        // A negative result of the map is cut to zero, so the loss cannot turn into a driving
        // torque. A reduced value of -0.2 gives 0, and 1200 gives 1000.
        R[plant::var::gear_wLoss10::limitedLoss] = lim(R[plant::var::gear_wLoss10::reduced], 0, 1000);
        // The direction factor opposes the rotation: -1 for a positive speed between the bounds,
        // +1 for a negative one. Below 1e-6 rpm it shrinks linearly to zero instead of jumping.
        // Above 10000 rpm its size exceeds 1, so 15000 rpm gives -1.5 and the loss torque may pass
        // the 1000 limit by that factor.
        R[plant::var::gear_wLoss10::lossTorque] =
            R[plant::var::gear_wLoss10::direction] * R[plant::var::gear_wLoss10::limitedLoss];
        // gear_wLoss10's lag on the way to gear_wLoss11's speed and torque arguments.
        engineSideSpeed = R[plant::kEngineSideSpeed];
        // This loss runs at the engine-side speed itself, so only the rpm conversion applies and
        // no gear ratio.
        R[plant::var::gear_wLoss11::shaftRpm] = ab(n * engineSideSpeed);
        lagRate = 100;
        D[plant::var::gear_wLoss10LossLag] =
            lagRate * (R[plant::var::gear_wLoss10::lossTorque] - R[plant::var::gear_wLoss10LossLag]);
        R[plant::var::gear_wLoss11::limitedSpeed] = lim(R[plant::var::gear_wLoss11::shaftRpm], 1e-6, 10000);
        // The mesh torque of this loss is formed inside the sequence, unlike the others, which are
        // read as they stand. It uses the lagged loss, not the loss torque computed a few lines
        // later; that state is what keeps loss and mesh torque from depending on each other within
        // one evaluation. An input-side torque of 7.5 and a lag of 1 give -8.5.
        R[plant::var::gear_wLoss11::meshTorque] = -(R[plant::kInputSideTorque] + R[plant::var::gear_wLoss11LossLag]);
        R[plant::var::gear_wLoss11::direction] = -n * engineSideSpeed / R[plant::var::gear_wLoss11::limitedSpeed];
        R[plant::var::gear_wLoss11::torqueMagnitude] = ab(R[plant::var::gear_wLoss11::meshTorque]);
        // gear_wLoss11's slices.
        slices(plant::table_id::gear_wLoss11GearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear_wLoss11::firstSlice, R[plant::var::gear_wLoss11::torqueMagnitude], R[plant::var::gear_wLoss11::shaftRpm]);
        // Passing false makes the inner viscosity nodes come from the vector, so this value can
        // differ from a reduction of the same slices over the constant nodes.
        R[plant::var::gear_wLoss11::reduced] = reduce(plant::var::gear_wLoss11::firstSlice, false);
        R[plant::var::gear_wLoss11::limitedLoss] = lim(R[plant::var::gear_wLoss11::reduced], 0, 1000);
        R[plant::var::gear_wLoss11::lossTorque] =
            R[plant::var::gear_wLoss11::direction] * R[plant::var::gear_wLoss11::limitedLoss];
        // gear_wLoss11's loss and lag; gear_wLoss9's arguments.
        outputSideSpeed = R[plant::kOutputSideSpeed];
        // Here the premultiplied factor is the 2.3846 ratio times the rpm conversion, so this loss
        // turns at the same speed as the output-side gears 3, 6, 7 and 8.
        R[plant::var::gear_wLoss9::shaftRpm] = ab(22.77139955007118 * outputSideSpeed);
        lagRate = 100;
        // The mesh torque above read this state before its derivative was formed. The derivative
        // writes to a separate reference, so the state itself keeps its value throughout the
        // evaluation.
        D[plant::var::gear_wLoss11LossLag] =
            lagRate * (R[plant::var::gear_wLoss11::lossTorque] - R[plant::var::gear_wLoss11LossLag]);
        R[plant::var::gear_wLoss9::limitedSpeed] = lim(R[plant::var::gear_wLoss9::shaftRpm], 1e-6, 10000);
        R[plant::var::gear_wLoss9::torqueMagnitude] = ab(R[plant::var::gear_wLoss9::meshTorque]);
        // gear_wLoss9: direction factor and slices, reduced and limited loss.
        R[plant::var::gear_wLoss9::direction] = -22.77139955007118 * outputSideSpeed / R[plant::var::gear_wLoss9::limitedSpeed];
        slices(plant::table_id::gear_wLoss9GearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear_wLoss9::firstSlice, R[plant::var::gear_wLoss9::torqueMagnitude], R[plant::var::gear_wLoss9::shaftRpm]);
        R[plant::var::gear_wLoss9::reduced] = reduce(plant::var::gear_wLoss9::firstSlice, false);
        R[plant::var::gear_wLoss9::limitedLoss] = lim(R[plant::var::gear_wLoss9::reduced], 0, 1000);
        // gear_wLoss9's loss torque and lag; gear_Subsystem_Lower1's synchronizer begins, its drag.
        R[plant::var::gear_wLoss9::lossTorque] =
            R[plant::var::gear_wLoss9::direction] * R[plant::var::gear_wLoss9::limitedLoss];
        // The lower gears start here with the larger ratio. An output-side speed of 10 rad/s gives
        // about 41.33 rad/s on the gear side, or 394.7 rpm.
        gearSpeed = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower1)] = n * std::fabs(gearSpeed);
        // Lower gear 1 sits on input shaft 2 and has no speed difference at about 15.94 times the
        // output-side speed, the largest of the eight ratios.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)] =
            gearSpeed - 0.25925925925925924 * R[plant::var::inputShaft2W];
        D[plant::var::gear_wLoss9LossLag] =
            100 * (R[plant::var::gear_wLoss9::lossTorque] - R[plant::var::gear_wLoss9LossLag]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)];
        slices(plant::table_id::gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGearLower1), R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower1)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower1)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGearLower1), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower1)];
        // Hand-over from gear_Subsystem_Lower1's synchronizer to gear_Subsystem_Lower2's.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower1)] =
            L1(plant::table_id::gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower1)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower1)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower1)];
        gearSpeed = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower2)] = n * std::fabs(gearSpeed);
        // Lower gear 2 belongs to input shaft 1, with zero difference at about 10.04 times the
        // output-side speed.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2)] =
            gearSpeed - 0.4117647058823529 * R[plant::var::inputShaft1W];
        lagRate = 100;
        D[plant::var::gearSynchronizerTorqueLag(plant::kGearLower1)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGearLower1)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower1)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGearLower1)] =
            lagRate * (R[plant::var::gear_Subsystem_Lower1SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower1)]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2)];
        slices(plant::table_id::gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGearLower2), R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower2)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower2)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGearLower2), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower2)];
        // Hand-over from gear_Subsystem_Lower2's synchronizer to gear_Subsystem_Lower4's.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower2)] =
            L1(plant::table_id::gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower2)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower2)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower2)];
        gearSpeed = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower4)] = n * std::fabs(gearSpeed);
        // Lower gear 4 is on input shaft 1 as well, so two neighbouring blocks use the same shaft
        // here and a strict alternation must not be assumed. Its difference is zero at about 4.92
        // times the output-side speed.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4)] =
            gearSpeed - 0.8409090909090909 * R[plant::var::inputShaft1W];
        lagRate = 100;
        D[plant::var::gearSynchronizerTorqueLag(plant::kGearLower2)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGearLower2)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower2)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGearLower2)] =
            lagRate * (R[plant::var::gear_Subsystem_Lower2SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower2)]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4)];
        slices(plant::table_id::gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGearLower4), R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower4)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower4)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGearLower4), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower4)];
        // Hand-over from gear_Subsystem_Lower4's synchronizer to gear_Subsystem_Lower5's.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower4)] =
            L1(plant::table_id::gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower4)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower4)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower4)];
        gearSpeed = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower5)] = n * std::fabs(gearSpeed);
        // Lower gear 5 returns to input shaft 2 and matches at about 3.61 times the output-side
        // speed.
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)] =
            gearSpeed - 1.146341463414634 * R[plant::var::inputShaft2W];
        lagRate = 100;
        D[plant::var::gearSynchronizerTorqueLag(plant::kGearLower4)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGearLower4)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower4)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGearLower4)] =
            lagRate * (R[plant::var::gear_Subsystem_Lower4SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower4)]);
        slipRpm = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)];
        slices(plant::table_id::gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1, plant::var::gear::firstSynchronizerSlice(plant::kGearLower5), R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower5)], slipRpm);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower5)] =
            reduce(plant::var::gear::firstSynchronizerSlice(plant::kGearLower5), true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower5)];
        // gear_Subsystem_Lower5's synchronizer ends; gear_Subsystem3's loss speed.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower5)] =
            L1(plant::table_id::gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower5)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower5)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower5)];
        // The mesh losses reuse the rpm magnitudes formed before the sequence. They still hold,
        // because nothing in the sequence writes the input shafts' speeds.
        R[plant::var::gear::lossShaftRpm(plant::kGear3)] = inputShaft2Rpm;
        lagRate = 100;
        D[plant::var::gearSynchronizerTorqueLag(plant::kGearLower5)] =
            lagRate * (R[plant::var::gear::synchronizerTorque(plant::kGearLower5)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower5)]);
        D[plant::var::gearSynchronizerInputLag(plant::kGearLower5)] =
            lagRate * (R[plant::var::gear_Subsystem_Lower5SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower5)]);
        // The eight gear subsystems' mesh losses.
        R[plant::var::gear::lossLimitedSpeed(plant::kGear3)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear3)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear3)] = ab(R[plant::var::gear::meshTorque(plant::kGear3)]);
        // The numerator takes the signed speed from the vector and the denominator its limited
        // magnitude. At 61.5 rad/s both are about 587.3 rpm and the factor is -1; at 1200 rad/s
        // the quotient is about 11459 / 10000, giving -1.146.
        R[plant::var::gear::lossDirection(plant::kGear3)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear3)];
        slices(plant::table_id::gear_Subsystem3Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGear3), R[plant::var::gear::lossTorqueMagnitude(plant::kGear3)],
               R[plant::var::gear::lossShaftRpm(plant::kGear3)]);
        // The reduced value is kept in its own element before limiting, so the comparison covers
        // both the raw and the limited loss.
        R[plant::var::gearLossReduced(plant::kGear3)] = reduce(plant::var::gear::firstLossSlice(plant::kGear3), false);
        R[plant::var::gear::limitedLoss(plant::kGear3)] = lim(R[plant::var::gearLossReduced(plant::kGear3)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear3)] =
            R[plant::var::gear::lossDirection(plant::kGear3)] * R[plant::var::gear::limitedLoss(plant::kGear3)];
        // The next gear's speed is set before this gear's lag is written. The following block
        // relies on it, so removing or reordering a gear means moving this assignment too.
        R[plant::var::gear::lossShaftRpm(plant::kGear6)] = inputShaft1Rpm;
        D[plant::var::gearMeshLossLag(plant::kGear3)] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear3)] - R[plant::var::gearMeshLossLag(plant::kGear3)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGear6)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear6)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear6)] = ab(R[plant::var::gear::meshTorque(plant::kGear6)]);
        // Gear 6 takes its direction from input shaft 1, matching the inputShaft1Rpm stored as its
        // loss speed. If the two came from different shafts, the quotient would no longer be close
        // to plus or minus one between the speed bounds.
        R[plant::var::gear::lossDirection(plant::kGear6)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear6)];
        slices(plant::table_id::gear_Subsystem6Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGear6), R[plant::var::gear::lossTorqueMagnitude(plant::kGear6)],
               R[plant::var::gear::lossShaftRpm(plant::kGear6)]);
        R[plant::var::gearLossReduced(plant::kGear6)] = reduce(plant::var::gear::firstLossSlice(plant::kGear6), false);
        R[plant::var::gear::limitedLoss(plant::kGear6)] = lim(R[plant::var::gearLossReduced(plant::kGear6)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear6)] =
            R[plant::var::gear::lossDirection(plant::kGear6)] * R[plant::var::gear::limitedLoss(plant::kGear6)];
        R[plant::var::gear::lossShaftRpm(plant::kGear7)] = inputShaft2Rpm;
        D[plant::var::gearMeshLossLag(plant::kGear6)] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear6)] - R[plant::var::gearMeshLossLag(plant::kGear6)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGear7)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear7)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear7)] = ab(R[plant::var::gear::meshTorque(plant::kGear7)]);
        R[plant::var::gear::lossDirection(plant::kGear7)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear7)];
        slices(plant::table_id::gear_Subsystem7Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGear7), R[plant::var::gear::lossTorqueMagnitude(plant::kGear7)],
               R[plant::var::gear::lossShaftRpm(plant::kGear7)]);
        R[plant::var::gearLossReduced(plant::kGear7)] = reduce(plant::var::gear::firstLossSlice(plant::kGear7), false);
        R[plant::var::gear::limitedLoss(plant::kGear7)] = lim(R[plant::var::gearLossReduced(plant::kGear7)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear7)] =
            R[plant::var::gear::lossDirection(plant::kGear7)] * R[plant::var::gear::limitedLoss(plant::kGear7)];
        R[plant::var::gear::lossShaftRpm(plant::kGear8)] = inputShaft1Rpm;
        // The loss lags follow the same 1/100 s time constant as the synchronizers, written as a
        // literal instead of through lagRate.
        D[plant::var::gearMeshLossLag(plant::kGear7)] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear7)] - R[plant::var::gearMeshLossLag(plant::kGear7)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGear8)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear8)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear8)] = ab(R[plant::var::gear::meshTorque(plant::kGear8)]);
        R[plant::var::gear::lossDirection(plant::kGear8)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear8)];
        slices(plant::table_id::gear_Subsystem8Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGear8), R[plant::var::gear::lossTorqueMagnitude(plant::kGear8)],
               R[plant::var::gear::lossShaftRpm(plant::kGear8)]);
        R[plant::var::gearLossReduced(plant::kGear8)] = reduce(plant::var::gear::firstLossSlice(plant::kGear8), false);
        R[plant::var::gear::limitedLoss(plant::kGear8)] = lim(R[plant::var::gearLossReduced(plant::kGear8)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear8)] =
            R[plant::var::gear::lossDirection(plant::kGear8)] * R[plant::var::gear::limitedLoss(plant::kGear8)];
        // Gear 8 was on input shaft 1, and the lower gears begin on shaft 2 again. The order of
        // shafts over the eight losses is 2, 1, 2, 1, 2, 1, 1, 2.
        R[plant::var::gear::lossShaftRpm(plant::kGearLower1)] = inputShaft2Rpm;
        D[plant::var::gearMeshLossLag(plant::kGear8)] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear8)] - R[plant::var::gearMeshLossLag(plant::kGear8)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower1)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower1)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower1)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower1)]);
        R[plant::var::gear::lossDirection(plant::kGearLower1)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower1)];
        slices(plant::table_id::gear_Subsystem_Lower1Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGearLower1), R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower1)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower1)]);
        R[plant::var::gearLossReduced(plant::kGearLower1)] = reduce(plant::var::gear::firstLossSlice(plant::kGearLower1), false);
        R[plant::var::gear::limitedLoss(plant::kGearLower1)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower1)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower1)] = R[plant::var::gear::lossDirection(plant::kGearLower1)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower1)];
        R[plant::var::gear::lossShaftRpm(plant::kGearLower2)] = inputShaft1Rpm;
        D[plant::var::gearMeshLossLag(plant::kGearLower1)] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower1)] - R[plant::var::gearMeshLossLag(plant::kGearLower1)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower2)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower2)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower2)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower2)]);
        R[plant::var::gear::lossDirection(plant::kGearLower2)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower2)];
        slices(plant::table_id::gear_Subsystem_Lower2Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGearLower2), R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower2)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower2)]);
        R[plant::var::gearLossReduced(plant::kGearLower2)] = reduce(plant::var::gear::firstLossSlice(plant::kGearLower2), false);
        R[plant::var::gear::limitedLoss(plant::kGearLower2)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower2)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower2)] = R[plant::var::gear::lossDirection(plant::kGearLower2)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower2)];
        // The shaft stays the same from lower gear 2 to lower gear 4, so the same magnitude is
        // stored a second time.
        R[plant::var::gear::lossShaftRpm(plant::kGearLower4)] = inputShaft1Rpm;
        D[plant::var::gearMeshLossLag(plant::kGearLower2)] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower2)] - R[plant::var::gearMeshLossLag(plant::kGearLower2)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower4)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower4)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower4)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower4)]);
        R[plant::var::gear::lossDirection(plant::kGearLower4)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower4)];
        slices(plant::table_id::gear_Subsystem_Lower4Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGearLower4), R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower4)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower4)]);
        R[plant::var::gearLossReduced(plant::kGearLower4)] = reduce(plant::var::gear::firstLossSlice(plant::kGearLower4), false);
        R[plant::var::gear::limitedLoss(plant::kGearLower4)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower4)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower4)] = R[plant::var::gear::lossDirection(plant::kGearLower4)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower4)];
        R[plant::var::gear::lossShaftRpm(plant::kGearLower5)] = inputShaft2Rpm;
        D[plant::var::gearMeshLossLag(plant::kGearLower4)] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower4)] - R[plant::var::gearMeshLossLag(plant::kGearLower4)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower5)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower5)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower5)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower5)]);
        R[plant::var::gear::lossDirection(plant::kGearLower5)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower5)];
        slices(plant::table_id::gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, plant::var::gear::firstLossSlice(plant::kGearLower5), R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower5)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower5)]);
        R[plant::var::gearLossReduced(plant::kGearLower5)] = reduce(plant::var::gear::firstLossSlice(plant::kGearLower5), false);
        R[plant::var::gear::limitedLoss(plant::kGearLower5)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower5)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower5)] = R[plant::var::gear::lossDirection(plant::kGearLower5)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower5)];
        // The last loss has no following gear to prepare, so only its lag derivative remains. It
        // must come after the loss torque, as it aims at the new value.
        D[plant::var::gearMeshLossLag(plant::kGearLower5)] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower5)] - R[plant::var::gearMeshLossLag(plant::kGearLower5)]);
    }
};

// The scratch as the input shafts leave it.
plant::EquationScratch entryScratch(PlantVector& p) {
    plant::EquationScratch s;
    // Elements that are not set below keep the sentinel, so an evaluation that reads one of them
    // would carry a conspicuous number into the compared results.
    s.fill(kSentinel);
    s.heldOutputSideSpeed = p[plant::kOutputSideSpeed];
    // The conversion constant has the same digits as the one in run(), and the magnitude is taken
    // after the multiplication. The signed speed stays available in the vector for the direction
    // factors.
    s.inputShaft1Rpm = std::fabs(9.54929658551372 * p[plant::var::inputShaft1W]);
    s.inputShaft2Rpm = std::fabs(9.54929658551372 * p[plant::var::inputShaft2W]);
    return s;
}

// Operating points: the speeds and the values the evaluation leaves before the synchronizers, varied over signs, the clamp ranges
// and the three ways of reducing a map.
std::vector<PlantVector> operatingPoints() {
    std::vector<PlantVector> points;
    // Counts the points across all three loops. Two base states, four scales and three relation
    // settings give 24 points, with values of 0 to 23 here.
    int variant = 0;
    for (PlantVector base : {atRest(), driven()}) {
        // The negative scale reverses speeds, 1e-9 brings them close to standstill and 90 drives
        // them high. A base speed of zero stays zero, but the negative scale turns it into minus
        // zero, which a bitwise comparison tells apart from plus zero.
        for (double scale : {1.0, -0.7, 1e-9, 90.0}) {
            for (int relations = 0; relations < 3; ++relations) {
                // Each point starts from a fresh copy of the base, so the scales do not multiply
                // up from one pass to the next.
                PlantVector p = base;
                p[plant::kOutputSideSpeed] *= scale;
                // The engine side gets the opposite sign of scale, so its loss is not bound to
                // follow the direction changes of the output side.
                p[plant::kEngineSideSpeed] *= -scale;
                p[plant::var::inputShaft1W] *= scale;
                // At scale 1e-9, 61.5 becomes about 5.9e-7 rpm, under the 1e-6 floor; at scale 90
                // it becomes about 52855 rpm, over the 10000 ceiling. The odd variants use -3.25
                // and so reverse the sign.
                p[plant::var::inputShaft2W] = scale * (variant % 2 == 0 ? 61.5 : -3.25);
                p[plant::var::gear_wLoss9LossLag] = 1.5;
                // Setting 0 leaves both flags clear and makes reduce() interpolate, 1 selects the
                // sixth slice and 2 the first. The two flags are not set together.
                p[plant::kRelationUpperValue] = relations == 1 ? 1.0 : 0.0;
                p[plant::kRelationLowerValue] = relations == 2 ? 1.0 : 0.0;
                // The inner loop makes three passes and advances the variant in each, so variant %
                // 3 equals relations. The viscosity thus fits the flags: 1.3e-5 lies among the
                // nodes, 7e-5 above the last one and 2e-6 below the first.
                p[plant::kViscosity] = variant % 3 == 0 ? 1.3e-5 : variant % 3 == 1 ? 7e-5 : 2e-6;
                // Spreads values from -1.5 to 2.2 over the states, shifted by the variant, so that
                // a mix-up of two states is likely to change a result. The loop decides the value
                // of any element it shares with the assignments above, while those below it have
                // the last word.
                for (const RealReference k : fromTo(plant::kFirstState, plant::kLastState))
                    p[k] = 0.37 * ((positions::Index(k) * 7 + variant) % 11) - 1.5;
                // These are the ten mesh torques the sequence only reads. The one of gear_wLoss11
                // is absent because run() computes it. The pattern steps by 35 from -120 to 160,
                // so both signs occur and none is zero.
                for (const RealReference k : {plant::var::gear::meshTorque(plant::kGear3), plant::var::gear::meshTorque(plant::kGear6),
                              plant::var::gear::meshTorque(plant::kGear7), plant::var::gear::meshTorque(plant::kGear8),
                              plant::var::gear::meshTorque(plant::kGearLower1),
                              plant::var::gear::meshTorque(plant::kGearLower2),
                              plant::var::gear::meshTorque(plant::kGearLower4),
                              plant::var::gear::meshTorque(plant::kGearLower5), plant::var::gear_wLoss10::meshTorque,
                              plant::var::gear_wLoss9::meshTorque})
                    p[k] = 35.0 * ((positions::Index(k) + variant) % 9) - 120.0;
                p[plant::var::clutch1::capacityCommandLimited] = 12.5 * variant;
                p[plant::var::clutch2::capacityCommandLimited] = 480.0;
                p[plant::var::gear_Subsystem8SynchronizerInput] = 1.0;
                // Steps through 0, 0.5 and 1 with the relation setting, so the term that adds 5
                // times the lagged input has varying targets for its lag.
                p[plant::var::gear_Subsystem_Lower1SynchronizerInput] = 0.5 * (variant % 3);
                // Runs from 7.5 down to -15.5 and changes sign between variants 7 and 8, which
                // exercises both signs of the torque entering gear_wLoss11.
                p[plant::kInputSideTorque] = 7.5 - variant;
                points.push_back(p);
                ++variant;
            }
        }
    }
    return points;
}

}  // namespace

TEST(RuveskLossChainReference, EveryRealAndDerivativeBitForBit) {
    for (PlantVector& p : operatingPoints()) {
        // Both calculations need their own copy, since each writes its results into the vector it
        // reads from.
        PlantVector blocks = p;
        PlantVector written = p;
        plant::EquationScratch s = entryScratch(blocks);
        // The written-out sequence also sets the clutch capacity and shaft angle derivatives.
        // These two calls supply them on the other side, because
        // evaluateSynchronizersAndGearLosses is compared together with them.
        for (const plant::Clutch& c : {plant::kClutch1, plant::kClutch2}) plant::capacityLag(c, blocks.x(), blocks.der());
        plant::inputShaftAngles(blocks.x(), blocks.der());
        plant::evaluateSynchronizersAndGearLosses(blocks.x(), blocks.der(), s);
        // Built from the untouched second copy instead of reusing s, which has already been handed
        // to the evaluation. Both copies began as the same point, so the entry values are equal.
        const plant::EquationScratch entry = entryScratch(written);
        // The vector and derivative references point into the second copy, so run() leaves its
        // results there. Members not named here keep their default initializers: the rate of 100
        // and the sentinels.
        Written w{.R = written.vector(),
                  .D = written.der(),
                  .heldOutputSideSpeed = entry.heldOutputSideSpeed,
                  .inputShaft1Rpm = entry.inputShaft1Rpm,
                  .inputShaft2Rpm = entry.inputShaft2Rpm};
        w.run();
        // Comparing bit patterns separates plus zero from minus zero and lets identical NaNs
        // match, which comparing doubles would not do. The assertion ends the test at the first
        // differing element, so the index reported is the lowest one that differs, not necessarily
        // the first one computed.
        for (int k = 0; k < plant::kRealCount; ++k)
            ASSERT_EQ(bitsOf(blocks.reals[k]), bitsOf(written.reals[k]))
                << "reals[" << k << "] at 569 = " << p[plant::kOutputSideSpeed];
        // The synchronizers and the lags keep their speeds, slips and gains as locals, so elements 0 and 1
        // are no longer handed on.
        EXPECT_EQ(bitsOf(plant::kCapacityLagRate), bitsOf(w.clutchLagRate));
        // run() never changes its two shaft speeds, so this checks that the evaluation left the
        // scratch values as they were on entry.
        EXPECT_EQ(bitsOf(s.inputShaft1Rpm), bitsOf(w.inputShaft1Rpm));
        EXPECT_EQ(bitsOf(s.inputShaft2Rpm), bitsOf(w.inputShaft2Rpm));
    }
}
