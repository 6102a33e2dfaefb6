// The order of the calls that put a finished result in place: its rows are on the disk (fsync) before they
// replace or overwrite anything, a renamed file's folder entry is synced after the rename, and nothing is
// replaced when the rows cannot be synced; and what signals during those calls leave. The calls go through a
// table that records each and hands it to the system, so the files end as a run leaves them.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interrupts.h"
#include "scratch_folder.h"
#include "staged_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> recorded;
bool failRowsSync = false;  // the first sync, of the staged rows, fails as on a disk error
std::string signalDuring;   // the recorded call during which the process gets SIGINT, as from Ctrl-C

void record(const std::string& call) {
    recorded.push_back(call);
    if (call == signalDuring) raise(SIGINT);
}

std::string leaf(const std::string& path) { return fs::path(path).filename().string(); }

std::string nameOf(int descriptor) {
    char path[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    return readlink(link.c_str(), path, sizeof path - 1) > 0 ? leaf(path) : "fd " + std::to_string(descriptor);
}

int recordSync(int descriptor) {
    record("sync " + nameOf(descriptor));
    if (failRowsSync && recorded.size() == 1) {
        errno = EIO;
        return -1;
    }
    return kSystemPlacementCalls.syncFile(descriptor);
}
int recordRename(const char* from, const char* to) {
    record("rename " + leaf(from) + " " + leaf(to));
    return kSystemPlacementCalls.renameFile(from, to);
}
int recordSyncFolder(const char* path) {
    record("sync the folder of " + leaf(path));
    return kSystemPlacementCalls.syncFolderOf(path);
}
int recordReserve(int descriptor, off_t length) {
    record("reserve " + nameOf(descriptor));
    return kSystemPlacementCalls.reserveSpace(descriptor, length);
}
int recordCopy(int from, int to) {
    record("copy " + nameOf(from) + " " + nameOf(to));
    return kSystemPlacementCalls.copyContents(from, to);
}
int recordRemove(const char* path) {
    record("remove " + leaf(path));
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

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Stands for the staging file's name in signalDuring: the process that writes it names it by its own id.
constexpr char kStagingMark[] = "{staging}";

// Writes rows into target, which has a second name, and puts them in place as a tool does, getting SIGINT
// during the call signalDuring names (and once before, where firstSignalBefore); then ends as the tool does,
// by the noted signal.
[[noreturn]] void placeRowsUnderSignals(const fs::path& target, bool firstSignalBefore) {
    catchInterrupts();
    StagedFile file;
    std::string error;
    if (!openStagedFile(file, target.string(), error)) std::exit(1);
    if (const std::size_t mark = signalDuring.find(kStagingMark); mark != std::string::npos)
        signalDuring.replace(mark, std::strlen(kStagingMark), leaf(file.staging));
    std::fputs("rows\n", file.stream);
    if (firstSignalBefore) raise(SIGINT);
    if (!finishStagedFile(file, error, kRecordingCalls)) std::exit(1);
    endByNotedSignal();
    std::exit(0);
}

// Signals while the rows are copied into a target that stays the same file: the copy, the target's sync and the
// staging file's removal are one step that a second signal waits for, so that the process ends with the
// results complete and no staging file beside them, and says so. One signal alone lets the run finish.
TEST(StagedFileDeathTest, SignalsDuringACopyIntoTheTargetLeaveNoStagingFile) {
    const std::string placedLine = "ended at once by a second signal; the results are in '[^']*/r\\.csv'\n";
    const struct {
        const char* title;
        bool firstSignalBefore;
        std::string signalDuring;
        std::string says;  // a pattern of standard error
    } cases[] = {
        {"a first signal before the copy, a second during it", true, "copy {staging} r.csv", placedLine},
        {"a first signal before the copy, a second during the target's sync", true, "sync r.csv", placedLine},
        {"a first signal before the copy, a second as the staging file is removed", true, "remove {staging}", placedLine},
        {"one signal during the copy", false, "copy {staging} r.csv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ScratchFolder scratch("staged_file_test");
        ASSERT_FALSE(scratch.path.empty());
        const fs::path target = fs::path(scratch.path) / "r.csv";
        std::ofstream(target) << "earlier\n";
        fs::create_hard_link(target, fs::path(scratch.path) / "other.csv");
        signalDuring = c.signalDuring;
        EXPECT_EXIT(placeRowsUnderSignals(target, c.firstSignalBefore), ::testing::KilledBySignal(SIGINT), c.says);
        EXPECT_EQ(readFile(target), "rows\n");
        EXPECT_EQ(readFile(fs::path(scratch.path) / "other.csv"), "rows\n");
        EXPECT_EQ(namesIn(scratch.path), (std::set<std::string>{"r.csv", "other.csv"}));
    }
    signalDuring.clear();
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
