// The tools' own folder walk and removal, which stand in for std::filesystem's where memory may run out: the walk
// visits what recursive_directory_iterator visits, in its order; the removal removes what remove_all removes and
// never follows a link out of the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder_removal.h"
#include "folder_walk.h"
#include "scratch_folder.h"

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

TEST(FolderRemoval, AnEntryThatCannotBeRemovedEndsTheRemovalWithItsReason) {
    if (runsAsRoot()) GTEST_SKIP() << "root may remove from every folder";
    const ScratchFolder scratch("folder_removal");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path top = makeTree(scratch.path);
    fs::permissions(top / "sub" / "deep", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(removeFolderTree(top), EACCES);
    EXPECT_TRUE(fs::exists(top / "sub" / "deep" / "c"));
    fs::permissions(top / "sub" / "deep", fs::perms::owner_all);
}

}  // namespace
