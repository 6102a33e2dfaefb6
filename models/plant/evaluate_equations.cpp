// The plant's equation evaluation as one list, in the order its values depend on one another: the load loop
// of each of the eight gear subsystems with the blocks that follow it; the bearing loads of the lower output
// shaft and of the angular pair; the bearing drags, clutch stirring, clutches and torque balances of the two
// input shafts; the synchronizer chain and the gear-loss maps with their lags. Each block is named for what
// it computes and lives in the file of its component; the steps between blocks are written out here.
// Nothing is kept between calls: the iteration variables carry the last iterate in the vector. Any failure
// writes the failure signal (failureSignal, the first derivative) and ends the evaluation: nothing after it runs.
#include "evaluate_equations.h"

#include <cmath>

#include "clutches.h"
#include "equation_blocks.h"
#include "gear_losses.h"
#include "loss_map_reduction.h"
#include "model_hooks.h"

namespace plant {

namespace {

class Evaluation {
public:
    Evaluation(double* x, double* der, LoopIterations* iterations) : x_(x), der_(der), r_{x}, iterations_(iterations) {
        if (iterations_ != nullptr) iterations_->fill(-1);
    }

    // The eight load loops, each followed by the blocks that read its solution; false after a failure.
    bool loadsOfEveryGear() {
        needleSpeedOfSubsystem3(x_);
        prepareMeshLoop(tableCatalog, kMeshLoops[kGear3], r_);
        if (!solve(kGear3)) return false;
        meshOfSubsystem3(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[kGear6], r_);
        if (!solve(kGear6)) return false;
        meshOfSubsystem6(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[kGear7], r_);
        if (!solve(kGear7)) return false;
        meshOfSubsystem7(x_, s_);
        upperTaperBearings();
        prepareMeshLoop(tableCatalog, kMeshLoops[kGear8], r_);
        if (!solve(kGear8)) return false;
        meshOfSubsystem8AndGearWLoss9(x_, s_);
        if (!upperShaftLoads()) return false;
        lowerTaperDragAndStirring();
        prepareMeshLoop(tableCatalog, kMeshLoops[kGearLower1], r_);
        r_[var::gear::needleSpeed(kGearLower2)] =
            s_.lowerShaftSpeed - s_.lowerGear2Speed;  // 62/15 · outputSideSpeed − 7/17 · inputShaft1.w
        if (!solve(kGearLower1)) return false;
        meshOfLower1(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[kGearLower2], r_);
        r_[var::gear::needleSpeed(kGearLower4)] =
            kLowerShaftRatio * r_[kOutputSideSpeed] - geometry::kGearRatio[kGearLower4] * r_[var::inputShaft1W];
        if (!solve(kGearLower2)) return false;
        meshOfLower2(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[kGearLower4], r_);
        r_[var::gear::needleSpeed(kGearLower5)] =
            kLowerShaftRatio * r_[kOutputSideSpeed] - geometry::kGearRatio[kGearLower5] * r_[var::inputShaft2W];
        if (!solve(kGearLower4)) return false;
        meshOfLower4(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[kGearLower5], r_);
        if (!solve(kGearLower5)) return false;
        meshOfLower5AndGearWLoss10(x_, s_);
        return true;
    }

    void lossAssembly() { evaluateLossAssembly(x_, der_, s_); }

private:
    bool fail() {
        failureSignal(der_) = kFailedEvaluation;
        return false;
    }

    bool solve(int loop) {
        const LoopOutcome outcome = solveMeshLoop(tableCatalog, kMeshLoops[loop], r_);
        if (iterations_ != nullptr) (*iterations_)[loop] = outcome.iterations;
        return outcome.solved || fail();
    }

