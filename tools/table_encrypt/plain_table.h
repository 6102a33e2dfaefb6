// What the runtime's table reader takes as a plain text table: a first line that begins with "#1" (after a
// UTF-8 byte order mark, where there is one), and no zero byte, which would end the encrypted text early.
#pragma once

#include <span>
#include <string>

// Empty for a plain text table; else why the text is none, to follow the file's name ("is no ...").
std::string whyNoPlainTable(std::span<const char> text);
