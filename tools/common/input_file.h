// Opening and reading the files the tools read, through the one open of a file a user named
// (user_file_open.h): never waiting in the open, close-on-exec, of the kinds the caller takes. Input signals,
// drive profiles, calibration files and tables may come from a pipe, a named pipe or, named "-", standard
// input: such a stream is read to its end, waiting for its writer as any reader does, and the wait ends on
// Ctrl-C (interrupts.h). An FMU, a library or a model description is a file: a stream there is refused.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>

// The name of standard input for every file a tool reads as a stream.
inline constexpr char kStandardInputName[] = "-";

// What the tools open for a name the user gave: standard input's own path for "-".
std::string pathToOpen(const std::string& name);

// Opens path for reading, a regular file (or, where folderTaken, a folder) whose descriptor blocks. Returns -1
// with the reason when it cannot be opened (the system's, "No such file or directory") or is of another kind
// ("it is a named pipe; a regular file is needed"). status receives the file's fstat.
int openFileToRead(const std::string& path, struct stat& status, std::string& reason, bool folderTaken = false);

// The same for a file that may be a stream: a regular file, a pipe or a named pipe ("-": standard input); a
// stream's descriptor does not block (readWhole waits for it). A folder, a socket or a device is refused
// ("it is a device; a regular file or a pipe is needed").
int openInputToRead(const std::string& name, struct stat& status, std::string& reason);

// The reason of a read that an ending signal stopped.
inline constexpr char kInterrupted[] = "interrupted";

// A descriptor closed with its owner.
struct ReadDescriptor {
    int number = -1;
    explicit ReadDescriptor(int opened) : number(opened) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor();
};

// Hands an open file's bytes to take a block at a time (at most 64 KiB), to its end or until take returns
// false; a stream is waited for between its blocks. Stops before the next block once an ending signal is
// noted. False with the reason (the system's, or kInterrupted) where the read failed or was stopped so.
bool readWhole(int descriptor, const std::function<bool(std::span<const char>)>& take, std::string& reason);

// A regular file's text read whole. Empty on success; else the step that failed, "open" or "read", with the
// reason.
std::string readFileText(const std::filesystem::path& file, std::string& text, std::string& reason);

// The same for a file that may be a stream (openInputToRead).
std::string readInputText(const std::string& name, std::string& text, std::string& reason);
