// Following the homotopy curve from lambda = 0 to lambda = 1: predictor, corrector, tangents from the
// kernel of the Jacobian, step-size control, zero-function events and bounds damping.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "vek_block_record.h"
#include "vek_builtins.h"
#include "vek_homotopy.h"
#include "vek_solver_instance.h"
#include "vek_svd.h"
#include "vek_workspace_pools.h"
#include "vek_zero_functions.h"

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;
// Ten machine epsilons: a singular value below this fraction of the largest one is counted as
// zero.
constexpr double kRankTolerance = 2.220446049250313e-15;
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kZeroLengthFactor = 4503599627370496.0; // 2^52
constexpr double kPi = 3.14159265358979323846;
// Plain, unscaled length below which HomotopyDampedNewton takes a correction as converged,
// whatever the tolerances in the options are.
constexpr double kSmallStepNorm = 1e-7;
constexpr double kSmallestDamping = 1e-8;
constexpr double kDampingCeiling = 0.7;
constexpr double kHugeRatio = 1e35;
constexpr double kEventStepFraction = 0.9;
constexpr double kEventStepCut = 0.99;
constexpr double kPerturbationLimit = 0.001;
constexpr size_t kMessageCapacity = 256;
constexpr size_t kBoundsMessageCapacity = 512;

const char* const kZeroTangentText =
    "The computed tangent vector of the embedding path has zero length at parameter value %e.";
const char* const kTangentFailsText = "Error: Tangent computation fails for lambdaHomotopy=%-.17g.\n";
const char* const kNoConvergenceText = "Error: No convergence after %u steps for lambdaHomotopy=%-.17g.\n";
const char* const kStartFailsText =
    "Error: Cannot compute consistent initial values of the start point of the curve for lambdaHomotopy=0.0.\n";
const char* const kBelowMinimumText =
    "The value %-.17g is below the minimum (%-.17g) of the Embedding state %s (Damping factor: %-.17g).";
const char* const kAboveMaximumText =
    "The value %-.17g exceeds the maximum (%-.17g) of the DAE state %s (Damping factor: %-.17g).";
const char* const kStopFailsText = "Error: Homotopy fails at the stop point of the curve for lambdaHomotopy=1.0.\n";

// An evaluation of the initialization section was unwound: the homotopy ends.
struct EvaluationUnwound {};

// A view of one solve, passed to nearly every step below. Work and options are held by reference,
// so step size, tangents and decomposition carry over from call to call and remain with the caller
// afterwards. x points into the model's own variables: whoever changes x changes what the next
// Evaluate sees. n counts the variables with lambda, m the residuals, and b the reals from the
// start of the model's array to the end of the homotopy variables.
struct Path {
    ModelContext* sd;
    HomotopyWork& w;
    HomotopyOptions& o;
    const ModelFunctionTable* model;
    double* x; // the homotopy variables, x[0] = lambda
    int32_t n, m, b;

    double Lambda() const { return x[0]; }
    RuntimeRecord& Runtime() const { return sd->runtime; }
};

void SayText(Path& p, const char* text) { MessageRingAddWarning(text, &p.Runtime()); }

double Square(double v) { return RealPowInt(v, 2); }

// Overflow-safe Euclidean norm of term(0 .. count - 1).
template <typename Term>
double EuclideanNorm(int32_t count, Term term) {
    // Dividing by the largest entry keeps each square at or below 1. For (3e200, 4e200) the sum is
    // 0.5625 + 1 and the result 4e200 * 1.25 = 5e200, where squaring directly would overflow. A
    // zero vector returns early, which avoids 0 / 0.
    double largest = 0.0;
    for (int32_t i = 0; i < count; ++i) largest = std::max(largest, fabs(term(i)));
    if (largest == 0.0) return 0.0;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += Square(term(i) / largest);
    return largest * sqrt(sum);
}

double PlainNorm(const double* v, int32_t n) {
    return EuclideanNorm(n, [v](int32_t i) { return v[i]; });
}

double ScaledNorm(const Path& p, const double* v) {
    const double* s = p.w.scale;
    return EuclideanNorm(p.n, [v, s](int32_t i) { return v[i] * s[i]; });
}

// A component that changes by exactly its own tolerance contributes 1, so results around 1 mean a
// change of tolerance size. The weights come from the current x: two norms are comparable only
// when x is the same for both.
double ToleranceNorm(const Path& p, const double* delta) {
    const double* x = p.x;
    const double relTol = p.o.relTol, absTol = p.o.absTol;
    return EuclideanNorm(p.n, [=](int32_t i) { return delta[i] / (fabs(x[i]) * relTol + absTol); });
}

double ScaledDistance(const Path& p) {
    const double *x = p.x, *previous = p.w.prevPoint, *s = p.w.scale;
    return EuclideanNorm(p.n, [=](int32_t i) { return (x[i] - previous[i]) * s[i]; });
}

double PointNorm(const Path& p) { return ScaledNorm(p, p.x); }

// The limit is taken at the current x, to which the callers have already added the correction.
bool ConvergedCorrection(const Path& p, double correction) {
    return correction < PointNorm(p) * p.o.relTol + p.o.absTol;
}

void CopyVector(const double* source, double* destination, int32_t n) { std::copy_n(source, n, destination); }

// The copy starts at the beginning of the model's array and not at lambda, so the reals in front
// of the homotopy variables are put back as well. There is one buffer only: a second save
// overwrites the first.
void SaveVariables(Path& p) { CopyVector(p.sd->homotopyVariables.raw, p.w.savedReals, p.b); }
void RestoreVariables(Path& p) { CopyVector(p.w.savedReals, p.sd->homotopyVariables.raw, p.b); }

// One call of the initialization section in homotopy mode; its result (> 0 failure).
int32_t Evaluate(Path& p) {
    ModelContext* sd = p.sd;
    // The section writes its results straight into the work arrays, so residualVector belongs to
    // the most recently evaluated point. Many steps below rely on this instead of evaluating
    // again.
    sd->homotopyResiduals = p.w.residualVector;
    sd->homotopyJacobian = p.w.jacobianMatrix;
    const ModelCallback section = p.model ? p.model->initializationSection : nullptr;
    // Set only when the section comes back normally. If the guard cut the call short it stays
    // false, and the result r then says nothing about the residuals.
    bool returned = false;
    auto body = [sd, section, &returned]() -> int32_t {
        const int32_t r = section ? section(sd) : 0;
        returned = true;
        return r;
    };
    const int32_t r = RunGuardedCall(&sd->runtime, &sd->evalPools, VEK_GUARD_COMPUTING, body);
    // The pools are reset before the throw, so an unwound evaluation leaves no workspace behind
    // either.
    WorkspacePoolsReset(&sd->evalPools);
    if (!returned) throw EvaluationUnwound{};
    return r;
}

// An evaluation in which discrete values may change; they become the pre values.
void EventEvaluation(Path& p) {
    p.Runtime().eventMode = 1;
    Evaluate(p);
    CopyDiscreteToPre(p.sd);
    p.Runtime().eventMode = 0;
}

