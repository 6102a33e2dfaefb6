#include "input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

// A reader of a regular file waits for the disk, never for a writer.
bool restoreBlocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

int openFileToRead(const std::string& path, struct stat& status, std::string& reason, bool folderTaken) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    ReadDescriptor file(descriptor);
    if (fstat(descriptor, &status) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (S_ISDIR(status.st_mode) && !folderTaken) {
        reason = std::strerror(EISDIR);
        return -1;
    }
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) {
        reason = folderTaken ? kNoRegularFileOrFolder : kNoRegularFile;
        return -1;
    }
    if (S_ISREG(status.st_mode) && !restoreBlocking(descriptor)) {
        reason = std::strerror(errno);
        return -1;
    }
    file.number = -1;
    return descriptor;
}

ReadDescriptor::~ReadDescriptor() {
    if (number >= 0) close(number);
}

std::string readFileText(const std::filesystem::path& file, std::string& text, std::string& reason) {
    text.clear();
    struct stat status {};
    const ReadDescriptor input(openFileToRead(file.string(), status, reason));
    if (input.number < 0) return "open";
    char block[kBlockBytes];
    for (;;) {
        const ssize_t count = read(input.number, block, sizeof block);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            reason = std::strerror(errno);
            return "read";
        }
        if (count == 0) return "";
        text.append(block, static_cast<std::size_t>(count));
    }
}
