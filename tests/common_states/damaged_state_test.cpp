// Damaged states that an earlier build accepted (an integrator step size that is not a number, so that every
// retry trapped again; crossing counts near INT_MAX that made each event pass multiply for most of a minute).
// Replayed as they were found (the earlier builds' layout, which closed the integrator block with the grid
// position), each is refused, or goes into the running instance and the step after it ends after bounded work;
// carried over into today's layout (the runtime's addition of a valid state put in after their integrator block,
// around their grid position, and sealed as a writer of those bytes would have), they go in and the step after
// them ends after bounded work, with fmi2Error and a message when it cannot be completed.
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common_instance.h"
#include "integrator_block_layout.h"

namespace common_states {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(DAMAGED_STATES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DamagedCase {
    const char* file;
    const Model& (*model)();
    std::function<void(Instance&)> prepare;
    double stepFrom;
    bool stopTime;       // of the set-up that goes with the state in today's layout
    fmi2Status expected; // of the step after the state in today's layout
    bool replayTakes;    // the replayed bytes go in: the instance stands where an earlier build took them
};

const DamagedCase kDamaged[] = {
    {"pellidar-stepping.state", Pellidar,
     [](Instance& s) {
         ASSERT_EQ(s.Setup(1e-4, 0.0, 1000.0), fmi2OK);
         ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         ASSERT_EQ(s.Step(1.0, 0.01), fmi2Error); // not at the start time: the instance fails
     },
     6.0, false, fmi2Error, false},
    {"calvorin-stepping.state", Calvorin,
     [](Instance& s) {
         ASSERT_EQ(s.Setup(1e-4, 0.0, 1000.0), fmi2OK);
         ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         for (int k = 0; k < 3; ++k) ASSERT_EQ(s.Step(k * 0.05, 0.05), fmi2OK) << s.log->Text();
     },
     2.9, true, fmi2OK, true},
};

// The damaged bytes in today's layout. They were taken when the driver's position on the time grid (108 bytes)
// closed the integrator block; today it opens the runtime's addition after the persisted layout, behind the
// addition's mark. The rest of the addition (set-up part and the model's kept values) comes from a running
// state of an instance set up with the tolerance of the replay (and a stop time or none).
using integrator_block::kGridPositionBytes;
constexpr size_t kAdditionMarkBytes = integrator_block::kGridPositionAfterPersisted;

std::vector<uint8_t> InTodaysLayout(const std::vector<uint8_t>& damaged, const Model& model, bool stopTime) {
    Instance donor(model);
    EXPECT_EQ(donor.fmi.fmi2SetupExperiment(donor.component, fmi2True, 1e-4, 0.0, stopTime, 1000.0), fmi2OK);
    EXPECT_EQ(donor.Initialize(), fmi2OK);
    EXPECT_EQ(donor.Step(0.0, 0.05), fmi2OK);
    const std::vector<uint8_t> running = donor.State();
    const size_t addition = PersistedEnd(running);
    const size_t persisted = damaged.size() - kGridPositionBytes;
    std::vector<uint8_t> bytes(damaged.begin(), damaged.begin() + persisted);
    bytes.insert(bytes.end(), running.begin() + addition, running.begin() + addition + kAdditionMarkBytes);
    bytes.insert(bytes.end(), damaged.begin() + persisted, damaged.end());
    bytes.insert(bytes.end(), running.begin() + addition + kAdditionMarkBytes + kGridPositionBytes, running.end());
    return Resealed(bytes);
}

// The step after a damaged state that went in: it ends (the test's time limit sees to it) with the case's status,
// and with a message when that is not fmi2OK.
void ExpectBoundedStep(Instance& s, const DamagedCase& c) {
    const fmi2Status status = s.Step(c.stepFrom, 0.01);
    EXPECT_EQ(status, c.expected) << s.log->Text();
    if (status != fmi2OK) {
        EXPECT_TRUE(s.Reported("fmi2DoStep")) << s.log->Text();
    }
}

TEST(CommonStates, ReplayedDamagedStatesAreRefusedOrTheNextStepEndsAfterBoundedWork) {
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = Fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        Instance s(c.model());
        c.prepare(s);
        s.log->Clear();
        if (c.replayTakes) {
            ASSERT_EQ(s.Restore(bytes), fmi2OK) << s.log->Text();
            ExpectBoundedStep(s, c);
            continue;
        }
        EXPECT_EQ(s.Restore(bytes), fmi2Error);
        EXPECT_TRUE(s.Reported("fmi2SetFMUstate")) << s.log->Text();
    }
}

TEST(CommonStates, DamagedStatesInTodaysLayoutEndTheirNextStepAfterBoundedWork) {
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.file);
        Instance s(c.model());
        c.prepare(s);
        const std::vector<uint8_t> bytes = InTodaysLayout(Fixture(c.file), c.model(), c.stopTime);
        s.log->Clear();
        ASSERT_EQ(s.Restore(bytes), fmi2OK) << s.log->Text();
        ExpectBoundedStep(s, c);
    }
}

} // namespace
} // namespace common_states
