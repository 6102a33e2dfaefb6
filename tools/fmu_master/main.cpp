// fmu_master: command-line co-simulation master for FMI 2.0 co-simulation model libraries.
#include <libxml/parser.h>

#include <cstdio>
#include <exception>

#include "command_line.h"
#include "interrupts.h"
#include "simulation.h"

int main(int argc, char** argv) {
    int status = 1;
    try {
        const MasterOptions options = parseCommandLine(argc, argv);
        if (options.showHelp) {
            std::fputs(usageText(), stdout);
            status = 0;
        } else {
            catchInterrupts();
            status = runMaster(options);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fmu_master: %s\n", error.what());
        status = 1;
    }
    xmlCleanupParser();
    return status;
}
