// A result file that replaces its target only once it is complete. The rows go to a file beside the target
// (the same folder, so the same file system), which is renamed over the target when the run has finished: a
// run that fails or is interrupted never deletes or changes the file the target names. The rows it wrote up
// to the failure can be kept under the target's name with ".partial" appended.
#pragma once

#include <cstdio>
#include <string>

inline constexpr char kPartialSuffix[] = ".partial";
// The --output name of standard output, as for other command-line tools (a file named "-" is "./-").
inline constexpr char kStandardOutputName[] = "-";

struct StagedFile {
    std::FILE* stream = nullptr;
    std::string target;   // as the user named it; empty for standard output
    std::string final;    // where the finished file goes: the target, a symbolic link followed
    std::string staging;  // the file being written; empty while nothing is staged (written in place)

    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();  // gives up what was not finished, keeping no rows
};

// Opens the stream: standard output for an empty target; the target itself where it exists and is no
// regular file (a device such as /dev/null, a pipe), since such a file cannot be replaced; else a new file
// "<target>.partial.<process id>" beside the target, with the target's permissions where it exists.
// False with the reason when the file cannot be created.
bool openStagedFile(StagedFile& file, const std::string& target, std::string& error);

// Flushes and closes, then renames the finished file over the target. False with the reason when anything
// written was lost or the rename failed; the staged rows are then left for abandonStagedFile.
bool finishStagedFile(StagedFile& file, std::string& error);

// Closes the stream of a run that failed. With keepRows the staged rows are kept as "<target>.partial",
// whose name is returned; else they are removed and the result is empty (as it is for a file written in
// place). The target is left as it was.
std::string abandonStagedFile(StagedFile& file, bool keepRows);

// One sentence for a failure message: where the rows are kept (partial, as abandonStagedFile returned it)
// and that the target was not touched.
std::string describeKeptRows(const StagedFile& file, const std::string& partial);
