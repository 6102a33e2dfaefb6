// The words that ask a tool for its help, the same in every tool: --help, and -h as command-line tools take it.
#pragma once

#include <string_view>

inline bool asksForHelp(std::string_view word) { return word == "--help" || word == "-h"; }