// Finite-difference Jacobian at the current point, whose residuals the last evaluation left.
void HomotopyJacobian(Path& p) {
    HomotopyWork& w = p.w;
    // The caller must have evaluated the current point last: its residuals become the base of the
    // differences.
    SaveVariables(p);
    CopyVector(w.residualVector, w.residuals0, p.m);
    const double root = sqrt(kMachineEpsilon);
    for (int32_t i = 0; i < p.n; ++i) {
        // The increment grows with the variable but has absTol as floor and 0.001 as ceiling. For
        // x = 1e6 the relative part is about 1e6 * 1.49e-8 = 0.0149, which the ceiling cuts to
        // 0.001. Without the floor a variable at zero would get no increment and the quotient
        // would divide by zero.
        double d = std::max(fabs(p.x[i]) * root, p.o.absTol);
        d = std::min(d, kPerturbationLimit);
        p.x[i] += d;
        Evaluate(p);
        double* column = w.jacobianMatrix + static_cast<size_t>(i) * p.m;
        for (int32_t k = 0; k < p.m; ++k) column[k] = (w.residualVector[k] - w.residuals0[k]) / d;
        // savedReals begins at the start of the model's array, hence the offset. Putting the
        // variable back before the next column keeps the perturbations separate.
        p.x[i] = w.savedReals[w.lambdaIndex + i];
    }
    // The last perturbed evaluation left foreign residuals, so the base point is evaluated once
    // more. Callers can use residualVector right after the Jacobian. Phase 3 marks this
    // evaluation; the phase is 2 afterwards whatever it was before, which is why the code at
    // lambda = 1 sets it back to 0.
    RestoreVariables(p);
    p.Runtime().homotopyPhase = 3;
    Evaluate(p);
    p.Runtime().homotopyPhase = 2;
}

lapack_int Svd(HomotopyWork& w, lapack_int m, lapack_int n) {
    // All of U and V^T is requested, not just the leading part, because the kernel vectors are the
    // rows of V^T beyond the rank. The leading dimension is at least 1, as LAPACK demands even for
    // an empty matrix. The routine destroys jacobianMatrix.
    const lapack_int lda = std::max(1, m), lwork = w.svdWorkSize;
    lapack_int info = 0;
    dgesvd_("A", "A", &m, &n, w.jacobianMatrix, &lda, w.svdS, w.svdU, &lda, w.svdVT, &n, w.svdWork, &lwork, &info,
            1, 1);
    return info;
}

// J = U S V^T (J is overwritten) and its numerical rank; false when there is no kernel.
bool HomotopySvd(Path& p) {
    HomotopyWork& w = p.w;
    if (Svd(w, p.m, p.n) != 0) {
        RingWarning<kMessageCapacity>(&p.Runtime(), "Error: SVD decomposition fails for lambdaHomotopy = %-.17g.\n",
                                      p.Lambda());
        return false;
    }
    // Singular values come in descending order, so small ones are dropped from the end. With S =
    // (4, 1, 1e-16) the limit is about 8.9e-15 and the rank is 2. A largest value of zero gives
    // rank 0, and then the kernel is the whole space.
    int32_t r = 0;
    if (w.svdS[0] != 0.0) {
        r = std::min(p.m, p.n);
        while (r > 0 && w.svdS[0] * kRankTolerance > w.svdS[r - 1]) --r;
    }
    w.rank = static_cast<uint32_t>(r);
    // With full column rank no direction is left in which the residuals stay constant, so there is
    // no tangent to follow.
    if (r >= p.n) {
        RingWarning<kMessageCapacity>(
            &p.Runtime(), "Error: Kernel of the Jacobian does not exist for lambdaHomotopy = %-.17g.\n", p.Lambda());
        return false;
    }
    return true;
}

// out := V S+ U^T in (rank-truncated pseudo-inverse); in has m entries, out n.
void ApplyPseudoInverse(Path& p, const double* in, double* out) {
    HomotopyWork& w = p.w;
    // svdTemp takes first the m entries of U^T in and then n entries for V, so it must hold the
    // larger of the two counts. QuadraticPredictor uses the same array for its chord.
    double* y = w.svdTemp;
    for (int32_t i = 0; i < p.m; ++i) {
        double sum = 0.0;
        for (int32_t k = 0; k < p.m; ++k) sum += w.svdU[k + static_cast<size_t>(i) * p.m] * in[k];
        y[i] = sum;
    }
    const int32_t rank = static_cast<int32_t>(w.rank);
    // Only singular values that passed the rank test are divided by, so none of them is zero.
    // Clearing the rest removes the kernel part: the result is the shortest solution and stands at
    // right angles to the kernel, so a correction does not slide along the curve.
    for (int32_t i = 0; i < rank; ++i) y[i] = y[i] / w.svdS[i];
    for (int32_t i = rank; i < p.n; ++i) y[i] = 0.0;
    for (int32_t j = 0; j < p.n; ++j) {
        double sum = 0.0;
        for (int32_t i = 0; i < p.n; ++i) sum += w.svdVT[i + static_cast<size_t>(j) * p.n] * y[i];
        out[j] = sum;
    }
}

bool BoundsActive(const Path& p) { return p.sd->daeStateBounds && p.sd->daeStateBounds->count != 0; }

const char* StateName(const DaeStateBounds& bounds, int32_t i) {
    return bounds.stateNames && bounds.stateNames[i] ? bounds.stateNames[i] : "";
}

// One bound of variable i (a minimum when below): lowers boundsDamping while x + boundsDamping q crosses it.
void DampAtBound(Path& p, const double* q, int32_t i, double bound, bool below, const char* name) {
    double& factor = p.w.boundsDamping;
    const double x = p.x[i];
    // Landing exactly on the bound counts as crossing, so an accepted step ends strictly inside.
    auto crossed = [=](double step) { return below ? bound >= step + x : bound <= step + x; };
    if (!crossed(q[i])) return;
    if (q[i] != 0.0) {
        // Half of the way to the bound. With x = 1, q = -2 and a minimum of 0 the full step would
        // reach -1; f = (0 - 1) / -2 * 0.5 = 0.25 and the damped step ends at 0.5. The smallest
        // factor over the variables wins.
        const double f = (bound - x) / q[i] * 0.5;
        factor = std::min(factor, f);
        RingWarning<kBoundsMessageCapacity>(&p.Runtime(), below ? kBelowMinimumText : kAboveMaximumText, q[i] + x,
                                            bound, name, f);
    }
    // For x strictly inside, the halving above has already cleared the bound. When x itself lies
    // outside, or sits on the bound with q = 0, no positive factor helps and the divisions run
    // down to exactly 0, which ends the loop.
    while (crossed(q[i] * factor) && factor != 0.0) {
        factor = factor / 10.0;
        RingWarning<kBoundsMessageCapacity>(
            &p.Runtime(), "Reducing the damping factor to %-.17g because of the DAE state %s.", factor, name);
    }
}

// Lowers boundsDamping so that x + boundsDamping q stays inside the bounds of the variables after lambda.
void DaeStateBoundsDamping(Path& p, const double* q) {
    const DaeStateBounds& bounds = *p.sd->daeStateBounds;
    p.w.boundsDamping = 1.0;
    for (int32_t i = 1; i < p.n; ++i) {
        const char* name = StateName(bounds, i);
        if (bounds.hasMin[i]) DampAtBound(p, q, i, bounds.min[i], true, name);
        if (bounds.hasMax[i]) DampAtBound(p, q, i, bounds.max[i], false, name);
        // A factor of zero means that no step is possible at all, so the remaining variables
        // cannot change the outcome.
        if (p.w.boundsDamping == 0.0) {
            RingWarning<kBoundsMessageCapacity>(&p.Runtime(), "DAE state %s exceeds a border.", name);
            break;
        }
    }
}

