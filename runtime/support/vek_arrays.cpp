// Array descriptors: indexing, element access, constructors, views, assignment and ranges.
#include "vek_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace vek {

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;

// Narrows a count for the pool functions, which take int32_t: -6 becomes 0, and anything above
// INT32_MAX becomes INT32_MAX instead of wrapping.
int32_t ClipCount(int64_t count) {
    if (count < 0) return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

// Sizes from variadic int arguments into a new pool array.
int32_t* SizesFromList(WorkspacePools* pools, int32_t ndims, va_list sizes) {
    // A scalar keeps a null sizes pointer, which ElementCount64 reads as one element. Otherwise
    // the list must hold ndims arguments of type int32_t.
    if (ndims <= 0) return nullptr;
    int32_t* dims = WorkspaceAllocInts(pools, ndims);
    for (int32_t k = 0; k < ndims; ++k) dims[k] = va_arg(sizes, int32_t);
    return dims;
}

ArrayDescriptor Shape(WorkspacePools* pools, int32_t type, int32_t ndims, va_list sizes) {
    ArrayDescriptor a{};
    a.ndims = ndims;
    a.valueType = type;
    a.dims = SizesFromList(pools, ndims, sizes);
    return a;
}

// Shape has to run first, because the element count is taken from the sizes it stores. With ndims
// 0 the result still gets storage for one element.
ArrayDescriptor NewWithStorage(WorkspacePools* pools, int32_t type, int32_t ndims, va_list sizes) {
    ArrayDescriptor a = Shape(pools, type, ndims, sizes);
    AllocateStorage(pools, &a, ElementCount64(&a));
    return a;
}

ArrayDescriptor ScalarPromote(WorkspacePools* pools, int32_t type, int32_t n) {
    ArrayDescriptor a{};
    a.ndims = n;
    a.valueType = type;
    if (n > 0) {
        a.dims = WorkspaceAllocInts(pools, n);
        for (int32_t k = 0; k < n; ++k) a.dims[k] = 1;
    }
    AllocateStorage(pools, &a, 1);
    return a;
}

// Copies the elements of src (as integers or reals) into a's storage, count elements.
void CopyNumbers(ArrayDescriptor* a, const ArrayDescriptor* src, int64_t count) {
    // A source with fewer than count elements limits the copy. The target's room is not checked,
    // so its storage must hold count elements.
    const int64_t n = std::min(count, ReadableCount(src));
    for (int64_t i = 0; i < n; ++i) {
        if (a->valueType == VEK_ARRAY_INT && a->intValues)
            a->intValues[i] = src->valueType == VEK_ARRAY_REAL ? TruncateToInt(src->realValues[i]) : src->intValues[i];
        else if (a->valueType == VEK_ARRAY_REAL && a->realValues)
            a->realValues[i] = src->valueType == VEK_ARRAY_REAL ? src->realValues[i] : src->intValues[i];
    }
}

// An array with a negative size has no valid index. Missing storage fails as well, so callers may
// dereference right after this test.
bool ValidIndex(const ArrayDescriptor* a, int32_t index) {
    return index >= 0 && index < ReadableCount(a) && HasStorage(a);
}

} // namespace

ArrayDescriptor NewVector(WorkspacePools* pools, int32_t type, int32_t n) {
    ArrayDescriptor a{};
    a.ndims = 1;
    a.valueType = type;
    a.dims = WorkspaceAllocInts(pools, 1);
    a.dims[0] = n < 0 ? 0 : n;
    AllocateStorage(pools, &a, a.dims[0]);
    return a;
}

bool HasStorage(const ArrayDescriptor* a) {
    switch (a->valueType) {
    case VEK_ARRAY_INT: return a->intValues != nullptr;
    case VEK_ARRAY_REAL: return a->realValues != nullptr;
    case VEK_ARRAY_STRING: return a->strValues != nullptr;
    default: return false;
    }
}

// Signed product of the sizes: 3 x 4 gives 12 and -2 x 3 gives -6. No sizes means a scalar,
// counted as 1. A zero size gives 0 wherever it stands, even after saturation. For sizes 65536,
// 65536, 2, 3 the count reaches 2^32, then 2^33, and the last step sets it to 2^62 instead of
// multiplying.
int64_t ElementCount64(const ArrayDescriptor* array) {
    if (!array || !array->dims || array->ndims <= 0) return 1;
    int64_t count = 1;
    for (int32_t k = 0; k < array->ndims; ++k) {
        const int64_t size = array->dims[k];
        if (size == 0) return 0;
        // Beyond any pool: keep the sign, saturate the magnitude.
        if (std::llabs(count) > INT64_C(1) << 32 || std::llabs(size) > INT64_C(1) << 31)
            count = (count < 0) != (size < 0) ? -(INT64_C(1) << 62) : (INT64_C(1) << 62);
        else
            count *= size;
    }
    return count;
}

