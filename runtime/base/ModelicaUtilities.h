/* The utility interface through which table, string and MAT-file code reports
 * errors, warnings and messages and obtains result strings. The common runtime
 * implements it; errors never return to their caller. */
#ifndef QORVA_MODELICA_UTILITIES_H
#define QORVA_MODELICA_UTILITIES_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MODELICA_NORETURN __attribute__((noreturn))
#define MODELICA_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MODELICA_NORETURN
#define MODELICA_FORMAT(fmt, args)
#endif

void ModelicaMessage(const char* string);
void ModelicaFormatMessage(const char* string, ...) MODELICA_FORMAT(1, 2);
void ModelicaVFormatMessage(const char* string, va_list args);

void ModelicaWarning(const char* string);
void ModelicaFormatWarning(const char* string, ...) MODELICA_FORMAT(1, 2);
void ModelicaVFormatWarning(const char* string, va_list args);

MODELICA_NORETURN void ModelicaError(const char* string);
MODELICA_NORETURN void ModelicaFormatError(const char* string, ...) MODELICA_FORMAT(1, 2);
MODELICA_NORETURN void ModelicaVFormatError(const char* string, va_list args);

char* ModelicaAllocateString(size_t length);
char* ModelicaAllocateStringWithErrorReturn(size_t length);

#ifdef __cplusplus
}
#endif

#endif
