// What the runtime's table reader takes as a plain text table: a first line that begins with "#1" (after a
// UTF-8 byte order mark, where there is one), and no zero byte, which would end the encrypted text early.
#pragma once

#include <span>
#include <string>

// Empty for a text that begins as a plain text table does; else why it is none, to follow the file's name
// ("is no ..."). Its reader looks for a zero byte as it reads, a piece at a time.
std::string whyNoPlainTableStart(std::span<const char> text);

inline constexpr char kHoldsZeroByte[] = "holds a zero byte, which would end the encrypted text early; a text table has none";
