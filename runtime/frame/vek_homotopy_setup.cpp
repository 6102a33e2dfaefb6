// Set-up and release of the homotopy: option defaults, work arrays, SVD workspace, bounds record.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>

#include "vek_homotopy.h"
#include "vek_solver_instance.h"
#include "vek_svd.h"

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;
constexpr int64_t kLargestIndex = 0x7FFFFFFF; // LAPACK addresses its arrays with int32

// A count of zero or less still takes one element, so a null result means out of memory and never
// an empty array. The memory comes back zeroed.
template <typename T>
bool Take(T*& array, int64_t count) {
    array = static_cast<T*>(calloc(static_cast<size_t>(std::max<int64_t>(count, 1)), sizeof(T)));
    return array != nullptr;
}

// Freeing null does nothing and the pointer is cleared afterwards, so a half-filled record can be
// released, and released again.
template <typename T>
void Release(T*& array) {
    free(array);
    array = nullptr;
}

bool Fill(double*& array, int64_t count, double value) {
    if (!Take(array, count)) return false;
    std::fill(array, array + count, value);
    return true;
}

// DGESVD's optimal workspace for all of U and V^T of an m x n matrix.
lapack_int SvdWorkspaceSize(lapack_int m, lapack_int n) {
    // A work size of -1 makes DGESVD only write the best size into size, so one dummy can stand
    // for all the arrays. The leading dimensions must still be valid: lda also serves U (m x m),
    // and n serves V^T. A nonzero info gives -1, which the callers take as failure.
    const lapack_int lda = std::max<lapack_int>(1, m), query = -1;
    double size = 0.0, dummy = 0.0;
    lapack_int info = 0;
    dgesvd_("A", "A", &m, &n, &dummy, &lda, &dummy, &dummy, &lda, &dummy, &n, &size, &query, &info, 1, 1);
    return info == 0 ? std::max<lapack_int>(1, static_cast<lapack_int>(size)) : -1;
}

bool ValidSizes(const ModelContext* sd, int32_t a, int32_t b, int32_t m) {
    // n is formed in 64 bits so that n * n cannot wrap before it is compared. With a = 3 and b =
    // 8, n is 5 and m may be 1 to 5. The product limit allows n up to 46340, as 46341 * 46341 is
    // 2147488281.
    const int64_t n = static_cast<int64_t>(b) - a;
    return a >= 0 && n >= 2 && b <= sd->size.keptReals && m >= 1 && m <= n && n * n <= kLargestIndex &&
           sd->size.zeroFunctions >= 0;
}

void Report(ModelContext* sd, const char* text) { MessageRingAddWarning(text, &sd->runtime); }

} // namespace

