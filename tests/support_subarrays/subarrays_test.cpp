// Reading and assigning sub-arrays selected by index, colon, range and index-vector subscripts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support_test_env.h"
#include "vek_subarrays.h"

using support_test::Instance;

namespace {

// The calls below give subscripts as a flat list. Each kind is followed by its own operands: one
// position after kIndex, none after kAll, start and stop after kRange, start, step and stop after
// kStepRange, a pointer to an integer array after kVector. kEnd closes the list, so "kIndex, 2,
// kStepRange, 2, 1, 4, kEnd" means a[2, 2:1:4].
constexpr int32_t kIndex = VEK_SUBSCRIPT_INDEX;
constexpr int32_t kAll = VEK_SUBSCRIPT_ALL;
constexpr int32_t kRange = VEK_SUBSCRIPT_RANGE;
constexpr int32_t kStepRange = VEK_SUBSCRIPT_STEP_RANGE;
constexpr int32_t kVector = VEK_SUBSCRIPT_VECTOR;
constexpr int32_t kEnd = VEK_SUBSCRIPT_END;

// A null intValues gives an empty vector before any element is counted, so a refused selection can
// be compared like any other. The scalar case a[1, 3] relies on ArrayElementCount giving 1 for an
// array without dimensions.
std::vector<int> Ints(const ArrayDescriptor& a) {
    return a.intValues ? std::vector<int>(a.intValues, a.intValues + ArrayElementCount(&a)) : std::vector<int>{};
}
std::vector<int> Sizes(const ArrayDescriptor& a) { return std::vector<int>(a.dims, a.dims + a.ndims); }

// 3 x 4 integers, element (i, j) = 10 i + j with 1-based i, j.
ArrayDescriptor Matrix34(Instance& in) {
    // The number of dimensions comes first, then one size for each of them.
    ArrayDescriptor m = IntArrayNew(&in.pools, 2, 3, 4);
    // Rows lie one after another: i = 1, j = 2 fills intValues[6] with 23, which is a[2, 3]. Since
    // each value spells its own position, a wrong pick can be read straight from a failed
    // comparison.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m.intValues[4 * i + j] = 10 * (i + 1) + (j + 1);
    return m;
}

// A vector of texts over caller-owned pointer storage, as string array variables of a model are.
ArrayDescriptor Texts(Instance& in, std::vector<char*>& storage) {
    // Only the dimension comes from the pools; the pointers stay in storage, which has to outlive
    // the descriptor.
    ArrayDescriptor a{};
    a.valueType = VEK_ARRAY_STRING;
    a.ndims = 1;
    a.dims = WorkspaceAllocInts(&in.pools, 1);
    a.dims[0] = static_cast<int32_t>(storage.size());
    // This is the vector's own buffer: writes through the descriptor land in storage, and growing
    // the vector afterwards could leave the pointer dangling.
    a.strValues = storage.data();
    return a;
}

// One reading case: select runs the call on a fresh Matrix34, sizes and values are what the result
// must hold, row by row. Empty sizes mean a scalar, while a zero among the sizes means an array
// without elements.
struct Selection {
    const char* name;
    std::function<ArrayDescriptor(Instance&, const ArrayDescriptor*)> select;
    std::vector<int> sizes;
    std::vector<int> values;
};

TEST(SubArrayFromArray, SelectsByEveryKindOfSubscript) {
    const std::vector<Selection> cases = {
        {"a[2, 2:1:4]", [](Instance& in, const ArrayDescriptor* a) {
             // A scalar index removes its dimension, so the result is a vector of 3 and not a 1 x
             // 3 matrix.
             return SubArrayFromArray(in.rec(), &in.pools, a, kIndex, 2, kStepRange, 2, 1, 4, kEnd);
         }, {3}, {22, 23, 24}},
        {"a[:, {4, 1}]", [](Instance& in, const ArrayDescriptor* a) {
             // The first number is the count of entries, then come the entries. Their order is
             // kept: each row gives column 4 before column 1, so row 1 becomes 14, 11.
             ArrayDescriptor v = IntArrayFromValues(&in.pools, 2, 4, 1);
             return SubArrayFromArray(in.rec(), &in.pools, a, kAll, kVector, &v, kEnd);
         }, {3, 2}, {14, 11, 24, 21, 34, 31}},
        {"a (no subscript)", [](Instance& in, const ArrayDescriptor* a) {
             return SubArrayFromArray(in.rec(), &in.pools, a, kEnd);
         }, {3, 4}, {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}},
        {"a[2:3] (trailing dimension whole)", [](Instance& in, const ArrayDescriptor* a) {
             // Dimensions without a subscript are taken whole: rows 2 and 3 with all four columns.
             return SubArrayFromArray(in.rec(), &in.pools, a, kRange, 2, 3, kEnd);
         }, {2, 4}, {21, 22, 23, 24, 31, 32, 33, 34}},
        {"a[3:-1:1, 4:-2:1]", [](Instance& in, const ArrayDescriptor* a) {
             // The step stands between start and stop. 3:-1:1 visits rows 3, 2, 1; 4:-2:1 visits
             // columns 4 and 2, as the next position, 0, lies beyond the stop.
             return SubArrayFromArray(in.rec(), &in.pools, a, kStepRange, 3, -1, 1, kStepRange, 4, -2, 1, kEnd);
         }, {3, 2}, {34, 32, 24, 22, 14, 12}},
        {"a[1, 3]", [](Instance& in, const ArrayDescriptor* a) {
             // Both dimensions are removed, which leaves no sizes but still one element.
             return SubArrayFromArray(in.rec(), &in.pools, a, kIndex, 1, kIndex, 3, kEnd);
         }, {}, {13}},
        {"a[3:2, :] (empty range)", [](Instance& in, const ArrayDescriptor* a) {
             // A stop one below the start is an accepted empty range: zero rows, with the four
             // columns kept in the sizes. 3:1 is refused further down.
             return SubArrayFromArray(in.rec(), &in.pools, a, kRange, 3, 2, kAll, kEnd);
         }, {0, 4}, {}},
        {"a[3:2:2, 1] (one position when reading)", [](Instance& in, const ArrayDescriptor* a) {
             // With step 2 the start already lies beyond the stop, yet reading still takes
             // position 3 and gives a[3, 1] = 31. Assignment counts no position for the same
             // subscript.
             return SubArrayFromArray(in.rec(), &in.pools, a, kStepRange, 3, 2, 2, kIndex, 1, kEnd);
         }, {1}, {31}},
    };
    for (const Selection& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for each case keeps one case's messages out of the next one's count.
        Instance in;
        const ArrayDescriptor a = Matrix34(in);
        const ArrayDescriptor r = c.select(in, &a);
        EXPECT_EQ(r.valueType, VEK_ARRAY_INT);
        EXPECT_EQ(Sizes(r), c.sizes);
        EXPECT_EQ(Ints(r), c.values);
        EXPECT_NE(r.intValues, a.intValues); // new storage, never a view
        // The unusual ranges above, empty or already beyond their stop, are accepted without any
        // message.
        EXPECT_EQ(in.record->messageCount, 0);
    }
}

TEST(SubArrayFromArray, ThreeDimensionsRealsAndStrings) {
    Instance in;
    // 2 x 3 x 4 reals, element (i, j, k) = 100 i + 10 j + k (1-based).
    ArrayDescriptor cube = RealArrayNew(&in.pools, 3, 2, 3, 4);
    // The strides are 12 and 4: element (2, 3, 2) lies at 12 + 8 + 1 = 21 and holds 232.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) cube.realValues[12 * i + 4 * j + k] = 100 * (i + 1) + 10 * (j + 1) + (k + 1);
    // The index in the middle removes the second dimension, so i and k remain: 132, 133 for i = 1,
    // then 232, 233 for i = 2.
    ArrayDescriptor r = SubArrayFromArray(in.rec(), &in.pools, &cube, kAll, kIndex, 3, kRange, 2, 3, kEnd);
    // A fatal check, because the next line reads four values through the raw pointer whatever the
    // sizes say.
    ASSERT_EQ(Sizes(r), (std::vector<int>{2, 2}));
    EXPECT_EQ(std::vector<double>(r.realValues, r.realValues + 4), (std::vector<double>{132, 133, 232, 233}));

    // Separate arrays give each text an address of its own, and EXPECT_EQ compares char pointers
    // by address, so the checks below tell which pointer was copied.
    char a[] = "a", b[] = "b", c[] = "c";
    std::vector<char*> storage = {a, b, c};
    ArrayDescriptor texts = Texts(in, storage);
    // Three entries, 3, 3 and 1: an index may occur twice and then yields the same pointer twice.
    ArrayDescriptor picked = IntArrayFromValues(&in.pools, 3, 3, 3, 1);
    ArrayDescriptor s = SubArrayFromArray(in.rec(), &in.pools, &texts, kVector, &picked, kEnd);
    ASSERT_EQ(Sizes(s), (std::vector<int>{3}));
    EXPECT_EQ(s.valueType, VEK_ARRAY_STRING);
    EXPECT_EQ(s.strValues[0], c); // the pointers themselves
    EXPECT_EQ(s.strValues[1], c);
    EXPECT_EQ(s.strValues[2], a);
    // A selection of the selection: pointer arrays stay readable one after another from the character pool.
    ArrayDescriptor tail = SubArrayFromArray(in.rec(), &in.pools, &s, kRange, 2, 3, kEnd);
    ASSERT_EQ(Sizes(tail), (std::vector<int>{2}));
    // The range counts within s, which holds c, c, a, and not within texts: positions 2 and 3 are
    // c and a.
    EXPECT_EQ(tail.strValues[0], c);
    EXPECT_EQ(tail.strValues[1], a);
}

// One refused selection: message is the text expected just before " assert(" in the newest
// message, and select is run twice, with the assertions active and then inactive.
struct Refusal {
    const char* message;
    std::function<ArrayDescriptor(Instance&, const ArrayDescriptor*)> select;
};

TEST(SubArrayFromArray, RefusesSubscriptsOutsideTheSource) {
    const std::vector<Refusal> cases = {
        {"SubArrayFromArray(): start index out of range",
         [](Instance& in, const ArrayDescriptor* a) {
             // Positions start at 1, so 0 is the nearest start below the source.
             return SubArrayFromArray(in.rec(), &in.pools, a, kRange, 0, 2, kEnd);
         }},
        {"SubArrayFromArray(): stop index out of range",
         [](Instance& in, const ArrayDescriptor* a) {
             // The second dimension ends at 4; the first subscript is valid, which leaves the stop
             // as the only cause.
             return SubArrayFromArray(in.rec(), &in.pools, a, kAll, kRange, 2, 5, kEnd);
         }},
        {"SubArrayFromArray(): range is not valid",
         [](Instance& in, const ArrayDescriptor* a) {
             // The stop lies two below the start; one below, as in 3:2, would be an empty range.
             return SubArrayFromArray(in.rec(), &in.pools, a, kRange, 3, 1, kEnd);
         }},
        {"SubArrayFromArray(): range is not valid", // a zero step
         [](Instance& in, const ArrayDescriptor* a) {
             return SubArrayFromArray(in.rec(), &in.pools, a, kStepRange, 1, 0, 3, kEnd);
         }},
        {"SubArrayFromArray(): scalar index out of range",
         [](Instance& in, const ArrayDescriptor* a) {
             return SubArrayFromArray(in.rec(), &in.pools, a, kIndex, 4, kEnd);
         }},
        {"SubArrayFromArray(): indices have to be a vector",
         [](Instance& in, const ArrayDescriptor* a) {
             // The fill value comes first, then the number of dimensions and the sizes: a 1 x 1
             // matrix holding 1. The entry itself would be in range, so only the shape is refused.
             ArrayDescriptor m = IntArrayFill(&in.pools, 1, 2, 1, 1);
             return SubArrayFromArray(in.rec(), &in.pools, a, kVector, &m, kEnd);
         }},
        {"SubArrayFromArray(): vector index out of range",
         [](Instance& in, const ArrayDescriptor* a) {
             // The first entry is valid and the second exceeds the four columns, so checking the
             // first alone would not be enough.
             ArrayDescriptor v = IntArrayFromValues(&in.pools, 2, 1, 5);
             return SubArrayFromArray(in.rec(), &in.pools, a, kAll, kVector, &v, kEnd);
         }},
        {"SubArrayFromArray(): more subscripts than dimensions",
         [](Instance& in, const ArrayDescriptor* a) {
             // Each index is in range on its own; the third has no dimension left to apply to.
             return SubArrayFromArray(in.rec(), &in.pools, a, kIndex, 1, kIndex, 1, kIndex, 1, kEnd);
         }},
        {"SubArrayFromArray(): subscript kind is not valid",
         [](Instance& in, const ArrayDescriptor* a) {
             return SubArrayFromArray(in.rec(), &in.pools, a, kIndex, 1, 9, kEnd);
         }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.message);
        Instance in;
        const ArrayDescriptor a = Matrix34(in);
        EXPECT_TRUE(in.Fails([&] { c.select(in, &a); }));
        EXPECT_NE(in.NewestMessage().find(std::string(c.message) + " assert("), std::string::npos) << in.NewestMessage();
        // When the failed check returns, the result is an empty vector: nothing is read outside the source.
        in.record->assertsActive = 0;
        // The same call again on the same array, now with the failed check returning to the
        // caller.
        const ArrayDescriptor r = c.select(in, &a);
        // One dimension of size zero, unlike a scalar result, which has no dimensions at all.
        EXPECT_EQ(Sizes(r), (std::vector<int>{0}));
        EXPECT_EQ(r.intValues, nullptr);
    }
}

// One assignment case: target lists all twelve elements of the matrix afterwards, so a write
// outside the selected part shows as well as a missing one.
struct Assignment {
    const char* name;
    std::function<void(Instance&, ArrayDescriptor*)> assign;
    std::vector<int> target;
};

TEST(SetArrayInSubArray, WritesTheSelectedPart) {
    const std::vector<Assignment> cases = {
        {"a[2, 2:1:4] := {7, 8, 9}", [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayFromValues(&in.pools, 3, 7, 8, 9);
             // The value comes before the target in the arguments. Its shape is that of the
             // selection: the index removes a dimension, so a vector of 3 fits columns 2 to 4.
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kIndex, 2, kStepRange, 2, 1, 4, kEnd);
         }, {11, 12, 13, 14, 21, 7, 8, 9, 31, 32, 33, 34}},
        {"a[:, {4, 1}] := [1, 2; 3, 4; 5, 6]", [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 3, 2);
             for (int i = 0; i < 6; ++i) v.intValues[i] = i + 1;
             ArrayDescriptor columns = IntArrayFromValues(&in.pools, 2, 4, 1);
             // Row by row, the first value goes to column 4 and the second to column 1: row 1 of
             // v, 1 and 2, makes a[1, 4] = 1 and a[1, 1] = 2.
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kAll, kVector, &columns, kEnd);
         }, {2, 12, 13, 1, 4, 22, 23, 3, 6, 32, 33, 5}},
        {"a := b (no subscript)", [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayFill(&in.pools, 5, 2, 3, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kEnd);
         }, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"a[3:-2:1] := rows (trailing dimension whole)", [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 2, 4);
             for (int i = 0; i < 8; ++i) v.intValues[i] = -(i + 1);
             // 3:-2:1 selects rows 3 and 1 in that order, so the first row of v lands in row 3,
             // the second in row 1, and row 2 keeps its values.
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kStepRange, 3, -2, 1, kEnd);
         }, {-5, -6, -7, -8, 21, 22, 23, 24, -1, -2, -3, -4}},
        {"a[3:2:2, :] := zero rows (nothing when writing)", [](Instance& in, ArrayDescriptor* a) {
             // For writing, 3:2:2 selects no rows, so the value needs zero rows where a read would
             // return one.
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 0, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kStepRange, 3, 2, 2, kAll, kEnd);
         }, {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}},
        {"a[1, 4] := 0", [](Instance& in, ArrayDescriptor* a) {
             // A scalar value is a descriptor without dimensions: ndims stays 0 from the
             // initialization, and intValues points at a local that lives until the call has
             // returned.
             ArrayDescriptor v{};
             v.valueType = VEK_ARRAY_INT;
             int zero = 0;
             v.intValues = &zero;
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kIndex, 1, kIndex, 4, kEnd);
         }, {11, 12, 13, 0, 21, 22, 23, 24, 31, 32, 33, 34}},
    };
    for (const Assignment& c : cases) {
        SCOPED_TRACE(c.name);
        Instance in;
        ArrayDescriptor a = Matrix34(in);
        c.assign(in, &a);
        EXPECT_EQ(Sizes(a), (std::vector<int>{3, 4}));
        EXPECT_EQ(Ints(a), c.target);
        EXPECT_EQ(in.record->messageCount, 0);
    }
}

