// Instances of Calvorin and of Pellidar running at once in eight threads, each its own instance of one short
// run, again and again, one thread failing on purpose: every healthy run gives bit for bit what the same run
// gives alone and reports no problem, the failing one reports only its own failure, and the process's current
// directory stays where the master put it, during the runs and after them. A table file named relative to the
// library's folder is found there, alone and in every thread, with the values of its absolute name.
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_variables.h"
#include "common_instance.h"
#include "pellidar_variables.h"

namespace common_threads {
namespace {

using common_states::Instance;
using common_states::Model;
using common_states::Ref;

constexpr int kThreads = 8;
constexpr int kRunsPerThread = 13; // 104 runs of each library in all
constexpr int kFailingThread = 5;
constexpr const char* kMissingTable = "fmu://resources/no_such_table_file.txt";

// One short run of a library: its experiment, what it is given and what is compared.
struct ShortRun {
    const Model& (*model)();
    double tolerance;
    double step;
    int steps;
    unsigned outputs, states;
    fmi2ValueReference tableFile; // string parameter naming the table file
    std::function<void(Instance&)> parameters; // before initialization
    std::function<void(Instance&)> inputs;     // before initialization and before every step
};

void CalvorinParameters(Instance& s) {
    s.Set(Ref(vek::kFixedParameter, calvorin::param::wIn0), 150.0);
    s.SetInteger(Ref(vek::kDiscreteInput, calvorin::kShift), 1);
}

void CalvorinInputs(Instance& s) {
    s.Set(Ref(vek::kContinuousInput, calvorin::kWInSD), 150.0);
    s.Set(Ref(vek::kContinuousInput, calvorin::kWInDS), 3.0);
    s.Set(Ref(vek::kContinuousInput, calvorin::kTauCapIn), 60.0);
    s.Set(Ref(vek::kContinuousInput, calvorin::kP1In), 1.2e5);
}

void PellidarParameters(Instance& s) { s.Set(Ref(vek::kFixedParameter, pellidar::param::c1), 5000.0); }

void PellidarInputs(Instance& s) {
    s.Set(Ref(vek::kContinuousInput, pellidar::kTinENtoCH), 360.0);
    s.Set(Ref(vek::kContinuousInput, pellidar::kQfGear), 1500.0);
    s.Set(Ref(vek::kContinuousInput, pellidar::kQfOil), 800.0);
}

const ShortRun kCalvorin{common_states::Calvorin, 1e-6, 0.01, 5, calvorin::kRealOutputs, calvorin::kStates,
                    Ref(vek::kFixedParameter, calvorin::param::fileName1), CalvorinParameters, CalvorinInputs};
const ShortRun kPellidar{common_states::Pellidar, 1e-4, 0.5, 10, pellidar::kRealOutputs, pellidar::kStates,
                    Ref(vek::kFixedParameter, pellidar::param::fileName1), PellidarParameters, PellidarInputs};

struct Outcome {
    bool completed = false;      // every call answered fmi2OK
    std::vector<double> values;  // outputs and states after each step
    std::vector<std::string> problems; // messages with a status other than fmi2OK
    std::string log;
};

// The run in a fresh instance; tableFile, when given, replaces the table file name before initialization.
Outcome RunOnce(const ShortRun& run, const char* tableFile = nullptr) {
    Outcome outcome;
    Instance s(run.model());
    bool ok = s.Setup(run.tolerance, 0.0, run.step * run.steps) == fmi2OK;
    run.parameters(s);
    if (tableFile) ok = ok && s.fmi.fmi2SetString(s.component, &run.tableFile, 1, &tableFile) == fmi2OK;
    run.inputs(s);
    ok = ok && s.Initialize() == fmi2OK;
    for (int k = 0; ok && k < run.steps; ++k) {
        run.inputs(s);
        ok = s.Step(k * run.step, run.step) == fmi2OK;
        for (const std::vector<double>& part : {s.Reals(vek::kContinuousOutput, run.outputs),
                                                s.Reals(vek::kState, run.states)})
            outcome.values.insert(outcome.values.end(), part.begin(), part.end());
    }
    ok = ok && s.fmi.fmi2Terminate(s.component) == fmi2OK;
    outcome.completed = ok;
    for (const LoggedMessage& m : s.log->messages)
        if (m.status != fmi2OK) outcome.problems.push_back(m.message);
    outcome.log = s.log->Text();
    return outcome;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string CurrentDirectory() {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) ? folder : "";
}

// Runs body(thread, repetition) in kThreads threads at once, kRunsPerThread times each, while a watcher
// compares the current directory with where it was before; returns how often the watcher found it moved.
int RunInThreads(const std::function<void(int, int)>& body) {
    const std::string before = CurrentDirectory();
    std::atomic<bool> running{true};
    std::atomic<int> moved{0};
    std::thread watcher([&] {
        while (running.load())
            if (CurrentDirectory() != before) moved.fetch_add(1);
    });
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int r = 0; r < kRunsPerThread; ++r) body(t, r);
        });
    for (std::thread& thread : threads) thread.join();
    running.store(false);
    watcher.join();
    if (CurrentDirectory() != before) moved.fetch_add(1);
    return moved.load();
}

