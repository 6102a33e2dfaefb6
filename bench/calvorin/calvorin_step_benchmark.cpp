// Cost of Calvorin stepping through its FMI functions: the clutch sliding with the wheels held, a 60 s
// engage-and-shift run, a run that sticks and slips at zero slip and the 60 s drive of the demo, all at 0.01 s
// communication steps with the default table data; and one evaluation of the continuous equations. The
// integrator's counts are read from the instance behind the component.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calvorin_block_loop.h"
#include "calvorin_identity.h"
#include "calvorin_variables.h"
#include "fmi2_library.h"
#include "input_table.h"
#include "vek_fmi2_component.h"
#include "vek_solver_instance.h"
#include "vek_value_reference.h"

namespace {

constexpr double kStep = 0.01;
constexpr int kStepsPerSecond = 100;

void QuietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}
const fmi2CallbackFunctions kCallbacks = {QuietLogger, nullptr, nullptr, nullptr, nullptr};

fmi2ValueReference Input(calvorin::RealInput u) { return vek::EncodeValueReference(vek::kContinuousInput, u); }
fmi2ValueReference IntInput(calvorin::IntInput u) { return vek::EncodeValueReference(vek::kDiscreteInput, u); }
fmi2ValueReference Parameter(calvorin::RealParam p) { return vek::EncodeValueReference(vek::kFixedParameter, p); }

// One stepping instance; failed is set at the first call that does not answer fmi2OK.
struct Run {
    Fmi2Library& fmi;
    fmi2Component c = nullptr;
    double time = 0.0;
    long steps = 0;
    bool failed = false;

    // beforeExit sets further inputs before the initialization ends.
    Run(Fmi2Library& library, double engine, const std::function<void(Run&)>& beforeExit = {}) : fmi(library) {
        const std::string resources = std::string("file://") + CALVORIN_RESOURCES_DIR;
        c = fmi.fmi2Instantiate("bench", fmi2CoSimulation, calvorin::kGuid, resources.c_str(), &kCallbacks, fmi2False,
                                fmi2False);
        failed = !c || fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
                 fmi.fmi2EnterInitializationMode(c) != fmi2OK;
        SetInteger(IntInput(calvorin::kShift), 1);
        SetInteger(IntInput(calvorin::kNGear), 1);
        SetReal(Parameter(calvorin::param::wIn0), engine);
        SetReal(Input(calvorin::kWInSD), engine);
        if (beforeExit) beforeExit(*this);
        failed = failed || fmi.fmi2ExitInitializationMode(c) != fmi2OK;
    }
    ~Run() {
        if (c) fmi.fmi2FreeInstance(c);
    }
    void SetReal(fmi2ValueReference vr, double value) {
        failed = failed || fmi.fmi2SetReal(c, &vr, 1, &value) != fmi2OK;
    }
    void SetInteger(fmi2ValueReference vr, int value) {
        failed = failed || fmi.fmi2SetInteger(c, &vr, 1, &value) != fmi2OK;
    }
    void Step() {
        if (failed) return;
        failed = fmi.fmi2DoStep(c, time, kStep, fmi2True) != fmi2OK;
        time = (++steps) * kStep;
    }
    SolverInstance* Solver() const { return static_cast<ComponentRecord*>(c)->slave->solver; }
};

struct Counts {
    double steps, evaluations, events, eventPasses, unsettled;
};
Counts Read(const Run& run) {
    const SolverInstance* solver = run.Solver();
    const SolverStatistics& s = solver->statistics;
    return {double(s.acceptedSteps), double(s.modelEvaluations), double(s.stateEvents), double(s.eventPasses),
            double(solver->sd.blocks[calvorin::kRunningClutchBlock].relationCounters[calvorin::kUnsettledSolves])};
}
Counts Sum(const Counts& a, const Counts& b) {
    return {a.steps + b.steps, a.evaluations + b.evaluations, a.events + b.events, a.eventPasses + b.eventPasses,
            a.unsettled + b.unsettled};
}

