// The host's array library: numeric, text, structure and cell arrays. Every accessor checks class and
// bounds, so that a caller that is wrong gets null or nothing rather than memory outside the array.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "sim_host_internal.h"

namespace {

constexpr std::size_t kMaxElements = std::size_t{1} << 40;

// Dividing the limit keeps the check itself from wrapping: rows * cols is formed only once it is
// known to be at most 2^40. With 8-byte elements the second test then allows up to 2^37 of them.
bool sizeFits(std::size_t rows, std::size_t cols, std::size_t elementSize) {
    if (rows != 0 && cols > kMaxElements / rows) return false;
    return elementSize == 0 || rows * cols <= kMaxElements / elementSize;
}

mxArray* newArray(const SimHostLibrary* lib, MxClass cls, std::size_t rows, std::size_t cols,
                  std::size_t elementSize) {
    if (!sizeFits(rows, cols, elementSize)) return nullptr;
    const std::size_t bytes = rows * cols * elementSize;
    // Null where memory runs out, as the calloc below: the array library answers, never throws.
    auto* array = new (std::nothrow) mxArray{};
    if (!array) return nullptr;
    array->host = lib;
    array->cls = cls;
    array->rows = rows;
    array->cols = cols;
    // The zeroed contents matter for structures and cells: an unset slot reads as null, which
    // simHostDestroyArray skips. At least one byte is requested, so an empty array also has a data
    // pointer and null can only mean failure.
    array->data = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (!array->data) {
        delete array;
        return nullptr;
    }
    return array;
}

// The value slots of a structure or cell array.
mxArray** slots(const mxArray* array) { return static_cast<mxArray**>(array->data); }

std::size_t slotCount(const mxArray* array) {
    const std::size_t n = mxGetNumberOfElements(array);
    return mxIsStruct(array) ? n * array->numFields : n;
}

mxArray* createStruct(const SimHostLibrary* lib, std::size_t rows, std::size_t cols, int numFields,
                      const char* const* fieldNames) {
    if (numFields < 0 || (numFields > 0 && !fieldNames)) return nullptr;
    const auto fields = static_cast<std::size_t>(numFields);
    if (!sizeFits(rows, cols, 1) || !sizeFits(rows * cols, fields, sizeof(mxArray*))) return nullptr;
    // The column count is widened so that one block holds a slot per element and field: 2 by 3
    // with 4 fields is requested as 2 by 12. The real count is restored right after, because
    // slotCount multiplies by numFields itself.
    mxArray* array = newArray(lib, MxClass::Struct, rows, cols * fields, sizeof(mxArray*));
    if (!array) return nullptr;
    array->cols = cols;
    array->numFields = fields;
    array->fieldNames = static_cast<char**>(std::calloc(fields > 0 ? fields : 1, sizeof(char*)));
    bool complete = array->fieldNames != nullptr;
    for (std::size_t f = 0; complete && f < fields; ++f) {
        // Names are copied, so the caller's may go away. A null name fails the whole creation, as
        // running out of memory does.
        array->fieldNames[f] = fieldNames[f] ? strdup(fieldNames[f]) : nullptr;
        complete = array->fieldNames[f] != nullptr;
    }
    if (!complete) {
        // Names not yet copied are still null, so the destroy function can take a half-built
        // array.
        simHostDestroyArray(array);
        return nullptr;
    }
    return array;
}

mxArray* createCell(const SimHostLibrary* lib, std::size_t rows, std::size_t cols) {
    return newArray(lib, MxClass::Cell, rows, cols, sizeof(mxArray*));
}

mxArray* createScalar(const SimHostLibrary* lib, double value) {
    mxArray* array = simHostCreateDoubleMatrix(lib, 1, 1);
    if (array) static_cast<double*>(array->data)[0] = value;
    return array;
}

// Offers real uint8 and double arrays and answers null to other requests. The contents are zero,
// since newArray clears them, although the library entry speaks of uninitialised data.
mxArray* createNumeric(const SimHostLibrary* lib, std::size_t rows, std::size_t cols, MxClass cls,
                       MxComplexity complexity) {
    if (complexity != MxComplexity::Real) return nullptr;
    if (cls == MxClass::Uint8) return newArray(lib, cls, rows, cols, 1);
    if (cls == MxClass::Double) return newArray(lib, cls, rows, cols, sizeof(double));
    return nullptr;
}

void* getData(const mxArray* array) {
    // Text, structure and cell arrays get null, which keeps callers from overwriting slot pointers
    // through this function.
    if (!mxIsDouble(array) && !mxIsUint8(array)) return nullptr;
    return array->data;
}

double getScalar(const mxArray* array) {
    if (mxGetNumberOfElements(array) < 1) return 0.0;
    if (mxIsDouble(array)) return static_cast<const double*>(array->data)[0];
    if (mxIsUint8(array)) return static_cast<const std::uint8_t*>(array->data)[0];
    return 0.0;
}

mxArray** fieldSlot(const mxArray* array, std::size_t element, int field) {
    if (!mxIsStruct(array) || element >= mxGetNumberOfElements(array) || field < 0 ||
        static_cast<std::size_t>(field) >= array->numFields)
        return nullptr;
    // Fields of one element lie side by side: with 4 fields, field 1 of element 2 is slot 9.
    return &slots(array)[element * array->numFields + static_cast<std::size_t>(field)];
}

mxArray* getField(const mxArray* array, std::size_t element, int field) {
    mxArray** slot = fieldSlot(array, element, field);
    return slot ? *slot : nullptr;
}

void replace(mxArray** slot, mxArray* value) {
    // Storing the value a slot already holds must not free it, or the slot would point at released
    // memory.
    if (*slot != value) simHostDestroyArray(*slot);
    *slot = value;
}

void setField(mxArray* array, std::size_t element, int field, mxArray* value) {
    // Ownership of the value passes to the array only when the slot exists; otherwise the caller
    // still has to free it.
    if (mxArray** slot = fieldSlot(array, element, field)) replace(slot, value);
}

mxArray* getCell(const mxArray* array, std::size_t index) {
    if (!mxIsCell(array) || index >= mxGetNumberOfElements(array)) return nullptr;
    return slots(array)[index];
}

void setCell(mxArray* array, std::size_t index, mxArray* value) {
    if (!mxIsCell(array) || index >= mxGetNumberOfElements(array)) return;
    // A value may sit in just one slot, since destruction would free a shared one twice.
    replace(&slots(array)[index], value);
}

}  // namespace

