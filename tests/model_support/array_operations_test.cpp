// Whole-array operations against hand-computed results, and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support_test_env.h"
#include "vek_array_operations.h"

using support_test::Instance;

namespace {

// Nothing here looks at valueType, so the caller must pass an array that holds reals. The copy
// follows flat storage order, which lets a test compare a whole array, whatever its shape, with
// one flat vector.
std::vector<double> Reals(const ArrayDescriptor& a) {
    return std::vector<double>(a.realValues, a.realValues + ArrayElementCount(&a));
}
std::vector<int> Ints(const ArrayDescriptor& a) { return std::vector<int>(a.intValues, a.intValues + ArrayElementCount(&a)); }

// Fills the matrix in flat storage order, row by row: with 2 rows and 3 columns, the fourth value
// lands at row 1, column 0. The loop is bounded by the list and not by the array, so values must
// not hold more than rows * cols entries.
ArrayDescriptor IntMatrix(WorkspacePools* pools, int rows, int cols, std::vector<int> values) {
    ArrayDescriptor a = IntArrayNew(pools, 2, rows, cols);
    for (size_t i = 0; i < values.size(); ++i) a.intValues[i] = values[i];
    return a;
}

TEST(ArrayOperations, ElementwiseAndScalar) {
    Instance in;
    ArrayDescriptor i23 = IntMatrix(&in.pools, 2, 3, {1, 2, 3, 4, 5, 6});
    ArrayDescriptor r23 = RealArrayFill(&in.pools, 0.5, 2, 2, 3);
    // An integer operand mixed with a real one gives a real result: 1 + 0.5 = 1.5. Halves are
    // exact in binary, so the sums can be compared with plain equality.
    ArrayDescriptor sum = ArrayAdd(in.rec(), &in.pools, &i23, &r23);
    EXPECT_EQ(sum.valueType, VEK_ARRAY_REAL);
    EXPECT_EQ(Reals(sum), (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5, 6.5}));
    ArrayDescriptor i32 = IntMatrix(&in.pools, 3, 2, {1, 2, 3, 4, 5, 6});
    // Both matrices hold six elements, so only a comparison of the dimensions themselves, not of
    // the element counts, can refuse this pair.
    EXPECT_TRUE(in.Fails([&] { ArrayAdd(in.rec(), &in.pools, &i23, &i32); }));
    EXPECT_NE(in.NewestMessage().find("Add of arrays needs matching arguments (size, type)"), std::string::npos);

    ArrayDescriptor a = IntArrayFromValues(&in.pools, 2, 7, -7);
    ArrayDescriptor b = IntArrayFromValues(&in.pools, 2, 2, 2);
    // Integer division truncates toward zero: 7 / 2 is 3 and -7 / 2 is -3, where rounding down
    // would give -4.
    EXPECT_EQ(Ints(ArrayElementwise(in.rec(), &in.pools, VEK_OP_DIVIDE, &a, &b)), (std::vector<int>{3, -3}));
    ArrayDescriptor p = IntArrayFromValues(&in.pools, 2, 2, 3);
    ArrayDescriptor q = IntArrayFromValues(&in.pools, 2, 3, 2);
    // 2 to the power 3 is 8 and 3 to the power 2 is 9. Swapped operands would give 9 and 8, so the
    // order is checked too.
    EXPECT_EQ(Ints(ArrayElementwise(in.rec(), &in.pools, VEK_OP_POWER, &p, &q)), (std::vector<int>{8, 9}));
    // Integer division by a zero element is refused before it happens.
    ArrayDescriptor zero = IntArrayFromValues(&in.pools, 2, 1, 0);
    // The first pair, 7 / 1, is valid and only the second divides by zero, so every divisor has to
    // be looked at. In C++ an integer division by zero is undefined behaviour, which is why the
    // refusal must come first.
    EXPECT_TRUE(in.Fails([&] { ArrayElementwise(in.rec(), &in.pools, VEK_OP_DIVIDE, &a, &zero); }));
    EXPECT_NE(in.NewestMessage().find("Integer division by zero"), std::string::npos);
    // Operands of different sizes are refused instead of reading past the shorter one.
    ArrayDescriptor three = IntArrayFromValues(&in.pools, 3, 1, 1, 1);
    // The longer array comes first: a loop bounded by its three elements would read a third
    // element from an array that has two.
    EXPECT_TRUE(in.Fails([&] { ArrayElementwise(in.rec(), &in.pools, VEK_OP_MULTIPLY, &three, &a); }));

