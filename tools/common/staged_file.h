// A result file that replaces its target only once it is complete, and keeps what the target is. The rows
// go to a staging file, readable by the user alone (0600) until they are placed; when the run has finished
// they are put in the target's place:
// - by rename, where the target is a plain file of the user's own (one name, the user's owner and group,
//   no ACL or extended attribute, no setuid, setgid or sticky bit) or does not exist yet: the staging file is
//   then beside the target, and takes the target's permissions (a new file those the umask leaves) just
//   before the rename;
// - else by copying them into the target, which keeps its other names, its owner and group, its ACLs and
//   extended attributes (the staging file is beside the target, or in the temporary folder where the
//   target's folder lets the user create no file).
// Either way the rows are on the disk before they replace anything. A run that fails or is interrupted never
// changes the target; the rows it wrote up to the failure can be kept under the target's name with ".partial"
// appended. Standard output, a stream the process holds open (/dev/stdout, /dev/fd/N, ...) and a target that
// is the same file as standard output or error are written directly, through the open descriptor.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <span>
#include <string>

inline constexpr char kPartialSuffix[] = ".partial";

// The folder for temporary files: $TMPDIR where it is set and not empty (an empty one counts as unset, as
// for the C library's own temporary files), else /tmp.
std::string temporaryFolderPath();
// The --output name of standard output, as for other command-line tools (a file named "-" is "./-").
inline constexpr char kStandardOutputName[] = "-";

enum class Placement {
    Direct,    // an open stream, or a target that cannot be staged (a device, a pipe): written as it goes
    Rename,    // the staging file is renamed over the target
    CopyInto,  // the staging file's rows are copied into the target
};

// Where the stream's bytes go, and the reason the first write that failed gave (errno; 0 while none failed).
// A write that a noted ending signal stopped fails with EINTR (interrupts.h); nothing is written after a failure.
struct OutputSink {
    int descriptor = -1;
    bool ownsDescriptor = false;  // opened for this file, closed with it; a held stream stays open
    int writeError = 0;
    bool mayBlock = false;  // no regular file (a pipe, a FIFO, a terminal): a write may wait for a reader
};

struct StagedFile {
    std::FILE* stream = nullptr;
    OutputSink sink;
    std::string target;   // as the user named it; kStandardOutputName for standard output
    std::string final;    // where the finished rows go: the target, a symbolic link followed
    std::string staging;  // the file being written; empty while nothing is staged
    Placement placement = Placement::Direct;
    mode_t placedMode = 0;       // Rename: the permissions the file gets when it takes the target's place
    int targetDescriptor = -1;   // the target, open for writing, while its rows are to be copied into it
    bool targetChanged = false;  // a copy into the target failed part way
    std::string lostRows;        // why the rows of a failed run are gone (their folder was removed), or empty

    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();  // gives up what was not finished, keeping no rows
};

// A file the run reads, for the message that refuses it as the result file: what it is to the user ("the
// inputs file") and its name as given (empty: the run has none; kStandardInputName: standard input). A folder input (an unpacked FMU) stands for
// every file below it.
struct RunInput {
    std::string role;
    std::string path;
    bool folder = false;
};

// The checks of an --output name before anything is run or written: an empty name is refused, and so is a
// name too long for its folder, and a target that is the same file (device and inode, links followed) as one
// of the run's inputs or as a file below a folder input, or whose "<target>.partial" is, or that lies inside
// a folder input, since the results would replace or change it. False with the reason, naming both files.
bool checkResultTarget(const std::string& target, std::span<const RunInput> inputs, std::string& error);

// A file that something the run starts writes itself, by a name the user gave (a model library's recording):
// how a message names it ("--set recordingFileName='r.bin'"), its name, and what it is to the user ("the
// recording").
struct SideOutput {
    std::string shown;
    std::string path;
    std::string what;
};

// The check of such a name before the run: refused where it is the same file (device and inode, links followed)
// as one of the run's inputs or a file below a folder input, which it would replace, or as the result file
// (resultTarget as --output names it; standard output's file for "-") or the result's "<target>.partial",
// which a finished run removes; a name no file has yet is refused where the result or its ".partial" would be
// created under it. A stream or a device (a pipe, /dev/null, a terminal) replaces nothing and is not refused,
// but for the pipe the results go into (the same pipe or named pipe, by device and inode, as standard output for
// "-" or as the file resultTarget names), where the two would be mixed. False with the reason, naming both files.
bool checkSideOutput(const SideOutput& side, std::span<const RunInput> inputs, const std::string& resultTarget,
                     std::string& error);

// True when a write of the rows failed; then error says why, with the system's reason.
bool stagedFileWriteFailed(const StagedFile& file, std::string& error);

// Opens the stream: the held stream a target names or is the same file as; the target itself where it exists
// and is no regular file; else a staging file. An existing target that the user may not write is refused,
// with the reason that opening it gives, and nothing is created; so is a new target in a folder where it
// cannot be created. False with the reason.
bool openStagedFile(StagedFile& file, const std::string& target, std::string& error);

// The calls that put finished rows in place, through a table so that a test can see their order. Each returns
// 0, or -1 with errno set.
struct PlacementCalls {
    int (*syncFile)(int descriptor);                      // the file's data and size on the disk
    int (*renameFile)(const char* from, const char* to);  // replaces to
    int (*syncFolderOf)(const char* path);                // the folder entry of path on the disk
    int (*reserveSpace)(int descriptor, off_t length);    // room for length bytes, the contents untouched
    int (*copyContents)(int from, int to);                // to holds what from holds
    int (*removeFile)(const char* path);
};
extern const PlacementCalls kSystemPlacementCalls;

// Flushes the rows and puts them in the target's place (see above), then removes the "<target>.partial" that
// an earlier failed run left. False with the reason (the system's, where it gave one) when anything written
// was lost or the rows could not be put in place; the staged rows are then left for abandonStagedFile.
bool finishStagedFile(StagedFile& file, std::string& error, const PlacementCalls& calls = kSystemPlacementCalls);

// Closes the stream of a run that failed. With keepRows the staged rows are kept as "<target>.partial"
// (under the staging file's own name where that cannot be created), whose name is returned; else they are
// removed and the result is empty (as it is for a file written directly, and for rows whose staging file was
// removed during the run: lostRows then says so). The target is left as it was.
std::string abandonStagedFile(StagedFile& file, bool keepRows);

// Where finished results are, in a sentence ("the results are in 'r.csv'"), for a signal that came once they
// were in place.
std::string describePlacedResults(const std::string& target);

// One sentence for a failure message: where the rows are kept (partial, as abandonStagedFile returned it), or
// that they were lost, and what became of the target.
std::string describeKeptRows(const StagedFile& file, const std::string& partial);
