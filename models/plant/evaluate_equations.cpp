// The plant's equation evaluation as one list. Each step is named for the component it computes and lives in
// that component's file; the few steps between them are written out here. Nothing is kept between calls: the
// iteration variables carry the last iterate in the vector.
//
// Why the list runs in this order, and why the steps of one component do not all stand together: every value
// is formed before it is read, and the evaluation ends at the first failure. A load loop that fails, or a
// squared load that is negative or NaN before its square root is taken, writes the failure signal
// (der[kFailureSignal], the first derivative) and returns; what ran before it stays in the vector, where getters
// and FMU states show it after the failed evaluation, and nothing after it runs. So every step keeps its place
// between the same two of these tests, and a failed evaluation leaves the vector as it always has: the
// needle-bearing speed of the next gear is formed before the current load loop is solved; bRG_Taper3's shares
// are formed before bRG_Taper4's squared load is tested; the seal-ring lag stands between the tests of the
// upper taper pair's loads; clutch 1's slip, direction factor and torque stand between the lower taper pair's
// axial loads and the angular pair's tests. From the last test on (bRG_Angular2's load) nothing ends the
// evaluation early, and the steps follow the components: the rest of the angular pair, the clutches, the two
// input shafts, the shaft angles, the synchronizers and the gear losses.
#include "evaluate_equations.h"

#include <cmath>

#include "clutches.h"
#include "equation_blocks.h"
#include "gear_losses.h"
#include "model_hooks.h"

namespace plant {

namespace {

class Evaluation {
public:
    Evaluation(Reals x, ModelVector der, LoopIterations* iterations) : x_(x), der_(der), iterations_(iterations) {
        if (iterations_ != nullptr) iterations_->fill(-1);
    }

    // The eight load loops with the blocks that read their solutions; false after a failure.
    bool loadsOfEveryGear() { return upperOutputShaft() && lowerOutputShaft(); }

    void lossAssembly() { evaluateLossAssembly(x_, der_, s_); }

private:
    bool fail() {
        der_[kFailureSignal] = kFailedEvaluation;
        return false;
    }

    // A gear's load loop from the needle-bearing speed it reads; before it is solved, the speed of the next
    // gear's needle bearing where the evaluation forms it here.
    bool solve(int gear, void (*nextNeedleSpeed)(Reals) = nullptr) {
        prepareMeshLoop(tableCatalog, kMeshLoops[gear], x_);
        if (nextNeedleSpeed != nullptr) nextNeedleSpeed(x_);
        const LoopOutcome outcome = solveMeshLoop(tableCatalog, kMeshLoops[gear], x_);
        if (iterations_ != nullptr) (*iterations_)[gear] = outcome.iterations;
        return outcome.solved || fail();
    }

    // gear_Subsystem3, 6, 7 and 8 with gear_wLoss9, and the taper pair bRG_Taper1/bRG_Taper2.
    bool upperOutputShaft() {
        needleSpeedOfSubsystem3(x_);
        if (!solve(kGear3)) return false;
        meshOfSubsystem3(x_, s_);
        if (!solve(kGear6)) return false;
        meshOfSubsystem6(x_, s_);
        if (!solve(kGear7)) return false;
        meshOfSubsystem7(x_, s_);
        taper1ShareOfSubsystem7(x_);
        upperTaperPairDrags(x_, s_);
        needleSpeedOfSubsystem8(x_);
        if (!solve(kGear8)) return false;
        meshOfSubsystem8(x_, s_);
        gearWLoss9MeshForces(x_, s_);
        taper1ShareOfGearWLoss9(x_, s_);
        taper1SquaredLoad(x_, s_);
        if (!usableSquare(s_.taper1SquaredLoad)) return fail();
        taper1RadialLoad(x_, der_, s_);
        sealRingInputLag(x_, der_);
        taper2SquaredLoad(x_, s_);
        if (!usableSquare(s_.taper2SquaredLoad)) return fail();
        upperTaperPairAxialLoads(x_, der_, s_);
        return true;
    }

    // The drags of the taper pair bRG_Taper4/bRG_Taper3 and the stirring of the lower gears, then
    // gear_Subsystem_Lower1, 2, 4 and 5 with gear_wLoss10.
    bool lowerOutputShaft() {
        lowerTaperPairDrags(x_, s_);
        lowerGearStirring(x_, s_);
        if (!solve(kGearLower1, [](Reals x) { needleSpeedOfLowerGear(kGearLower2, x); })) return false;
        meshOfLower1(x_, s_);
        if (!solve(kGearLower2, [](Reals x) { needleSpeedOfLowerGear(kGearLower4, x); })) return false;
        meshOfLower2(x_, s_);
        if (!solve(kGearLower4, [](Reals x) { needleSpeedOfLowerGear(kGearLower5, x); })) return false;
        meshOfLower4(x_, s_);
        if (!solve(kGearLower5)) return false;
        meshOfLower5(x_, s_);
        gearWLoss10MeshForces(x_);
        taper4ShareOfGearWLoss10(x_, s_);
        return true;
    }

