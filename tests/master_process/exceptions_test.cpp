// The master's exceptions of any type through the libraries: a logger that runs out of memory while it formats a
// message throws std::bad_alloc, the very type a library's own allocation failure raises. The exception reaches
// the master's catch as thrown, no library reports it as its own failure, the crossed instance answers with its
// error state and can be freed from another thread, and a new run works.
#include <new>
#include <thread>
#include <tuple>

#include "master_process.h"

namespace master_process::exceptions {
namespace {

constexpr int kSteps = 5;
constexpr const char* kOwnAllocationFailure = "Allocation of needed memory failed.";

// The master's logger: keeps messages as the master's logger does and, once armed, throws std::bad_alloc at the
// first debug message (status fmi2OK), where a real logger formats the most.
struct RunningOutLogger {
    MasterLogger kept; // messages and problems
    bool armed = false;
    bool threw = false;
    std::string_view call; // the FMI call the master is in
    std::string thrownIn;
};

void RunningOutCallback(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status, fmi2String category,
                        fmi2String message, ...) {
    RunningOutLogger& logger = *static_cast<RunningOutLogger*>(environment);
    ++logger.kept.messages;
    // The libraries pass each text as the format, its percent signs doubled: enough to read it by.
    if (StatusInteger(status) != fmi2OK) {
        logger.kept.problems += std::string("[") + (category ? category : "") + "] " + (message ? message : "") + "\n";
        return;
    }
    if (!logger.armed) return;
    logger.armed = false;
    logger.threw = true;
    logger.thrownIn = std::string(logger.call);
    throw std::bad_alloc();
}

// Calvorin and Pellidar send debug messages while they initialize, the compact libraries also while they step.
using LibraryAndCall = std::tuple<std::string, const char*>;

bool OnTheCommonRuntime(const std::string& name) { return name == "Calvorin" || name == "Pellidar"; }

std::vector<LibraryAndCall> Rows() {
    std::vector<LibraryAndCall> rows;
    for (const std::string& name : LibraryNames()) {
        rows.emplace_back(name, "fmi2EnterInitializationMode");
        if (!OnTheCommonRuntime(name)) rows.emplace_back(name, "fmi2DoStep");
    }
    return rows;
}

class LoggerRunningOutOfMemory : public testing::TestWithParam<LibraryAndCall> {};

// Armed from the given call on; the master catches around its whole run on the thread that made it. The crossed
// instance of Calvorin and Pellidar then answers fmi2Error.
TEST_P(LoggerRunningOutOfMemory, ReachesTheMastersCatch) {
    const auto& [name, armedFrom] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&, armedFrom = armedFrom] {
        RunningOutLogger logger;
        logger.kept.callbacks = {RunningOutCallback, AllocateZeroed, free, nullptr, &logger};
        const Watch watch{[&](std::string_view call) {
                              logger.call = call;
                              if (call == armedFrom) logger.armed = true;
                          },
                          {}};
        fmi2Component crossed = library.fmi().fmi2Instantiate("running out", fmi2CoSimulation, library.model.guid.c_str(),
                                                              library.resourceUri.c_str(), &logger.kept.callbacks,
                                                              fmi2False, fmi2True);
        if (!crossed) return "fmi2Instantiate failed\n" + logger.kept.problems;
        std::string problems;
        try {
            std::string failed = Initialize(library, crossed, logger.kept, watch);
            if (failed.empty()) failed = Step(library, crossed, 0, kSteps, logger.kept, watch);
            if (failed.empty()) failed = Terminate(library, crossed, logger.kept, watch);
            problems += std::string("no exception reached the master (the logger ") +
                        (logger.threw ? "threw in " + logger.thrownIn : std::string("never threw")) + "): " +
                        (failed.empty() ? "the run completed\n" : failed);
        } catch (const std::bad_alloc&) {
            fprintf(stderr, "%s: thrown in %s\n", library.name.c_str(), logger.thrownIn.c_str());
        } catch (...) {
            problems += "the master caught an exception of another type\n";
        }
        if (logger.kept.problems.find(kOwnAllocationFailure) != std::string::npos)
            problems += "the library reported the master's exception as its own failure:\n" + logger.kept.problems;
        const fmi2Status after = library.fmi().fmi2DoStep(crossed, 0.0, library.drive.sizes[0], fmi2True);
        if (OnTheCommonRuntime(name) && StatusInteger(after) != fmi2Error)
            problems += "fmi2DoStep of the crossed instance answered " + std::to_string(StatusInteger(after)) +
                        " instead of fmi2Error\n";
        std::thread([&] { FreeInstance(library, crossed); }).join();
        MasterLogger fresh;
        if (std::string failed = CompleteRun(library, fresh, "after", true, kSteps); !failed.empty())
            problems += "a new run after the exception: " + failed;
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(ModelLibraries, LoggerRunningOutOfMemory,
                         testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<LibraryAndCall>& info) {
                             return std::get<0>(info.param) + "_From" + (std::get<1>(info.param) + 4);
                         });

} // namespace
} // namespace master_process::exceptions
