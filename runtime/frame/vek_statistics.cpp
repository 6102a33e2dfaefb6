// Profiling timers, per-block statistics, the texts that summarise a run and the crossing-count file.
#include "vek_statistics.h"

#include "cvode.h"
#include "posix_private_files.h"
#include "vek_block_record.h"
#include "vek_driver.h"

#include <inttypes.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Measures where a run spends its time and turns the driver's counters into text. A timer adds up
// raw clock counts between a start and a stop, and only the readers divide by the frequency to get
// seconds. SolverStatisticsText first has the driver refresh the integrator's figures in
// instance->statistics, whereas RootStatisticsText reads that record as it stands. The crossing
// counts go from the integrator into local vectors and from there, largest first, into a file.
constexpr int64_t kCountsPerSecond = 1000000000; // the monotonic clock counts nanoseconds
constexpr size_t kOptionalPieceCapacity = 101;   // an optional piece of a text: at most 100 characters

int64_t PerformanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * kCountsPerSecond + now.tv_nsec;
}

double Seconds(int64_t counts, int64_t frequency) {
    return frequency > 0 ? static_cast<double>(counts) / static_cast<double>(frequency) : 0.0;
}

// The counters are kept as int32_t but printed with %u, so one that has gone past INT32_MAX still
// reads correctly: a stored -2147483648 is printed as 2147483648.
unsigned Unsigned(int32_t value) { return static_cast<unsigned>(value); }

bool HasRoots(const SolverInstance& instance) {
    return instance.sd.size.zeroFunctions > 0 && instance.settings.zeros > 0;
}

double Percent(double part, double whole) { return whole != 0.0 ? 100.0 * part / whole : 0.0; }

} // namespace

