// A buffered stream into a file a user named, for a library that writes there (a compact library's recording):
// its bytes reach the file as those of a stream opened with fopen(name, "wb") on the same file (the C library's
// buffering, over a buffer of the size and kind fopen would choose), in the same write(2) calls but into a pipe,
// which takes at most PIPE_BUF bytes a call. Only where bytes reach the kernel, a flush and the close, is
// cancellation held off and the signal a failing write raises (WriteSignalHeldOff): SIGPIPE into a pipe, SIGXFSZ
// into a regular file where the file size is limited. A write that only fills the buffer costs no system call.
// An interrupted write fails as any other: the stream ends, and the master's signal ends its wait.
#pragma once

#include <sys/stat.h>

#include <cstddef>

namespace qorva::files {

struct UserFileStream;

// A stream over a descriptor opened for writing by OpenUserFile, with the status it gave. The stream takes the
// descriptor; null (the descriptor closed) where no stream can be made.
UserFileStream* OpenUserFileStream(int descriptor, const struct stat& status);

// Appends `count` items of `size` bytes. Whether the stream is still good: once a write into the file failed (a
// reader gone, a full disk, the file size limit, a signal that ended a wait), in this call or before, the stream
// writes nothing more, so that the file holds the bytes before the failure and never a hole; errno is as the call
// found it. A child process forked from the one that opened the stream writes nothing into the file.
bool WriteItems(UserFileStream* stream, const void* items, size_t size, size_t count);

// Writes what is buffered (where the stream is still good), closes the descriptor and frees the stream.
void CloseUserFileStream(UserFileStream* stream);

} // namespace qorva::files
