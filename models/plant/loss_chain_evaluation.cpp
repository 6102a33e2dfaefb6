// Positions 40 to 69 in their fixed order with the evaluation's own steps between them: the synchronizer
// drags from their maps, the three output-shaft gear losses and their lags, the eight gear subsystems' loss
// chains; and the derivative check that ends a successful evaluation.
#include <array>
#include <cmath>

#include "loss_chain_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

constexpr double kLagGain = 100.0;

// The drag of a synchronizer whose slices the chain has just looked up: the map at the viscosity on the
// fixed axis plus its share of the lagged input.
struct SynchronizerDragTerms {
    int firstSlice;
    int drag;
    int inputLag;
};
consteval std::array<SynchronizerDragTerms, kGearCount> synchronizerDragTerms() {
    std::array<SynchronizerDragTerms, kGearCount> terms{};
    for (int gear = 0; gear < kGearCount; ++gear)
        terms[gear] = {var::gear::firstSynchronizerSlice(gear), var::gear::synchronizerDrag(gear),
                       var::gearSynchronizerInputLag(gear)};
    return terms;
}
constexpr std::array<SynchronizerDragTerms, kGearCount> kSynchronizerDragTerms = synchronizerDragTerms();

void synchronizerDrag(int gear, Reals r) {
    const SynchronizerDragTerms& s = kSynchronizerDragTerms[gear];
    r[s.drag] = reducedMapValue(r, s.firstSlice, ViscosityAxis::fixed) + 5.0 * r[s.inputLag];
}

// A gear loss map at the viscosity, and that value limited to [0, 1000].
void gearLoss(Reals r, int firstSlice, int reduced, int limitedValue) {
    r[reduced] = reducedMapValue(r, firstSlice, ViscosityAxis::parameters);
    r[limitedValue] = limitedLoss(r[reduced]);
}

// A gear loss lagged by the evaluation itself, which then hands on the speed (rad/s in nextShaftSpeed, rpm in a
// real) that the next map reads.
struct OutputShaftLoss {
    int firstSlice;
    int reduced;
    int limitedValue;
    int direction;
    int lossTorque;
    int lagState;
    int nextSpeed;
    double nextRpmPerSpeed;
    int nextSpeedRpm;
};
constexpr OutputShaftLoss kLoss10{var::gear_wLoss10::firstSlice,
                                  var::gear_wLoss10::reduced,
                                  var::gear_wLoss10::limitedLoss,
                                  var::gear_wLoss10::direction,
                                  var::gear_wLoss10::lossTorque,
                                  var::gear_wLoss10LossLag,
                                  kEngineSideSpeed,
                                  kRpmPerRadPerSecond,
                                  var::gear_wLoss11::shaftRpm};
constexpr OutputShaftLoss kLoss11{var::gear_wLoss11::firstSlice,
                                  var::gear_wLoss11::reduced,
                                  var::gear_wLoss11::limitedLoss,
                                  var::gear_wLoss11::direction,
                                  var::gear_wLoss11::lossTorque,
                                  var::gear_wLoss11LossLag,
                                  kOutputSideSpeed,
                                  kUpperShaftRpm,
                                  var::gear_wLoss9::shaftRpm};

void closeOutputShaftLoss(const OutputShaftLoss& o, Reals r, double* der, EquationScratch& scratch) {
    gearLoss(r, o.firstSlice, o.reduced, o.limitedValue);
    r[o.lossTorque] = r[o.direction] * r[o.limitedValue];
    scratch.nextShaftSpeed = r[o.nextSpeed];
    r[o.nextSpeedRpm] = magnitude(o.nextRpmPerSpeed * scratch.nextShaftSpeed);
    der[o.lagState - 1] = kLagGain * (r[o.lossTorque] - r[o.lagState]);
}


}  // namespace

void evaluateSynchronizersAndGearLosses(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    clutchLagsAndFirstSynchronizer(x, der, scratch);
    synchronizerDrag(kGear3, r);
    handOverSynchronizer(kGear3, x, der);
    synchronizerDrag(kGear6, r);
    handOverSynchronizer(kGear6, x, der);
    synchronizerDrag(kGear7, r);
    handOverSynchronizer(kGear7, x, der);
    synchronizerDrag(kGear8, r);
    synchronizerOfSubsystem8Torque(x, scratch);
    r[var::gear_wLoss10::shaftRpm] = magnitude(kLowerShaftRpm * scratch.heldOutputSideSpeed);
    synchronizerOfSubsystem8Lags(x, der, scratch);
    r[var::gear_wLoss10::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss10::shaftRpm]);
    r[var::gear_wLoss10::torqueMagnitude] = magnitude(r[var::gear_wLoss10::meshTorque]);

    // gear_wLoss10 and gear_wLoss11, each lagged here with the next one's speed argument on the way.
    gearWLoss10DirectionAndSlices(x, scratch);
    closeOutputShaftLoss(kLoss10, r, der, scratch);
    r[var::gear_wLoss11::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss11::shaftRpm]);
    r[var::gear_wLoss11::meshTorque] = -(r[kInputSideTorque] + r[var::gear_wLoss11LossLag]);
    r[var::gear_wLoss11::direction] =
        -kRpmPerRadPerSecond * scratch.nextShaftSpeed / r[var::gear_wLoss11::limitedSpeed];
    r[var::gear_wLoss11::torqueMagnitude] = magnitude(r[var::gear_wLoss11::meshTorque]);
    gearWLoss11Slices(x);
    closeOutputShaftLoss(kLoss11, r, der, scratch);

    // gear_wLoss9, lagged by the block that begins synchronizer 5.
    r[var::gear_wLoss9::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss9::shaftRpm]);
    r[var::gear_wLoss9::torqueMagnitude] = magnitude(r[var::gear_wLoss9::meshTorque]);
    gearWLoss9DirectionAndSlices(x, scratch);
    gearLoss(r, var::gear_wLoss9::firstSlice, var::gear_wLoss9::reduced, var::gear_wLoss9::limitedLoss);
    gearWLoss9LagAndLower1Synchronizer(x, der, scratch);
    synchronizerDrag(kGearLower1, r);
    handOverSynchronizer(kGearLower1, x, der);
    synchronizerDrag(kGearLower2, r);
    handOverSynchronizer(kGearLower2, x, der);
    synchronizerDrag(kGearLower4, r);
    handOverSynchronizer(kGearLower4, x, der);
    synchronizerDrag(kGearLower5, r);
    synchronizerOfLower5End(x, der, scratch);

    for (int gear = 0; gear < kGearCount; ++gear) {
        const GearLossMember& m = kGearLossMembers[gear];
        r[m.limitedSpeed] = limitedSpeedRpm(r[m.speedRpm]);
        r[m.torqueMagnitude] = magnitude(r[m.meshTorque]);
        gearLossDirectionAndSlices(gear, x);
        gearLoss(r, m.firstSlice, m.reduced, m.limitedLoss);
        gearLossTorqueAndLag(gear, x, der, scratch);
    }
}

void signalNonFiniteDerivatives(double* der) {
    for (int k = 0; k < kStateCount; ++k) {
        if (!std::isfinite(der[k])) {
            der[0] = kFailedEvaluation;
            return;
        }
    }
}

}  // namespace plant
