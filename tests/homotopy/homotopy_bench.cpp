/*
 * Wires a hand-built ModelContext to vectors owned by the bench, so that the homotopy can evaluate
 * a test's residual function as a model's initialization section. Section receives only the
 * context and finds its system through gBench, which the constructor sets and the destructor
 * clears, so the lifetimes of two benches must not overlap. Solve runs Init first unless it has
 * already succeeded.
 */
#include "homotopy_bench.h"

#include "message_ring.h"
#include "vek_workspace_pools.h"

namespace {

constexpr double kAbsTol = 1e-5; // the settings' defaults
constexpr double kRelTol = 1e-5;

HomotopyBench* gBench = nullptr; // the bench whose section runs

double Divide(double a, double b) {
    // The volatile operands keep the compiler from folding 1.0 / 0.0, so the division really runs
    // and can trap.
    volatile double numerator = a, denominator = b;
    return numerator / denominator;
}

int32_t Section(ModelContext* sd) {
    HomotopyBench& bench = *gBench;
    const HomotopySystem& s = bench.system;
    RuntimeRecord& runtime = sd->runtime;
    double* x = sd->homotopyVariables.raw;
    if (bench.evaluations++ == 0) {
        bench.firstPhase = runtime.homotopyPhase;
        bench.firstStartFlag = sd->homotopyStartFlag;
    }
    if (runtime.homotopyPhase == 1 && sd->homotopyStartFlag == 1)
        for (size_t i = 0; i < s.start.size(); ++i) x[1 + i] = s.start[i];
    if (s.trapAbove && x[0] > 0.5) x[1] = Divide(1.0, 0.0);
    if (s.switching) {
        // The discrete value is held outside event mode while the zero function follows y: at y =
        // 1.2 the latter is 0.2, but d stays 0 until an evaluation in event mode sets it to 1.
        if (runtime.eventMode == 1) sd->discreteInts.raw[0] = x[1] > 1.0 ? 1 : 0;
        sd->zeroValues.raw[0] = x[1] - 1.0;
    }
    if (s.hasLowerBound) {
        DaeStateBounds& bounds = *sd->daeStateBounds;
        bounds.count = 1;
        bounds.hasMin[1] = 1;
        bounds.min[1] = s.lowerBound;
        bounds.stateNames[1] = "y";
    }
    s.residuals(x, sd->discreteInts.raw, sd->homotopyResiduals);
    if (s.failAtStart && runtime.homotopyPhase == 1) return 1;
    if (s.failAtStop && runtime.homotopyPhase == 0) return 1;
    return 0;
}

void QuietLogger(void*, int32_t, const char*, const char*, RuntimeRecord*) {}

} // namespace

HomotopyBench::HomotopyBench(const HomotopySystem& s)
    : system(s), sd(std::make_unique<ModelContext>()), kept(s.n, 0.0), zeros(1, 0.0), discrete(1, 0),
      discretePre(1, 0) {
    RuntimeRecordInit(&sd->runtime, QuietLogger);
    sd->runtime.assertOn = sd->runtime.assertsActive = 1;
    WorkspacePoolsCreate(&sd->evalPools, nullptr, nullptr);
    sd->size.keptReals = s.n;
    sd->size.zeroFunctions = s.switching ? 1 : 0;
    sd->size.discreteInts = 1;
    sd->homotopyVariables.raw = kept.data();
    sd->zeroValues.raw = zeros.data();
    sd->discreteInts.raw = discrete.data();
    sd->discreteIntsPre.raw = discretePre.data();
    table.initializationSection = Section;
    gBench = this;
}

HomotopyBench::~HomotopyBench() {
    // Only a successful Init is undone here; a test that calls FreeHomotopy itself must clear the
    // flag first.
    if (initialized) FreeHomotopy(sd.get(), &work);
    WorkspacePoolsDestroy(&sd->evalPools);
    AssertStateTableFree(&sd->runtime.assertStates);
    gBench = nullptr;
}

int32_t HomotopyBench::Init() {
    const int32_t r = InitHomotopy(sd.get(), &work, &options, 0, system.n, system.m, kAbsTol, kRelTol);
    initialized = r == 0;
    return r;
}

int32_t HomotopyBench::Solve() {
    if (!initialized && Init() != 0) return -1;
    // savedReals belongs to the work that Init prepares, so the copy has to follow it.
    std::copy(kept.begin(), kept.end(), work.savedReals);
    return SolveHomotopy(sd.get(), &work, &options, &tablePointer);
}

std::vector<std::string> HomotopyBench::Ring() const { return RingTexts(sd->runtime); }