    // After gear_Subsystem7: the losses of bRG_Taper1 and bRG_Taper2 at the gear-side speed in rpm and the
    // magnitudes of their lagged loads.
    void upperTaperBearings() {
        s_.outputShaftRpm = magnitudeOfProduct(kUpperShaftRpm, s_.heldOutputSideSpeed);
        r_[var::bRG_Taper1::speedRpm] = s_.outputShaftRpm;
        r_[var::bRG_Taper1::radialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag1]);
        r_[var::bRG_Taper1::axialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag3]);
        taper1Loss(x_, s_);
        r_[var::bRG_Taper2::radialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag2]);
        r_[var::bRG_Taper2::axialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag4]);
        taper2LossTorque(x_, s_);
    }

    // After gear_Subsystem8: radial loads of bRG_Taper1 and bRG_Taper2, each squared load tested before its
    // square root is taken, then the axial loads of the pair.
    bool upperShaftLoads() {
        taper1DirectionsAndSquaredLoad(x_, s_);
        if (!usableSquare(s_.taper1SquaredLoad)) return fail();
        taper1RadialLoadAndTaper2SquaredLoad(x_, der_, s_);
        if (!usableSquare(s_.taper2SquaredLoad)) return fail();
        upperTaperPairAxialLoads(x_, der_, s_);
        return true;
    }

    // The drag of bRG_Taper4 and bRG_Taper3 at the lower shaft speed in rpm and their lagged loads; the
    // stirring of the four lower gears at their speeds in rpm.
    void lowerTaperDragAndStirring() {
        s_.outputShaftRpm = magnitudeOfProduct(kLowerShaftRpm, s_.heldOutputSideSpeed);
        r_[var::bRG_Taper4::speedRpm] = s_.outputShaftRpm;
        r_[var::bRG_Taper4::radialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag6]);
        r_[var::bRG_Taper4::axialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag5]);
        taper2AxialLoadLag(x_, der_);
        taper4LoadTerm(x_, s_);
        r_[var::bRG_Taper3::radialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag8]);
        r_[var::bRG_Taper3::axialLoadMagnitude] = std::fabs(r_[var::bearingLoadLag7]);
        lowerTaperPairLosses(x_, s_);
        r_[var::gear::stirringSpeedRpm(kGearLower1)] =
            magnitudeOfProduct(geometry::kLowerGearRpm[kGearLower1], r_[var::inputShaft2W]);
        stirringOfLower1(x_, s_);
        r_[var::gear::stirringSpeedRpm(kGearLower2)] =
            magnitudeOfProduct(geometry::kLowerGearRpm[kGearLower2], r_[var::inputShaft1W]);
        stirringOfLower2(x_, s_);
        r_[var::gear::stirringSpeedRpm(kGearLower4)] =
            magnitudeOfProduct(geometry::kLowerGearRpm[kGearLower4], r_[var::inputShaft1W]);
        stirringOfLower4(x_, s_);
        r_[var::gear::stirringSpeedRpm(kGearLower5)] =
            magnitudeOfProduct(geometry::kLowerGearRpm[kGearLower5], r_[var::inputShaft2W]);
        stirringOfLower5(x_, s_);
    }

    double* x_;
    double* der_;
    Reals r_;
    LoopIterations* iterations_;
    EquationScratch s_;
};

// The radial and axial loads of bRG_Taper4/bRG_Taper3 and of bRG_Angular1/bRG_Angular2, with the clutch1
// direction factor on the way; false when a squared load is negative or NaN.
bool bearingLoads(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    taper4SharesOfLowerGears(x, s);
    taper3SharesAndTaper4SquaredLoad(x, s);
    if (!usableSquare(s.taper4SquaredLoad)) return false;
    taper4RadialLoadAndTaper3SquaredLoad(x, s);
    if (!usableSquare(s.taper3SquaredLoad)) return false;
    lowerTaperPairAxialLoads(x, der, s);
    s.heldEngineSideSpeed = r[kEngineSideSpeed];
    clutchDirection(kClutch1, r, s);
    lowerTaperPairLoadLags(x, der);
    s.inputShaft1Rpm = magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft1W]);
    angular1Shares(x, s);
    clutchTorque(kClutch1, r);
    angular1DirectionsAndSquaredLoad(x, s);
    if (!usableSquare(s.angular1SquaredLoad)) return false;
    r[var::bRG_Angular1::radialLoad] = std::sqrt(s.angular1SquaredLoad);
    r[var::bRG_Angular1::radialLoadMagnitude] = std::fabs(r[var::bRG_Angular1::radialLoad]);
    angular2SharesAndUpperDirection(x, s);
    angular2LowerDirectionAndSquaredLoad(x, s);
    if (!usableSquare(s.angular2SquaredLoad)) return false;
    angular2RadialLoadAndAngular1AxialLoad(x, s);
    r[var::bRG_Angular1::axialLoadMagnitude] = std::fabs(r[var::bRG_Angular1::axialLoad]);
    return true;
}

