#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Further names tried when "<target>.partial.<pid>" is taken (left by a run that was killed).
constexpr int kStagingNameTries = 100;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kPermissionBits = 07777;

std::string reason(int number) { return std::strerror(number); }

// The file the finished result replaces: a symbolic link is followed, so that the link stays and its file
// is replaced. Empty when the result cannot be staged: the target is no regular file, or a link that leads
// nowhere (written in place as before).
std::string replaceablePath(const std::string& target, struct stat& existing, bool& exists) {
    exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return "";
    struct stat link;
    if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
    if (!exists) return "";
    char resolved[PATH_MAX];
    return realpath(target.c_str(), resolved) ? std::string(resolved) : "";
}

// Creates the staging file; -1 with errno set when no name can be created.
int createStagingFile(const std::string& final, std::string& staging) {
    const std::string base = final + kPartialSuffix + "." + std::to_string(getpid());
    for (int attempt = 0; attempt < kStagingNameTries; ++attempt) {
        staging = attempt == 0 ? base : base + "." + std::to_string(attempt);
        const int descriptor = open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

bool openInPlace(StagedFile& file, std::string& error) {
    file.stream = std::fopen(file.target.c_str(), "w");
    if (!file.stream) error = "cannot write the result file '" + file.target + "': " + reason(errno);
    return file.stream != nullptr;
}

}  // namespace

StagedFile::~StagedFile() { abandonStagedFile(*this, false); }

bool openStagedFile(StagedFile& file, const std::string& target, std::string& error) {
    file.target = target;
    if (target.empty()) {
        file.stream = stdout;
        return true;
    }
    struct stat existing;
    bool exists = false;
    file.final = replaceablePath(target, existing, exists);
    if (file.final.empty()) return openInPlace(file, error);
    const int descriptor = createStagingFile(file.final, file.staging);
    if (descriptor < 0) {
        error = "cannot write the result file '" + target + "': cannot create '" + file.staging + "' beside it (" +
                reason(errno) + "); a result is written beside its target and then renamed over it";
        file.staging.clear();
        return false;
    }
    // The replaced file keeps its permissions; a failure here leaves the new file's own, which is harmless.
    if (exists) (void)fchmod(descriptor, existing.st_mode & kPermissionBits);
    file.stream = fdopen(descriptor, "w");
    if (!file.stream) {
        error = "cannot write the result file '" + target + "': " + reason(errno);
        close(descriptor);
        return false;
    }
    return true;
}

bool finishStagedFile(StagedFile& file, std::string& error) {
    std::FILE* stream = file.stream;
    file.stream = nullptr;
    const bool failed = std::ferror(stream) != 0;
    const bool lost = stream == stdout ? std::fflush(stream) != 0 : std::fclose(stream) != 0;
    const std::string where = file.target.empty() ? "standard output" : "'" + file.target + "'";
    if (failed || lost) {
        error = "writing the results to " + where + " failed";
        return false;
    }
    if (file.staging.empty()) return true;
    if (std::rename(file.staging.c_str(), file.final.c_str()) != 0) {
        error = "cannot replace " + where + " with the finished result '" + file.staging + "': " + reason(errno);
        return false;
    }
    file.staging.clear();
    return true;
}

std::string abandonStagedFile(StagedFile& file, bool keepRows) {
    if (file.stream && file.stream != stdout) std::fclose(file.stream);
    else if (file.stream) std::fflush(file.stream);
    file.stream = nullptr;
    if (file.staging.empty()) return "";
    const std::string staging = file.staging;
    file.staging.clear();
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
    return "the rows written up to the failure are in '" + partial + "'; '" + file.target + "' " +
           (targetExists ? "was left as it was" : "was not written");
}
