// The load loops of the eight gear subsystems. In each, the idler's needle-bearing loss depends on the
// tangential and radial mesh forces, which depend on the mesh torque, which contains that loss; two
// iteration variables, the force magnitudes, close the loop by a damped Newton iteration.
#pragma once

#include <array>

#include "equation_support.h"
#include "plant_geometry.h"
#include "plant_names.h"
#include "table_lookup.h"

namespace plant {

// One gear subsystem: the value references of its loop and of what its mesh block writes, the table ids
// it reads and its mesh ratio.
struct MeshLoop {
    RealReference speed;              // w, relative speed of the needle bearing (rad/s)
    RealReference speedRpm;           // N = |c·w|
    RealReference direction;          // f, the bearing's direction factor at c·w
    RealReference tangential;         // iteration variable: magnitude of the tangential force
    RealReference radial;             // iteration variable: magnitude of the radial force
    RealReference lossState;          // lagged mesh loss torque
    RealReference synchronizerState;  // lagged synchronizer torque
    RealReference stirring;           // torque of the gear's stirring, kNoReal on the upper output shaft
    double ratio;
    RealReference loadMapId;          // needle bearing's load map, over both force magnitudes
    RealReference dragMapId;          // needle bearing's drag map, over viscosity and N
    RealReference tangentialForceId;  // Kt over the mesh torque
    RealReference radialForceId;      // Kr over the mesh torque
    RealReference directionId;        // direction table over the speed in rpm
    // Written by the mesh block at the solution.
    RealReference load;               // load-map value
    RealReference loss;               // total bearing loss
    RealReference torque;             // mesh torque
    RealReference tangentialForce;
    RealReference radialForce;
};

constexpr int kMeshLoopCount = 8;

// A gear subsystem's loop from its block of variables, its ratio and its table ids.
consteval MeshLoop meshLoop(int gear, double ratio, RealReference loadMapId, RealReference dragMapId,
                            RealReference tangentialForceId, RealReference radialForceId, RealReference directionId) {
    using namespace var::gear;
    return {needleSpeed(gear),
            needleSpeedRpm(gear),
            needleDirection(gear),
            tangentialIterate(gear),
            radialIterate(gear),
            var::gearMeshLossLag(gear),
            var::gearSynchronizerTorqueLag(gear),
            onLowerShaft(gear) ? stirringTorque(gear) : kNoReal,
            ratio,
            loadMapId,
            dragMapId,
            tangentialForceId,
            radialForceId,
            directionId,
            needleLoad(gear),
            needleLoss(gear),
            meshTorque(gear),
            tangentialForce(gear),
            radialForce(gear)};
}

// In the order the evaluation solves them; gear_Subsystem8 turns against its shaft.
inline constexpr std::array<MeshLoop, kMeshLoopCount> kMeshLoops{
    meshLoop(kGear3, geometry::kGearRatio[kGear3], table_id::gear_Subsystem3BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem3BRG_RadialNeedleCombiTable2D1, table_id::gear_Subsystem3Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem3Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGear6, geometry::kGearRatio[kGear6], table_id::gear_Subsystem6BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem6BRG_RadialNeedleCombiTable2D1, table_id::gear_Subsystem6Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem6Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem6BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGear7, geometry::kGearRatio[kGear7], table_id::gear_Subsystem7BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem7BRG_RadialNeedleCombiTable2D1, table_id::gear_Subsystem7Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem7Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem7BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGear8, -geometry::kGearRatio[kGear8], table_id::gear_Subsystem8BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem8BRG_RadialNeedleCombiTable2D1, table_id::gear_Subsystem8Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem8Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem8BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGearLower1, geometry::kGearRatio[kGearLower1],
             table_id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D1,
             table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGearLower2, geometry::kGearRatio[kGearLower2],
             table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D1,
             table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem_Lower2Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGearLower4, geometry::kGearRatio[kGearLower4],
             table_id::gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem_Lower4BRG_RadialNeedleCombiTable2D1,
             table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem_Lower4Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem_Lower4BRG_RadialNeedleCombiTable1Ds2),
    meshLoop(kGearLower5, geometry::kGearRatio[kGearLower5],
             table_id::gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D2,
             table_id::gear_Subsystem_Lower5BRG_RadialNeedleCombiTable2D1,
             table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kt,
             table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kr,
             table_id::gear_Subsystem_Lower5BRG_RadialNeedleCombiTable1Ds2),
};
static_assert(
    []() consteval {
        for (int gear = 0; gear < kGearCount; ++gear)
            if (kMeshLoops[gear].speed != var::gear::needleSpeed(gear)) return false;
        return true;
    }(),
    "kMeshLoops is indexed by Gear");

// T = r·(B·f + s) − p, or r·((B·f + s) − z) − p where the gear has a stirring torque z; B the total
// bearing loss, f the direction factor. The loop and the mesh block form it alike.
inline double meshTorque(const MeshLoop& loop, Reals r, double loss, double direction) {
    const double driven = loss * direction + r[loop.synchronizerState];
    if (loop.stirring == kNoReal) return loop.ratio * driven - r[loop.lossState];
    return loop.ratio * (driven - r[loop.stirring]) - r[loop.lossState];
}

// Before a loop: N and f from the bearing speed w.
void prepareMeshLoop(const TableCatalog& catalog, const MeshLoop& loop, Reals r);

// Where an iteration stands: its counter, the scaled residual of the last iteration and the two before.
struct NewtonProgress {
    int iteration = 0;
    double error = 2e-9;
    double previousError = 3e-9;
    double earlierError = 4e-9;
};

// Damping of a step taken at scaled residual `error`. Stalled or growing errors give 0.51 and halve
// `previousError`.
double dampingFactor(double error, int iteration, double& previousError, double earlierError);

// One iteration at the iterate stored in the vector, which receives the damped step. False when the
// iteration fails: the 2×2 solve lost all rank, or the step is not finite.
bool newtonIteration(const TableCatalog& catalog, const MeshLoop& loop, Reals r, NewtonProgress& progress);

struct LoopOutcome {
    bool solved;
    int iterations;
    double error;  // scaled residual at the start of the last iteration
};

// Iterates from the stored iterate until the scaled residual is at most 1e-9 or 50 iterations are done;
// solved when it is then at most 1e-7.
LoopOutcome solveMeshLoop(const TableCatalog& catalog, const MeshLoop& loop, Reals r);

}  // namespace plant
