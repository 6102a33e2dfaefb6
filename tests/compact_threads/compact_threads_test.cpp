// Eight threads, each with its own instance of the same run of one compact library, loaded from its packed FMU
// as a master loads it. Thread 0's instance gets a NaN input halfway and fails every step after it; every other
// run must stay bit for bit the run that one instance makes alone, without a single error, warning or message
// of thread 0, and nothing may move the process's working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fmi2_library.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRunsPerThread = 13;  // 104 runs of each library
constexpr double kStep = 0.01;
constexpr const char* kFailureText = "index-1 and derivative evaluation failure";

struct Input {
    const char* name;
    double value;
};

struct LibraryCase {
    const char* name;
    const char* stage;
    std::vector<Input> inputs;
    const char* poisoned;  // the input thread 0 sets to NaN
    int steps;             // of one run
    int poisonedStep;      // the step before which thread 0 sets its NaN
};

void PrintTo(const LibraryCase& library, std::ostream* out) { *out << library.name; }

// The demo runs' inputs, held at their first values. Ruvesk's steps are the dearest: fewer of them.
std::vector<LibraryCase> libraries() {
    return {
        {"Strevon", STREVON_FMU_STAGE, {{"w_in", 10.0}, {"tau_ext", -50.0}}, "tau_ext", 200, 50},
        {"Quorrel", QUORREL_FMU_STAGE, {{"viscosity", 2e-5}, {"pressure", 500.0}, {"w", 300.0}}, "pressure", 200, 50},
        {"Ruvesk",
         RUVESK_FMU_STAGE,
         {{"oilViscosity", 3e-5},
          {"outputSideSpeed", 20.0},
          {"engineSideSpeed", 150.0},
          {"clutch1.capacityCommand", 0.0},
          {"clutch2.capacityCommand", 0.0},
          {"inputSideTorque", 10.0},
          {"preloadInput", 1.0},
          {"sealRingInput", 1.0},
          {"gear_Subsystem3.synchronizerInput", 100.0}},
         "engineSideSpeed",
         40,
         20},
    };
}

// The parts of a model description a master needs here: the GUID and the Real variables by name.
struct ModelDescription {
    std::string guid;
    std::vector<std::pair<std::string, fmi2ValueReference>> reals;

    fmi2ValueReference reference(const std::string& name) const {
        for (const auto& [variable, vr] : reals)
            if (variable == name) return vr;
        ADD_FAILURE() << "no Real variable " << name;
        return 0;
    }
};

std::string attribute(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t start = element.find(key);
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    return element.substr(from, element.find('"', from) - from);
}

ModelDescription readModelDescription(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string xml = text.str();
    ModelDescription description;
    description.guid = attribute(xml.substr(0, xml.find('>', xml.find("<fmiModelDescription"))), "guid");
    for (size_t at = xml.find("<ScalarVariable"); at != std::string::npos; at = xml.find("<ScalarVariable", at + 1)) {
        const std::string element = xml.substr(at, xml.find("</ScalarVariable>", at) - at);
        if (element.find("<Real") == std::string::npos) continue;
        description.reals.emplace_back(attribute(element, "name"),
                                       fmi2ValueReference(std::stoul(attribute(element, "valueReference"))));
    }
    return description;
}

// What one instance's logger received. Each instance has its own, through its component environment.
struct InstanceLog {
    std::vector<std::string> problems;  // every line that is not a fmi2OK "log" line
};

// The status arrives as whatever int the library passed: read as that int before it is compared.
int statusInteger(fmi2Status status) {
    int value;
    std::memcpy(&value, &status, sizeof value);
    return value;
}

void instanceLogger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                    fmi2String category, fmi2String message, ...) {
    char text[16384];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    const int code = statusInteger(status);
    const std::string kind = category ? category : "<null>";
    if (code == fmi2OK && kind == "log") return;
    static_cast<InstanceLog*>(environment)->problems.push_back(
        std::string(instanceName ? instanceName : "<null>") + " [" + kind + ", status " + std::to_string(code) +
        "] " + text);
}

void* allocateZeroed(size_t count, size_t size) { return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size); }

// One run: instantiate, set the inputs, initialise, step `steps` times, reading every Real after each step.
// With poisonAt >= 0 the poisoned input becomes NaN before that step.
struct RunResult {
    std::vector<std::uint64_t> trace;  // every Real after each successful step, bit for bit
    std::vector<int> statuses;         // of each fmi2DoStep
    InstanceLog log;
    bool setUp = false;
};

class CompactThreads : public ::testing::TestWithParam<LibraryCase> {
protected:
    void SetUp() override {
        const LibraryCase& library = GetParam();
        description_ = readModelDescription(std::string(library.stage) + "/modelDescription.xml");
        ASSERT_FALSE(description_.guid.empty());
        std::string error;
        const std::string path = std::string(library.stage) + "/binaries/linux64/" + library.name + ".so";
        ASSERT_TRUE(loadFmi2Library(path, fmi_, error)) << error;
        for (const Input& input : library.inputs) inputs_.push_back(description_.reference(input.name));
        poisoned_ = description_.reference(library.poisoned);
        for (const auto& real : description_.reals) allReals_.push_back(real.second);
    }

