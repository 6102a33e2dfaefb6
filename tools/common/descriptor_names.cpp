/*
 * Finds the descriptor a path names by comparing it with the known spellings, then following
 * symbolic links one hop at a time until one matches, a link cannot be read or the hops run out.
 */
#include "descriptor_names.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

// Nine digits give at most 999999999, which fits an int, so atoi cannot overflow.
constexpr std::size_t kMaxDescriptorDigits = 9;

// The descriptor a name stands for itself, without following links; -1 for any other name.
int descriptorInName(const std::string& path) {
    if (path == "/dev/stdin") return STDIN_FILENO;
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                    "/proc/" + std::to_string(getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (!path.starts_with(prefix)) continue;
        const std::string_view digits = std::string_view(path).substr(prefix.size());
        if (digits.empty() || digits.size() > kMaxDescriptorDigits ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return -1;
        return std::atoi(std::string(digits).c_str());
    }
    return -1;
}

}  // namespace

std::string symbolicLinkTarget(const std::string& path) {
    char next[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), next, sizeof next);
    if (length < 0) return "";
    // readlink cuts a long target without an error, so a full buffer may hold only part of it.
    if (static_cast<std::size_t>(length) == sizeof next) {
        errno = ENAMETOOLONG;
        return "";
    }
    const std::string target(next, static_cast<std::size_t>(length));
    // /a/b linking to c gives /a/c; in a path without a slash, npos + 1 wraps to 0 and the target
    // stands alone.
    return target[0] == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
}

int descriptorNamedBy(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < kMaxLinkHops && !at.empty(); ++hop) {
        // Tested before the link is followed, since /dev/fd/3 would itself lead on to the open
        // file.
        if (const int descriptor = descriptorInName(at); descriptor >= 0) return descriptor;
        at = symbolicLinkTarget(at);
    }
    return -1;
}