// newtonStep := -J+ F, damped to stay inside the bounds.
void NewtonCorrection(Path& p) {
    HomotopyWork& w = p.w;
    // Needs the decomposition of HomotopySvd and the residuals of the current point. The
    // decomposition may be older than the residuals: HomotopyCorrector does two corrections with
    // one decomposition.
    ApplyPseudoInverse(p, w.residualVector, w.newtonStep);
    for (int32_t i = 0; i < p.n; ++i) w.newtonStep[i] = -w.newtonStep[i];
    if (!BoundsActive(p)) return;
    DaeStateBoundsDamping(p, w.newtonStep);
    // The whole vector is shortened, lambda included, so the correction keeps its direction.
    for (int32_t i = 0; i < p.n; ++i) w.newtonStep[i] = w.newtonStep[i] * w.boundsDamping;
}

// Unit tangent (in the scaled norm) at the current point, oriented like the previous one.
bool HomotopyTangent(Path& p) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    // The residuals of the current point must be in place. The call leaves behind the
    // decomposition, rank and residuals that the Newton corrections then use.
    HomotopyJacobian(p);
    if (!HomotopySvd(p)) return false;
    const int32_t rank = static_cast<int32_t>(w.rank);
    const int32_t kernelDim = p.n - rank;
    w.kernelDim = static_cast<uint32_t>(kernelDim);
    // Rows rank to n - 1 of V^T are an orthonormal basis of the kernel; component 0 of each is its
    // share of lambda.
    auto basis = [&](int32_t j, int32_t k) { return w.svdVT[(rank + j) + static_cast<size_t>(k) * p.n]; };
    for (int32_t j = 0; j < kernelDim; ++j) w.kernelLambda[j] = basis(j, 0);
    const double c = PlainNorm(w.kernelLambda, kernelDim);
    if (c != 0.0) {
        // The lambda axis projected onto the kernel.
        std::fill_n(w.rawTangent, p.n, 0.0);
        // The sum has length 1 and lambda component c, which is positive. For a single kernel
        // vector (-0.6, 0.8) c is 0.6 and the result is (0.6, -0.8), so the sign LAPACK happened
        // to choose does not matter.
        for (int32_t j = 0; j < kernelDim; ++j)
            for (int32_t k = 0; k < p.n; ++k) w.rawTangent[k] += basis(j, k) * w.kernelLambda[j] / c;
    } else {
        // No lambda part: each kernel vector in turn, for two calls each.
        const int32_t chosen = static_cast<int32_t>(o.kernelIndex / 2);
        for (int32_t k = 0; k < p.n; ++k) w.rawTangent[k] = basis(chosen, k);
        o.kernelIndex += 1;
        if (o.kernelIndex / 2 >= w.kernelDim) o.kernelIndex = 0;
    }
    // Stretched to the longest permitted step, so that the bounds damping below tells how much of
    // that step fits.
    for (int32_t k = 0; k < p.n; ++k) w.rawTangent[k] = w.rawTangent[k] * o.maxStep;
    // w.tangent still holds the direction the predictor left there, or the seed at the start of
    // the curve. Following it rather than growing lambda lets the path go round a turning point,
    // where lambda decreases for a while.
    if (BlockDotProduct(w.tangent, w.rawTangent, p.n) < 0.0)
        for (int32_t k = 0; k < p.n; ++k) w.rawTangent[k] = -w.rawTangent[k];
    if (BoundsActive(p)) DaeStateBoundsDamping(p, w.rawTangent);
    const double length = ScaledNorm(p, w.rawTangent);
    for (int32_t k = 0; k < p.n; ++k) w.tangent[k] = w.rawTangent[k] / length;
    // With maxStep = 1 and a damping of 0.25 steps are limited to 0.25. maxStepNow can only shrink
    // here, down to minStep, until FollowPath resets it for the next path step. When the model has
    // no bounds, nothing in this function sets boundsDamping, so the work record has to bring it
    // along; 1 means no limit.
    const double limit = o.maxStep * w.boundsDamping;
    o.maxStepNow = std::max(o.minStep, std::min(limit, o.maxStepNow));
    if (o.minStep > limit) {
        RingWarning<kMessageCapacity>(
            &p.Runtime(),
            "The in order to avoid exceeding the limits suggested step size %g is smaller than the minimal step "
            "size %g. \n",
            limit, o.minStep);
        return false;
    }
    return true;
}

// Angle between the tangent and the tangent at the last accepted point (one-dimensional kernels only).
void CalcAngleTangents(Path& p) {
    HomotopyWork& w = p.w;
    // In this case o.angle keeps its earlier value, and the callers compare that one with
    // maxAngle.
    if (w.kernelDim != 1 || w.prevKernelDim != 1) {
        SayText(p, "dim_factor > 1. Extend CalcAngleTangents.\n");
        return;
    }
    p.o.angle = HomotopyAngle(w.tangent, w.prevTangent, w.scale, p.n);
}

// Widens the observed value ranges and rescales the variables whose range outgrew their scale; the step
// keeps its length in the new scaling.
void UpdateHomotopyScaling(Path& p) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    std::vector<double> step;
    bool rescaled = false;
    // Starts at 1, so the scale of lambda stays as the caller set it.
    for (int32_t i = 1; i < p.n; ++i) {
        const double x = p.x[i];
        bool widened = true;
        if (x > w.rangeHigh[i])
            w.rangeHigh[i] = w.rangeLow[i] + (x - w.rangeLow[i]) * o.rangeFactor;
        else if (x < w.rangeLow[i])
            w.rangeLow[i] = w.rangeHigh[i] + (x - w.rangeHigh[i]) * o.rangeFactor;
        else
            widened = false;
        if (!widened || !((w.rangeHigh[i] - w.rangeLow[i]) * w.scale[i] > 1.0)) continue;
        // The step vector is built once, before the first scale changes, because its length must
        // be measured in the old scaling. Later variables in the loop reuse it.
        if (step.empty()) {
            step.resize(p.n);
            const double length = ScaledNorm(p, w.tangent);
            if (length < kMachineEpsilon) {
                RingWarning<kMessageCapacity>(&p.Runtime(), kZeroTangentText, p.Lambda());
                for (int32_t k = 0; k < p.n; ++k) step[k] = w.tangent[k] * o.stepSize * kZeroLengthFactor;
            } else {
                for (int32_t k = 0; k < p.n; ++k) step[k] = w.tangent[k] * o.stepSize / length;
            }
        }
        w.scale[i] = std::max(1.0 / (w.rangeHigh[i] - w.rangeLow[i]), w.minScale[i]);
        rescaled = true;
    }
    if (!rescaled) return;
    // The same geometric step is now measured in the new scaling. As scales mostly shrink, the
    // number can fall below minStep, so the lower limit follows it down; otherwise HomotopyStep
    // would refuse the step before trying it.
    o.stepSize = ScaledNorm(p, step.data());
    o.minStepNow = std::min(o.minStep, o.stepSize);
}

