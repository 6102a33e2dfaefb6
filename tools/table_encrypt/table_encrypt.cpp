// Encrypts a plain table file for the runtime (encrypted_table.h).
//
//   table_encrypt <plain table file> <encrypted output file>
//
// The output is written through a staging file that takes its place only once complete, so that a failure
// leaves an existing output as it was; an output that is the input itself, under any name, is refused.
// SIGINT, SIGTERM and SIGHUP stop it between two pieces of the output as the other tools stop (interrupts.h):
// the staging file is removed, the output left as it was, and the tool ends by the signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encrypted_table.h"
#include "input_file.h"
#include "interrupts.h"
#include "option_words.h"
#include "out_of_memory.h"
#include "plain_table.h"
#include "staged_file.h"
#include "vek_aes.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;
// The text encrypted and written a piece at a time, between which a Ctrl-C is noticed: a multiple of the block.
constexpr std::size_t kEncryptPieceBytes = 1 << 20;
static_assert(kEncryptPieceBytes % VEK_AES_BLOCK_SIZE == 0);

struct PlainInput {
    std::vector<char> text;
    struct stat status {};  // which file it is: device and inode
    bool zeroByte = false;  // the text read holds one: the rest is not read
};

int fail(const std::string& message) {
    std::fprintf(stderr, "table_encrypt: %s\n", message.c_str());
    return kFailure;
}

// The whole file, or up to the block with its first zero byte, and which file it is; false with the reason. The
// interrupt flag is looked at before every block (readWhole), far more often than every piece of a megabyte.
bool readInput(const std::string& name, PlainInput& input, std::string& error) {
    std::string reason;
    const ReadDescriptor file(openInputToRead(name, input.status, reason));
    if (file.number < 0) {
        error = "cannot read '" + name + "': " + reason;
        return false;
    }
    if (S_ISREG(input.status.st_mode)) input.text.reserve(static_cast<std::size_t>(input.status.st_size));
    const bool whole = readWhole(file.number, [&input](std::span<const char> block) {
        input.text.insert(input.text.end(), block.begin(), block.end());
        // A zero byte already makes it no plain table: reading stops there.
        input.zeroByte = std::memchr(block.data(), 0, block.size()) != nullptr;
        return !input.zeroByte;
    }, reason);
    if (!whole && reason != kInterrupted) error = "cannot read '" + name + "': " + reason;
    return whole;
}

// Why the input read is no plain table, to follow its name; empty for one.
std::string whyNoPlainTable(const PlainInput& input) {
    const std::string why = whyNoPlainTableStart(input.text);
    return why.empty() && input.zeroByte ? kHoldsZeroByte : why;
}

// True when name leads, its links followed, to the file the input is.
bool isTheInput(const std::string& name, const struct stat& input) {
    struct stat status;
    return stat(name.c_str(), &status) == 0 && status.st_dev == input.st_dev && status.st_ino == input.st_ino;
}

// Refuses an output that is the input itself, under any name or link.
bool checkOutput(const std::string& output, const std::string& inputName, const PlainInput& input,
                 std::string& error) {
    if (output.empty()) {
        error = "no output file name given (an empty one)";
        return false;
    }
    // A name too long for its folder is refused as such, not by the staging file's name.
    if (!checkResultTarget(output, {}, error)) return false;
    if (isTheInput(output, input.status)) {
        error = "the output '" + output + "' is the input '" + inputName +
                "': the encrypted table would replace the plain one";
        return false;
    }
    return true;
}

std::string interruptedMessage(const std::string& output) {
    struct stat existing;
    return "interrupted; '" + output + "' " + (stat(output.c_str(), &existing) == 0 ? "was left as it was" : "was not written");
}

// The magic, then the text's blocks a piece at a time.
bool writeEncrypted(std::FILE* stream, std::span<const char> text) {
    std::fwrite(kEncryptedTableMagic.data(), 1, kEncryptedTableMagic.size(), stream);
    for (std::size_t at = 0; at < text.size(); at += kEncryptPieceBytes) {
        if (interruptRequested()) return false;
        const std::vector<std::uint8_t> blocks = encryptTableBlocks(text.subspan(at, std::min(kEncryptPieceBytes, text.size() - at)));
        std::fwrite(blocks.data(), 1, blocks.size(), stream);  // a failed write is the stream's error, which finishing reports
    }
    return !interruptRequested();
}

bool writeOutput(const std::string& output, const std::string& inputName, const PlainInput& input, std::string& error) {
    StagedFile file;  // given up, the target left as it was, on every return before it is finished
    if (!openStagedFile(file, output, error)) return false;
    // Placing the output removes "<output>.partial", the rows an earlier failed write kept: never the input.
    if (const std::string partial = file.final + kPartialSuffix; !file.final.empty() && isTheInput(partial, input.status)) {
        error = "the input '" + inputName + "' is where a failed write of '" + output + "' keeps its rows ('" + partial +
                "'), which writing '" + output + "' removes";
        return false;
    }
    if (!writeEncrypted(file.stream, input.text)) {
        abandonStagedFile(file, false);
        error = interruptedMessage(output);
        return false;
    }
    if (finishStagedFile(file, error)) return true;
    // A reader that went away reads no message: the tool ends by SIGPIPE, as a pipeline expects.
    if (file.sink.writeError == EPIPE && noteClosedPipe()) error.clear();
    return false;
}

int run(const std::string& inputName, const std::string& output) {
    PlainInput input;
    std::string error;
    if (!readInput(inputName, input, error)) return fail(error.empty() ? interruptedMessage(output) : error);
    if (const std::string why = whyNoPlainTable(input); !why.empty()) return fail("'" + inputName + "' " + why);
    if (!checkOutput(output, inputName, input, error)) return fail(error);
    if (interruptRequested()) return fail(interruptedMessage(output));
    if (writeOutput(output, inputName, input, error)) return 0;
    return error.empty() ? kFailure : fail(error);
}

constexpr char kUsage[] = "usage: table_encrypt <plain table file> <encrypted output file>\n";

constexpr char kHelp[] =
    "\n"
    "Writes a text table (its first line begins with #1) in the encrypted form the model libraries also read:\n"
    "the bytes AES and a zero byte, then the text in AES-128 blocks under the libraries' fixed table key. Give\n"
    "the encrypted file the name the model expects; the libraries read it exactly like the plain file.\n"
    "\n"
    "The plain table may be a pipe or a named pipe, and - is standard input; - as the encrypted file is\n"
    "standard output. The encrypted file takes its place only once written whole, so that a failure leaves an\n"
    "earlier one as it was; an encrypted file that is the plain table itself, under any name, is refused.\n"
    "\n"
    "options:\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 when the encrypted table was written; 1 when the plain table cannot be read, is no \"#1\"\n"
    "text table, is encrypted already or holds a zero byte, or the encrypted file cannot be written; 2 for a\n"
    "command line without exactly the two file names. SIGINT (Ctrl-C), SIGTERM and SIGHUP end it, after its\n"
    "clean-up, by that signal.\n";

// The first argument that begins with '-', which was meant as an option (the help, or one the tool does not
// have); a lone "-" is standard input or output.
const char* firstOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && argv[i][1] != '\0') return argv[i];
    return nullptr;
}

// The command line, then the run; the exit status.
int encryptMain(int argc, char** argv) {
    if (const char* option = firstOption(argc, argv)) {
        if (asksForHelp(option)) {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        std::fprintf(stderr, "table_encrypt: unknown option %s (see --help)\n%s", option, kUsage);
        return kUsageError;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    catchInterrupts();
    return run(argv[1], argv[2]);
}

} // namespace

// Memory that runs out ends the tool with its own message and status; unwinding to here removes the staging file.
int main(int argc, char** argv) {
    const int status = runWithMemoryReserve("table_encrypt", [&] { return encryptMain(argc, argv); });
    endByNotedSignal();
    return status;
}
