// The load loops of the eight gear subsystems. In each, the idler's needle-bearing loss depends on the
// tangential and radial mesh forces, which depend on the mesh torque, which contains that loss; two
// iteration variables, the force magnitudes, close the loop by a damped Newton iteration.
#pragma once

#include <array>

#include "equation_support.h"
#include "table_lookup.h"

namespace plant {

// One gear subsystem: the value references of its loop and of what its mesh block writes, the table ids
// it reads and its mesh ratio.
struct MeshLoop {
    int speed;              // w, relative speed of the needle bearing (rad/s)
    int speedRpm;           // N = |c·w|
    int direction;          // f, the bearing's direction factor at c·w
    int tangential;         // iteration variable: magnitude of the tangential force
    int radial;             // iteration variable: magnitude of the radial force
    int lossState;          // lagged mesh loss torque
    int synchronizerState;  // lagged synchronizer torque
    int stirring;           // torque of the gear's stirring, 0 on the upper output shaft
    double ratio;
    int loadMapId;          // needle bearing's load map, over both force magnitudes
    int dragMapId;          // needle bearing's drag map, over viscosity and N
    int tangentialForceId;  // Kt over the mesh torque
    int radialForceId;      // Kr over the mesh torque
    int directionId;        // direction table over the speed in rpm
    // Written by the mesh block at the solution.
    int load;               // load-map value
    int loss;               // total bearing loss
    int torque;             // mesh torque
    int tangentialForce;
    int radialForce;
};

constexpr int kMeshLoopCount = 8;

// In the order the evaluation solves them.
inline constexpr std::array<MeshLoop, kMeshLoopCount> kMeshLoops{{
    // gear_Subsystem3, gear_Subsystem6, gear_Subsystem7, gear_Subsystem8 (upper output shaft)
    {199, 202, 207, 203, 204, 12, 13, 0, 0.3442622950819672, 659, 658, 662, 661, 686, 205, 206, 208, 201, 200},
    {233, 236, 241, 237, 238, 15, 16, 0, 0.8604651162790697, 665, 664, 668, 667, 687, 239, 240, 242, 235, 234},
    {267, 270, 275, 271, 272, 18, 19, 0, 1.0681818181818181, 671, 670, 674, 673, 688, 273, 274, 276, 269, 268},
    {301, 304, 309, 305, 306, 21, 22, 0, -0.32275132275132273, 677, 676, 680, 679, 689, 307, 308, 310, 303, 302},
    // gear_Subsystem_Lower1, _Lower2, _Lower4, _Lower5 (lower output shaft)
    {334, 337, 342, 338, 339, 24, 25, 360, 0.25925925925925924, 692, 691, 695, 694, 690, 340, 341, 343, 336, 335},
    {372, 375, 380, 376, 377, 27, 28, 398, 0.4117647058823529, 700, 699, 703, 702, 698, 378, 379, 381, 374, 373},
    {410, 413, 418, 414, 415, 30, 31, 436, 0.8409090909090909, 708, 707, 711, 710, 706, 416, 417, 419, 412, 411},
    {448, 451, 456, 452, 453, 33, 34, 474, 1.146341463414634, 716, 715, 719, 718, 714, 454, 455, 457, 450, 449},
}};

// T = r·(B·f + s) − p, or r·((B·f + s) − z) − p where the gear has a stirring torque z; B the total
// bearing loss, f the direction factor. The loop and the mesh block form it alike.
inline double meshTorque(const MeshLoop& loop, Reals r, double loss, double direction) {
    const double driven = loss * direction + r[loop.synchronizerState];
    if (loop.stirring == 0) return loop.ratio * driven - r[loop.lossState];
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
