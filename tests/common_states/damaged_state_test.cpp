// Damaged states that an earlier layout accepted (an integrator step size that is not a number, so that every
// retry trapped again; crossing counts near INT_MAX that made each event pass multiply for most of a minute):
// replayed as they were found, each is refused; carried over into today's layout (the set-up part of a valid
// state put in before their integrator block), they go in and the step after them ends after bounded work,
// with fmi2Error and a message when it cannot be completed.
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common_instance.h"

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
};

// The slave part: 64 bytes and 24 per real input, whose count it holds at byte 52.
constexpr size_t kSlavePartBytes = 64, kSlavePartBytesPerInput = 24, kInputCountAt = 52;

const DamagedCase kDamaged[] = {
    {"pellidar-stepping.state", Pellidar,
     [](Instance& s) {
         ASSERT_EQ(s.Setup(1e-4, 0.0, 1000.0), fmi2OK);
         ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         ASSERT_EQ(s.Step(1.0, 0.01), fmi2Error); // not at the start time: the instance fails
     },
     6.0, false, fmi2Error},
    {"calvorin-stepping.state", Calvorin,
     [](Instance& s) {
         ASSERT_EQ(s.Setup(1e-4, 0.0, 1000.0), fmi2OK);
         ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         for (int k = 0; k < 3; ++k) ASSERT_EQ(s.Step(k * 0.05, 0.05), fmi2OK) << s.log->Text();
     },
     2.9, true, fmi2OK},
};

// The damaged bytes in today's layout: the set-up part of a running state, of an instance set up with the
// tolerance of the replay (and a stop time or none), goes in where the earlier layout ended the solver part.
std::vector<uint8_t> InTodaysLayout(const std::vector<uint8_t>& damaged, const Model& model, bool stopTime) {
    Instance donor(model);
    const std::vector<uint8_t> instantiated = donor.State();
    int32_t inputs = 0;
    memcpy(&inputs, instantiated.data() + kInputCountAt, sizeof inputs);
    const size_t setupPart = instantiated.size() - (kSlavePartBytes + kSlavePartBytesPerInput * inputs);
    EXPECT_EQ(donor.fmi.fmi2SetupExperiment(donor.component, fmi2True, 1e-4, 0.0, stopTime, 1000.0), fmi2OK);
    EXPECT_EQ(donor.fmi.fmi2EnterInitializationMode(donor.component), fmi2OK);
    const size_t solverPartEnd = donor.State().size() - setupPart;
    EXPECT_EQ(donor.fmi.fmi2ExitInitializationMode(donor.component), fmi2OK);
    EXPECT_EQ(donor.Step(0.0, 0.05), fmi2OK);
    const std::vector<uint8_t> running = donor.State();
    std::vector<uint8_t> bytes(damaged.begin(), damaged.begin() + solverPartEnd);
    bytes.insert(bytes.end(), running.begin() + solverPartEnd, running.begin() + solverPartEnd + setupPart);
    bytes.insert(bytes.end(), damaged.begin() + solverPartEnd, damaged.end());
    return bytes;
}

TEST(CommonStates, DamagedStatesAreRefusedOrTheNextStepEndsWithAnError) {
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = Fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        Instance s(c.model());
        c.prepare(s);
        s.log->Clear();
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
        const fmi2Status status = s.Step(c.stepFrom, 0.01);
        EXPECT_EQ(status, c.expected) << s.log->Text();
        if (status != fmi2OK) {
            EXPECT_TRUE(s.Reported("fmi2DoStep")) << s.log->Text();
        }
    }
}

} // namespace
} // namespace common_states
