/* Text built-ins of model code: numbers and Booleans as text, concatenation, resource paths,
 * trace lines and arrays as text. Results are new texts in the caller's pools (character pool). */
#ifndef VEK_TEXT_FORMAT_H
#define VEK_TEXT_FORMAT_H

#include <stdint.h>

#include "vek_arrays.h"
#include "vek_runtime_record.h"
#include "vek_workspace_pools.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEK_NUMBER_TEXT_LIMIT 50     /* widths and precisions must stay below this */
#define VEK_FORMATTED_REAL_LIMIT 100 /* a formatted real must stay shorter than this */
#define VEK_ARRAY_TEXT_CAPACITY 1024 /* characters of an array text, terminator included */
#define VEK_TRACE_LINE_CAPACITY 10000
#define VEK_TRACE_ARGUMENT_LIMIT 98  /* longer trace arguments are left out */
#define VEK_RESOURCE_PREFIX "fmu://resources/"

char* StringConcat(WorkspacePools* pools, const char* a, const char* b);
char* IntToString(RuntimeRecord* rec, WorkspacePools* pools, VEK_int value, int32_t leftJustify, int32_t width,
                  int32_t precision);
char* RealToString(RuntimeRecord* rec, WorkspacePools* pools, VEK_real value, int32_t leftJustify, int32_t width,
                   int32_t precision);
/* specification: what follows '%' in a printf conversion of one double, e.g. "10.3f" or "-.4e"
 * (flags "-+ #0", width, precision, an optional 'l', one of "eEfFgGaA"); anything else is refused. */
char* RealToStringFormat(RuntimeRecord* rec, WorkspacePools* pools, VEK_real value, const char* specification);
char* BooleanToString(RuntimeRecord* rec, WorkspacePools* pools, int32_t value, int32_t leftJustify, int32_t width);
/* format is the model code's own literal; the text is cut at the format's length + 1024 characters. */
char* FormatToString(void* ignored, WorkspacePools* pools, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
int32_t Trace(int16_t enabled, RuntimeRecord* rec, const char* a, const char* b, const char* c, int32_t count,
              int16_t formatted, ...);

char* ArrayToString(void* ignored, WorkspacePools* pools, const ArrayDescriptor* array);
char* ArrayValuesToString(ArrayDescriptor array, char** slot, WorkspacePools* pools);
char* IntValuesToString(const VEK_int* values, int32_t count, char** slot, WorkspacePools* pools);
char* RealValuesToString(const VEK_real* values, int32_t count, char** slot, WorkspacePools* pools);

#ifdef __cplusplus
}
#endif

#endif
