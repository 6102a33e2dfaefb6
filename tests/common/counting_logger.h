// A master-side logger for tests: formats each message as a master would and keeps it, per instance
// environment, so that tests can count and inspect what an instance reported.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "fmi2/fmi2.h"

struct LoggedMessage {
    std::string instanceName;
    fmi2Status status;
    std::string category;
    std::string message;
};

struct MessageLog {
    std::vector<LoggedMessage> messages;

    // Messages whose text contains part.
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const LoggedMessage& m : messages)
            if (m.message.find(part) != std::string::npos) ++n;
        return n;
    }
    bool Has(const std::string& part) const { return Count(part) > 0; }
    void Clear() { messages.clear(); }
    // Every message, one a line (for failure output).
    std::string Text() const {
        std::string text;
        for (const LoggedMessage& m : messages) text += m.category + ": " + m.message + "\n";
        return text;
    }
};

// fmi2CallbackLogger; componentEnvironment must point to a MessageLog.
inline void CountingLogger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                           fmi2String category, fmi2String message, ...) {
    char text[65536] = "";
    if (message) {
        va_list args;
        va_start(args, message);
        vsnprintf(text, sizeof text, message, args);
        va_end(args);
    }
    static_cast<MessageLog*>(environment)->messages.push_back(
        {instanceName ? instanceName : "", status, category ? category : "", text});
}

// Callback functions that log into log.
inline fmi2CallbackFunctions CountingCallbacks(MessageLog& log) {
    return fmi2CallbackFunctions{CountingLogger, nullptr, nullptr, nullptr, &log};
}
