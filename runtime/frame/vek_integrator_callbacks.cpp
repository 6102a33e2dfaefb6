// The integrator's view of the model: right-hand side with state bounds, zero functions, messages, and
// Jacobians by difference quotients over groups of structurally independent columns.
#include "vek_integrator_callbacks.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "vek_driver_internal.h"
#include "vek_zero_functions.h"

namespace {

// Answers the CVODE integrator's callbacks by evaluating the model at the points it proposes, and
// builds Jacobians from differences of such evaluations. BuildColumnGroups and BuildStateBounds
// prepare the tables: the grouped Jacobians read the first, and RhsFunction checks the second
// before it evaluates. Each Jacobian routine works through Quotients, which sets the phase label,
// puts the kept reals back before each perturbed evaluation and calls the integrator's right-hand
// side. The label is shared state: while it says Jacobian, RhsFunction leaves the kept reals
// unsaved, so Finish has to reset it on every way out.
constexpr const char* kPhaseJacobian = "jacobian";
constexpr const char* kPhaseResiduals = "residuals";
constexpr size_t kHandlerTextCapacity = 2048;
constexpr int32_t kStateInfoWords = 12;

SolverInstance* InstanceOf(void* data) { return static_cast<SolverInstance*>(data); }

// The label is compared by text, and a null label counts as not being in a Jacobian.
bool InJacobian(const RuntimeRecord& runtime) {
    return runtime.phaseLabel && strcmp(runtime.phaseLabel, kPhaseJacobian) == 0;
}

constexpr size_t kBoundWarningCapacity = 512;

// 1 when a state lies outside its bounds (the warning is in the ring).
int32_t CheckStateBounds(ModelContext& sd, double t) {
    const StateBoundList& bounds = *sd.stateBounds;
    for (int32_t k = 0; k < bounds.lowerCount; ++k) {
        const int32_t state = bounds.lowerStates[k];
        // The comparison is strict, so a state exactly on its bound passes; the first violation
        // ends the check.
        if (bounds.lowerBounds[k] > sd.x.raw[state]) {
            RingWarning<kBoundWarningCapacity>(
                &sd.runtime, "t=%.16g: the value %-.17g is below the minimum (%-.17g) of the state(%d).\n", t,
                sd.x.raw[state], bounds.lowerBounds[k], state);
            return 1;
        }
    }
    for (int32_t k = 0; k < bounds.upperCount; ++k) {
        const int32_t state = bounds.upperStates[k];
        if (sd.x.raw[state] > bounds.upperBounds[k]) {
            RingWarning<kBoundWarningCapacity>(
                &sd.runtime, "t=%.16g: the value %-.17g exceeds the maximum (%-.17g) of the state(%d).\n", t,
                sd.x.raw[state], bounds.upperBounds[k], state);
            return 1;
        }
    }
    return 0;
}

// The model's continuous equations for an integrator callback: a failure is unrecoverable after a Modelica
// error, and an assert that fails just as a relation crossed is left to the event handling.
int32_t EvaluateForIntegrator(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    ModelCallback residuals = instance->modelFunctions->residuals;
    int32_t r = vek::Computing(instance, residuals);
    // CVODE takes a positive result as recoverable and a negative one as final. Turning the result
    // negative here also rules out the retry below, which needs r > 0.
    if (r > 0 && runtime.errorFlag) r = -1;
    if (r > 0 && runtime.assertsActive && ZeroSignChanged(&sd)) {
        // Asserts are off for this one repeated evaluation only. Afterwards the switch is set from
        // assertOn, not from a remembered value.
        runtime.assertsActive = 0;
        r = vek::Computing(instance, residuals);
        runtime.assertsActive = runtime.assertOn;
    }
    return r;
}

// The difference-quotient machinery shared by the three Jacobians.
struct Quotients {
    CVodeMem cv;
    SolverInstance* instance;
    int* rhsCounter;
    double srur;
    double minInc;

