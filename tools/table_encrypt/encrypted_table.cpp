/*
 * Runs the AES cipher forward over a text, with the round keys and S-box taken from vek_aes.h.
 * encryptTable puts the magic before what encryptTableBlocks returns, which cuts the text into
 * blocks and passes each to Encrypt. Encrypt works on its own copy of the block, and no state
 * passes from one block to the next.
 */
#include "encrypted_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vek_aes.h"

namespace {

using Block = std::array<uint8_t, VEK_AES_BLOCK_SIZE>;

// The byte each byte of the state takes after ShiftRows (the state stored column by column).
constexpr uint8_t kShift[VEK_AES_BLOCK_SIZE] = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
constexpr uint8_t kReductionPolynomial = 0x1B;  // x^8 = x^4 + x^3 + x + 1 in AES's field

// The cast drops the bit shifted out and the XOR makes up for it: 0x40 gives 0x80, 0x80 gives
// 0x1B.
uint8_t Double(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? kReductionPolynomial : 0)); }

void AddRoundKey(Block& state, int round) {
    for (int i = 0; i < VEK_AES_BLOCK_SIZE; ++i) state[i] ^= VekTableKeySchedule[VEK_AES_BLOCK_SIZE * round + i];
}

void SubBytesShiftRows(Block& state) {
    const uint8_t* box = AesSBox();
    // Read from a copy, as bytes move between places that this loop overwrites.
    const Block copy = state;
    for (int i = 0; i < VEK_AES_BLOCK_SIZE; ++i) state[i] = box[copy[kShift[i]]];
}

void MixColumns(Block& state) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = state.data() + 4 * c;
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
        // a0 ^ all leaves a1 ^ a2 ^ a3, so this comes to 2*a0 ^ 3*a1 ^ a2 ^ a3 with one doubling.
        a[0] = static_cast<uint8_t>(a0 ^ all ^ Double(a0 ^ a1));
        a[1] = static_cast<uint8_t>(a1 ^ all ^ Double(a1 ^ a2));
        a[2] = static_cast<uint8_t>(a2 ^ all ^ Double(a2 ^ a3));
        a[3] = static_cast<uint8_t>(a3 ^ all ^ Double(a3 ^ a0));
    }
}

Block Encrypt(Block state) {
    AddRoundKey(state, 0);
    for (int round = 1; round < VEK_AES_ROUNDS; ++round) {
        SubBytesShiftRows(state);
        MixColumns(state);
        AddRoundKey(state, round);
    }
    // AES's last round has no MixColumns.
    SubBytesShiftRows(state);
    AddRoundKey(state, VEK_AES_ROUNDS);
    return state;
}

} // namespace

std::vector<std::uint8_t> encryptTableBlocks(std::span<const char> text) {
    std::vector<std::uint8_t> encrypted;
    encrypted.reserve((text.size() + VEK_AES_BLOCK_SIZE - 1) / VEK_AES_BLOCK_SIZE * VEK_AES_BLOCK_SIZE);
    for (size_t at = 0; at < text.size(); at += VEK_AES_BLOCK_SIZE) {
        // Zeroed first, so a short last block is padded; 17 bytes give 32, 16 stay 16, none give
        // none.
        Block block{};
        std::memcpy(block.data(), text.data() + at, std::min<size_t>(VEK_AES_BLOCK_SIZE, text.size() - at));
        const Block cipher = Encrypt(block);
        encrypted.insert(encrypted.end(), cipher.begin(), cipher.end());
    }
    return encrypted;
}

std::vector<std::uint8_t> encryptTable(std::span<const char> text) {
    std::vector<std::uint8_t> encrypted(kEncryptedTableMagic.begin(), kEncryptedTableMagic.end());
    const std::vector<std::uint8_t> blocks = encryptTableBlocks(text);
    encrypted.insert(encrypted.end(), blocks.begin(), blocks.end());
    return encrypted;
}
