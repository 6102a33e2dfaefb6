// Files the library opens for itself (its tables, its reports), opened as every file a user names is
// (qorva::files::OpenUserFile): only a regular file, never waiting for a named pipe's other end. Each descriptor
// is close-on-exec, so that no process the master starts inherits it, and is held by an owner before a
// cancellation of the thread can act: a cancelled thread's unwind closes it, at whatever moment of the open, the
// reading or the writing it comes.
#pragma once

#include <cstdio>
#include <memory>

#include "user_file_open.h"

namespace qorva::posix {

using qorva::files::CancellationHeldOff;

struct FileCloser {
    void operator()(std::FILE* file) const;
};
using PrivateFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file at `path` (a name the user gave, or made from one) for reading, or for writing (created, or
// truncated once it is known to be a regular file), through the one open of files a user names
// (qorva::files::OpenUserFile): close-on-exec, without waiting for a named pipe's other end, and only a regular
// file. The open is no cancellation point, and a cancellation sent meanwhile acts once the owner holds the stream.
// Null when it cannot be opened (errno tells why) or is refused: then *refusal, where given, says what it is
// ("it is a named pipe", ...; null for a file that cannot be opened). Reading and writing stay cancellation
// points: an unwind from one closes the stream with its owner.
PrivateFile OpenPrivateFile(const char* path, qorva::files::Access access, const char** refusal = nullptr);

// Closes a written stream with the flush of what it buffered; false when that or the close failed. The close
// is no cancellation point (a cancellation inside it would leave the stream half closed and owned by no one);
// a cancellation sent meanwhile acts after it.
bool ClosePrivateFile(PrivateFile file);

} // namespace qorva::posix
