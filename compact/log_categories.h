// The categories of the compact runtime's messages to the master, as its model descriptions declare them.
// Only "log" lines wait for debug logging (which fmi2SetDebugLogging switches on for any list of categories);
// the others always reach the master.
#pragma once

struct LogCategory {
    const char* name;
    const char* description;  // one line, for the model description
};

enum LogCategoryIndex { kLogTrace, kLogWarning, kLogError, kLogDiscard, kLogCategoryCount };

inline constexpr LogCategory kLogCategories[kLogCategoryCount] = {
    {"log", "Trace of the FMI calls with the values set and read; only while debug logging is on"},
    {"warning", "Warnings of the model's evaluation and of calls the library does not support; always logged"},
    {"error", "Errors: refused calls, failed evaluations and failed steps; always logged"},
    {"discard", "Status queries the library has no answer for; always logged"},
};

inline constexpr const char* kTraceCategory = kLogCategories[kLogTrace].name;
inline constexpr const char* kWarningCategory = kLogCategories[kLogWarning].name;
inline constexpr const char* kErrorCategory = kLogCategories[kLogError].name;
inline constexpr const char* kDiscardCategory = kLogCategories[kLogDiscard].name;