int64_t ReadableCount(const ArrayDescriptor* array) {
    const int64_t count = ElementCount64(array);
    return count < 0 ? 0 : count;
}

ArrayDescriptor EmptyArray(WorkspacePools* pools, int32_t type) {
    ArrayDescriptor a{};
    a.ndims = 1;
    a.valueType = type;
    // The size is not written here. Callers return this array as having no elements, which holds
    // only if WorkspaceAllocInts hands out zeroed ints.
    a.dims = WorkspaceAllocInts(pools, 1);
    return a;
}

// Gives a new descriptor its own sizes, so that ArrayAssign, which overwrites sizes in place,
// cannot change the shape of the source array.
int32_t* CopySizes(WorkspacePools* pools, const int32_t* dims, int32_t ndims) {
    if (!dims || ndims <= 0) return nullptr;
    int32_t* copy = WorkspaceAllocInts(pools, ndims);
    std::memcpy(copy, dims, sizeof(int32_t) * static_cast<size_t>(ndims));
    return copy;
}

void AllocateStorage(WorkspacePools* pools, ArrayDescriptor* array, int64_t count) {
    ArrayAllocStorage(pools, array, array->valueType, ClipCount(count));
}

// Rounds toward zero: 3.9 gives 3, -3.9 gives -3. The lower bound lies one below INT32_MIN because
// -2147483648.5 still truncates to a valid integer. NaN fails both comparisons, so the negated
// test catches it before the cast, which would be undefined.
VEK_int TruncateToInt(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<VEK_int>(value);
}

// length excludes the terminator, yet StringAssignCopy writes length + 1 bytes, so
// WorkspaceAllocChars has to leave room for one character beyond n.
char* AllocateText(WorkspacePools* pools, size_t length) {
    // Beyond the 32-bit pool interface: a negative count, which the pool refuses with its message.
    const int32_t n = length >= static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int32_t>(length);
    return WorkspaceAllocChars(pools, n);
}

} // namespace vek

using namespace vek;

