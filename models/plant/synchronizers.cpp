// The eight synchronizers, each begun (speeds and the six slice lookups), its drag formed from the slices,
// and ended (direction factor, torque, the lags of torque and input).
#include <cmath>

#include "gear_losses.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

// Drag of a synchronizer per unit of its lagged input, added to the drag map's value.
constexpr double kInputDragGain = 5.0;

struct Synchronizer {
    double ratio;  // gear-side speed over outputSideSpeed
    double shaftCoefficient;
    bool shaftAdds;     // speed difference g + c·shaft instead of g − c·shaft
    RealReference shaft;
    RealReference speedRpm;       // |gear-side speed| in rpm, the row argument of the slices
    RealReference difference;     // signed speed difference, rad/s
    RealReference firstSliceId;
    RealReference firstSlice;
    RealReference drag;           // reduced slices plus 5 · lagged input, written by the evaluation
    RealReference directionId;
    RealReference factor;
    RealReference torque;
    RealReference torqueState;
    RealReference inputState;
    RealReference input;
};

// A gear subsystem's synchronizer from its block of variables, its shaft and its table ids.
consteval Synchronizer synchronizer(int gear, double ratio, bool shaftAdds, RealReference firstSliceId,
                                   RealReference directionId) {
    using namespace var::gear;
    return {ratio,
            geometry::kGearRatio[gear],
            shaftAdds,
            var::kGearShaft[gear],
            synchronizerSpeedRpm(gear),
            synchronizerSpeedDifference(gear),
            firstSliceId,
            firstSynchronizerSlice(gear),
            synchronizerDrag(gear),
            directionId,
            synchronizerDirection(gear),
            synchronizerTorque(gear),
            var::gearSynchronizerTorqueLag(gear),
            var::gearSynchronizerInputLag(gear),
            var::kGearSynchronizerInput[gear]};
}

// gear_Subsystem8's synchronizer sees the sum of the speeds.
constexpr Synchronizer kSynchronizers[8] = {
    synchronizer(kGear3, kUpperShaftRatio, false, table_id::gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem3SynchronizerCombiTable1Ds1),
    synchronizer(kGear6, kUpperShaftRatio, false, table_id::gear_Subsystem6SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem6SynchronizerCombiTable1Ds1),
    synchronizer(kGear7, kUpperShaftRatio, false, table_id::gear_Subsystem7SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem7SynchronizerCombiTable1Ds1),
    synchronizer(kGear8, kUpperShaftRatio, true, table_id::gear_Subsystem8SynchronizerCombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem8SynchronizerCombiTable1Ds1),
    synchronizer(kGearLower1, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower1Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower1Synchronizer1CombiTable1Ds1),
    synchronizer(kGearLower2, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower2Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower2Synchronizer1CombiTable1Ds1),
    synchronizer(kGearLower4, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower4Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower4Synchronizer1CombiTable1Ds1),
    synchronizer(kGearLower5, kLowerShaftRatio, false,
                 table_id::gear_Subsystem_Lower5Synchronizer1CombiTable3D1CombiTable2D1,
                 table_id::gear_Subsystem_Lower5Synchronizer1CombiTable1Ds1),
};

// Direction factor and torque of a synchronizer whose drag the evaluation has formed.
void torqueOf(const Synchronizer& s, Reals r) {
    r[s.factor] = lookup1D(r, s.directionId, r[s.difference]);
    r[s.torque] = r[s.drag] * r[s.factor];
}

// Gear-side speed, its magnitude in rpm and the speed difference.
void speeds(const Synchronizer& s, Reals r, double speedInput) {
    const double gearSpeed = s.ratio * speedInput;
    r[s.speedRpm] = kRpmPerRadPerSecond * std::fabs(gearSpeed);
    const double shaftTerm = s.shaftCoefficient * r[s.shaft];
    r[s.difference] = s.shaftAdds ? gearSpeed + shaftTerm : gearSpeed - shaftTerm;
}

void lags(const Synchronizer& s, Reals r, ModelVector der) {
    der[s.torqueState] = kLossLagRate * (r[s.torque] - r[s.torqueState]);
    der[s.inputState] = kLossLagRate * (r[s.input] - r[s.inputState]);
}

// The speed difference in rpm is the column argument of all six slices.
void slices(const Synchronizer& s, Reals r) {
    const double slipRpm = kRpmPerRadPerSecond * r[s.difference];
    lookUpSlices(r, s.firstSliceId, s.firstSlice, r[s.speedRpm], slipRpm);
}

}  // namespace

void beginSynchronizer(int gear, Reals x, double outputSideSpeed) {
    const Synchronizer& s = kSynchronizers[gear];
    speeds(s, x, outputSideSpeed);
    slices(s, x);
}

// The map at the viscosity on the fixed axis plus kInputDragGain times the lagged input.
void synchronizerDrag(int gear, Reals r) {
    const Synchronizer& s = kSynchronizers[gear];
    r[s.drag] = reducedMapValue(r, s.firstSlice, ViscosityAxis::fixed) + kInputDragGain * r[s.inputState];
}

void endSynchronizer(int gear, Reals x, ModelVector der) {
    const Synchronizer& s = kSynchronizers[gear];
    torqueOf(s, x);
    lags(s, x, der);
}

void synchronizers(Reals x, ModelVector der, const EquationScratch& scratch) {
    for (int gear = 0; gear < kGearCount; ++gear) {
        beginSynchronizer(gear, x, gear == 0 ? scratch.heldOutputSideSpeed : x[kOutputSideSpeed]);
        synchronizerDrag(gear, x);
        endSynchronizer(gear, x, der);
    }
}

}  // namespace plant
