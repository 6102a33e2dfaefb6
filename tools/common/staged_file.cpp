#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Further names tried when "<target>.partial.<pid>" is taken (left by a run that was killed).
constexpr int kStagingNameTries = 100;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
// What a staging file takes of its target's mode: the permissions, never the setuid, setgid or sticky bit.
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kModeBits = 07777;
constexpr char kDefaultTemporaryFolder[] = "/tmp";
constexpr std::size_t kCopyBlockBytes = 1 << 16;
constexpr int kMaxLinkHops = 40;  // as the kernel follows at most, then ELOOP

std::string reason(int number) { return std::strerror(number); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Where a chain of symbolic links leads, whether or not a file is there yet; empty when it cannot be followed.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        char next[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), next, sizeof next);
        if (length < 0) return errno == EINVAL || errno == ENOENT ? path : "";  // no link, or nothing there
        if (static_cast<std::size_t>(length) == sizeof next) return "";
        path = next[0] == '/' ? std::string(next, length) : folderOf(path) + "/" + std::string(next, length);
    }
    return "";
}

// The file the finished result replaces or creates: a symbolic link is followed, so that the link stays and
// the file it leads to gets the rows. Empty when the result cannot be staged: the target is no regular file
// (written directly).
std::string replaceablePath(const std::string& target, bool& exists) {
    struct stat existing;
    exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return "";
    struct stat link;
    if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
    if (!exists) return followLinks(target);  // a link that leads nowhere yet: the file is made where it leads
    char resolved[PATH_MAX];
    return realpath(target.c_str(), resolved) ? std::string(resolved) : "";
}

// Creates the staging file "<final>.partial.<pid>" beside the target; -1 with errno set when no name can be
// created.
int createBeside(const std::string& final, std::string& staging) {
    const std::string base = final + kPartialSuffix + "." + std::to_string(getpid());
    for (int attempt = 0; attempt < kStagingNameTries; ++attempt) {
        staging = attempt == 0 ? base : base + "." + std::to_string(attempt);
        const int descriptor = open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// For a target whose folder lets the user create no file: the staging file in the temporary folder.
int createInTemporaryFolder(const std::string& final, std::string& staging) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : kDefaultTemporaryFolder) + "/" +
                       baseNameOf(final) + kPartialSuffix + ".XXXXXX";
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) staging = name;
    return descriptor;
}

// True when renaming the staging file over the target changes nothing but the contents: the target has no
// other name, no extended attribute (an ACL is one), and the staging file's owner, group and mode.
bool renameKeepsTarget(int targetDescriptor, int stagingDescriptor) {
    struct stat target;
    struct stat staged;
    if (fstat(targetDescriptor, &target) != 0 || fstat(stagingDescriptor, &staged) != 0) return false;
    return target.st_nlink == 1 && staged.st_uid == target.st_uid && staged.st_gid == target.st_gid &&
           (staged.st_mode & kModeBits) == (target.st_mode & kModeBits) &&
           flistxattr(targetDescriptor, nullptr, 0) <= 0;
}

bool openDirectly(StagedFile& file, std::string& error) {
    file.stream = std::fopen(file.target.c_str(), "w");
    if (!file.stream) error = "cannot write the result file '" + file.target + "': " + reason(errno);
    return file.stream != nullptr;
}

bool attachStream(StagedFile& file, int descriptor, std::string& error) {
    file.stream = fdopen(descriptor, "w");
    if (file.stream) return true;
    error = "cannot write the result file '" + file.target + "': " + reason(errno);
    close(descriptor);
    return false;
}

bool stageNewFile(StagedFile& file, std::string& error) {
    const int descriptor = createBeside(file.final, file.staging);
    if (descriptor < 0) {
        error = "cannot write the result file '" + file.target + "': cannot create '" + file.staging + "' beside it (" +
                reason(errno) + "); a result is written beside its target and then renamed over it";
        file.staging.clear();
        return false;
    }
    file.placement = Placement::Rename;
    return attachStream(file, descriptor, error);
}

// An existing regular file: refused unless the user may write it; then staged beside it, or in the temporary
// folder when its folder refuses.
bool stageOverExistingFile(StagedFile& file, std::string& error) {
    const std::string refused = "cannot write the result file '" + file.target + "': ";
    file.targetDescriptor = open(file.final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file.targetDescriptor < 0) {
        error = refused + reason(errno);
        return false;
    }
    struct stat existing {};
    (void)fstat(file.targetDescriptor, &existing);
    int descriptor = createBeside(file.final, file.staging);
    const bool beside = descriptor >= 0;
    if (!beside) descriptor = createInTemporaryFolder(file.final, file.staging);
    if (descriptor < 0) {
        error = refused + "cannot create a file for its rows beside it or in the temporary folder (" + reason(errno) + ")";
        file.staging.clear();
        return false;
    }
    // A staging file that is renamed keeps the target's permissions; where this fails the modes differ and the
    // rows are copied instead.
    (void)fchmod(descriptor, existing.st_mode & kPermissionBits);
    file.placement = beside && renameKeepsTarget(file.targetDescriptor, descriptor) ? Placement::Rename : Placement::CopyInto;
    if (file.placement == Placement::Rename) {
        close(file.targetDescriptor);
        file.targetDescriptor = -1;
    }
    return attachStream(file, descriptor, error);
}

