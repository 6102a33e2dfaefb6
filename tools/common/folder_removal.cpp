#include "folder_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>

namespace {

// What getdents64 returns, as the kernel lays it out.
struct DirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool isPast(const timespec* deadline) {
    if (!deadline) return false;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline->tv_sec || (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec);
}

// What one listing of a folder did: the subfolder to enter (a folder that is not empty), or whether it removed
// anything.
struct ListingPass {
    int subfolder = -1;
    bool removed = false;
};

// Removes the name below folder; a folder that is not empty is opened instead, to be entered.
void removeEntry(int folder, const char* name, unsigned char type, ListingPass& pass) {
    if (type != DT_DIR) {
        if (unlinkat(folder, name, 0) == 0) {
            pass.removed = true;
            return;
        }
        if (errno != EISDIR) return;
    }
    if (unlinkat(folder, name, AT_REMOVEDIR) == 0) {
        pass.removed = true;
        return;
    }
    if (errno == ENOTEMPTY || errno == EEXIST) pass.subfolder = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// One listing of folder, a buffer of entries at a time, each removed or the first non-empty folder entered; stops
// at the deadline also inside a folder of many thousands of files.
ListingPass listAndRemove(int folder, const timespec* deadline, FolderListing& listing) {
    ListingPass pass;
    if (lseek(folder, 0, SEEK_SET) != 0) return pass;
    while (!isPast(deadline)) {
        const long bytes = syscall(SYS_getdents64, folder, listing.bytes, sizeof listing.bytes);
        if (bytes <= 0) return pass;
        for (long at = 0; at < bytes && pass.subfolder < 0;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(listing.bytes + at);
            at += entry->length;
            if (!isDotOrDotDot(entry->name)) removeEntry(folder, entry->name, entry->type, pass);
        }
        if (pass.subfolder >= 0) return pass;
    }
    return pass;
}

}  // namespace

// A folder's files go and its folders that are empty; the first that is not is entered, and once emptied it is
// left through ".." and removed by its parent's next listing: one listing buffer for every depth.
void removeFolderBefore(const char* path, const timespec* deadline, FolderListing& listing) {
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int depth = 0;
    while (folder >= 0 && !isPast(deadline)) {
        const ListingPass pass = listAndRemove(folder, deadline, listing);
        if (pass.subfolder >= 0) {
            close(folder);
            folder = pass.subfolder;
            ++depth;
            continue;
        }
        if (pass.removed) continue;  // entries removed while a listing goes on may hide others from it
        if (depth == 0) break;
        const int parent = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = parent;
        --depth;
    }
    if (folder >= 0) close(folder);
    rmdir(path);
}

int removeFolderTree(const std::filesystem::path& folder) noexcept {
    std::error_code error;
    try {
        std::filesystem::remove_all(folder, error);
    } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
    }
    if (error != std::errc::not_enough_memory) return error.value();
    FolderListing listing;
    removeFolderBefore(folder.c_str(), nullptr, listing);
    struct stat left {};
    return lstat(folder.c_str(), &left) == 0 ? ENOMEM : 0;
}
