#include "staged_file.h"

#include "descriptor_names.h"
#include "folder_walk.h"
#include "input_file.h"
#include "interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <errno.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace {

// Further names tried when "<target>.partial.<pid>" is taken (left by a run that was killed).
constexpr int kStagingNameTries = 100;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kStagingMode = 0600;  // the rows are the user's alone until they are placed
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kSpecialBits = 07000;  // setuid, setgid, sticky: never given to a renamed file
constexpr char kDefaultTemporaryFolder[] = "/tmp";
constexpr char kTemporaryNameTemplate[] = ".XXXXXX";  // mkostemp's
constexpr std::size_t kCopyBlockBytes = 1 << 16;

std::string reason(int number) { return std::strerror(number); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// name in the folder of path, written as path writes its folder (none for a name in the working folder).
std::string besideOf(const std::string& path, const std::string& name) {
    return path.substr(0, path.rfind('/') + 1) + name;
}

// base cut so that base and suffix make a name of at most NAME_MAX bytes; a cut never splits a UTF-8
// character.
std::string fittingName(const std::string& base, const std::string& suffix) {
    if (base.size() + suffix.size() <= NAME_MAX) return base + suffix;
    std::size_t length = NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0;
    while (length > 0 && (static_cast<unsigned char>(base[length]) & 0xC0) == 0x80) --length;
    return base.substr(0, length) + suffix;
}

// The open descriptor the result goes to directly: the one the target or a link on the way to it names, or
// standard output or error where the target is the same file. -1 when the target is to be opened.
int heldDescriptorFor(const std::string& target) {
    if (target == kStandardOutputName) return STDOUT_FILENO;
    if (const int descriptor = descriptorNamedBy(target); descriptor >= 0) return descriptor;
    struct stat named;
    if (stat(target.c_str(), &named) != 0) return -1;
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open;
        if (fstat(descriptor, &open) == 0 && isSameFile(open, named)) return descriptor;
    }
    return -1;
}

// Where a chain of symbolic links leads, whether or not a file is there yet; empty when it cannot be followed.
std::string followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::string next = symbolicLinkTarget(path);
        if (next.empty()) return errno == EINVAL || errno == ENOENT ? path : "";  // no link, or nothing there
        path = std::move(next);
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

