#include "folder_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

// What one listing of a folder did: the subfolder to enter (a folder that is not empty), whether it removed
// anything, and whether it found an entry it can neither remove nor enter.
struct ListingPass {
    int subfolder = -1;
    bool removed = false;
    bool leftSome = false;
};

void noteFailure(FolderListing& listing, int number) {
    if (listing.failure == 0) listing.failure = number;
}

// Removes the name below folder; a folder that is not empty is opened instead, to be entered.
void removeEntry(int folder, const char* name, unsigned char type, ListingPass& pass, FolderListing& listing) {
    if (type != DT_DIR) {
        if (unlinkat(folder, name, 0) == 0) {
            pass.removed = true;
            return;
        }
        if (errno != EISDIR) {
            pass.leftSome = true;
            return noteFailure(listing, errno);
        }
    }
    if (unlinkat(folder, name, AT_REMOVEDIR) == 0) {
        pass.removed = true;
        return;
    }
    if (errno == ENOTEMPTY || errno == EEXIST) pass.subfolder = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (pass.subfolder < 0) {
        pass.leftSome = true;
        noteFailure(listing, errno);
    }
}

// One listing of folder, a buffer of entries at a time, each removed or the first non-empty folder entered; stops
// at the deadline also inside a folder of many thousands of files.
ListingPass listAndRemove(int folder, const timespec* deadline, FolderListing& listing) {
    ListingPass pass;
    const auto unlistable = [&pass, &listing] {
        pass.leftSome = true;
        noteFailure(listing, errno);
        return pass;
    };
    if (lseek(folder, 0, SEEK_SET) != 0) return unlistable();
    while (!isPast(deadline)) {
        const long bytes = syscall(SYS_getdents64, folder, listing.bytes, sizeof listing.bytes);
        if (bytes < 0) return unlistable();
        if (bytes == 0) return pass;
        for (long at = 0; at < bytes && pass.subfolder < 0;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(listing.bytes + at);
            at += entry->length;
            if (!isDotOrDotDot(entry->name)) removeEntry(folder, entry->name, entry->type, pass, listing);
        }
        if (pass.subfolder >= 0) return pass;
    }
    return pass;
}

}  // namespace

// A folder's files go and its folders that are empty; the first that is not is entered, and once emptied it is
// left through ".." and removed by its parent's next listing: one listing buffer for every depth. A folder that
// keeps an entry ends the removal, which would otherwise enter it again and again.
void removeFolderBefore(const char* path, const timespec* deadline, FolderListing& listing) {
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno != ENOENT) noteFailure(listing, errno);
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
        if (depth == 0 || pass.leftSome) break;
        const int parent = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = parent;
        --depth;
    }
    if (folder >= 0) close(folder);
    if (rmdir(path) != 0 && errno != ENOENT) noteFailure(listing, errno);
}

int removeFolderTree(const std::filesystem::path& folder) noexcept {
    FolderListing listing;
    removeFolderBefore(folder.c_str(), nullptr, listing);
    struct stat left {};
    if (lstat(folder.c_str(), &left) != 0) return 0;
    return listing.failure != 0 ? listing.failure : ENOTEMPTY;
}
