// A table from a pipe, a named pipe, standard input ("-"): encrypted as the same bytes in a regular file are; and
// Ctrl-C while a large table streams in.
#include "stream_inputs.h"

namespace {

constexpr char kStreamedTable[] = "#1\ndouble tab(3,2)\n0 1\n1 2.5\n2 -4\n";

TEST(TableEncryptStreams, ATableFromAPipeOrStandardInputIsEncryptedAsFromAFile) {
    stream_inputs::expectStreamsReadAsTheFile(stream_inputs::quoted(TABLE_ENCRYPT_COMMAND) + " \"$1\" -", kStreamedTable, 1);
}

TEST(TableEncryptStreams, CtrlCEndsTheWaitForANamedPipesWriter) {
    stream_inputs::expectCtrlCEndsTheWaitForAWriter({TABLE_ENCRYPT_COMMAND}, {"{io}/out.bin"});
}

// What a process has read, from /proc/<pid>/io; 0 where it cannot be read.
long bytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A table whose writer never stops: Ctrl-C once a few megabytes are read ends the tool by SIGINT, with no output
// and no staging file beside it.
TEST(TableEncryptStreams, CtrlCWhileATableStreamsInLeavesNothing) {
    constexpr long kReadBeforeSignal = 8L << 20;
    const ScratchFolder scratch("streams_endless");
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path folder = std::filesystem::path(scratch.path) / "io";
    std::filesystem::create_directory(folder);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(ends[0]);
        dup2(ends[1], 1);
        execlp("sh", "sh", "-c", "echo '#1'; exec yes '0 1 2 3 4 5 6 7'", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    const stream_inputs::SignalledRun run = stream_inputs::interruptOnce(
        {TABLE_ENCRYPT_COMMAND, "-", (folder / "out.bin").string()}, scratch.path, scratch.path + "/err", ends[0],
        [](pid_t pid) { return bytesRead(pid) >= kReadBeforeSignal; });
    close(ends[0]);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == SIGINT) << run.waitStatus << ": " << run.err;
    EXPECT_EQ(run.err, "table_encrypt: interrupted; '" + (folder / "out.bin").string() + "' was not written\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
