// How the unit reaches its host: services, library functions, ports and the data-work element, each
// checked before use so that a host that lacks something never makes the unit dereference null.
#pragma once

#include <cstdint>
#include <optional>

#include "QORVA_DCT_AT.h"
#include "simhost/simstruct.h"
#include "tcu_records.h"

namespace tcu {

// The answer of a host service, or nothing when the host has no service function.
std::optional<int> callService(SimStruct* S, int code, int value, void* data);
bool hasServiceFunction(const SimStruct* S);

// The instance in data-work element 0, or null when the element is missing or too small.
TcuInstance* instanceOf(SimStruct* S);

TcuHostHooks hostHooks(SimStruct* S);

// Raises an error through the host's "message" and "error" functions.
void raiseHostError(const SimHostLibrary* lib, const char* id);

// Port buffers, checked against the declared width and data type.
float* singleOutput(SimStruct* S, int port);
bool gatherStepPorts(SimStruct* S, TcuStepInputs& in, TcuStepOutputs& out);

}  // namespace tcu
