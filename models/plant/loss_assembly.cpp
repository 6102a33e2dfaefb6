// Positions 21 to 39 of the evaluation and the steps between them: the bearing loads of the lower output
// shaft and of the angular pair, each squared load tested before its square root; the bearing drags; the
// clutch stirring maps reduced over the viscosity; the torque sums and derivatives of both shaft speeds; the
// two clutch inputs limited. Then the synchronizers and gear loss maps, and the check of every derivative
// that ends a successful evaluation.
#include <cmath>

#include "equation_blocks.h"
#include "evaluate_equations.h"
#include "loss_chain_blocks.h"
#include "loss_map_reduction.h"

namespace plant {

namespace {

constexpr double kClutchInputLimit = 500;

// The radial and axial loads of bRG_Taper4/bRG_Taper3 and of bRG_Angular1/bRG_Angular2; false when a
// squared load is negative or NaN. Leaves heldEngineSideSpeed, heldViscosity and clutch1Slip.
bool bearingLoads(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    taper4SharesOfLowerGears(x, s);
    taper3SharesAndTaper4SquaredLoad(x, s);
    if (!usableSquare(s.taper4SquaredLoad)) return false;
    taper4RadialLoadAndTaper3SquaredLoad(x, s);
    if (!usableSquare(s.taper3SquaredLoad)) return false;
    lowerTaperPairAxialLoads(x, der, s);
    s.inputShaft1Rpm = magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft1W]);
    angular1Shares(x, s);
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

// Drags on the shaft of inputShaft1.w, its stirring map and its derivative.
void firstShaft(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    inputShaft1BearingDrags(x, s);
    r[var::Stirring3DCL1::speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, s.heldEngineSideSpeed);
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
    inputShaft1TorqueBalance(x, der, s);
}

// The stirring map, drags and derivative of the shaft of inputShaft2.w; the two clutch inputs limited.
void secondShaft(double* x, double* der, EquationScratch& s) {
    Reals r{x};
    r[var::Stirring3DCL2::speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, s.heldEngineSideSpeed);
    clutch2StirringSlices(x, s);
    r[var::Stirring3DCL2::reduced] = reducedMapValue(r, var::Stirring3DCL2::firstSlice, ViscosityAxis::parameters);
    clutch2StirringDirection(x, s);
    r[var::bRG_ThrustNeedle2::speedRpm] =
        magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft2W] - s.heldEngineSideSpeed);
    thrustNeedle2Drag(x, s);
    s.inputShaft2Rpm = magnitudeOfProduct(kRpmPerRadPerSecond, r[var::inputShaft2W]);
    r[var::bRG_Angular2::speedRpm] = s.inputShaft2Rpm;
    r[var::bRG_Angular2::radialLoadMagnitude] = std::fabs(r[var::bRG_Angular2::radialLoad]);
    inputShaft2ClutchSideTorqueAndAngular2AxialLoad(x, s);
    r[var::bRG_Angular2::axialLoadMagnitude] = std::fabs(r[var::bRG_Angular2::axialLoad]);
    inputShaft2GearSideTorque(x, s);
    r[var::clutch1::capacityCommandLimited] = limit(r[var::clutch1CapacityCommand], 0, kClutchInputLimit);
    inputShaft2TorqueBalance(x, der, s);
    r[var::clutch2::capacityCommandLimited] = limit(r[var::clutch2CapacityCommand], 0, kClutchInputLimit);
}

}  // namespace

void evaluateLossAssembly(double* x, double* der, EquationScratch& scratch) {
    if (!bearingLoads(x, der, scratch)) {
        der[0] = kFailedEvaluation;
        return;
    }
    firstShaft(x, der, scratch);
    secondShaft(x, der, scratch);
    evaluateSynchronizersAndGearLosses(x, der, scratch);
    signalNonFiniteDerivatives(der);
}

}  // namespace plant