    Reals x_;
    ModelVector der_;
    LoopIterations* iterations_;
    EquationScratch s_;
};

// The shaft of inputShaft1.w: the drags of its bearings and of its clutch's stirring, the needle bearings
// between the two shafts, its torque sum and its speed derivative.
void inputShaft1(Reals x, ModelVector der, EquationScratch& s) {
    inputShaft1BearingDrags(x, s);
    radialNeedle7Torque(x);
    clutch1Stirring(x, s);
    needlesBetweenTheShafts(x, s);
    inputShaft1TorqueSum(x);
    inputShaft1Acceleration(x, der);
}

// The shaft of inputShaft2.w: the drags of its clutch's stirring and of its bearings, its torque sums on the
// clutch side and the gear side and its speed derivative.
void inputShaft2(Reals r, ModelVector der, EquationScratch& s) {
    clutch2Stirring(r, s);
    r[var::bRG_ThrustNeedle2::speedRpm] =
        magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft2W] - s.heldEngineSideSpeed);
    thrustNeedle2Drag(r, s);
    s.inputShaft2Rpm = magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft2W]);
    r[var::bRG_Angular2::speedRpm] = s.inputShaft2Rpm;
    inputShaft2ClutchSideTorque(r);
    angular2Drag(r, s);
    inputShaft2GearSideTorque(r);
    inputShaft2Acceleration(r, der, s);
}

}  // namespace

void evaluateLossAssembly(Reals r, ModelVector der, EquationScratch& s) {
    const auto fail = [der] { der[kFailureSignal] = kFailedEvaluation; };
    // The taper pair bRG_Taper4/bRG_Taper3: radial loads, axial loads and their lags.
    lowerGearAxialForces(r);
    taper4SharesOfLowerGears(r, s);
    taper4SquaredLoad(r, s);
    taper3Shares(r, s);
    if (!usableSquare(s.taper4SquaredLoad)) return fail();
    taper4RadialLoad(r, s);
    taper3SquaredLoad(r, s);
    if (!usableSquare(s.taper3SquaredLoad)) return fail();
    lowerTaperPairAxialLoads(r, der, s);
    // Clutch 1: its slip against the engine side, direction factor and torque.
    s.heldEngineSideSpeed = r[kEngineSideSpeed];
    clutchDirection(kClutch1, r, s);
    clutchTorque(kClutch1, r);
    // The angular pair bRG_Angular1/bRG_Angular2: radial loads, then axial loads.
    s.inputShaft1Rpm = magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft1W]);
    angular1Shares(r, s);
    angular1SquaredLoad(r, s);
    if (!usableSquare(s.angular1SquaredLoad)) return fail();
    angular1RadialLoad(r, s);
    angular2Shares(r, s);
    angular2SquaredLoad(r, s);
    if (!usableSquare(s.angular2SquaredLoad)) return fail();
    angular2RadialLoad(r, s);
    angular1AxialLoad(r, s);
    angular2AxialLoad(r);
    // Clutch 2: its slip, direction factor and torque; both clutches' capacity commands and capacities.
    clutchDirection(kClutch2, r, s);
    clutchTorque(kClutch2, r);
    for (const Clutch& clutch : {kClutch1, kClutch2}) {
        limitCapacityCommand(clutch, r);
        capacityLag(clutch, r, der);
    }
    // The input shafts and the angles of all shafts.
    inputShaft1(r, der, s);
    inputShaft2(r, der, s);
    inputShaftAngles(r, der);
    speedInputAngles(r, der);
    evaluateSynchronizersAndGearLosses(r, der, s);
    signalNonFiniteDerivatives(der);
}

void evaluateSynchronizersAndGearLosses(Reals x, ModelVector der, EquationScratch& scratch) {
    synchronizers(x, der, scratch);
    outputShaftGearLosses(x, der, scratch);
    gearSubsystemLosses(x, der, scratch);
}

void signalNonFiniteDerivatives(ModelVector der) {
    for (int k = 0; k < kStateCount; ++k) {
        if (!std::isfinite(der[Member(kFirstState, k)])) {
            der[kFailureSignal] = kFailedEvaluation;
            return;
        }
    }
}

void evaluatePlantEquations(Reals x, ModelVector der, LoopIterations* iterations) {
    Evaluation evaluation(x, der, iterations);
    if (evaluation.loadsOfEveryGear()) evaluation.lossAssembly();
}

}  // namespace plant

void evaluateEquations(int /*count*/, double /*t*/, ModelVector x, ModelVector der) {
    plant::evaluatePlantEquations(x, der);
}
