// A buffered stream into a file a user named, for a library that writes there (a compact library's recording):
// its bytes reach the file as those of a stream opened with fopen(name, "wb") on the same file (the C library's
// buffering, over a buffer of the size and kind fopen would choose), in the same write(2) calls but into a pipe,
// which takes at most PIPE_BUF bytes a call. Only where bytes reach the kernel, a flush and the close, is
// cancellation held off and the signal a failing write raises (WriteSignalHeldOff): SIGPIPE into a pipe, SIGXFSZ
// into a regular file where the file size is limited. A write that only fills the buffer costs no system call.
// An interrupted write fails as any other (EINTR): the stream ends, and the master's signal ends its wait. The close
// tells the caller why a write failed and how many bytes went in before, so that it can say where the file ends.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>

namespace qorva::files {

struct UserFileStream;

// A stream over a descriptor opened for writing by OpenUserFile under `name`, with the status it gave. The stream
// takes the descriptor and keeps a copy of the name; null (the descriptor closed) where no stream can be made.
UserFileStream* OpenUserFileStream(int descriptor, const struct stat& status, const char* name);

// Appends `count` items of `size` bytes. Whether the stream is still good: once a write into the file failed (a
// reader gone, a full disk, the file size limit, a signal that ended a wait), in this call or before, the stream
// writes nothing more, so that the file holds the bytes before the failure and never a hole; errno is as the call
// found it. A child process forked from the one that opened the stream (another process ID) writes nothing into
// the file.
bool WriteItems(UserFileStream* stream, const void* items, size_t size, size_t count);

// What became of a stream's bytes once it is closed.
struct StreamEnding {
    std::unique_ptr<char[]> name; // the name the file was opened under
    // A write into the file failed: the file ends before the stream's last bytes, where a flush failed. Never in a
    // child forked from the process that opened the stream, which leaves the writing to that process.
    bool failed = false;
    int error = 0; // why: errno of the write that failed, 0 where write(2) took no byte and gave no error
    unsigned long long bytesWritten = 0; // the bytes that reached the file: for a pipe, what the pipe took
};

// Writes what is buffered (where the stream is still good), closes the descriptor and frees the stream.
StreamEnding CloseUserFileStream(UserFileStream* stream);

} // namespace qorva::files
