// The functions through which model code assembles assertion messages and indexed warnings into the
// current instance's message buffer, reached through one constant table.
#pragma once

#include <cstdint>

struct MessageCallbackTable {
    void (*formatAssertMessage)(const char* textTemplate, ...);
    char* (*integerToText)(std::int32_t value);
    char* (*realToText)(double value);
    char* (*copyText)(const char* text);
    char* (*booleanToText)(std::int32_t value);
    void (*reportIndexedWarning)(std::int32_t index, const char* name, const char* text);
};

extern const MessageCallbackTable* const messageCallbacks;

// Longest message that an assertion can leave, in characters.
constexpr int kAssertMessageLimit = 1000;

// Markers "%N" (an optional '-' after the '%' is ignored) are replaced by the N-th text argument; every
// argument text up to the highest N is taken and freed. Sets the status to error.
void formatAssertMessage(const char* textTemplate, ...);
// New heap texts (std::malloc); null when the heap is exhausted.
char* integerToText(std::int32_t value);
char* realToText(double value);
char* copyText(const char* text);
char* booleanToText(std::int32_t value);
// "name[index]: text\n" into the message buffer; sets the status to warning.
void reportIndexedWarning(std::int32_t index, const char* name, const char* text);
