/* Element types of the common runtime's models and support library. */
#ifndef VEK_TYPES_H
#define VEK_TYPES_H

#include <stdint.h>

typedef int32_t VEK_int;
typedef double VEK_real;
typedef char VEK_char;

#endif
