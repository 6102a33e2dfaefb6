// Text as FMI 2.0 log messages carry it: '#' is their escape ("#r12#" names a variable), and "##" stands for one.
// For tests that expect a library's message to name the user's text (a file name) with its '#' doubled.
#pragma once

#include <string>

inline std::string AsInMessages(const std::string& text) {
    std::string escaped;
    for (const char c : text) escaped += c == '#' ? std::string("##") : std::string(1, c);
    return escaped;
}
