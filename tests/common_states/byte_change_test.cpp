// A state of Calvorin or Pellidar as a damaged file holds it, one byte changed at any offset, cut short or
// extended, is refused with a message that names the reason, whether it was taken while running or in
// initialization mode; the instance it was offered to stays exactly as it was and steps on bit for bit, and the
// unchanged state goes in.
#include <gtest/gtest.h>

#include "demo_drive.h"
#include "state_byte_changes.h"

namespace common_states {
namespace {

using state_byte_changes::ReasonFor;

constexpr int kRunningStateAt = 100;
constexpr int kStepsAfter = 4;
constexpr const char* kCheck = "its bytes do not match its check (CRC-32)";
constexpr const char* kNoSeal = "without ending in an addition's seal";

state_byte_changes::Receiver ReceiverOf(Instance& s) {
    return {[&s](const std::vector<uint8_t>& bytes) {
                s.log->Clear();
                return s.Restore(bytes);
            },
            [&s](const char* text) { return s.log->Has(text); }, [&s] { return s.State(); }};
}

// Every byte but the closing mark is covered by the check; the mark itself, and the end cut or extended, leave
// bytes after the persisted layout that no seal closes.
void ExpectEveryChangeRefused(const std::vector<uint8_t>& state, Instance& receiver) {
    const size_t markAt = state.size() - 8;
    state_byte_changes::ExpectEveryChangeRefused(state, {{0, markAt, {kCheck}}, {markAt, state.size(), {kNoSeal}}},
                                                 {kNoSeal}, ReceiverOf(receiver));
}

TEST(StateByteChanges, EveryChangeOfARunningStateIsRefusedAndTheInstanceStepsOn) {
    for (const Drive* d : {&kCalvorinDemo, &kPellidarRun}) {
        SCOPED_TRACE(d->name);
        Instance taker(d->model());
        const std::vector<uint8_t> state = StateAtStep(*d, taker, kRunningStateAt);
        Instance reference(d->model());
        StateAtStep(*d, reference, kRunningStateAt);
        ExpectEveryChangeRefused(state, taker);
        EXPECT_EQ(FirstDifference(DriveSteps(*d, taker, kRunningStateAt, kStepsAfter),
                                  DriveSteps(*d, reference, kRunningStateAt, kStepsAfter), d->outputs + d->states),
                  "");
    }
}

TEST(StateByteChanges, EveryChangeOfAnInitializationModeStateIsRefusedAndTheInstanceInitializes) {
    for (const Drive* d : {&kCalvorinDemo, &kPellidarRun}) {
        SCOPED_TRACE(d->name);
        auto entered = [d](Instance& s) {
            ASSERT_EQ(s.fmi.fmi2SetupExperiment(s.component, fmi2False, 0.0, 0.0, fmi2True, 60.0), fmi2OK);
            d->parameters(s);
            d->inputs(s, 0.0);
            ASSERT_EQ(s.fmi.fmi2EnterInitializationMode(s.component), fmi2OK);
        };
        Instance taker(d->model()), reference(d->model());
        entered(taker);
        entered(reference);
        ExpectEveryChangeRefused(taker.State(), taker);
        for (Instance* s : {&taker, &reference})
            ASSERT_EQ(s->fmi.fmi2ExitInitializationMode(s->component), fmi2OK) << s->log->Text();
        EXPECT_EQ(FirstDifference(DriveSteps(*d, taker, 0, kStepsAfter), DriveSteps(*d, reference, 0, kStepsAfter),
                                  d->outputs + d->states),
                  "");
    }
}

} // namespace
} // namespace common_states
