// The outcome of a model evaluation: a status code and the text that goes with it. Every instance has its
// own (CoSimInstance::status). The integrator, the event iteration, the message callbacks of the model code
// and the model hooks have no instance parameter (their signatures are fixed by the model interface), so
// they report into the current status: the one of the instance whose call runs on this thread, made current
// by a StatusScope at each entry into model code and restored when that entry returns. Instances in other
// threads, or earlier and later calls in this one, never see it. While code of the master's runs inside a call (a
// callback, master_call.h), none is current, so that a long jump out of it leaves none current, as outside every
// call.
#pragma once

#include <cstdint>

constexpr std::int32_t kStatusOk = 0;
constexpr std::int32_t kStatusError = 1;
constexpr std::int32_t kStatusTerminate = 2;
constexpr std::int32_t kStatusWarning = -1;

constexpr int kMessageBufferSize = 10016;

struct SimulationStatus {
    std::int32_t code;
    // The text that goes with the code: the last error, termination or warning message.
    char message[kMessageBufferSize];
    // A specific failure text that a caller's generic report replaced; logged before it.
    char failureDetail[kMessageBufferSize];
};

// The status of the instance whose call runs on this thread. Outside any instance's call (only where a
// test drives the runtime's parts directly) it is a record of this thread's own.
SimulationStatus& currentStatus();

// Makes `status` (null: none) current on this thread; returns the one current before.
SimulationStatus* exchangeCurrentStatus(SimulationStatus* status);

// Makes `status` current on this thread for the life of the scope; the one current before comes back at
// its end, so calls nested through a master's callback keep their own.
class StatusScope {
public:
    explicit StatusScope(SimulationStatus& status);
    ~StatusScope();
    StatusScope(const StatusScope&) = delete;
    StatusScope& operator=(const StatusScope&) = delete;

private:
    SimulationStatus* previous_;
};

// Clears the current status: code, message and failure detail.
void clearSimulationStatus();

// Records a failure at time t in the current status: terminate nonzero asks the master to stop, zero is an
// error.
void reportTermination(double t, int terminate, const char* text);

// The same for a caller's generic text over a failure recorded below it: the specific text is kept as the
// failure detail, so that the log shows it before the generic one.
void reportTerminationOver(double t, int terminate, const char* text);

// A value counts as finite when subtracting it from itself gives zero.
inline bool isFiniteValue(double value) { return value - value == 0.0; }
