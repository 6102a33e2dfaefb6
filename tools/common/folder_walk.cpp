#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

struct OpenFolder {
    DIR* listing;
    std::filesystem::path path;
};

// The folders the walk is in, closed also where a visit or an allocation throws.
struct FolderStack {
    std::vector<OpenFolder> folders;
    FolderStack() = default;
    FolderStack(const FolderStack&) = delete;
    FolderStack& operator=(const FolderStack&) = delete;
    ~FolderStack() {
        for (const OpenFolder& folder : folders) closedir(folder.listing);
    }
    // Room and path are made before the folder is opened, so that no listing is left open by a failed
    // allocation: a path moves, and a push into reserved room does not allocate.
    int enter(DIR* listing, std::filesystem::path&& path) {
        if (!listing) return errno;
        folders.push_back({listing, std::move(path)});
        return 0;
    }
    void leave() {
        closedir(folders.back().listing);
        folders.pop_back();
    }
};

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool isMayNotBeListed(int number) { return number == EACCES; }

// A folder itself, not a link to one.
bool isFolder(DIR* parent, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat status {};
    return fstatat(dirfd(parent), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

DIR* openFolderIn(DIR* parent, const char* name) {
    const int descriptor = openat(dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    DIR* listing = fdopendir(descriptor);
    if (!listing) {
        const int number = errno;
        close(descriptor);
        errno = number;
    }
    return listing;
}

}  // namespace

int walkFolder(const std::filesystem::path& folder, UnreadableFolders unreadable,
               const std::function<bool(const std::filesystem::path&)>& visit) {
    const auto failure = [unreadable](int number) {
        return unreadable == UnreadableFolders::skip && isMayNotBeListed(number) ? 0 : number;
    };
    FolderStack stack;
    stack.folders.reserve(1);
    std::filesystem::path top = folder;
    if (const int number = stack.enter(opendir(top.c_str()), std::move(top))) return failure(number);
    while (!stack.folders.empty()) {
        DIR* const listing = stack.folders.back().listing;
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            // A folder that opens but may not be listed (as /proc/<pid>/map_files) ends where it is passed over.
            if (errno != 0 && failure(errno) != 0) return errno;
            stack.leave();
            continue;
        }
        if (isDotOrDotDot(entry->d_name)) continue;
        std::filesystem::path path = stack.folders.back().path / entry->d_name;
        if (!visit(path)) return 0;
        if (!isFolder(listing, *entry)) continue;
        stack.folders.reserve(stack.folders.size() + 1);
        if (const int number = stack.enter(openFolderIn(listing, entry->d_name), std::move(path)); number && failure(number))
            return number;
    }
    return 0;
}
