// Damaged states that an earlier layout accepted (an integrator that then traps on every retry, a step that
// integrates for most of a minute): replayed as they were found, each is refused, or the step after it ends
// with fmi2Error and a message after bounded work.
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
};

const DamagedCase kDamaged[] = {
    {"pellidar-stepping.state", Pellidar,
     [](Instance& s) {
         ASSERT_EQ(s.Setup(1e-4, 0.0, 1000.0), fmi2OK);
         ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         ASSERT_EQ(s.Step(1.0, 0.01), fmi2Error); // not at the start time: the instance fails
     },
     6.0},
    {"calvorin-stepping.state", Calvorin,
     [](Instance& s) {
         ASSERT_EQ(s.Setup(1e-4, 0.0, 1000.0), fmi2OK);
         ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
         for (int k = 0; k < 3; ++k) ASSERT_EQ(s.Step(k * 0.05, 0.05), fmi2OK) << s.log->Text();
     },
     2.9},
};

TEST(CommonStates, DamagedStatesAreRefusedOrTheNextStepEndsWithAnError) {
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = Fixture(c.file);
        ASSERT_FALSE(bytes.empty());
        Instance s(c.model());
        c.prepare(s);
        s.log->Clear();
        if (s.Restore(bytes) != fmi2OK) {
            EXPECT_TRUE(s.Reported("fmi2SetFMUstate")) << s.log->Text();
            continue;
        }
        EXPECT_EQ(s.Step(c.stepFrom, 0.01), fmi2Error);
        EXPECT_TRUE(s.Reported("fmi2DoStep")) << s.log->Text();
    }
}

} // namespace
} // namespace common_states
