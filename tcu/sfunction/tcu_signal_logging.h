// Logging of the signals gear_ratio and flag_shift through the host's signal repository (queues) and
// its logging to file (accessors). The four handles live in rtdw; the step writes through the model
// record's log hook.
#pragma once

#include <cstdint>

#include "simhost/simstruct.h"
#include "tcu_records.h"

namespace tcu {

void setupSignalLogging(TcuModelRecord& model, TcuStates& rtdw);
// Ends the queues and releases the accessors that exist, then clears the handles: a second clean-up
// does nothing.
void cleanupSignalLogging(TcuModelRecord& model, TcuStates& rtdw);

// The log hook of the step; context is the block's TcuInstance.
void writeLoggedSignal(void* context, TcuLoggedSignal signal, const void* value);

// The root model's current time of the task that runs the given top-model task id; the time of task 0
// when the id or its task lies outside the host's tables, 0 when the host keeps no task times.
double rootTaskTime(const SimStruct* S, std::int32_t topTaskId);

}  // namespace tcu
