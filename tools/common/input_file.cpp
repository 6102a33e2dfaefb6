#include "input_file.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "interrupts.h"
#include "user_file_open.h"

namespace {

using qorva::files::Kinds;

constexpr std::size_t kBlockBytes = 1 << 16;
constexpr char kStandardInputPath[] = "/dev/stdin";

std::string neededKinds(Kinds kinds) {
    switch (kinds) {
    case Kinds::Regular: return "a regular file is needed";
    case Kinds::RegularOrFolder: return "a regular file or folder is needed";
    case Kinds::RegularOrStream: return "a regular file or a pipe is needed";
    case Kinds::RegularStreamOrCharacterDevice: return "a regular file, a pipe or a character device is needed";
    }
    return {};
}

int openAs(const std::string& path, Kinds kinds, struct stat& status, std::string& reason) {
    const qorva::files::UserFile file = qorva::files::OpenUserFile(path.c_str(), qorva::files::Access::Read, kinds);
    status = file.status;
    if (file.refusal) reason = std::string(file.refusal) + "; " + neededKinds(kinds);
    else if (file.descriptor < 0) reason = std::strerror(file.error);
    return file.descriptor;
}

// Up to a block of an open file: its byte count, 0 at its end, -1 with errno. A stream's descriptor does not
// block: its reader waits in waitForInput, where an ending signal stops the wait.
ssize_t readBlock(int descriptor, bool stream, std::span<char> block) {
    for (;;) {
        if (interruptRequested()) {
            errno = EINTR;
            return -1;
        }
        const ssize_t count = read(descriptor, block.data(), block.size());
        if (count >= 0 || (errno != EINTR && errno != EAGAIN)) return count;
        if (errno == EAGAIN && stream && waitForInput(descriptor) == InputWait::Failed) return -1;
    }
}

std::string readText(const std::string& name, bool streamTaken, std::string& text, std::string& reason) {
    text.clear();
    struct stat status {};
    const ReadDescriptor input(streamTaken ? openInputToRead(name, status, reason) : openFileToRead(name, status, reason));
    if (input.number < 0) return "open";
    if (S_ISREG(status.st_mode)) text.reserve(static_cast<std::size_t>(status.st_size));
    const bool whole = readWhole(input.number, [&text](std::span<const char> block) {
        text.append(block.data(), block.size());
        return true;
    }, reason);
    return whole ? "" : "read";
}

}  // namespace

std::string pathToOpen(const std::string& name) { return name == kStandardInputName ? kStandardInputPath : name; }

int openFileToRead(const std::string& path, struct stat& status, std::string& reason, bool folderTaken) {
    return openAs(path, folderTaken ? Kinds::RegularOrFolder : Kinds::Regular, status, reason);
}

int openInputToRead(const std::string& name, struct stat& status, std::string& reason) {
    return openAs(pathToOpen(name), Kinds::RegularOrStream, status, reason);
}

ReadDescriptor::~ReadDescriptor() {
    if (number >= 0) close(number);
}

bool readWhole(int descriptor, const std::function<bool(std::span<const char>)>& take, std::string& reason) {
    struct stat status {};
    const bool stream = fstat(descriptor, &status) == 0 && qorva::files::IsStream(status);
    std::array<char, kBlockBytes> block;
    for (;;) {
        // A named pipe read before any writer came reads as ended: wait for one first.
        if (stream && waitForInput(descriptor) == InputWait::Interrupted) {
            reason = kInterrupted;
            return false;
        }
        const ssize_t count = readBlock(descriptor, stream, block);
        if (count < 0) {
            reason = interruptRequested() ? kInterrupted : std::strerror(errno);
            return false;
        }
        if (count == 0) return true;
        if (!take(std::span<const char>(block.data(), static_cast<std::size_t>(count)))) return true;
    }
}

std::string readFileText(const std::filesystem::path& file, std::string& text, std::string& reason) {
    return readText(file.string(), false, text, reason);
}

std::string readInputText(const std::string& name, std::string& text, std::string& reason) {
    return readText(name, true, text, reason);
}