    void TearDown() override { unloadFmi2Library(fmi_); }

    void run(const char* name, int poisonAt, RunResult& result) const {
        const fmi2CallbackFunctions callbacks{instanceLogger, allocateZeroed, std::free, nullptr, &result.log};
        fmi2Component c = fmi_.fmi2Instantiate(name, fmi2CoSimulation, description_.guid.c_str(), "", &callbacks,
                                               fmi2False, fmi2False);
        if (!c) return;
        const std::vector<Input>& values = GetParam().inputs;
        for (size_t k = 0; k < inputs_.size(); ++k) fmi_.fmi2SetReal(c, &inputs_[k], 1, &values[k].value);
        if (fmi_.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
            fmi_.fmi2EnterInitializationMode(c) == fmi2OK && fmi_.fmi2ExitInitializationMode(c) == fmi2OK) {
            result.setUp = true;
            std::vector<double> reals(allReals_.size());
            for (int step = 0; step < GetParam().steps; ++step) {
                if (step == poisonAt) {
                    const double nan = std::numeric_limits<double>::quiet_NaN();
                    fmi_.fmi2SetReal(c, &poisoned_, 1, &nan);
                }
                const fmi2Status status = fmi_.fmi2DoStep(c, step * kStep, kStep, fmi2True);
                result.statuses.push_back(statusInteger(status));
                if (status != fmi2OK) continue;
                fmi_.fmi2GetReal(c, allReals_.data(), allReals_.size(), reals.data());
                const size_t at = result.trace.size();
                result.trace.resize(at + reals.size());
                std::memcpy(result.trace.data() + at, reals.data(), reals.size() * sizeof(double));
            }
        }
        fmi_.fmi2FreeInstance(c);
    }

    Fmi2Library fmi_;
    ModelDescription description_;
    std::vector<fmi2ValueReference> inputs_;
    fmi2ValueReference poisoned_ = 0;
    std::vector<fmi2ValueReference> allReals_;
};

std::string workingDirectory() {
    char path[4096];
    return getcwd(path, sizeof path) ? path : "";
}

}  // namespace

TEST_P(CompactThreads, EveryHealthyRunIsTheSingleThreadedRunWhateverThread0Does) {
    const int kSteps = GetParam().steps;
    const int kPoisonedStep = GetParam().poisonedStep;
    const std::string directory = workingDirectory();
    RunResult alone;
    run("alone", -1, alone);
    ASSERT_TRUE(alone.setUp);
    ASSERT_EQ(alone.statuses, std::vector<int>(kSteps, fmi2OK));
    ASSERT_TRUE(alone.log.problems.empty()) << alone.log.problems.front();

    // Every result is checked in the main thread once all threads are done.
    std::vector<std::vector<RunResult>> results(kThreads, std::vector<RunResult>(kRunsPerThread));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string name = "thread" + std::to_string(t);
            for (RunResult& result : results[t]) run(name.c_str(), t == 0 ? kPoisonedStep : -1, result);
        });
    for (std::thread& thread : threads) thread.join();

    const size_t perStep = alone.trace.size() / kSteps;
    for (const RunResult& failing : results[0]) {
        ASSERT_TRUE(failing.setUp);
        ASSERT_EQ(failing.statuses.size(), size_t(kSteps));
        for (int step = 0; step < kSteps; ++step)
            EXPECT_EQ(failing.statuses[step], step < kPoisonedStep ? fmi2OK : fmi2Error) << "thread 0, step " << step;
        // Up to the NaN thread 0 is the same run too.
        ASSERT_EQ(failing.trace.size(), perStep * kPoisonedStep);
        EXPECT_TRUE(std::equal(failing.trace.begin(), failing.trace.end(), alone.trace.begin()));
        ASSERT_FALSE(failing.log.problems.empty());
        EXPECT_NE(failing.log.problems.front().find(kFailureText), std::string::npos) << failing.log.problems.front();
    }
    int healthy = 0;
    for (int t = 1; t < kThreads; ++t)
        for (const RunResult& result : results[t]) {
            ++healthy;
            ASSERT_TRUE(result.setUp) << "thread " << t;
            EXPECT_EQ(result.statuses, alone.statuses) << "thread " << t;
            EXPECT_TRUE(result.log.problems.empty()) << "thread " << t << ": " << result.log.problems.size()
                                                    << " lines, the first: " << result.log.problems.front();
            EXPECT_TRUE(result.trace == alone.trace) << "thread " << t << " left the single-threaded run";
        }
    EXPECT_EQ(healthy, (kThreads - 1) * kRunsPerThread);
    EXPECT_EQ(workingDirectory(), directory);
}

INSTANTIATE_TEST_SUITE_P(CompactLibraries, CompactThreads, ::testing::ValuesIn(libraries()),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });
