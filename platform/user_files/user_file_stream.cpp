#include "user_file_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "broken_pipe_held_off.h"
#include "user_file_open.h"

namespace qorva::files {

struct UserFileStream {
    std::FILE* file = nullptr;
    int descriptor = -1;
    bool pipe = false;   // a write may raise SIGPIPE
    bool failed = false; // a write failed: nothing more goes into the file
    std::unique_ptr<char[]> buffer;
};

namespace {

// The buffer the C library gives a stream over the descriptor at its first write: the file's block size, at most
// BUFSIZ; flushed at each line end on a terminal.
size_t BufferSize(const struct stat& status) {
    return status.st_blksize > 0 && status.st_blksize < BUFSIZ ? static_cast<size_t>(status.st_blksize) : BUFSIZ;
}

bool OnATerminal(int descriptor, const struct stat& status) {
    if (!S_ISCHR(status.st_mode)) return false;
    const int callersError = errno;
    const bool terminal = isatty(descriptor) == 1;
    errno = callersError;
    return terminal;
}

// The stream's flush: all of the bytes, or up to the write that failed (an interrupted one is tried again). A
// stream that failed writes nothing more.
ssize_t WriteAll(void* cookie, const char* bytes, size_t size) {
    UserFileStream& stream = *static_cast<UserFileStream*>(cookie);
    if (stream.failed) return 0;
    const int callersError = errno;
    size_t written = 0;
    {
        const CancellationHeldOff heldOff;
        std::optional<BrokenPipeHeldOff> brokenPipe;
        if (stream.pipe) brokenPipe.emplace();
        while (written < size) {
            const ssize_t n = write(stream.descriptor, bytes + written, size - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && errno == EPIPE && brokenPipe) brokenPipe->NoteBrokenPipe();
                stream.failed = true;
                break;
            }
        }
    }
    errno = callersError;
    return static_cast<ssize_t>(written);
}

int CloseDescriptor(void* cookie) {
    UserFileStream& stream = *static_cast<UserFileStream*>(cookie);
    const CancellationHeldOff heldOff;
    const int callersError = errno;
    const int closed = close(stream.descriptor);
    stream.descriptor = -1;
    errno = callersError;
    return closed;
}

} // namespace

UserFileStream* OpenUserFileStream(int descriptor, const struct stat& status) {
    const size_t size = BufferSize(status);
    std::unique_ptr<UserFileStream> stream(new (std::nothrow) UserFileStream);
    if (stream) stream->buffer.reset(new (std::nothrow) char[size]);
    if (!stream || !stream->buffer) {
        close(descriptor);
        return nullptr;
    }
    stream->descriptor = descriptor;
    stream->pipe = IsStream(status);
    stream->file = fopencookie(stream.get(), "wb", {nullptr, WriteAll, nullptr, CloseDescriptor});
    if (!stream->file) {
        close(descriptor);
        return nullptr;
    }
    const int mode = OnATerminal(descriptor, status) ? _IOLBF : _IOFBF;
    if (setvbuf(stream->file, stream->buffer.get(), mode, size) != 0) {
        std::fclose(stream->file);
        return nullptr;
    }
    return stream.release();
}

bool WriteItems(UserFileStream* stream, const void* items, size_t size, size_t count) {
    std::fwrite(items, size, count, stream->file);
    return !stream->failed;
}

void CloseUserFileStream(UserFileStream* stream) {
    std::fclose(stream->file);
    delete stream;
}

} // namespace qorva::files
