// fmu_master: command-line co-simulation master for FMI 2.0 co-simulation model libraries.
#include <libxml/parser.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "command_line.h"
#include "interrupts.h"
#include "out_of_memory.h"
#include "simulation.h"
#include "staged_file.h"

namespace {

// A failure may take several lines (the failed call, the step, where the rows were kept): each names the tool.
// A line break that ends the text starts no further line.
void printFailure(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::fprintf(stderr, "fmu_master: %.*s\n", static_cast<int>(end - start), text.data() + start);
        start = end + 1;
    }
}

// The command line, then the run; the exit status.
int masterMain(int argc, char** argv) {
    int status = 1;
    try {
        const MasterOptions options = parseCommandLine(argc, argv);
        if (options.showHelp) {
            std::fputs(usageText(), stdout);
            status = 0;
        } else {
            catchInterrupts();
            status = runMaster(options);
            // The run had finished and its rows were in place when the signal came: it still ends by the
            // signal, so that a script that runs it stops too, and says that the results are whole.
            if (status == 0 && interruptRequested())
                std::fprintf(stderr, "fmu_master: interrupted after the run had finished; %s\n",
                             describePlacedResults(options.outputPath).c_str());
        }
    } catch (const std::exception& error) {
        // A reader that went away reads no message either; the tool ends by SIGPIPE, as a pipeline expects.
        if (interruptSignal() != SIGPIPE) printFailure(failureText(error));
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = runWithMemoryReserve("fmu_master", [&] { return masterMain(argc, argv); });
    xmlCleanupParser();
    endByNotedSignal();
    return status;
}
