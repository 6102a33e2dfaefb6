// The tools' own folder walk and removal, which stand in for std::filesystem's where memory may run out: the walk
// visits what recursive_directory_iterator visits, in its order; the removal removes what remove_all removes and
// never follows a link out of the folder.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder_removal.h"
#include "folder_walk.h"
#include "scratch_folder.h"

// A folder that opens but whose listing the system refuses, as /proc/<pid>/map_files without the privilege to
// read it: in this process, while a RefusedListings is in scope, readdir fails with EACCES in a folder of this
// name, for the walk and for std::filesystem alike. Outside that scope it is listed, so that the scratch folder's
// clean-up removes it.
constexpr const char* kRefusedListing = "refused-listing";

namespace {

bool listingsRefused = false;

struct RefusedListings {
    RefusedListings() { listingsRefused = true; }
    ~RefusedListings() { listingsRefused = false; }
    RefusedListings(const RefusedListings&) = delete;
    RefusedListings& operator=(const RefusedListings&) = delete;
};

}  // namespace

extern "C" dirent* readdir(DIR* folder) {
    static const auto real = reinterpret_cast<dirent* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir"));
    if (!listingsRefused) return real(folder);
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(folder));
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length > 0) {
        target[length] = '\0';
        const char* name = std::strrchr(target, '/');
        if (name && std::strcmp(name + 1, kRefusedListing) == 0) {
            errno = EACCES;
            return nullptr;
        }
    }
    return real(folder);
}

namespace {

namespace fs = std::filesystem;

// top/a.so, top/sub/b, top/sub/deep/c, top/empty/, and links to a folder and a file inside and to a folder outside.
fs::path makeTree(const fs::path& scratch) {
    const fs::path top = scratch / "top";
    fs::create_directories(top / "sub" / "deep");
    fs::create_directories(top / "empty");
    fs::create_directories(scratch / "outside");
    for (const fs::path& file : {top / "a.so", top / "sub" / "b", top / "sub" / "deep" / "c", scratch / "outside" / "kept"})
        std::ofstream(file) << "x";
    fs::create_directory_symlink(top / "sub", top / "link_to_sub");
    fs::create_symlink(top / "a.so", top / "link_to_file");
    fs::create_directory_symlink(scratch / "outside", top / "link_outside");
    return top;
}

std::vector<fs::path> walked(const fs::path& folder, UnreadableFolders unreadable, int& status) {
    std::vector<fs::path> paths;
    status = walkFolder(folder, unreadable, [&](const fs::path& path) {
        paths.push_back(path);
        return true;
    });
    return paths;
}

std::vector<fs::path> iterated(const fs::path& folder, fs::directory_options options) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder, options)) paths.push_back(entry.path());
    return paths;
}

bool runsAsRoot() { return geteuid() == 0; }

TEST(FolderWalk, VisitsWhatTheStandardIteratorVisitsInItsOrder) {
    const ScratchFolder scratch("folder_walk");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path top = makeTree(scratch.path);
    for (const auto unreadable : {UnreadableFolders::stop, UnreadableFolders::skip}) {
        int status = -1;
        EXPECT_EQ(walked(top, unreadable, status), iterated(top, fs::directory_options::none));
        EXPECT_EQ(status, 0);
    }
    int visits = 0;
    EXPECT_EQ(walkFolder(top, UnreadableFolders::stop, [&](const fs::path&) { return ++visits < 2; }), 0);
    EXPECT_EQ(visits, 2) << "the walk goes on after its visit said to stop";
    int status = 0;
    EXPECT_TRUE(walked(fs::path(scratch.path) / "missing", UnreadableFolders::skip, status).empty());
    EXPECT_EQ(status, ENOENT);
}

