/*
 * Finds the two mesh force magnitudes that reproduce themselves when passed through the bearing
 * loss, the mesh torque and the force tables. prepareMeshLoop has to store the speed in rpm and
 * the direction factor first, because the iteration reads them but does not refresh them.
 * solveMeshLoop then repeats newtonIteration, which updates both magnitudes in place in the value
 * vector, so the stored values are the starting guess as well as the result. NewtonProgress
 * carries the error history from which dampingFactor picks the step length.
 */
#include "load_loops.h"

#include <cmath>

#include "dense_solver.h"

namespace plant {

namespace {

constexpr int kIterationLimit = 50;
constexpr double kTolerance = 1e-9;
constexpr double kAcceptedError = 1e-7;
constexpr double kRowFloor = 1e-100;
constexpr double kStepFloor = 1e-8;
constexpr double kLogDampingFrom = 1e-3;
// With this slope the damping meets the full step at the threshold: an error of 1e-3 gives 0.5 −
// 0.0724·ln(1e-3) ≈ 1.0, 0.01 gives about 0.83, and 1 or more gives 0.5.
constexpr double kLogDampingSlope = 0.0724;
constexpr double kHalfStep = 0.5;
constexpr double kStallRatio = 1e-3;
constexpr double kStallDamping = 0.51;

// Order 0 reads the table's value and order 1 its slope; the table id is itself stored as a real
// in the vector.
double lookup1D(const TableCatalog& catalog, Reals r, RealReference tableId, double u, std::int64_t order) {
    return catalogLookup1D(catalog, tableIdFromReal(r[tableId]), 2, u, order);
}

double lookup2D(const TableCatalog& catalog, Reals r, RealReference tableId, double u1, double u2,
                std::int64_t order1, std::int64_t order2) {
    return catalogLookup2D(catalog, tableIdFromReal(r[tableId]), u1, u2, order1, order2);
}

// |residual| over the largest magnitude in its row of J, at least 1e-100.
double scaledResidual(double residual, double j0, double j1) {
    double largest = kRowFloor;
    if (std::fabs(j0) > largest) largest = std::fabs(j0);
    if (std::fabs(j1) > largest) largest = std::fabs(j1);
    return std::fabs(residual) / largest;
}

// The floor keeps the relative step finite when an iterate is at or near zero.
double stepScale(double iterate) { return std::fabs(iterate) < kStepFloor ? kStepFloor : std::fabs(iterate); }

double signOf(double force) { return force >= 0 ? 1.0 : -1.0; }

}  // namespace

void prepareMeshLoop(const TableCatalog& catalog, const MeshLoop& loop, Reals r) {
    r[loop.speedRpm] = magnitudeOfProduct(kRpmPerRadPerSecond, r[loop.speed]);
    r[loop.direction] = lookup1D(catalog, r, loop.directionId, kRpmPerRadPerSecond * r[loop.speed], 0);
}

double dampingFactor(double error, int iteration, double& previousError, double earlierError) {
    if (error > kLogDampingFrom) {
        const double logTerm = kLogDampingSlope * std::log(error);
        return logTerm < 0 ? kHalfStep - logTerm : kHalfStep;
    }
    // Before iteration 2 the history still holds start values from NewtonProgress, so there is
    // nothing real to compare with.
    if (iteration <= 1) return 1.0;
    const bool stalled = std::fabs(error / earlierError - 1) < kStallRatio &&
                         std::fabs(error / previousError - 1) < kStallRatio;
    const bool growing = error > earlierError && error > previousError;
    if (stalled || growing) {
        // newtonIteration shifts this halved value into earlierError, so an unchanged error next
        // time has ratio 2 to it, counts as neither stalled nor growing, and gets the full step.
        previousError = kHalfStep * error;
        return kStallDamping;
    }
    return 1.0;
}

// Every entry of J and both residuals are the same functions of the iterate, so T, the lookups and the
// slopes are formed once: the results are those of forming them per entry.
bool newtonIteration(const TableCatalog& catalog, const MeshLoop& loop, Reals r, NewtonProgress& progress) {
    const double ut = r[loop.tangential];
    const double ur = r[loop.radial];
    const double f = r[loop.direction];
    const double ratio = loop.ratio;
    const double dLdut = lookup2D(catalog, r, loop.loadMapId, ut, ur, 1, 0);
    const double dLdur = lookup2D(catalog, r, loop.loadMapId, ut, ur, 0, 1);
    const double loss = lookup2D(catalog, r, loop.loadMapId, ut, ur, 0, 0) +
                        lookup2D(catalog, r, loop.dragMapId, r[kViscosity], r[loop.speedRpm], 0, 0);
    const double T = meshTorque(loop, r, loss, f);
    const double kt = lookup1D(catalog, r, loop.tangentialForceId, T, 0);
    const double ktSlope = lookup1D(catalog, r, loop.tangentialForceId, T, 1);
    const double kr = lookup1D(catalog, r, loop.radialForceId, T, 0);
    const double krSlope = lookup1D(catalog, r, loop.radialForceId, T, 1);
    const double st = signOf(kt);
    const double sr = signOf(kr);

    // The matrix the solver works on: J in the first two rows of four, a third row of work space.
    double matrix[12] = {};
    double step[2];
    // T changes with ut by ratio·dLdut·f, and st turns the table's slope into that of |kt|. The
    // drag map does not depend on the iterate, so it adds no term.
    matrix[0] = 1 - st * ratio * dLdut * f * ktSlope;
    matrix[1] = -st * ratio * dLdur * f * ktSlope;
    step[0] = st * kt - ut;
    matrix[4] = -sr * ratio * dLdut * f * krSlope;
    matrix[5] = 1 - sr * ratio * dLdur * f * krSlope;
    step[1] = sr * kr - ur;

    double error = 0;
    for (int k = 0; k < 2; ++k) {
        const double q = scaledResidual(step[k], matrix[4 * k], matrix[4 * k + 1]);
        if (q > error) error = q;  // a NaN quotient leaves it
    }
    progress.error = error;

    std::int64_t rankAndPivots[4] = {};
    // step enters as the residuals and returns as the Newton step, so the error has to be measured
    // before this call.
    luFactorize(2, matrix, 4, rankAndPivots, step);
    if (rankAndPivots[1] == 0) return false;
    const double size = kHalfStep * (std::fabs(step[0]) / stepScale(ut) + std::fabs(step[1]) / stepScale(ur));
    // Infinity or NaN minus itself is NaN, so a non-finite step is refused before it can overwrite
    // the stored iterate.
    if (!(size - size == 0)) return false;

    const double lambda = dampingFactor(error, progress.iteration, progress.previousError, progress.earlierError);
    r[loop.tangential] = ut + lambda * step[0];
    r[loop.radial] = ur + lambda * step[1];
    progress.earlierError = progress.previousError;
    progress.previousError = error;
    ++progress.iteration;
    return true;
}

LoopOutcome solveMeshLoop(const TableCatalog& catalog, const MeshLoop& loop, Reals r) {
    NewtonProgress progress;
    // The initial error of 2e-9 exceeds the tolerance, so at least one iteration runs.
    while (progress.iteration < kIterationLimit && progress.error > kTolerance) {
        if (!newtonIteration(catalog, loop, r, progress)) return {false, progress.iteration, progress.error};
    }
    return {progress.error <= kAcceptedError, progress.iteration, progress.error};
}

}  // namespace plant
