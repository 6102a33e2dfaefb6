// Pellidar's FMU states through FMI as masters use them: a state taken while stepping starts a run in a freshly
// instantiated instance, communication steps that do not move the time change nothing, and every state an
// instance handed out is freed by it.
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "fmu_state_bytes.h"
#include "integrator_block_layout.h"
#include "pellidar_instance.h"

namespace pellidar_test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr double kHeatInputs[] = {1500.0, 800.0, 2500.0};

void Begin(Instance& instance, double start) {
    ASSERT_NE(instance.component, nullptr);
    ASSERT_EQ(instance.fmi.fmi2SetupExperiment(instance.component, fmi2False, 0.0, start, fmi2True, start + 100.0),
              fmi2OK);
    ASSERT_EQ(instance.Set(Input(kQfGear), kHeatInputs[0]), fmi2OK);
    ASSERT_EQ(instance.Set(Input(kQfOil), kHeatInputs[1]), fmi2OK);
    ASSERT_EQ(instance.Set(Input(kQfStartDevice), kHeatInputs[2]), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
}

// The four temperatures after each of count steps of size h from t, bit for bit.
Bytes Trajectory(Instance& instance, double t, double h, int count) {
    Bytes seen;
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(instance.Step(t + k * h, h), fmi2OK) << "step " << k;
        for (int32_t i = 0; i < kStates; ++i) {
            const double x = instance.Get(State(StateAt(i)));
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&x);
            seen.insert(seen.end(), bytes, bytes + sizeof x);
        }
    }
    return seen;
}

Bytes Serialized(Instance& instance) { return FmuStateBytes(instance.fmi, instance.component); }

fmi2Status Restore(Instance& instance, const Bytes& bytes) {
    return RestoreFmuStateBytes(instance.fmi, instance.component, bytes);
}

TEST(PellidarFmuState, AStateTakenWhileSteppingStartsAFreshInstance) {
    Instance source;
    Begin(source, 0.0);
    Trajectory(source, 0.0, 0.25, 3);
    const Bytes bytes = Serialized(source);
    fmi2FMUstate live = nullptr;
    ASSERT_EQ(source.fmi.fmi2GetFMUstate(source.component, &live), fmi2OK);
    const Bytes uninterrupted = Trajectory(source, 0.75, 0.25, 6);
    // Serialised into an instance that was only set up, and by the record itself into one in initialization mode.
    Instance fresh;
    ASSERT_EQ(fresh.Setup(100.0), fmi2OK);
    ASSERT_EQ(Restore(fresh, bytes), fmi2OK) << fresh.log->Text();
    EXPECT_EQ(Trajectory(fresh, 0.75, 0.25, 6), uninterrupted);
    Instance entered;
    ASSERT_EQ(entered.Setup(100.0), fmi2OK);
    ASSERT_EQ(entered.Enter(), fmi2OK);
    ASSERT_EQ(entered.fmi.fmi2SetFMUstate(entered.component, live), fmi2OK) << entered.log->Text();
    EXPECT_EQ(Trajectory(entered, 0.75, 0.25, 6), uninterrupted);
    EXPECT_EQ(source.fmi.fmi2FreeFMUstate(source.component, &live), fmi2OK);
}

// The first step from a non-zero start time too short to move it (t + h == t), also after restoring the state
// taken right after initialization: nothing changes and the run goes on as without it.
TEST(PellidarFmuState, StepsThatDoNotMoveTheTimeChangeNothing) {
    const double start = 4.4;
    Instance plain;
    Begin(plain, start);
    const Bytes expected = Trajectory(plain, start, 0.1, 5);
    for (bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "after restoring the initialized state" : "straight after initialization");
        Instance instance;
        Begin(instance, start);
        if (restored) {
            ASSERT_EQ(Restore(instance, Serialized(instance)), fmi2OK);
        }
        const Bytes before = Serialized(instance);
        ASSERT_EQ(start + 1e-20, start);
        EXPECT_EQ(instance.Step(start, 1e-20), fmi2OK);
        EXPECT_EQ(Serialized(instance), before);
        EXPECT_EQ(instance.Step(start, 1e-20), fmi2OK);
        EXPECT_EQ(Trajectory(instance, start, 0.1, 5), expected);
    }
}

TEST(PellidarFmuState, OverwrittenAndLeftOverStatesAreFreedForeignOnesAreNot) {
    Instance instance;
    Begin(instance, 0.0);
    fmi2FMUstate overwritten = nullptr, leftOver = nullptr;
    ASSERT_EQ(instance.fmi.fmi2GetFMUstate(instance.component, &overwritten), fmi2OK);
    ASSERT_EQ(instance.fmi.fmi2GetFMUstate(instance.component, &leftOver), fmi2OK);
    memset(overwritten, 0, 16);
    EXPECT_EQ(instance.fmi.fmi2FreeFMUstate(instance.component, &overwritten), fmi2OK);
    EXPECT_EQ(overwritten, nullptr);
    double foreign[4] = {1, 2, 3, 4};
    fmi2FMUstate stranger = foreign;
    EXPECT_EQ(instance.fmi.fmi2FreeFMUstate(instance.component, &stranger), fmi2Warning);
    EXPECT_EQ(stranger, static_cast<fmi2FMUstate>(foreign));
    EXPECT_EQ(foreign[3], 4.0);
    // leftOver goes with the instance.
}

