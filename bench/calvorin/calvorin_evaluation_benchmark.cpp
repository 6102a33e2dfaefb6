// Cost of one evaluation of Calvorin's continuous equations on its default data, split into its 230 table
// lookups, its 45 viscosity blends and the rest, at a point where the clutch slides, the oil viscosity lies
// inside the grid (every blend interpolates) and the pump turns.
#include <benchmark/benchmark.h>

#include <time.h>

#include <functional>
#include <string>

#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "calvorin_map_layout.h"
#include "calvorin_variables.h"
#include "calvorin_vectors.h"
#include "model_template.h"
#include "posix_fp_traps.h"
#include "vek_driver.h"
#include "vek_solver_instance.h"

namespace {

void QuietLogger(void*, int32_t, const char*, const char*, RuntimeRecord*) {}

// An instance initialized by the runtime's driver on the default data, the clutch sliding.
struct Evaluating {
    SolverInstance* instance = nullptr;
    ModelContext* sd = nullptr;
    bool ready = false;

    Evaluating() {
        if (SolverInstanceCreate(&instance, 0, nullptr, QuietLogger) != 1) return;
        const std::string folder = std::string(CALVORIN_RESOURCES_DIR) + "/";
        SolverInstanceSetResourceDirectory(instance, folder.c_str());
        sd = &instance->sd;
        if (EnterInitialization(instance) != VEK_RESULT_OK) return;
        calvorin::RealInputs(sd)[calvorin::kWInSD] = 300.0;
        calvorin::RealInputs(sd)[calvorin::kTauCapIn] = 100.0;
        calvorin::RealInputs(sd)[calvorin::kNuIn] = 30e-6;
        calvorin::RealInputs(sd)[calvorin::kP1In] = 1e6;
        calvorin::IntInputs(sd)[calvorin::kShift] = 1;
        calvorin::IntInputs(sd)[calvorin::kNGear] = 1;
        calvorin::RealParams(sd)[calvorin::param::wIn0] = 300.0;
        if (RunInitializationSection(instance) < 0) return;
        EvaluateOnScratchDiscreteState(instance);
        if (ConsistentStart(instance) < 0) return;
        ready = CallModel(instance, instance->modelFunctions->residuals, VEK_GUARD_COMPUTING) == 0 &&
                calvorin::DiscreteInts(sd)[calvorin::kClutchMode] == -1;
    }
    ~Evaluating() {
        if (!instance) return;
        CallModel(instance, instance->modelFunctions->freeExternalObjects, VEK_GUARD_COMPUTING);
        SolverInstanceFree(instance);
    }

    // Runs body under the guard of a computing callback.
    bool Guarded(const std::function<void()>& body) {
        return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [&body] {
            body();
            return 0;
        }) == 0;
    }
};

// A family's slots: handles by slot, table values, and the two inputs of its lookups.
struct Family {
    const std::array<calvorin::TableHandle, calvorin::kTablesPerGroup>* handles; // by group and table
    int32_t slots;
    calvorin::RealVar value, u1, u2;
};
namespace var = calvorin::var;
constexpr int32_t kGearSlots = calvorin::kGearGroups * calvorin::kTablesPerGroup;
constexpr Family kFamilies[] = {
    {calvorin::kDragHandles.data(), calvorin::kDragGroups * calvorin::kTablesPerGroup, var::dragTableValues,
     var::inertia1SpeedRpm, var::clutchSlipRpm},
    {&calvorin::kPumpHandles, calvorin::kTablesPerGroup, var::pumpTableValues, var::pumpSpeedRpm, var::pumpPressure},
    {calvorin::kSpeedLossHandles.data(), kGearSlots, var::speedLossTableValues, var::gearBoxSpeedRpm,
     var::gearLossPressure},
    {calvorin::kTorqueLossHandles.data(), kGearSlots, var::torqueLossTableValues, var::gearBoxSpeedRpm,
     var::gearBoxTorqueMagnitude},
};

// The 230 lookups as an evaluation makes them (a family's lookups sharing one grid search), each followed by
// the reset of the call scratch.
void Lookups(ModelContext* sd) {
    const auto v = calvorin::Reals(sd);
    for (const Family& f : kFamilies) {
        modelica_tables::GridSearch2D search;
        for (int32_t n = f.slots - 1; n >= 0; --n) {
            const int32_t group = n / calvorin::kTablesPerGroup, table = n % calvorin::kTablesPerGroup;
            const calvorin::TableHandle handle = f.handles[group][table];
            v[positions::Member(f.value, n)] =
                vek_model::combiTable2DValueSearched(sd, calvorin::TableObjects(sd)[handle], v[f.u1], v[f.u2], search);
            WorkspacePoolsReset(&sd->callPools);
        }
    }
}

