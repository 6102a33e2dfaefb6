// Pellidar's network over time: the steady state under constant inputs against the network's heat balances
// solved here, the balance of heat flowing in and out, and trajectories that agree for several
// communication step sizes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "pellidar_instance.h"

namespace pellidar_test {
namespace {

// A driving scenario: warm engine, running oil cooler, heat fed into the gear set, the oil and the starting
// device, the vehicle at 50 km/h.
struct Scenario {
    double inputs[kRealInputs] = {363.15, 353.15, 358.15, 298.15, 10.0 / 60000, 20.0 / 60000, 1500.0, 800.0, 2500.0,
                              50.0 / 3.6};
    // The input at a position of the input vector.
    double At(pellidar::Input u) const { return positions::View<const double, pellidar::Input>{inputs}[u]; }
    Boundary Boundaries() const {
        return {At(kTinENtoCH), At(kTinENtoSD), At(kTinTStoOC), At(kTinAirtoCH), 0.0077,
                CoolerTableAt(10.0, 20.0), At(kQfGear), At(kQfOil), At(kQfStartDevice)};
    }
};

void Start(Instance& instance, const Scenario& scenario) {
    ASSERT_NE(instance.component, nullptr);
    ASSERT_EQ(instance.Setup(), fmi2OK);
    for (int32_t i = 0; i < kRealInputs; ++i) ASSERT_EQ(instance.Set(Input(InputAt(i)), scenario.inputs[i]), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
}

// Steps from start to end; returns the states after every step.
std::vector<std::vector<double>> Simulate(Instance& instance, double step, double end, double start = 0.0) {
    std::vector<std::vector<double>> states;
    const int steps = static_cast<int>(std::lround((end - start) / step));
    for (int k = 0; k < steps; ++k) {
        EXPECT_EQ(instance.Step(start + k * step, step), fmi2OK) << "step " << k;
        std::vector<double> x(kStates);
        for (int32_t i = 0; i < kStates; ++i) x[i] = instance.Get(State(StateAt(i)));
        states.push_back(x);
    }
    return states;
}

TEST(PellidarPhysics, SettlesToTheSteadyStateOfTheNetwork) {
    const Scenario scenario;
    const Boundary boundary = scenario.Boundaries();
    ASSERT_TRUE(std::isfinite(boundary.coolerConductance));
    const std::vector<double> expected = SteadyState(Network{}, boundary);
    Instance instance;
    Start(instance, scenario);
    Simulate(instance, 1.0, 120.0);
    for (int32_t i = 0; i < kStates; ++i)
        EXPECT_NEAR(instance.Get(State(StateAt(i))), expected[i], 1e-3) << "state " << i;
    for (int32_t i = 0; i < kStates; ++i) EXPECT_NEAR(instance.Get(Derivative(StateAt(i))), 0.0, 1e-5) << "state " << i;
    // What comes in (the three heat inputs) leaves through the engine sides, the air and the cooler.
    const double in = scenario.At(kQfGear) + scenario.At(kQfOil) + scenario.At(kQfStartDevice);
    const double out = instance.Get(Output(kQfOutSDtoEN)) + instance.Get(Output(kQfOutCHtoEN)) +
                       instance.Get(Output(kQfOutCHtoAir)) + instance.Get(Output(kQfOutOCtoTS));
    EXPECT_NEAR(out, in, 1e-3 * in);
    EXPECT_NEAR(instance.Get(Output(kQfOutOCtoTS)),
                boundary.coolerConductance * (expected[positions::Index(kOil)] - boundary.coolant), 1e-2);
}

TEST(PellidarPhysics, StepSizesConvergeToOneTrajectory) {
    Scenario scenario;
    constexpr double kEnd = 4.0;
    // The states at the whole seconds of a run in steps of the given size.
    const auto atSeconds = [&scenario](double step) {
        Instance instance;
        Start(instance, scenario);
        const auto states = Simulate(instance, step, kEnd);
        std::vector<std::vector<double>> kept;
        const int perSecond = static_cast<int>(std::lround(1.0 / step));
        for (size_t k = perSecond - 1; k < states.size(); k += perSecond) kept.push_back(states[k]);
        return kept;
    };
    const auto coarse = atSeconds(0.5), medium = atSeconds(0.1), fine = atSeconds(0.02);
    ASSERT_EQ(coarse.size(), 4u);
    bool moved = false;
    for (size_t s = 0; s < coarse.size(); ++s)
        for (unsigned i = 0; i < kStates; ++i) {
            moved = moved || std::fabs(fine[s][i] - 298.15) > 1.0;
            EXPECT_NEAR(coarse[s][i], fine[s][i], 2e-3) << "second " << s + 1 << ", state " << i;
            EXPECT_NEAR(medium[s][i], fine[s][i], 2e-3) << "second " << s + 1 << ", state " << i;
        }
    EXPECT_TRUE(moved) << "the temperatures must leave their start values for the comparison to mean anything";
}

TEST(PellidarPhysics, RestoredStateRepeatsTheTrajectory) {
    Instance instance;
    Start(instance, Scenario{});
    Simulate(instance, 0.5, 1.0);
    fmi2FMUstate saved = nullptr;
    ASSERT_EQ(instance.fmi.fmi2GetFMUstate(instance.component, &saved), fmi2OK);
    const auto first = Simulate(instance, 0.5, 2.0, 1.0);
    ASSERT_EQ(instance.fmi.fmi2SetFMUstate(instance.component, saved), fmi2OK);
    const auto second = Simulate(instance, 0.5, 2.0, 1.0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(instance.fmi.fmi2FreeFMUstate(instance.component, &saved), fmi2OK);
}

} // namespace
} // namespace pellidar_test