// The parabola through the last accepted point (direction prevTangent) and the corrected point x_c,
// evaluated at s; x_c is the current point.
void QuadraticPredictor(Path& p, int32_t index, double s) {
    HomotopyWork& w = p.w;
    double* chord = w.svdTemp;
    // The chord is stored first because the last loop overwrites p.x.
    for (int32_t i = 0; i < p.n; ++i) chord[i] = p.x[i] - w.prevPoint[i];
    // B is the length of the old tangent, C the squared length of the chord and P the chord's
    // projection on the tangent, all in scaled terms.
    const double B = ScaledNorm(p, w.prevTangent);
    const double C = Square(ScaledNorm(p, chord));
    double sum = 0.0;
    for (int32_t i = 0; i < p.n; ++i) sum += chord[i] * w.prevTangent[i] * Square(w.scale[i]);
    const double P = sum / B;
    double F = C, E = P;
    if (index >= 0) {
        F = Square(w.scale[index]) * chord[index];
        E = Square(w.scale[index]) * w.prevTangent[index] / B;
    }
    double H = sqrt(fabs((C - Square(P)) * 2.0)) + 0.5 * P;
    // H sets how strongly the old tangent bends the curve, and this limits it. If the chord lies
    // along the tangent, then C = P * P and H = P / 2, and the formula below reduces to the
    // straight line prevPoint + s * chord.
    if (!(fabs(0.5 * F) > fabs(H * E))) H = 0.5 * F / E;
    for (int32_t i = 0; i < p.n; ++i) {
        // The derivative of the point formula with respect to s. It is left in w.tangent so that
        // HomotopyTangent orients the new tangent along the parabola. The point itself is
        // prevPoint at s = 0 and the corrected point at s = 1.
        w.tangent[i] = 2.0 * w.prevTangent[i] * H * (1.0 - 2.0 * s) / B + 2.0 * chord[i] * s;
        p.x[i] = s * chord[i] * s + w.prevPoint[i] + 2.0 * w.prevTangent[i] * H * s * (1.0 - s) / B;
    }
}

// Predicted point at step s from the last accepted point (index < 0: s in the scaled norm; index >= 0: s is
// the change of variable index along the tangent).
void HomotopyPredictor(Path& p, int32_t index, double s) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    // The straight predictor needs only the last accepted point. The parabola also needs a
    // corrected point in x, so it is used only when a caller has set refinedPredictor after a
    // correction.
    if (!o.refinedPredictor) {
        const double d = ScaledNorm(p, w.prevTangent);
        if (d < kMachineEpsilon) RingWarning<kMessageCapacity>(&p.Runtime(), kZeroTangentText, w.prevPoint[0]);
        const bool normalise = index < 0 && d >= kMachineEpsilon;
        for (int32_t i = 0; i < p.n; ++i)
            p.x[i] = normalise ? w.prevPoint[i] + s * w.prevTangent[i] / d : w.prevPoint[i] + s * w.prevTangent[i];
        CopyVector(w.prevTangent, w.tangent, p.n);
    } else {
        if (index < 0) {
            // Turns a step length into a fraction of the chord: a step of half the distance to the
            // corrected point gives s = 0.5.
            s = s / ScaledDistance(p);
        } else {
            const double delta = p.x[index] - w.prevPoint[index];
            if (delta < kMachineEpsilon) {
                RingWarning<kMessageCapacity>(&p.Runtime(), kZeroTangentText, w.prevPoint[index]);
                s = s * w.prevTangent[index] * kZeroLengthFactor;
            } else {
                // The product s * tangent is the wanted change of this variable. From lambda =
                // 0.95 with a corrected point at 1.02, reaching 1 gives s = 0.05 / 0.07, about
                // 0.71.
                s = s * w.prevTangent[index] / delta;
            }
        }
        QuadraticPredictor(p, index, s);
    }
    // Valid for one prediction: x now holds a predicted point, and the chord to it would not
    // describe the curve.
    o.refinedPredictor = 0;
}

// Simplified correction -J+ F(x) with the existing decomposition, in the tolerance norm.
double SimplifiedCorrectionNorm(Path& p) {
    HomotopyWork& w = p.w;
    ApplyPseudoInverse(p, w.residualVector, w.monitorStep);
    for (int32_t i = 0; i < p.n; ++i) w.monitorStep[i] = -w.monitorStep[i];
    return ToleranceNorm(p, w.monitorStep);
}

// Monitor of the trial point x + damping newtonStep (x itself is left as it was).
double DampingTrial(Path& p, double damping) {
    HomotopyWork& w = p.w;
    w.damping = damping;
    SaveVariables(p);
    for (int32_t i = 0; i < p.n; ++i) p.x[i] += damping * w.newtonStep[i];
    Evaluate(p);
    // Restored before the norm is taken, so this monitor has the same weights as the norm of the
    // Newton step it is compared with. residualVector still belongs to the trial point.
    RestoreVariables(p);
    return SimplifiedCorrectionNorm(p);
}

// Chooses w.damping for the correction in newtonStep; returns the monitor of the chosen trial.
double HomotopyDampingSearch(Path& p) {
    HomotopyWork& w = p.w;
    const HomotopyOptions& o = p.o;
    // The full step is tried first. Each return below follows directly on the trial it chose, so
    // w.damping and residualVector match the result; HomotopyNewton moves to that point without
    // evaluating it again.
    const double A = DampingTrial(p, 1.0);
    const double N = ToleranceNorm(p, w.newtonStep);
    if (A <= N * o.maxContraction) return A;
    // With N = 1 and A = 4 the second trial uses 0.5 / 4 = 0.125. The ceiling of 0.7 makes sure
    // that it really is shorter than the first.
    const double first = std::min(kDampingCeiling * w.damping, std::max(o.minDamping, 0.5 * N / A));
    const double F = DampingTrial(p, first);
    if (F <= N * o.maxContraction) return F;
    // Cubic model of the monitor in the damping factor.
    const double omega = w.damping;
    // Q fits a cubic that has value N and slope -N at damping 0, the value A at 1 and the value F
    // at omega.
    const double Q = (F - (1.0 - omega) * N - RealPowInt(omega, 3) * A) / (Square(omega) * (1.0 - omega));
    const double shift = -Q / (3.0 * (A - Q));
    double candidate = sqrt(Square(shift) + N) + shift;
    // The candidate may move only within fixed ratios of omega and stays at or below 0.7 omega.
    // The third trial is final: its monitor is returned even if it shows no decrease.
    candidate = std::min(candidate, o.maxDampingRatio * omega);
    candidate = std::max(candidate, o.minDamping * omega);
    return DampingTrial(p, std::min(kDampingCeiling * omega, candidate));
}

// Damped Newton in all n variables at the current point; false (with a message) when it does not converge.
bool HomotopyNewton(Path& p) {
    HomotopyWork& w = p.w;
    const HomotopyOptions& o = p.o;
    Evaluate(p);
    // These start values prevent the contraction test from succeeding in the first pass, which can
    // end only through newtonTol.
    double previousMonitor = 1.0, previousRatio = 1.0, previousDamping = 0.0;
    for (uint32_t k = 0; k < o.maxNewtonSteps; ++k) {
        HomotopyJacobian(p);
        if (!HomotopySvd(p)) return false;
        NewtonCorrection(p);
        const double e = HomotopyDampingSearch(p);
        const double ratio = e / previousMonitor;
        // The trial put x back, so the chosen step is applied here. residualVector already belongs
        // to the new x, as the next Jacobian requires.
        for (int32_t i = 0; i < p.n; ++i) p.x[i] += w.damping * w.newtonStep[i];
        const bool fullSteps = w.damping == 1.0 && previousDamping == 1.0;
        // Besides the plain tolerance, two full steps in a row with a falling ratio are enough.
        // Monitors of 0.5 and then 0.1 give the ratios 0.5 and 0.2, so the second pass converges
        // although 0.1 may be above newtonTol.
        if (e <= o.newtonTol || (fullSteps && previousRatio < 1.0 && e <= 1.0 &&
                                 (previousRatio <= kMachineEpsilon || previousRatio > ratio)))
            return true;
        previousMonitor = e;
        previousRatio = ratio;
        previousDamping = w.damping;
    }
    RingWarning<kMessageCapacity>(&p.Runtime(), kNoConvergenceText, o.maxNewtonSteps, p.Lambda());
    return false;
}