// A held family's groups: grid reals, table values, arrays, relations, results.
struct Groups {
    int32_t count;
    calvorin::RealVar viscosity, axis, value;
    calvorin::ArrayVariable firstArray;
    calvorin::Relation firstRelation;
    calvorin::RealVar result;
};
constexpr Groups kGroups[] = {
    {calvorin::kDragGroups, var::dragMapViscosity, var::dragGroupViscosityAxes, var::dragTableValues,
     calvorin::arr::dragBlends, calvorin::kDragFirstRelation, var::dragGroupLosses},
    {calvorin::kGearGroups, var::gearLossViscosity, var::speedLossViscosityAxes, var::speedLossTableValues,
     calvorin::arr::speedLossBlends, calvorin::kSpeedLossFirstRelation, var::speedLossGroupLosses},
    {calvorin::kGearGroups, var::gearLossViscosity, var::torqueLossViscosityAxes, var::torqueLossTableValues,
     calvorin::arr::torqueLossBlends, calvorin::kTorqueLossFirstRelation, var::torqueLossGroupLosses}};

void Blends(ModelContext* sd) {
    const auto v = calvorin::Reals(sd);
    for (const Groups& f : kGroups)
        for (int32_t g = f.count - 1; g >= 0; --g)
            v[positions::Member(f.result, g)] = calvorin::BlendOverViscosity(
                sd, v[f.viscosity], calvorin::Group(v, positions::Member(f.axis, g, calvorin::kTablesPerGroup)),
                calvorin::Group(v, positions::Member(f.value, g, calvorin::kTablesPerGroup)),
                positions::Member(f.firstArray, g, calvorin::arr::kArraysPerGroup),
                positions::Member(f.firstRelation, calvorin::kRelationsPerGroup * g));
}

// CPU seconds of this thread: on a shared machine, time spent waiting for a core does not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(const std::function<void()>& work) {
    const double start = ThreadSeconds();
    work();
    return ThreadSeconds() - start;
}

// Stands for a callback of the master's, such as its logger.
__attribute__((noinline)) void MastersCode() { benchmark::ClobberMemory(); }

// Each iteration times 200 evaluations as the integrator asks for them (each under its guard), 200 rounds of
// the 230 lookups and 200 of the 45 blends (all rounds under one guard), and 200 empty guarded calls. The
// counters give microseconds per evaluation, per round and per guard; the rest is the evaluation beyond its
// lookups and blends (its guard, the other equations and the clutch block). Beside them: what a call into the
// master's code from inside a guard costs beyond the call itself, and what an FMI call that enters a guard
// pays once for letting SIGFPE through (`fmi_call_us` beyond `guard_us`).
void CalvorinEvaluationSplit(benchmark::State& state) {
    Evaluating e;
    if (!e.ready) {
        state.SkipWithError("Calvorin did not initialize on its default data");
        return;
    }
    constexpr int kRepeats = 200;
    double evaluation = 0.0, lookups = 0.0, blends = 0.0, guard = 0.0, intoMaster = 0.0, direct = 0.0, fmiCall = 0.0;
    bool failed = false;
    const auto repeated = [](const std::function<void()>& work) {
        for (int r = 0; r < kRepeats; ++r) work();
    };
    for (auto _ : state) {
        evaluation += Seconds([&] { repeated([&] { failed |= e.instance->modelFunctions->residuals(e.sd) != 0; }); });
        lookups += Seconds([&] { failed |= !e.Guarded([&] { repeated([&] { Lookups(e.sd); }); }); });
        blends += Seconds([&] { failed |= !e.Guarded([&] { repeated([&] { Blends(e.sd); }); }); });
        guard += Seconds([&] { repeated([&] { failed |= !e.Guarded([] {}); }); });
        intoMaster += Seconds([&] {
            failed |= !e.Guarded([&] {
                repeated([] {
                    qorva::posix::CallToMaster call;
                    MastersCode();
                    call.Returned();
                });
            });
        });
        direct += Seconds([&] { failed |= !e.Guarded([&] { repeated(MastersCode); }); });
        fmiCall += Seconds([&] {
            repeated([&] {
                qorva::posix::CallFromMaster call;
                failed |= !e.Guarded([] {});
            });
        });
    }
    if (failed) {
        state.SkipWithError("an evaluation failed");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * kRepeats * 1e-6;
    state.counters["evaluation_us"] = evaluation / n;
    state.counters["lookups_us"] = lookups / n;
    state.counters["blends_us"] = blends / n;
    state.counters["rest_us"] = (evaluation - lookups - blends) / n;
    state.counters["guard_us"] = guard / n;
    state.counters["call_to_master_ns"] = (intoMaster - direct) / n * 1e3;
    state.counters["fmi_call_us"] = fmiCall / n;
    state.counters["lookup_ns"] = lookups / n * 1e3 / 230.0;
    state.counters["blend_ns"] = blends / n * 1e3 / 45.0;
}
BENCHMARK(CalvorinEvaluationSplit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
