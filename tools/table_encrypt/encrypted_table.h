// The encrypted form of a plain table file, as the runtime's table reader takes it: the four bytes "AES" and a
// zero byte, then the text in AES-128 blocks under the library's table key, each block on its own; the last
// block is filled up with zero bytes, which end the text for the reader.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// What an encrypted table file begins with.
inline constexpr std::string_view kEncryptedTableMagic{"AES\0", 4};

std::vector<std::uint8_t> encryptTable(std::span<const char> text);

// The blocks alone, without the magic: each block is encrypted on its own, so that a text cut at a multiple of
// VEK_AES_BLOCK_SIZE gives, piece by piece, the blocks of the whole.
std::vector<std::uint8_t> encryptTableBlocks(std::span<const char> text);