// Solution of the least-squares system of the last factorisation (type 1) or of the decomposition
// (type 2) for the current residuals, into out.
void SolveForResiduals(Path& p, int32_t type, double* out) {
    HomotopyWork& w = p.w;
    if (type != 1) {
        ApplyPseudoInverse(p, w.residualVector, out);
        return;
    }
    // The solver works in the array it is given: out goes in with the residuals and is read back
    // as the solution. The pointer then returns to newtonStep, which later factorisations expect.
    CopyVector(w.residualVector, out, p.m);
    w.lsqSolver.rightHandSide = out;
    LeastSquaresSolverSolve(&w.lsqSolver);
    w.lsqSolver.rightHandSide = w.newtonStep;
}

// The Newton direction of type 1 (fresh Jacobian, least squares) or 2 (existing decomposition).
void NewtonDirection(Path& p, int32_t type) {
    HomotopyWork& w = p.w;
    // Type 1 pays for a new Jacobian each time; type 2 stays with the SVD that the last tangent
    // left. The direction has no minus sign, unlike that of NewtonCorrection, so
    // HomotopyDampedNewton subtracts it.
    if (type == 1) {
        HomotopyJacobian(p);
        std::fill_n(w.lsqSolver.columnPivots, p.n, 0);
        w.lsqSolver.rightHandSide = w.newtonStep;
        LeastSquaresSolverFactor(&w.lsqSolver);
    }
    SolveForResiduals(p, type, w.newtonStep);
}

// Affine-invariant damped Newton; 0 converged, otherwise type.
int32_t HomotopyDampedNewton(Path& p, int32_t type) {
    HomotopyWork& w = p.w;
    const HomotopyOptions& o = p.o;
    // The first step is cautious on purpose; the inner loop lengthens it if the model proves
    // nearly linear. The caller must have evaluated the current point.
    double omega = 0.1;
    uint32_t trials = 0;
    for (;;) {
        NewtonDirection(p, type);
        const double* delta = w.newtonStep;
        w.newtonStepNorm = PlainNorm(delta, p.n);
        if (w.newtonStepNorm < kSmallStepNorm) return 0;
        // From the second Newton step on, the damping is estimated from how far the simplified
        // correction missed the real one. Norms of 1 before and 0.5 now, a monitor of 0.5, omega =
        // 0.5 and mu = 0.1 give 0.25 / 0.05 = 5, capped to a full step. An exact hit gives 1
        // directly.
        if (trials > 0) {
            const double* monitor = w.prevMonitor;
            const double mu = EuclideanNorm(p.n, [=](int32_t i) { return monitor[i] - delta[i]; });
            omega = mu == 0.0 ? 1.0
                              : std::min(1.0, w.prevNewtonStepNorm * w.monitorNorm * omega / (mu * w.newtonStepNorm));
            omega = std::max(omega, kSmallestDamping);
        }
        SaveVariables(p);
        for (;;) {
            // Both exits are tested where x is at the last accepted iterate, so a failure does not
            // leave a rejected trial in the variables. The trial counter runs over the whole call,
            // not per Newton step.
            if (omega < kSmallestDamping) {
                RingWarning<kMessageCapacity>(
                    &p.Runtime(), "Error: No convergence (damping) for lambdaHomotopy=%-.17g.\n", p.Lambda());
                return type;
            }
            if (trials >= o.maxNewtonSteps) {
                RingWarning<kMessageCapacity>(&p.Runtime(), kNoConvergenceText, o.maxNewtonSteps, p.Lambda());
                return type;
            }
            ++trials;
            for (int32_t i = 0; i < p.n; ++i) p.x[i] -= omega * delta[i];
            Evaluate(p);
            SolveForResiduals(p, type, w.prevMonitor);
            w.monitorNorm = PlainNorm(w.prevMonitor, p.n);
            // The part of the simplified correction that a linear model does not explain; it would
            // be zero for linear residuals. H compares half the step times omega squared with it,
            // and the cap of 1e35 covers a vanishing denominator.
            for (int32_t i = 0; i < p.n; ++i) w.trialMonitor[i] = (omega - 1.0) * delta[i] + w.prevMonitor[i];
            const double G = 0.5 * w.newtonStepNorm * Square(omega);
            const double trialNorm = PlainNorm(w.trialMonitor, p.n);
            const double H = trialNorm * kHugeRatio <= G ? kHugeRatio : G / trialNorm;
            if (w.monitorNorm >= w.newtonStepNorm) { // no decrease
                // The damping is at least halved but stops once at 1e-8, which gets one trial of
                // its own. If that fails too, omega falls below the limit and the loop gives up.
                const double reduced = std::min(H, 0.5 * omega);
                omega = omega > kSmallestDamping ? std::max(reduced, kSmallestDamping) : reduced;
                w.retryFlag = 1;
                RestoreVariables(p);
                continue;
            }
            const double predicted = std::min(1.0, H);
            const bool fullStep = omega == 1.0 && predicted == 1.0;
            if (fullStep && w.monitorNorm <= kSmallStepNorm) return 0;
            // A trial that was far too cautious is repeated with a longer step. At omega = 0.1 a
            // prediction of 1 exceeds 0.4, so the full step is tried. retryFlag permits this once
            // per Newton step and not after a reduction, since otherwise the two rules could undo
            // each other for ever.
            if (!fullStep && predicted >= 4.0 * omega && w.retryFlag == 0) {
                w.retryFlag = 1;
                omega = predicted;
                RestoreVariables(p);
                continue;
            }
            // The trial is accepted: x stays there and its residuals serve the next direction. The
            // norm is kept for the damping estimate at the top.
            w.prevNewtonStepNorm = w.newtonStepNorm;
            w.retryFlag = 0;
            break;
        }
    }
}

// Corrects a predicted point: 0 converged, 1 fatal, 2 rejected (retry with a smaller step).
int32_t HomotopyCorrector(Path& p) {
    HomotopyWork& w = p.w;
    const HomotopyOptions& o = p.o;
    // The tangent's Jacobian takes differences against these residuals.
    Evaluate(p);
    if (!HomotopyTangent(p)) {
        RingWarning<kMessageCapacity>(&p.Runtime(), kTangentFailsText, p.Lambda());
        return 1;
    }
    CalcAngleTangents(p);
    // Tested before any correction: a sharp turn of the tangent suggests that the predictor has
    // left the curve or jumped to another branch.
    if (o.angle > o.maxAngle) return 2;
    NewtonCorrection(p);
    for (int32_t i = 0; i < p.n; ++i) p.x[i] += w.newtonStep[i];
    const double first = ScaledNorm(p, w.newtonStep);
    if (ConvergedCorrection(p, first)) return 0;
    // The cheap corrections come first, and a poor one leads to a shorter step rather than to more
    // work. With first = 0.01 and maxContraction = 0.5 a second correction above 0.005 rejects the
    // point; a smaller one that has not converged goes on to the damped Newton.
    if (first > o.maxFirstCorrection) return 2;
    Evaluate(p);
    NewtonCorrection(p);
    for (int32_t i = 0; i < p.n; ++i) p.x[i] += w.newtonStep[i];
    const double second = ScaledNorm(p, w.newtonStep);
    if (ConvergedCorrection(p, second)) return 0;
    if (second > first * o.maxContraction) return 2;
    // The second correction moved x, so its residuals must be renewed before the damped Newton
    // forms a Jacobian.
    Evaluate(p);
    return HomotopyDampedNewton(p, 1) != 0 ? 2 : 0;
}

