// Classic problems with known solutions, shared by the accuracy, serialisation and linear-solver tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "cvode_sparse.h"
#include "integrator_test_support.h"

namespace integrator_test {

inline int decay_rhs(double, N_Vector y, N_Vector ydot, void*) {
    NV_Ith_S(ydot, 0) = -NV_Ith_S(y, 0);
    return 0;
}

// y1' = -y1, y2' = 999 y1 - 1000 y2 with y(0) = (1, 2): y1 = e^-t, y2 = e^-t + e^-1000t.
inline int stiff_rhs(double, N_Vector y, N_Vector ydot, void*) {
    const double y1 = NV_Ith_S(y, 0), y2 = NV_Ith_S(y, 1);
    NV_Ith_S(ydot, 0) = -y1;
    NV_Ith_S(ydot, 1) = 999.0 * y1 - 1000.0 * y2;
    return 0;
}

inline int robertson_rhs(double, N_Vector y, N_Vector ydot, void*) {
    const double y1 = NV_Ith_S(y, 0), y2 = NV_Ith_S(y, 1), y3 = NV_Ith_S(y, 2);
    NV_Ith_S(ydot, 0) = -0.04 * y1 + 1.0e4 * y2 * y3;
    NV_Ith_S(ydot, 2) = 3.0e7 * y2 * y2;
    NV_Ith_S(ydot, 1) = -NV_Ith_S(ydot, 0) - NV_Ith_S(ydot, 2);
    return 0;
}

// data: the damping mu.
inline int van_der_pol_rhs(double, N_Vector y, N_Vector ydot, void* data) {
    const double mu = *static_cast<double*>(data);
    const double y1 = NV_Ith_S(y, 0), y2 = NV_Ith_S(y, 1);
    NV_Ith_S(ydot, 0) = y2;
    NV_Ith_S(ydot, 1) = mu * (1.0 - y1 * y1) * y2 - y1;
    return 0;
}

inline int first_component(double, N_Vector y, double* gout, void*, int mode) {
    if (mode == 0) gout[0] = NV_Ith_S(y, 0);
    return 0;
}

constexpr double kGravity = 9.81;

inline int ball_rhs(double, N_Vector y, N_Vector ydot, void*) {
    NV_Ith_S(ydot, 0) = NV_Ith_S(y, 1);
    NV_Ith_S(ydot, 1) = -kGravity;
    return 0;
}

inline double kMildMu = 1.0;
inline double kStiffMu = 1000.0;

// A problem with its set-up: method, tolerances, y1 as zero function or none, output times, and the
// non-zero columns of each line of df/dy.
struct Problem {
    const char* name;
    CVRhsFn f;
    void* data;
    std::vector<double> y0;
    int lmm;
    double rtol;
    std::vector<double> atol;
    bool root;
    std::vector<double> outputs;
    std::vector<std::vector<int>> pattern;
};

inline const std::vector<Problem>& classic_problems() {
    static const std::vector<Problem> problems = {
        {"decay", decay_rhs, nullptr, {1.0}, CV_BDF, 1e-8, {1e-11}, false, {0.5, 1.0, 2.5, 5.0}, {{0}}},
        {"stiff", stiff_rhs, nullptr, {1.0, 2.0}, CV_BDF, 1e-6, {1e-10, 1e-10}, false, {0.01, 1.0, 10.0},
         {{0}, {0, 1}}},
        {"robertson", robertson_rhs, nullptr, {1.0, 0.0, 0.0}, CV_BDF, 1e-4, {1e-8, 1e-14, 1e-6}, false,
         {0.4, 4.0, 40.0, 400.0, 4.0e4}, {{0, 1, 2}, {0, 1, 2}, {1}}},
        {"van der pol", van_der_pol_rhs, &kMildMu, {2.0, 0.0}, CV_ADAMS, 1e-8, {1e-10, 1e-10}, true,
         {2.0, 6.0, 12.0, 20.0}, {{1}, {0, 1}}},
        {"stiff van der pol", van_der_pol_rhs, &kStiffMu, {2.0, 0.0}, CV_BDF, 1e-6, {1e-8, 1e-8}, true,
         {200.0, 800.0, 1500.0, 3000.0}, {{1}, {0, 1}}},
        {"falling ball", ball_rhs, nullptr, {10.0, 0.0}, CV_BDF, 1e-8, {1e-10, 1e-10}, true, {0.5, 1.0, 2.0},
         {{1}, {}}},
    };
    return problems;
}

// An allocated Newton memory for the problem, without a linear solver; presign is the model's pre-sign array.
inline Memory make_classic(const Problem& p, std::vector<int>& presign, MessageLog* log) {
    Memory mem(CVodeCreate(p.lmm, CV_NEWTON, p.lmm == CV_BDF ? 5 : 12));
    Vector y = make_vector(p.y0);
    Vector atol = make_vector(p.atol);
    CVodeMalloc(mem.get(), p.f, 0.0, y.get(), CV_SV, p.rtol, atol.get());
    CVodeSetFdata(mem.get(), p.data);
    CVodeSetMaxNumSteps(mem.get(), 20000);
    if (log != nullptr) CVodeSetErrHandlerFn(mem.get(), MessageLog::handler, log);
    if (p.root) {
        presign.assign(1, 0);
        CVodeRootInit(mem.get(), 1, first_component, nullptr);
        CVodeSetRootSigns(mem.get(), presign.data());
    }
    return mem;
}

// Integrates to each output time from..to-1 (through root returns); appends t and y of every return to trace.
// Returns the first failure flag, or CV_SUCCESS.
inline int integrate(void* mem, const Problem& p, size_t from, size_t to, std::vector<double>& trace) {
    Vector y(N_VNew_Serial(static_cast<int>(p.y0.size())));
    N_VConst(0.0, y.get());
    for (size_t k = from; k < to; k++) {
        for (;;) {
            double t = 0.0;
            const int flag = CVode(mem, p.outputs[k], y.get(), &t, CV_NORMAL);
            if (flag < 0) return flag;
            trace.push_back(t);
            for (size_t i = 0; i < p.y0.size(); i++) trace.push_back(NV_Ith_S(y.get(), i));
            if (flag != CV_ROOT_RETURN) break;
        }
    }
    return CV_SUCCESS;
}

// The model's pattern in A as the solver driver lays it out: compressed rows, ascending columns, a diagonal
// element in every line (added where the pattern has none).
inline void install_pattern(CVSparseMem s, const std::vector<std::vector<int>>& pattern) {
    const int n = static_cast<int>(pattern.size());
    MA_SparseMatrix& A = s->A;
    A.dim = A.nlin = A.ncol = n;
    A.nmax = n * n;
    s->nAddedDiag = 0;
    int e = 0;
    for (int l = 0; l < n; l++) {
        std::vector<int> columns = pattern[static_cast<size_t>(l)];
        const bool has_diagonal = std::find(columns.begin(), columns.end(), l) != columns.end();
        if (!has_diagonal) columns.push_back(l);
        std::sort(columns.begin(), columns.end());
        A.startline[l] = e;
        for (int c : columns) {
            A.col[e] = c;
            if (c == l) {
                s->diagPos[l] = e;
                if (!has_diagonal) s->addedDiag[s->nAddedDiag++] = e;
            }
            e++;
        }
    }
    A.startline[n] = A.nel = e;
}

// Difference quotients per column, written through the column index (the added diagonal slots stay unfilled).
inline int sparse_dq_jac(int n, double t, N_Vector y, N_Vector fy, void* jac_data, N_Vector tmp1, N_Vector,
                         N_Vector) {
    auto* cv = static_cast<CVodeMem>(jac_data);
    auto* s = static_cast<CVSparseMem>(cv->lmem);
    const double srur = std::sqrt(cv->uround);
    const double fnorm = N_VWrmsNorm(fy, cv->ewt);
    const double min_inc = fnorm != 0.0 ? 1000.0 * std::fabs(cv->h) * cv->uround * n * fnorm : 1.0;
    double* yd = N_VGetArrayPointer(y);
    const int* lines_begin = s->saved.startline;
    const int* lines_end = lines_begin + n + 1;
    for (int c = 0; c < n; c++) {
        const double saved = yd[c];
        const double inc = std::max(srur * std::fabs(saved), min_inc / NV_Ith_S(cv->ewt, c));
        yd[c] += inc;
        const int retval = cv->f(t, y, tmp1, cv->f_data);
        s->nfeS++;
        yd[c] = saved;
        if (retval != 0) return retval;
        const int* added_begin = s->addedDiag;
        const int* added_end = added_begin + s->nAddedDiag;
        const int filled = s->colStart[c + 1] - s->colStart[c] -
                           (std::find(added_begin, added_end, s->diagPos[c]) != added_end ? 1 : 0);
        for (int k = 0; k < filled; k++) {
            const int e = s->colIndex[s->colStart[c] + k];
            const int line = static_cast<int>(std::upper_bound(lines_begin, lines_end, e) - lines_begin) - 1;
            s->A.value[e] = (1.0 / inc) * NV_Ith_S(tmp1, line) + (-1.0 / inc) * NV_Ith_S(fy, line);
        }
    }
    return 0;
}

// Linear solvers attached to a memory of the problem.
using AttachFn = void (*)(void* mem, const Problem& p);

inline void attach_dense(void* mem, const Problem& p) { CVDense(mem, static_cast<int>(p.y0.size())); }

inline void attach_sparse(void* mem, const Problem& p) {
    CVSparse(mem, static_cast<int>(p.y0.size()));
    auto* s = static_cast<CVSparseMem>(static_cast<CVodeMem>(mem)->lmem);
    install_pattern(s, p.pattern);
    CVSparseBuildColumnIndex(s);
    CVSparseSavePattern(s);
    CVSparseSetJacFn(mem, sparse_dq_jac, mem);
}

}  // namespace integrator_test