extern "C" {

// Callers pass 0 to report a failure, then go on to a fallback value or an early return, so they
// do not count on ModelAssert never coming back. Functions without a record pass null.
int32_t RuntimeCheck(int32_t condition, const char* message, RuntimeRecord* rec) {
    return ModelAssert(condition, nullptr, message, rec, 0, -1, 0.0, nullptr);
}

// Zero-based, row-major position: each subscript is multiplied by the product of the sizes after
// it. For sizes 2 x 3 x 4, subscripts 1, 2, 3 give 1*12 + 2*4 + 3 = 23. Missing trailing
// subscripts count as 0, so a single 2 in a 3 x 4 array gives 8, the start of that row.
int32_t ArrayIndex(const ArrayDescriptor* array, const char* types, ...) {
    va_list args;
    va_start(args, types);
    int64_t index = 0;
    int32_t k = 0; // subscripts read so far
    for (const char* t = types; t && *t; ++t) {
        if (*t != 'd') {
            RuntimeCheck(0, "Index type is not valid", nullptr);
            continue;
        }
        const int64_t subscript = va_arg(args, int32_t);
        int64_t product = 1;
        if (array && array->dims)
            for (int32_t m = k + 1; m < array->ndims; ++m) product *= array->dims[m];
        index += subscript * product;
        ++k;
    }
    va_end(args);
    // An index outside the 32-bit range addresses nothing: -1 is refused by every element access.
    return index < INT32_MIN || index > INT32_MAX ? -1 : static_cast<int32_t>(index);
}

// Strings and bad indices are reported, while an array without storage yields 0 silently. The
// storage test must come before ValidIndex, which also fails on missing storage and would turn the
// silent case into a report.
VEK_int GetIntFromArray(const ArrayDescriptor* array, int32_t index) {
    if (array->valueType == VEK_ARRAY_STRING) {
        RuntimeCheck(0, "Can not convert VEK_char to VEK_int", nullptr);
        return 0;
    }
    if (!HasStorage(array)) return 0;
    if (!ValidIndex(array, index)) {
        RuntimeCheck(0, "GetIntFromArray : index is not valid", nullptr);
        return 0;
    }
    return array->valueType == VEK_ARRAY_REAL ? vek::TruncateToInt(array->realValues[index]) : array->intValues[index];
}

VEK_real GetRealFromArray(const ArrayDescriptor* array, int32_t index) {
    if (array->valueType == VEK_ARRAY_STRING) {
        RuntimeCheck(0, "Can not convert VEK_char to VEK_real", nullptr);
        return 0.0;
    }
    if (!HasStorage(array)) return 0.0;
    if (!ValidIndex(array, index)) {
        RuntimeCheck(0, "GetRealFromArray : index is not valid", nullptr);
        return 0.0;
    }
    return array->valueType == VEK_ARRAY_REAL ? array->realValues[index] : array->intValues[index];
}

// Hands out the storage itself, not a copy. Nothing is converted or reported: an integer array, a
// matrix or fewer than n elements gives null, which the caller has to handle.
const VEK_real* RealVectorElements(const ArrayDescriptor* array, int32_t n) {
    const bool fits = array && array->valueType == VEK_ARRAY_REAL && array->ndims == 1 && array->dims &&
                      array->dims[0] >= n && array->realValues;
    return fits ? array->realValues : nullptr;
}

char* GetStrFromArray(const ArrayDescriptor* array, int32_t index) {
    if (array->valueType == VEK_ARRAY_INT) {
        RuntimeCheck(0, "Can not convert VEK_int to VEK_char*", nullptr);
        return nullptr;
    }
    if (array->valueType == VEK_ARRAY_REAL) {
        RuntimeCheck(0, "Can not convert VEK_real VEK_char*", nullptr);
        return nullptr;
    }
    if (!HasStorage(array)) return nullptr;
    if (!ValidIndex(array, index)) {
        RuntimeCheck(0, "GetStrFromArray : index is not valid", nullptr);
        return nullptr;
    }
    return array->strValues[index];
}

// Unlike GetIntFromArray, a bad index gives 0 without a report. Only the flat index is checked,
// not each subscript: in a 3 x 4 array, i = 0 and j = 5 reads index 5, which is row 1, column 1.
VEK_int GetIntFromMatrix(ArrayDescriptor array, int32_t i, int32_t j) {
    const int32_t index = ArrayIndex(&array, "dd", i, j);
    if (index < 0 || array.valueType == VEK_ARRAY_STRING || !ValidIndex(&array, index)) return 0;
    return array.valueType == VEK_ARRAY_REAL ? vek::TruncateToInt(array.realValues[index]) : array.intValues[index];
}

VEK_real GetRealFromMatrix(ArrayDescriptor array, int32_t i, int32_t j) {
    const int32_t index = ArrayIndex(&array, "dd", i, j);
    if (index < 0 || array.valueType == VEK_ARRAY_STRING || !ValidIndex(&array, index)) return 0.0;
    return array.valueType == VEK_ARRAY_REAL ? array.realValues[index] : array.intValues[index];
}

// A real array accepts the integer converted. ValidIndex also fails on missing storage, so writing
// to an array without storage is reported, although reading from one is silent.
void SetIntInArray(RuntimeRecord* rec, ArrayDescriptor* array, int32_t index, VEK_int value) {
    if (!ValidIndex(array, index)) {
        RuntimeCheck(0, "SetIntInArray : index is not valid", rec);
        return;
    }
    if (array->valueType == VEK_ARRAY_INT)
        array->intValues[index] = value;
    else if (array->valueType == VEK_ARRAY_REAL)
        array->realValues[index] = value;
    else
        RuntimeCheck(0, "SetIntInArray : value needs compatible array type", rec);
}

// An integer array refuses a real value rather than truncating it.
void SetRealInArray(RuntimeRecord* rec, ArrayDescriptor* array, int32_t index, VEK_real value) {
    if (!ValidIndex(array, index)) {
        RuntimeCheck(0, "SetRealInArray : index is not valid", rec);
        return;
    }
    if (array->valueType == VEK_ARRAY_REAL)
        array->realValues[index] = value;
    else
        RuntimeCheck(0, "SetRealInArray : value needs compatible array type", rec);
}

// Stores the pointer itself, so the text must live as long as the array uses it. StringAssignCopy
// stores a separate copy instead.
void SetStrInArray(RuntimeRecord* rec, ArrayDescriptor* array, int32_t index, char* text) {
    if (!ValidIndex(array, index)) {
        RuntimeCheck(0, "SetStrInArray : index is not valid", rec);
        return;
    }
    if (array->valueType == VEK_ARRAY_STRING)
        array->strValues[index] = text;
    else
        RuntimeCheck(0, "SetStrInArray : value needs compatible array type", rec);
}

// Keeps the sign of the 64-bit count: sizes -2 x 3 give -6. ReadableCount is the one to use for
// loop bounds.
int32_t ArrayElementCount(const ArrayDescriptor* array) {
    const int64_t count = ElementCount64(array);
    return count > INT32_MAX ? INT32_MAX : (count < INT32_MIN ? INT32_MIN : static_cast<int32_t>(count));
}

// Arrays without sizes never match, not even two scalars. Element types are not compared.
int32_t ArraySameShape(const ArrayDescriptor* a, const ArrayDescriptor* b) {
    if (a->ndims != b->ndims || !a->dims || !b->dims) return 0;
    for (int32_t k = 0; k < a->ndims; ++k)
        if (a->dims[k] != b->dims[k]) return 0;
    return 1;
}

// Only the pointers are dropped: the sizes stay, and nothing is given back to the pools.
void ArrayClearStorage(ArrayDescriptor* array) {
    if (!array) return;
    array->strValues = nullptr;
    array->intValues = nullptr;
    array->realValues = nullptr;
}

// Sets the one pointer that belongs to type and leaves valueType alone. The caller must keep the
// two in step, because HasStorage picks the pointer by valueType.
void ArrayAllocStorage(WorkspacePools* pools, ArrayDescriptor* array, int32_t type, int32_t n) {
    switch (type) {
    case VEK_ARRAY_INT: array->intValues = WorkspaceAllocInts(pools, n); break;
    case VEK_ARRAY_REAL: array->realValues = WorkspaceAllocReals(pools, n); break;
    case VEK_ARRAY_STRING: array->strValues = WorkspaceAllocCharPointers(pools, n); break;
    default: break;
    }
}

// Compares the addresses of slots, not the texts they point to. With 8-byte pointers, an address
// 16 bytes past base gives 2, and 12 bytes past it gives -1.
int32_t PointerIndexOf(const void* base, int32_t n, const void* address) {
    const auto* b = static_cast<const char* const*>(base);
    for (int32_t i = 0; i < n; ++i)
        if (static_cast<const void*>(b + i) == address) return i;
    return -1;
}

ArrayDescriptor IntArrayNew(WorkspacePools* pools, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_INT, ndims, sizes);
    va_end(sizes);
    return a;
}

