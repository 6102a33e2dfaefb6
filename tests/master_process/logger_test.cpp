// A master's logger that uses the library it logs for: inside Calvorin's or Pellidar's message that a table file
// is being read (and inside the error that ends a read), it instantiates, initializes, steps and frees another
// instance of the same library, as a master that starts a helper run from its logger does. The library sends a
// read's messages once its reading lock is let go, so the nested run neither waits for the outer one nor changes
// what the master gets: the read's messages and the error that ends one arrive as before, in their order.
#include <cstring>
#include <tuple>

#include "master_process.h"

namespace master_process::logger {
namespace {

constexpr int kSteps = 3;
constexpr const char* kMissingFile = "/nonexistent/qorva/table.txt";

// A file-name parameter of each that names one file, read once as the model initializes.
const char* SingleTableFileParameter(const std::string& library) {
    return library == "Calvorin" ? "fileName4" : "fileName1";
}

struct Line {
    int status;
    std::string text;
};

struct ReentrantLogger {
    MasterLogger kept;
    const MasterLibrary* library = nullptr;
    std::vector<Line> lines; // every message, formatted, in order
    bool inside = false;     // a nested run is going on
    int nestedRuns = 0;
    std::string nestedFailures;
};

// A nested run at the first message of a table read and at the first error.
bool StartsANestedRun(const ReentrantLogger& logger, int status, const std::string& text) {
    if (logger.inside) return false;
    const bool loading = text.find("loading") != std::string::npos;
    const bool error = status != fmi2OK && text.find("Not possible to open file") != std::string::npos;
    return (loading && logger.nestedRuns == 0) || (error && logger.nestedRuns <= 1);
}

void ReentrantLoggerCallback(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status, fmi2String,
                             fmi2String message, ...) {
    ReentrantLogger& logger = *static_cast<ReentrantLogger*>(environment);
    char text[4096] = "";
    va_list args;
    va_start(args, message);
    vsnprintf(text, sizeof text, message ? message : "", args);
    va_end(args);
    logger.lines.push_back({StatusInteger(status), text});
    if (StatusInteger(status) != fmi2OK) logger.kept.problems += std::string(text) + "\n";
    if (!StartsANestedRun(logger, StatusInteger(status), text)) return;
    logger.inside = true;
    ++logger.nestedRuns;
    MasterLogger nested;
    if (std::string failed = CompleteRun(*logger.library, nested, "nested", true, kSteps); !failed.empty())
        logger.nestedFailures += "nested run " + std::to_string(logger.nestedRuns) + ": " + failed;
    logger.inside = false;
}

// Calvorin and Pellidar, with their tables as shipped, or with one table file that does not exist.
using Row = std::tuple<std::string, bool>;

class LoggerThatUsesTheLibrary : public testing::TestWithParam<Row> {};

TEST_P(LoggerThatUsesTheLibrary, InsideATableRead) {
    const auto& [name, missingFile] = GetParam();
    const MasterLibrary& library = Library(name);
    const ChildEnd end = InChild([&, missing = missingFile] {
        ReentrantLogger logger;
        logger.library = &library;
        const Fmi2Library& fmi = library.fmi();
        fmi2Component c = InstantiateWithOwnLogger(library, "outer", logger, ReentrantLoggerCallback);
        if (!c) return std::string("fmi2Instantiate failed\n");
        std::string problems;
        if (missing) {
            const fmi2ValueReference file = VariableOf(library.model, SingleTableFileParameter(name)).valueReference;
            const fmi2String path = kMissingFile;
            if (fmi.fmi2SetString(c, &file, 1, &path) != fmi2OK) problems += "fmi2SetString failed\n";
        }
        std::string failed = Initialize(library, c, logger.kept);
        if (failed.empty()) failed = Step(library, c, 0, kSteps, logger.kept);
        fmi.fmi2FreeInstance(c);
        if (missing && failed.empty()) problems += "the run with a missing table file did not fail\n";
        if (!missing && !failed.empty()) problems += "the outer run: " + failed;
        if (logger.nestedRuns != (missing ? 2 : 1))
            problems += "the logger made " + std::to_string(logger.nestedRuns) + " nested runs\n";
        problems += logger.nestedFailures;
        if (missing) {
            // The read's message, then its error, next to each other as before.
            const std::string loading = std::string("from \"") + kMissingFile + "\"";
            const std::string error = std::string("Not possible to open file \"") + kMissingFile + "\": No such file or directory";
            size_t at = 0;
            while (at < logger.lines.size() && logger.lines[at].text.find(loading) == std::string::npos) ++at;
            if (at + 1 >= logger.lines.size())
                problems += "no message of the missing file's read, or none after it\n";
            else if (logger.lines[at + 1].status == fmi2OK || logger.lines[at + 1].text.find(error) == std::string::npos)
                problems += "after \"" + logger.lines[at].text + "\" came \"" + logger.lines[at + 1].text +
                            "\" instead of the error\n";
        }
        return problems;
    });
    EXPECT_TRUE(EndedCleanly(end)) << Describe(end);
}

INSTANTIATE_TEST_SUITE_P(TableReaders, LoggerThatUsesTheLibrary,
                         testing::Combine(testing::Values("Calvorin", "Pellidar"), testing::Bool()),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_MissingTableFile" : "_Tables");
                         });

} // namespace
} // namespace master_process::logger
