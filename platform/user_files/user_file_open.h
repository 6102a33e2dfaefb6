// Opening a file a user named: a table file, a recording file, a tool's input. open(2) of a named pipe waits for
// its other end, for ever if none comes, and a device or a pipe may have no end: the open never waits, and the
// descriptor is kept only where the caller takes a file of that kind. Every descriptor is close-on-exec, so that
// no process the caller starts inherits it. The open is no cancellation point: a cancellation sent meanwhile
// acts at the caller's next one, once the caller holds the descriptor.
#pragma once

#include <sys/stat.h>

namespace qorva::files {

enum class Access { Read, Write };

// The kinds of file a caller takes. A regular file always; a stream is a pipe or a named pipe. A stream read as
// RegularOrStream stays non-blocking (its reader waits for data or a writer itself, so that it may stop on a
// signal). RegularStreamOrCharacterDevice is what a stream opened as fopen(path, "wb") writes into (a pipe with a
// reader, /dev/null, a terminal, /dev/stdout): every descriptor of it blocks, as fwrite expects.
enum class Kinds { Regular, RegularOrFolder, RegularOrStream, RegularStreamOrCharacterDevice };

struct UserFile {
    int descriptor = -1;     // kept by the caller; -1 when the open failed or the file was refused
    struct stat status {};   // the open file's, where one was opened
    int error = 0;           // the system's reason where the open failed (errno)
    const char* refusal = nullptr; // where the file is of a kind not taken (KindRefusal), or a named pipe
                                   // without a reader: what it is
};

// Opens `path` for reading, or for writing (created with mode 0666 less the umask where it does not exist;
// a regular file is truncated only once it is known to be one). Where the kinds take streams, a named pipe
// opened for writing without a reader is refused ("it is a named pipe without a reader").
// A regular file's descriptor blocks again, as its readers and writers expect.
UserFile OpenUserFile(const char* path, Access access, Kinds kinds);

// What a refused file, open as `descriptor` with `status`, is, for the caller's message: "it is a folder", "it is
// a named pipe" (one with a name in a file system), "it is a pipe" (one from pipe(2), as `<(...)` or `|` give),
// "it is a socket", "it is a block device", "it is a device" (a character device), or "it is no regular file" for
// anything else.
const char* KindRefusal(int descriptor, const struct stat& status);

// Holds the thread's cancellation off for the scope and gives back the state it found, errno kept (a master's
// thread may run with cancellation disabled: it stays so). A cancellation sent meanwhile waits for the next
// cancellation point after the scope.
class CancellationHeldOff {
public:
    CancellationHeldOff();
    ~CancellationHeldOff();
    CancellationHeldOff(const CancellationHeldOff&) = delete;
    CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

private:
    int previous_ = 0;
};

// Whether a descriptor's file is a pipe or a named pipe.
inline bool IsStream(const struct stat& status) { return S_ISFIFO(status.st_mode); }

} // namespace qorva::files
