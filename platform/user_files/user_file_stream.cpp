#include "user_file_stream.h"

#include "process_mark.h"

#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "user_file_open.h"
#include "write_signal_held_off.h"

namespace qorva::files {

namespace {

// A write that fails in a way that raises a signal in the writing thread, whose default action ends the process.
struct SignalingFailure {
    int error;
    int signal;
};
constexpr SignalingFailure kReaderGone{EPIPE, SIGPIPE};     // into a pipe whose reader went away
constexpr SignalingFailure kPastSizeLimit{EFBIG, SIGXFSZ};  // into a regular file past the file size limit

// Whether the stream still writes into its file.
enum class Writing : unsigned char {
    Going,
    Failed,          // a write failed (error): nothing more goes into the file
    LeftToOpener,    // in a child forked from the opening process: the bytes are that process's to write
};

} // namespace

struct UserFileStream {
    std::FILE* file = nullptr;
    int descriptor = -1;
    // The process that opened the stream: a child forked from it inherits the stream and its buffered bytes, which
    // are the opener's to write. Asked at each flush, without a system call (process_mark.h).
    ProcessMark opener = MarkThisProcess();
    size_t mostAWrite = SIZE_MAX; // the bytes a write(2) is given at most
    // The failure a write into this file may meet that raises a signal, held off around each flush; null where
    // none may: SIGPIPE into a pipe, SIGXFSZ into a regular file opened under a finite file size limit (where it
    // is infinite, as it mostly is, a flush costs no more).
    const SignalingFailure* signaling = nullptr;
    Writing writing = Writing::Going;
    int error = 0;                        // errno of the write that failed; 0 where it wrote nothing
    unsigned long long bytesWritten = 0;  // the bytes that reached the file
    std::unique_ptr<char[]> name;
    std::unique_ptr<char[]> buffer;

    UserFileStream() = default;
    ~UserFileStream() { ReleaseProcessMark(opener); }
    UserFileStream(const UserFileStream&) = delete;
    UserFileStream& operator=(const UserFileStream&) = delete;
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

// The most bytes a write(2) into a pipe is given: the kernel puts so many into a pipe all at once or not at all.
// So a signal that ends a wait for room in the pipe leaves no part of a write behind (EINTR), or the kernel
// restarts the whole write (SA_RESTART), and the file stays a prefix of the recording either way.
constexpr size_t kWholePipeWrite = PIPE_BUF;

bool FileSizeLimited() {
    struct rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The stream's flush: all of the bytes, or up to the write that failed. A stream that failed writes nothing more,
// and neither does a process forked from the one that opened it: the C library's exit() flushes every stream,
// and the bytes the child inherited in the buffer are the parent's to write.
//
// An interrupted write is a failed one, as in the C library's own streams: a master whose handler does not restart
// system calls (SA_RESTART) asks for a wait to end at its signal, such as Ctrl-C in a master waiting on a pipe that
// nobody reads; with SA_RESTART, or without a handler, the kernel restarts the write itself and no EINTR comes.
ssize_t WriteAll(void* cookie, const char* bytes, size_t size) {
    UserFileStream& stream = *static_cast<UserFileStream*>(cookie);
    if (stream.writing != Writing::Going) return 0;
    const int callersError = errno;
    size_t written = 0;
    if (!MadeByThisProcess(stream.opener)) {
        stream.writing = Writing::LeftToOpener;
    } else {
        const CancellationHeldOff heldOff;
        std::optional<WriteSignalHeldOff> signalHeldOff;
        if (stream.signaling) signalHeldOff.emplace(stream.signaling->signal);
        while (written < size) {
            const ssize_t n = write(stream.descriptor, bytes + written, std::min(size - written, stream.mostAWrite));
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            stream.error = n < 0 ? errno : 0;
            if (n < 0 && stream.signaling && stream.error == stream.signaling->error) signalHeldOff->NoteRaised();
            stream.writing = Writing::Failed;
            break;
        }
        stream.bytesWritten += written;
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

UserFileStream* OpenUserFileStream(int descriptor, const struct stat& status, const char* name) {
    const size_t size = BufferSize(status);
    const size_t nameSize = std::strlen(name) + 1;
    std::unique_ptr<UserFileStream> stream(new (std::nothrow) UserFileStream);
    if (stream) stream->buffer.reset(new (std::nothrow) char[size]);
    if (stream) stream->name.reset(new (std::nothrow) char[nameSize]);
    if (!stream || !stream->buffer || !stream->name) {
        close(descriptor);
        return nullptr;
    }
    std::memcpy(stream->name.get(), name, nameSize);
    stream->descriptor = descriptor;
    if (IsStream(status)) {
        stream->mostAWrite = kWholePipeWrite;
        stream->signaling = &kReaderGone;
    } else if (S_ISREG(status.st_mode) && FileSizeLimited()) {
        stream->signaling = &kPastSizeLimit;
    }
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
    return stream->writing == Writing::Going;
}

StreamEnding CloseUserFileStream(UserFileStream* stream) {
    std::fclose(stream->file);
    const std::unique_ptr<UserFileStream> closed(stream);
    StreamEnding ending;
    ending.name = std::move(closed->name);
    ending.failed = closed->writing == Writing::Failed;
    ending.error = closed->error;
    ending.bytesWritten = closed->bytesWritten;
    return ending;
}

} // namespace qorva::files
