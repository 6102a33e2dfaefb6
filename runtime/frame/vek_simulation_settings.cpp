// Simulation settings: defaults, the key = value reader and small helpers.
#include "vek_simulation_settings.h"

#include <ctype.h>
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vek_big_uint.h"

namespace {

// Fills a settings record with defaults, overwrites its fields from key = value text, and reads
// lines of numbers from a file. ReadSimulationSettings takes lines from ReadWholeLine and passes
// each to ApplySettingLine, which finds the key in kKeys and lets StoreSetting write the value at
// the field's offset. The reader sets no defaults itself, so a caller that wants them for absent
// keys calls SimulationSettingsDefaults first. ReadNumberLine and CountNumberLines use the same
// line reader and the same strict test of a number.
enum class FieldKind { Real, Int32, Int16 };

// The kind must match the declared type of the field at offset: values are written as raw bytes,
// so the compiler cannot notice a mismatch.
struct SettingKey {
    const char* key;
    FieldKind kind;
    size_t offset;
};

// Key text and offset both come from the field name and cannot drift apart, but the kind is
// written by hand. stopTimeDefined and saveMask have no entry, so settings text cannot change
// them.
#define VEK_SETTING(name, kind) {#name, FieldKind::kind, offsetof(SimulationSettings, name)}
// Reader keys in matching order.
constexpr SettingKey kKeys[] = {
    VEK_SETTING(tStart, Real),          VEK_SETTING(tStop, Real),          VEK_SETTING(dtMin, Real),
    VEK_SETTING(dtMax, Real),           VEK_SETTING(absTol, Real),         VEK_SETTING(relTol, Real),
    VEK_SETTING(dtProtMin, Real),       VEK_SETTING(saveMode, Int32),      VEK_SETTING(mode, Int32),
    VEK_SETTING(minmax, Int32),         VEK_SETTING(ignoreMinMax, Int32),  VEK_SETTING(zeros, Int32),
    VEK_SETTING(traceOn, Real),         VEK_SETTING(limitdtMin, Int32),    VEK_SETTING(effJac, Int32),
    VEK_SETTING(parJac, Int32),         VEK_SETTING(maxOrder, Int32),      VEK_SETTING(blockTol, Real),
    VEK_SETTING(blockLinSolv, Int32),   VEK_SETTING(threadLimit, Int32),   VEK_SETTING(hysteresis, Int32),
    VEK_SETTING(scaleEpsilon, Int32),   VEK_SETTING(adaptEpsilon, Int32),  VEK_SETTING(epsilon, Real),
    VEK_SETTING(maxEpsilon, Real),      VEK_SETTING(adaptThreshold, Int32), VEK_SETTING(adaptFactor, Int32),
    VEK_SETTING(assertOn, Int16),       VEK_SETTING(assertTraceOn, Int16), VEK_SETTING(EventHandlingMode, Int32),
    VEK_SETTING(stopOnError, Int16),
};
#undef VEK_SETTING

// A space is not a separator here, so "tStop = 5" first yields the key "tStop " and
// ApplySettingLine trims it.
constexpr const char* kKeySeparators = "=\t\n\r";
// The carriage return is listed so that the last token of a line ending in CR LF still reads as a
// complete number.
constexpr const char* kNumberSeparators = " \t\r";
// The highest orders of the two integration methods.
constexpr int32_t kMaxAdamsOrder = 12;
constexpr int32_t kMaxBdfOrder = 5;

// A token that strtod reads completely.
bool CompleteNumber(const char* token, double& value) {
    // An end equal to token means that nothing was converted; a character left at end rejects
    // tokens such as "1.5abc". The forms strtod knows for infinity and NaN do pass.
    char* end = nullptr;
    value = strtod(token, &end);
    return end != token && *end == '\0';
}

// The complete numbers among the tokens of a line (the line is cut into tokens).
std::vector<double> NumbersOf(char* line) {
    // Tokens that are not numbers are skipped without ending the line: "1.5 abc 2" gives 1.5 and
    // 2.
    std::vector<double> numbers;
    char* state = nullptr;
    for (char* token = strtok_r(line, kNumberSeparators, &state); token;
         token = strtok_r(nullptr, kNumberSeparators, &state)) {
        double value = 0.0;
        if (CompleteNumber(token, value)) numbers.push_back(value);
    }
    return numbers;
}

// Stores value into the field; false when an integer field cannot hold it (NaN, infinite, out of range).
template <typename Integer>
bool StoreTruncated(void* field, double value, double lowest, double highest) {
    // The limits are widened by one because the cast drops the fraction: for Int16, 32767.9 is
    // stored as 32767 while 32768 is refused. NaN fails both comparisons and is refused too. The
    // test must precede the cast, which is undefined for values out of range.
    if (!(value > lowest - 1.0 && value < highest + 1.0)) return false;
    const Integer truncated = static_cast<Integer>(value);
    memcpy(field, &truncated, sizeof truncated);
    return true;
}

bool StoreSetting(SimulationSettings* settings, const SettingKey& key, double value) {
    void* field = reinterpret_cast<char*>(settings) + key.offset;
    switch (key.kind) {
    // A real field takes the value unchecked, including NaN and infinity; range tests such as
    // SimulationPositiveValueValid are separate calls.
    case FieldKind::Real: memcpy(field, &value, sizeof value); return true;
    case FieldKind::Int32: return StoreTruncated<int32_t>(field, value, INT32_MIN, INT32_MAX);
    case FieldKind::Int16: return StoreTruncated<int16_t>(field, value, INT16_MIN, INT16_MAX);
    }
    return false;
}

bool ApplySettingLine(SimulationSettings* settings, char* line) {
    const size_t keyLength = strcspn(line, kKeySeparators);
    // Rejects lines that are empty or start with a separator, and lines without a separator, which
    // have no value part.
    if (keyLength == 0 || line[keyLength] == '\0') return false;
    double value = 0.0;
    // Text after the number is ignored, so "dtMax = 0.5 s" stores 0.5. The value is read before
    // the key is matched, so a bad value leaves the field as it was.
    if (sscanf(line + keyLength + 1, "%lg", &value) != 1) return false;
    line[keyLength] = '\0';
    // Trims trailing spaces of the key; leading spaces stay and prevent a match.
    for (size_t end = keyLength; end > 1 && line[end - 1] == ' '; --end) line[end - 1] = '\0';
    for (const SettingKey& key : kKeys)
        if (CompareNoCase(line, key.key) == 0) return StoreSetting(settings, key, value);
    return false;
}

} // namespace

