// Vector and dense-matrix blocks in a byte buffer at a moving cursor: little-endian, no padding, no header.
#pragma once

#include "dense_matrix.h"
#include "nvector_serial.h"

#ifdef __cplusplus
extern "C" {
#endif

// Block: length (int32), then the elements in index order.
void SerializeNVector(unsigned char** cursor, N_Vector v);
// 0, or -1 with nothing read when the stored length differs from the vector's.
int DeserializeNVector(unsigned char** cursor, N_Vector v);

// Block: rows (int32), columns (int32), then the elements column after column.
void SerializeDenseMat(unsigned char** cursor, DenseMat A);
// 0, or -1 with nothing read when the stored sizes differ from the matrix's.
int DeserializeDenseMat(unsigned char** cursor, DenseMat A);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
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
#endif
