#include "fmu_archive.h"

#include "staged_file.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipEntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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

void copyEntry(zip_t* archive, const std::filesystem::path& archivePath, zip_uint64_t index, const std::string& name,
               const std::filesystem::path& target) {
    std::unique_ptr<zip_file_t, ZipEntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) throw std::runtime_error(memberOf(archivePath, name) + ": cannot read it: " + zip_strerror(archive));
    // "x": an entry that names a file already written is a clash, not something to overwrite.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(target.c_str(), "wbx"));
    if (!file) throw std::runtime_error("cannot write '" + target.string() + "': " + std::strerror(errno));
    std::array<char, 1 << 16> buffer;
    while (true) {
        const zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (count < 0) throw std::runtime_error(memberOf(archivePath, name) + ": cannot read it: " + zip_file_strerror(entry.get()));
        if (count == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(count), file.get()) != static_cast<std::size_t>(count))
            throw std::runtime_error("cannot write '" + target.string() + "': " + std::strerror(errno));
    }
    if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write '" + target.string() + "': " + std::strerror(errno));
}

}  // namespace

TemporaryFolder::~TemporaryFolder() {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) std::fprintf(stderr, "fmu_master: cannot remove the temporary folder %s: %s\n", path.c_str(), error.message().c_str());
}

void createTemporaryFolder(TemporaryFolder& folder) {
    const std::filesystem::path base = temporaryFolderPath();
    std::string pattern = (base / "fmu_master.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder in " + base.string() + ": " + std::strerror(errno));
    folder.path = pattern;
}

void extractZipArchive(const std::filesystem::path& archive, const std::filesystem::path& destination) {
    // Opened here first for the system's reason, which libzip's own message leaves out.
    if (std::FILE* file = std::fopen(archive.c_str(), "rb")) std::fclose(file);
    else throw std::runtime_error("cannot open FMU '" + archive.string() + "': " + std::strerror(errno));
    int openError = 0;
    std::unique_ptr<zip_t, ZipArchiveCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY, &openError));
    if (!zip) throw std::runtime_error("'" + archive.string() + "' is not an FMU archive: " + zipOpenErrorText(openError));
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throw std::runtime_error(archive.string() + ": cannot read entry " + std::to_string(i) + ": " + zip_strerror(zip.get()));
        const std::string name = stat.name;
        const std::optional<std::filesystem::path> relative = safeRelativePath(name);
        if (!relative)
            throw std::runtime_error("the FMU has an entry '" + name + "' that points outside its folder; refused");
        const bool isFolder = name.back() == '/';
        if (!isFolder && relative->empty()) throw std::runtime_error("the FMU has a file entry without a name ('" + name + "')");
        const std::filesystem::path target = destination / *relative;
        std::filesystem::create_directories(isFolder ? target : target.parent_path());
        if (!isFolder) copyEntry(zip.get(), archive, index, name, target);
    }
}

std::filesystem::path openFmu(const std::filesystem::path& fmuPath, TemporaryFolder& scratch) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fmuPath, error);
    if (!std::filesystem::exists(status))
        throw std::runtime_error("cannot open FMU '" + fmuPath.string() + "': " + (error ? error.message() : std::strerror(ENOENT)));
    std::filesystem::path root;
    if (std::filesystem::is_directory(status)) {
        root = std::filesystem::canonical(fmuPath);
    } else {
        if (scratch.path.empty()) createTemporaryFolder(scratch);
        extractZipArchive(fmuPath, scratch.path);
        root = std::filesystem::canonical(scratch.path);
    }
    if (!std::filesystem::is_regular_file(root / "modelDescription.xml"))
        throw std::runtime_error("'" + fmuPath.string() + "' is not an FMU: it has no modelDescription.xml");
    return root;
}
