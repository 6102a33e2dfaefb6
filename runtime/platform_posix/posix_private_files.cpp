/*
 * Opens and closes stdio streams with cancellation held off, so a pending one acts only at the
 * pthread_testcancel after each block, when no descriptor or stream is without an owner.
 */
#include "posix_private_files.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace qorva::posix {

void FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

PrivateFile OpenPrivateFile(const char* path, files::Access access, const char** refusal) {
    if (refusal) *refusal = nullptr;
    PrivateFile file;
    {
        CancellationHeldOff heldOff;
        const files::UserFile opened = files::OpenUserFile(path, access, files::Kinds::Regular);
        if (opened.descriptor < 0) {
            if (refusal) *refusal = opened.refusal;
            // A refused file gives EINVAL, whatever opened.error holds.
            errno = opened.refusal ? EINVAL : opened.error;
            return file;
        }
        file.reset(fdopen(opened.descriptor, access == files::Access::Read ? "rb" : "wb"));
        if (!file) {
            // close may overwrite the errno that fdopen left for the caller.
            const int error = errno;
            close(opened.descriptor); // no cancellation point here: cancellation is held off
            errno = error;
            return file;
        }
    }
    pthread_testcancel(); // an unwind from here closes the file with its owner
    return file;
}

bool ClosePrivateFile(PrivateFile file) {
    if (!file) return false;
    int closed = 0;
    {
        CancellationHeldOff heldOff;
        // fclose ends the stream even when it fails, so file must give it up first or its
        // destructor would close it again.
        closed = std::fclose(file.release());
    }
    pthread_testcancel();
    return closed == 0;
}

} // namespace qorva::posix
