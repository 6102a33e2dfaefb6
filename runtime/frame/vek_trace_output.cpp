// Traces of a run (through the instance logger or to a stream), the progress line and the tab-separated result
// file.
#include "vek_statistics.h"
#include "vek_text.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

namespace {

// Turns the state of a run into text in three ways: the Log functions gather lines in a
// TraceCollector for the instance logger, the Trace functions print changes to a stream or
// progress to the console, and the Write functions produce tab-separated headers and rows. A
// header and its rows come from separate calls, so the caller passes matching outputs or counts to
// both. Nothing is remembered here between calls: the old signs and the time of the last progress
// line live with the caller.
constexpr int32_t kOutputInteger = 0;
constexpr int32_t kOutputReal = 1;
constexpr int32_t kOutputString = 2;
constexpr int64_t kProgressIntervalMs = 1000;
constexpr int32_t kMaxDecimals = 100; // more would only print noise

using vek::Formatted;

// Lines collected under one heading and sent to the instance logger in texts of at most VEK_TRACE_TEXT_LIMIT
// characters; a line too long for one text is cut.
struct TraceCollector {
    TraceCollector(RuntimeRecord& record, std::string title) : runtime(record), heading(std::move(title)) {}

    // Held by reference, so a collector must not outlive the record; here each one lives within a
    // single log call.
    RuntimeRecord& runtime;
    std::string heading;
    std::string text;
    // Stays true after Add has sent and cleared the text, so it tells whether there was a line at
    // all.
    bool anyLine = false;

