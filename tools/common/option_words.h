// The words of a command line that are options, read alike in every tool.
#pragma once

#include <string>
#include <string_view>

// The words that ask a tool for its help: --help, and -h as command-line tools take it.
inline bool asksForHelp(std::string_view word) { return word == "--help" || word == "-h"; }

// A word that is an option where an option's value was due: one that begins with "--", or the help's short
// form. Any other word is the value, also where it begins with '-': '-' for standard input or output, a
// negative number, a file named -x.csv, as the tools took them before they had this rule.
inline bool isOptionWord(std::string_view word) { return word.starts_with("--") || asksForHelp(word); }

// The value of the option at argv[i]: the next word, i moved onto it. False with the problem where there is no
// next word, or where it is an option, before which the value was forgotten ("--output --stop 1",
// "--output -h").
inline bool takeOptionValue(std::string_view option, int& i, int argc, const char* const argv[], std::string_view& value,
                            std::string& problem) {
    if (i + 1 >= argc) {
        problem = std::string(option) + " needs a value";
        return false;
    }
    const std::string_view next = argv[i + 1];
    if (isOptionWord(next)) {
        problem = std::string(option) + " needs a value, but the next word is the option " + std::string(next);
        return false;
    }
    value = next;
    ++i;
    return true;
}
