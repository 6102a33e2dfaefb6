#include "simulation_status.h"

#include <cstdio>
#include <cstring>

#include "library_dimensions.h"

namespace {

// The current status of this thread. Thread storage, not static: each thread that runs an instance's call
// has its own pointer, and the record it points to belongs to that instance.
thread_local SimulationStatus* tCurrentStatus = nullptr;
// Where reports go on a thread outside any instance's call; no instance's call ever reads it.
thread_local SimulationStatus tUnattachedStatus{};

// The time as "%20.16e", its exponent widened to the library's number of digits.
void formatTime(char* out, size_t size, double t) {
    char text[48];
    std::snprintf(text, sizeof text, "%20.16e", t);
    char* exponent = std::strpbrk(text, "eE");
    const size_t digits = exponent ? std::strlen(exponent + 2) : 0;
    if (!exponent || digits >= size_t(kDimensions.exponentDigits)) {
        std::snprintf(out, size, "%s", text);
        return;
    }
    const int signEnd = int(exponent - text) + 2;
    std::snprintf(out, size, "%.*s%0*d%s", signEnd, text, int(kDimensions.exponentDigits - digits), 0, exponent + 2);
}

}  // namespace

SimulationStatus& currentStatus() { return tCurrentStatus ? *tCurrentStatus : tUnattachedStatus; }

SimulationStatus* exchangeCurrentStatus(SimulationStatus* status) {
    SimulationStatus* const previous = tCurrentStatus;
    tCurrentStatus = status;
    return previous;
}

StatusScope::StatusScope(SimulationStatus& status) : previous_(exchangeCurrentStatus(&status)) {}

StatusScope::~StatusScope() { exchangeCurrentStatus(previous_); }

void clearSimulationStatus() {
    SimulationStatus& status = currentStatus();
    status.code = kStatusOk;
    status.message[0] = '\0';
    status.failureDetail[0] = '\0';
}

void reportTermination(double t, int terminate, const char* text) {
    char time[64];
    formatTime(time, sizeof time, t);
    const char* format = terminate ? "Simulation terminated at t=%s: %s\n" : "Error at t=%s: %s\n";
    SimulationStatus& status = currentStatus();
    std::snprintf(status.message, sizeof status.message, format, time, text ? text : "");
    status.code = terminate ? kStatusTerminate : kStatusError;
}

void reportTerminationOver(double t, int terminate, const char* text) {
    SimulationStatus& status = currentStatus();
    if (status.code > kStatusOk && status.message[0] != '\0')
        std::snprintf(status.failureDetail, sizeof status.failureDetail, "%s", status.message);
    reportTermination(t, terminate, text);
}