    // The constructor moves the instance into the Jacobian phase, so each object must end in
    // exactly one Finish. minInc scales the smallest step with h, n and the weighted norm of fy: h
    // = 0.01, uround = 2.2e-16, n = 10 and norm 1 give 2.2e-14. A zero norm would make it vanish,
    // so 1.0 is used instead.
    Quotients(void* jacData, N_Vector fy, int n, double t, int* counter)
        : cv(static_cast<CVodeMem>(jacData)), instance(InstanceOf(cv->f_data)), rhsCounter(counter) {
        instance->sd.time = t;
        instance->sd.runtime.phaseLabel = kPhaseJacobian;
        srur = sqrt(cv->uround);
        const double fnorm = N_VWrmsNorm(fy, cv->ewt);
        minInc = fnorm != 0.0 ? 1000.0 * fabs(cv->h) * cv->uround * n * fnorm : 1.0;
    }

    // The step is relative to the size of the state, with two lower limits. With uround = 2.2e-16,
    // y = 2 gives about 3e-8. For y = 0, minInc = 2.2e-14 and weight 1e6, the maximum is only
    // 2.2e-20, so uround is returned; the result later serves as a divisor and must not vanish.
    double Increment(N_Vector y, int j) const {
        const double inc = std::max(srur * fabs(NV_Ith_S(y, j)), minInc / NV_Ith_S(cv->ewt, j));
        return inc > cv->uround ? inc : cv->uround;
    }

    int Rhs(N_Vector y, N_Vector out) {
        // Without this, a perturbed evaluation would start from what the previous one left behind,
        // and the difference would no longer come from the perturbed columns alone.
        vek::RestoreKeptReals(instance->sd);
        if (rhsCounter) ++*rhsCounter;
        return cv->f(cv->tn, y, out, cv->f_data);
    }

    // Only a completed Jacobian is counted, but the kept reals and the phase label are reset after
    // a failure too.
    int Finish(int result) {
        vek::RestoreKeptReals(instance->sd);
        if (result == 0) CountStatistic(instance->statistics.jacobianEvaluations);
        instance->sd.runtime.phaseLabel = kPhaseResiduals;
        return result;
    }
};

// Perturbs the columns of one group (all at once), retrying once with the negative increments.
int PerturbGroup(Quotients& q, const JacobianColumnGroups& groups, int32_t g, int32_t n, N_Vector y, N_Vector out) {
    const int32_t* columns = groups.groupColumns + static_cast<size_t>(g) * n;
    double* data = NV_DATA_S(y);
    for (int32_t k = 0; k < groups.groupSizes[g]; ++k) {
        const int32_t j = columns[k];
        // Saved values and increments are indexed by column number, not by position in the group,
        // because the caller looks them up by column as well.
        groups.savedValues[j] = data[j];
        groups.increments[j] = q.Increment(y, j);
        data[j] += groups.increments[j];
    }
    int r = q.Rhs(y, out);
    // A state sitting on its maximum shows why the sign is flipped: with bound 1.0 and y = 1.0 the
    // step to 1.000000015 is refused by the bounds check, while 0.999999985 passes. The whole
    // group changes sign together.
    if (r != 0) {
        for (int32_t k = 0; k < groups.groupSizes[g]; ++k) {
            const int32_t j = columns[k];
            groups.increments[j] = -groups.increments[j];
            data[j] = groups.savedValues[j] + groups.increments[j];
        }
        r = q.Rhs(y, out);
    }
    // y is put back here only after both attempts failed. On success it stays perturbed, and the
    // caller restores it while it still needs the increments.
    if (r != 0)
        for (int32_t k = 0; k < groups.groupSizes[g]; ++k) data[columns[k]] = groups.savedValues[columns[k]];
    return r;
}

// Grouped quotients; store(j, k, row, value) places the k-th pattern row of column j.
template <typename Store>
int GroupedJacobian(Quotients& q, int32_t n, N_Vector y, N_Vector fy, N_Vector tmp1, Store store) {
    const JacobianColumnGroups& groups = *q.instance->columnGroups;
    const double* f0 = NV_DATA_S(fy);
    const double* f1 = NV_DATA_S(tmp1);
    for (int32_t g = 0; g < groups.groupCount; ++g) {
        const int r = PerturbGroup(q, groups, g, n, y, tmp1);
        if (r != 0) return q.Finish(r);
        const int32_t* columns = groups.groupColumns + static_cast<size_t>(g) * n;
        for (int32_t k = 0; k < groups.groupSizes[g]; ++k) {
            const int32_t j = columns[k];
            const int32_t* rows = groups.columnRows + static_cast<size_t>(j) * n;
            // No two columns of a group have a pattern element in the same row, so the change in a
            // row belongs to one column, and one evaluation serves the whole group. The increment
            // keeps its sign, so quotients from a negative retry come out right.
            for (int32_t e = 0; e < groups.columnRowCount[j]; ++e)
                store(j, e, rows[e], (f1[rows[e]] - f0[rows[e]]) / groups.increments[j]);
            NV_Ith_S(y, j) = groups.savedValues[j];
        }
    }
    return q.Finish(0);
}

template <typename T>
bool Renew(T*& array, size_t count) {
    // The old contents are dropped, so the pointer must be null or come from the heap. The new
    // array is zeroed, which the counters in BuildColumnGroups rely on. A count of 0 still
    // allocates one element, so that null can only mean failure.
    free(array);
    array = static_cast<T*>(calloc(count ? count : 1, sizeof(T)));
    return array != nullptr;
}

} // namespace

