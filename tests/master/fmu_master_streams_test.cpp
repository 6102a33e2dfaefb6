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

TEST(FmuMasterStreams, CtrlCEndsTheWaitForANamedPipesWriter) {
    stream_inputs::expectCtrlCEndsTheWaitForAWriter({FMU_MASTER, FIXTURE_FMU, "--inputs"}, {"--output", "{io}/result.csv"});
}

}  // namespace
