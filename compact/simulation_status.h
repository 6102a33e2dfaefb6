// The library-wide outcome of the last model evaluation: a status code and the text that goes with it.
// The drivers clear it when they start, so a failure left by one instance never fails another.
#pragma once

#include <cstdint>

constexpr std::int32_t kStatusOk = 0;
constexpr std::int32_t kStatusError = 1;
constexpr std::int32_t kStatusTerminate = 2;
constexpr std::int32_t kStatusWarning = -1;

constexpr int kMessageBufferSize = 10016;

extern std::int32_t simulationStatus;
extern char messageBuffer[kMessageBufferSize];

void clearSimulationStatus();

// Records a failure at time t: terminate nonzero asks the master to stop, zero is an error.
void reportTermination(double t, int terminate, const char* text);

// The same for a caller's generic text over a failure recorded below it: the specific text is kept in
// failureDetail, so that the log shows it before the generic one.
void reportTerminationOver(double t, int terminate, const char* text);
extern char failureDetail[kMessageBufferSize];

// A value counts as finite when subtracting it from itself gives zero.
inline bool isFiniteValue(double value) { return value - value == 0.0; }
