// Opening and reading the files the tools read, through the one open of a file a user named
// (user_file_open.h): never waiting in the open, close-on-exec, of the kinds the caller takes. Input signals,
// drive profiles, calibration files and tables may come from a pipe, a named pipe or, named "-", standard
// input: such a stream is read to its end, waiting for its writer as any reader does, and the wait ends on
// Ctrl-C (interrupts.h). An FMU, a library or a model description is a file: a stream there is refused.
//
// Standard input is the descriptor 0 the tool was given, read from where the shell left it (a regular file
// after what a script before the tool read of it), never opened anew; it may also be a socket or a terminal.
// /dev/stdin, /dev/fd/0 and /proc/self/fd/0 name it as "-" does.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>

// The name of standard input for every file a tool reads as a stream.
inline constexpr char kStandardInputName[] = "-";

// Whether reading name reads standard input: "-", a name of descriptor 0 (above, or a link to one), or another
// name of the stream descriptor 0 is (a named pipe, a terminal). A regular file is no stream: it reads the
// same whole by its name, whatever standard input read of it.
bool readsStandardInput(const std::string& name);

// One of the files a tool reads, as its message calls it ("--drive", "the FMU"), and its name as given (null:
// the run has none).
struct NamedInput {
    const char* role;
    const char* name;
};

// Empty where at most one of inputs reads standard input, which can be read once; else the refusal naming the
// first two: "--drive and --calibration both standard input ('/dev/stdin' and '-'), which is read once".
std::string refuseStandardInputReadTwice(std::span<const NamedInput> inputs);

// Opens path for reading, a regular file (or, where folderTaken, a folder) whose descriptor blocks. Returns -1
// with the reason when it cannot be opened (the system's, "No such file or directory") or is of another kind
// ("it is a named pipe; a regular file is needed"). status receives the file's fstat.
int openFileToRead(const std::string& path, struct stat& status, std::string& reason, bool folderTaken = false);

// The same for a file that may be a stream: a regular file, a pipe or a named pipe; a stream's descriptor does
// not block (readWhole waits for it). A folder, a socket or a device is refused ("it is a device; a regular
// file or a pipe is needed"). Standard input (above) is a copy of descriptor 0, which shares its offset and may
// block; it is refused only where it is closed, a folder, or a device other than a terminal.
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
// false; anything but a regular file is waited for before each block, so that a read never blocks. Stops before the next block once an ending signal is
// noted. False with the reason (the system's, or kInterrupted) where the read failed or was stopped so.
bool readWhole(int descriptor, const std::function<bool(std::span<const char>)>& take, std::string& reason);

// A regular file's text read whole. Empty on success; else the step that failed, "open" or "read", with the
// reason.
std::string readFileText(const std::filesystem::path& file, std::string& text, std::string& reason);

// The same for a file that may be a stream (openInputToRead).
std::string readInputText(const std::string& name, std::string& text, std::string& reason);
