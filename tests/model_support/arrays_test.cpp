// Array descriptors: counts, indexing, element access, constructors, assignment and ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support_test_env.h"
#include "vek_arrays.h"

using support_test::Instance;

namespace {

// The array must hold reals, since the elements are read through realValues without a look at its
// type. A count of 0 gives an empty vector.
std::vector<double> Reals(const ArrayDescriptor& a) {
    return std::vector<double>(a.realValues, a.realValues + ArrayElementCount(&a));
}
std::vector<int> Ints(const ArrayDescriptor& a) { return std::vector<int>(a.intValues, a.intValues + ArrayElementCount(&a)); }

TEST(Arrays, ElementCountAndFlatIndex) {
    Instance in;
    // A zeroed descriptor has no dimensions, and a product over none is 1, so it counts as a
    // single element. One dimension of size 0, as in the next array, makes the count 0.
    ArrayDescriptor none{};
    EXPECT_EQ(ArrayElementCount(&none), 1);
    ArrayDescriptor empty = IntArrayNew(&in.pools, 2, 3, 0);
    EXPECT_EQ(ArrayElementCount(&empty), 0);
    ArrayDescriptor m34 = IntArrayNew(&in.pools, 2, 3, 4);
    ArrayDescriptor m234 = IntArrayNew(&in.pools, 3, 2, 3, 4);
    ArrayDescriptor m23 = IntArrayNew(&in.pools, 2, 2, 3);
    // Indices start at 0 and the last dimension varies fastest: 2 * 4 + 3 = 11, the last of twelve
    // elements.
    EXPECT_EQ(ArrayIndex(&m34, "dd", 2, 3), 11);
    // Each further dimension multiplies what has been gathered so far: (1 * 3 + 2) * 4 + 3 = 23.
    EXPECT_EQ(ArrayIndex(&m234, "ddd", 1, 2, 3), 23);
    EXPECT_EQ(ArrayIndex(&m23, "dd", 1, 2), 5);
    // The text carries one letter per dimension, and "x" is not a known one. Only one index is
    // passed, so the refusal must come before a second argument is fetched.
    EXPECT_TRUE(in.Fails([&] { ArrayIndex(&m23, "dx", 1); }));
    EXPECT_NE(in.NewestMessage().find("Index type is not valid"), std::string::npos);
}

TEST(Arrays, ElementAccessConvertsAndRefusesOutOfRange) {
    Instance in;
    ArrayDescriptor reals = RealArrayFromValues(&in.pools, 2, -1.7, 2.5);
    ArrayDescriptor ints = IntArrayFromValues(&in.pools, 1, 3);
    // Reading a real as an integer truncates toward zero, so -1.7 gives -1 and not -2.
    EXPECT_EQ(GetIntFromArray(&reals, 0), -1);
    EXPECT_EQ(GetRealFromArray(&ints, 0), 3.0);
    // The array is a vector, but row 0, column 1 still resolves to flat index 1. In the next check
    // column -5 gives a negative index, which yields 0 instead of a read before the storage.
    EXPECT_EQ(GetRealFromMatrix(reals, 0, 1), 2.5);
    EXPECT_EQ(GetIntFromMatrix(reals, 0, -5), 0); // negative flat index
    ArrayDescriptor strings = StrArrayFill(&in.pools, "x", 1, 2);
    // Numbers convert into each other, but neither direction between strings and reals is allowed.
    // Each refusal has its own message.
    EXPECT_TRUE(in.Fails([&] { GetRealFromArray(&strings, 0); }));
    EXPECT_NE(in.NewestMessage().find("Can not convert VEK_char to VEK_real"), std::string::npos);
    EXPECT_TRUE(in.Fails([&] { GetStrFromArray(&reals, 0); }));
    EXPECT_NE(in.NewestMessage().find("Can not convert VEK_real VEK_char*"), std::string::npos);
    // Reading past the end is refused instead of reading beyond the storage.
    EXPECT_TRUE(in.Fails([&] { GetRealFromArray(&reals, 2); }));
    EXPECT_NE(in.NewestMessage().find("GetRealFromArray : index is not valid"), std::string::npos);
}

// Direct reading is offered only where it reads what the checked access reads: real vectors long enough.
TEST(Arrays, RealVectorElementsOnlyForLongEnoughRealVectors) {
    Instance in;
    const ArrayDescriptor reals = RealArrayFromValues(&in.pools, 3, 1.5, -2.0, 4.25);
    // Copying a descriptor copies its pointers, so the two variants share everything with the
    // original except the one pointer cleared here. Each case therefore tests a single missing
    // part.
    ArrayDescriptor withoutStorage = reals;
    withoutStorage.realValues = nullptr;
    ArrayDescriptor withoutSizes = reals;
    withoutSizes.dims = nullptr;
    struct Case {
        const char* name;
        ArrayDescriptor array;
        int32_t n;
        bool direct;
    };
    const Case cases[] = {
        {"real vector", reals, 3, true},
        {"shorter prefix", reals, 2, true},
        {"too short", reals, 4, false},
        {"integers", IntArrayFromValues(&in.pools, 3, 1, 2, 3), 3, false},
        {"matrix", RealArrayNew(&in.pools, 2, 3, 1), 3, false},
        {"no storage", withoutStorage, 1, false},
        {"no sizes", withoutSizes, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length passed is what the caller intends to read, so a prefix of 2 out of 3 is
        // granted and 4 out of 3 is not.
        const VEK_real* direct = RealVectorElements(&c.array, c.n);
        // A wrongly granted pointer must end the test here, before the loop below reads elements
        // that the array does not have.
        ASSERT_EQ(direct != nullptr, c.direct);
        for (int32_t k = 0; direct && k < c.n; ++k) EXPECT_EQ(direct[k], GetRealFromArray(&c.array, k));
    }
    EXPECT_EQ(RealVectorElements(nullptr, 0), nullptr);
}

TEST(Arrays, SettersConvertAndStoreNothingAfterAFailedCheck) {
    Instance in;
    ArrayDescriptor reals = RealArrayNew(&in.pools, 1, 2);
    // The arguments are the index and then the value: the integer 3 is stored as 3.0 in element 1.
    SetIntInArray(in.rec(), &reals, 1, 3);
    EXPECT_EQ(reals.realValues[1], 3.0);
    struct Case {
        int index;
        const char* message;
    };
    // The array has two elements, so 2 is the first index past the end and -1 the last one before
    // the start.
    for (const Case& c : {Case{2, "SetIntInArray : index is not valid"}, Case{-1, "SetIntInArray : index is not valid"}}) {
        EXPECT_TRUE(in.Fails([&] { SetIntInArray(in.rec(), &reals, c.index, 9); }));
        EXPECT_NE(in.NewestMessage().find(c.message), std::string::npos);
    }
    ArrayDescriptor strings = StrArrayFill(&in.pools, "a", 1, 1);
    EXPECT_TRUE(in.Fails([&] { SetIntInArray(in.rec(), &strings, 0, 1); }));
    EXPECT_NE(in.NewestMessage().find("SetIntInArray : value needs compatible array type"), std::string::npos);
    EXPECT_TRUE(in.Fails([&] { SetRealInArray(in.rec(), &strings, 0, 1.0); }));
    EXPECT_NE(in.NewestMessage().find("SetRealInArray : value needs compatible array type"), std::string::npos);
    // With the assert switches letting the check return, the out-of-range write still does not happen.
    in.record->assertsActive = 0;
    // The descriptor below counts two elements but points at storage for three. A stray write to
    // index 2 would land on the 7 and be seen, without touching foreign memory.
    double guard[3] = {0, 0, 7};
    ArrayDescriptor two = reals;
    two.realValues = guard;
    SetRealInArray(in.rec(), &two, 2, 1.0);
    EXPECT_EQ(guard[2], 7.0);
}

TEST(Arrays, Ranges) {
    Instance in;
    // The arguments are start, step and stop, with the stop included when it is hit: (1 - 5) / -2
    // + 1 = 3 elements. In the next check the stop 6 is missed, and (6 - 1) / 2 + 1 = 3 elements
    // end at 5.
    EXPECT_EQ(Ints(IntRangeArray(in.rec(), &in.pools, 5, -2, 1)), (std::vector<int>{5, 3, 1}));
    EXPECT_EQ(Ints(IntRangeArray(in.rec(), &in.pools, 1, 2, 6)), (std::vector<int>{1, 3, 5}));
    // A stop one step before the start gives (0 - 1) / 1 + 1 = 0 elements. That is a valid empty
    // range without storage, not an error.
    ArrayDescriptor empty = IntRangeArray(in.rec(), &in.pools, 1, 1, 0);
    EXPECT_EQ(empty.dims[0], 0);
    EXPECT_EQ(empty.intValues, nullptr);
    // Here the step leads away from the stop and the count becomes (3 - 1) / -1 + 1 = -1, which is
    // refused. The same range returns at the end of this test, where that -1 shows up as the
    // dimension.
    EXPECT_TRUE(in.Fails([&] { IntRangeArray(in.rec(), &in.pools, 1, -1, 3); }));
    EXPECT_NE(in.NewestMessage().find("IntRangeArray : range is not valid."), std::string::npos);
    // In doubles 0.3 / 0.1 is slightly less than 3, so plain truncation would lose the last
    // element; four are expected. The elements are computed as multiples of the step, which puts
    // the last one slightly above 0.3.
    const std::vector<double> tenths = Reals(RealRangeArray(in.rec(), &in.pools, 0, 0.1, 0.3));
    ASSERT_EQ(tenths.size(), 4u);
    EXPECT_EQ(tenths[3], 3 * 0.1); // 0.30000000000000004
    EXPECT_EQ(RealRangeArray(in.rec(), &in.pools, 1, 0.5, 0).dims[0], 0);
    // The arguments are start, stop and number of points, with both ends included: the spacing is
    // 1 / (5 - 1) = 0.25. A single point would make that divisor 0, hence the refusal that
    // follows.
    EXPECT_EQ(Reals(LinspaceArray(in.rec(), &in.pools, 0, 1, 5)), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_TRUE(in.Fails([&] { LinspaceArray(in.rec(), &in.pools, 0, 1, 1); }));
    EXPECT_NE(in.NewestMessage().find("Linspace number of elements have to be greater than 1."), std::string::npos);
    // Checks that return: a zero step or a single linspace point gives an empty array, never a division by zero.
    in.record->assertsActive = 0;
    EXPECT_EQ(IntRangeArray(in.rec(), &in.pools, 1, 0, 5).dims[0], 0);
    EXPECT_EQ(LinspaceArray(in.rec(), &in.pools, 0, 1, 1).dims[0], 0);
    ArrayDescriptor backwards = IntRangeArray(in.rec(), &in.pools, 1, -1, 3);
    EXPECT_EQ(backwards.dims[0], -1);
    EXPECT_EQ(backwards.intValues, nullptr);
}

TEST(Arrays, AssignmentAndCasts) {
    Instance in;
    ArrayDescriptor source = IntArrayNew(&in.pools, 2, 3, 2);
    for (int i = 0; i < 6; ++i) source.intValues[i] = i + 1;
    ArrayDescriptor target = IntArrayNew(&in.pools, 2, 2, 3);
    int* storage = target.intValues;
    // Both arrays have two dimensions and six elements, so the values fit the storage that the
    // target already has. Only its sizes change, from 2x3 to 3x2.
    ArrayAssign(&in.pools, in.rec(), &target, &source);
    EXPECT_EQ(target.dims[0], 3);
    EXPECT_EQ(target.dims[1], 2);
    EXPECT_EQ(target.intValues, storage); // reused
    EXPECT_EQ(Ints(target), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Six elements would fit here too, but a vector cannot take a matrix: the number of dimensions
    // has to agree.
    ArrayDescriptor vector = IntArrayNew(&in.pools, 1, 6);
    EXPECT_TRUE(in.Fails([&] { ArrayAssign(&in.pools, in.rec(), &vector, &source); }));
    EXPECT_NE(in.NewestMessage().find("ArrayAssign: Dimensions must have the same sizes."), std::string::npos);
    ArrayDescriptor realTarget = RealArrayNew(&in.pools, 2, 3, 2);
    // Assignment does not convert between integers and reals; that is left to CastArray.
    EXPECT_TRUE(in.Fails([&] { ArrayAssign(&in.pools, in.rec(), &realTarget, &source); }));
    EXPECT_NE(in.NewestMessage().find("ArrayAssign: The value type must be the same."), std::string::npos);
    // A larger source gets new storage instead of overrunning the old one.
    ArrayDescriptor small = IntArrayNew(&in.pools, 2, 1, 1);
    int* smallStorage = small.intValues;
    ArrayAssign(&in.pools, in.rec(), &small, &source);
    EXPECT_NE(small.intValues, smallStorage);
    EXPECT_EQ(Ints(small), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // A cast to the type the array already has makes no copy. The result shares the storage of
    // source, so a write through one is seen through the other.
    ArrayDescriptor same = CastArray(in.rec(), &in.pools, &source, VEK_ARRAY_INT);
    EXPECT_EQ(same.intValues, source.intValues);
    ArrayDescriptor reals = RealArrayFromValues(&in.pools, 3, 1.9, -1.9, 0.5);
    // Each real is truncated toward zero, so 1.9 and -1.9 give 1 and -1.
    EXPECT_EQ(Ints(CastArray(in.rec(), &in.pools, &reals, VEK_ARRAY_INT)), (std::vector<int>{1, -1, 0}));
    EXPECT_TRUE(in.Fails([&] { CastArray(in.rec(), &in.pools, &reals, VEK_ARRAY_STRING); }));
    EXPECT_NE(in.NewestMessage().find("CastArray():Cast string is not supported."), std::string::npos);
    EXPECT_TRUE(in.Fails([&] { ArrayPromote(&in.pools, &source, 1); }));
    EXPECT_NE(in.NewestMessage().find("Promote operation can not decrease the dimension number."), std::string::npos);
    // The added trailing dimensions have size 1, so 3x2 becomes 3x2x1x1 with the same six
    // elements, and the storage is shared instead of copied.
    ArrayDescriptor promoted = ArrayPromote(&in.pools, &source, 4);
    EXPECT_EQ(promoted.ndims, 4);
    EXPECT_EQ(promoted.dims[3], 1);
    EXPECT_EQ(promoted.intValues, source.intValues);
}

TEST(Arrays, StringsAndStringVariables) {
    Instance in;
    ArrayDescriptor filled = StrArrayFill(&in.pools, "abc", 1, 2);
    // Each element needs its own copy of the text; with a shared one, the write below would change
    // both.
    EXPECT_NE(filled.strValues[0], filled.strValues[1]);
    filled.strValues[0][0] = 'X';
    EXPECT_STREQ(filled.strValues[1], "abc");

    char buffer[8] = "old";
    char* buffers[1] = {buffer};
    // The capacity leaves out the terminating null: 8 bytes hold 7 characters.
    size_t capacities[1] = {7};
    char* slot = nullptr;
    // The last argument selects the entry in buffers and capacities. The slot starts out null and
    // takes over that entry's buffer.
    AssignStringVariable(&in.pools, &slot, "", buffers, capacities, 0);
    EXPECT_EQ(slot, buffer);
    EXPECT_STREQ(slot, "old"); // an empty text keeps the previous one
    AssignStringVariable(&in.pools, &slot, "1234567", buffers, capacities, 0);
    EXPECT_EQ(slot, buffer); // exactly the capacity: in place
    // 13 characters exceed the capacity of 7, so the slot moves to new storage and the recorded
    // capacity becomes 13.
    AssignStringVariable(&in.pools, &slot, "a longer text", buffers, capacities, 0);
    EXPECT_NE(slot, buffer);
    EXPECT_STREQ(slot, "a longer text");
    EXPECT_EQ(capacities[0], 13u);
    EXPECT_EQ(buffers[0], buffer); // the vector changes only when this assignment took its buffer
    char* kept = slot;
    // The text fits into the 13 characters recorded for the slot, so it is written in place and
    // the pointer stays the same.
    AssignStringVariable(&in.pools, &slot, "short", buffers, capacities, 0);
    EXPECT_EQ(slot, kept);
    EXPECT_STREQ(slot, "short");
}

} // namespace
