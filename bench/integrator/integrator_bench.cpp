// Cost of the BDF integrator with the dense solver on two stiff classics at two tolerances:
// steps, right-hand-side and Jacobian evaluations per run, and the time per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "cvode.h"
#include "cvode_dense.h"
#include "nvector_serial.h"

namespace {

int robertson_rhs(double, N_Vector y, N_Vector ydot, void*) {
    const double y1 = NV_Ith_S(y, 0), y2 = NV_Ith_S(y, 1), y3 = NV_Ith_S(y, 2);
    NV_Ith_S(ydot, 0) = -0.04 * y1 + 1.0e4 * y2 * y3;
    NV_Ith_S(ydot, 2) = 3.0e7 * y2 * y2;
    // The three derivatives add up to zero this way, so y1 + y2 + y3 keeps its starting total of
    // 1. Entries 0 and 2 are read back here and must be written first.
    NV_Ith_S(ydot, 1) = -NV_Ith_S(ydot, 0) - NV_Ith_S(ydot, 2);
    return 0;
}

// At the start point (2, 0) this gives (0, -2); the factor on y2 is 1000 * (1 - 4) = -3000 there,
// the source of the stiffness.
int van_der_pol_rhs(double, N_Vector y, N_Vector ydot, void*) {
    constexpr double mu = 1000.0;
    const double y1 = NV_Ith_S(y, 0), y2 = NV_Ith_S(y, 1);
    NV_Ith_S(ydot, 0) = y2;
    NV_Ith_S(ydot, 1) = mu * (1.0 - y1 * y1) * y2 - y1;
    return 0;
}

struct Problem {
    CVRhsFn f;
    std::vector<double> y0;
    // One entry per component of y0. At rtol 1e-4 Robertson's second one becomes 1e-10 * 1e-4 =
    // 1e-14, since that component stays very small.
    std::vector<double> atol_at_unit_rtol;  // absolute tolerances, scaled with the relative one
    double tend;
};

const Problem kRobertson{robertson_rhs, {1.0, 0.0, 0.0}, {1e-4, 1e-10, 1e-2}, 1e11};
const Problem kVanDerPol{van_der_pol_rhs, {2.0, 0.0}, {1e-2, 1e-2}, 3000.0};

struct Counts {
    int nst = 0, nfe = 0, nfeD = 0, nje = 0, nsetups = 0;
};

// Builds a new solver each call, so the counters start at zero and creation and release count
// towards the measured time.
Counts integrate(const Problem& p, double rtol) {
    const int n = static_cast<int>(p.y0.size());
    N_Vector y = N_VNew_Serial(n);
    N_Vector atol = N_VNew_Serial(n);
    for (int i = 0; i < n; i++) {
        NV_Ith_S(y, i) = p.y0[i];
        NV_Ith_S(atol, i) = p.atol_at_unit_rtol[i] * rtol;
    }
    void* mem = CVodeCreate(CV_BDF, CV_NEWTON, 5);
    CVodeMalloc(mem, p.f, 0.0, y, CV_SV, rtol, atol);
    CVDense(mem, n);
    CVodeSetMaxNumSteps(mem, 100000);
    CVodeSetStopTime(mem, p.tend);
    double t = 0.0;
    // CV_SUCCESS comes back after each internal step; reaching the stop time gives another code,
    // which ends the loop, as an error does.
    while (CVode(mem, p.tend, y, &t, CV_ONE_STEP_TSTOP) == CV_SUCCESS) {
    }
    Counts c;
    CVodeGetNumSteps(mem, &c.nst);
    CVodeGetNumRhsEvals(mem, &c.nfe);
    CVodeGetNumLinSolvSetups(mem, &c.nsetups);
    // No Jacobian function is set, so CVDense uses difference quotients, whose right-hand-side
    // calls are counted apart from nfe.
    CVDenseGetNumRhsEvals(mem, &c.nfeD);
    CVDenseGetNumJacEvals(mem, &c.nje);
    CVodeFree(&mem);
    N_VDestroy(atol);
    N_VDestroy(y);
    return c;
}

void run(benchmark::State& state, const Problem& p) {
    const double rtol = state.range(0) == 0 ? 1e-4 : 1e-8;
    Counts c;
    long long total_steps = 0;
    for (auto _ : state) {
        c = integrate(p, rtol);
        total_steps += c.nst;
    }
    state.counters["rtol"] = rtol;
    state.counters["steps"] = c.nst;
    state.counters["rhs_evals"] = c.nfe;
    state.counters["rhs_evals_jac"] = c.nfeD;
    state.counters["jac_evals"] = c.nje;
    state.counters["lin_setups"] = c.nsetups;
    // Seconds per step over all iterations: 2 s for 1000 steps gives 2 ms. The counts above are
    // the last run's.
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(total_steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Robertson(benchmark::State& state) { run(state, kRobertson); }
void BM_VanDerPolStiff(benchmark::State& state) { run(state, kVanDerPol); }

BENCHMARK(BM_Robertson)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VanDerPolStiff)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
