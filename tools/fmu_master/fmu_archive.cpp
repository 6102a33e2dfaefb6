#include "fmu_archive.h"

#include "folder_removal.h"
#include "input_file.h"
#include "interrupts.h"
#include "staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kUnpackChunkBytes = 1 << 16;
constexpr unsigned kUnixModeShift = 16;  // a member's Unix mode is the high half of its external attributes
constexpr mode_t kFolderMode = 0777;     // narrowed by the umask, inside the private temporary folder

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libzip's own malloc failed: memory ran out, which says nothing of the archive.
void refuseOutOfMemory(int zipError) {
    if (zipError == ZIP_ER_MEMORY) throw std::bad_alloc();
}

std::string zipOpenErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The entry name as a path below the destination (empty for the destination itself), or nothing when it
// would leave it.
std::optional<std::filesystem::path> safeRelativePath(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::filesystem::path relative;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(begin, end - begin);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") relative /= std::string(part);
        begin = end + 1;
    }
    return relative;
}

// A member of the archive, as a message names it: "Calvorin.fmu: binaries/linux64/Calvorin.so".
std::string memberOf(const std::filesystem::path& archive, const std::string& name) { return archive.string() + ": " + name; }

// The member that cannot be unpacked, named by the archive, and why.
struct Member {
    const std::filesystem::path& archive;
    const std::string& name;
    const std::filesystem::path& destination;
};

[[noreturn]] void refuse(const Member& member, const std::string& why) {
    throw std::runtime_error(memberOf(member.archive, member.name) + ": " + why);
}

[[noreturn]] void refuseUnwritable(const Member& member, int number) {
    refuse(member, "cannot unpack it into '" + member.destination.string() + "': " + std::strerror(number));
}

void stopIfInterrupted() {
    if (interruptRequested()) throw std::runtime_error("interrupted while unpacking the FMU");
}

// A member the archive stores as a symbolic link (a Unix file type in its external attributes).
bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> kUnixModeShift));
}

// The folders of relative below the destination, one by one: a name that an earlier member made a file is a
// damaged archive.
void createFolders(const Member& member, const std::filesystem::path& relative) {
    std::filesystem::path made = member.destination;
    std::filesystem::path named;
    for (const std::filesystem::path& part : relative) {
        made /= part;
        named /= part;
        if (mkdir(made.c_str(), kFolderMode) == 0) continue;
        const int number = errno;
        struct stat existing {};
        if (number != EEXIST || lstat(made.c_str(), &existing) != 0) refuseUnwritable(member, number);
        if (!S_ISDIR(existing.st_mode))
            refuse(member, "the archive is damaged: its folder '" + named.string() + "' is also a file member of it");
    }
}

// Inflates the member into target chunk by chunk, so that a Ctrl-C stops even a large member within moments.
void copyEntry(zip_t* archive, zip_uint64_t index, const Member& member, const std::filesystem::path& target) {
    std::unique_ptr<zip_file_t, ZipEntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) refuseOutOfMemory(zip_error_code_zip(zip_get_error(archive)));
    if (!entry) refuse(member, "cannot read it: " + std::string(zip_strerror(archive)));
    // "x": a member that names a file already written is a damaged archive, not something to overwrite; "e": the
    // descriptor is closed on exec.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wbxe"));
    if (!file) {
        const int number = errno;
        struct stat existing {};
        if (number != EEXIST || lstat(target.c_str(), &existing) != 0) refuseUnwritable(member, number);
        refuse(member, S_ISDIR(existing.st_mode) ? "the archive is damaged: it holds a folder of that name too"
                                                 : "the archive is damaged: it holds two members of that name");
    }
    std::array<char, kUnpackChunkBytes> buffer;
    for (;;) {
        stopIfInterrupted();
        const zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) refuseOutOfMemory(zip_error_code_zip(zip_file_get_error(entry.get())));
        if (count < 0) refuse(member, "cannot read it: " + std::string(zip_file_strerror(entry.get())));
        if (count == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(count), file.get()) != static_cast<std::size_t>(count))
            refuseUnwritable(member, errno);
    }
    if (std::fflush(file.get()) != 0) refuseUnwritable(member, errno);
}

}  // namespace

