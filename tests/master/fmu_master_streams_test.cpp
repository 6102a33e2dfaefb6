// --inputs from a pipe, a named pipe, standard input ("-"): read as the same bytes in a regular file are.
#include "stream_inputs.h"

namespace {

// The fixture's result depends on its input u and on u's slopes.
constexpr char kMasterInputs[] = "time,u\n0,1\n0.1,3\n0.15,-2\n";

TEST(FmuMasterStreams, InputsFromAPipeOrStandardInputAreReadAsFromAFile) {
    const std::string tool = stream_inputs::quoted(FMU_MASTER) + " " + stream_inputs::quoted(FIXTURE_FMU) +
                             " --stop 0.2 --step 0.05 --inputs \"$1\"";
    stream_inputs::expectStreamsReadAsTheFile(tool, kMasterInputs, 1);
}

// A refusal names standard input as the user did: '-'.
TEST(FmuMasterStreams, AResultOntoTheInputsOnStandardInputNamesThemAsTyped) {
    const ScratchFolder scratch("master_dash");
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path folder = std::filesystem::path(scratch.path) / "run";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "input") << kMasterInputs;
    const std::string tool = stream_inputs::quoted(FMU_MASTER) + " " + stream_inputs::quoted(FIXTURE_FMU) +
                             " --inputs \"$1\" --output \"$2\"";
    const stream_inputs::ShellRun run = stream_inputs::runWithTool(folder, tool, "tool - input < input");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fmu_master: --output 'input' is the inputs file '-': the results would replace it\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(stream_inputs::fileText(folder / "input"), kMasterInputs);
}

TEST(FmuMasterStreams, CtrlCEndsTheWaitForANamedPipesWriter) {
    stream_inputs::expectCtrlCEndsTheWaitForAWriter({FMU_MASTER, FIXTURE_FMU, "--inputs"}, {"--output", "{io}/result.csv"});
}

}  // namespace
