// Vector and dense-matrix blocks of the serialised integrator state.
#include "sundials_serialization.h"

#include <cstddef>

extern "C" {

// Writes vectors and dense matrices as size-prefixed blocks and reads them back into objects that
// already have the stored size. Readers probe the whole block first, then move the cursor and
// copy.
void SerializeNVector(unsigned char** cursor, N_Vector v) {
    const int n = NV_LENGTH_S(v);
    cvWriteInt(cursor, n);
    for (int i = 0; i < n; i++) cvWriteDouble(cursor, NV_Ith_S(v, i));
}

int DeserializeNVector(unsigned char** cursor, const unsigned char* end, N_Vector v) {
    CVBlockProbe probe{*cursor, end};
    // The probe walks its own copy of the position, so a rejected block leaves cursor and v
    // untouched. Three elements need 4 + 24 = 28 bytes.
    probe.vectorBlock(NV_LENGTH_S(v));
    if (!probe.ok) return -1;
    *cursor += 4;
    for (int i = 0; i < NV_LENGTH_S(v); i++) NV_Ith_S(v, i) = cvReadDouble(cursor);
    return 0;
}

void SerializeDenseMat(unsigned char** cursor, DenseMat A) {
    cvWriteInt(cursor, A->M);
    cvWriteInt(cursor, A->N);
    const std::size_t count = static_cast<std::size_t>(A->M) * static_cast<std::size_t>(A->N);
    for (std::size_t k = 0; k < count; k++) cvWriteDouble(cursor, A->data[0][k]);
}

int DeserializeDenseMat(unsigned char** cursor, const unsigned char* end, DenseMat A) {
    CVBlockProbe probe{*cursor, end};
    probe.denseBlock(A->M, A->N);
    if (!probe.ok) return -1;
    *cursor += 8;
    // Matches the block just probed: 2 by 3 means 6 doubles after the 8 size bytes.
    const std::size_t count = static_cast<std::size_t>(A->M) * static_cast<std::size_t>(A->N);
    for (std::size_t k = 0; k < count; k++) A->data[0][k] = cvReadDouble(cursor);
    return 0;
}

}  // extern "C"
