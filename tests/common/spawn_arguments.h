// The argument and environment vectors of a program that a test starts with posix_spawn.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Pointers to the strings, ended by a null pointer, as posix_spawn takes its vectors; the strings outlive them.
inline std::vector<char*> NullEnded(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the variable `name` set to `value`.
inline std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
    const std::string assignment = name + "=";
    std::vector<std::string> environment = {assignment + value};
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with(assignment)) environment.emplace_back(*entry);
    return environment;
}

// This process's environment with TMPDIR set to tmp, so that a tool's temporary files land where the test looks.
inline std::vector<std::string> EnvironmentWithTmpdir(const std::string& tmp) { return EnvironmentWith("TMPDIR", tmp); }

// The words that run a program with a test's shim preloaded, the shim's settings (NAME=value) in its environment:
// env, and the sanitizers' runtime told that the shim comes before it.
inline std::vector<std::string> PreloadedWith(const std::string& shim, const std::vector<std::string>& settings) {
    std::string sanitizerOptions = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char* given = std::getenv("ASAN_OPTIONS")) sanitizerOptions += std::string(":") + given;
    std::vector<std::string> words = {"/usr/bin/env", "LD_PRELOAD=" + shim, sanitizerOptions};
    words.insert(words.end(), settings.begin(), settings.end());
    return words;
}

// Spawn attributes that start a program with SIGPIPE at its default action, also where the test's runner ignores
// it, so that a closed output pipe ends the program by it, as under a shell.
struct PipeSignalAtDefault {
    posix_spawnattr_t attributes;
    PipeSignalAtDefault() {
        posix_spawnattr_init(&attributes);
        sigset_t defaulted;
        sigemptyset(&defaulted);
        sigaddset(&defaulted, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaulted);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~PipeSignalAtDefault() { posix_spawnattr_destroy(&attributes); }
    PipeSignalAtDefault(const PipeSignalAtDefault&) = delete;
    PipeSignalAtDefault& operator=(const PipeSignalAtDefault&) = delete;
};
