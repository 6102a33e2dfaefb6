// Speed of the control unit's lookups, of one 0.01 s sample (outputs and update) and of a simulation-state
// save and restore through the test host.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tcu_calibration.h"
#include "tcu_host.h"
#include "tcu_lookup.h"

namespace {

void lookupCurve(benchmark::State& state) {
    const tcu::TcuCalibration& cal = tcu::kCompiledCalibration;
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tcu::lookup1DClip(x, cal.upLine4Pedal.data(), cal.upLine4Speed.data(), 9));
        x = x > 100.0f ? 0.0f : x + 0.37f;
    }
}
BENCHMARK(lookupCurve);

void lookupSlipMap(benchmark::State& state) {
    const tcu::TcuCalibration& cal = tcu::kCompiledCalibration;
    constexpr std::uint32_t maxIndex[] = {8, 8};
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tcu::lookup2D(x, 8.0f - x, cal.slipTorqueIndexGear1.data(), cal.slipSpeedIndexGear1.data(),
                                               cal.slipMapGear1.data(), maxIndex, 9));
        x = x > 8.0f ? 0.0f : x + 0.013f;
    }
}
BENCHMARK(lookupSlipMap);

// Runs `body` on a started unit in the test host; skips when the unit cannot be loaded or started.
template <typename Body>
void onStartedUnit(benchmark::State& state, Body body) {
    TcuSession session;
    std::string error;
    if (!tcuUnitLoad(TCU_UNIT_PATH, false, session.unit, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SimHostConfig config;
    config.sfunctionName = kTcuSFunctionName;
    session.host = simHostCreate(config);
    if (!tcuStartUp(session)) {
        state.SkipWithError("start-up failed");
    } else {
        body(session);
        tcuShutDown(session);
    }
    session.host.reset();
    tcuUnitUnload(session.unit);
}

void sampleThroughHost(benchmark::State& state) {
    onStartedUnit(state, [&](TcuSession& session) {
        for (auto _ : state) {
            tcuCallFlag(session, simhost::kFlagOutputs);
            tcuCallFlag(session, simhost::kFlagUpdate);
        }
    });
}
BENCHMARK(sampleThroughHost);

// Saving the simulation state and restoring it, as a host does around a step it may repeat.
void saveAndRestoreSimState(benchmark::State& state) {
    onStartedUnit(state, [&](TcuSession& session) {
        for (auto _ : state) {
            MxArrayPtr saved = tcuGetSimState(session);
            tcuSetSimState(session, saved.get());
        }
    });
}
BENCHMARK(saveAndRestoreSimState);

}  // namespace

BENCHMARK_MAIN();