TemporaryFolder::~TemporaryFolder() {
    if (path.empty()) return;
    if (const int left = removeFolderTree(path))
        std::fprintf(stderr, "fmu_master: cannot remove the temporary folder %s: %s\n", path.c_str(), std::strerror(left));
}

void createTemporaryFolder(TemporaryFolder& folder) {
    const std::filesystem::path base = temporaryFolderPath();
    std::string pattern = (base / "fmu_master.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder in " + base.string() + ": " + std::strerror(errno));
    try {
        folder.path = pattern;
    } catch (const std::bad_alloc&) {
        rmdir(pattern.c_str());  // made, but not yet the folder's to remove
        throw;
    }
}

void extractZipArchive(const std::filesystem::path& archive, const std::filesystem::path& destination) {
    // Opened here, without waiting and for the system's reason, which libzip's own message leaves out; libzip
    // reads this open file, so that what is unpacked is the file that was checked.
    struct stat status {};
    std::string reason;
    ReadDescriptor file(openFileToRead(archive.string(), status, reason));
    if (file.number < 0) throw std::runtime_error("cannot open FMU '" + archive.string() + "': " + reason);
    int openError = 0;
    std::unique_ptr<zip_t, ZipArchiveCloser> zip(zip_fdopen(file.number, 0, &openError));
    if (!zip) refuseOutOfMemory(openError);
    if (!zip) throw std::runtime_error("'" + archive.string() + "' is not an FMU archive: " + zipOpenErrorText(openError));
    file.number = -1;  // the archive closes it
    std::error_code unmade;
    std::filesystem::create_directories(destination, unmade);
    if (unmade) throw std::runtime_error("cannot unpack '" + archive.string() + "' into '" + destination.string() + "': " + unmade.message());
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throw std::runtime_error(archive.string() + ": cannot read entry " + std::to_string(i) + ": " + zip_strerror(zip.get()));
        const std::string name = stat.name;
        const std::optional<std::filesystem::path> relative = safeRelativePath(name);
        if (!relative) throw std::runtime_error(memberOf(archive, name) + ": the entry points outside the FMU's folder; refused");
        const bool isFolder = name.back() == '/';
        if (!isFolder && relative->empty()) throw std::runtime_error("the FMU has a file entry without a name ('" + name + "')");
        const Member member{archive, name, destination};
        if (isSymbolicLink(zip.get(), index))
            refuse(member, "a symbolic link, which is not unpacked: an FMU holds files and folders only");
        stopIfInterrupted();
        createFolders(member, isFolder ? *relative : relative->parent_path());
        if (!isFolder) copyEntry(zip.get(), index, member, destination / *relative);
    }
}

std::filesystem::path openFmu(const std::filesystem::path& fmuPath, TemporaryFolder& scratch) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fmuPath, error);
    if (!std::filesystem::exists(status))
        throw std::runtime_error("cannot open FMU '" + fmuPath.string() + "': " + (error ? error.message() : std::strerror(ENOENT)));
    std::filesystem::path root;
    if (std::filesystem::is_directory(status)) {
        root = std::filesystem::canonical(fmuPath, error);
        // The model library is loaded by its full path, which the system must be able to take.
        if (error == std::errc::filename_too_long)
            throw std::runtime_error("cannot open FMU '" + fmuPath.string() + "': its full path is longer than the system takes (" +
                                     std::to_string(PATH_MAX) + " bytes)");
        if (error) throw std::runtime_error("cannot open FMU '" + fmuPath.string() + "': " + error.message());
    } else {
        if (scratch.path.empty()) createTemporaryFolder(scratch);
        extractZipArchive(fmuPath, scratch.path);
        root = std::filesystem::canonical(scratch.path);
    }
    if (!std::filesystem::is_regular_file(root / "modelDescription.xml"))
        throw std::runtime_error("'" + fmuPath.string() + "' is not an FMU: it has no modelDescription.xml");
    return root;
}
