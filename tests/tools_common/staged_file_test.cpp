// The order of the calls that put a finished result in place: its rows are on the disk (fsync) before they
// replace or overwrite anything, a renamed file's folder entry is synced after the rename, and nothing is
// replaced when the rows cannot be synced. The calls go through a table that records each and hands it to the
// system, so the files end as a run leaves them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "staged_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> recorded;
bool failRowsSync = false;  // the first sync, of the staged rows, fails as on a disk error

std::string leaf(const std::string& path) { return fs::path(path).filename().string(); }

std::string nameOf(int descriptor) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    return readlink(link.c_str(), path, sizeof path - 1) > 0 ? leaf(path) : "fd " + std::to_string(descriptor);
}

int recordSync(int descriptor) {
    recorded.push_back("sync " + nameOf(descriptor));
    if (failRowsSync && recorded.size() == 1) {
        errno = EIO;
        return -1;
    }
    return kSystemPlacementCalls.syncFile(descriptor);
}
int recordRename(const char* from, const char* to) {
    recorded.push_back("rename " + leaf(from) + " " + leaf(to));
    return kSystemPlacementCalls.renameFile(from, to);
}
int recordSyncFolder(const char* path) {
    recorded.push_back("sync the folder of " + leaf(path));
    return kSystemPlacementCalls.syncFolderOf(path);
}
int recordReserve(int descriptor, off_t length) {
    recorded.push_back("reserve " + nameOf(descriptor));
    return kSystemPlacementCalls.reserveSpace(descriptor, length);
}
int recordCopy(int from, int to) {
    recorded.push_back("copy " + nameOf(from) + " " + nameOf(to));
    return kSystemPlacementCalls.copyContents(from, to);
}
int recordRemove(const char* path) {
    recorded.push_back("remove " + leaf(path));
    return kSystemPlacementCalls.removeFile(path);
}
constexpr PlacementCalls kRecordingCalls = {recordSync, recordRename, recordSyncFolder, recordReserve, recordCopy, recordRemove};

std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

enum class Earlier { None, OwnFile, FileWithSecondName };

TEST(StagedFile, RowsAreOnTheDiskBeforeTheyReplaceAnything) {
    const std::string staging = "r.csv.partial." + std::to_string(getpid());
    const struct {
        const char* title;
        Earlier earlier;
        bool failRowsSync;
        std::vector<std::string> calls;
    } cases[] = {
        {"a new file is renamed into place", Earlier::None, false,
         {"sync " + staging, "rename " + staging + " r.csv", "sync the folder of r.csv", "remove r.csv.partial"}},
        {"a plain file of one's own is replaced by rename", Earlier::OwnFile, false,
         {"sync " + staging, "rename " + staging + " r.csv", "sync the folder of r.csv", "remove r.csv.partial"}},
        {"a file with a second name gets the rows copied into it", Earlier::FileWithSecondName, false,
         {"sync " + staging, "reserve r.csv", "copy " + staging + " r.csv", "sync r.csv", "remove " + staging,
          "remove r.csv.partial"}},
        {"rows that cannot be synced replace nothing", Earlier::OwnFile, true, {"sync " + staging}},
        {"rows that cannot be synced are not copied", Earlier::FileWithSecondName, true, {"sync " + staging}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ScratchFolder scratch("staged_file_test");
        ASSERT_FALSE(scratch.path.empty());
        const fs::path target = fs::path(scratch.path) / "r.csv";
        if (c.earlier != Earlier::None) std::ofstream(target) << "earlier\n";
        if (c.earlier == Earlier::FileWithSecondName) fs::create_hard_link(target, fs::path(scratch.path) / "other.csv");
        recorded.clear();
        failRowsSync = c.failRowsSync;

        StagedFile file;
        std::string error;
        ASSERT_TRUE(openStagedFile(file, target.string(), error)) << error;
        std::fputs("rows\n", file.stream);
        const bool finished = finishStagedFile(file, error, kRecordingCalls);
        EXPECT_EQ(finished, !c.failRowsSync) << error;
        EXPECT_EQ(recorded, c.calls);
        const std::string kept = abandonStagedFile(file, true);
        EXPECT_EQ(readFile(target), c.failRowsSync ? "earlier\n" : "rows\n");
        EXPECT_EQ(kept.empty(), !c.failRowsSync) << kept;
        if (c.earlier == Earlier::FileWithSecondName) {
            EXPECT_EQ(readFile(fs::path(scratch.path) / "other.csv"), readFile(target));
        }
    }
}

// A target whose folder was removed while its rows were written: finishing says so, naming the folder and no
// staging file (gone with it), and the rows are said to be lost.
TEST(StagedFile, ATargetWhoseFolderWentAwaySaysSo) {
    for (const Earlier earlier : {Earlier::None, Earlier::OwnFile}) {
        SCOPED_TRACE(earlier == Earlier::None ? "a new file" : "an earlier file");
        const ScratchFolder scratch("staged_file_test");
        ASSERT_FALSE(scratch.path.empty());
        const fs::path folder = fs::path(scratch.path) / "results";
        fs::create_directory(folder);
        const fs::path target = folder / "r.csv";
        if (earlier == Earlier::OwnFile) std::ofstream(target) << "earlier\n";

        StagedFile file;
        std::string error;
        ASSERT_TRUE(openStagedFile(file, target.string(), error)) << error;
        std::fputs("rows\n", file.stream);
        fs::remove_all(folder);
        EXPECT_FALSE(finishStagedFile(file, error));
        EXPECT_EQ(error, "cannot put the results in place of '" + target.string() + "': the folder '" + folder.string() +
                             "' was removed during the run");
        const std::string kept = abandonStagedFile(file, true);
        EXPECT_EQ(kept, "");
        EXPECT_EQ(describeKeptRows(file, kept), "the rows written up to the failure are lost: the folder '" + folder.string() +
                                                    "' was removed during the run; '" + target.string() + "' was not written");
    }
}

}  // namespace
