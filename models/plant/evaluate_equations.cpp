// The evaluation runs a fixed sequence: the head, then for each of the eight gear subsystems its load loop
// followed by its mesh block and the blocks and steps the equation order puts after it, then the loss
// assembly. It keeps nothing between calls; the iteration variables carry the last iterate in the vector.
// Any failure writes the failure signal to der[0] and ends the evaluation: nothing after it runs.
#include "evaluate_equations.h"

#include <cmath>

#include "equation_blocks.h"
#include "model_hooks.h"

namespace plant {

namespace {

class Evaluation {
public:
    Evaluation(double* x, double* der, LoopIterations* iterations) : x_(x), der_(der), r_{x}, iterations_(iterations) {
        if (iterations_ != nullptr) iterations_->fill(-1);
    }

    // Positions 1 to 20; false after a failure.
    bool loadsOfEveryGear() {
        needleSpeedOfSubsystem3(x_);
        prepareMeshLoop(tableCatalog, kMeshLoops[0], r_);
        if (!solve(0)) return false;
        meshOfSubsystem3(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[1], r_);
        if (!solve(1)) return false;
        meshOfSubsystem6(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[2], r_);
        if (!solve(2)) return false;
        meshOfSubsystem7(x_, s_);
        upperTaperBearings();
        prepareMeshLoop(tableCatalog, kMeshLoops[3], r_);
        if (!solve(3)) return false;
        meshOfSubsystem8AndGearWLoss9(x_, s_);
        if (!upperShaftLoads()) return false;
        lowerTaperDragAndStirring();
        prepareMeshLoop(tableCatalog, kMeshLoops[4], r_);
        r_[var::gear::needleSpeed(kGearLower2)] =
            s_.lowerShaftSpeed - s_.lowerGear2Speed;  // speed of the next needle bearing, 62/15 ·
                                                                      // outputSideSpeed − 7/17 · inputShaft1.w
        if (!solve(4)) return false;
        meshOfLower1(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[5], r_);
        r_[var::gear::needleSpeed(kGearLower4)] =
            kLowerShaftRatio * r_[kOutputSideSpeed] - geometry::kGearRatio[kGearLower4] * r_[var::inputShaft1W];
        if (!solve(5)) return false;
        meshOfLower2(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[6], r_);
        r_[var::gear::needleSpeed(kGearLower5)] =
            kLowerShaftRatio * r_[kOutputSideSpeed] - geometry::kGearRatio[kGearLower5] * r_[var::inputShaft2W];
        if (!solve(6)) return false;
        meshOfLower4(x_, s_);
        prepareMeshLoop(tableCatalog, kMeshLoops[7], r_);
        if (!solve(7)) return false;
        meshOfLower5AndGearWLoss10(x_, s_);
        return true;
    }

    void lossAssembly() { evaluateLossAssembly(x_, der_, s_); }

private:
    bool fail() {
        der_[0] = kFailedEvaluation;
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
        taper4LoadTerm(x_, der_, s_);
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

}  // namespace

void evaluatePlantEquations(double* x, double* der, LoopIterations* iterations) {
    Evaluation evaluation(x, der, iterations);
    if (evaluation.loadsOfEveryGear()) evaluation.lossAssembly();
}

}  // namespace plant

void evaluateEquations(int /*count*/, double /*t*/, double* x, double* der) { plant::evaluatePlantEquations(x, der); }
