// States whose set-up part (the experiment and the solver settings a restore builds a run from) was damaged:
// each is refused with its reason, or accepted and the instance steps. A refused state leaves the instance as
// it was: a running one steps on bit for bit as if nothing had been tried, a fresh one can still be set up.
#include <stdio.h>
#include <string.h>

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "demo_drive.h"
#include "integrator_block_layout.h"

namespace common_states {
namespace {

// Where the set-up part's fields lie, from its start; the settings follow the experiment.
constexpr size_t kSetupCalled = 0, kToleranceDefined = 4, kTolerance = 8, kStartTime = 16, kStopTimeDefined = 24,
                 kStopTime = 28, kSettingsStart = 36, kSettingsStop = 44, kMinStep = 52, kMaxStep = 60,
                 kAbsoluteTolerance = 68, kRelativeTolerance = 76, kMethod = 84, kSettingsStopDefined = 88,
                 kMaxOrder = 92;
// The addition of a running state opens with its mark and the driver's grid position, then the set-up part.
constexpr size_t kSetupAfterPersisted = integrator_block::kGridPositionAfterPersisted + integrator_block::kGridPositionBytes;

struct Damage {
    const char* name;
    size_t field;
    bool integer;
    double value;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHuge = 1e300;

// Every double field NaN, 0, negative and huge; every integer field out of its range.
std::vector<Damage> Damages() {
    std::vector<Damage> damages;
    const std::pair<const char*, size_t> doubles[] = {
        {"tolerance", kTolerance},          {"start time", kStartTime},
        {"stop time", kStopTime},           {"settings' start", kSettingsStart},
        {"settings' stop", kSettingsStop},  {"minimum step", kMinStep},
        {"maximum step", kMaxStep},         {"absolute tolerance", kAbsoluteTolerance},
        {"relative tolerance", kRelativeTolerance},
    };
    for (const auto& [name, field] : doubles)
        for (double value : {kNaN, 0.0, -1.0, kHuge, -kHuge}) damages.push_back({name, field, false, value});
    const std::pair<const char*, size_t> integers[] = {
        {"set-up flag", kSetupCalled},    {"tolerance flag", kToleranceDefined},
        {"stop time flag", kStopTimeDefined}, {"method", kMethod},
        {"settings' stop flag", kSettingsStopDefined}, {"maximum order", kMaxOrder},
    };
    for (const auto& [name, field] : integers)
        for (double value : {-1.0, 0.0, 2.0, static_cast<double>(INT_MAX)}) damages.push_back({name, field, true, value});
    return damages;
}

std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, const Damage& d) {
    std::vector<uint8_t> bad = good;
    const size_t at = PersistedEnd(good) + kSetupAfterPersisted + d.field;
    if (d.integer) {
        const int32_t v = static_cast<int32_t>(d.value);
        memcpy(bad.data() + at, &v, sizeof v);
    } else {
        memcpy(bad.data() + at, &d.value, sizeof d.value);
    }
    return Resealed(bad);
}

std::string Shown(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

constexpr int kSetupTakenAt = 4, kSetupStepsAfter = 6;

// Damaged set-up parts of a running Pellidar state, into an instance running the same drive and into a fresh
// one: refused with the reason and nothing changed, or taken and stepping on.
TEST(DamagedSetup, EachIsRefusedWithItsReasonOrTakenAndTheInstanceStepsOn) {
    const Drive& d = kPellidarRun;
    Instance taker(d.model());
    const std::vector<uint8_t> good = StateAtStep(d, taker, kSetupTakenAt);
    const Trace expected = DriveSteps(d, taker, kSetupTakenAt, kSetupStepsAfter);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (const Damage& damage : Damages())
        cases.push_back({std::string(damage.name) + " " + Shown(damage.value), Damaged(good, damage)});
    std::vector<uint8_t> wrongMark = good;
    wrongMark[PersistedEnd(good)] ^= 0x01;
    cases.push_back({"wrong mark", Resealed(wrongMark)});
    // Cut inside the set-up part, with the seal telling the truth about what is left.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + PersistedEnd(good) + kSetupAfterPersisted + 40);
    const uint64_t additionBytes = truncated.size() + kStateSealBytes - kStateClosingBytes - PersistedEnd(good);
    truncated.insert(truncated.end(), good.end() - kStateSealBytes, good.end());
    memcpy(truncated.data() + truncated.size() - kStateClosingBytes, &additionBytes, sizeof additionBytes);
    cases.push_back({"truncated", Resealed(truncated)});
    std::vector<uint8_t> cutShort(good.begin(), good.end() - 1);
    cases.push_back({"last byte missing", cutShort});

    int refused = 0;
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        Instance running(d.model());
        const std::vector<uint8_t> before = StateAtStep(d, running, kSetupTakenAt);
        const fmi2Status status = running.Restore(bad);
        EXPECT_FALSE(running.log->Has("unexpected failure")) << running.log->Text();
        if (status != fmi2OK) {
            ++refused;
            EXPECT_EQ(status, fmi2Error);
            EXPECT_TRUE(running.Reported("fmi2SetFMUstate")) << running.log->Text();
            EXPECT_TRUE(running.log->Has("was not restored")) << running.log->Text();
            EXPECT_EQ(running.State(), before);
            EXPECT_EQ(FirstDifference(DriveSteps(d, running, kSetupTakenAt, kSetupStepsAfter), expected, d.outputs + d.states), "");
        } else {
            DriveSteps(d, running, kSetupTakenAt, kSetupStepsAfter);
        }
        Instance fresh(d.model());
        const std::vector<uint8_t> freshBefore = fresh.State();
        const fmi2Status freshStatus = fresh.Restore(bad);
        EXPECT_EQ(freshStatus, status) << fresh.log->Text();
        EXPECT_FALSE(fresh.log->Has("unexpected failure")) << fresh.log->Text();
        if (freshStatus != fmi2OK) {
            EXPECT_EQ(fresh.State(), freshBefore);
            Start(d, fresh);
            EXPECT_EQ(DriveSteps(d, fresh, 0, 1).size(), d.outputs + d.states);
        } else {
            DriveSteps(d, fresh, kSetupTakenAt, kSetupStepsAfter);
        }
    }
    EXPECT_GT(refused, 0);
}

// The master's own call refuses the minimum step that a set-up part may not hold: its time grid would leave the
// range of numbers, and initialization could not build it.
TEST(DamagedSetup, TheMinimumStepOfAGridBeyondTheNumbersIsRefusedByTheMastersCallToo) {
    Instance s(Pellidar());
    const fmi2ValueReference minimumStep = Ref(vek::kSolverSetting, vek::SolverReal::kMinimumStep);
    const double huge = kHuge, fine = 1e-6;
    EXPECT_EQ(s.fmi.fmi2SetReal(s.component, &minimumStep, 1, &huge), fmi2Error);
    EXPECT_TRUE(s.Reported("fmi2SetReal")) << s.log->Text();
    EXPECT_EQ(s.fmi.fmi2SetReal(s.component, &minimumStep, 1, &fine), fmi2OK);
    Start(kPellidarRun, s);
    EXPECT_EQ(DriveSteps(kPellidarRun, s, 0, 1).size(), kPellidarRun.outputs + kPellidarRun.states);
}

} // namespace
} // namespace common_states
