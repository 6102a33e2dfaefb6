// The Modelica utility module's further services. The start time is the running instance's own, never that
// of whichever instance was set up last in the process.
#include "vek_modelica_services.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vek_fmi2_component.h"
#include "vek_runtime_record.h"

extern "C" {

double ModelicaStartTime(void) {
    const RuntimeRecord* record = CurrentRuntimeRecord();
    const ComponentRecord* component = record ? record->component : nullptr;
    return component && component->slave ? component->slave->settings.tStart : 0.0;
}

int ModelicaServicesPresent(void) { return 1; }

void ModelicaNoOperation(void) {}

void* ModelicaCopyBytes(void* destination, const void* source, size_t count) {
    if (destination && source && count > 0) memmove(destination, source, count);
    return destination;
}

int ModelicaFormatAllocated(char** out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = ModelicaVFormatAllocated(out, format, args);
    va_end(args);
    return count;
}

int ModelicaVFormatAllocated(char** out, const char* format, va_list args) {
    if (!out || !format) return -1;
    va_list measuring;
    va_copy(measuring, args);
    const int length = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) return -1;
    *out = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!*out) return -1;
    return vsnprintf(*out, static_cast<size_t>(length) + 1, format, args);
}

} // extern "C"
