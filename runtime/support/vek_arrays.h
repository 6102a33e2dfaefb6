/* Multi-dimensional arrays of model code: the descriptor, flat indexing, element access,
 * constructors, shape views, casts, assignment of arrays and string variables, and range arrays.
 * Sizes, storage and texts come from the caller's WorkspacePools set; a descriptor owns nothing. */
#ifndef VEK_ARRAYS_H
#define VEK_ARRAYS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "vek_runtime_record.h"
#include "vek_types.h"
#include "vek_workspace_pools.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Value types of a descriptor. */
enum { VEK_ARRAY_INT = 0, VEK_ARRAY_REAL = 1, VEK_ARRAY_STRING = 2 };

typedef struct ArrayDescriptor {
    int32_t ndims;
    int32_t* dims;      /* ndims sizes, outermost first */
    char** strValues;
    VEK_int* intValues;
    VEK_real* realValues;
    int32_t valueType;  /* VEK_ARRAY_INT, VEK_ARRAY_REAL or VEK_ARRAY_STRING */
} ArrayDescriptor;

/* A violated precondition of the array library or the text built-ins: a failed error-level assert on rec
 * (without a record: on the current instance). Returns when the record's switches let the assert return. */
int32_t RuntimeCheck(int32_t condition, const char* message, RuntimeRecord* rec);

/* Flat index and element access. Indices are 0-based flat positions in row-major order. */
int32_t ArrayIndex(const ArrayDescriptor* array, const char* types, ...);
VEK_int GetIntFromArray(const ArrayDescriptor* array, int32_t index);
VEK_real GetRealFromArray(const ArrayDescriptor* array, int32_t index);
char* GetStrFromArray(const ArrayDescriptor* array, int32_t index);
/* The storage of a one-dimensional real array of at least n elements, for reading elements 0 .. n - 1
 * directly (what GetRealFromArray gives for them); null for any other array. */
const VEK_real* RealVectorElements(const ArrayDescriptor* array, int32_t n);
VEK_int GetIntFromMatrix(ArrayDescriptor array, int32_t i, int32_t j);
VEK_real GetRealFromMatrix(ArrayDescriptor array, int32_t i, int32_t j);
void SetIntInArray(RuntimeRecord* rec, ArrayDescriptor* array, int32_t index, VEK_int value);
void SetRealInArray(RuntimeRecord* rec, ArrayDescriptor* array, int32_t index, VEK_real value);
void SetStrInArray(RuntimeRecord* rec, ArrayDescriptor* array, int32_t index, char* text);

/* Small operations. */
int32_t ArrayElementCount(const ArrayDescriptor* array);
int32_t ArraySameShape(const ArrayDescriptor* a, const ArrayDescriptor* b);
void ArrayClearStorage(ArrayDescriptor* array);
void ArrayAllocStorage(WorkspacePools* pools, ArrayDescriptor* array, int32_t type, int32_t n);
int32_t PointerIndexOf(const void* base, int32_t n, const void* address);