// The shaft of inputShaft1.w: its bearing drags, its clutch's stirring map, its torque sum with the clutch1
// torque, the clutch2 direction factor, and its speed derivative.
void inputShaft1(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    inputShaft1BearingDrags(x, s);
    r[var::Stirring3DCL1::speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, s.heldEngineSideSpeed);
    radialNeedle7Torque(x);
    clutch1StirringSlices(x, s);
    r[var::Stirring3DCL1::reduced] = reducedMapValue(r, var::Stirring3DCL1::firstSlice, ViscosityAxis::parameters);
    s.heldEngineSideSpeed = r[kEngineSideSpeed];
    r[var::Stirring3DCL1::direction] =
        lookup1D(r, table_id::Stirring3DCL1CombiTable1Ds2, r[var::inputShaft1W] - r[kEngineSideSpeed]);
    const double relativeRpm = kRpmPerRadPerSecond * (r[var::inputShaft1W] - r[var::inputShaft2W]);
    s.shaftRelativeRpm =
        relativeRpm > 0 ? relativeRpm : kRpmPerRadPerSecond * (r[var::inputShaft2W] - r[var::inputShaft1W]);
    radialNeedle8And9Drags(x, s);
    r[var::bRG_ThrustNeedle3::speedRpm] =
        magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft1W] - r[var::inputShaft2W]);
    thrustNeedle3Drag(x, s);
    inputShaft1TorqueSum(x);
    clutchDirection(kClutch2, r, s);
    inputShaft1Acceleration(x, der);
}

// The shaft of inputShaft2.w: the clutch2 torque and stirring map, its bearing drags, its torque sums and
// speed derivative; the two clutches' capacity commands limited.
void inputShaft2(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    r[var::Stirring3DCL2::speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, s.heldEngineSideSpeed);
    clutchTorque(kClutch2, r);
    clutch2StirringSlices(x, s);
    r[var::Stirring3DCL2::reduced] = reducedMapValue(r, var::Stirring3DCL2::firstSlice, ViscosityAxis::parameters);
    clutch2StirringDirection(x, s);
    r[var::bRG_ThrustNeedle2::speedRpm] =
        magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft2W] - s.heldEngineSideSpeed);
    thrustNeedle2Drag(x, s);
    s.inputShaft2Rpm = magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft2W]);
    r[var::bRG_Angular2::speedRpm] = s.inputShaft2Rpm;
    r[var::bRG_Angular2::radialLoadMagnitude] = std::fabs(r[var::bRG_Angular2::radialLoad]);
    inputShaft2ClutchSideTorque(x);
    angular2AxialLoad(x);
    r[var::bRG_Angular2::axialLoadMagnitude] = std::fabs(r[var::bRG_Angular2::axialLoad]);
    angular2Drag(x, s);
    inputShaft2GearSideTorque(x);
    limitCapacityCommand(kClutch1, r);
    inputShaft2Acceleration(x, der, s);
    limitCapacityCommand(kClutch2, r);
}

// One synchronizer chain after its first block: the drag of each synchronizer, then the hand-over to the
// next, up to the drag of the last.
void synchronizerChain(const int (&gears)[4], double* x, double* der) {
    for (int k = 0; k < 4; ++k) {
        synchronizerDrag(gears[k], x);
        if (k + 1 < 4) handOverSynchronizer(gears[k], x, der);
    }
}

}  // namespace

void clutchLagsAndFirstSynchronizer(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    capacityLag(kClutch1, r, der);
    synchronizerSpeeds(kGear3, x, scratch.heldOutputSideSpeed);
    capacityLag(kClutch2, r, der);
    inputShaftAngles(x, der);
    synchronizerSlices(kGear3, x);
}