    ArrayDescriptor ints = IntArrayFromValues(&in.pools, 3, 1, 2, 3);
    // Dividing integers by an integer scalar gives reals, so 1 / 2 stays 0.5, while the
    // multiplication below keeps the integer type.
    ArrayDescriptor halves = ArrayDivIntScalar(in.rec(), &in.pools, &ints, 2);
    EXPECT_EQ(halves.valueType, VEK_ARRAY_REAL);
    EXPECT_EQ(Reals(halves), (std::vector<double>{0.5, 1, 1.5}));
    ArrayDescriptor doubled = ArrayMulIntScalar(in.rec(), &in.pools, &ints, 2);
    EXPECT_EQ(doubled.valueType, VEK_ARRAY_INT);
    EXPECT_EQ(Ints(doubled), (std::vector<int>{2, 4, 6}));
    ArrayDescriptor one = IntArrayFromValues(&in.pools, 1, 3);
    // With the last argument set to 1 the scalar is the left operand: 2 to the power 3 is 8,
    // whereas the array element as the base would give 9.
    EXPECT_EQ(Reals(ArrayRealScalarOp(in.rec(), &in.pools, VEK_OP_POWER, &one, 2.0, 1)), (std::vector<double>{8}));
    EXPECT_EQ(Reals(ArrayMulScalar(in.rec(), &in.pools, &ints, 0.5)), (std::vector<double>{0.5, 1, 1.5}));
    ArrayDescriptor strings = StrArrayFill(&in.pools, "s", 1, 2);
    EXPECT_TRUE(in.Fails([&] { ArrayMulScalar(in.rec(), &in.pools, &strings, 2.0); }));
    EXPECT_NE(in.NewestMessage().find("Scale operation needs a compatible array type"), std::string::npos);
}

TEST(ArrayOperations, ScalarFunctions) {
    Instance in;
    ArrayDescriptor r = RealArrayFromValues(&in.pools, 2, -1.5, 2.7);
    // Code 17 rounds down and returns integers: -1.5 becomes -2, where truncation would give -1.
    ArrayDescriptor floors = ApplyScalarFuncOnArray(in.rec(), &in.pools, &r, 17);
    EXPECT_EQ(floors.valueType, VEK_ARRAY_INT);
    EXPECT_EQ(Ints(floors), (std::vector<int>{-2, 2}));
    ArrayDescriptor i = IntArrayFromValues(&in.pools, 3, -4, 0, 9);
    // Code 3 reduces each element to its sign, so -4, 0 and 9 give -1, 0 and 1.
    EXPECT_EQ(Ints(ApplyScalarFuncOnArray(in.rec(), &in.pools, &i, 3)), (std::vector<int>{-1, 0, 1}));
    // Each case pairs an array with a function code that must refuse it, by element type or by
    // value range. The array is held by pointer, so the descriptors have to outlive the loop.
    struct Case {
        ArrayDescriptor* a;
        int code;
        const char* message;
    };
    // One element lies inside the range of asin and one outside, so the same array serves the
    // refusal here and the element-by-element result below.
    ArrayDescriptor asinArgs = RealArrayFromValues(&in.pools, 2, 0.5, 2.0);
    for (const Case& c : {Case{&i, 1, "ApplyScalarFuncOnArray: fabs() needs real values."},
                          Case{&r, 2, "ApplyScalarFuncOnArray: abs() needs int values."},
                          Case{&asinArgs, 7, "ApplyScalarFuncOnArray: asin(x) x is not valid (-1<=x<=1)."}}) {
        EXPECT_TRUE(in.Fails([&] { ApplyScalarFuncOnArray(in.rec(), &in.pools, c.a, c.code); }));
        EXPECT_NE(in.NewestMessage().find(c.message), std::string::npos);
    }
    // With this switch at 0 a failed check returns and the evaluation goes on. The valid element
    // still gets its asin, and the invalid one yields 0.0 instead of the NaN that std::asin(2.0)
    // would give.
    in.record->assertsActive = 0;
    EXPECT_EQ(Reals(ApplyScalarFuncOnArray(in.rec(), &in.pools, &asinArgs, 7)),
              (std::vector<double>{std::asin(0.5), 0.0}));
}