extern "C" {

// Every mode other than 1 gets the Adams limit of 12.
int32_t SimulationSettingsOrderLimit(int32_t mode) { return mode == 1 ? kMaxBdfOrder : kMaxAdamsOrder; }

int32_t SimulationPositiveValueValid(double value) { return isfinite(value) && value > 0.0 ? 1 : 0; }

// The positive and finite test runs first, so the second test is not reached with zero, a negative
// value or NaN.
int32_t SimulationMinimumStepValid(double dtMin) {
    return SimulationPositiveValueValid(dtMin) && VEK_big_uint_max_representable(dtMin) ? 1 : 0;
}

// Replaces the whole record. Designated initialisers must follow the declaration order of the
// struct, so a new field goes at the same place in both.
void SimulationSettingsDefaults(SimulationSettings* settings) {
    *settings = SimulationSettings{.tStart = 0.0,
                                   .tStop = 1.0,
                                   .dtMin = 1e-8,
                                   .dtMax = 0.01,
                                   .absTol = 1e-5,
                                   .relTol = 1e-5,
                                   .dtProtMin = 0.001,
                                   .mode = 1,
                                   .stopTimeDefined = 1,
                                   .zeros = 1,
                                   .EventHandlingMode = 0,
                                   .saveMode = 1,
                                   .saveMask = 0,
                                   .traceOn = 1.0,
                                   .limitdtMin = 0,
                                   .effJac = 2,
                                   .parJac = 0,
                                   .maxOrder = 5,
                                   .blockTol = 1e-7,
                                   .blockLinSolv = 0,
                                   .threadLimit = -1,
                                   .ignoreMinMax = 0,
                                   .minmax = 0,
                                   .hysteresis = 1,
                                   .scaleEpsilon = 1,
                                   .adaptEpsilon = 1,
                                   .epsilon = 1e-10,
                                   .maxEpsilon = 1e-4,
                                   .adaptThreshold = 5,
                                   .adaptFactor = 10,
                                   .assertOn = 1,
                                   .assertTraceOn = 0,
                                   .stopOnError = 0};
}

int32_t ReadSimulationSettings(FILE* file, SimulationSettings* settings) {
    if (!file || !settings) return 0;
    int32_t recognised = 0;
    char* line = nullptr;
    size_t capacity = 0;
    for (;;) {
        const int32_t read = ReadWholeLine(&line, &capacity, file);
        // End of file and a failed allocation both end the loop; settings applied up to then stay.
        // A repeated key is applied and counted again, so its last valid value wins.
        if (read != 0) break;
        if (ApplySettingLine(settings, line)) ++recognised;
    }
    free(line);
    return recognised;
}

int32_t CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The cast matters because tolower is undefined for negative char values other than EOF.
        const int x = tolower(static_cast<unsigned char>(*a));
        const int y = tolower(static_cast<unsigned char>(*b));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int32_t DecimalPlaces(double x) {
    int32_t count = 0;
    // The tolerance grows with x by the same factor of ten, so it stays relative and absorbs
    // rounding errors. For 0.25 the loop sees 0.25, 2.5 and 25 and returns 2.
    double tolerance = 3e-16 * x;
    // Bounded: a positive real has at most a few hundred significant decimal places.
    while (fabs(x - ceil(x - 0.5)) > tolerance && count < 400) {
        x = 10.0 * x;
        tolerance = 10.0 * tolerance;
        ++count;
    }
    return count;
}

// Returns -1 when no value is above zero or count is zero; among equal values the first wins, so
// 3, 7, 7 gives 1.
int32_t IndexOfLargest(const int32_t* values, int32_t count) {
    int32_t index = -1;
    int32_t largest = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (values[i] > largest) {
            largest = values[i];
            index = i;
        }
    }
    return index;
}

