#include "user_file_stream.h"

#include <limits.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "user_file_open.h"
#include "write_signal_held_off.h"

namespace qorva::files {

namespace {

// Tells the process that opened a stream from a child forked from it, without a system call a flush: a page that
// the kernel hands a child zeroed (MADV_WIPEONFORK), or, where the kernel cannot, the process ID, asked each time.
class OpeningProcess {
public:
    OpeningProcess() : pid_(getpid()) {
        const int callersError = errno;
        void* page = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED && madvise(page, kPage, MADV_WIPEONFORK) == 0) {
            page_ = static_cast<volatile unsigned char*>(page);
            *page_ = kOpenedHere;
        } else if (page != MAP_FAILED) {
            munmap(page, kPage);
        }
        errno = callersError;
    }
    ~OpeningProcess() {
        if (page_) munmap(const_cast<unsigned char*>(page_), kPage);
    }
    OpeningProcess(const OpeningProcess&) = delete;
    OpeningProcess& operator=(const OpeningProcess&) = delete;

    bool IsThisOne() const { return page_ ? *page_ == kOpenedHere : getpid() == pid_; }

private:
    static constexpr size_t kPage = 4096; // the least the kernel maps; a larger page is mapped whole
    static constexpr unsigned char kOpenedHere = 1;
    volatile unsigned char* page_ = nullptr;
    pid_t pid_;
};

} // namespace

struct UserFileStream {
    std::FILE* file = nullptr;
    int descriptor = -1;
    OpeningProcess opener; // a child forked from it writes nothing into the file
    bool pipe = false;     // a write may raise SIGPIPE
    bool sizeLimited = false; // a regular file under a finite file size limit: a write may raise SIGXFSZ
    bool failed = false;   // a write failed: nothing more goes into the file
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

// The most bytes a write(2) into a pipe is given: the kernel puts so many into a pipe all at once or not at all.
// So a signal that ends a wait for room in the pipe leaves no part of a write behind (EINTR), or the kernel
// restarts the whole write (SA_RESTART), and the file stays a prefix of the recording either way.
constexpr size_t kWholePipeWrite = PIPE_BUF;

bool FileSizeLimited() {
    struct rlimit limit {};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The signal a failing write into the stream's file may raise in the writing thread, or 0. The file size limit is
// the one the stream was opened under: where it is infinite, as it mostly is, a flush costs no more.
int SignalOfAFailingWrite(const UserFileStream& stream) {
    if (stream.pipe) return SIGPIPE;
    if (stream.sizeLimited) return SIGXFSZ;
    return 0;
}

// The signal that a write failing with `error` raised, or 0.
int SignalRaisedBy(int error) {
    switch (error) {
        case EPIPE: return SIGPIPE;
        case EFBIG: return SIGXFSZ;
        default: return 0;
    }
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
    if (stream.failed) return 0;
    const int callersError = errno;
    size_t written = 0;
    if (!stream.opener.IsThisOne()) {
        stream.failed = true;
    } else {
        const CancellationHeldOff heldOff;
        const int mayRaise = SignalOfAFailingWrite(stream);
        std::optional<WriteSignalHeldOff> signalHeldOff;
        if (mayRaise) signalHeldOff.emplace(mayRaise);
        const size_t most = stream.pipe ? kWholePipeWrite : size;
        while (written < size) {
            const ssize_t n = write(stream.descriptor, bytes + written, std::min(size - written, most));
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && mayRaise && SignalRaisedBy(errno) == mayRaise) signalHeldOff->NoteRaised();
            stream.failed = true;
            break;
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
    stream->sizeLimited = S_ISREG(status.st_mode) && FileSizeLimited();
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
