// The demo's 60 s drive as a user runs it: fmu_master on Calvorin.fmu, once with the input slopes the master
// hands by default and once with --hold-inputs. The time is the child process's CPU time (user and system),
// so unpacking the archive, loading the library and writing the CSV file count too.
// QORVA_BASELINE_BUILD=<another build folder> runs that build's master and FMU beside ours in the same run.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kDriveSeconds = 60.0;

double ChildrenCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs the command and waits for it; true when it exited with status 0.
bool RunToEnd(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void DemoDrive(benchmark::State& state, const std::string& build, bool hold) {
    std::vector<std::string> command = {build + "/tools/fmu_master/fmu_master", build + "/fmu/Calvorin.fmu",
                                        "--stop", "60", "--step", "0.01", "--inputs", CALVORIN_DEMO_INPUTS,
                                        "--set", "wIn0=100", "--output", "/dev/null"};
    if (hold) command.push_back("--hold-inputs");
    double cpu = 0.0, simulated = 0.0;
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        if (!RunToEnd(command)) {
            state.SkipWithError("fmu_master failed");
            return;
        }
        cpu += ChildrenCpuSeconds() - before;
        simulated += kDriveSeconds;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["simulated_s_per_cpu_s"] = simulated / cpu;
}

void RegisterDrives(const std::string& label, const std::string& build) {
    for (const bool hold : {false, true}) {
        const std::string name = "CalvorinDemoDriveThroughMaster/" + label + (hold ? "/held" : "/slopes");
        benchmark::RegisterBenchmark(name.c_str(), [build, hold](benchmark::State& s) { DemoDrive(s, build, hold); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(hold ? 1 : 5);
    }
}

} // namespace

int main(int argc, char** argv) {
    RegisterDrives("this_build", QORVA_BUILD_DIR);
    if (const char* baseline = std::getenv("QORVA_BASELINE_BUILD")) RegisterDrives("baseline", baseline);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