TEST(ArrayOperations, Reductions) {
    Instance in;
    EXPECT_EQ(IntArrayMin(IntArrayFromValues(&in.pools, 3, 3, -1, 2)), -1);
    // With no elements, the sum and the product are their neutral values, 0 and 1. A minimum has
    // no such value, so RealArrayMin refuses the same array further down.
    ArrayDescriptor empty = RealArrayNew(&in.pools, 1, 0);
    EXPECT_EQ(RealArraySum(empty), 0.0);
    EXPECT_EQ(RealArrayProduct(empty), 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so its position decides the result: a leading NaN is never
    // replaced by 1.0, and in the next check a later NaN never replaces 1.0.
    EXPECT_TRUE(std::isnan(RealArrayMax(RealArrayFromValues(&in.pools, 2, nan, 1.0))));
    EXPECT_EQ(RealArrayMax(RealArrayFromValues(&in.pools, 2, 1.0, nan)), 1.0);
    EXPECT_EQ(RealArrayMin(RealArrayFromValues(&in.pools, 3, 2.0, -4.5, 1.0)), -4.5);
    EXPECT_TRUE(in.Fails([&] { RealArrayMin(empty); }));
    // The conversion to a scalar needs an array of exactly one element, and this one has two.
    EXPECT_TRUE(in.Fails([&] { IntArrayScalar(in.rec(), IntArrayFromValues(&in.pools, 2, 1, 2)); }));
    EXPECT_NE(in.NewestMessage().find("The argument 1 of function \"scalar\" has to be a simple value."),
              std::string::npos);
}

TEST(ArrayOperations, MatricesAndVectors) {
    Instance in;
    ArrayDescriptor a = IntMatrix(&in.pools, 2, 3, {1, 2, 3, 4, 5, 6});
    ArrayDescriptor b = IntMatrix(&in.pools, 3, 2, {7, 8, 9, 10, 11, 12});
    // Rows of a meet columns of b: the first element is 1*7 + 2*9 + 3*11 = 58 and the last is 4*8
    // + 5*10 + 6*12 = 154. A 2x3 by 3x2 product has the outer sizes, 2x2.
    ArrayDescriptor ab = MatrixMultiply(in.rec(), &in.pools, &a, &b);
    EXPECT_EQ(ab.dims[0], 2);
    EXPECT_EQ(ab.dims[1], 2);
    EXPECT_EQ(Ints(ab), (std::vector<int>{58, 64, 139, 154}));
    // Here the inner sizes are 3 columns against 2 rows, so no product exists.
    EXPECT_TRUE(in.Fails([&] { MatrixMultiply(in.rec(), &in.pools, &a, &a); }));
    EXPECT_NE(in.NewestMessage().find("Matrix multiply requires that inner dimensions of operands match"),
              std::string::npos);
    ArrayDescriptor t = TransposeArray(in.rec(), &in.pools, &a);
    EXPECT_EQ(t.dims[0], 3);
    // The first column of a, 1 and 4, becomes the first row of the 3x2 result.
    EXPECT_EQ(Ints(t), (std::vector<int>{1, 4, 2, 5, 3, 6}));
    ArrayDescriptor v = IntArrayFromValues(&in.pools, 3, 1, 2, 3);
    EXPECT_TRUE(in.Fails([&] { TransposeArray(in.rec(), &in.pools, &v); }));
    EXPECT_NE(in.NewestMessage().find("The argument of the transpose function must be at least a matrix."),
              std::string::npos);
    // This is the matrix whose product with a vector equals the cross product of v with that
    // vector. Its second column, -3, 0, 1, is therefore the result expected from ArrayCross with
    // (0, 1, 0) below.
    EXPECT_EQ(Ints(SkewMatrix(in.rec(), &in.pools, &v)), (std::vector<int>{0, -3, 2, 3, 0, -1, -2, 1, 0}));
    // Each row of a is multiplied with v: 1 + 4 + 9 = 14 and 4 + 10 + 18 = 32.
    EXPECT_EQ(Ints(MatrixTimesVector(in.rec(), &in.pools, &a, &v)), (std::vector<int>{14, 32}));
    ArrayDescriptor u = IntArrayFromValues(&in.pools, 2, 1, 2);
    // The vector acts as a row: 1*1 + 2*4 = 9 for the first column. With a real vector the result
    // turns real, as the next check shows.
    EXPECT_EQ(Ints(VectorTimesMatrix(in.rec(), &in.pools, &u, &a)), (std::vector<int>{9, 12, 15}));
    ArrayDescriptor realRow = RealArrayFromValues(&in.pools, 2, 0.5, 1.0);
    EXPECT_EQ(Reals(VectorTimesMatrix(in.rec(), &in.pools, &realRow, &a)), (std::vector<double>{4.5, 6, 7.5}));
    EXPECT_TRUE(in.Fails([&] { MatrixTimesVector(in.rec(), &in.pools, &a, &u); }));
    EXPECT_NE(in.NewestMessage().find("Matrix times vector requires: a1[j,k] a2[k]"), std::string::npos);
    ArrayDescriptor w = IntArrayFromValues(&in.pools, 3, 0, 1, 0);
    EXPECT_EQ(Ints(ArrayCross(in.rec(), &in.pools, &v, &w)), (std::vector<int>{-3, 0, 1}));
    // The sum 1 + 4 + 9 is compared as a real although both vectors hold integers.
    EXPECT_EQ(ScalarProduct(in.rec(), &in.pools, &v, &v), 14.0);
    // With checks returning, a refused product reads nothing and leaves an empty result.
    in.record->assertsActive = 0;
    ArrayDescriptor refused = MatrixMultiply(in.rec(), &in.pools, &a, &a);
    EXPECT_EQ(ArrayElementCount(&refused), 0);
}

TEST(ArrayOperations, ConcatenationStackingComparison) {
    Instance in;
    ArrayDescriptor a22 = IntMatrix(&in.pools, 2, 2, {1, 2, 3, 4});
    ArrayDescriptor a12 = IntMatrix(&in.pools, 1, 2, {5, 6});
    // The first number is the dimension to join, counted from 1, and the second is how many arrays
    // follow. Joining along the rows puts the 1x2 matrix beneath the 2x2 one, so the flat values
    // simply follow each other.
    ArrayDescriptor rows = ArrayCat(in.rec(), &in.pools, 1, 2, &a22, &a12);
    EXPECT_EQ(rows.dims[0], 3);
    EXPECT_EQ(Ints(rows), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ArrayDescriptor a21 = IntMatrix(&in.pools, 2, 1, {9, 8});
    // Joining along the columns interleaves the storage: each result row takes one value from a21
    // and then two from a22, so row 0 is 9, 1, 2.
    ArrayDescriptor cols = ArrayCat(in.rec(), &in.pools, 2, 2, &a21, &a22);
    EXPECT_EQ(cols.dims[1], 3);
    EXPECT_EQ(Ints(cols), (std::vector<int>{9, 1, 2, 8, 3, 4}));
    // Arrays that disagree outside the joined dimension are refused instead of being read out of bounds.
    EXPECT_TRUE(in.Fails([&] { ArrayCat(in.rec(), &in.pools, 1, 2, &a22, &a21); }));
    ArrayDescriptor v1 = IntArrayFromValues(&in.pools, 2, 1, 2);
    ArrayDescriptor v2 = IntArrayFromValues(&in.pools, 2, 3, 4);
    ArrayDescriptor v3 = IntArrayFromValues(&in.pools, 2, 5, 6);
    // Stacking adds a new leading dimension, so three vectors of length 2 become a 3x2 matrix with
    // one vector per row.
    ArrayDescriptor stacked = ArrayFromArrays(in.rec(), &in.pools, 3, &v1, &v2, &v3);
    EXPECT_EQ(stacked.dims[0], 3);
    EXPECT_EQ(stacked.dims[1], 2);
    EXPECT_EQ(Ints(stacked), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ArrayDescriptor r12 = RealArrayFromValues(&in.pools, 2, 1.0, 2.0);
    ArrayDescriptor i3 = IntArrayFromValues(&in.pools, 3, 1, 2, 3);
    // Integers and reals compare by value, so 1, 2 equals 1.0, 2.0. Arrays of different sizes are
    // simply unequal, as the next two checks show, and raise no error.
    EXPECT_EQ(ArrayCompare(in.rec(), &v1, &r12, VEK_CMP_EQUAL), 1);
    EXPECT_EQ(ArrayCompare(in.rec(), &v1, &i3, VEK_CMP_EQUAL), 0);
    EXPECT_EQ(ArrayCompare(in.rec(), &v1, &i3, VEK_CMP_NOT_EQUAL), 1);
    // Both operands are the same array, so it is the operator alone that is refused.
    EXPECT_TRUE(in.Fails([&] { ArrayCompare(in.rec(), &v1, &v1, VEK_CMP_GREATER); }));
    EXPECT_NE(in.NewestMessage().find("ArrayCompare: Operator \">\" is not supported for arrays."), std::string::npos);
}

} // namespace