int syncFolderOf(const char* path) {
    const int descriptor = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    const int synced = fsync(descriptor);
    const int saved = errno;
    close(descriptor);
    errno = saved;
    return synced;
}

// Room for the copy where the file system can reserve it, so that a full disk refuses the copy before the
// target changes; a file system that cannot reserve goes without.
int reserveSpace(int descriptor, off_t length) {
    if (length == 0 || fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return 0;
    return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ? 0 : -1;
}

// Writes from's bytes over to's from the start and cuts to at their end.
int copyContents(int from, int to) {
    std::vector<char> block(kCopyBlockBytes);
    off_t offset = 0;
    for (;;) {
        const ssize_t read = pread(from, block.data(), block.size(), offset);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return -1;
        if (read == 0) break;
        for (ssize_t done = 0; done < read;) {
            const ssize_t written = pwrite(to, block.data() + done, static_cast<std::size_t>(read - done), offset + done);
            if (written < 0 && errno == EINTR) continue;
            if (written == 0) errno = EIO;
            if (written <= 0) return -1;
            done += written;
        }
        offset += read;
    }
    return ftruncate(to, offset);
}

std::string describeTarget(const StagedFile& file) {
    return file.target.empty() ? "standard output" : "'" + file.target + "'";
}

bool renameIntoPlace(StagedFile& file, const PlacementCalls& calls, std::string& error) {
    if (std::fclose(std::exchange(file.stream, nullptr)) != 0) {
        error = "writing the results to " + describeTarget(file) + " failed";
        return false;
    }
    if (calls.renameFile(file.staging.c_str(), file.final.c_str()) != 0) {
        error = "cannot replace " + describeTarget(file) + " with the finished result '" + file.staging + "': " + reason(errno);
        return false;
    }
    file.staging.clear();
    // The result is in place; a folder the user may not read cannot be opened to make its entry durable.
    (void)calls.syncFolderOf(file.final.c_str());
    return true;
}

bool copyIntoPlace(StagedFile& file, const PlacementCalls& calls, std::string& error) {
    const int staged = fileno(file.stream);
    struct stat rows;
    if (fstat(staged, &rows) != 0 || calls.reserveSpace(file.targetDescriptor, rows.st_size) != 0) {
        error = "cannot copy the results into " + describeTarget(file) + ": " + reason(errno);
        return false;
    }
    file.targetChanged = true;
    if (calls.copyContents(staged, file.targetDescriptor) != 0 || calls.syncFile(file.targetDescriptor) != 0) {
        error = "copying the results into " + describeTarget(file) + " failed: " + reason(errno);
        return false;
    }
    file.targetChanged = false;
    close(std::exchange(file.targetDescriptor, -1));
    std::fclose(std::exchange(file.stream, nullptr));
    calls.removeFile(file.staging.c_str());
    file.staging.clear();
    return true;
}

}  // namespace

const PlacementCalls kSystemPlacementCalls = {fsync, std::rename, syncFolderOf, reserveSpace, copyContents, unlink};

StagedFile::~StagedFile() { abandonStagedFile(*this, false); }

bool openStagedFile(StagedFile& file, const std::string& target, std::string& error) {
    file.target = target;
    if (target.empty()) {
        file.stream = stdout;
        return true;
    }
    bool exists = false;
    file.final = replaceablePath(target, exists);
    if (file.final.empty()) return openDirectly(file, error);
    return exists ? stageOverExistingFile(file, error) : stageNewFile(file, error);
}

bool finishStagedFile(StagedFile& file, std::string& error, const PlacementCalls& calls) {
    const bool written = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0;
    if (file.placement == Placement::Direct) {
        std::FILE* stream = std::exchange(file.stream, nullptr);
        const bool closed = stream == stdout || std::fclose(stream) == 0;
        if (!written || !closed) error = "writing the results to " + describeTarget(file) + " failed";
        return written && closed;
    }
    if (!written || calls.syncFile(fileno(file.stream)) != 0) {
        error = "writing the results to " + describeTarget(file) + " failed" + (written ? ": " + reason(errno) : "");
        return false;
    }
    const bool placed = file.placement == Placement::Rename ? renameIntoPlace(file, calls, error)
                                                            : copyIntoPlace(file, calls, error);
    if (placed) calls.removeFile((file.final + kPartialSuffix).c_str());  // of an earlier failed run
    return placed;
}

std::string abandonStagedFile(StagedFile& file, bool keepRows) {
    if (file.stream && file.stream != stdout) std::fclose(file.stream);
    else if (file.stream) std::fflush(file.stream);
    file.stream = nullptr;
    if (file.targetDescriptor >= 0) close(std::exchange(file.targetDescriptor, -1));
    if (file.staging.empty()) return "";
    const std::string staging = std::exchange(file.staging, std::string());
    const std::string partial = file.final + kPartialSuffix;
    if (keepRows && std::rename(staging.c_str(), partial.c_str()) == 0) return partial;
    if (keepRows) return staging;  // it cannot be renamed: kept under its own name, which says as much
    std::remove(staging.c_str());
    return "";
}

std::string describeKeptRows(const StagedFile& file, const std::string& partial) {
    if (partial.empty()) return "";
    struct stat existing;
    const bool targetExists = stat(file.final.c_str(), &existing) == 0;
    const char* fate = file.targetChanged ? "was partly overwritten" : targetExists ? "was left as it was" : "was not written";
    return "the rows written up to the failure are in '" + partial + "'; '" + file.target + "' " + fate;
}
