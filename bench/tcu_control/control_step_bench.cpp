// Cost of one 0.01 s step of the control unit (outputs and state update) through the host-free core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "control_fixture.h"
#include "control_math.h"

namespace {

using tcu::control::testing::ControlUnit;

struct Sample {
    float vehicleSpeed;
    float pedal;
};

// Ten minutes of a varying drive, so that the measured steps include shifts and searches.
std::vector<Sample> driveProfile() {
    // 60000 samples at 0.01 s make 600 s.
    std::vector<Sample> samples(60000);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) * 0.01;
        // The sum of sines spans -4 to 40, so the lower clamp gives short standstills.
        samples[i].vehicleSpeed =
            static_cast<float>(std::fmax(0.0, 18.0 + 14.0 * std::sin(t / 23.0) + 8.0 * std::sin(t / 3.7)));
        samples[i].pedal = static_cast<float>(std::fmin(100.0, std::fmax(0.0, 45.0 + 50.0 * std::sin(t / 7.3))));
    }
    return samples;
}

// Needs at least one sample, since samples[0] is read before the index is checked.
void runSteps(benchmark::State& state, const std::vector<Sample>& samples) {
    // The unit keeps its state over all iterations, also where the profile wraps to its start.
    ControlUnit unit;
    tcu::control::testing::PortBuffers& p = unit.ports;
    const tcu::TcuCalibration& cal = unit.cal;
    size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i];
        i = i + 1 == samples.size() ? 0 : i + 1;
        p.vehicleSpeed = s.vehicleSpeed;
        p.pedalPosition = s.pedal;
        p.engineTorque = 2.0F * s.pedal;
        p.outputSpeed = s.vehicleSpeed / 0.31F;
        // Read before step(), so the shaft speed follows the gear chosen in the previous step; the
        // clamp keeps the index usable for gearRatios.
        const int16_t gear = tcu::control::clampGearSlot(unit.rtb().targetGear);
        p.inputShaftSpeed = p.outputSpeed * cal.gearRatios[static_cast<size_t>(gear)];
        // At standstill the engine holds 83.8; once the shaft exceeds 80.8 it runs 3 above it.
        p.engineSpeed = std::fmax(83.8F, p.inputShaftSpeed + 3.0F);
        unit.step();
        benchmark::DoNotOptimize(p.clutchTorques);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ControlStepVaryingDrive(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static const std::vector<Sample> samples = driveProfile();
    runSteps(state, samples);
}
BENCHMARK(BM_ControlStepVaryingDrive);

void BM_ControlStepSteadyCruise(benchmark::State& state) {
    // With one sample the index stays at 0, so the inputs are constant apart from the gear's
    // effect on the shaft and engine speeds.
    static const std::vector<Sample> samples(1, Sample{25.0F, 30.0F});
    runSteps(state, samples);
}
BENCHMARK(BM_ControlStepSteadyCruise);

}  // namespace
