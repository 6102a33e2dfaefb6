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
    bool sawEntries = false;
};

void noteFailure(FolderListing& listing, int number) {
    if (listing.failure == 0) listing.failure = number;
}

// Whether the folder open at descriptor holds anything; read into a buffer of its own, since the removal's holds
// the listing of its parent.
bool holdsEntries(int folder) {
    alignas(8) char bytes[512];
    for (;;) {
        const long read = syscall(SYS_getdents64, folder, bytes, sizeof bytes);
        if (read <= 0) return false;
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(bytes + at);
            if (!isDotOrDotDot(entry->name)) return true;
            at += entry->length;
        }
    }
}

void leaveEntry(int number, ListingPass& pass, FolderListing& listing) {
    if (number == ENOENT) {  // removed by another meanwhile
        pass.removed = true;
        return;
    }
    pass.leftSome = true;
    noteFailure(listing, number);
}

// Removes the name below folder; a folder that is not empty is opened instead, to be entered. A folder that may
// not be removed is emptied all the same, as std::filesystem::remove_all empties it, but entered only while it
// holds anything, and never again right after it was found empty (a file system that calls an empty folder not
// empty), so that the removal ends.
void removeEntry(int folder, const DirectoryEntry& entry, std::uint64_t foundEmpty, ListingPass& pass,
                 FolderListing& listing) {
    const char* name = entry.name;
    const unsigned char type = entry.type;
    if (type != DT_DIR) {
        if (unlinkat(folder, name, 0) == 0) {
            pass.removed = true;
            return;
        }
        if (errno != EISDIR) return leaveEntry(errno, pass, listing);
    }
    if (unlinkat(folder, name, AT_REMOVEDIR) == 0) {
        pass.removed = true;
        return;
    }
    const int refused = errno;
    const bool holdsSome = refused == ENOTEMPTY || refused == EEXIST;
    const int subfolder = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (subfolder < 0) return leaveEntry(errno, pass, listing);
    if (holdsSome ? entry.inode != foundEmpty : holdsEntries(subfolder)) {
        pass.subfolder = subfolder;
        return;
    }
    close(subfolder);
    leaveEntry(refused, pass, listing);
}

// One listing of folder, a buffer of entries at a time, each removed or the first non-empty folder entered; stops
// at the deadline also inside a folder of many thousands of files.
ListingPass listAndRemove(int folder, const timespec* deadline, std::uint64_t foundEmpty, FolderListing& listing) {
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
            if (isDotOrDotDot(entry->name)) continue;
            pass.sawEntries = true;
            removeEntry(folder, *entry, foundEmpty, pass, listing);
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
    std::uint64_t foundEmpty = 0;  // the inode of the folder just left with nothing in it
    while (folder >= 0 && !isPast(deadline)) {
        const ListingPass pass = listAndRemove(folder, deadline, foundEmpty, listing);
        foundEmpty = 0;
        if (pass.subfolder >= 0) {
            close(folder);
            folder = pass.subfolder;
            ++depth;
            continue;
        }
        if (pass.removed) continue;  // entries removed while a listing goes on may hide others from it
        if (depth == 0 || pass.leftSome) break;
        struct stat left {};
        if (!pass.sawEntries && fstat(folder, &left) == 0) foundEmpty = left.st_ino;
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