ArrayDescriptor RealArrayNew(WorkspacePools* pools, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_REAL, ndims, sizes);
    va_end(sizes);
    return a;
}

ArrayDescriptor IntArrayFromValues(WorkspacePools* pools, int32_t n, ...) {
    ArrayDescriptor a = NewVector(pools, VEK_ARRAY_INT, n);
    va_list values;
    va_start(values, n);
    for (int32_t i = 0; i < n; ++i) a.intValues[i] = va_arg(values, VEK_int);
    va_end(values);
    return a;
}

ArrayDescriptor RealArrayFromValues(WorkspacePools* pools, int32_t n, ...) {
    ArrayDescriptor a = NewVector(pools, VEK_ARRAY_REAL, n);
    va_list values;
    va_start(values, n);
    for (int32_t i = 0; i < n; ++i) a.realValues[i] = va_arg(values, VEK_real);
    va_end(values);
    return a;
}

ArrayDescriptor IntArrayFromScalar(WorkspacePools* pools, VEK_int value) {
    ArrayDescriptor a = NewVector(pools, VEK_ARRAY_INT, 1);
    a.intValues[0] = value;
    return a;
}

ArrayDescriptor RealArrayFromScalar(WorkspacePools* pools, VEK_real value) {
    ArrayDescriptor a = NewVector(pools, VEK_ARRAY_REAL, 1);
    a.realValues[0] = value;
    return a;
}

// With n of 0 or less there are no sizes, but ScalarPromote still provides one element, so the
// write to intValues[0] has its place.
ArrayDescriptor IntScalarPromote(WorkspacePools* pools, VEK_int value, int32_t n) {
    ArrayDescriptor a = ScalarPromote(pools, VEK_ARRAY_INT, n);
    a.intValues[0] = value;
    return a;
}

ArrayDescriptor RealScalarPromote(WorkspacePools* pools, VEK_real value, int32_t n) {
    ArrayDescriptor a = ScalarPromote(pools, VEK_ARRAY_REAL, n);
    a.realValues[0] = value;
    return a;
}

// Gathers scattered scalars by value, in row-major order. values needs one non-null pointer per
// element: sizes 2 and 3 read six, and ndims 0 reads one.
ArrayDescriptor IntArrayFromPointers(WorkspacePools* pools, VEK_int* const* values, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_INT, ndims, sizes);
    va_end(sizes);
    const int64_t n = ReadableCount(&a);
    for (int64_t i = 0; i < n; ++i) a.intValues[i] = *values[i];
    return a;
}