extern "C" {

int RhsFunction(double t, N_Vector y, N_Vector ydot, void* data) {
    SolverInstance* instance = InstanceOf(data);
    ModelContext& sd = instance->sd;
    // The model works directly in the integrator's vectors; nothing is copied, and the pointers
    // stay set after the return.
    sd.x.raw = NV_DATA_S(y);
    sd.xdot.raw = NV_DATA_S(ydot);
    CountStatistic(instance->statistics.modelEvaluations);
    sd.time = t;
    // Gives the first derivative a defined value even if the model writes none; ydot therefore
    // needs at least one element.
    sd.xdot.raw[0] = 0.0;
    // Returning 1 is recoverable: the integrator can try a smaller step, and a difference quotient
    // tries the opposite increment.
    if (instance->settings.ignoreMinMax == 0 && CheckStateBounds(sd, t)) return 1;
    if (vek::BeforeEvaluationFails(instance, sd.time)) return 1;
    // Saved before the evaluation, which may change them. During a Jacobian the saved set must
    // stay that of the unperturbed point, since Quotients::Rhs restores from it.
    if (!InJacobian(sd.runtime)) vek::SaveKeptReals(sd);
    return EvaluateForIntegrator(instance);
}

int RootFunction(double t, N_Vector y, double* gout, void* data, int mode) {
    SolverInstance* instance = InstanceOf(data);
    ModelContext& sd = instance->sd;
    // A nonzero mode evaluates nothing and leaves gout alone: 1 saves the kept reals, any other
    // value restores them.
    if (mode != 0) {
        if (mode == 1)
            vek::SaveKeptReals(sd);
        else
            vek::RestoreKeptReals(sd);
        return 0;
    }
    CountStatistic(instance->statistics.modelEvaluations);
    sd.time = t;
    sd.x.raw = NV_DATA_S(y);
    // There is no ydot in this call, so derivatives go to the model's own storage; otherwise they
    // would land in the vector left over from the last RhsFunction call.
    sd.xdot.raw = sd.xdotOwn;
    // The evaluation starts from the saved zero values, not from those of the previous trial
    // point.
    CopyRealValues(sd.zeroValuesSaved, sd.zeroValues.raw, sd.size.zeroFunctions);
    if (vek::BeforeEvaluationFails(instance, sd.time)) return 1;
    const int32_t r = EvaluateForIntegrator(instance);
    // gout is filled even when the evaluation failed; the caller has to look at the result.
    CopyRealValues(sd.zeroValues.raw, gout, sd.size.zeroFunctions);
    CountStatistic(instance->statistics.rootEvaluations);
    return r;
}

void ErrorHandlerFunction(int code, const char* module, const char* function, char* message, void* data) {
    SolverInstance* instance = InstanceOf(data);
    RuntimeRecord& runtime = instance->sd.runtime;
    char text[kHandlerTextCapacity];
    // Longer messages are cut to the buffer size, and null parts print as empty text.
    snprintf(text, sizeof text, "   Module: %s\n   Function: %s\n   %s", module ? module : "",
             function ? function : "", message ? message : "");
    if (code == CV_WARNING) {
        MessageRingAddWarning(text, &runtime);
        return;
    }
    MessageRingAddError(text, &runtime);
    // Errors are flushed at once, while warnings stay in the ring.
    FlushMessageRing(&runtime);
}

// Perturbs one column at a time and needs no pattern, at the price of n evaluations, or up to 2n
// when increments have to be reversed.
int DenseJacobianDQ(int n, DenseMat J, double t, N_Vector y, N_Vector fy, void* jacData, N_Vector tmp1, N_Vector,
                    N_Vector) {
    auto* cv = static_cast<CVodeMem>(jacData);
    Quotients q(jacData, fy, n, t, &static_cast<CVDenseMem>(cv->lmem)->nfeD);
    double* data = NV_DATA_S(y);
    for (int j = 0; j < n; ++j) {
        const double yj = data[j];
        double inc = q.Increment(y, j);
        data[j] = yj + inc;
        int r = q.Rhs(y, tmp1);
        if (r != 0) {
            inc = -inc;
            data[j] = yj + inc;
            r = q.Rhs(y, tmp1);
        }
        // Restored before the result is tested, so y is unperturbed on the error return too.
        data[j] = yj;
        if (r != 0) return q.Finish(r);
        double* column = DENSE_COL(J, j);
        for (int i = 0; i < n; ++i) column[i] = (NV_Ith_S(tmp1, i) - NV_Ith_S(fy, i)) / inc;
    }
    return q.Finish(0);
}

int DenseJacobianGrouped(int n, DenseMat J, double t, N_Vector y, N_Vector fy, void* jacData, N_Vector tmp1,
                         N_Vector, N_Vector) {
    auto* cv = static_cast<CVodeMem>(jacData);
    Quotients q(jacData, fy, n, t, &static_cast<CVDenseMem>(cv->lmem)->nfeD);
    int32_t clearedColumn = -1;
    return GroupedJacobian(q, n, y, fy, tmp1, [&](int32_t j, int32_t, int32_t row, double value) {
        // The rows of one column arrive one after another, so a new j marks its first value.
        // Clearing at that moment leaves zeros outside the pattern; the start value -1 matches no
        // column, so column 0 is cleared as well.
        if (clearedColumn != j) {
            std::fill_n(DENSE_COL(J, j), n, 0.0);
            clearedColumn = j;
        }
        DENSE_ELEM(J, row, j) = value;
    });
}

int SparseJacobianGrouped(int n, double t, N_Vector y, N_Vector fy, void* jacData, N_Vector tmp1, N_Vector,
                          N_Vector) {
    auto* cv = static_cast<CVodeMem>(jacData);
    auto* sparse = static_cast<CVSparseMem>(cv->lmem);
    Quotients q(jacData, fy, n, t, &sparse->nfeS);
    return GroupedJacobian(q, n, y, fy, tmp1, [&](int32_t j, int32_t k, int32_t, double value) {
        // Values are stored by rows while quotients arrive by columns. colStart and colIndex
        // translate, which works only if k counts the rows in the order of columnRows.
        sparse->A.value[sparse->colIndex[sparse->colStart[j] + k]] = value;
    });
}

void JacobianColumnGroupsFree(JacobianColumnGroups* groups) {
    if (!groups) return;
    for (void* array : {static_cast<void*>(groups->groupSizes), static_cast<void*>(groups->groupColumns),
                        static_cast<void*>(groups->columnGroup), static_cast<void*>(groups->columnRows),
                        static_cast<void*>(groups->columnRowCount), static_cast<void*>(groups->savedValues),
                        static_cast<void*>(groups->increments)})
        free(array);
    // Cleared pointers make a second call do nothing and let BuildColumnGroups allocate into the
    // same structure again. The structure itself is not freed.
    groups->groupSizes = groups->groupColumns = groups->columnGroup = nullptr;
    groups->columnRows = groups->columnRowCount = nullptr;
    groups->savedValues = groups->increments = nullptr;
    groups->groupCount = 0;
}

// Works in three passes: lay out the rows, find the conflicting column pairs, then colour
// greedily. The caller provides the arrays of the sparse memory, with n + 1 entries in startline
// and room for the added diagonal elements.
int32_t BuildColumnGroups(CVSparseMem sparse, JacobianColumnGroups* groups, const uint8_t* pattern, int32_t n,
                          int32_t* groupCount) {
    const size_t nn = static_cast<size_t>(n) * n;
    groups->groupCount = 0;
    if (!(Renew(groups->groupSizes, n) && Renew(groups->groupColumns, nn) && Renew(groups->columnGroup, n) &&
          Renew(groups->columnRows, nn) && Renew(groups->columnRowCount, n) && Renew(groups->savedValues, n) &&
          Renew(groups->increments, n))) {
        // The chain stops at the first failed allocation; arrays it did not reach still hold their
        // old pointers and are released here too.
        JacobianColumnGroupsFree(groups);
        return -1;
    }
    // The pattern in compressed rows, with a diagonal element in every row.
    MA_SparseMatrix& A = sparse->A;
    A.dim = A.nlin = A.ncol = n;
    A.nmax = static_cast<int>(nn);
    A.flags = 0;
    int32_t nel = 0, added = 0;
    std::vector<uint8_t> isAdded(nn, 0);
    for (int32_t i = 0; i < n; ++i) {
        A.startline[i] = nel;
        for (int32_t j = 0; j < n; ++j) {
            const bool structural = pattern[static_cast<size_t>(i) * n + j] != 0;
            // The missing diagonal is inserted where it falls, so columns stay ascending: a row 1
            // with pattern 1 0 1 becomes columns 0, 1, 2 with the middle one added. It is left out
            // of columnRows, so it receives no quotient.
            if (j == i && !structural) {
                A.col[nel] = i;
                A.value[nel] = 0.0;
                sparse->diagPos[i] = nel;
                sparse->addedDiag[added++] = nel;
                isAdded[nel] = 1;
                ++nel;
            }
            if (!structural) continue;
            A.col[nel] = j;
            A.value[nel] = 0.0;
            if (j == i) sparse->diagPos[i] = nel;
            groups->columnRows[static_cast<size_t>(j) * n + groups->columnRowCount[j]++] = i;
            ++nel;
        }
    }
    A.startline[n] = nel;
    A.nel = nel;
    sparse->nAddedDiag = added;
    groups->patternElements = nel;

    // Conflicts: two columns with pattern elements in a common row; each pair counted once.
    std::vector<uint8_t> conflict(nn, 0);
    std::vector<int32_t> degree(n, 0), marker(n, 0);
    for (int32_t l = 0; l + 1 < n; ++l) {
        marker[l] = n;
        for (int32_t e = 0; e < groups->columnRowCount[l]; ++e) {
            const int32_t row = groups->columnRows[static_cast<size_t>(l) * n + e];
            for (int32_t el = A.startline[row]; el < A.startline[row + 1]; ++el) {
                // An added diagonal is no dependence of the model; counting it would create false
                // conflicts and more groups.
                if (isAdded[el]) continue;
                const int32_t c = A.col[el];
                // The marker holds l + 1 once column l has met c, so a second common row does not
                // count the pair again. Finished columns and l itself carry n, which is never
                // below l + 1, so only later columns pass.
                if (marker[c] >= l + 1) continue;
                marker[c] = l + 1;
                ++degree[c];
                ++degree[l];
                conflict[static_cast<size_t>(l) * n + c] = conflict[static_cast<size_t>(c) * n + l] = 1;
            }
        }
    }
    // Columns by ascending degree (stable), coloured from the highest degree down.
    std::vector<int32_t> order(n);
    for (int32_t j = 0; j < n; ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return degree[a] < degree[b]; });
    std::vector<uint8_t> assigned(n, 0);
    // Each pass seeds a group with column l's conflicts and adds every free column that fits. For
    // a tridiagonal pattern with n = 4 the degrees are 2, 3, 3, 2 and the order is 0, 3, 1, 2; the
    // groups become {3, 0}, {1} and {2}, so three evaluations replace four.
    for (int32_t l = 0; l < n; ++l) {
        uint8_t* forbidden = &conflict[static_cast<size_t>(l) * n];
        const int32_t g = groups->groupCount;
        for (int32_t k = n - 1; k >= 0; --k) {
            const int32_t c = order[k];
            if (assigned[c] || forbidden[c]) continue;
            assigned[c] = 1;
            groups->columnGroup[c] = g;
            groups->groupColumns[static_cast<size_t>(g) * n + groups->groupSizes[g]++] = c;
            if (c == l) continue;
            uint8_t* row = &conflict[static_cast<size_t>(c) * n];
            // The conflicts of the column just taken join the forbidden set, so later candidates
            // are tested against the whole group.
            for (int32_t m = 0; m < n; ++m) row[m] = forbidden[m] = static_cast<uint8_t>(forbidden[m] | row[m]);
        }
        // If l was already placed and nothing else fits, the group stays empty and its number is
        // used by the next pass.
        if (groups->groupSizes[g] > 0) ++groups->groupCount;
    }
    if (groupCount) *groupCount = groups->groupCount;
    return 0;
}

