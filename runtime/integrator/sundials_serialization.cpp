// Vector and dense-matrix blocks of the serialised integrator state.
#include "sundials_serialization.h"

#include <cstddef>

extern "C" {

void SerializeNVector(unsigned char** cursor, N_Vector v) {
    const int n = NV_LENGTH_S(v);
    cvWriteInt(cursor, n);
    for (int i = 0; i < n; i++) cvWriteDouble(cursor, NV_Ith_S(v, i));
}

int DeserializeNVector(unsigned char** cursor, N_Vector v) {
    unsigned char* probe = *cursor;
    if (cvReadInt(&probe) != NV_LENGTH_S(v)) return -1;
    *cursor = probe;
    for (int i = 0; i < NV_LENGTH_S(v); i++) NV_Ith_S(v, i) = cvReadDouble(cursor);
    return 0;
}

void SerializeDenseMat(unsigned char** cursor, DenseMat A) {
    cvWriteInt(cursor, A->M);
    cvWriteInt(cursor, A->N);
    const std::size_t count = static_cast<std::size_t>(A->M) * static_cast<std::size_t>(A->N);
    for (std::size_t k = 0; k < count; k++) cvWriteDouble(cursor, A->data[0][k]);
}

int DeserializeDenseMat(unsigned char** cursor, DenseMat A) {
    unsigned char* probe = *cursor;
    const int M = cvReadInt(&probe);
    const int N = cvReadInt(&probe);
    if (M != A->M || N != A->N) return -1;
    *cursor = probe;
    const std::size_t count = static_cast<std::size_t>(M) * static_cast<std::size_t>(N);
    for (std::size_t k = 0; k < count; k++) A->data[0][k] = cvReadDouble(cursor);
    return 0;
}

}  // extern "C"
