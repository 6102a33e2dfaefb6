/* Operations on whole arrays: element-wise arithmetic, scalar functions, reductions, matrix and vector
 * functions, concatenation, stacking and comparison. Results take new storage from the caller's pools. */
#ifndef VEK_ARRAY_OPERATIONS_H
#define VEK_ARRAY_OPERATIONS_H

#include "vek_arrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Element-wise operation codes. */
enum { VEK_OP_ADD = 1, VEK_OP_SUBTRACT = 2, VEK_OP_MULTIPLY = 3, VEK_OP_DIVIDE = 4, VEK_OP_POWER = 5 };
/* Comparison operator codes. */
enum { VEK_CMP_EQUAL = 1, VEK_CMP_NOT_EQUAL = 2, VEK_CMP_GREATER = 3, VEK_CMP_LESS = 4, VEK_CMP_GREATER_EQUAL = 5,
       /* The codes run from 1 to 7 without a gap, so 0 stands for no operator. */
       VEK_CMP_LESS_EQUAL = 6, VEK_CMP_UNKNOWN = 7 };

/* The const on the operands covers the descriptors, not the elements their pointers lead to. op is
   a plain int32_t, so the compiler also accepts an integer that is none of the VEK_OP codes. */
ArrayDescriptor ArrayElementwise(RuntimeRecord* rec, WorkspacePools* pools, int32_t op, const ArrayDescriptor* a,
                                 const ArrayDescriptor* b);
/* Takes the descriptors by value and op last, unlike ArrayElementwise. Copying a descriptor copies
   its pointers but no elements, so both copies refer to the same data. */
ArrayDescriptor ArrayElementwiseOp(RuntimeRecord* rec, WorkspacePools* pools, ArrayDescriptor a, ArrayDescriptor b,
                                   int32_t op);
ArrayDescriptor ArrayAdd(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, const ArrayDescriptor* b);
ArrayDescriptor ArraySubtract(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                              const ArrayDescriptor* b);
/* There is no return value to test and no pools argument: the caller gets neither an array nor a
   status back. */
void ArrayAddSubCheck(RuntimeRecord* rec, int32_t op, const ArrayDescriptor* a, const ArrayDescriptor* b);

/* Operand order changes the value for subtraction, division and power: with an element 6 and s =
   2, 6 - 2 is 4 but 2 - 6 is -4. Addition and multiplication give the same value either way. */
ArrayDescriptor ArrayIntScalarOp(RuntimeRecord* rec, WorkspacePools* pools, int32_t op, const ArrayDescriptor* a,
                                 VEK_int s, int32_t scalarFirst);
/* s is a VEK_real here, so an integer argument is converted at the call. C linkage allows no
   overloads, hence separate names for the integer and real forms. */
ArrayDescriptor ArrayRealScalarOp(RuntimeRecord* rec, WorkspacePools* pools, int32_t op, const ArrayDescriptor* a,
                                  VEK_real s, int32_t scalarFirst);
ArrayDescriptor ArrayMulIntScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_int s);
ArrayDescriptor ArrayDivIntScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_int s);
ArrayDescriptor ArrayMulScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_real s);
ArrayDescriptor ArrayDivScalar(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, VEK_real s);

ArrayDescriptor ApplyScalarFuncOnArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                                       int32_t code);
ArrayDescriptor ArrayNegate(WorkspacePools* pools, const ArrayDescriptor* a);

/* Reductions. Minimum and maximum of an empty array are refused with a check on the current instance. */
VEK_int IntArrayMin(ArrayDescriptor a);
/* The descriptor is copied, its elements are not. Where an array may be empty, test its element
   count before asking for a minimum or maximum, because no element exists that could be the
   answer. */
VEK_real RealArrayMin(ArrayDescriptor a);
VEK_int IntArrayMax(ArrayDescriptor a);
VEK_real RealArrayMax(ArrayDescriptor a);
VEK_int IntArraySum(ArrayDescriptor a);
VEK_real RealArraySum(ArrayDescriptor a);
VEK_int IntArrayProduct(ArrayDescriptor a);
VEK_real RealArrayProduct(ArrayDescriptor a);
VEK_int IntArrayScalar(RuntimeRecord* rec, ArrayDescriptor a);
VEK_real RealArrayScalar(RuntimeRecord* rec, ArrayDescriptor a);

/* Matrix and vector functions. */
ArrayDescriptor MatrixMultiply(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                               const ArrayDescriptor* b);
ArrayDescriptor MatrixTimesVector(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                                  const ArrayDescriptor* v);
ArrayDescriptor VectorTimesMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v,
                                  const ArrayDescriptor* a);
VEK_real ScalarProduct(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a, const ArrayDescriptor* b);
ArrayDescriptor OuterProduct(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                             const ArrayDescriptor* b);
ArrayDescriptor ArrayCross(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a,
                           const ArrayDescriptor* b);
ArrayDescriptor SkewMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v);
ArrayDescriptor SymmetricMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a);
ArrayDescriptor TransposeArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a);
/* Takes a descriptor it may modify and returns a pointer, whereas TransposeArray has a const
   operand and returns a descriptor by value. */
ArrayDescriptor* TransposeInPlace(RuntimeRecord* rec, WorkspacePools* pools, ArrayDescriptor* a);
ArrayDescriptor IntIdentityMatrix(WorkspacePools* pools, int32_t n);
ArrayDescriptor IntDiagonalMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v);
ArrayDescriptor RealDiagonalMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* v);
ArrayDescriptor ArrayToMatrix(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* a);

/* Concatenation, stacking, comparison (the arrays follow as count pointers to ArrayDescriptor). */
ArrayDescriptor ArrayCat(RuntimeRecord* rec, WorkspacePools* pools, int32_t dimension, int32_t count, ...);
/* The compiler does not check the trailing arguments: pass exactly count pointers, not descriptors
   by value. Reading more arguments than were passed, or as another type, is undefined. */
ArrayDescriptor ArrayFromArrays(RuntimeRecord* rec, WorkspacePools* pools, int32_t count, ...);
int32_t ArrayCompare(RuntimeRecord* rec, const ArrayDescriptor* a, const ArrayDescriptor* b, int32_t op);

#ifdef __cplusplus
}
#endif

#endif