// The blocks member is left alone, since it holds array pointers that clearing would lose.
void ResetSolverStatistics(SolverStatistics* statistics, int32_t states) {
    statistics->lastOrder = 1;
    statistics->acceptedSteps = 0;
    statistics->eventPasses = 0;
    statistics->stateEvents = 0;
    statistics->jacobianEvaluations = 0;
    statistics->codeGenerations = 0;
    statistics->decompositions = 0;
    statistics->eliminations = 0;
    statistics->stepScale = 1.0;
    statistics->errorTestFailuresLastStep = 0;
    statistics->errorTestFailuresTotal = 0;
    statistics->modelEvaluations = 0;
    statistics->stateCount = states;
    statistics->columnGroupCount = 0;
    statistics->sampleEvents = 0;
    statistics->timeEventReinits = 0;
    statistics->modelRaisedEvents = 0;
    statistics->requestedEvents = 0;
    statistics->rootEvaluations = 0;
    for (int32_t& spare : statistics->spareCounters) spare = 0;
    statistics->blockWork = 0;
}

// *text must be null or a heap block, because realloc may move it. The buffer is kept between
// calls and the caller frees it.
int32_t ReadWholeLine(char** text, size_t* capacity, FILE* file) {
    if (*text == nullptr || *capacity < 2) {
        char* grown = static_cast<char*>(realloc(*text, 256));
        if (!grown) return 1;
        *text = grown;
        *capacity = 256;
    }
    size_t used = 0;
    (*text)[0] = '\0';
    for (;;) {
        if (!fgets(*text + used, static_cast<int>(*capacity - used), file)) return used == 0 ? -1 : 0;
        used += strlen(*text + used);
        // A blank line arrives as a lone line feed and returns 0 with empty text, which keeps it
        // distinct from end of file.
        if (used > 0 && (*text)[used - 1] == '\n') {
            (*text)[used - 1] = '\0';
            return 0;
        }
        if (used + 1 < *capacity) return 0; // last line without a line feed
        // The buffer is full without a line feed, so it doubles, say from 256 to 512, and fgets
        // goes on at the old terminator. If realloc fails, the old block stays valid and owned by
        // the caller.
        char* grown = static_cast<char*>(realloc(*text, *capacity * 2));
        if (!grown) return 1;
        *text = grown;
        *capacity *= 2;
    }
}

int32_t ReadNumberLine(char** text, size_t* capacity, FILE* file, double** values, int32_t* comment) {
    *values = nullptr;
    *comment = 0;
    // A line that could not be read for lack of memory ends the call like end of file, with 0 and
    // null *values.
    while (ReadWholeLine(text, capacity, file) == 0) {
        if (strncmp(*text, "//", 2) == 0) {
            *comment = 1;
            return 0;
        }
        const std::vector<double> numbers = NumbersOf(*text);
        // Blank lines and lines of words alone are passed over.
        if (numbers.empty()) continue;
        *values = static_cast<double*>(malloc(numbers.size() * sizeof(double)));
        if (!*values) return 0;
        memcpy(*values, numbers.data(), numbers.size() * sizeof(double));
        return static_cast<int32_t>(numbers.size());
    }
    return 0;
}

int32_t CountNumberLines(FILE* file) {
    const long position = ftell(file);
    int32_t count = 0;
    char* line = nullptr;
    size_t capacity = 0;
    while (ReadWholeLine(&line, &capacity, file) == 0) {
        if (strncmp(line, "//", 2) == 0) {
            ++count;
            continue;
        }
        char* state = nullptr;
        // The first token alone decides whether the line counts.
        const char* first = strtok_r(line, kNumberSeparators, &state);
        double value = 0.0;
        if (first && CompleteNumber(first, value)) ++count;
    }
    free(line);
    // ftell gives -1 on a stream that cannot seek; the position is then not restored.
    if (position >= 0) fseek(file, position, SEEK_SET);
    return count;
}

} // extern "C"
