// An instance's FMU state as bytes and back, through the FMI calls as a master makes them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include <zlib.h>

#include "fmi2_library.h"

// The serialised state the instance gives now; empty when it gives none.
inline std::vector<uint8_t> FmuStateBytes(Fmi2Library& fmi, fmi2Component component) {
    fmi2FMUstate state = nullptr;
    std::vector<uint8_t> bytes;
    if (fmi.fmi2GetFMUstate(component, &state) != fmi2OK) return bytes;
    size_t size = 0;
    fmi.fmi2SerializedFMUstateSize(component, state, &size);
    bytes.resize(size);
    fmi.fmi2SerializeFMUstate(component, state, reinterpret_cast<fmi2Byte*>(bytes.data()), size);
    fmi.fmi2FreeFMUstate(component, &state);
    return bytes;
}

// Deserialises the bytes and sets the state; the status of fmi2SetFMUstate.
inline fmi2Status RestoreFmuStateBytes(Fmi2Library& fmi, fmi2Component component, const std::vector<uint8_t>& bytes) {
    fmi2FMUstate state = nullptr;
    if (fmi.fmi2DeSerializeFMUstate(component, reinterpret_cast<const fmi2Byte*>(bytes.data()), bytes.size(),
                                    &state) != fmi2OK)
        return fmi2Error;
    const fmi2Status status = fmi.fmi2SetFMUstate(component, state);
    fmi.fmi2FreeFMUstate(component, &state);
    return status;
}

// A common-runtime state holds the persisted layout (slave part, solver-instance part, integrator block) from
// its first byte, then the runtime's own addition. The seal closes every state our libraries write (compact
// ones after their documented layout): the writing library's GUID (40 bytes, zero-padded), the fingerprint of
// its state layout (uint32), the check (uint32: zlib's CRC-32 of every other byte of the state), the size of the
// addition (uint64: the bytes between the persisted or documented layout and these last sixteen, the seal's own
// 48 among them) and the closing mark (uint64).
constexpr size_t kStateClosingBytes = 16;
constexpr size_t kStateSealBytes = 64;
constexpr size_t kStateCheckFromEnd = 20;
constexpr uint64_t kStateSealMark = 0x314c414553545351ull; // "QSTSEAL1"

inline bool EndsWithSeal(const std::vector<uint8_t>& bytes) {
    uint64_t mark = 0;
    if (bytes.size() < kStateSealBytes) return false;
    memcpy(&mark, bytes.data() + bytes.size() - sizeof mark, sizeof mark);
    return mark == kStateSealMark;
}

// zlib's CRC-32 of every byte of a sealed state but its check, which is where the seal keeps it.
inline uint32_t StateCheck(const std::vector<uint8_t>& bytes) {
    const size_t checkAt = bytes.size() - kStateCheckFromEnd;
    uLong crc = crc32(0L, bytes.data(), static_cast<uInt>(checkAt));
    crc = crc32(crc, bytes.data() + checkAt + 4, static_cast<uInt>(kStateCheckFromEnd - 4));
    return static_cast<uint32_t>(crc);
}

// The bytes with the check of their seal made anew, as a writer that wrote them as they are would have sealed
// them: tests that change fields of a state reach the reader's checks behind the seal. Bytes without a seal at
// their end are given back as they are.
inline std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
    if (!EndsWithSeal(bytes)) return bytes;
    const uint32_t check = StateCheck(bytes);
    memcpy(bytes.data() + bytes.size() - kStateCheckFromEnd, &check, sizeof check);
    return bytes;
}

// Where the persisted layout of the state's bytes ends and the addition begins.
inline size_t PersistedEnd(const std::vector<uint8_t>& bytes) {
    uint64_t addition = 0;
    if (bytes.size() < kStateClosingBytes) return bytes.size();
    memcpy(&addition, bytes.data() + bytes.size() - kStateClosingBytes, sizeof addition);
    return bytes.size() - kStateClosingBytes - static_cast<size_t>(addition);
}