ArrayDescriptor RealArrayFromPointers(WorkspacePools* pools, VEK_real* const* values, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_REAL, ndims, sizes);
    va_end(sizes);
    const int64_t n = ReadableCount(&a);
    for (int64_t i = 0; i < n; ++i) a.realValues[i] = *values[i];
    return a;
}

ArrayDescriptor IntArrayFill(WorkspacePools* pools, VEK_int value, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_INT, ndims, sizes);
    va_end(sizes);
    std::fill_n(a.intValues, ReadableCount(&a), value);
    return a;
}

ArrayDescriptor RealArrayFill(WorkspacePools* pools, VEK_real value, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_REAL, ndims, sizes);
    va_end(sizes);
    std::fill_n(a.realValues, ReadableCount(&a), value);
    return a;
}

// Each slot is assigned separately, so elements do not share one new buffer. StringAssignCopy
// compares text with what the slot already holds, so slots fresh from the pool have to be null or
// point to a terminated string.
ArrayDescriptor StrArrayFill(WorkspacePools* pools, const char* text, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = NewWithStorage(pools, VEK_ARRAY_STRING, ndims, sizes);
    va_end(sizes);
    const int64_t n = ReadableCount(&a);
    for (int64_t i = 0; i < n; ++i) StringAssignCopy(pools, &a.strValues[i], text);
    return a;
}

// Repeats element over the leading sizes and adds one last dimension for it. An element of 4
// values with sizes 2 and 3 gives a 2 x 3 x 4 array, filled in blocks starting at 0, 4 and so on
// to 20. A 2 x 2 element is flattened and also adds a single dimension of 4.
static ArrayDescriptor FillArray(WorkspacePools* pools, int32_t type, const ArrayDescriptor* element, int32_t ndims,
                                 va_list sizes) {
    ArrayDescriptor a{};
    a.valueType = type;
    a.ndims = ndims < 0 ? 1 : ndims + 1;
    a.dims = WorkspaceAllocInts(pools, a.ndims);
    for (int32_t k = 0; k < ndims; ++k) a.dims[k] = va_arg(sizes, int32_t);
    const int64_t c = ReadableCount(element);
    a.dims[a.ndims - 1] = static_cast<int32_t>(std::min<int64_t>(c, INT32_MAX));
    vek::AllocateStorage(pools, &a, ElementCount64(&a));
    const int64_t total = ReadableCount(&a);
    // With an empty element c is 0 and start would never advance, hence the first condition. The
    // second admits only whole blocks.
    for (int64_t start = 0; c > 0 && start + c <= total; start += c) {
        ArrayDescriptor block = a;
        if (type == VEK_ARRAY_INT) block.intValues = a.intValues + start;
        else block.realValues = a.realValues + start;
        CopyNumbers(&block, element, c);
    }
    return a;
}

ArrayDescriptor IntArrayFillArray(WorkspacePools* pools, const ArrayDescriptor* element, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = FillArray(pools, VEK_ARRAY_INT, element, ndims, sizes);
    va_end(sizes);
    return a;
}

ArrayDescriptor RealArrayFillArray(WorkspacePools* pools, const ArrayDescriptor* element, int32_t ndims, ...) {
    va_list sizes;
    va_start(sizes, ndims);
    ArrayDescriptor a = FillArray(pools, VEK_ARRAY_REAL, element, ndims, sizes);
    va_end(sizes);
    return a;
}

// Sets type and sizes but no storage. The caller starts and ends the list and may not read further
// from it after this call.
ArrayDescriptor IntArrayShapeV(WorkspacePools* pools, int32_t ndims, va_list sizes) {
    return Shape(pools, VEK_ARRAY_INT, ndims, sizes);
}

ArrayDescriptor RealArrayShapeV(WorkspacePools* pools, int32_t ndims, va_list sizes) {
    return Shape(pools, VEK_ARRAY_REAL, ndims, sizes);
}

ArrayDescriptor StrArrayShapeV(WorkspacePools* pools, int32_t ndims, va_list sizes) {
    return Shape(pools, VEK_ARRAY_STRING, ndims, sizes);
}

// Sizes 2 and 3 with lastSize 4 give 2 x 3 x 4. A negative ndims counts as 0, leaving a vector of
// lastSize.
static ArrayDescriptor ShapeAppend(WorkspacePools* pools, int32_t type, int32_t ndims, int32_t lastSize,
                                   va_list sizes) {
    ArrayDescriptor a{};
    a.valueType = type;
    const int32_t leading = std::max(ndims, 0);
    a.ndims = leading + 1;
    a.dims = WorkspaceAllocInts(pools, a.ndims);
    for (int32_t k = 0; k < leading; ++k) a.dims[k] = va_arg(sizes, int32_t);
    a.dims[leading] = lastSize;
    return a;
}

