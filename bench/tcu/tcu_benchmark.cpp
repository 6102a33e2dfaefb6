// Speed of the control unit's lookups, of one 0.01 s sample (outputs and update) over constant inputs and over
// a varying drive, and of a simulation-state save and restore through the test host.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tcu_calibration.h"
#include "tcu_host.h"
#include "tcu_lookup.h"

namespace {

constexpr int kInputShaftSpeedPort = 1;
constexpr int kOutputSpeedPort = 2;
constexpr int kTemperaturePort = 4;
constexpr int kPedalPort = 6;
constexpr int kSelectorPort = 7;
constexpr int kVehicleSpeedPort = 8;
constexpr int kEngineSpeedPort = 10;
constexpr int kEngineTorquePort = 12;
constexpr int kGearRatioPort = 11;  // output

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
            // The host keeps every logged value for inspection; a long run should not measure that record.
            session.host->signalWrites.clear();
        }
    });
}
BENCHMARK(sampleThroughHost);

struct DriveSample {
    float vehicleSpeed;  // m/s
    float pedal;         // %
};

// Ten minutes of a varying drive, so that the measured steps include shifts and downshift searches; the same
// drive as the benchmark of the host-free step, for comparison.
std::vector<DriveSample> varyingDrive() {
    std::vector<DriveSample> samples(60000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) * 0.01;
        samples[i].vehicleSpeed =
            static_cast<float>(std::fmax(0.0, 18.0 + 14.0 * std::sin(t / 23.0) + 8.0 * std::sin(t / 3.7)));
        samples[i].pedal = static_cast<float>(std::fmin(100.0, std::fmax(0.0, 45.0 + 50.0 * std::sin(t / 7.3))));
    }
    return samples;
}

// One 0.01 s step (outputs, then update, through mexFunction) per iteration, with the inputs of a vehicle
// whose input shaft runs at the speed of the gear the unit reported in the step before.
void stepThroughHost(benchmark::State& state, const std::vector<DriveSample>& samples) {
    onStartedUnit(state, [&](TcuSession& session) {
        SimHost& host = *session.host;
        simHostInput<std::int16_t>(host, kSelectorPort)[0] = 1;
        simHostInput<float>(host, kTemperaturePort)[0] = 353.15F;
        std::size_t i = 0;
        for (auto _ : state) {
            const DriveSample& s = samples[i];
            i = i + 1 == samples.size() ? 0 : i + 1;
            const float outputSpeed = s.vehicleSpeed / 0.31F;
            const float inputSpeed = outputSpeed * simHostOutput<float>(host, kGearRatioPort)[0];
            simHostInput<float>(host, kVehicleSpeedPort)[0] = s.vehicleSpeed;
            simHostInput<float>(host, kPedalPort)[0] = s.pedal;
            simHostInput<float>(host, kEngineTorquePort)[0] = 2.0F * s.pedal;
            simHostInput<float>(host, kOutputSpeedPort)[0] = outputSpeed;
            simHostInput<float>(host, kInputShaftSpeedPort)[0] = inputSpeed;
            simHostInput<float>(host, kEngineSpeedPort)[0] = std::fmax(83.8F, inputSpeed + 3.0F);
            tcuCallFlag(session, simhost::kFlagOutputs);
            tcuCallFlag(session, simhost::kFlagUpdate);
            host.signalWrites.clear();
            benchmark::DoNotOptimize(simHostOutput<float>(host, 0));
        }
        state.SetItemsProcessed(state.iterations());
    });
}

void stepThroughHostVaryingDrive(benchmark::State& state) {
    static const std::vector<DriveSample> samples = varyingDrive();
    stepThroughHost(state, samples);
}
BENCHMARK(stepThroughHostVaryingDrive);

void stepThroughHostSteadyCruise(benchmark::State& state) {
    static const std::vector<DriveSample> samples(1, DriveSample{25.0F, 30.0F});
    stepThroughHost(state, samples);
}
BENCHMARK(stepThroughHostSteadyCruise);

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
