// The meshes of six gear subsystems: each block evaluates its load loop at the solved iterate (bearing load
// part and total loss, mesh torque, mesh forces); the first two also form their gear's share of the
// radial load on the shaft bearing and the next needle-bearing speed. And the needle-bearing speed of
// gear_Subsystem3, which its load loop reads.
#include <cmath>

#include "equation_blocks.h"

namespace plant {

namespace {

// An upper-shaft gear whose block goes on to its axial force, its share R = sqrt((ca·Fa + cr·Fr)² +
// cr²·Ft²) and the relative speed of the next needle bearing, 31/13 · outputSideSpeed − nextRatio · nextShaft.
struct UpperGear {
    int loop;
    RealReference axialForceId;
    RealReference axialForce;
    double axialShare;     // ca
    double radialShare;    // cr
    double squaredShare;   // cr², the exact decimal square
    RealReference share;
    RealReference nextSpeed;
    double nextRatio;
    RealReference nextShaft;
};

constexpr UpperGear kSubsystem3{kGear3,
                                table_id::gear_Subsystem3Gear_wLossCombiTable1D_Ka,
                                var::gear::axialForce(kGear3),
                                geometry::upper_taper_pair::kArmSubsystem3,
                                geometry::bRG_Taper1::kSubsystem3.radial,
                                geometry::bRG_Taper1::kSubsystem3.radialSquared,
                                var::bRG_Taper1::shareSubsystem3,
                                var::gear::needleSpeed(kGear6),
                                geometry::kGearRatio[kGear6],
                                var::kGearShaft[kGear6]};
constexpr UpperGear kSubsystem6{kGear6,
                                table_id::gear_Subsystem6Gear_wLossCombiTable1D_Ka,
                                var::gear::axialForce(kGear6),
                                geometry::upper_taper_pair::kArmSubsystem6,
                                geometry::bRG_Taper1::kSubsystem6.radial,
                                geometry::bRG_Taper1::kSubsystem6.radialSquared,
                                var::bRG_Taper1::shareSubsystem6,
                                var::gear::needleSpeed(kGear7),
                                geometry::kGearRatio[kGear7],
                                var::kGearShaft[kGear7]};

void upperMeshBlock(const UpperGear& gear, Reals r) {
    const MeshLoop& loop = kMeshLoops[gear.loop];
    evaluateMesh(loop, r);
    r[gear.axialForce] = lookup1D(r, gear.axialForceId, r[loop.torque]);
    const double inPlane = gear.axialShare * r[gear.axialForce] + gear.radialShare * r[loop.radialForce];
    const double squaredShare =
        inPlane * inPlane + gear.squaredShare * r[loop.tangentialForce] * r[loop.tangentialForce];
    r[gear.share] = std::sqrt(squaredShare);
    r[gear.nextSpeed] = kUpperShaftRatio * r[kOutputSideSpeed] - gear.nextRatio * r[gear.nextShaft];
}

}  // namespace

void evaluateMesh(const MeshLoop& loop, Reals r) {
    const double load = lookup2D(r, loop.loadMapId, r[loop.tangential], r[loop.radial]);
    const double loss = load + lookup2D(r, loop.dragMapId, r[kViscosity], r[loop.speedRpm]);
    r[loop.torque] = meshTorque(loop, r, loss, r[loop.direction]);
    r[loop.loss] = loss;
    r[loop.load] = load;
    r[loop.tangentialForce] = lookup1D(r, loop.tangentialForceId, r[loop.torque]);
    r[loop.radialForce] = lookup1D(r, loop.radialForceId, r[loop.torque]);
}

// The relative speed of gear_Subsystem3's needle bearing, before its load loop.
void needleSpeedOfSubsystem3(Reals r) {
    r[var::gear::needleSpeed(kGear3)] =
        (-geometry::kGearRatio[kGear3]) * r[var::inputShaft2W] + kUpperShaftRatio * r[kOutputSideSpeed];
}

// gear_Subsystem8 turns against its shaft: the speeds add.
void needleSpeedOfSubsystem8(Reals r) {
    r[var::gear::needleSpeed(kGear8)] =
        kUpperShaftRatio * r[kOutputSideSpeed] + geometry::kGearRatio[kGear8] * r[var::kGearShaft[kGear8]];
}

void needleSpeedOfLowerGear(int gear, Reals r) {
    r[kMeshLoops[gear].speed] =
        kLowerShaftRatio * r[kOutputSideSpeed] - geometry::kGearRatio[gear] * r[var::kGearShaft[gear]];
}

void lowerGearAxialForces(Reals r) {
    r[var::gear::axialForce(kGearLower1)] =
        lookup1D(r, table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower1)]);
    r[var::gear::axialForce(kGearLower2)] =
        lookup1D(r, table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower2)]);
    r[var::gear::axialForce(kGearLower4)] =
        lookup1D(r, table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower4)]);
    r[var::gear::axialForce(kGearLower5)] =
        lookup1D(r, table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka, r[var::gear::meshTorque(kGearLower5)]);
}

void meshOfSubsystem3(Reals x, EquationScratch& /*scratch*/) { upperMeshBlock(kSubsystem3, x); }

void meshOfSubsystem6(Reals x, EquationScratch& /*scratch*/) { upperMeshBlock(kSubsystem6, x); }

// gear_Subsystem7: its share on bRG_Taper1 follows in taper1ShareOfSubsystem7, the next needle speed in
// needleSpeedOfSubsystem8; the taper pair's drags take the speed input and the viscosity from
// heldOutputSideSpeed and heldViscosity.
void meshOfSubsystem7(Reals r, EquationScratch& scratch) {
    const MeshLoop& loop = kMeshLoops[kGear7];
    evaluateMesh(loop, r);
    r[var::gear::axialForce(kGear7)] = lookup1D(r, table_id::gear_Subsystem7Gear_wLossCombiTable1D_Ka, r[loop.torque]);
    scratch.heldOutputSideSpeed = r[kOutputSideSpeed];
    scratch.heldViscosity = r[kViscosity];
}

void meshOfLower1(Reals x, EquationScratch& /*scratch*/) { evaluateMesh(kMeshLoops[kGearLower1], x); }

void meshOfLower2(Reals x, EquationScratch& /*scratch*/) { evaluateMesh(kMeshLoops[kGearLower2], x); }

void meshOfLower4(Reals x, EquationScratch& /*scratch*/) { evaluateMesh(kMeshLoops[kGearLower4], x); }

}  // namespace plant
