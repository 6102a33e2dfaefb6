/* Sub-arrays of model code: reading a part of an array (a[2, 2:4], b[:, {4, 1}]) and assigning an
 * array to such a part. Subscripts come as a variadic list of kind codes with their operands, closed by
 * VEK_SUBSCRIPT_END; one subscript per dimension from the outermost on, dimensions after the last subscript
 * are taken whole. Result sizes, storage and the parsed subscripts come from the caller's WorkspacePools set. */
#ifndef VEK_SUBARRAYS_H
#define VEK_SUBARRAYS_H

#include "vek_arrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Subscript kinds and their operands (int32 unless stated). Indices are 1-based. */
enum {
    VEK_SUBSCRIPT_INDEX = 1,      /* index */
    VEK_SUBSCRIPT_ALL = 2,        /* (none): the whole dimension */
    VEK_SUBSCRIPT_RANGE = 3,      /* start, stop (step 1) */
    VEK_SUBSCRIPT_STEP_RANGE = 4, /* start, step, stop */
    VEK_SUBSCRIPT_VECTOR = 5,     /* const ArrayDescriptor*: a vector of integer indices */
    VEK_SUBSCRIPT_END = 6         /* (none): closes the list */
};

/* A new array holding the selected part of source (same value type; string elements are shared pointers).
 * A subscript that does not fit the source is reported through RuntimeCheck; when the check returns, the
 * result is an empty vector. */
ArrayDescriptor SubArrayFromArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* source, ...);

/* Writes value into the selected part of target: every subscript but a single index takes the next value
 * dimension, whose size must match. A violated check is reported through RuntimeCheck; when it returns,
 * nothing is written. */
void SetArrayInSubArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* value,
                        ArrayDescriptor* target, ...);

#ifdef __cplusplus
}
#endif

#endif