extern "C" {

void HomotopyOptionsDefaults(HomotopyOptions* options, double absTol, double relTol) {
    HomotopyOptions& o = *options;
    o.minStep = 1e-8;
    o.maxStep = 10.0;
    o.initialStep = 0.2;
    o.stepFactor = 0.5;
    o.maxAngle = 0.3;
    o.angleRef = 0.15;
    o.rangeFactor = 2.0;
    o.maxPathSteps = 1000;
    o.endTolAbs = 1e-8;
    o.endTolRel = 0.1;
    o.lambdaMin = -0.5;
    o.endOvershoot = 1.01;
    o.maxRetries = 10;
    o.maxEventPasses = 1000;
    o.angle = 0.0;
    o.minStepNow = 1e-8;
    o.maxStepNow = 10.0;
    o.maxFirstCorrection = 0.1;
    o.maxContraction = 0.9;
    o.absTol = absTol;
    o.relTol = relTol;
    o.maxNewtonSteps = 20;
    o.minDamping = 0.1;
    o.maxDampingRatio = 0.5;
    o.newtonTol = 1e-5;
    o.kernelIndex = 0;
}

// Expects a zeroed work. On failure it returns 1 and leaves what it has taken in place, so the
// caller must run HomotopyFreeWork, which relies on untaken pointers being null. InitHomotopy does
// both.
int32_t HomotopyAllocWork(ModelContext* sd, HomotopyWork* work, int32_t a, int32_t b, int32_t m) {
    HomotopyWork& w = *work;
    const int32_t n = b - a;
    // newtonStep is handed to the least-squares solver below as a right-hand side of this length,
    // so it gets the longer of the two sizes: 5 for m = 3 and n = 5.
    const int32_t wide = std::max(n, m);
    const int32_t zeros = sd->size.zeroFunctions;
    w.n = static_cast<uint32_t>(n);
    w.lambdaIndex = static_cast<uint32_t>(a);
    w.m = static_cast<uint32_t>(m);
    w.zeroFunctions = zeros;
    w.boundsDamping = 1.0;
    w.retryFlag = 0;
    bool complete = Take(w.residualVector, m) && Take(w.newtonStep, wide) && Take(w.savedReals, b);
    for (double** vector : {&w.tangent, &w.prevTangent, &w.kernelLambda, &w.rawTangent})
        complete = complete && Take(*vector, n);
    complete = complete && Take(w.jacobianMatrix, static_cast<int64_t>(m) * n);
    for (double** vector : {&w.prevPoint, &w.monitorStep, &w.svdTemp}) complete = complete && Take(*vector, n);
    complete = complete && Take(w.residuals0, m) && Fill(w.scale, n, 1.0) && Fill(w.minScale, n, kMachineEpsilon) &&
               Fill(w.rangeLow, n, -1.0) && Fill(w.rangeHigh, n, 1.0) && Take(w.prevMonitor, wide) &&
               Take(w.trialMonitor, wide) && Take(w.svdU, static_cast<int64_t>(m) * m) &&
               Take(w.svdS, std::min(m, n)) && Take(w.svdVT, static_cast<int64_t>(n) * n);
    if (!complete) return 1;
    w.svdWorkSize = SvdWorkspaceSize(m, n);
    if (w.svdWorkSize < 0 || !Take(w.svdWork, w.svdWorkSize)) return 1;
    LeastSquaresSolver& s = w.lsqSolver;
    // The solver borrows these two arrays. The work stays their owner, and HomotopyFreeWork only
    // clears the solver's pointers to them.
    s.matrix = w.jacobianMatrix;
    s.rightHandSide = w.newtonStep;
    s.m = m;
    s.n = n;
    s.rightHandSideLength = wide;
    // lwork is not set in this function, so this call must come before the work array is sized
    // from it.
    LeastSquaresSolverInit(&s);
    if (!Take(s.work, s.lwork) || !Take(s.columnPivots, n)) return 1;
    for (double** vector : {&w.zfAccepted, &w.zfReference, &w.zfCurrent})
        if (!Take(*vector, zeros)) return 1;
    return Take(w.savedPoint, n) ? 0 : 1;
}

int32_t InitHomotopy(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options, int32_t a, int32_t b,
                     int32_t m, double absTol, double relTol) {
    *work = HomotopyWork{};
    if (!ValidSizes(sd, a, b, m)) {
        char text[256];
        snprintf(text, sizeof text,
                 "Error: The homotopy of the model has invalid sizes (parameter index %d, %d homotopy reals of %d, "
                 "%d residuals).\n",
                 a, b, sd->size.keptReals, m);
        Report(sd, text);
        return 1;
    }
    // Set after the size check, because a could lie outside the array before it, and ahead of the
    // allocations, so the section finds 1 here even when memory for the homotopy runs out.
    sd->homotopyVariables.raw[a] = 1.0; // the ordinary run solves the real problem
    bool complete = HomotopyAllocWork(sd, work, a, b, m) == 0;
    HomotopyOptionsDefaults(options, absTol, relTol);
    if (complete) {
        // The bounds record hangs on the context as soon as it exists, so FreeHomotopy below finds
        // it even when its inner arrays could not be had.
        auto* bounds = static_cast<DaeStateBounds*>(calloc(1, sizeof(DaeStateBounds)));
        sd->daeStateBounds = bounds;
        complete = bounds && DaeStateBoundsAlloc(bounds, b - a) == 0;
    }
    if (complete) return 0;
    FreeHomotopy(sd, work);
    Report(sd, "Error: Allocation of needed memory failed.\n");
    return 1;
}

void FreeHomotopy(ModelContext* sd, HomotopyWork* work) {
    if (sd->daeStateBounds) {
        DaeStateBoundsFree(sd->daeStateBounds);
        free(sd->daeStateBounds);
        sd->daeStateBounds = nullptr;
    }
    HomotopyFreeWork(work);
    // The section must not reach the freed vectors through the context.
    sd->homotopyResiduals = nullptr;
    sd->homotopyJacobian = nullptr;
}

void HomotopyFreeWork(HomotopyWork* work) {
    HomotopyWork& w = *work;
    for (double** vector :
         {&w.residualVector, &w.newtonStep, &w.savedReals, &w.tangent, &w.prevTangent, &w.kernelLambda,
          &w.rawTangent, &w.jacobianMatrix, &w.svdU, &w.svdS, &w.svdVT, &w.svdWork, &w.prevPoint, &w.monitorStep,
          &w.svdTemp, &w.residuals0, &w.scale, &w.minScale, &w.rangeLow, &w.rangeHigh, &w.prevMonitor,
          &w.trialMonitor, &w.lsqSolver.work, &w.zfAccepted, &w.zfReference, &w.zfCurrent, &w.savedPoint})
        Release(*vector);
    Release(w.lsqSolver.columnPivots);
    w.lsqSolver.matrix = w.lsqSolver.rightHandSide = nullptr;
}

int32_t HomotopySvdResize(HomotopyWork* work, int32_t m, int32_t n) {
    HomotopyWork& w = *work;
    // m and n are bounded separately, since this call, unlike InitHomotopy, accepts an m greater
    // than n.
    if (m < 1 || n < 1 || static_cast<int64_t>(n) * n > kLargestIndex || static_cast<int64_t>(m) * m > kLargestIndex)
        return 1;
    // The old arrays go before new ones are taken, so their contents are lost, and a failure
    // further down leaves no SVD arrays at all.
    for (double** vector : {&w.svdU, &w.svdS, &w.svdVT, &w.svdWork}) Release(*vector);
    w.svdWorkSize = SvdWorkspaceSize(m, n);
    if (w.svdWorkSize > 0 && Take(w.svdU, static_cast<int64_t>(m) * m) && Take(w.svdS, std::min(m, n)) &&
        Take(w.svdVT, static_cast<int64_t>(n) * n) && Take(w.svdWork, w.svdWorkSize))
        return 0;
    for (double** vector : {&w.svdU, &w.svdS, &w.svdVT, &w.svdWork}) Release(*vector);
    w.svdWorkSize = 0;
    return 1;
}

int32_t DaeStateBoundsAlloc(DaeStateBounds* bounds, int32_t n) {
    DaeStateBounds& d = *bounds;
    // The record is overwritten without freeing anything, so it must not hold arrays on entry.
    d = DaeStateBounds{};
    if (Take(d.hasMin, n) && Take(d.min, n) && Take(d.hasMax, n) && Take(d.max, n) && Take(d.spare, n) &&
        Take(d.stateNames, n))
        return 0;
    DaeStateBoundsFree(bounds);
    return 1;
}

void DaeStateBoundsFree(DaeStateBounds* bounds) {
    DaeStateBounds& d = *bounds;
    Release(d.hasMin);
    Release(d.min);
    Release(d.hasMax);
    Release(d.max);
    Release(d.spare);
    // Only the array of pointers is freed; the names it points to are left alone.
    free(static_cast<void*>(d.stateNames));
    d.stateNames = nullptr;
    d.count = 0;
}

} // extern "C"
