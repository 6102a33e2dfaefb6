// The last mesh block of each output shaft, the loop of its last gear subsystem at the solution, and the mesh
// torque of the shaft's gear with losses (every torque on the shaft referred to it) with that gear's three mesh
// forces.
#include "equation_blocks.h"

namespace plant {

namespace {

// The mesh at the solved iterate, leaving the viscosity in heldViscosity.
void lastGearOfShaft(const MeshLoop& loop, Reals r, EquationScratch& scratch) {
    evaluateMesh(loop, r);
    scratch.heldViscosity = r[kViscosity];
}

}  // namespace

// gear_Subsystem8, the last gear of the upper shaft. Leaves heldViscosity and heldOutputSideSpeed.
void meshOfSubsystem8(Reals r, EquationScratch& scratch) {
    lastGearOfShaft(kMeshLoops[kGear8], r, scratch);
    scratch.heldOutputSideSpeed = r[kOutputSideSpeed];
}

// gear_wLoss9. Entry: heldOutputSideSpeed.
void gearWLoss9MeshForces(Reals r, const EquationScratch& scratch) {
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
}

// gear_Subsystem_Lower5, the last gear of the lower shaft. Leaves heldViscosity.
void meshOfLower5(Reals x, EquationScratch& scratch) { lastGearOfShaft(kMeshLoops[kGearLower5], x, scratch); }

// gear_wLoss10.
void gearWLoss10MeshForces(Reals r) {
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
}

}  // namespace plant