void evaluateLossAssembly(double* x, double* der, EquationScratch& scratch) {
    if (!bearingLoads(x, der, scratch)) {
        failureSignal(der) = kFailedEvaluation;
        return;
    }
    inputShaft1(x, der, scratch);
    inputShaft2(x, der, scratch);
    evaluateSynchronizersAndGearLosses(x, der, scratch);
    signalNonFiniteDerivatives(der);
}

void evaluateSynchronizersAndGearLosses(double* x, double* der, EquationScratch& scratch) {
    Reals r{x};
    clutchLagsAndFirstSynchronizer(x, der, scratch);
    synchronizerChain({kGear3, kGear6, kGear7, kGear8}, x, der);
    synchronizerOfSubsystem8Torque(x, scratch);
    r[var::gear_wLoss10::shaftRpm] = magnitude(kLowerShaftRpm * scratch.heldOutputSideSpeed);
    synchronizerOfSubsystem8Lags(x, der);
    r[var::gear_wLoss10::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss10::shaftRpm]);
    r[var::gear_wLoss10::torqueMagnitude] = magnitude(r[var::gear_wLoss10::meshTorque]);

    // gear_wLoss10 and gear_wLoss11, each lagged here with the next one's speed argument on the way.
    gearWLoss10DirectionAndSlices(x, scratch);
    closeGearWLoss10Loss(x, der, scratch);
    r[var::gear_wLoss11::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss11::shaftRpm]);
    r[var::gear_wLoss11::meshTorque] = -(r[kInputSideTorque] + r[var::gear_wLoss11LossLag]);
    r[var::gear_wLoss11::direction] =
        -kRpmPerRadPerSecond * scratch.nextShaftSpeed / r[var::gear_wLoss11::limitedSpeed];
    r[var::gear_wLoss11::torqueMagnitude] = magnitude(r[var::gear_wLoss11::meshTorque]);
    gearWLoss11Slices(x);
    closeGearWLoss11Loss(x, der, scratch);

    // gear_wLoss9, lagged by the block that begins gear_Subsystem_Lower1's synchronizer.
    r[var::gear_wLoss9::limitedSpeed] = limitedSpeedRpm(r[var::gear_wLoss9::shaftRpm]);
    r[var::gear_wLoss9::torqueMagnitude] = magnitude(r[var::gear_wLoss9::meshTorque]);
    gearWLoss9DirectionAndSlices(x, scratch);
    reduceGearLoss(x, var::gear_wLoss9::firstSlice, var::gear_wLoss9::reduced, var::gear_wLoss9::limitedLoss);
    gearWLoss9LagAndLower1Synchronizer(x, der);
    synchronizerChain({kGearLower1, kGearLower2, kGearLower4, kGearLower5}, x, der);
    synchronizerOfLower5End(x, der, scratch);

    for (int gear = 0; gear < kGearCount; ++gear) {
        const GearLossMember& m = kGearLossMembers[gear];
        r[m.limitedSpeed] = limitedSpeedRpm(r[m.speedRpm]);
        r[m.torqueMagnitude] = magnitude(r[m.meshTorque]);
        gearLossDirectionAndSlices(gear, x);
        reduceGearLoss(x, m.firstSlice, m.reduced, m.limitedLoss);
        gearLossTorqueAndLag(gear, x, der, scratch);
    }
}

void signalNonFiniteDerivatives(double* der) {
    for (int k = 0; k < kStateCount; ++k) {
        if (!std::isfinite(der[k])) {
            failureSignal(der) = kFailedEvaluation;
            return;
        }
    }
}

void evaluatePlantEquations(double* x, double* der, LoopIterations* iterations) {
    Evaluation evaluation(x, der, iterations);
    if (evaluation.loadsOfEveryGear()) evaluation.lossAssembly();
}

}  // namespace plant

void evaluateEquations(int /*count*/, double /*t*/, double* x, double* der) { plant::evaluatePlantEquations(x, der); }