    // Sends the collected text first when the new line would overflow it, so lines are not split
    // between texts. The last text stays in the collector until the caller calls Send.
    void Add(std::string line) {
        anyLine = true;
        // After this cut an empty text has room for the line, so Add never sends an empty text.
        // The cut also drops the line's final newline.
        if (line.size() > VEK_TRACE_TEXT_LIMIT) line.resize(VEK_TRACE_TEXT_LIMIT);
        if (text.size() + line.size() > VEK_TRACE_TEXT_LIMIT) {
            Send();
            text.clear();
        }
        text += line;
    }
    // An empty text is sent too, which lets a heading stand alone as a message.
    void Send() const {
        if (runtime.logger)
            runtime.logger(nullptr, VEK_TRACE_MESSAGE_TYPE, heading.c_str(), text.c_str(), &runtime);
    }
};

// NaN fails both comparisons and counts as 0, as do both zeros.
int32_t Sign(double value) { return value > 0.0 ? 1 : value < 0.0 ? -1 : 0; }

// Counts divisions by ten: 120 becomes 12, then 1, which gives 3 digits. Zero has one digit.
int32_t Digits(int32_t value) {
    int32_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

// With null values the heading is still sent, without lines.
void LogVector(ModelContext* sd, const char* prefix, const char* what, const double* values) {
    const int32_t n = sd->size.states;
    TraceCollector trace{sd->runtime, Formatted("%s%s at time t=%.16g s:\n", prefix ? prefix : "", what, sd->time)};
    // With 12 states the largest index is 11 and the width 2, so index 3 is padded with one blank.
    const int32_t width = Digits(std::max(n - 1, 0));
    for (int32_t i = 0; values && i < n; ++i) {
        // the index right-aligned in as many digits as the largest index has
        const std::string index = std::string(static_cast<size_t>(width - Digits(i)), ' ') + std::to_string(i);
        trace.Add(Formatted("[%s]\t%.17g\n", index.c_str(), values[i]));
    }
    trace.Send();
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// The lower bound matters because printf treats a negative precision as if none were given and
// would print six decimals.
int32_t Decimals(int32_t decimals) { return std::clamp(decimals, 0, kMaxDecimals); }

void WriteValues(FILE* stream, const double* values, int32_t count, int32_t decimals) {
    for (int32_t i = 0; values && i < count; ++i) fprintf(stream, i == 0 ? "%.*f" : "\t%.*f", Decimals(decimals), values[i]);
}

// A group of two or more gets numbers from 0: name x with count 3 gives x0, x1 and x2. A smaller
// count, 0 included, gives the bare name.
void WriteNames(FILE* stream, const char* name, int32_t count) {
    if (count < 2) {
        fputs(TextOrEmpty(name), stream);
        return;
    }
    for (int32_t i = 0; i < count; ++i) fprintf(stream, i == 0 ? "%s%d" : "\t%s%d", TextOrEmpty(name), i);
}

// clock counts processor time, so the progress interval is not one of elapsed time. The cast comes
// first so that the multiplication is done in 64 bits.
int64_t MillisecondsOfProcess() { return static_cast<int64_t>(clock()) * 1000 / CLOCKS_PER_SEC; }

} // namespace

extern "C" {

void LogStates(ModelContext* sd, const char* prefix) { LogVector(sd, prefix, "states", sd->x.raw); }

void LogDerivatives(ModelContext* sd, const char* prefix) { LogVector(sd, prefix, "derivatives", sd->xdot.raw); }

// Sends nothing when no value differs. The step is counted from 0 by the caller and shown from 1.
void LogDiscreteChanges(ModelContext* sd, uint32_t step) {
    TraceCollector trace{
        sd->runtime,
        Formatted("Time: %.16g s: Event Iteration step %u: A discrete variable has changed its value.", sd->time,
                  step + 1)};
    for (int32_t i = 0; i < sd->size.discreteReals; ++i)
        if (sd->discreteRealsPre[i] != sd->discreteReals[i])
            trace.Add(Formatted("realData[%d]\t from %.17g to %.17g.\n", i, sd->discreteRealsPre[i], sd->discreteReals[i]));
    const int32_t *ints = sd->discreteInts.raw, *pre = sd->discreteIntsPre.raw;
    for (int32_t i = 0; i < sd->size.discreteInts; ++i)
        if (pre[i] != ints[i]) trace.Add(Formatted("intData[%d]\t from %d to %d.\n", i, pre[i], ints[i]));
    for (int32_t i = 0; i < sd->size.discreteStrings; ++i) {
        // Null and empty texts count as equal here, so a change between them is not reported.
        const char* before = TextOrEmpty(sd->discreteStringsPre[i]);
        const char* after = TextOrEmpty(sd->discreteStrings[i]);
        if (strcmp(before, after) != 0) trace.Add(Formatted("strData[%d]\t from \"%s\" to \"%s\".\n", i, before, after));
    }
    if (trace.anyLine) trace.Send();
}

void LogDummyPivoting(ModelContext* sd) {
    TraceCollector{sd->runtime, Formatted("Time: %.16g s: Dummy derivative pivoting.\n", sd->time)}.Send();
}

void LogZeroFunctionSigns(ModelContext* sd, const int32_t* flags) {
    TraceCollector trace{sd->runtime, Formatted("Time: %.16g s: Sign change of zerofunctions.", sd->time)};
    for (int32_t i = 0; flags && i < sd->size.zeroFunctions; ++i) {
        // Only a flag of exactly 1 selects a function; other nonzero values are passed over.
        if (flags[i] != 1) continue;
        const double value = sd->zeroValues.raw[i], pre = sd->zeroValuesSaved[i];
        trace.Add(Formatted("zero(%d) = %.17g\tpre_zero = %.17g, sign: %d -> %d\n", i, value, pre, Sign(pre),
                            Sign(value)));
    }
    trace.Send();
}

// Works without a stream too, as the result and the update of oldSigns do not depend on it. A
// value of -0.5 with old sign 1 returns 1 and leaves -1 in oldSigns, so the same call repeated
// returns 0.
int32_t TraceSignChanges(const double* values, double* oldSigns, int32_t count, FILE* stream, uint32_t step) {
    int32_t changed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double sign = Sign(values[i]);
        if (sign == oldSigns[i]) continue;
        changed = 1;
        if (stream)
            fprintf(stream, "Event Iteration step %u: sign_zero(%d) = %g\told_sign_zf = %g\n", step, i, sign,
                    oldSigns[i]);
        oldSigns[i] = sign;
    }
    return changed;
}

// Compares with the saved values but does not update them, so repeated calls report the same
// changes until the caller saves the new ones.
int32_t TraceDiscreteChanges(const ModelContext* sd, int32_t intCount, int32_t realCount, FILE* stream,
                             uint32_t step) {
    if (!sd) return 0;
    int32_t changed = 0;
    for (int32_t i = 0; i < std::min(intCount, sd->size.discreteInts); ++i) {
        if (sd->discreteInts.raw[i] == sd->discreteIntsPre.raw[i]) continue;
        changed = 1;
        if (stream)
            fprintf(stream, "Event Iteration step %u: z_int[%d] = %i\tpre_z_int = %i\n", step, i,
                    sd->discreteInts.raw[i], sd->discreteIntsPre.raw[i]);
    }
    for (int32_t i = 0; i < std::min(realCount, sd->size.discreteReals); ++i) {
        if (sd->discreteReals[i] == sd->discreteRealsPre[i]) continue;
        changed = 1;
        if (stream)
            fprintf(stream, "Event Iteration step %u: z_real[%d] = %.12f\tpre_z_real = %.12f\n", step, i,
                    sd->discreteReals[i], sd->discreteRealsPre[i]);
    }
    return changed;
}

void TraceProgress(int64_t* lastMilliseconds, double time, double stopTime, int32_t force) {
    const int64_t now = MillisecondsOfProcess();
    // The time of the last line stays untouched on this return, so skipped calls add up: after a
    // line at 5000, a call at 6000 is still skipped and one at 6001 prints.
    if (!force && now - *lastMilliseconds <= kProgressIntervalMs) return;
    printf("%.3f / %.3f\r", time, stopTime);
    // The line ends in a carriage return, so that the next one overwrites it, and without a
    // newline it could stay in the buffer.
    fflush(stdout);
    *lastMilliseconds = now;
}

// The index is counted from 0 and shown from 1: "run.csv" with index 2 becomes "run3.csv". A
// negative index adds no number.
void ResultFileName(char name[VEK_RESULT_FILE_NAME_CAPACITY], const char* baseName, int32_t index) {
    constexpr size_t capacity = VEK_RESULT_FILE_NAME_CAPACITY;
    if (!baseName) {
        if (index < 0)
            snprintf(name, capacity, "outputs.txt");
        else
            snprintf(name, capacity, "outputs%lld.txt", static_cast<long long>(index) + 1);
        return;
    }
    std::string copied(baseName, strnlen(baseName, capacity - 1));
    if (index >= 0) {
        const std::string number = std::to_string(static_cast<long long>(index) + 1);
        const size_t dot = copied.rfind('.');
        const size_t slash = copied.find_last_of("\\/");
        // A dot before the last separator belongs to a directory: "out.d/run" has no extension,
        // and index 2 gives "out.d/run3".
        const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string tail = extension ? copied.substr(dot) : std::string();
        const std::string stem = extension ? copied.substr(0, dot) : copied;
        // Too long for the number: it overwrites the end of the stem so that the name ends at 259 characters.
        const size_t room = capacity - 1 - std::min(capacity - 1, number.size() + tail.size());
        copied = stem.substr(0, std::min(stem.size(), room)) + number + tail;
        copied.resize(std::min(copied.size(), capacity - 1));
    }
    memcpy(name, copied.c_str(), copied.size() + 1);
}

void WriteResultHeader(FILE* stream, const OutputInfo* outputs, int32_t count) {
    if (!stream) return;
    fputs("t [s]", stream);
    for (int32_t i = 0; outputs && i < count; ++i)
        fprintf(stream, "\t%s [%s]", TextOrEmpty(outputs[i].name), TextOrEmpty(outputs[i].unit));
    fputs("\n", stream);
}

void WriteResultRow(FILE* stream, const OutputInfo* outputs, const ModelContext* sd, int32_t count,
                    int32_t timeDecimals, int32_t realDecimals) {
    if (!stream || !outputs || !sd) return;
    fprintf(stream, "%.*f", Decimals(timeDecimals), sd->time);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = outputs[i].index;
        switch (outputs[i].type) {
        case kOutputInteger:
            if (k >= 0 && k < sd->size.intOutputs) fprintf(stream, "\t%d", sd->intOutputs[k]);
            break;
        case kOutputReal:
            if (k >= 0 && k < sd->size.realOutputs)
                fprintf(stream, "\t%.*f", Decimals(realDecimals), sd->realOutputs.raw[k]);
            break;
        case kOutputString:
            if (k >= 0 && k < sd->size.stringOutputs) fprintf(stream, "\t%s", TextOrEmpty(sd->stringOutputs[k]));
            break;
        default: break;
        }
    }
    fputs("\n", stream);
}

void WriteRealRow(FILE* stream, const double* first, int32_t firstCount, int32_t firstDecimals, const double* second,
                  int32_t secondCount, int32_t secondDecimals, const double* third, int32_t thirdCount,
                  int32_t thirdDecimals) {
    if (!stream) return;
    WriteValues(stream, first, firstCount, firstDecimals);
    for (auto [values, count, decimals] : {std::tuple{second, secondCount, secondDecimals},
                                           std::tuple{third, thirdCount, thirdDecimals}}) {
        // An absent group drops its tab as well, so no empty column appears. One value 0.5 with
        // two decimals, then 1 and 2 with one decimal and an empty third group give 0.50, 1.0 and
        // 2.0.
        if (count <= 0) continue;
        fputs("\t", stream);
        WriteValues(stream, values, count, decimals);
    }
    fputs("\n", stream);
}

void WriteNameHeader(FILE* stream, const char* first, int32_t firstCount, const char* second, int32_t secondCount,
                     const char* third, int32_t thirdCount) {
    if (!stream) return;
    WriteNames(stream, first, firstCount);
    for (auto [name, count] : {std::pair{second, secondCount}, std::pair{third, thirdCount}}) {
        // The same rule as in WriteRealRow, so that equal counts give equal columns.
        if (count <= 0) continue;
        fputs("\t", stream);
        WriteNames(stream, name, count);
    }
    fputs("\n", stream);
}

} // extern "C"
