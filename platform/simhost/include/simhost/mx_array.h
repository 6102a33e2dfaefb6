// The host's array record, as our simulation host stand-in defines it. Arrays are made and freed by the
// host's array library (SimHostLibrary); the read-only accessors here only look at the record.
#pragma once

#include <cstddef>
#include <cstdint>

struct SimHostLibrary;

enum class MxClass : std::uint8_t { Double, Char, Uint8, Struct, Cell };

enum class MxComplexity : std::uint8_t { Real, Complex };

struct mxArray {
    const SimHostLibrary* host = nullptr;  // the host that made the array and frees it
    MxClass cls = MxClass::Double;
    std::size_t rows = 0;
    std::size_t cols = 0;
    // Doubles, bytes or a zero-terminated text, owned by the array. For a structure array: the field
    // values, element by element and within an element field by field (null: empty); for a cell array
    // one value per cell. Values are owned by the array.
    void* data = nullptr;
    std::size_t numFields = 0;
    char** fieldNames = nullptr;  // numFields owned texts
};

inline std::size_t mxGetNumberOfElements(const mxArray* array) {
    return array ? array->rows * array->cols : 0;
}

inline bool mxIsDouble(const mxArray* array) { return array && array->cls == MxClass::Double; }
inline bool mxIsUint8(const mxArray* array) { return array && array->cls == MxClass::Uint8; }
inline bool mxIsStruct(const mxArray* array) { return array && array->cls == MxClass::Struct; }
inline bool mxIsCell(const mxArray* array) { return array && array->cls == MxClass::Cell; }

inline int mxGetNumberOfFields(const mxArray* array) {
    return mxIsStruct(array) ? static_cast<int>(array->numFields) : 0;
}

// The name of a field of a structure array, or null.
inline const char* mxGetFieldNameByNumber(const mxArray* array, int field) {
    if (!mxIsStruct(array) || field < 0 || static_cast<std::size_t>(field) >= array->numFields) return nullptr;
    return array->fieldNames[field];
}

// The doubles of a double array, or null for anything else.
inline const double* mxGetPr(const mxArray* array) {
    return mxIsDouble(array) ? static_cast<const double*>(array->data) : nullptr;
}

inline const char* mxGetText(const mxArray* array) {
    return array && array->cls == MxClass::Char ? static_cast<const char*>(array->data) : nullptr;
}
