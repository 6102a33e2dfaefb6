/* Further services of the Modelica utility module that a model's code may call; nothing in the libraries does.
 * Like the ModelicaUtilities functions they act on the instance whose model code runs on this thread. */
#ifndef VEK_MODELICA_SERVICES_H
#define VEK_MODELICA_SERVICES_H

#include <stdarg.h>
#include <stddef.h>

#include "ModelicaUtilities.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The start time of the running instance's experiment (its settings' tStart); 0 outside model code. */
double ModelicaStartTime(void);
/* Always 1: the services are present. */
int ModelicaServicesPresent(void);
/* Does nothing. */
void ModelicaNoOperation(void);
/* Copies count bytes (overlapping ranges allowed); returns destination. Null pointers copy nothing. */
void* ModelicaCopyBytes(void* destination, const void* source, size_t count);
/* Formats into a new buffer from malloc (released with free) stored in *out: the character count, or -1 when
 * out or format is null, the text cannot be measured (*out untouched) or the buffer cannot be had (*out null). */
int ModelicaFormatAllocated(char** out, const char* format, ...) MODELICA_FORMAT(2, 3);
int ModelicaVFormatAllocated(char** out, const char* format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
