// The names of a process's open descriptors: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N (also /proc/thread-self/fd/N and /proc/<its pid>/fd/N). A tool reads or writes such a name
// through the descriptor itself: a second open of its file would start a regular file anew, and fails for a
// socket.
#pragma once

#include <sys/stat.h>

#include <string>

// The most symbolic links followed in a row, as the kernel follows at most before ELOOP.
inline constexpr int kMaxLinkHops = 40;

// Where the symbolic link at path leads (a relative link read from path's folder); empty, with errno set, where
// path is no link (EINVAL), there is nothing (ENOENT) or the link cannot be read.
std::string symbolicLinkTarget(const std::string& path);

// The descriptor that path, or a symbolic link on the way from it, names; -1 for none.
int descriptorNamedBy(const std::string& path);

// The same file: the same device and inode.
inline bool isSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
