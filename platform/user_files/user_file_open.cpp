#include "user_file_open.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

namespace qorva::files {
namespace {

constexpr int kCommonFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;

bool Taken(const struct stat& status, Kinds kinds) {
    if (S_ISREG(status.st_mode)) return true;
    if (S_ISDIR(status.st_mode)) return kinds == Kinds::RegularOrFolder;
    if (S_ISFIFO(status.st_mode))
        return kinds == Kinds::RegularOrStream || kinds == Kinds::RegularStreamOrCharacterDevice;
    if (S_ISCHR(status.st_mode)) return kinds == Kinds::RegularStreamOrCharacterDevice;
    return false;
}

// Only a reader of streams waits for them itself; every other descriptor blocks again.
bool StaysNonBlocking(const struct stat& status, Kinds kinds) {
    return kinds == Kinds::RegularOrStream && IsStream(status);
}

// Whether a FIFO is a pipe made by pipe(2) (as `<(...)` or `|` give), which lives in the kernel's pipe file
// system, rather than a named pipe in a file system of its own. Asked of the file system: nothing is opened.
bool OnPipeFileSystem(const struct statfs& fileSystem) { return fileSystem.f_type == PIPEFS_MAGIC; }

bool DescriptorOnPipeFileSystem(int descriptor) {
    struct statfs fileSystem {};
    return fstatfs(descriptor, &fileSystem) == 0 && OnPipeFileSystem(fileSystem);
}

bool PathOnPipeFileSystem(const char* path) {
    struct statfs fileSystem {};
    return statfs(path, &fileSystem) == 0 && OnPipeFileSystem(fileSystem);
}

const char* KindText(mode_t mode, bool onPipeFileSystem) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISCHR(mode)) return "it is a device";
    if (S_ISFIFO(mode)) return onPipeFileSystem ? "it is a pipe" : "it is a named pipe";
    return "it is no regular file";
}

bool SetBlocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int OpenFile(const char* path, int flags) {
    return flags & O_CREAT ? open(path, flags, kNewFileMode) : open(path, flags);
}

UserFile Failed(int error) {
    UserFile file;
    file.error = error;
    return file;
}

UserFile Refused(const struct stat& status, const char* refusal) {
    UserFile file;
    file.status = status;
    file.refusal = refusal;
    return file;
}

// Why an open failed with ENXIO, where the file says it: a socket, a device without its driver, or a named pipe
// opened for writing without a reader (a pipe from pipe(2) opens without one); null otherwise.
const char* WhyNoSuchDevice(const char* path, Kinds kinds, struct stat& status) {
    if (stat(path, &status) != 0) return nullptr;
    if (!Taken(status, kinds)) return KindText(status.st_mode, IsStream(status) && PathOnPipeFileSystem(path));
    return IsStream(status) ? "it is a named pipe without a reader" : nullptr;
}

} // namespace

const char* KindRefusal(int descriptor, const struct stat& status) {
    return KindText(status.st_mode, IsStream(status) && DescriptorOnPipeFileSystem(descriptor));
}

// open(2) and close(2) are cancellation points: a cancellation inside either would leave a descriptor to no one
// (close acts on a pending cancellation before it closes), so the whole open is done with cancellation held off.
UserFile OpenUserFile(const char* path, Access access, Kinds kinds) {
    const CancellationHeldOff heldOff;
    const int flags = access == Access::Read ? O_RDONLY | kCommonFlags : O_WRONLY | O_CREAT | kCommonFlags;
    const int descriptor = OpenFile(path, flags);
    if (descriptor < 0) {
        const int error = errno;
        struct stat status {};
        const char* refusal = error == ENXIO ? WhyNoSuchDevice(path, kinds, status) : nullptr;
        return refusal ? Refused(status, refusal) : Failed(error);
    }
    UserFile file;
    file.descriptor = descriptor;
    if (fstat(descriptor, &file.status) != 0) {
        const int error = errno;
        close(descriptor);
        return Failed(error);
    }
    if (!Taken(file.status, kinds)) {
        const char* refusal = KindRefusal(descriptor, file.status);
        close(descriptor);
        return Refused(file.status, refusal);
    }
    const bool regular = S_ISREG(file.status.st_mode);
    if ((regular && access == Access::Write && ftruncate(descriptor, 0) != 0) ||
        (!StaysNonBlocking(file.status, kinds) && !SetBlocking(descriptor))) {
        const int error = errno;
        close(descriptor);
        return Failed(error);
    }
    if (access == Access::Write && regular) file.status.st_size = 0;
    return file;
}

CancellationHeldOff::CancellationHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }

CancellationHeldOff::~CancellationHeldOff() {
    const int error = errno;
    pthread_setcancelstate(previous_, nullptr);
    errno = error;
}

} // namespace qorva::files