ArrayDescriptor IntArrayShapeAppendV(WorkspacePools* pools, int32_t ndims, int32_t lastSize, va_list sizes) {
    return ShapeAppend(pools, VEK_ARRAY_INT, ndims, lastSize, sizes);
}

ArrayDescriptor RealArrayShapeAppendV(WorkspacePools* pools, int32_t ndims, int32_t lastSize, va_list sizes) {
    return ShapeAppend(pools, VEK_ARRAY_REAL, ndims, lastSize, sizes);
}

// Copies type and shape but no element values. A string array gets sizes only, so HasStorage stays
// false for it.
ArrayDescriptor ArrayLike(WorkspacePools* pools, const ArrayDescriptor* array) {
    ArrayDescriptor a{};
    a.ndims = array->ndims;
    a.valueType = array->valueType;
    a.dims = vek::CopySizes(pools, array->dims, array->ndims);
    if (a.valueType != VEK_ARRAY_STRING) vek::AllocateStorage(pools, &a, ElementCount64(&a));
    return a;
}

ArrayDescriptor ArrayToVector(WorkspacePools* pools, const ArrayDescriptor* array) {
    const int64_t count = ReadableCount(array);
    ArrayDescriptor a{};
    a.ndims = 1;
    a.valueType = array->valueType;
    a.dims = WorkspaceAllocInts(pools, 1);
    a.dims[0] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    if (a.valueType != VEK_ARRAY_STRING) {
        vek::AllocateStorage(pools, &a, count);
        CopyNumbers(&a, array, count);
    }
    return a;
}

ArrayDescriptor ArraySizes(WorkspacePools* pools, const ArrayDescriptor* array) {
    const int32_t n = std::max(array->ndims, 0);
    ArrayDescriptor a = NewVector(pools, VEK_ARRAY_INT, n);
    for (int32_t k = 0; k < n && array->dims; ++k) a.intValues[k] = array->dims[k];
    return a;
}

// Appends dimensions of size 1, which leaves the element count alone, so numeric storage can be
// shared: 2 x 3 promoted to 4 dimensions is 2 x 3 x 1 x 1. A write to an element through either
// descriptor shows in both.
ArrayDescriptor ArrayPromote(WorkspacePools* pools, const ArrayDescriptor* array, int32_t n) {
    if (n < array->ndims) {
        RuntimeCheck(0, "Promote operation can not decrease the dimension number.", nullptr);
        return vek::EmptyArray(pools, array->valueType);
    }
    ArrayDescriptor a{};
    a.ndims = n;
    a.valueType = array->valueType;
    if (n > 0) {
        a.dims = WorkspaceAllocInts(pools, n);
        for (int32_t k = 0; k < n; ++k) a.dims[k] = (k < array->ndims && array->dims) ? array->dims[k] : 1;
    }
    a.intValues = array->valueType == VEK_ARRAY_INT ? array->intValues : nullptr;
    a.realValues = array->valueType == VEK_ARRAY_REAL ? array->realValues : nullptr;
    return a;
}

// Only a change between integer and real makes a new array. Otherwise the returned descriptor
// shares sizes and storage with the argument, so writing to its elements changes the argument's
// too.
ArrayDescriptor CastArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* array, int32_t type) {
    const int32_t from = array->valueType;
    const bool known = from == VEK_ARRAY_INT || from == VEK_ARRAY_REAL || from == VEK_ARRAY_STRING;
    if (!known || type < VEK_ARRAY_INT || type > VEK_ARRAY_STRING || type == from) {
        // Inside this branch the condition can hold only for string to string, since another known
        // source type would have failed the outer test.
        if (known && type == VEK_ARRAY_STRING) RuntimeCheck(0, "CastArray():Cast string is not supported.", rec);
        return *array;
    }
    if (from == VEK_ARRAY_STRING || type == VEK_ARRAY_STRING) {
        RuntimeCheck(0, "CastArray():Cast string is not supported.", rec);
        return *array;
    }
    ArrayDescriptor a{};
    a.ndims = array->ndims;
    a.valueType = type;
    a.dims = vek::CopySizes(pools, array->dims, array->ndims);
    vek::AllocateStorage(pools, &a, ElementCount64(&a));
    CopyNumbers(&a, array, ReadableCount(&a));
    return a;
}