mxArray* simHostCreateDoubleMatrix(const SimHostLibrary* lib, std::size_t rows, std::size_t cols) {
    return newArray(lib, MxClass::Double, rows, cols, sizeof(double));
}

mxArray* simHostCreateString(const SimHostLibrary* lib, const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    // One byte beyond the text is allocated and stays zero as terminator, then cols goes back to
    // the length: "abc" takes 4 bytes and reports 3 columns. Null text gives a 1 by 0 array.
    mxArray* array = newArray(lib, MxClass::Char, 1, length + 1, 1);
    if (!array) return nullptr;
    array->cols = length;
    if (length) std::memcpy(array->data, text, length);
    return array;
}

void simHostDestroyArray(mxArray* array) {
    if (!array) return;
    if (mxIsStruct(array) || mxIsCell(array)) {
        // Children go first, because the pointers to them live in the data block that is freed
        // below.
        for (std::size_t i = 0, n = slotCount(array); i < n; ++i) simHostDestroyArray(slots(array)[i]);
    }
    for (std::size_t f = 0; array->fieldNames && f < array->numFields; ++f) std::free(array->fieldNames[f]);
    std::free(array->fieldNames);
    std::free(array->data);
    delete array;
}

namespace simhost_detail {

void fillArrayLibrary(SimHostLibrary& lib) {
    lib.mxCreateDoubleMatrix = simHostCreateDoubleMatrix;
    lib.mxCreateString = simHostCreateString;
    lib.mxDestroyArray = simHostDestroyArray;
    lib.mxGetInf = [] { return std::numeric_limits<double>::infinity(); };
    lib.mxCreateStructMatrix = createStruct;
    lib.mxCreateCellMatrix = createCell;
    lib.mxCreateDoubleScalar = createScalar;
    lib.mxCreateUninitNumericMatrix = createNumeric;
    lib.mxGetData = getData;
    lib.mxGetScalar = getScalar;
    lib.mxGetFieldByNumber = getField;
    lib.mxSetFieldByNumber = setField;
    lib.mxGetCell = getCell;
    lib.mxSetCell = setCell;
}

}  // namespace simhost_detail