TEST(FolderWalk, AFolderThatOpensButMayNotBeListedEndsTheWalkOrIsPassedOver) {
    const ScratchFolder scratch("folder_walk");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path top = makeTree(scratch.path);
    fs::create_directories(top / "sub" / kRefusedListing);
    std::ofstream(top / "sub" / kRefusedListing / "unseen") << "x";
    const RefusedListings refused;  // ends before the scratch folder is removed
    int status = 0;
    walked(top, UnreadableFolders::stop, status);
    EXPECT_EQ(status, EACCES);
    const std::vector<fs::path> passedOver = walked(top, UnreadableFolders::skip, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(passedOver, iterated(top, fs::directory_options::skip_permission_denied));
    EXPECT_NE(std::find(passedOver.begin(), passedOver.end(), top / "a.so"), passedOver.end());
}

TEST(FolderWalk, AFolderThatMayNotBeListedEndsTheWalkOrIsPassedOver) {
    if (runsAsRoot()) GTEST_SKIP() << "root may list every folder";
    const ScratchFolder scratch("folder_walk");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path top = makeTree(scratch.path);
    fs::permissions(top / "sub", fs::perms::none);
    int status = 0;
    walked(top, UnreadableFolders::stop, status);
    EXPECT_EQ(status, EACCES);
    EXPECT_EQ(walked(top, UnreadableFolders::skip, status),
              iterated(top, fs::directory_options::skip_permission_denied));
    EXPECT_EQ(status, 0);
    fs::permissions(top / "sub", fs::perms::owner_all);
}

TEST(FolderRemoval, RemovesAllTheFolderHoldsAndNothingALinkPointsTo) {
    const ScratchFolder scratch("folder_removal");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path top = makeTree(scratch.path);
    // More entries than one listing buffer holds, and deeper than a few levels.
    for (int file = 0; file < 2000; ++file) std::ofstream(top / "empty" / ("a file with a long name " + std::to_string(file)));
    fs::path deep = top / "sub";
    for (int level = 0; level < 200; ++level) deep /= "d";
    fs::create_directories(deep);
    std::ofstream(deep / "last") << "x";
    EXPECT_EQ(removeFolderTree(top), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_TRUE(fs::exists(fs::path(scratch.path) / "outside" / "kept"));
    EXPECT_EQ(removeFolderTree(top), 0) << "a folder that is gone already";
}

// What is left, relative to top, and all it holds.
std::vector<fs::path> leftBelow(const fs::path& top) {
    std::vector<fs::path> left;
    for (const fs::path& path : iterated(top, fs::directory_options::none)) left.push_back(path.lexically_relative(top));
    std::sort(left.begin(), left.end());
    return left;
}

// A folder whose entries may not be removed: its files stay, with the reason std::filesystem::remove_all gives,
// and nothing that remove_all removes is left; a folder in it is emptied all the same.
TEST(FolderRemoval, AnEntryThatCannotBeRemovedEndsTheRemovalWithItsReason) {
    if (runsAsRoot()) GTEST_SKIP() << "root may remove from every folder";
    std::vector<fs::path> left[2];
    int reasons[2] = {};
    for (int removal = 0; removal < 2; ++removal) {
        const ScratchFolder scratch("folder_removal");
        ASSERT_FALSE(scratch.path.empty());
        const fs::path top = makeTree(scratch.path);
        fs::create_directories(top / "sub" / "deep" / "inner");
        std::ofstream(top / "sub" / "deep" / "inner" / "d") << "x";
        fs::permissions(top / "sub" / "deep", fs::perms::owner_read | fs::perms::owner_exec);
        std::error_code reference;
        if (removal == 0) fs::remove_all(top, reference);
        reasons[removal] = removal == 0 ? reference.value() : removeFolderTree(top);
        left[removal] = leftBelow(top);
        fs::permissions(top / "sub" / "deep", fs::perms::owner_all);
    }
    EXPECT_EQ(reasons[1], EACCES);
    EXPECT_EQ(reasons[1], reasons[0]);
    EXPECT_TRUE(std::includes(left[0].begin(), left[0].end(), left[1].begin(), left[1].end()));
    const std::vector<fs::path> unremovable = {"sub/deep/c", "sub/deep/inner"};
    EXPECT_TRUE(std::includes(left[1].begin(), left[1].end(), unremovable.begin(), unremovable.end()));
    EXPECT_FALSE(std::binary_search(left[1].begin(), left[1].end(), fs::path("sub/deep/inner/d")));
}

}  // namespace