// Compares the zero functions with the reference values, which then take the current ones; true on a
// sign change.
bool ZeroFunctionSignChange(Path& p) {
    HomotopyWork& w = p.w;
    CopyVector(p.sd->zeroValues.raw, w.zfCurrent, w.zeroFunctions);
    bool change = false;
    for (int32_t i = 0; i < w.zeroFunctions; ++i) {
        const double current = w.zfCurrent[i], reference = w.zfReference[i];
        // A reference of exactly zero counts as left as soon as the value takes either sign. A
        // value that arrives at zero is no change yet; it becomes the reference, and the next
        // nonzero value then triggers.
        if ((current < 0.0 && reference >= 0.0) || (current > 0.0 && reference <= 0.0)) change = true;
    }
    CopyVector(w.zfCurrent, w.zfReference, w.zeroFunctions);
    return change;
}

void AcceptZeroFunctions(Path& p) { CopyVector(p.sd->zeroValues.raw, p.w.zfAccepted, p.w.zeroFunctions); }

// At a new point: 1 without sign change; otherwise the step is cut towards the first crossing, the event
// evaluation runs and the result is 0.
int32_t HomotopyZeroCrossing(Path& p) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    if (!ZeroFunctionSignChange(p)) {
        AcceptZeroFunctions(p);
        return 1;
    }
    double f = 1.0;
    for (int32_t i = 0; i < w.zeroFunctions; ++i) {
        const double accepted = w.zfAccepted[i], current = w.zfCurrent[i];
        // Linear interpolation from the last accepted values, keeping the earliest crossing. From
        // 2 to -1 the crossing lies at 2/3 of the distance, and with the factor 0.9 the next
        // attempt covers 0.6 of it, ending before the event.
        if ((accepted > 0.0 && current < 0.0) || (accepted < 0.0 && current > 0.0))
            f = std::min(f, fabs(accepted / (accepted - current)));
    }
    bool cut = true;
    if (f < 1.0) {
        f = kEventStepFraction * f;
        cut = f > 0.0;
    } else {
        // A sign change without a crossing from the accepted values, for instance from an accepted
        // zero, gives no position to aim at, so the step is only reduced slightly.
        f = kEventStepCut;
    }
    if (cut) {
        o.stepShortened = 1;
        o.stepSize = std::max(o.minStep, std::min(kEventStepCut * o.stepSize, f * ScaledDistance(p)));
    }
    // Runs at the point beyond the crossing, so that the discrete values switch.
    // HomotopyEventCheck either finds a solution with them or switches them back.
    EventEvaluation(p);
    return 0;
}

// 0 point accepted without events, k >= 1 accepted after k event passes, -1 failure (the discrete values
// are those of the last accepted point again).
int32_t HomotopyEventCheck(Path& p) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    if (HomotopyZeroCrossing(p) == 1) return 0;
    // Kept for the failure exit, because the Newton passes below move x.
    CopyVector(p.x, w.savedPoint, p.n);
    if (o.maxEventPasses > 1) {
        for (uint32_t k = 1;;) {
            // Each pass solves again with the switched discrete values and stops once no zero
            // function changes sign any more. With maxEventPasses = 3 there are at most two such
            // solutions; with 1 an event always leads to the rollback.
            o.stepShortened = 0;
            if (!HomotopyNewton(p)) {
                o.stepShortened = 1;
                break;
            }
            if (!ZeroFunctionSignChange(p)) {
                AcceptZeroFunctions(p);
                // Beyond an event the curve may have a different shape, so what was learnt about
                // the step size is dropped.
                o.stepSize = o.initialStep;
                o.stepShortened = 0;
                return static_cast<int32_t>(k);
            }
            EventEvaluation(p);
            if (++k >= o.maxEventPasses) {
                o.stepShortened = 1;
                break;
            }
        }
    }
    // Evaluating at the last accepted point with the accepted references brings the discrete
    // values back. The trial point is then put into x again, since the refined predictor of the
    // next attempt needs it for its chord.
    CopyVector(w.prevPoint, p.x, p.n);
    CopyVector(w.zfAccepted, w.zfReference, w.zeroFunctions);
    EventEvaluation(p);
    CopyVector(w.savedPoint, p.x, p.n);
    return -1;
}

// Next step size after a point accepted without events.
void AdaptStepSize(Path& p) {
    HomotopyOptions& o = p.o;
    if (o.stepSize < o.minStepNow) {
        o.stepSize = o.minStep;
        return;
    }
    // The change of lambda per unit of scaled step length; it is negative where the path runs
    // backwards.
    const double tau = p.w.tangent[0] / ScaledNorm(p, p.w.tangent);
    // angleFactor divides the step and is never below stepFactor, which limits the growth. With
    // stepFactor = 0.5 an angle of twice angleRef halves the step, while a very small angle at
    // most doubles it.
    o.angleFactor = std::max(o.angleFactor, o.angle / o.angleRef);
    if (o.maxStepNow * o.angleFactor > o.stepSize)
        o.stepSize = std::max(o.minStep, o.stepSize / o.angleFactor);
    else
        o.stepSize = std::min(o.maxStepNow, o.stepSize / o.stepFactor);
    // Near the end the step is aimed just past 1. From lambda = 0.9 with tau = 0.5 and
    // endOvershoot = 1.1 it becomes 0.1 * 1.1 / 0.5 = 0.22, so lambda reaches about 1.01 and
    // FollowPath can come back to 1 along the parabola.
    if (p.Lambda() + tau * o.stepSize > 1.0) o.stepSize = std::max(o.minStep, (1.0 - p.Lambda()) * o.endOvershoot / tau);
}

// One path step from the last accepted point: 0 accepted, 1 failure.
int32_t HomotopyStep(Path& p) {
    HomotopyOptions& o = p.o;
    o.angleFactor = o.stepFactor;
    for (uint32_t retries = 0;;) {
        o.stepShortened = 0;
        // Each rejection multiplies the step by stepFactor, which must be below 1 for this loop to
        // end.
        while (o.stepSize >= o.minStepNow) {
            HomotopyPredictor(p, -1, o.stepSize);
            const int32_t c = HomotopyCorrector(p);
            if (c == 1) return 1;
            if (c == 0) {
                // x is now a corrected point, so if the angle test below rejects it, the next
                // prediction can use the parabola through it.
                o.refinedPredictor = 1;
                // The correction moved x, so the tangent belongs to the predicted point. It is
                // computed again here, and the angle limit has to hold at the point on the curve
                // as well.
                Evaluate(p);
                if (!HomotopyTangent(p)) {
                    RingWarning<kMessageCapacity>(&p.Runtime(), kTangentFailsText, p.Lambda());
                    return 1;
                }
                CalcAngleTangents(p);
                if (o.angle <= o.maxAngle) break;
            }
            o.stepSize = o.stepSize * o.stepFactor;
            o.stepShortened = 0;
        }
        // No step size was accepted. Newton in all variables starts from wherever the last trial
        // ended, and the tangent of that trial stays in use.
        if (o.stepSize < o.minStepNow) {
            if (!HomotopyNewton(p)) return 1;
            o.refinedPredictor = 1;
        }
        o.stepShortened = 0;
        const int32_t events = HomotopyEventCheck(p);
        if (events >= 0 && !o.stepShortened) {
            if (events > 0)
                o.stepSize = o.initialStep;
            else
                AdaptStepSize(p);
            return 0;
        }
        if (events < 0) {
            // The discrete values are back at the accepted point, so the same step is repeated a
            // little shorter, until it ends before the event or the retries run out.
            o.stepSize = std::max(o.minStep, kEventStepCut * o.stepSize);
            o.stepShortened = 1;
        }
        if (++retries > o.maxRetries) {
            RingWarning<kMessageCapacity>(
                &p.Runtime(),
                "Error: The maximal number of %u retries (with reduced step size) after a repeated calculation of the "
                "current point has been exceeded in a homotopy step for lambdaHomotopy=%-.17g.\n",
                o.maxRetries, p.Lambda());
            return 1;
        }
    }
}