/* Constructors (sizes... are ndims int arguments). */
ArrayDescriptor IntArrayNew(WorkspacePools* pools, int32_t ndims, ...);
ArrayDescriptor RealArrayNew(WorkspacePools* pools, int32_t ndims, ...);
ArrayDescriptor IntArrayFromValues(WorkspacePools* pools, int32_t n, ...);
ArrayDescriptor RealArrayFromValues(WorkspacePools* pools, int32_t n, ...);
ArrayDescriptor IntArrayFromScalar(WorkspacePools* pools, VEK_int value);
ArrayDescriptor RealArrayFromScalar(WorkspacePools* pools, VEK_real value);
ArrayDescriptor IntScalarPromote(WorkspacePools* pools, VEK_int value, int32_t n);
ArrayDescriptor RealScalarPromote(WorkspacePools* pools, VEK_real value, int32_t n);
ArrayDescriptor IntArrayFromPointers(WorkspacePools* pools, VEK_int* const* values, int32_t ndims, ...);
ArrayDescriptor RealArrayFromPointers(WorkspacePools* pools, VEK_real* const* values, int32_t ndims, ...);
ArrayDescriptor IntArrayFill(WorkspacePools* pools, VEK_int value, int32_t ndims, ...);
ArrayDescriptor RealArrayFill(WorkspacePools* pools, VEK_real value, int32_t ndims, ...);
ArrayDescriptor StrArrayFill(WorkspacePools* pools, const char* text, int32_t ndims, ...);
ArrayDescriptor IntArrayFillArray(WorkspacePools* pools, const ArrayDescriptor* element, int32_t ndims, ...);
ArrayDescriptor RealArrayFillArray(WorkspacePools* pools, const ArrayDescriptor* element, int32_t ndims, ...);
ArrayDescriptor IntArrayShapeV(WorkspacePools* pools, int32_t ndims, va_list sizes);
ArrayDescriptor RealArrayShapeV(WorkspacePools* pools, int32_t ndims, va_list sizes);
ArrayDescriptor StrArrayShapeV(WorkspacePools* pools, int32_t ndims, va_list sizes);
ArrayDescriptor IntArrayShapeAppendV(WorkspacePools* pools, int32_t ndims, int32_t lastSize, va_list sizes);
ArrayDescriptor RealArrayShapeAppendV(WorkspacePools* pools, int32_t ndims, int32_t lastSize, va_list sizes);
ArrayDescriptor ArrayLike(WorkspacePools* pools, const ArrayDescriptor* array);
ArrayDescriptor ArrayToVector(WorkspacePools* pools, const ArrayDescriptor* array);
ArrayDescriptor ArraySizes(WorkspacePools* pools, const ArrayDescriptor* array);

/* Shape views and casts. */
ArrayDescriptor ArrayPromote(WorkspacePools* pools, const ArrayDescriptor* array, int32_t n);
ArrayDescriptor CastArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* array, int32_t type);

/* Assignment and strings. */
void ArrayAssign(WorkspacePools* pools, RuntimeRecord* rec, ArrayDescriptor* target, const ArrayDescriptor* source);
void StringAssignCopy(WorkspacePools* pools, char** slot, const char* text);
void AssignStringVariable(WorkspacePools* pools, char** slot, const char* text, char** buffers,
                          size_t* capacities, int32_t index);
char* StringNewEmpty(WorkspacePools* pools, char** slot, int32_t n);
void StringVariableReserve(WorkspacePools* pools, char** slot, int32_t n, size_t* capacities, int32_t index);

/* Ranges. */
ArrayDescriptor IntRangeArray(RuntimeRecord* rec, WorkspacePools* pools, VEK_int start, VEK_int step, VEK_int stop);
ArrayDescriptor RealRangeArray(RuntimeRecord* rec, WorkspacePools* pools, VEK_real start, VEK_real step,
                               VEK_real stop);
ArrayDescriptor LinspaceArray(RuntimeRecord* rec, WorkspacePools* pools, VEK_real x1, VEK_real x2, int32_t n);

#ifdef __cplusplus
}

namespace vek {
// Element count in 64 bits (the product of the sizes; 1 without sizes). Negative when a size is negative.
int64_t ElementCount64(const ArrayDescriptor* array);
// Number of elements that storage of this descriptor can be read at: 0 for a negative or missing count.
int64_t ReadableCount(const ArrayDescriptor* array);
// A one-dimensional array of n elements (negative n: none), zero-filled storage of its type.
ArrayDescriptor NewVector(WorkspacePools* pools, int32_t type, int32_t n);
// Whether the storage of the descriptor's value type is present.
bool HasStorage(const ArrayDescriptor* array);
// A one-dimensional descriptor of size 0 without storage: the result of an operation refused by a check.
ArrayDescriptor EmptyArray(WorkspacePools* pools, int32_t type);
// Copy of sizes into a new pool array (null for no sizes).
int32_t* CopySizes(WorkspacePools* pools, const int32_t* dims, int32_t ndims);
// Storage of the descriptor's type for count elements (count clipped to the 32-bit pool interface).
void AllocateStorage(WorkspacePools* pools, ArrayDescriptor* array, int64_t count);
// Truncation towards zero; NaN, infinities and values outside the 32-bit range give INT32_MIN.
VEK_int TruncateToInt(double value);
// A text of length + 1 bytes from the character pool (lengths in 64 bits).
char* AllocateText(WorkspacePools* pools, size_t length);
} // namespace vek
#endif

#endif
