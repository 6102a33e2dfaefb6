// The drive profile and the calibration file from a pipe, a named pipe, standard input ("-"): read as the same
// bytes in a regular file are; standard input named for both refused.
#include "stream_inputs.h"

namespace {

// A drive that shifts and a calibration that changes the shift points: both change the outputs.
constexpr char kDriveProfile[] = "time,pedalPosition,selector\n0,0,1\n0.3,60,1\n0.6,100,1\n";
constexpr char kCalibration[] = "29 = 5  # openVehicleSpeed\nonValue = true\n";

std::string hostCommand() {
    return stream_inputs::quoted(TCU_HOST_PATH) + " --steps 80 " + stream_inputs::quoted(TCU_UNIT_PATH);
}

// Runs script with `tool` as hostCommand() followed by toolArguments, in folder (made anew) whose file `input`
// holds inputText.
stream_inputs::ShellRun runOnInput(const std::filesystem::path& folder, const char* inputText,
                                   const std::string& toolArguments, const std::string& script) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "input") << inputText;
    return stream_inputs::runWithTool(folder, hostCommand() + toolArguments, script);
}

TEST(TcuHostStreams, TheDriveProfileFromAPipeOrStandardInputIsReadAsFromAFile) {
    stream_inputs::expectStreamsReadAsTheFile(hostCommand() + " --drive \"$1\"", kDriveProfile, 2);
}

TEST(TcuHostStreams, TheCalibrationFileFromAPipeOrStandardInputIsReadAsFromAFile) {
    stream_inputs::expectStreamsReadAsTheFile(hostCommand() + " --calibration \"$1\"", kCalibration, 2);
}

// Standard input is read once: two inputs that both name it, by any name, are refused before anything is read,
// as is a named pipe under its own name that is standard input too. A stream for each (the regular file
// `input` on standard input), so that a second reader would find nothing left.
TEST(TcuHostStreams, StandardInputNamedTwiceIsRefused) {
    const struct {
        const char* script;
        const char* names;
    } cases[] = {
        {"tool - - < input", "'-'"},
        {"tool /dev/stdin - < input", "'/dev/stdin' and '-'"},
        {"cat input | tool - /proc/self/fd/0", "'-' and '/proc/self/fd/0'"},
        {"tool /dev/fd/0 /dev/stdin < input", "'/dev/fd/0' and '/dev/stdin'"},
        {"mkfifo F || exit 1; tool F - 0<>F", "'F' and '-'"},
    };
    const ScratchFolder scratch("streams_twice");
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path folder = std::filesystem::path(scratch.path) / "run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const stream_inputs::ShellRun run = runOnInput(folder, kDriveProfile, " --drive \"$1\" --calibration \"$2\"", c.script);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "tcu_host: --drive and --calibration both standard input (" + std::string(c.names) +
                               "), which is read once\ntcu_host: see tcu_host --help for the options\n");
        EXPECT_EQ(run.out, "");
    }
}

// A refusal names standard input as the user did: '-'.
TEST(TcuHostStreams, AnOutputOntoAnInputOnStandardInputNamesItAsTyped) {
    const struct {
        const char* option;
        const char* role;
        const char* text;
    } cases[] = {
        {"--drive", "the drive profile", kDriveProfile},
        {"--calibration", "the calibration file", kCalibration},
    };
    const ScratchFolder scratch("streams_dash");
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path folder = std::filesystem::path(scratch.path) / "run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const stream_inputs::ShellRun run =
            runOnInput(folder, c.text, std::string(" ") + c.option + " \"$1\" --output \"$2\"", "tool - input < input");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "tcu_host: --output 'input' is " + std::string(c.role) +
                               " '-': the results would replace it\ntcu_host: see tcu_host --help for the options\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(stream_inputs::fileText(folder / "input"), c.text);
    }
}

TEST(TcuHostStreams, CtrlCEndsTheWaitForANamedPipesWriter) {
    for (const char* option : {"--drive", "--calibration"}) {
        SCOPED_TRACE(option);
        stream_inputs::expectCtrlCEndsTheWaitForAWriter({TCU_HOST_PATH, option}, {"--output", "{io}/out.csv", TCU_UNIT_PATH});
    }
}

}  // namespace