// Limits are read from the real variables at the time of the call, so a later change of them takes
// effect only after another call. Without state information the lists are empty and no state is
// checked. The lists need room for count entries each.
void BuildStateBounds(ModelContext* sd, const int32_t* stateInfo, int32_t count, double absTol) {
    StateBoundList& bounds = *sd->stateBounds;
    bounds.lowerCount = bounds.upperCount = 0;
    if (!stateInfo) return;
    const int32_t states = sd->size.states, reals = sd->size.realVariables, ints = sd->size.intVariables;
    const double* v = sd->realVars.raw;
    // A flag index outside the integer variables means not exact, so the tolerance applies.
    auto exact = [&](int32_t flag) { return flag >= 0 && flag < ints && sd->intVars.raw[flag] > 0; };
    for (int32_t k = 0; k < count; ++k) {
        const int32_t* q = stateInfo + static_cast<size_t>(k) * kStateInfoWords;
        if (q[0] < 0 || q[0] >= states) continue; // an entry for no state of this model bounds nothing
        if (q[2] >= 0 && q[2] < reals) {
            bounds.lowerStates[bounds.lowerCount] = q[0];
            // The tolerance widens the range: a minimum of 0 with absTol 1e-6 becomes -1e-6, so a
            // state of -5e-7 is accepted. An index outside the real variables leaves this side
            // unbounded.
            bounds.lowerBounds[bounds.lowerCount++] = exact(q[7]) ? v[q[2]] : v[q[2]] - absTol;
        }
        if (q[3] >= 0 && q[3] < reals) {
            bounds.upperStates[bounds.upperCount] = q[0];
            bounds.upperBounds[bounds.upperCount++] = exact(q[8]) ? v[q[3]] : v[q[3]] + absTol;
        }
    }
}

} // extern "C"
