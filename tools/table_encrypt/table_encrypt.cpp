// Encrypts a plain table file for the runtime: the four bytes "AES" and a zero byte, then the text in
// AES-128 blocks under the library's table key, each block on its own; the last block is filled up with
// zero bytes, which end the text for the reader.
//
//   table_encrypt <plain table file> <encrypted output file>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vek_aes.h"

namespace {

using Block = std::array<uint8_t, VEK_AES_BLOCK_SIZE>;

constexpr uint8_t kShift[16] = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};

uint8_t Double(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

void AddRoundKey(Block& state, int round) {
    for (int i = 0; i < 16; ++i) state[i] ^= VekTableKeySchedule[16 * round + i];
}

void SubBytesShiftRows(Block& state) {
    const uint8_t* box = AesSBox();
    const Block copy = state;
    for (int i = 0; i < 16; ++i) state[i] = box[copy[kShift[i]]];
}

void MixColumns(Block& state) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = state.data() + 4 * c;
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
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
    SubBytesShiftRows(state);
    AddRoundKey(state, VEK_AES_ROUNDS);
    return state;
}

int Fail(const char* what, const char* name) {
    std::fprintf(stderr, "table_encrypt: %s \"%s\"\n", what, name);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: table_encrypt <plain table file> <encrypted output file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail("cannot open", argv[1]);
    const std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && std::memchr(text.data(), 0, text.size()))
        return Fail("a zero byte would end the encrypted text early; it is not a text table:", argv[1]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out) return Fail("cannot create", argv[2]);
    out.write("AES\0", 4);
    for (size_t at = 0; at < text.size(); at += VEK_AES_BLOCK_SIZE) {
        Block block{};
        std::memcpy(block.data(), text.data() + at, std::min<size_t>(VEK_AES_BLOCK_SIZE, text.size() - at));
        const Block cipher = Encrypt(block);
        out.write(reinterpret_cast<const char*>(cipher.data()), cipher.size());
    }
    out.close();
    if (!out) return Fail("cannot write", argv[2]);
    return 0;
}