TEST(SetArrayInSubArray, CopiesStringPointers) {
    Instance in;
    char x[] = "x", y[] = "y", dash[] = "-";
    std::vector<char*> targetStorage = {dash, dash, dash}, valueStorage = {x, y};
    ArrayDescriptor target = Texts(in, targetStorage);
    ArrayDescriptor value = Texts(in, valueStorage);
    // The value's entries follow the order of the indices: x goes to position 3 and y to position
    // 1, while position 2 keeps its dash.
    ArrayDescriptor where = IntArrayFromValues(&in.pools, 2, 3, 1);
    SetArrayInSubArray(in.rec(), &in.pools, &value, &target, kVector, &where, kEnd);
    // Checked in the caller's vector itself, since the descriptor only points into it.
    EXPECT_EQ(targetStorage, (std::vector<char*>{y, dash, x}));
}

// Like Refusal, but the call returns nothing: what is checked after it is that the target kept its
// values.
struct AssignRefusal {
    const char* message;
    std::function<void(Instance&, ArrayDescriptor*)> assign;
};

TEST(SetArrayInSubArray, RefusesMismatchesAndWritesNothing) {
    const std::vector<AssignRefusal> cases = {
        {"SetArrayInSubArray(): Error (:) sizes don't match",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 3);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kIndex, 1, kAll, kEnd);
         }},
        {"SetArrayInSubArray(): Error (:)",
         [](Instance& in, ArrayDescriptor* a) {
             // Two colons need a value with two dimensions; v has one, so the second finds no size
             // to compare with. This is a different message from that of unequal sizes.
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 3);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kAll, kAll, kEnd);
         }},
        {"SetArrayInSubArray(): Error (Index)",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 1);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kIndex, 1, kIndex, 1, kIndex, 1, kEnd);
         }},
        {"SetArrayInSubArray(): scalar index out of range",
         [](Instance& in, ArrayDescriptor* a) {
             // The value fits a whole row, which leaves the index as the only cause.
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kIndex, 0, kEnd);
         }},
        {"SetArrayInSubArray(): start index out of range",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 2, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kRange, 0, 1, kEnd);
         }},
        {"SetArrayInSubArray(): stop index out of range",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 3, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kAll, kRange, 2, 5, kEnd);
         }},
        {"SetArrayInSubArray(): Error (range) sizes don't match",
         [](Instance& in, ArrayDescriptor* a) {
             // The selection has zero rows when writing, so a value with one row does not match.
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 1, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kStepRange, 3, 2, 2, kEnd);
         }},
        {"SetArrayInSubArray(): Error (range)",
         [](Instance& in, ArrayDescriptor* a) {
             // The first range uses up v's only dimension, and the second has none left.
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 3);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kRange, 1, 3, kRange, 1, 4, kEnd);
         }},
        {"SetArrayInSubArray(): Error (Vector)",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 3);
             ArrayDescriptor where = IntArrayFromValues(&in.pools, 1, 1);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kAll, kVector, &where, kEnd);
         }},
        {"SetArrayInSubArray(): indices have to be a vector",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 1, 4);
             ArrayDescriptor where = IntArrayFill(&in.pools, 1, 2, 1, 1);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kVector, &where, kEnd);
         }},
        {"SetArrayInSubArray(): vector index out of bounds",
         [](Instance& in, ArrayDescriptor* a) {
             // The text says "bounds" here, where the reading function says "range" for the same
             // mistake.
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 1, 4);
             ArrayDescriptor where = IntArrayFromValues(&in.pools, 1, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kVector, &where, kEnd);
         }},
        {"SetArrayInSubArray(): Error (Vector) sizes don't match",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 1, 4);
             ArrayDescriptor where = IntArrayFromValues(&in.pools, 2, 1, 2);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kVector, &where, kEnd);
         }},
        {"SetArrayInSubArray(): unequal number of dimensions",
         [](Instance& in, ArrayDescriptor* a) {
             // Twelve elements, as many as the target has: an equal element count does not make up
             // for a different number of dimensions.
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 12);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kEnd);
         }},
        {"SetArrayInSubArray(): subscripting error",
         [](Instance& in, ArrayDescriptor* a) {
             // Both the element count and the number of dimensions agree here; only the sizes, 4 x
             // 3 against 3 x 4, differ.
             ArrayDescriptor v = IntArrayNew(&in.pools, 2, 4, 3);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kEnd);
         }},
        {"SetArrayInSubArray(): value types don't match",
         [](Instance& in, ArrayDescriptor* a) {
             ArrayDescriptor v = RealArrayNew(&in.pools, 2, 3, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kEnd);
         }},
        {"SetArrayInSubArray(): subscript kind is not valid",
         [](Instance& in, ArrayDescriptor* a) {
             // A 0 in the place of a kind is refused and does not pass for the end of the list.
             ArrayDescriptor v = IntArrayNew(&in.pools, 1, 4);
             SetArrayInSubArray(in.rec(), &in.pools, &v, a, kIndex, 1, 0, kEnd);
         }},
    };
    const std::vector<int> untouched = {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34};
    for (const AssignRefusal& c : cases) {
        SCOPED_TRACE(c.message);
        Instance in;
        ArrayDescriptor a = Matrix34(in);
        EXPECT_TRUE(in.Fails([&] { c.assign(in, &a); }));
        // The " assert(" after the message matters: "Error (:)" is also the beginning of "Error
        // (:) sizes don't match", and only what follows tells the two apart.
        EXPECT_NE(in.NewestMessage().find(std::string(c.message) + " assert("), std::string::npos) << in.NewestMessage();
        // When the failed check returns, the assignment is dropped whole.
        in.record->assertsActive = 0;
        c.assign(in, &a);
        // Compared after both calls, so a write by either of them would show.
        EXPECT_EQ(Ints(a), untouched);
    }
}

} // namespace