void ArrayAssign(WorkspacePools* pools, RuntimeRecord* rec, ArrayDescriptor* target, const ArrayDescriptor* source) {
    // A refused assignment stops here: the target's sizes and storage are only known to fit its own shape.
    if (target->ndims != source->ndims) {
        RuntimeCheck(0, "ArrayAssign: Dimensions must have the same sizes.", rec);
        return;
    }
    if (target->valueType != source->valueType) {
        RuntimeCheck(0, "ArrayAssign: The value type must be the same.", rec);
        return;
    }
    // Has to be read before the sizes are overwritten below; afterwards the old count is lost and
    // storage that is too short would be reused.
    const int64_t previousCount = target->dims ? ReadableCount(target) : 0;
    target->ndims = source->ndims;
    target->valueType = source->valueType;
    if (source->dims && source->ndims > 0) {
        if (!target->dims) target->dims = WorkspaceAllocInts(pools, source->ndims);
        std::memcpy(target->dims, source->dims, sizeof(int32_t) * static_cast<size_t>(source->ndims));
    }
    const int64_t count = ReadableCount(target);
    // Existing storage is reused only when it holds as many elements as the new shape needs.
    const bool fits = previousCount >= count;
    // A 4 x 3 target taking a 2 x 5 source keeps its storage, as 12 >= 10. Taking a 4 x 3 source
    // after that allocates anew, because only the count of the current shape, now 10, is known.
    switch (target->valueType) {
    case VEK_ARRAY_INT:
        if (!target->intValues || !fits) target->intValues = WorkspaceAllocInts(pools, static_cast<int32_t>(count));
        if (source->intValues && count > 0)
            std::memcpy(target->intValues, source->intValues, sizeof(VEK_int) * static_cast<size_t>(count));
        break;
    case VEK_ARRAY_REAL:
        if (!target->realValues || !fits)
            target->realValues = WorkspaceAllocReals(pools, static_cast<int32_t>(count));
        if (source->realValues && count > 0)
            std::memcpy(target->realValues, source->realValues, sizeof(VEK_real) * static_cast<size_t>(count));
        break;
    case VEK_ARRAY_STRING:
        if (!target->strValues || !fits)
            target->strValues = WorkspaceAllocCharPointers(pools, static_cast<int32_t>(count));
        for (int64_t i = 0; source->strValues && i < count; ++i)
            StringAssignCopy(pools, &target->strValues[i], source->strValues[i]);
        break;
    default: break;
    }
}

// A differing text goes into a new buffer and the old one is not overwritten, so other holders of
// the old pointer keep their text. Equal text keeps the present buffer.
void StringAssignCopy(WorkspacePools* pools, char** slot, const char* text) {
    if (!text || !slot) return;
    if (*slot && std::strcmp(*slot, text) == 0) return;
    const size_t length = std::strlen(text);
    char* copy = vek::AllocateText(pools, length);
    std::memcpy(copy, text, length + 1);
    *slot = copy;
}

// buffers and capacities run in parallel, addressed by index, and capacities count characters
// without the terminator. With a capacity of 10, a text of 4 is written in place, while a text of
// 12 gets a new buffer and the capacity becomes 12.
void AssignStringVariable(WorkspacePools* pools, char** slot, const char* text, char** buffers, size_t* capacities,
                          int32_t index) {
    if (!slot) return;
    bool taken = false;
    if (!*slot && buffers && index >= 0) {
        *slot = buffers[index];
        taken = true;
    }
    if (!text || text[0] == '\0') return;
    const size_t length = std::strlen(text);
    if (capacities && index >= 0) {
        if (length > capacities[index] || !*slot) {
            StringAssignCopy(pools, slot, text);
            // Keeps the table pointing at the buffer in use when the slot came from it or the
            // entry was empty. taken is set only when buffers is not null.
            if (taken || (buffers && !buffers[index])) buffers[index] = *slot;
            capacities[index] = length;
        } else {
            // memmove, because text may overlap the slot's own buffer.
            std::memmove(*slot, text, length + 1);
        }
        return;
    }
    // Without capacities, the length of the current text is the only known room. A slot holding
    // hello takes hi in place; hey then gets a new buffer, since 3 exceeds 2.
    if (!*slot || length > std::strlen(*slot))
        StringAssignCopy(pools, slot, text);
    else
        std::memmove(*slot, text, length + 1);
}

// The first byte is written even for n = 0, so the pool has to supply at least one. slot may be
// null.
char* StringNewEmpty(WorkspacePools* pools, char** slot, int32_t n) {
    char* text = WorkspaceAllocChars(pools, n);
    text[0] = '\0';
    if (slot) *slot = text;
    return text;
}

