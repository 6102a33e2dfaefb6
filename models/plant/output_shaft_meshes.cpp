// The last mesh block of each output shaft: the loop of its last gear subsystem at the solution, then the
// mesh torque of the shaft's gear with losses (every torque on the shaft referred to it), that gear's three
// mesh forces and their share on the shaft's first taper bearing.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

// The mesh at the solved iterate, leaving the viscosity in heldViscosity.
void lastGearOfShaft(const MeshLoop& loop, Reals r, EquationScratch& scratch) {
    evaluateMesh(loop, r);
    scratch.heldViscosity = r[kViscosity];
}

}  // namespace

// gear_Subsystem8 and gear_wLoss9. Leaves heldViscosity, heldOutputSideSpeed, taper1Loss9InPlane
// (p9), armTermLoss9 (0.197163·Fa9) and loss9TangentialSquared (Ft9²).
void meshOfSubsystem8AndGearWLoss9(double* x, EquationScratch& scratch) {
    Reals r{x};
    lastGearOfShaft(kMeshLoops[3], r, scratch);
    scratch.heldOutputSideSpeed = r[kOutputSideSpeed];
    const double referredGear8 = -geometry::kGearRatioInverse[kGear8];
    const double referredGear6 = geometry::kGearRatioInverse[kGear6];
    const double referredGear7 = geometry::kGearRatioInverse[kGear7];
    const double referredGear3 = geometry::kGearRatioInverse[kGear3];
    r[var::gear_wLoss9::meshTorque] =
        referredGear3 * (r[var::gear::meshTorque(kGear3)] + r[var::gearMeshLossLag(kGear3)]) +
        referredGear6 * (r[var::gear::meshTorque(kGear6)] + r[var::gearMeshLossLag(kGear6)]) +
        referredGear7 * (r[var::gear::meshTorque(kGear7)] + r[var::gearMeshLossLag(kGear7)]) +
        referredGear8 * (r[var::gear::meshTorque(kGear8)] + r[var::gearMeshLossLag(kGear8)]) +
        r[var::bRG_Taper1::loss] *
            lookup1D(r, table_id::bRG_Taper1CombiTable1Ds2, kUpperShaftRpm * scratch.heldOutputSideSpeed) -
        r[var::bRG_Taper2::torque];
    r[var::gear_wLoss9::tangentialForce] =
        lookup1D(r, table_id::gear_wLoss9CombiTable1D_Kt, r[var::gear_wLoss9::meshTorque]);
    r[var::gear_wLoss9::radialForce] =
        lookup1D(r, table_id::gear_wLoss9CombiTable1D_Kr, r[var::gear_wLoss9::meshTorque]);
    r[var::gear_wLoss9::axialForce] =
        lookup1D(r, table_id::gear_wLoss9CombiTable1D_Ka, r[var::gear_wLoss9::meshTorque]);
    scratch.taper1Loss9InPlane = geometry::bRG_Taper1::kLoss9.radial;
    scratch.armTermLoss9 = geometry::upper_taper_pair::kArmLoss9 * r[var::gear_wLoss9::axialForce];
    scratch.taper1Loss9InPlane =
        scratch.taper1Loss9InPlane * r[var::gear_wLoss9::radialForce] - scratch.armTermLoss9;
    scratch.loss9TangentialSquared =
        r[var::gear_wLoss9::tangentialForce] * r[var::gear_wLoss9::tangentialForce];
    const double squaredShare =
        scratch.taper1Loss9InPlane * scratch.taper1Loss9InPlane +
        geometry::bRG_Taper1::kLoss9.radialSquared * scratch.loss9TangentialSquared;
    r[var::bRG_Taper1::shareLoss9] = std::sqrt(squaredShare);
}

// gear_Subsystem_Lower5 and gear_wLoss10. Leaves heldViscosity, armTermLoss10 (0.1063·Fa10),
// taper4Loss10InPlane (p10) and loss10TangentialSquared (Ft10²).
void meshOfLower5AndGearWLoss10(double* x, EquationScratch& scratch) {
    Reals r{x};
    lastGearOfShaft(kMeshLoops[7], r, scratch);
    const double referredLower2 = geometry::kGearRatioInverse[kGearLower2];
    const double referredLower1 = geometry::kGearRatioInverse[kGearLower1];
    const double referredLower5 = geometry::kGearRatioInverse[kGearLower5];
    const double referredLower4 = geometry::kGearRatioInverse[kGearLower4];
    r[var::gear_wLoss10::meshTorque] =
        referredLower1 * (r[var::gearMeshLossLag(kGearLower1)] + r[var::gear::meshTorque(kGearLower1)]) +
        referredLower2 * (r[var::gearMeshLossLag(kGearLower2)] + r[var::gear::meshTorque(kGearLower2)]) +
        referredLower4 * (r[var::gearMeshLossLag(kGearLower4)] + r[var::gear::meshTorque(kGearLower4)]) +
        referredLower5 * (r[var::gearMeshLossLag(kGearLower5)] + r[var::gear::meshTorque(kGearLower5)]) +
        r[var::bRG_Taper4::loss] *
            lookup1D(r, table_id::bRG_Taper4CombiTable1Ds2, kLowerShaftRpm * r[kOutputSideSpeed]) +
        r[var::gear::stirringTorque(kGearLower1)] + r[var::gear::stirringTorque(kGearLower2)] +
        r[var::gear::stirringTorque(kGearLower4)] + r[var::gear::stirringTorque(kGearLower5)] -
        r[var::bRG_Taper3::torque];
    r[var::gear_wLoss10::tangentialForce] =
        lookup1D(r, table_id::gear_wLoss10CombiTable1D_Kt, r[var::gear_wLoss10::meshTorque]);
    r[var::gear_wLoss10::radialForce] =
        lookup1D(r, table_id::gear_wLoss10CombiTable1D_Kr, r[var::gear_wLoss10::meshTorque]);
    r[var::gear_wLoss10::axialForce] =
        lookup1D(r, table_id::gear_wLoss10CombiTable1D_Ka, r[var::gear_wLoss10::meshTorque]);
    scratch.armTermLoss10 = geometry::lower_taper_pair::kArmLoss10 * r[var::gear_wLoss10::axialForce];
    scratch.taper4Loss10InPlane =
        scratch.armTermLoss10 + geometry::bRG_Taper4::kLoss10.radial * r[var::gear_wLoss10::radialForce];
    scratch.loss10TangentialSquared =
        r[var::gear_wLoss10::tangentialForce] * r[var::gear_wLoss10::tangentialForce];
    const double squaredShare =
        scratch.taper4Loss10InPlane * scratch.taper4Loss10InPlane +
        geometry::bRG_Taper4::kLoss10.radialSquared * scratch.loss10TangentialSquared;
    r[var::bRG_Taper4::shareLoss10] = std::sqrt(squaredShare);
}

}  // namespace plant