// Each test runs its library alone first, in the main thread, which loads it (the loader keeps libraries in
// function-local objects) before any thread starts.
class InstancesInThreads : public testing::TestWithParam<const ShortRun*> {};

TEST_P(InstancesInThreads, EachRunsAsAloneAndTheCurrentDirectoryStays) {
    const ShortRun& run = *GetParam();
    const Outcome alone = RunOnce(run);
    ASSERT_TRUE(alone.completed) << alone.log;
    ASSERT_TRUE(alone.problems.empty()) << alone.log;
    ASSERT_EQ(alone.values.size(), static_cast<size_t>(run.steps) * (run.outputs + run.states));

    std::vector<std::vector<Outcome>> outcomes(kThreads, std::vector<Outcome>(kRunsPerThread));
    const int moved = RunInThreads([&](int t, int r) {
        outcomes[t][r] = RunOnce(run, t == kFailingThread ? kMissingTable : nullptr);
    });
    EXPECT_EQ(moved, 0) << "the current directory was changed while instances ran";

    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRunsPerThread; ++r) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", run " + std::to_string(r));
            const Outcome& o = outcomes[t][r];
            if (t == kFailingThread) {
                EXPECT_FALSE(o.completed);
                EXPECT_FALSE(o.problems.empty());
                continue;
            }
            EXPECT_TRUE(o.completed) << o.log;
            EXPECT_TRUE(o.problems.empty()) << o.log;
            EXPECT_TRUE(SameBits(o.values, alone.values));
        }
}

INSTANTIATE_TEST_SUITE_P(Libraries, InstancesInThreads, testing::Values(&kCalvorin, &kPellidar),
                         [](const testing::TestParamInfo<const ShortRun*>& info) {
                             return std::string(info.param->model().name);
                         });

// Pellidar's table file named relative to the library's folder (binaries/linux64 of the FMU): found there
// whatever the current directory, when the table is read on entering and on leaving initialization mode, in
// one thread and in eight, with the values that the absolute name and the default name give.
TEST(TableFileNames, ARelativeNameMeansTheLibraryFolderInEveryThread) {
    const std::string relative = "../../resources/thResistanceOilColler1.txt";
    const std::string absolute = std::string(PELLIDAR_RESOURCES_DIR) + "/thResistanceOilColler1.txt";
    ASSERT_NE(access(relative.c_str(), R_OK), 0) << "the test needs a current directory other than the library's";

    const Outcome byDefault = RunOnce(kPellidar);
    ASSERT_TRUE(byDefault.completed) << byDefault.log;
    for (const std::string& name : {absolute, relative}) {
        const Outcome alone = RunOnce(kPellidar, name.c_str());
        EXPECT_TRUE(alone.completed) << name << "\n" << alone.log;
        EXPECT_TRUE(alone.problems.empty()) << name << "\n" << alone.log;
        EXPECT_TRUE(SameBits(alone.values, byDefault.values)) << name;
    }

    std::vector<std::vector<Outcome>> outcomes(kThreads, std::vector<Outcome>(kRunsPerThread));
    const int moved = RunInThreads([&](int t, int r) {
        outcomes[t][r] = RunOnce(kPellidar, t % 2 ? relative.c_str() : absolute.c_str());
    });
    EXPECT_EQ(moved, 0);
    for (int t = 0; t < kThreads; ++t)
        for (const Outcome& o : outcomes[t]) {
            EXPECT_TRUE(o.completed) << o.log;
            EXPECT_TRUE(SameBits(o.values, byDefault.values)) << "thread " << t;
        }
}

} // namespace
} // namespace common_threads
