// The host's array record, as our simulation host stand-in defines it. Arrays are made and freed by the
// host's array library (SimHostLibrary); the read-only accessors here only look at the record.
#pragma once

#include <cstddef>
#include <cstdint>

struct SimHostLibrary;

enum class MxClass : std::uint8_t { Double, Char, Uint8, Struct };

struct mxArray {
    const SimHostLibrary* host = nullptr;  // the host that made the array and frees it
    MxClass cls = MxClass::Double;
    std::size_t rows = 0;
    std::size_t cols = 0;
    void* data = nullptr;  // doubles, bytes or a zero-terminated text, owned by the array
};

inline std::size_t mxGetNumberOfElements(const mxArray* array) {
    return array ? array->rows * array->cols : 0;
}

inline bool mxIsDouble(const mxArray* array) { return array && array->cls == MxClass::Double; }

// The doubles of a double array, or null for anything else.
inline const double* mxGetPr(const mxArray* array) {
    return mxIsDouble(array) ? static_cast<const double*>(array->data) : nullptr;
}

inline const char* mxGetText(const mxArray* array) {
    return array && array->cls == MxClass::Char ? static_cast<const char*>(array->data) : nullptr;
}
