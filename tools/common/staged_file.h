// A result file that replaces its target only once it is complete, and keeps what the target is. The rows
// go to a staging file; when the run has finished they are put in the target's place:
// - by rename, where the target is a plain file of the user's own (one name, the user's owner and group,
//   no ACL or extended attribute) or does not exist yet: the staging file is then beside the target;
// - else by copying them into the target, which keeps its other names, its owner and group, its ACLs and
//   extended attributes (the staging file is beside the target, or in the temporary folder where the
//   target's folder lets the user create no file).
// Either way the rows are on the disk before they replace anything. A run that fails or is interrupted never
// changes the target; the rows it wrote up to the failure can be kept under the target's name with ".partial"
// appended.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

inline constexpr char kPartialSuffix[] = ".partial";
// The --output name of standard output, as for other command-line tools (a file named "-" is "./-").
inline constexpr char kStandardOutputName[] = "-";

enum class Placement {
    Direct,    // standard output, or a target that cannot be staged (a device, a pipe): written as it goes
    Rename,    // the staging file is renamed over the target
    CopyInto,  // the staging file's rows are copied into the target
};

struct StagedFile {
    std::FILE* stream = nullptr;
    std::string target;   // as the user named it; empty for standard output
    std::string final;    // where the finished rows go: the target, a symbolic link followed
    std::string staging;  // the file being written; empty while nothing is staged
    Placement placement = Placement::Direct;
    int targetDescriptor = -1;   // the target, open for writing, while its rows are to be copied into it
    bool targetChanged = false;  // a copy into the target failed part way

    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();  // gives up what was not finished, keeping no rows
};

// Opens the stream: standard output for an empty target; the target itself where it exists and is no regular
// file; else a staging file. An existing target that the user may not write is refused, with the reason that
// opening it gives, and nothing is created; so is a new target in a folder where it cannot be created. A new
// file gets the permissions the umask leaves, a staging file that is renamed those of the target it replaces
// (never setuid or setgid bits). False with the reason.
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
// an earlier failed run left. False with the reason when anything written was lost or the rows could not be
// put in place; the staged rows are then left for abandonStagedFile.
bool finishStagedFile(StagedFile& file, std::string& error, const PlacementCalls& calls = kSystemPlacementCalls);

// Closes the stream of a run that failed. With keepRows the staged rows are kept as "<target>.partial"
// (under the staging file's own name where that cannot be created), whose name is returned; else they are
// removed and the result is empty (as it is for a file written directly). The target is left as it was.
std::string abandonStagedFile(StagedFile& file, bool keepRows);

// One sentence for a failure message: where the rows are kept (partial, as abandonStagedFile returned it)
// and what became of the target.
std::string describeKeptRows(const StagedFile& file, const std::string& partial);