bool isRegularFile(const std::string& path, struct stat& status) {
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The stream's writes go to the sink's descriptor; the first failure's errno is kept for the message.
// A write that may wait for a reader (a pipe, a FIFO, a terminal) first waits until the sink takes bytes, in a
// wait that an ending signal ends, also one that came just before it, and then writes no more than a pipe takes
// at once when it has room: a noted signal stops the rows, and the run's clean-up does not wait either. A
// regular file never waits, and takes every row to the end.
ssize_t writeToSink(void* cookie, const char* bytes, std::size_t size) {
    auto* sink = static_cast<OutputSink*>(cookie);
    if (sink->writeError != 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = size - done;
        if (sink->mayBlock) {
            if (waitForDescriptor(sink->descriptor, POLLOUT) == InputWait::Interrupted) {
                sink->writeError = EINTR;
                break;
            }
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t written = write(sink->descriptor, bytes + done, chunk);
        if (written < 0 && errno == EINTR && !interruptRequested()) continue;
        if (written <= 0) {
            if (sink->writeError == 0) sink->writeError = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

// The descriptor outlives the stream: the staged file syncs, renames and copies through it after the rows.
int keepDescriptor(void*) { return 0; }

bool attachStream(StagedFile& file, std::string& error) {
    struct stat sink {};
    file.sink.mayBlock = fstat(file.sink.descriptor, &sink) != 0 || !S_ISREG(sink.st_mode);
    file.stream = fopencookie(&file.sink, "w", cookie_io_functions_t{nullptr, writeToSink, nullptr, keepDescriptor});
    if (!file.stream) error = "cannot write the result file '" + file.target + "': " + reason(errno);
    return file.stream != nullptr;
}

void closeSink(StagedFile& file) {
    if (file.stream) std::fclose(std::exchange(file.stream, nullptr));
    if (file.sink.ownsDescriptor && file.sink.descriptor >= 0) close(file.sink.descriptor);
    file.sink.descriptor = -1;
    file.sink.ownsDescriptor = false;
}

// A held stream: written as it is, after what the process wrote to it before.
bool attachHeldDescriptor(StagedFile& file, int descriptor, std::string& error) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        const std::string what =
            file.target == kStandardOutputName ? "the results to standard output" : "the result file '" + file.target + "'";
        error = "cannot write " + what + ": " + reason(EBADF) + (flags < 0 ? " (no such open descriptor)" : " (open for reading only)");
        return false;
    }
    if (descriptor == STDOUT_FILENO) std::fflush(stdout);
    if (descriptor == STDERR_FILENO) std::fflush(stderr);
    file.sink = OutputSink{descriptor, false, 0};
    return attachStream(file, error);
}

// A device or a named pipe, opened as it is. The open of a named pipe waits for its reader; an ending signal
// interrupts that wait (interrupts.h), and one noted before it is not waited out.
bool openDirectly(StagedFile& file, std::string& error) {
    struct stat existing {};
    const bool namedPipe = stat(file.target.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode);
    const int descriptor = namedPipe && interruptRequested()
                               ? -1
                               : open(file.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, kNewFileMode);
    if (descriptor < 0 && namedPipe && interruptRequested()) {
        error = "interrupted while waiting for a reader of '" + file.target + "'";
        return false;
    }
    if (descriptor < 0) {
        error = "cannot write the result file '" + file.target + "': " + reason(errno);
        return false;
    }
    file.sink = OutputSink{descriptor, true, 0};
    return attachStream(file, error);
}

// The staging file beside final, "<final's name>.partial.<pid>" (its name cut where that would be longer than
// a name may be); -1 with errno set when no name can be created.
int createBeside(const std::string& final, std::string& staging) {
    const std::string suffix = std::string(kPartialSuffix) + "." + std::to_string(getpid());
    for (int attempt = 0; attempt < kStagingNameTries; ++attempt) {
        const std::string tried = attempt == 0 ? suffix : suffix + "." + std::to_string(attempt);
        staging = besideOf(final, fittingName(baseNameOf(final), tried));
        const int descriptor = open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kStagingMode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// For a target whose folder lets the user create no file: the staging file in the temporary folder.
int createInTemporaryFolder(const std::string& final, std::string& staging) {
    std::string name = temporaryFolderPath() + "/" +
                       fittingName(baseNameOf(final), std::string(kPartialSuffix) + kTemporaryNameTemplate);
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (descriptor >= 0) staging = std::move(name);  // no copy, which could fail with the file made
    return descriptor;
}

// True when renaming the staging file over the target changes nothing but the contents: the target has no
// other name, no extended attribute (an ACL is one), the staging file's owner and group, and no permission
// the staging file cannot take.
bool renameKeepsTarget(int targetDescriptor, int stagingDescriptor) {
    struct stat target;
    struct stat staged;
    if (fstat(targetDescriptor, &target) != 0 || fstat(stagingDescriptor, &staged) != 0) return false;
    return target.st_nlink == 1 && staged.st_uid == target.st_uid && staged.st_gid == target.st_gid &&
           (target.st_mode & kSpecialBits) == 0 && flistxattr(targetDescriptor, nullptr, 0) <= 0;
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool stageNewFile(StagedFile& file, std::string& error) {
    const int descriptor = createBeside(file.final, file.staging);
    if (descriptor < 0) {
        error = "cannot write the result file '" + file.target + "': cannot create '" + file.staging + "' beside it (" +
                reason(errno) + "); a result is written beside its target and then renamed over it";
        file.staging.clear();
        return false;
    }
    file.sink = OutputSink{descriptor, true, 0};
    file.placement = Placement::Rename;
    file.placedMode = kNewFileMode & ~currentUmask();
    return attachStream(file, error);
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
    file.sink = OutputSink{descriptor, true, 0};
    file.placement = beside && renameKeepsTarget(file.targetDescriptor, descriptor) ? Placement::Rename : Placement::CopyInto;
    if (file.placement == Placement::Rename) {
        file.placedMode = existing.st_mode & kPermissionBits;
        close(std::exchange(file.targetDescriptor, -1));
    }
    return attachStream(file, error);
}

// folderOf without allocating: the folder is synced once the results are in place.
int syncFolderOf(const char* path) {
    char folder[PATH_MAX] = ".";
    if (const char* slash = std::strrchr(path, '/')) {
        const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (length >= sizeof folder) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    return file.target == kStandardOutputName ? "standard output" : "'" + file.target + "'";
}

// The line a second signal writes (interrupts.h): what it leaves of the result.
std::string secondSignalLine(const std::string& sentence) {
    return std::string(program_invocation_short_name) + ": ended at once by a second signal; " + sentence + "\n";
}

void sayWhatASecondSignalLeaves(const std::string& sentence) { sayOnSecondInterrupt(secondSignalLine(sentence)); }

// What is said and removed once the results are in place, made before they are put there: from then on the run
// has succeeded, and memory that runs out must not make it report a failure.
struct AfterPlacement {
    std::string placed;          // a second signal's line once the results are in place
    std::string copiedBeside;    // once they are copied into the target, their staging file not yet removed
    std::string earlierPartial;  // the rows an earlier failed run left, removed once these are in place
};

AfterPlacement afterPlacement(const StagedFile& file) {
    const std::string placed = describePlacedResults(file.target);
    return {secondSignalLine(placed), secondSignalLine(placed + "; their staging file '" + file.staging + "' is left"),
            file.final + kPartialSuffix};
}

std::string fateOfTarget(const StagedFile& file) {
    struct stat existing;
    return stat(file.final.c_str(), &existing) == 0 ? "was left as it was" : "was not written";
}

// While the rows are written: where they are.
void sayWhereTheRowsGo(const StagedFile& file) {
    if (file.staging.empty()) sayWhatASecondSignalLeaves("the rows written so far went to " + describeTarget(file));
    else
        sayWhatASecondSignalLeaves("the rows written so far are in '" + file.staging + "'; '" + file.target + "' " +
                                   fateOfTarget(file));
}

bool isUnlinked(int descriptor) {
    struct stat status;
    return descriptor >= 0 && fstat(descriptor, &status) == 0 && status.st_nlink == 0;
}

// Why a staging file has no name any more: its folder, or the file itself, was removed during the run.
std::string whyStagingIsGone(const std::string& staging) {
    const std::string folder = folderOf(staging);
    struct stat status;
    if (stat(folder.c_str(), &status) != 0 || status.st_nlink == 0)
        return "the folder '" + folder + "' was removed during the run";
    return "'" + staging + "' was removed during the run";
}

bool renameIntoPlace(StagedFile& file, const PlacementCalls& calls, const AfterPlacement& after, std::string& error) {
    if (calls.renameFile(file.staging.c_str(), file.final.c_str()) != 0) {
        const int number = errno;
        error = isUnlinked(file.sink.descriptor)
                    ? "cannot put the results in place of " + describeTarget(file) + ": " + whyStagingIsGone(file.staging)
                    : "cannot replace " + describeTarget(file) + " with the finished result '" + file.staging + "': " +
                          reason(number);
        return false;
    }
    file.staging.clear();
    closeSink(file);
    sayOnSecondInterrupt(after.placed);
    // The result is in place; a folder the user may not read cannot be opened to make its entry durable.
    (void)calls.syncFolderOf(file.final.c_str());
    return true;
}

bool copyIntoPlace(StagedFile& file, const PlacementCalls& calls, const AfterPlacement& after, std::string& error) {
    const int staged = file.sink.descriptor;
    struct stat rows;
    if (isUnlinked(file.targetDescriptor)) {
        error = "cannot copy the results into " + describeTarget(file) + ": it was removed during the run";
        return false;
    }
    if (fstat(staged, &rows) != 0 || calls.reserveSpace(file.targetDescriptor, rows.st_size) != 0) {
        error = "cannot copy the results into " + describeTarget(file) + ": " + reason(errno);
        return false;
    }
    file.targetChanged = true;
    bool placed = false;
    int copyError = 0;
    {
        // A second signal waits for the copy, its sync and the staging file's removal, which the file's size
        // bounds: the target is never left cut, nor the staging file beside complete results.
        const SecondInterruptHeld held;
        const bool copied = calls.copyContents(staged, file.targetDescriptor) == 0;
        if (copied) sayOnSecondInterrupt(after.copiedBeside);
        placed = copied && calls.syncFile(file.targetDescriptor) == 0;
        copyError = errno;
        if (placed) {
            calls.removeFile(file.staging.c_str());
            file.staging.clear();
            sayOnSecondInterrupt(after.placed);
        }
    }
    if (!placed) {
        error = "copying the results into " + describeTarget(file) + " failed: " + reason(copyError);
        return false;
    }
    file.targetChanged = false;
    close(std::exchange(file.targetDescriptor, -1));
    closeSink(file);
    return true;
}

std::string writeFailure(const StagedFile& file, int number) {
    return "writing the results to " + describeTarget(file) + " failed: " + reason(number);
}

}  // namespace

const PlacementCalls kSystemPlacementCalls = {fsync, std::rename, syncFolderOf, reserveSpace, copyContents, unlink};

StagedFile::~StagedFile() {
    // The staging file is removed before anything is allocated; where memory runs out after that, only the
    // line a second signal would write is not brought up to date.
    try {
        abandonStagedFile(*this, false);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// The result and the file a failed run keeps its rows in, as they are before the run.
struct ResultFiles {
    std::string target;
    std::string final;    // links followed; empty for a target written directly
    std::string partial;  // final + ".partial"; empty as final
    struct stat result {};
    struct stat kept {};
    bool resultIsRegularFile = false;   // result is a regular file's status
    bool partialIsRegularFile = false;  // kept is the status of a regular file at partial
    bool pipe = false;         // result is a pipe's or a named pipe's status: the rows go into it as they come
};

// False with the reason where the result or the file named readName (what the role calls it) are one file.
bool checkNotTheSameFile(const ResultFiles& files, const struct stat& read, const std::string& readName,
                         std::string& error) {
    if (files.resultIsRegularFile && isSameFile(files.result, read)) {
        error = "--output '" + files.target + "' is " + readName + ": the results would replace it";
        return false;
    }
    if (files.partialIsRegularFile && isSameFile(files.kept, read)) {
        error = "--output '" + files.target + "': a failed run keeps its rows in '" + files.partial + "', which is " + readName;
        return false;
    }
    return true;
}

// The result's folder is the folder read or lies below it: compared folder by folder up to the root, by device
// and inode, so that no name or link of the folder escapes.
bool liesInside(const std::string& path, const struct stat& folder) {
    char resolved[PATH_MAX];
    if (!realpath(folderOf(path).c_str(), resolved)) return false;  // no folder: nothing can be created there
    for (std::string at = resolved;; at = folderOf(at)) {
        struct stat status {};
        if (stat(at.c_str(), &status) == 0 && isSameFile(status, folder)) return true;
        if (at == "/") return false;
    }
}

// Whether passes holds for every regular file below folder (its path and status); false at the first that fails.
bool everyFileBelow(const std::string& folder,
                    const std::function<bool(const std::string&, const struct stat&)>& passes) {
    bool allPass = true;
    walkFolder(folder, UnreadableFolders::skip, [&](const std::filesystem::path& entry) {
        struct stat read {};
        allPass = !isRegularFile(entry.string(), read) || passes(entry.string(), read);
        return allPass;
    });
    return allPass;
}

bool checkOutsideFolder(const ResultFiles& files, const RunInput& input, std::string& error) {
    struct stat folder {};
    if (stat(input.path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return true;
    const std::string named = input.role + " '" + input.path + "'";
    const bool outside = everyFileBelow(input.path, [&](const std::string& path, const struct stat& read) {
        return checkNotTheSameFile(files, read, "'" + path + "', a file of " + named, error);
    });
    if (!outside) return false;
    if (!files.final.empty() && liesInside(files.final, folder)) {
        error = "--output '" + files.target + "' lies inside " + named + ": the results would change it";
        return false;
    }
    return true;
}

// A name longer than its folder takes: the rows could be staged under a shortened name, but never renamed to it.
bool checkNameLength(const std::string& target, const std::string& final, std::string& error) {
    struct stat status {};
    const long longest = pathconf(folderOf(final).c_str(), _PC_NAME_MAX);
    const bool tooLong = (lstat(final.c_str(), &status) != 0 && errno == ENAMETOOLONG) ||
                         (longest > 0 && baseNameOf(final).size() > static_cast<std::size_t>(longest));
    if (tooLong) error = "cannot write the result file '" + target + "': " + reason(ENAMETOOLONG);
    return !tooLong;
}

// An input named "-" is standard input: its descriptor tells which file it is.
bool isRegularInput(const std::string& name, struct stat& status) {
    if (name != kStandardInputName) return isRegularFile(name, status);
    return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}

// The result file as it is before the run: standard output's file for "-".
ResultFiles resultFilesOf(const std::string& target) {
    ResultFiles files;
    files.target = target;
    const bool found = target == kStandardOutputName ? fstat(STDOUT_FILENO, &files.result) == 0
                                                     : stat(target.c_str(), &files.result) == 0;
    files.resultIsRegularFile = found && S_ISREG(files.result.st_mode);
    files.pipe = found && S_ISFIFO(files.result.st_mode);
    if (target == kStandardOutputName) return files;
    bool unused = false;
    // A held stream is written as it is: no staging file, no kept rows.
    files.final = heldDescriptorFor(target) < 0 ? replaceablePath(target, unused) : "";
    files.partial = files.final.empty() ? "" : files.final + kPartialSuffix;
    files.partialIsRegularFile = isRegularFile(files.partial, files.kept);
    return files;
}

// Where a file of that name would be created: its folder with every link resolved, and its name (a link
// followed). Empty where there is no such folder.
std::string placeOf(const std::string& path) {
    const std::string followed = path.empty() ? "" : followLinks(path);
    char folder[PATH_MAX];
    if (followed.empty() || !realpath(folderOf(followed).c_str(), folder)) return "";
    return (std::string(folder) == "/" ? "" : std::string(folder)) + "/" + baseNameOf(followed);
}

// Two names that no file has yet, which would create one file.
bool createOneFile(const std::string& a, const std::string& b) {
    const std::string place = placeOf(a);
    return !place.empty() && place == placeOf(b);
}

}  // namespace

bool checkResultTarget(const std::string& target, std::span<const RunInput> inputs, std::string& error) {
    if (target.empty()) {
        error = "--output needs a file name ('-' for standard output), not an empty one";
        return false;
    }
    if (target == kStandardOutputName) return true;
    const ResultFiles files = resultFilesOf(target);
    if (!files.final.empty() && !checkNameLength(target, files.final, error)) return false;
    for (const RunInput& input : inputs) {
        struct stat read {};
        if (input.folder) {
            if (!checkOutsideFolder(files, input, error)) return false;
        } else if (isRegularInput(input.path, read) &&
                   !checkNotTheSameFile(files, read, input.role + " '" + input.path + "'", error)) {
            return false;
        }
    }
    return true;
}

bool checkSideOutput(const SideOutput& side, std::span<const RunInput> inputs, const std::string& resultTarget,
                     std::string& error) {
    struct stat written {};
    const bool exists = !side.path.empty() && stat(side.path.c_str(), &written) == 0;
    if (side.path.empty()) return true;
    const auto refuse = [&](const std::string& isWhat, const std::string& because) {
        error = side.shown + " is " + isWhat + ": " + because;
        return false;
    };
    const ResultFiles result = resultFilesOf(resultTarget);
    const std::string output =
        resultTarget == kStandardOutputName ? "standard output, where the results go" : "--output '" + resultTarget + "'";
    // Another descriptor that leads where standard output does (2>&1) is named by where that is, not as
    // standard output.
    const int named = descriptorNamedBy(side.path);
    const bool otherDescriptor = resultTarget == kStandardOutputName && named >= 0 && named != STDOUT_FILENO;
    // A stream or a device replaces nothing; but the pipe the rows go into would carry the side output's bytes
    // among them, to a reader that cannot tell them apart.
    if (exists && !S_ISREG(written.st_mode)) {
        if (result.pipe && isSameFile(result.result, written))
            return refuse(otherDescriptor ? "the pipe the results go to" : output,
                          side.what + " and the results would be mixed in one pipe");
        return true;
    }
    const std::string replaced = side.what + " would replace it";
    for (const RunInput& input : inputs) {
        struct stat read {};
        if (!exists) break;  // every file the run reads is there
        if (input.folder) {
            const std::string named = input.role + " '" + input.path + "'";
            const bool outside = everyFileBelow(input.path, [&](const std::string& path, const struct stat& below) {
                return !isSameFile(below, written) || refuse("'" + path + "', a file of " + named, replaced);
            });
            if (!outside) return false;
        } else if (isRegularInput(input.path, read) && isSameFile(read, written)) {
            return refuse(input.role + " '" + input.path + "'", replaced);
        }
    }
    if (exists ? result.resultIsRegularFile && isSameFile(result.result, written)
               : !result.resultIsRegularFile && createOneFile(side.path, result.final))
        return refuse(otherDescriptor ? "the file the results go to" : output, side.what + " and the results would overwrite each other");
    if (exists ? result.partialIsRegularFile && isSameFile(result.kept, written)
               : !result.partialIsRegularFile && createOneFile(side.path, result.partial))
        return refuse("'" + result.partial + "', where a failed run keeps the rows of " + output, "a finished run removes it");
    return true;
}

bool stagedFileWriteFailed(const StagedFile& file, std::string& error) {
    if (file.sink.writeError == 0) return false;
    error = writeFailure(file, file.sink.writeError);
    return true;
}

bool openStagedFile(StagedFile& file, const std::string& target, std::string& error) {
    file.target = target;
    if (target.empty()) {
        error = "cannot write the result file '': no file name given";
        return false;
    }
    bool opened = false;
    if (const int descriptor = heldDescriptorFor(target); descriptor >= 0) {
        opened = attachHeldDescriptor(file, descriptor, error);
    } else {
        bool exists = false;
        file.final = replaceablePath(target, exists);
        opened = file.final.empty() ? openDirectly(file, error)
                                    : exists ? stageOverExistingFile(file, error) : stageNewFile(file, error);
    }
    if (opened) sayWhereTheRowsGo(file);
    return opened;
}

bool finishStagedFile(StagedFile& file, std::string& error, const PlacementCalls& calls) {
    const bool flushed = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0 && file.sink.writeError == 0;
    if (!flushed) {
        error = writeFailure(file, file.sink.writeError != 0 ? file.sink.writeError : EIO);
        return false;
    }
    const AfterPlacement after = afterPlacement(file);
    if (file.placement == Placement::Direct) {
        std::fclose(std::exchange(file.stream, nullptr));
        const bool closed = !file.sink.ownsDescriptor || close(std::exchange(file.sink.descriptor, -1)) == 0;
        if (!closed) error = writeFailure(file, errno);
        file.sink = OutputSink{};
        if (closed) sayOnSecondInterrupt(after.placed);
        return closed;
    }
    const int descriptor = file.sink.descriptor;
    if (file.placement == Placement::Rename && fchmod(descriptor, file.placedMode) != 0) {
        error = "cannot give the finished result '" + file.staging + "' the permissions of " + describeTarget(file) +
                ": " + reason(errno);
        return false;
    }
    if (calls.syncFile(descriptor) != 0) {
        error = writeFailure(file, errno);
        return false;
    }
    const bool placed = file.placement == Placement::Rename ? renameIntoPlace(file, calls, after, error)
                                                            : copyIntoPlace(file, calls, after, error);
    if (placed) calls.removeFile(after.earlierPartial.c_str());
    return placed;
}

std::string abandonStagedFile(StagedFile& file, bool keepRows) {
    const bool gone = !file.staging.empty() && isUnlinked(file.sink.descriptor);
    closeSink(file);
    if (file.targetDescriptor >= 0) close(std::exchange(file.targetDescriptor, -1));
    if (file.staging.empty()) return "";
    // Made while the staging file is still the file's: where memory runs out here, the destructor removes it.
    const std::string partial = keepRows && !gone ? file.final + kPartialSuffix : std::string();
    const std::string staging = std::exchange(file.staging, std::string());
    if (gone) {
        if (keepRows) file.lostRows = whyStagingIsGone(staging);
        return "";
    }
    std::string kept;
    if (keepRows) kept = std::rename(staging.c_str(), partial.c_str()) == 0 ? partial : staging;  // else under its own name
    else std::remove(staging.c_str());
    const std::string sentence = describeKeptRows(file, kept);
    sayWhatASecondSignalLeaves(sentence.empty() ? "'" + file.target + "' " + fateOfTarget(file) : sentence);
    return kept;
}

std::string describePlacedResults(const std::string& target) {
    return target == kStandardOutputName ? "the results went to standard output" : "the results are in '" + target + "'";
}

std::string describeKeptRows(const StagedFile& file, const std::string& partial) {
    if (partial.empty() && file.lostRows.empty()) return "";
    const std::string fate = file.targetChanged ? "was partly overwritten" : fateOfTarget(file);
    const std::string rows = partial.empty() ? "are lost: " + file.lostRows : "are in '" + partial + "'";
    return "the rows written up to the failure " + rows + "; '" + file.target + "' " + fate;
}

std::string temporaryFolderPath() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : kDefaultTemporaryFolder;
}
