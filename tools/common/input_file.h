// Opening the files the tools read. open(2) of a FIFO without a writer waits for one, for ever, and a device
// or a pipe may have no end: every file the tools read is opened without blocking and kept only when it is a
// regular file (or, where a folder is taken, a folder). Every descriptor is close-on-exec, so that a program a
// model library starts inherits none of the tools' files.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

// Opens path for reading; a regular file's descriptor blocks again, as reads of a file expect. Returns -1
// with the reason when it cannot be opened (the system's: "No such file or directory", "Is a directory" where
// no folder is taken) or when it is no regular file (nor folder, where one is taken): kNoRegularFile or
// kNoRegularFileOrFolder. status receives the file's fstat.
int openFileToRead(const std::string& path, struct stat& status, std::string& reason, bool folderTaken = false);

inline constexpr char kNoRegularFile[] = "it is no regular file (a device, a pipe or a socket)";
inline constexpr char kNoRegularFileOrFolder[] = "it is no regular file or folder (a device, a pipe or a socket)";

// A descriptor closed with its owner.
struct ReadDescriptor {
    int number = -1;
    explicit ReadDescriptor(int opened) : number(opened) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor();
};

// A text file read whole. Empty on success; else the step that failed, "open" or "read", with the reason
// (the system's, or kNoRegularFile).
std::string readFileText(const std::filesystem::path& file, std::string& text, std::string& reason);
