// Vector and dense-matrix blocks in a byte buffer at a moving cursor: little-endian, no padding, no header.
// A stored block comes from outside, so every reader takes the end of the buffer and checks the block against
// it and against the receiving object before anything is changed.
#pragma once

#include "dense_matrix.h"
#include "nvector_serial.h"

#ifdef __cplusplus
extern "C" {
#endif

// Block: length (int32), then the elements in index order.
void SerializeNVector(unsigned char** cursor, N_Vector v);
// 0, or -1 with nothing read (cursor unmoved) when the block runs past end or its length differs from v's.
int DeserializeNVector(unsigned char** cursor, const unsigned char* end, N_Vector v);

// Block: rows (int32), columns (int32), then the elements column after column.
void SerializeDenseMat(unsigned char** cursor, DenseMat A);
// 0, or -1 with nothing read (cursor unmoved) when the block runs past end or its sizes differ from A's.
int DeserializeDenseMat(unsigned char** cursor, const unsigned char* end, DenseMat A);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <cstring>

// Plain fields at the cursor; the host is little-endian x86-64, so the bytes are copied as they are.
inline void cvWriteInt(unsigned char** cursor, int value) {
    const std::int32_t v = value;
    std::memcpy(*cursor, &v, sizeof v);
    *cursor += sizeof v;
}
inline int cvReadInt(unsigned char** cursor) {
    std::int32_t v = 0;
    std::memcpy(&v, *cursor, sizeof v);
    *cursor += sizeof v;
    return v;
}
inline void cvWriteDouble(unsigned char** cursor, double value) {
    std::memcpy(*cursor, &value, sizeof value);
    *cursor += sizeof value;
}
inline double cvReadDouble(unsigned char** cursor) {
    double v = 0.0;
    std::memcpy(&v, *cursor, sizeof v);
    *cursor += sizeof v;
    return v;
}

// Walks a stored block without changing anything: every step is checked against the end of the buffer first.
// The first step that does not fit (or a failed expectation) clears ok; later steps then do nothing.
struct CVBlockProbe {
    const unsigned char* at;
    const unsigned char* end;
    bool ok = true;

    // Start of the next count items of width bytes, or null (ok cleared) when they do not fit.
    const unsigned char* take(long long count, std::size_t width) {
        if (!ok || count < 0 || static_cast<unsigned long long>(count) > static_cast<std::size_t>(end - at) / width) {
            ok = false;
            return nullptr;
        }
        const unsigned char* start = at;
        at += static_cast<std::size_t>(count) * width;
        return start;
    }
    int readInt() {
        const unsigned char* p = take(1, 4);
        std::int32_t v = 0;
        if (p != nullptr) std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Reads an int and keeps ok only when it lies in [lo, hi].
    int readIntIn(int lo, int hi) {
        const int v = readInt();
        if (v < lo || v > hi) ok = false;
        return v;
    }
    // Element k of an int array that starts at p (p from take, k in range).
    static int intAt(const unsigned char* p, long long k) {
        std::int32_t v = 0;
        std::memcpy(&v, p + 4 * k, sizeof v);
        return v;
    }
    static double doubleAt(const unsigned char* p, long long k) {
        double v = 0.0;
        std::memcpy(&v, p + 8 * k, sizeof v);
        return v;
    }
    // Checks a vector block of the given length.
    void vectorBlock(int length) {
        readIntIn(length, length);
        take(length, 8);
    }
    // Checks a dense matrix block of the given sizes.
    void denseBlock(int rows, int columns) {
        readIntIn(rows, rows);
        readIntIn(columns, columns);
        take(static_cast<long long>(rows) * columns, 8);
    }
    // Bytes walked so far from start, or -1 when the block did not fit.
    int walked(const unsigned char* start) const { return ok ? static_cast<int>(at - start) : -1; }
};
#endif
