// The seal that closes every FMU state our libraries write, behind the layout documented for the state and the
// runtime's own addition, so that every offset of the documented layout stays where it is. From the state's end:
//
//   64 bytes before the end   the GUID of the library that wrote the state (38 characters, zero-padded to 40)
//   24                        uint32: the fingerprint of the build's state layout
//   20                        uint32: the check, CRC-32 (zlib) of every other byte of the state, first to last
//   16                        uint64: the size of the runtime's addition: the bytes between the documented
//                                     layout and these last sixteen (the seal's first 48 among them)
//    8                        uint64: the closing mark
//
// The fields are in the host's byte order, as is the rest of the state, and the fingerprint is taken over the
// layout's numbers in that order: the seal marks no byte order, so a state is for hosts of the byte order that
// wrote it (on another, its closing mark does not read as one).
//
// A reader finds the seal by the closing mark at the end. A state whose bytes do not match its check was changed
// after it was written; the GUID and the fingerprint tell a state of another library or of a build whose layout
// differs before anything of it is read.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <span>

namespace fmu_state_seal {

constexpr size_t kGuidBytes = 40;
constexpr size_t kClosingBytes = 16; // the addition's size, then the closing mark
constexpr size_t kBytes = kGuidBytes + 2 * sizeof(uint32_t) + kClosingBytes;
constexpr size_t kAdditionPart = kBytes - kClosingBytes; // the seal's bytes the addition's size counts
// "QSTSEAL1": it shares no byte position with the closing mark that earlier builds wrote without a seal.
constexpr uint64_t kMark = 0x314c414553545351ull;

// Where the fields lie, counted back from the state's end.
constexpr size_t kGuidFromEnd = kBytes;
constexpr size_t kLayoutFromEnd = 24;
constexpr size_t kCheckFromEnd = 20;
constexpr size_t kSizeFromEnd = 16;
constexpr size_t kMarkFromEnd = 8;

template <typename T>
T FieldFromEnd(std::span<const uint8_t> state, size_t fromEnd) {
    T value{};
    memcpy(&value, state.data() + state.size() - fromEnd, sizeof value);
    return value;
}

// Whether the state ends with the closing mark of a seal.
inline bool Sealed(std::span<const uint8_t> state) {
    return state.size() >= kBytes && FieldFromEnd<uint64_t>(state, kMarkFromEnd) == kMark;
}

// The CRC-32 of every byte of a sealed state but its check.
inline uint32_t CheckOf(std::span<const uint8_t> state) {
    const size_t checkAt = state.size() - kCheckFromEnd;
    uLong crc = crc32_z(0L, state.data(), checkAt);
    crc = crc32_z(crc, state.data() + checkAt + sizeof(uint32_t), kCheckFromEnd - sizeof(uint32_t));
    return static_cast<uint32_t>(crc);
}

// The fingerprint of a state layout, from the numbers it is built from.
inline uint32_t Fingerprint(std::span<const int32_t> numbers) {
    return static_cast<uint32_t>(crc32_z(0L, reinterpret_cast<const Bytef*>(numbers.data()), numbers.size_bytes()));
}

// Puts the check of a sealed state's other bytes into its seal.
inline void Reseal(std::span<uint8_t> state) {
    const uint32_t check = CheckOf(state);
    memcpy(state.data() + state.size() - kCheckFromEnd, &check, sizeof check);
}

// Writes the seal into the last kBytes of the state, whose other bytes are written: the addition's size counts
// the bytes from additionBegin (the end of the documented layout) to the closing bytes.
inline void Write(std::span<uint8_t> state, size_t additionBegin, const char* guid, uint32_t layout) {
    uint8_t* seal = state.data() + state.size() - kBytes;
    memset(seal, 0, kGuidBytes);
    memcpy(seal, guid, strnlen(guid, kGuidBytes));
    const uint64_t closing[2] = {state.size() - kClosingBytes - additionBegin, kMark};
    memcpy(seal + kBytes - kLayoutFromEnd, &layout, sizeof layout);
    memcpy(seal + kBytes - kClosingBytes, closing, sizeof closing);
    Reseal(state);
}

// What a sealed state's seal says about it.
struct Verdict {
    bool sound = false;
    size_t additionBegin = 0; // where the runtime's addition begins (sound states)
    char reason[160] = "";   // why the state is refused (others)
};

// Checks a state that ends with the closing mark against the library that reads it: its bytes against the
// check, the GUID and the layout's fingerprint, and the addition's size against the state's bytes.
inline Verdict Check(std::span<const uint8_t> state, const char* guid, uint32_t layout) {
    Verdict verdict;
    if (FieldFromEnd<uint32_t>(state, kCheckFromEnd) != CheckOf(state)) {
        snprintf(verdict.reason, sizeof verdict.reason,
                 "its bytes do not match its check (CRC-32): the state was damaged or changed");
        return verdict;
    }
    char stored[kGuidBytes + 1] = "";
    memcpy(stored, state.data() + state.size() - kGuidFromEnd, kGuidBytes);
    if (strncmp(stored, guid, kGuidBytes) != 0) {
        for (char& c : stored)
            if (c != '\0' && (c < ' ' || c > '~')) c = '?'; // shown in a message as it stands, where printable
        snprintf(verdict.reason, sizeof verdict.reason,
                 "it was taken by another library (GUID %.40s), not by this one (%s)", stored, guid);
        return verdict;
    }
    const uint64_t addition = FieldFromEnd<uint64_t>(state, kSizeFromEnd);
    if (FieldFromEnd<uint32_t>(state, kLayoutFromEnd) != layout || addition < kAdditionPart ||
        addition > state.size() - kClosingBytes) {
        snprintf(verdict.reason, sizeof verdict.reason,
                 "it was written by another build of this library, whose state layout differs from this build's");
        return verdict;
    }
    verdict.sound = true;
    verdict.additionBegin = state.size() - kClosingBytes - static_cast<size_t>(addition);
    return verdict;
}

} // namespace fmu_state_seal
