#include "simulation_status.h"

#include <cstdio>
#include <cstring>

#include "library_dimensions.h"

std::int32_t simulationStatus = kStatusOk;
char messageBuffer[kMessageBufferSize] = "";
char failureDetail[kMessageBufferSize] = "";

void clearSimulationStatus() {
    simulationStatus = kStatusOk;
    messageBuffer[0] = '\0';
    failureDetail[0] = '\0';
}

namespace {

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

void reportTermination(double t, int terminate, const char* text) {
    char time[64];
    formatTime(time, sizeof time, t);
    const char* format = terminate ? "Simulation terminated at t=%s: %s\n" : "Error at t=%s: %s\n";
    std::snprintf(messageBuffer, sizeof messageBuffer, format, time, text ? text : "");
    simulationStatus = terminate ? kStatusTerminate : kStatusError;
}

void reportTerminationOver(double t, int terminate, const char* text) {
    if (simulationStatus > kStatusOk && messageBuffer[0] != '\0')
        std::snprintf(failureDetail, sizeof failureDetail, "%s", messageBuffer);
    reportTermination(t, terminate, text);
}