void SaveAcceptedPoint(Path& p) {
    HomotopyWork& w = p.w;
    CopyVector(p.x, w.prevPoint, p.n);
    CopyVector(w.tangent, w.prevTangent, p.n);
    // The next step measures its angle against this tangent, and its predictions and rollbacks
    // start from this point. The refined predictor is switched off because x equals prevPoint: the
    // chord would have length zero.
    w.prevKernelDim = w.kernelDim;
    p.o.refinedPredictor = 0;
}

// Start point at lambda = 0 with its tangent; 0, or 1 with a message.
int32_t StartCurve(Path& p) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    RuntimeRecord& runtime = p.Runtime();
    // The start values are taken from savedReals, so the caller must have placed them there before
    // the solve.
    RestoreVariables(p);
    o.stepSize = o.initialStep;
    o.minStepNow = o.minStep;
    o.maxStepNow = o.maxStep;
    p.x[0] = 0.0;
    // Seeds the orientation test in HomotopyTangent, so that the path sets out towards growing
    // lambda.
    w.tangent[0] = 1.0;
    runtime.homotopyPhase = 1;
    o.refinedPredictor = 0;
    p.sd->homotopyStartFlag = 1;
    if (Evaluate(p) > 0) {
        SayText(p, kStartFailsText);
        return 1;
    }
    runtime.eventMode = 0;
    // With the references equal to the current values, the event check that follows finds no sign
    // change. Its effect here is to fill zfAccepted, which later crossings are interpolated from.
    CopyVector(p.sd->zeroValues.raw, w.zfReference, w.zeroFunctions);
    if (HomotopyEventCheck(p) < 0) {
        SayText(p, kStartFailsText);
        return 1;
    }
    p.x[0] = 0.0;
    p.sd->homotopyStartFlag = 0;
    runtime.homotopyPhase = 2;
    // Before the tangent, because the tangent is normalised with these scales.
    UpdateHomotopyScaling(p);
    if (!HomotopyTangent(p)) {
        SayText(p, "Error: Tangent computation fails for lambdaHomotopy=0.0.\n");
        return 1;
    }
    return 0;
}

// Path steps until lambda reaches 1 (then predicted onto lambda = 1); 0, or 1 with a message.
int32_t FollowPath(Path& p) {
    HomotopyWork& w = p.w;
    HomotopyOptions& o = p.o;
    // Kept for a second attempt in the opposite direction.
    const std::vector<double> startPoint(p.x, p.x + p.n);
    const std::vector<double> startTangent(w.tangent, w.tangent + p.n);
    o.stepSize = std::min(o.stepSize, o.maxStepNow);
    double lambdaOld = p.Lambda();
    uint32_t steps = 0;
    bool reversed = false;
    while (steps < o.maxPathSteps) {
        SaveAcceptedPoint(p);
        o.maxStepNow = o.maxStep;
        ++steps;
        if (HomotopyStep(p) != 0) return 1;
        const double lambda = p.Lambda();
        // The margin grows with the last advance of lambda. Going from 0.9 to 0.999 with endTolRel
        // = 0.01 and endTolAbs = 0.001 the limit is about 0.998, so the path ends here.
        if (lambda >= 1.0 - (fabs(lambda - lambdaOld) * o.endTolRel + o.endTolAbs)) {
            // A tangent without lambda part cannot be scaled to reach 1; x then stays, and
            // FinishCurve sets lambda to 1. Otherwise the argument times the tangent is the
            // remaining distance. refinedPredictor is still set from the accepted step, so the
            // point is found on the parabola.
            if (w.prevTangent[0] == 0.0)
                RingWarning<kMessageCapacity>(&p.Runtime(), kZeroTangentText, w.prevPoint[0]);
            else
                HomotopyPredictor(p, 0, (1.0 - w.prevPoint[0]) / w.prevTangent[0]);
            break;
        }
        if (lambda < o.lambdaMin) {
            // The first time the path falls below lambdaMin it restarts at the start point with
            // the tangent turned round. A second time means that neither direction leads to 1.
            if (reversed) {
                SayText(p, "Error: The embedding path goes in the wrong embedding parameter direction.");
                return 1;
            }
            reversed = true;
            CopyVector(startPoint.data(), p.x, p.n);
            for (int32_t i = 0; i < p.n; ++i) w.tangent[i] = -startTangent[i];
        }
        // Tested before the rescaling, which can lower the number below minStep without shortening
        // the geometric step.
        if (o.stepSize < o.minStep) {
            RingWarning<kMessageCapacity>(&p.Runtime(),
                                          "Error: The step size %g is smaller than the minimal step size %g.",
                                          o.stepSize, o.minStep);
            return 1;
        }
        UpdateHomotopyScaling(p);
        lambdaOld = p.Lambda();
    }
    if (steps >= o.maxPathSteps) {
        RingWarning<kMessageCapacity>(&p.Runtime(), "Error: Homotopy fails after %u steps (lambdaHomotopy=%-.17g).\n",
                                      o.maxPathSteps, p.Lambda());
        return 1;
    }
    return 0;
}

// The end point is predicted from the path and need not solve the real problem: Newton with lambda held at 1
// (its column left out of the least-squares solve) corrects it. false (with a message) when it does not
// converge.
bool CorrectAtLambdaOne(Path& p) {
    HomotopyWork& w = p.w;
    const HomotopyOptions& o = p.o;
    for (uint32_t k = 0; k < o.maxNewtonSteps; ++k) {
        // Already exact, so the solve and its Jacobian are spared.
        if (PlainNorm(w.residualVector, p.m) == 0.0) return true;
        HomotopyJacobian(p);
        // Column 0 belongs to lambda. As it is zero, the least-squares solution gets no
        // contribution from it, and lambda can stay fixed. This must happen between the Jacobian
        // and the factorisation.
        std::fill_n(w.jacobianMatrix, p.m, 0.0);
        std::fill_n(w.lsqSolver.columnPivots, p.n, 0);
        w.lsqSolver.rightHandSide = w.newtonStep;
        LeastSquaresSolverFactor(&w.lsqSolver);
        if (w.lsqSolver.rank == 0) break;
        SolveForResiduals(p, 1, w.newtonStep);
        for (int32_t i = 1; i < p.n; ++i) p.x[i] -= w.newtonStep[i];
        // The Jacobian left the phase at 2, while the point has to satisfy the equations of phase
        // 0.
        p.Runtime().homotopyPhase = 0;
        Evaluate(p);
        // Lambda was not moved, so its entry must not count in the norm. The test follows the
        // update, so on success x already contains the last correction and its residuals are
        // current.
        w.newtonStep[0] = 0.0;
        if (ToleranceNorm(p, w.newtonStep) <= o.newtonTol) return true;
    }
    RingWarning<kMessageCapacity>(&p.Runtime(), kNoConvergenceText, o.maxNewtonSteps, p.Lambda());
    return false;
}