// Leaves an empty text with room for n characters. With a recorded capacity of 20 and n = 8, the
// buffer is kept, only its first byte is cleared, and the capacity stays 20.
void StringVariableReserve(WorkspacePools* pools, char** slot, int32_t n, size_t* capacities, int32_t index) {
    if (!slot) return;
    if (!capacities || index < 0) {
        StringNewEmpty(pools, slot, n);
    } else if (n < 0 || capacities[index] < static_cast<size_t>(n) || !*slot) {
        StringNewEmpty(pools, slot, n);
        if (n >= 0) capacities[index] = static_cast<size_t>(n);
    } else {
        (*slot)[0] = '\0';
    }
}

// The count is the number of whole steps between the ends plus one. Start 1, step 2, stop 8 gives
// 7 / 2 + 1 = 4 elements: 1, 3, 5, 7. Start 10, step -3, stop 1 gives -9 / -3 + 1 = 4: 10, 7, 4,
// 1.
ArrayDescriptor IntRangeArray(RuntimeRecord* rec, WorkspacePools* pools, VEK_int start, VEK_int step, VEK_int stop) {
    if (step == 0) {
        // Nothing can be counted with a zero step: refused and empty.
        RuntimeCheck(0, "IntRangeArray : range is not valid.", rec);
        return vek::EmptyArray(pools, VEK_ARRAY_INT);
    }
    if (step < 0 && start < stop) RuntimeCheck(0, "IntRangeArray : range is not valid.", rec);
    ArrayDescriptor a = vek::EmptyArray(pools, VEK_ARRAY_INT);
    // Must precede the division, which truncates toward zero: start 5, step 3, stop 4 would give
    // -1 / 3 + 1 = 1 element instead of none.
    if (step > 0 && start > stop) return a;
    const int64_t n = (static_cast<int64_t>(stop) - start) / step + 1;
    a.dims[0] = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
    if (n > 0) {
        a.intValues = WorkspaceAllocInts(pools, a.dims[0]);
        for (int32_t i = 0; i < a.dims[0]; ++i) a.intValues[i] = static_cast<VEK_int>(start + int64_t{i} * step);
    }
    return a;
}

ArrayDescriptor RealRangeArray(RuntimeRecord* rec, WorkspacePools* pools, VEK_real start, VEK_real step,
                               VEK_real stop) {
    ArrayDescriptor a = vek::EmptyArray(pools, VEK_ARRAY_REAL);
    if (step == 0.0) {
        RuntimeCheck(0, "RealRangeArray : range is not valid.", rec);
        return a;
    }
    if ((step > 0 && start > stop) || (step < 0 && start < stop)) return a;
    // s points the rounding allowance in the direction of the step. For 0, 0.1, 0.3 the plain
    // quotient is 2.9999999999999996, which floor would cut to 2 and lose the last element.
    // Widening the span by the scaled epsilon lifts it to at least 3, so the result has 4
    // elements.
    const double s = step < 0 ? -1.0 : 1.0;
    const double quotient =
        std::floor(((stop - start) + s * (std::fabs(start) + std::fabs(stop)) * kMachineEpsilon) / step) + 1.0;
    // Written as a negated range test so that NaN is refused too. It must come before the cast to
    // int32_t, which is undefined outside the range.
    if (!(quotient >= 0.0 && quotient < 2147483648.0)) {
        // NaN ends or a count beyond any array.
        RuntimeCheck(0, "RealRangeArray : range is not valid.", rec);
        return a;
    }
    a.dims[0] = static_cast<int32_t>(quotient);
    if (a.dims[0] > 0) {
        a.realValues = WorkspaceAllocReals(pools, a.dims[0]);
        // Each element is computed from start rather than from its predecessor, so rounding errors
        // do not add up along the array.
        for (int32_t i = 0; i < a.dims[0]; ++i) a.realValues[i] = i * step + start;
    }
    return a;
}

ArrayDescriptor LinspaceArray(RuntimeRecord* rec, WorkspacePools* pools, VEK_real x1, VEK_real x2, int32_t n) {
    if (n <= 1) {
        // n - 1 would divide by zero (or count backwards): refused and empty.
        RuntimeCheck(0, "Linspace number of elements have to be greater than 1.", rec);
        return vek::EmptyArray(pools, VEK_ARRAY_REAL);
    }
    ArrayDescriptor a = NewVector(pools, VEK_ARRAY_REAL, n);
    // Dividing by n - 1 puts both ends in the result: 0 to 1 with n = 5 gives 0, 0.25, 0.5, 0.75,
    // 1. With x2 below x1 the values descend.
    for (int32_t i = 0; i < n; ++i) a.realValues[i] = x1 + i * (x2 - x1) / (n - 1);
    return a;
}

} // extern "C"