void Report(benchmark::State& state, const Counts& before, const Counts& after, double simulated) {
    state.counters["simulated_s_per_cpu_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["steps_per_simulated_s"] = (after.steps - before.steps) / simulated;
    state.counters["residuals_per_simulated_s"] = (after.evaluations - before.evaluations) / simulated;
    state.counters["state_events_per_simulated_s"] = (after.events - before.events) / simulated;
    state.counters["event_passes_per_simulated_s"] = (after.eventPasses - before.eventPasses) / simulated;
    state.counters["unsettled_clutch_solves"] = after.unsettled - before.unsettled;
}

bool Load(benchmark::State& state, Fmi2Library& fmi) {
    std::string error;
    if (loadFmi2Library(CALVORIN_LIBRARY, fmi, error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// The engine side at 300 rad/s, the wheels held, the capacity ramped to 100 Nm over 2 s (outside the timing);
// each iteration simulates one further second of the sliding clutch.
void CalvorinSlippingClutch(benchmark::State& state) {
    Fmi2Library fmi;
    if (!Load(state, fmi)) return;
    {
        Run run(fmi, 300.0);
        while (!run.failed && run.time < 2.0 - kStep / 2) {
            run.SetReal(Input(calvorin::kTauCapIn), std::min(run.time + kStep, 2.0) * 50.0);
            run.Step();
        }
        const Counts before = run.failed ? Counts{} : Read(run);
        double simulated = 0.0;
        for (auto _ : state) {
            for (int k = 0; k < kStepsPerSecond; ++k) run.Step();
            simulated += 1.0;
            if (run.failed) {
                state.SkipWithError("Calvorin did not step");
                break;
            }
        }
        if (!run.failed) Report(state, before, Read(run), simulated);
    }
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinSlippingClutch)->Unit(benchmark::kMillisecond);

// A 60 s run: the clutch engages over 2 s (capacity 0 to 200 Nm) while the wheels speed up from rest to
// 10 rad/s over 20 s; shifts to gear 2 at 20 s and to gear 3 at 40 s. The clutch slides throughout: with
// both speeds imposed, a run in which the wheels overtake the engine sticks and slips at zero slip.
void CalvorinEngageAndShift(benchmark::State& state) {
    Fmi2Library fmi;
    if (!Load(state, fmi)) return;
    double simulated = 0.0;
    Counts total{};
    for (auto _ : state) {
        Run run(fmi, 200.0);
        while (!run.failed && run.time < 60.0 - kStep / 2) {
            const double t = run.time + kStep;
            run.SetReal(Input(calvorin::kTauCapIn), std::min(t, 2.0) * 100.0);
            run.SetReal(Input(calvorin::kWInDS), std::min(t, 20.0) * 0.5);
            if (run.steps == 2000) run.SetInteger(IntInput(calvorin::kShift), 2);
            if (run.steps == 4000) run.SetInteger(IntInput(calvorin::kShift), 3);
            run.Step();
        }
        if (run.failed) {
            state.SkipWithError("Calvorin did not step");
            break;
        }
        total = Sum(total, Read(run));
        simulated += 60.0;
    }
    if (simulated > 0.0) Report(state, Counts{}, total, simulated);
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinEngageAndShift)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine side at 200 rad/s, the capacity ramped to 200 Nm over 2 s, the wheels from rest to 14 rad/s over
// 20 s and a shift to gear 2 at 20 s, with the default tables at 40 mm^2/s: the wheels overtake the engine in
// gear 1, so the clutch sticks at zero slip, breaks away forward, sticks again when the shift slows the gearbox
// side and breaks away backward; 25 s per iteration.
void CalvorinStickAndSlipAtZeroSlip(benchmark::State& state) {
    Fmi2Library fmi;
    if (!Load(state, fmi)) return;
    constexpr double kEnd = 25.0;
    double simulated = 0.0;
    Counts total{};
    for (auto _ : state) {
        Run run(fmi, 200.0);
        run.SetReal(Input(calvorin::kNuIn), 40e-6);
        while (!run.failed && run.time < kEnd - kStep / 2) {
            const double t = run.time + kStep;
            run.SetReal(Input(calvorin::kTauCapIn), std::min(t, 2.0) * 100.0);
            run.SetReal(Input(calvorin::kWInDS), std::min(t, 20.0) * 0.7);
            if (run.steps == 2000) {
                run.SetInteger(IntInput(calvorin::kShift), 2);
                run.SetInteger(IntInput(calvorin::kNGear), 2);
            }
            run.Step();
        }
        if (run.failed) {
            state.SkipWithError("Calvorin did not step");
            break;
        }
        total = Sum(total, Read(run));
        simulated += kEnd;
    }
    if (simulated > 0.0) Report(state, Counts{}, total, simulated);
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinStickAndSlipAtZeroSlip)->Unit(benchmark::kMillisecond)->Iterations(3);

using SetRealInputDerivatives = fmi2Status (*)(fmi2Component, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                               const fmi2Real[]);

// The demo's 60 s drive (models/drivetrain/demo/calvorin_inputs.csv): launch, first gear, shifts to second and
// third gear with the clutch opened and closed again, the oil warming from 70 to 10 mm²/s. derivatives:0 holds
// the real inputs over each step (a staircase); derivatives:1 also hands the slopes
// fmu_master hands (the secant over each step), so that the instance follows the profile's ramps within a step.
void CalvorinDemoDrive(benchmark::State& state) {
    const bool derivatives = state.range(0) != 0;
    InputTable profile;
    try {
        profile = readInputTable(CALVORIN_DEMO_INPUTS);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    const std::map<std::string, fmi2ValueReference> inputs = {
        {"wInSD", Input(calvorin::kWInSD)},       {"wInDS", Input(calvorin::kWInDS)},
        {"nuIn", Input(calvorin::kNuIn)},         {"tauCapIn", Input(calvorin::kTauCapIn)},
        {"P1In", Input(calvorin::kP1In)},         {"EopActV1", Input(calvorin::kEopActV1)},
        {"EopI1", Input(calvorin::kEopI1)},       {"EActuatorI1", Input(calvorin::kEActuatorI1)},
        {"nGear", IntInput(calvorin::kNGear)},    {"Shift", IntInput(calvorin::kShift)},
        {"u", IntInput(calvorin::kU)}};
    Fmi2Library fmi;
    if (!Load(state, fmi)) return;
    const auto setDerivatives =
        reinterpret_cast<SetRealInputDerivatives>(dlsym(fmi.handle, "fmi2SetRealInputDerivatives"));
    if (derivatives && !setDerivatives) {
        state.SkipWithError("the library has no fmi2SetRealInputDerivatives");
        unloadFmi2Library(fmi);
        return;
    }
    const double stop = profile.times.back();
    double simulated = 0.0;
    Counts total{};
    const auto engine = std::find(profile.names.begin(), profile.names.end(), "wInSD");
    if (engine == profile.names.end()) {
        state.SkipWithError("the demo's input file has no wInSD");
        return;
    }
    for (auto _ : state) {
        const auto set = [&](Run& run, double t) {
            for (size_t c = 0; c < profile.names.size(); ++c) {
                const fmi2ValueReference vr = inputs.at(profile.names[c]);
                const bool integer = vek::DecodeValueReference(vr).category == vek::kDiscreteInput;
                if (integer) {
                    run.SetInteger(vr, static_cast<int>(heldValue(profile, c, t)));
                    continue;
                }
                run.SetReal(vr, interpolatedValue(profile, c, t));
                if (!derivatives) continue;
                const fmi2Integer first = 1;
                const double slope = secantSlope(profile, c, t, t + kStep);
                run.failed = run.failed || setDerivatives(run.c, &vr, 1, &first, &slope) != fmi2OK;
            }
        };
        Run run(fmi, interpolatedValue(profile, engine - profile.names.begin(), 0.0), [&](Run& r) { set(r, 0.0); });
        while (!run.failed && run.time < stop - kStep / 2) {
            set(run, run.time);
            run.Step();
        }
        if (run.failed) {
            const std::string text = "the drive failed at t = " + std::to_string(run.time) + " s";
            state.SkipWithError(text.c_str());
            break;
        }
        total = Sum(total, Read(run));
        simulated += stop;
    }
    if (simulated > 0.0) Report(state, Counts{}, total, simulated);
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinDemoDrive)->ArgName("derivatives")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One evaluation of the continuous equations at a sliding point, as the integrator asks for it.
void CalvorinResidualsCall(benchmark::State& state) {
    Fmi2Library fmi;
    if (!Load(state, fmi)) return;
    {
        Run run(fmi, 300.0);
        run.SetReal(Input(calvorin::kTauCapIn), 100.0);
        for (int k = 0; k < kStepsPerSecond; ++k) run.Step();
        if (run.failed) {
            state.SkipWithError("Calvorin did not step");
        } else {
            SolverInstance* solver = run.Solver();
            for (auto _ : state) benchmark::DoNotOptimize(solver->modelFunctions->residuals(&solver->sd));
        }
    }
    unloadFmi2Library(fmi);
}
BENCHMARK(CalvorinResidualsCall)->Unit(benchmark::kMicrosecond);

} // namespace
