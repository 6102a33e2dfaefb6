/*
 * Turns the two input speeds, the viscosity and torques already in the value vector into shaft
 * torques and relative speeds. Loss magnitudes are looked up at unsigned rpm, and shaftTorques
 * multiplies them by direction factors looked up at the signed speed. heldInputs must run first,
 * since the other functions take the speeds from work. shaftTorques also needs the results of both
 * drag functions, the taper load terms and the seal-ring losses in work; speedOutputs needs
 * heldInputs alone.
 */
#include "output_blocks.h"

namespace plant::outputs {
namespace {

// Share of an estimated speed derivative in the torque at that speed.
constexpr double kSpeedRateShare = 0.01;

}  // namespace

void heldInputs(Reals r, OutputScratch& work) {
    work.heldViscosity = r[kViscosity];
    work.outputSideSpeed = r[kOutputSideSpeed];
    // Unsigned, for the loss maps: −10 rad/s gives about 95.49 rpm. outputSideSpeed keeps the sign
    // for the direction lookups.
    work.outputSideRpm = magnitude(kRpmPerRadPerSecond * work.outputSideSpeed);
    work.engineSideSpeed = r[kEngineSideSpeed];
    work.engineSideRpm = magnitude(kRpmPerRadPerSecond * work.engineSideSpeed);
    work.engineSideSpeedMagnitude = magnitude(work.engineSideSpeed);
}

void outputSideDrags(Reals r, OutputScratch& work) {
    using namespace table_id;
    work.taper5SpeedTerm = lookup2D(r, kTaper5SpeedMap, work.heldViscosity, work.outputSideRpm);
    work.taper6SpeedTerm = lookup2D(r, kTaper6SpeedMap, work.heldViscosity, work.outputSideRpm);
    // Argument order differs between maps: stirring tables take rpm first and viscosity second,
    // the bearing speed maps the reverse. A swap still compiles but reads the wrong point.
    work.stirringDFLoss = lookup2D(r, kStirringDFLoss, work.outputSideRpm, work.heldViscosity);
    work.oilSeal3Loss = lookup1D(r, kOilSeal3Loss, work.outputSideRpm);
    work.oilSeal2Loss = lookup1D(r, kOilSeal2Loss, work.outputSideRpm);
}

void engineSideDrags(Reals r, OutputScratch& work) {
    using namespace table_id;
    work.stirringIP1Loss = lookup2D(r, kStirringIP1Loss, work.engineSideRpm, work.heldViscosity);
    work.oilSeal1Loss = lookup1D(r, kOilSeal1Loss, work.engineSideRpm);
    // Both inputs are the same constant, so this term does not follow the actual load or speed.
    work.thrustNeedle1LoadTerm = lookup2D(r, kThrustNeedle1LoadMap, kFixedBearingLoad, kFixedBearingLoad);
    work.thrustNeedle1SpeedTerm = lookup2D(r, kThrustNeedle1SpeedMap, work.heldViscosity, work.engineSideRpm);
    work.radialNeedle1LoadTerm = lookup2D(r, kRadialNeedle1LoadMap, kFixedBearingLoad, kFixedBearingLoad);
    work.radialNeedle1SpeedTerm = lookup2D(r, kRadialNeedle1SpeedMap, work.heldViscosity, work.engineSideRpm);
}

void shaftTorques(Reals r, OutputScratch& work) {
    using namespace table_id;
    work.outputSideSignedRpm = kRpmPerRadPerSecond * work.outputSideSpeed;
    // A shaft torque times that shaft's speed ratio is its torque at the output side, since power
    // stays equal: 130 on the upper shaft counts as 130 × 31/13 = 310. The mesh torques, their
    // lagged losses and the speed rate must be current in the vector before this runs. Only the
    // taper direction tables take rpm here; the others take rad/s.
    r[var::outputSideTorque] =
        kUpperShaftRatio * (r[var::gear_wLoss9::meshTorque] + r[var::gear_wLoss9LossLag]) +
        kLowerShaftRatio * (r[var::gear_wLoss10::meshTorque] + r[var::gear_wLoss10LossLag]) +
        work.stirringDFLoss * lookup1D(r, kStirringDFDirection, work.outputSideSpeed) +
        work.oilSeal3Loss * lookup1D(r, kOilSeal3Direction, work.outputSideSpeed) +
        work.oilSeal2Loss * lookup1D(r, kOilSeal2Direction, work.outputSideSpeed) +
        (work.taper6SpeedTerm + work.taper6LoadTerm) *
            lookup1D(r, kTaper6Direction, work.outputSideSignedRpm) +
        (work.taper5SpeedTerm + work.taper5LoadTerm) *
            lookup1D(r, kTaper5Direction, work.outputSideSignedRpm) -
        kSpeedRateShare * r[kOutputSideSpeedRate];
    // Only the radial needle's direction table takes rpm here. The bearing, mesh and input-shaft
    // torques are subtracted as stored, so a change of sign where they are computed must be
    // matched here.
    r[var::engineSideTorque] =
        work.stirringIP1Loss * lookup1D(r, kStirringIP1Direction, work.engineSideSpeed) +
        work.oilSeal1Loss * lookup1D(r, kOilSeal1Direction, work.engineSideSpeed) +
        work.sealRing2Loss * lookup1D(r, kSealRing2Direction, work.engineSideSpeed) +
        work.sealRing1Loss * lookup1D(r, kSealRing1Direction, work.engineSideSpeed) +
        (work.thrustNeedle1LoadTerm + work.thrustNeedle1SpeedTerm) *
            lookup1D(r, kThrustNeedle1Direction, work.engineSideSpeed) +
        (work.radialNeedle1LoadTerm + work.radialNeedle1SpeedTerm) *
            lookup1D(r, kRadialNeedle1Direction, kRpmPerRadPerSecond * work.engineSideSpeed) -
        r[var::bRG_Angular1::torque] - r[var::bRG_RadialNeedle6::torque] - r[var::bRG_RadialNeedle7::torque] -
        r[var::gear_wLoss11::meshTorque] - r[var::inputShaft1TorqueSum] - r[var::inputShaft2ClutchSideTorque] -
        kSpeedRateShare * r[kEngineSideSpeedRate];
}

// Each relative speed is gear ratio × shaft state − shaft ratio × output-side speed, the second product formed
// once for each output shaft: 62/15 × speed in lowerShaftSpeed, 31/13 × speed in upperShaftSpeed.
void speedOutputs(Reals r, OutputScratch& work) {
    r[var::engineSideSpeedOut1] = work.engineSideSpeed;
    r[var::engineSideSpeedOut2] = work.engineSideSpeed;
    r[var::outputSideSpeedOut] = work.outputSideSpeed;
    r[var::spareOutput1] = 0;
    work.lowerShaftSpeed = kLowerShaftRatio * work.outputSideSpeed;
    // Zero when the gear side and its output shaft turn together: an output-side speed of 15 gives
    // a lowerShaftSpeed of 62 to match.
    r[var::needleBearingSpeed1] = geometry::kGearRatio[kGearLower1] * r[var::inputShaft2W] - work.lowerShaftSpeed;
    r[var::needleBearingSpeed2] = geometry::kGearRatio[kGearLower2] * r[var::inputShaft1W] - work.lowerShaftSpeed;
    work.upperShaftSpeed = kUpperShaftRatio * work.outputSideSpeed;
    r[var::needleBearingSpeed3] = geometry::kGearRatio[kGear3] * r[var::inputShaft2W] - work.upperShaftSpeed;
    r[var::needleBearingSpeed4] = geometry::kGearRatio[kGearLower4] * r[var::inputShaft1W] - work.lowerShaftSpeed;
    r[var::needleBearingSpeed5] = geometry::kGearRatio[kGearLower5] * r[var::inputShaft2W] - work.lowerShaftSpeed;
    r[var::needleBearingSpeed6] = geometry::kGearRatio[kGear6] * r[var::inputShaft1W] - work.upperShaftSpeed;
    r[var::needleBearingSpeed7] = geometry::kGearRatio[kGear7] * r[var::inputShaft2W] - work.upperShaftSpeed;
    r[var::spareOutput2] = 0;
    // Gear 8's ratio enters negated, as in gearWLoss9MeshForces, so for positive speeds the terms
    // add up: 100 and 31 give −131.
    r[var::needleBearingSpeed8] = (-geometry::kGearRatio[kGear8]) * r[var::inputShaft1W] - work.upperShaftSpeed;
}

}  // namespace plant::outputs