// Writes a field of a state as a writer of that value would have: the seal's check made anew, so that the
// reader's checks behind the seal see the value.
template <typename T>
void Put(Bytes& bytes, size_t offset, T value) {
    memcpy(bytes.data() + offset, &value, sizeof value);
    bytes = Resealed(std::move(bytes));
}

// An instance stepped three times by 0.05 s from 0, its states right after initialization and now, and where
// the integrator block of a running state starts (the parts before it are those of a state in initialization mode).
struct SteppedInstance {
    Instance instance;
    Bytes initialized, good;
    size_t block = 0;
    SteppedInstance() {
        Instance entering;
        EXPECT_EQ(entering.Setup(100.0), fmi2OK);
        EXPECT_EQ(entering.Enter(), fmi2OK);
        block = PersistedEnd(Serialized(entering));
        Begin(instance, 0.0);
        initialized = Serialized(instance);
        Trajectory(instance, 0.0, 0.05, 3);
        good = Serialized(instance);
    }
};

// A running state whose step lies outside its bounds, whose Newton coefficient (0.1 in every memory of the
// runtime) was damaged to 1e-300, or whose kept step sizes point against the step, is refused: it would have made
// the next step crawl at steps of nanoseconds or retry without end.
TEST(PellidarFmuState, DamagedIntegratorSettingsNeverMakeAStepEndless) {
    using namespace integrator_block;
    SteppedInstance stepped;
    auto& [instance, initialized, good, block] = stepped;
    int32_t steps = 0;
    memcpy(&steps, good.data() + block + Counters(kStates), sizeof steps);
    ASSERT_GT(steps, 0);
    for (double h : {0.0, -1.0, 1.0}) {
        SCOPED_TRACE(h);
        Bytes bad = good;
        Put<double>(bad, block + Steps(kStates) + 8, h);
        EXPECT_EQ(Restore(instance, bad), fmi2Error);
        EXPECT_EQ(Serialized(instance), good);
    }
    Bytes crawling = good;
    Put<double>(crawling, block + Newton(kStates) + 48, 1e-300);
    EXPECT_EQ(Restore(instance, crawling), fmi2Error);
    // A kept step size of the other sign than the step (the step itself, the next one, the one the history is
    // scaled to, the last one in the history) makes the method's coefficients NaN: the step would never converge.
    for (size_t at : {Steps(kStates) + 8, Steps(kStates) + 24, Steps(kStates) + 40, Steps(kStates) + 72}) {
        SCOPED_TRACE(at);
        double kept = 0.0;
        memcpy(&kept, good.data() + block + at, sizeof kept);
        ASSERT_GT(kept, 0.0);
        Bytes flipped = good;
        Put<double>(flipped, block + at, -kept);
        EXPECT_EQ(Restore(instance, flipped), fmi2Error);
        EXPECT_EQ(Serialized(instance), good);
    }
    EXPECT_EQ(instance.Step(0.15, 0.01), fmi2OK);
}

// The times of a state belong together: the integrator's time within its last step of the driver's, the driver's
// inside the last communication step (at the start time once initialized). A state where one of them was moved
// is refused: the next step would first integrate across all the time between them.
TEST(PellidarFmuState, TimesThatDisagreeAreRefused) {
    using namespace integrator_block;
    SteppedInstance stepped;
    auto& [instance, initialized, good, block] = stepped;
    const size_t driverTime = PersistedEnd(good) + kGridPositionAfterPersisted;
    struct Moved {
        const char* name;
        const Bytes& state;
        size_t at;
        double value;
    };
    const Moved cases[] = {
        {"integrator time far back", good, block + Time(kStates), -1e13},
        {"integrator time a step ahead", good, block + Time(kStates), 0.2},
        {"driver time far back", good, driverTime, -1e13},
        {"driver time after the communication step", good, driverTime, 0.16},
        {"communication point after the driver time", good, kCommunicationPoint, 0.16},
        {"communication end before the driver time", good, kCommunicationEnd, 0.1},
        {"start time moved after initialization", initialized, kCommunicationPoint, 131072.0},
    };
    for (const Moved& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = c.state;
        Put<double>(bad, c.at, c.value);
        EXPECT_EQ(Restore(instance, bad), fmi2Error);
        EXPECT_EQ(Serialized(instance), good);
        // An instance that was only set up refuses it before it builds anything for it.
        Instance fresh;
        ASSERT_EQ(fresh.Setup(100.0), fmi2OK);
        const Bytes before = Serialized(fresh);
        EXPECT_EQ(Restore(fresh, bad), fmi2Error);
        EXPECT_EQ(Serialized(fresh), before);
    }
    EXPECT_EQ(instance.Step(0.15, 0.01), fmi2OK);
}

} // namespace
} // namespace pellidar_test