extern "C" {

int32_t ProfilingTimerCreate(ProfilingTimer** place, uint32_t slotCount, int16_t disabled) {
    *place = nullptr;
    auto* timer = static_cast<ProfilingTimer*>(calloc(1, sizeof(ProfilingTimer)));
    if (!timer) return -1;
    // With slotCount 0 slots stays null, and the slotCount checks in the other functions keep it
    // from being read. If the array cannot be allocated, the timer goes too, so the caller has
    // nothing to free.
    if (slotCount > 0 && !(timer->slots = static_cast<int64_t*>(calloc(slotCount, sizeof(int64_t))))) {
        free(timer);
        return -1;
    }
    timer->slotCount = slotCount;
    timer->disabled = disabled;
    timer->frequency = kCountsPerSecond;
    *place = timer;
    return 0;
}

// A negative slot means the total, which may run around slot measurements because it has a start
// time of its own. All slots share slotStart, so two slot measurements must not overlap: starting
// slot 1 before slot 0 is stopped would make slot 0 count from the later start.
void ProfilingTimerStart(ProfilingTimer* timer, int32_t slot) {
    if (!timer || timer->disabled) return;
    if (slot < 0)
        timer->totalStart = PerformanceCounter();
    else
        timer->slotStart = PerformanceCounter();
}

// Adds to what is there, so repeated pairs build a sum: measurements of 300 and 500 counts leave
// 800. A slot at or beyond slotCount is ignored.
void ProfilingTimerStop(ProfilingTimer* timer, int32_t slot) {
    if (!timer || timer->disabled) return;
    const int64_t now = PerformanceCounter();
    if (slot < 0)
        timer->total += now - timer->totalStart;
    else if (static_cast<uint32_t>(slot) < timer->slotCount)
        timer->slots[slot] += now - timer->slotStart;
}

void ProfilingTimerRead(const ProfilingTimer* timer, double* totalSeconds, double* slotSeconds) {
    if (totalSeconds) *totalSeconds = Seconds(timer->total, timer->frequency);
    if (slotSeconds)
        for (uint32_t i = 0; i < timer->slotCount; ++i) slotSeconds[i] = Seconds(timer->slots[i], timer->frequency);
}

void ProfilingTimerFree(ProfilingTimer* timer) {
    if (!timer) return;
    free(timer->slots);
    free(timer);
}

int32_t BlockStatisticsCreate(BlockStatistics* statistics, int32_t count) {
    *statistics = BlockStatistics{};
    statistics->count = std::max(count, 0);
    // At least one element is requested, because calloc may return null for a size of 0 and that
    // would look like memory running out.
    const size_t n = static_cast<size_t>(std::max(count, 1));
    statistics->firstCounters = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
    statistics->secondCounters = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
    statistics->seconds = static_cast<double*>(calloc(n, sizeof(double)));
    if (statistics->firstCounters && statistics->secondCounters && statistics->seconds) return 0;
    BlockStatisticsFree(statistics);
    return -1;
}

void BlockStatisticsFree(BlockStatistics* statistics) {
    free(statistics->firstCounters);
    free(statistics->secondCounters);
    free(statistics->seconds);
    statistics->firstCounters = statistics->secondCounters = nullptr;
    statistics->seconds = nullptr;
}

void BlockStatisticsFromTimer(BlockStatistics* statistics, const BlockRecord* blocks, const ProfilingTimer* timer) {
    statistics->totalSeconds = Seconds(timer->total, timer->frequency);
    // slotCount is unsigned, so it is capped before the cast. The loop then covers the shorter of
    // the two arrays, and entries of seconds beyond the timer's slots keep their value.
    const int32_t slots = static_cast<int32_t>(std::min<uint32_t>(timer->slotCount, INT32_MAX));
    for (int32_t i = 0; i < std::min(slots, statistics->count); ++i)
        statistics->seconds[i] = Seconds(timer->slots[i], timer->frequency);
    for (int32_t i = 0; blocks && i < statistics->count; ++i) {
        statistics->firstCounters[i] = blocks[i].relationCounters[0];
        statistics->secondCounters[i] = blocks[i].relationCounters[1];
    }
}

void SolverStatisticsText(SolverInstance* instance, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    CollectSolverStatistics(instance);
    const SolverStatistics& s = instance->statistics;
    const SimulationSettings& settings = instance->settings;
    // Each optional piece starts empty, so one fixed format serves all settings and a piece that
    // does not apply prints nothing.
    char reinitNote[kOptionalPieceCapacity] = "", codeGenLine[kOptionalPieceCapacity] = "",
         groupsLine[kOptionalPieceCapacity] = "";
    if (settings.EventHandlingMode == 1) snprintf(reinitNote, sizeof reinitNote, " (R: %u)", Unsigned(s.timeEventReinits));
    if (settings.effJac == 2)
        snprintf(codeGenLine, sizeof codeGenLine, "    Code Gen.:\t%u\n", Unsigned(s.codeGenerations));
    if (settings.effJac > 0) snprintf(groupsLine, sizeof groupsLine, "    Groups:\t%u\n", Unsigned(s.columnGroupCount));
    // Events is the sum of the four kinds listed under it: 3 state, 10 sample, 0 model-raised and
    // 1 requested event give 14. One event iteration can be counted under several kinds.
    const unsigned events = Unsigned(s.stateEvents) + Unsigned(s.sampleEvents) + Unsigned(s.modelRaisedEvents) +
                            Unsigned(s.requestedEvents);
    snprintf(buffer, capacity,
             "  Steps:\t%u\n    Valid:\t%u\n    Discarded:\t%u\n  Calculations:\n    Residuals:\t%u\n"
             "    Jacobian:\t%u\n  Events:\t%u\n    State:\t%u\n    Time:\t%u %s\n    State Sel.:\t%u\n"
             "    Other:\t%u\n  Matrix:\n%s    Decomp:\t%u\n    Solve:\t%u\n  States:\t%i\n%s\n",
             Unsigned(s.acceptedSteps) + Unsigned(s.errorTestFailuresTotal), Unsigned(s.acceptedSteps),
             Unsigned(s.errorTestFailuresTotal), Unsigned(s.modelEvaluations), Unsigned(s.jacobianEvaluations), events,
             Unsigned(s.stateEvents), Unsigned(s.sampleEvents), reinitNote, Unsigned(s.modelRaisedEvents),
             Unsigned(s.requestedEvents), codeGenLine, Unsigned(s.decompositions), Unsigned(s.eliminations),
             instance->sd.size.states, groupsLine);
}

void RootStatisticsText(SolverInstance* instance, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    buffer[0] = '\0';
    const SolverStatistics& s = instance->statistics;
    const double evaluations = static_cast<double>(Unsigned(s.modelEvaluations));
    size_t length = 0;
    if (HasRoots(*instance)) {
        // Root calls that did not serve to locate a root count as detection. With 500 calls, 120
        // of them for location, 40 state events and 2000 model evaluations this prints 380
        // detections, 3.0 locations per event, 6.0 % and 19.0 %.
        const long locations = CVodeGetNumRootLocations();
        const unsigned calls = Unsigned(s.rootEvaluations);
        const long detections = static_cast<long>(calls) - locations;
        const double stateEvents = static_cast<double>(Unsigned(s.stateEvents));
        const int written = snprintf(
            buffer, capacity,
            "  Details:\n    Root calls:\t\t%u\n    Root location:\t%li\n    Root detection:\t%li\n"
            "    Avg. root location:\t%.1f\n    Root location:\t%.1f %%\n    Root detection:\t%.1f %%\n",
            calls, locations, detections, stateEvents != 0.0 ? static_cast<double>(locations) / stateEvents : 0.0,
            Percent(static_cast<double>(locations), evaluations), Percent(static_cast<double>(detections), evaluations));
        // snprintf returns the length the whole text would need, or a negative value on error.
        // Clamped to 0 .. capacity - 1, length keeps the next write inside the buffer with room
        // for at least the terminator.
        length = std::min(static_cast<size_t>(std::max(written, 0)), capacity - 1);
    }
    // One Jacobian is charged one model evaluation per state, or one per column group when effJac
    // is positive. With 50 states, 10 Jacobians and 2000 evaluations the share is 25.0 %; with 8
    // groups it is 4.0 %.
    const int32_t columns = instance->settings.effJac <= 0 ? instance->sd.size.states : s.columnGroupCount;
    const double jacobianCalls = static_cast<double>(columns) * static_cast<double>(Unsigned(s.jacobianEvaluations));
    snprintf(buffer + length, capacity - length, "    RHS calls for Jac:\t%.1f %%\n",
             Percent(jacobianCalls, evaluations));
}

void PrintSolverStatistics(SolverInstance* instance) {
    char text[VEK_STATISTICS_TEXT_CAPACITY];
    SolverStatisticsText(instance, text, sizeof text);
    printf("%s", text);
}

int32_t WriteRootCounterFile(SolverInstance* instance) {
    if (!HasRoots(*instance) || !instance->cvodeMem) return 0;
    std::vector<int> counters(static_cast<size_t>(instance->sd.size.zeroFunctions), 0);
    if (CVodeGetRootCounters(instance->cvodeMem, counters.data()) != CV_SUCCESS) return -1;
    std::vector<int32_t> values(counters.begin(), counters.end());
    return WriteRootCounters("rootCounter.txt", values.data(), static_cast<int32_t>(values.size()));
}

int32_t WriteRootCounters(const char* fileName, int32_t* counters, int32_t count) {
    qorva::posix::PrivateFile file = qorva::posix::OpenPrivateFile(fileName, qorva::files::Access::Write);
    if (!file) return -1; // nothing to report into: the caller learns it from the result
    int32_t written = 0;
    int64_t sum = 0;
    // Each pass writes the largest remaining counter and zeroes it so that the next pass finds the
    // next one: {2, 0, 5} gives zero(2) first, then zero(0). The loop ends at a negative index, or
    // after count lines at the latest.
    for (int32_t index; written < count && (index = IndexOfLargest(counters, count)) >= 0; ++written) {
        fprintf(file.get(), "zero(%d)\t%d\n", index, counters[index]);
        sum += counters[index];
        counters[index] = 0;
    }
    fprintf(file.get(), "Sum = %" PRId64 "\n", sum);
    fprintf(file.get(), "%d from %d roots switched\n", written, count);
    return qorva::posix::ClosePrivateFile(std::move(file)) ? 0 : -1;
}

} // extern "C"
