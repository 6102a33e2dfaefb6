#include "input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "descriptor_names.h"
#include "interrupts.h"
#include "user_file_open.h"

namespace {

using qorva::files::Kinds;

constexpr std::size_t kBlockBytes = 1 << 16;
constexpr char kStandardInputClosed[] = "standard input is closed";

std::string neededKinds(Kinds kinds) {
    switch (kinds) {
    case Kinds::Regular: return "a regular file is needed";
    case Kinds::RegularOrFolder: return "a regular file or folder is needed";
    case Kinds::RegularOrStream: return "a regular file or a pipe is needed";
    case Kinds::RegularStreamOrCharacterDevice: return "a regular file, a pipe or a character device is needed";
    }
    return {};
}

std::string refusalReason(const char* refusal, Kinds kinds) { return std::string(refusal) + "; " + neededKinds(kinds); }

int openAs(const std::string& path, Kinds kinds, struct stat& status, std::string& reason) {
    const qorva::files::UserFile file = qorva::files::OpenUserFile(path.c_str(), qorva::files::Access::Read, kinds);
    status = file.status;
    if (file.refusal) reason = refusalReason(file.refusal, kinds);
    else if (file.descriptor < 0) reason = std::strerror(file.error);
    return file.descriptor;
}

bool namesDescriptorZero(const std::string& name) {
    return name == kStandardInputName || descriptorNamedBy(name) == STDIN_FILENO;
}

// What standard input may be: besides a regular file and a pipe, a socket a service hands over and a terminal
// the user types into (ended by Ctrl-D), as other tools read them.
bool takenAsStandardInput(const struct stat& status) {
    const mode_t mode = status.st_mode;
    return S_ISREG(mode) || S_ISFIFO(mode) || S_ISSOCK(mode) || (S_ISCHR(mode) && isatty(STDIN_FILENO));
}

// A copy of descriptor 0, close-on-exec: it reads on from the descriptor's offset, and closing it leaves
// descriptor 0 open. Its flags are descriptor 0's, shared with the shell: they stay as they are. Never 1 or 2,
// should the tool have been started without them: its messages would go into the input.
int openStandardInput(struct stat& status, std::string& reason) {
    if (fstat(STDIN_FILENO, &status) != 0) {
        reason = errno == EBADF ? kStandardInputClosed : std::strerror(errno);
        return -1;
    }
    if (!takenAsStandardInput(status)) {
        reason = refusalReason(qorva::files::KindRefusal(STDIN_FILENO, status), Kinds::RegularOrStream);
        return -1;
    }
    const int descriptor = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (descriptor < 0) reason = std::strerror(errno);
    return descriptor;
}

// Another name of the stream standard input is, whose bytes one reader takes (a regular file is read by its
// name as any file is, and a device such as /dev/null is refused by any name).
bool isStandardInputStream(const std::string& name) {
    struct stat named {};
    struct stat input {};
    return stat(name.c_str(), &named) == 0 && fstat(STDIN_FILENO, &input) == 0 && !S_ISREG(input.st_mode) &&
           takenAsStandardInput(input) && isSameFile(named, input);
}

// Up to a block of an open file: its byte count, 0 at its end, -1 with errno. A stream's reader waits in
// waitForInput, where an ending signal stops the wait, before it reads again.
ssize_t readBlock(int descriptor, bool stream, std::span<char> block) {
    for (;;) {
        if (interruptRequested()) {
            errno = EINTR;
            return -1;
        }
        const ssize_t count = read(descriptor, block.data(), block.size());
        if (count >= 0 || (errno != EINTR && errno != EAGAIN)) return count;
        if (stream && waitForInput(descriptor) == InputWait::Failed) return -1;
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

int openFileToRead(const std::string& path, struct stat& status, std::string& reason, bool folderTaken) {
    return openAs(path, folderTaken ? Kinds::RegularOrFolder : Kinds::Regular, status, reason);
}

bool readsStandardInput(const std::string& name) { return namesDescriptorZero(name) || isStandardInputStream(name); }

std::string refuseStandardInputReadTwice(std::span<const NamedInput> inputs) {
    const NamedInput* first = nullptr;
    for (const NamedInput& input : inputs) {
        if (!input.name || !readsStandardInput(input.name)) continue;
        if (!first) {
            first = &input;
            continue;
        }
        const std::string names = std::string_view(first->name) == input.name
                                      ? "'" + std::string(input.name) + "'"
                                      : "'" + std::string(first->name) + "' and '" + input.name + "'";
        return std::string(first->role) + " and " + input.role + " both standard input (" + names + "), which is read once";
    }
    return "";
}

int openInputToRead(const std::string& name, struct stat& status, std::string& reason) {
    if (namesDescriptorZero(name)) return openStandardInput(status, reason);
    return openAs(name, Kinds::RegularOrStream, status, reason);
}

ReadDescriptor::~ReadDescriptor() {
    if (number >= 0) close(number);
}

bool readWhole(int descriptor, const std::function<bool(std::span<const char>)>& take, std::string& reason) {
    struct stat status {};
    const bool stream = fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode);
    std::array<char, kBlockBytes> block;
    for (;;) {
        // A named pipe read before any writer came reads as ended: wait for one first. A blocking one (standard
        // input) is read only once it has data, so that Ctrl-C is never left to a read that waits.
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