// The point at lambda = 1 with its events and tangent; 0, or 1 with a message.
int32_t FinishCurve(Path& p) {
    HomotopyWork& w = p.w;
    RuntimeRecord& runtime = p.Runtime();
    // The predicted end point becomes the accepted one, so a failed event check rolls back to it
    // and not to the last path step.
    SaveAcceptedPoint(p);
    std::fill_n(w.tangent, p.n, 0.0);
    // The tangent is reset to the lambda axis, keeping the sign in which the path arrived, so the
    // final tangent is oriented by lambda alone.
    w.tangent[0] = w.prevTangent[0] < 0.0 ? -1.0 : 1.0;
    p.x[0] = 1.0;
    runtime.homotopyPhase = 0;
    runtime.eventMode = 1;
    if (Evaluate(p) > 0 || !CorrectAtLambdaOne(p)) {
        SayText(p, kStopFailsText);
        return 1;
    }
    const int32_t events = HomotopyEventCheck(p);
    // Event evaluations inside the check switch the mode off, so it is switched on again for the
    // caller and for the tangent.
    runtime.eventMode = 1;
    if (events < 0) {
        SayText(p, kStopFailsText);
        return 1;
    }
    if (!HomotopyTangent(p)) {
        SayText(p, "Error: Tangent computation fails for lambdaHomotopy=1.0.\n");
        return 1;
    }
    // The Jacobian of the tangent left the phase at 2.
    runtime.homotopyPhase = 0;
    return 0;
}


Path MakePath(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
              const ModelFunctionTable* const* modelFunctions) {
    // A null modelFunctions gives a path without a section, which is enough for the entry points
    // that do not evaluate. x and b are both derived from lambdaIndex, so x[n - 1] is the last
    // real that SaveVariables covers.
    return Path{sd,
                *work,
                *options,
                modelFunctions ? *modelFunctions : nullptr,
                sd->homotopyVariables.raw + work->lambdaIndex,
                static_cast<int32_t>(work->n),
                static_cast<int32_t>(work->m),
                static_cast<int32_t>(work->lambdaIndex + work->n)};
}

// Runs a piece of the path; an unwound evaluation gives `unwound`.
template <typename Body>
auto Guarded(Body body, decltype(body()) unwound) -> decltype(body()) {
    // The exception ends here and does not cross the C interface of the callers.
    try {
        return body();
    } catch (const EvaluationUnwound&) {
        return unwound; // the section's failure is in the ring
    }
}

// The corrector that reuses the tangent's decomposition.
int32_t CorrectorWithTangent(Path& p) {
    Evaluate(p);
    if (!HomotopyTangent(p)) {
        RingWarning<kMessageCapacity>(&p.Runtime(), kTangentFailsText, p.Lambda());
        return 1;
    }
    CalcAngleTangents(p);
    if (p.o.angle > p.o.maxAngle) return 2;
    // Type 2 works with the decomposition that HomotopyTangent has just left, so no further
    // Jacobian is formed. The results have the same meaning as those of HomotopyCorrector.
    return HomotopyDampedNewton(p, 2) != 0 ? 2 : 0;
}

} // namespace

extern "C" {

double HomotopyScaledDot(const double* a, const double* b, const double* scale, int32_t n) {
    double s = 0.0;
    // The scale is squared because it applies to both vectors.
    for (int32_t i = 0; i < n; ++i) s += a[i] * b[i] * Square(scale[i]);
    return s;
}

double HomotopyScaledNormIndirect(const double* const* v, const double* scale, int32_t n) {
    return EuclideanNorm(n, [v, scale](int32_t i) { return *v[i] * (scale ? scale[i] : 1.0); });
}

double HomotopyNormIndirect(const double* const* v, int32_t n) { return HomotopyScaledNormIndirect(v, nullptr, n); }

double HomotopyAngle(const double* a, const double* b, const double* scale, int32_t n) {
    const double s = HomotopyScaledDot(a, b, scale, n);
    const auto scaledNorm = [scale, n](const double* v) {
        return EuclideanNorm(n, [v, scale](int32_t i) { return v[i] * scale[i]; });
    };
    const double d = scaledNorm(a) * scaledNorm(b);
    // The ratio goes to acos only when it lies strictly between -1 and 1. Equal vectors, or
    // rounding that makes the product of the norms too small, fall through to 0, opposite ones to
    // pi. Two zero vectors give s = d = 0, which passes the test below and yields pi.
    if (d >= kSmallestNormal && d > fabs(s)) return acos(s / d);
    return s <= -d ? kPi : 0.0;
}

void HomotopyDivide(const double* a, const double* b, double* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = a[i] / b[i];
}

int32_t HomotopySvdInfo(HomotopyWork* work) {
    // Overwrites jacobianMatrix and fills the decomposition, but leaves rank and kernelDim as they
    // were; 0 means success.
    return Svd(*work, static_cast<lapack_int>(work->m), static_cast<lapack_int>(work->n));
}

int32_t HomotopyEvaluate(ModelContext* sd, HomotopyWork* work, const ModelFunctionTable* const* modelFunctions) {
    HomotopyOptions unused{};
    Path p = MakePath(sd, work, &unused, modelFunctions);
    return Guarded([&p] { return Evaluate(p); }, 1);
}

void HomotopyCopyZeroFunctions(ModelContext* sd, HomotopyWork* work) {
    CopyVector(sd->zeroValues.raw, work->zfCurrent, work->zeroFunctions);
}

int32_t HomotopyCorrectionConverged(ModelContext* sd, HomotopyWork* work, const HomotopyOptions* options,
                                    const double* correction) {
    // A local copy, since a path needs options it may change while the caller's are const.
    HomotopyOptions o = *options;
    const Path p = MakePath(sd, work, &o, nullptr);
    return ConvergedCorrection(p, ScaledNorm(p, correction)) ? 1 : 0;
}

void HomotopySaveAcceptedPoint(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options) {
    Path p = MakePath(sd, work, options, nullptr);
    SaveAcceptedPoint(p);
}

double HomotopyNextStepSize(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options) {
    // The angleFactor already in the options enters as a lower limit, so a caller sets it
    // beforehand, as HomotopyStep does with stepFactor.
    Path p = MakePath(sd, work, options, nullptr);
    AdaptStepSize(p);
    return options->stepSize;
}

int32_t HomotopyCorrectorWithTangent(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
                                     const ModelFunctionTable* const* modelFunctions) {
    Path p = MakePath(sd, work, options, modelFunctions);
    return Guarded([&p] { return CorrectorWithTangent(p); }, 1);
}

int32_t HomotopyCorrectorDamped(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
                                const ModelFunctionTable* const* modelFunctions) {
    Path p = MakePath(sd, work, options, modelFunctions);
    return Guarded(
        [&p] {
            // Supplies the residuals that the first Jacobian is differenced against. An unwound
            // evaluation returns 1 and is fatal, whereas 2 asks for a smaller step.
            Evaluate(p);
            return HomotopyDampedNewton(p, 1) != 0 ? 2 : 0;
        },
        1);
}

} // extern "C"

extern "C" int32_t SolveHomotopy(ModelContext* sd, HomotopyWork* work, HomotopyOptions* options,
                                 const ModelFunctionTable* const* modelFunctions) {
    Path p = MakePath(sd, work, options, modelFunctions);
    return Guarded(
        [&p] {
            // Each part starts from the state the one before left in the work record, so the order
            // is fixed and the first failure ends the solve. A failure does not put the variables
            // back to their start values.
            if (StartCurve(p) != 0 || FollowPath(p) != 0) return 1;
            return FinishCurve(p);
        },
        1);
}
