// AES-128 inverse cipher. The S-boxes, the multiplication tables and the table key's schedule are
// computed at compile time from the field arithmetic of GF(2^8), so no table is typed in by hand.
#include "vek_aes.h"

#include <array>
#include <cstring>

#include "vek_table_key.h"

namespace {

using Table = std::array<uint8_t, 256>;

// Shift-and-add product in GF(2^8), where adding is XOR. Multiply(0x80, 2) skips bit 0, turns a
// into 0x1B by the reduction, then adds it for bit 1: 0x1B.
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & 1) product ^= a;
        const bool carry = a & 0x80;
        a = static_cast<uint8_t>(a << 1);
        // The bit shifted out stands for x^8, which equals x^4 + x^3 + x + 1 (0x1B) modulo the AES
        // polynomial.
        if (carry) a ^= 0x1B;
        b >>= 1;
    }
    return product;
}

constexpr uint8_t RotateLeft(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

// The multiplicative inverse as x^254 (0 stays 0), by square and multiply: a few multiplications per byte, so
// the tables stay well inside any compiler's limit on compile-time evaluation.
constexpr uint8_t Reciprocal(uint8_t x) {
    uint8_t result = 1;
    // 254 has every bit but the lowest set, so the result gathers x^2, x^4, up to x^128: 2 + 4 +
    // ... + 128 = 254.
    for (int exponent = 254; exponent != 0; exponent >>= 1) {
        if (exponent & 1) result = Multiply(result, x);
        x = Multiply(x, x);
    }
    return result;
}

// Each entry is the field inverse put through the AES affine map. For x = 1 the inverse is 1, the
// rotations XOR to 0x1F, and 0x1F ^ 0x63 = 0x7C; for x = 0 only 0x63 is left.
constexpr Table MakeSBox() {
    Table box{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t inverse = Reciprocal(static_cast<uint8_t>(x));
        box[static_cast<size_t>(x)] = static_cast<uint8_t>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                                           RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

// Fills every entry only because the S-box is a permutation: box[0] = 0x63 makes inverse[0x63] =
// 0.
constexpr Table Invert(const Table& box) {
    Table inverse{};
    for (int x = 0; x < 256; ++x) inverse[box[static_cast<size_t>(x)]] = static_cast<uint8_t>(x);
    return inverse;
}

constexpr Table MultiplicationTable(uint8_t factor) {
    Table table{};
    for (int x = 0; x < 256; ++x) table[static_cast<size_t>(x)] = Multiply(static_cast<uint8_t>(x), factor);
    return table;
}

constexpr Table kSBox = MakeSBox();
constexpr Table kInvSBox = Invert(kSBox);
// The factors of the inverse column mix, tabulated so that decryption looks products up instead of
// running the bit loop.
constexpr Table kMul9 = MultiplicationTable(9);
constexpr Table kMul11 = MultiplicationTable(11);
constexpr Table kMul13 = MultiplicationTable(13);
constexpr Table kMul14 = MultiplicationTable(14);

// Builds the schedule in 4-byte words: each is the word 16 bytes back XORed with the one just
// before it, which is first rotated, substituted and given the round constant where a round key
// starts.
constexpr std::array<uint8_t, VEK_AES_SCHEDULE_SIZE> ExpandKey(const uint8_t* key) {
    std::array<uint8_t, VEK_AES_SCHEDULE_SIZE> w{};
    for (int i = 0; i < 16; ++i) w[static_cast<size_t>(i)] = key[i];
    uint8_t rcon = 1;
    for (size_t i = 16; i < VEK_AES_SCHEDULE_SIZE; i += 4) {
        uint8_t t[4] = {w[i - 4], w[i - 3], w[i - 2], w[i - 1]};
        if (i % 16 == 0) {
            // t[0] is overwritten first, but the rotation still needs its old value for t[3].
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(kSBox[t[1]] ^ rcon);
            t[1] = kSBox[t[2]];
            t[2] = kSBox[t[3]];
            t[3] = kSBox[first];
            // The field product carries the constant past 0x80: the ten round keys use 1, 2, 4 and
            // so on to 0x80, then 0x1B and 0x36.
            rcon = Multiply(rcon, 2);
        }
        for (size_t k = 0; k < 4; ++k) w[i + k] = static_cast<uint8_t>(w[i - 16 + k] ^ t[k]);
    }
    return w;
}

constexpr auto kTableSchedule = ExpandKey(kVekTableFileKey);

// Output byte i of InvShiftRows takes input byte kInvShift[i].
constexpr uint8_t kInvShift[16] = {0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3};

} // namespace

extern "C" {

// A plain array cannot be initialized from a std::array, so the macros spell out its 176 elements
// in eleven groups of 16.
const uint8_t VekTableKeySchedule[VEK_AES_SCHEDULE_SIZE] = {
#define VEK_S(i) kTableSchedule[i]
#define VEK_S16(i) VEK_S(i), VEK_S(i + 1), VEK_S(i + 2), VEK_S(i + 3), VEK_S(i + 4), VEK_S(i + 5), VEK_S(i + 6), \
                   VEK_S(i + 7), VEK_S(i + 8), VEK_S(i + 9), VEK_S(i + 10), VEK_S(i + 11), VEK_S(i + 12),     \
                   VEK_S(i + 13), VEK_S(i + 14), VEK_S(i + 15)
    VEK_S16(0),  VEK_S16(16),  VEK_S16(32),  VEK_S16(48),  VEK_S16(64), VEK_S16(80),
    VEK_S16(96), VEK_S16(112), VEK_S16(128), VEK_S16(144), VEK_S16(160),
#undef VEK_S16
#undef VEK_S
};

void AesExpandKey(const uint8_t key[16], uint8_t schedule[VEK_AES_SCHEDULE_SIZE]) {
    const auto expanded = ExpandKey(key);
    std::memcpy(schedule, expanded.data(), expanded.size());
}

// Byte i is row i % 4 of column i / 4, and row r moves right by r columns: output 1 (row 1, column
// 0) comes from input 13 (row 1, column 3). The copy keeps inputs from being overwritten before
// they are read.
void AesInvShiftRows(uint8_t state[16]) {
    uint8_t copy[16];
    std::memcpy(copy, state, 16);
    for (int i = 0; i < 16; ++i) state[i] = copy[kInvShift[i]];
}

void AesInvSubBytes(uint8_t* buffer, size_t length) {
    for (size_t i = 0; i < length; ++i) buffer[i] = kInvSBox[buffer[i]];
}

void AesInvMixColumn(uint8_t column[4]) {
    // All four bytes are read before any is written, as each output depends on all of them. The
    // column 1, 0, 0, 0 becomes 14, 9, 13, 11.
    const uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
    column[0] = static_cast<uint8_t>(kMul14[a0] ^ kMul11[a1] ^ kMul13[a2] ^ kMul9[a3]);
    column[1] = static_cast<uint8_t>(kMul9[a0] ^ kMul14[a1] ^ kMul11[a2] ^ kMul13[a3]);
    column[2] = static_cast<uint8_t>(kMul13[a0] ^ kMul9[a1] ^ kMul14[a2] ^ kMul11[a3]);
    column[3] = static_cast<uint8_t>(kMul11[a0] ^ kMul13[a1] ^ kMul9[a2] ^ kMul14[a3]);
}

void AesInvMixColumns(uint8_t state[16]) {
    for (int c = 0; c < 4; ++c) AesInvMixColumn(state + 4 * c);
}

void AesXorBytes(uint8_t* target, const uint8_t* source, size_t length) {
    for (size_t i = 0; i < length; ++i) target[i] ^= source[i];
}

// round runs from 0 to VEK_AES_ROUNDS and selects 16 bytes of the schedule. XOR is its own
// inverse, so the same step serves both directions.
void AesAddRoundKey(uint8_t state[16], const uint8_t schedule[VEK_AES_SCHEDULE_SIZE], int round) {
    AesXorBytes(state, schedule + 16 * round, 16);
}

void AesDecryptBlock(const uint8_t in[16], const uint8_t schedule[VEK_AES_SCHEDULE_SIZE], uint8_t out[16]) {
    // Work happens in a local state and out is written last, so in and out may be the same block.
    uint8_t state[16];
    std::memcpy(state, in, 16);
    // Decryption takes the round keys backwards, from 10 to 0. This first round has no column mix
    // because the last round of AES encryption has none.
    AesAddRoundKey(state, schedule, VEK_AES_ROUNDS);
    AesInvShiftRows(state);
    AesInvSubBytes(state, 16);
    for (int round = VEK_AES_ROUNDS - 1; round >= 1; --round) {
        // The key goes in before the column mix, since the schedule holds the plain encryption
        // round keys; swapping the two steps would need keys that were themselves mixed.
        AesAddRoundKey(state, schedule, round);
        AesInvMixColumns(state);
        AesInvShiftRows(state);
        AesInvSubBytes(state, 16);
    }
    AesAddRoundKey(state, schedule, 0);
    std::memcpy(out, state, 16);
}

const uint8_t* AesSBox(void) { return kSBox.data(); }

} // extern "C"
