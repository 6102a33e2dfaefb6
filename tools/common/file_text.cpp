/*
 * Reads a file block by block into the caller's string, returning the step that failed and leaving
 * its cause in errno.
 */
#include "file_text.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

}  // namespace

std::string readFileText(const std::filesystem::path& file, std::string& text) {
    text.clear();
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream) return "open";
    char block[kBlockBytes];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, stream)) > 0) text.append(block, count);
    // Saved before fclose, which may change errno; text keeps the blocks read before a failure.
    const int failure = std::ferror(stream) ? errno : 0;
    std::fclose(stream);
    errno = failure;
    return failure != 0 ? "read" : "";
}
