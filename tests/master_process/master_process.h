// A master process around the five packed model FMUs, as a co-simulation master loads and drives them: each
// library unpacked once into a folder of its own and loaded from there, its demo run's settings and input
// signals prepared once, in the default floating-point environment, before any test changes it, and every risky
// trial run in a forked child, so that an abort, a crash or a block is a failed row instead of a dead test program.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <fenv.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "block_guard.h"
#include "fmu_copies.h"
#include "input_table.h"
#include "scratch_folder.h"

namespace master_process {

// ---------------------------------------------------------------------------------------------------------------
// The demo runs (scripts/run-demo.sh), each cut to a prefix that still passes through its events: Calvorin's
// clutch closing (about 6 s) and shift to second gear (20.5 s), Ruvesk's clutch 2 command (1.5 s).

struct Setting {
    const char* name;
    double value;
};

struct Demo {
    const char* library;
    double stop;
    double step;
    std::vector<Setting> settings; // before fmi2EnterInitializationMode
    const char* inputs;            // input signals below models/, or nullptr
};

inline const std::vector<Demo>& Demos() {
    static const std::vector<Demo> demos = {
        {"Calvorin", 22.0, 0.01, {{"wIn0", 100.0}}, "drivetrain/demo/calvorin_inputs.csv"},
        {"Pellidar", 20.0, 0.5,
         {{"TinENtoCH", 363.15}, {"TinENtoSD", 353.15}, {"TinTStoOC", 358.15}, {"TinAirtoCH", 298.15},
          {"VIdot1OilCooler", 0.000166667}, {"VIdot2OilCooler", 0.000333333}, {"QfGear", 1500.0}, {"QfOil", 800.0},
          {"QfStartDevice", 2500.0}, {"vCaseHousing", 13.8889}},
         nullptr},
        {"Ruvesk", 1.6, 0.01, {}, "plant/demo/ruvesk_inputs.csv"},
        {"Quorrel", 0.5, 0.01, {{"viscosity", 2e-5}, {"pressure", 500.0}, {"w", 300.0}}, nullptr},
        {"Strevon", 1.0, 0.01, {{"w_in", 10.0}, {"tau_ext", -50.0}}, nullptr},
    };
    return demos;
}

inline std::vector<std::string> LibraryNames() {
    std::vector<std::string> names;
    for (const Demo& demo : Demos()) names.push_back(demo.library);
    return names;
}

// Every value a run feeds, computed once in the default floating-point environment, so that the master's own
// arithmetic is the same whatever environment a run is later made in.
struct PreparedDrive {
    std::vector<double> times; // communication points, times[0] = 0
    std::vector<double> sizes; // of the step from times[k]
    std::vector<fmi2ValueReference> settingReals, settingIntegers;
    std::vector<double> settingRealValues;
    std::vector<fmi2Integer> settingIntegerValues;
    std::vector<fmi2ValueReference> realInputs, integerInputs;
    std::vector<std::vector<double>> realValues;         // at each communication point
    std::vector<std::vector<fmi2Integer>> integerValues; // at each communication point
    std::vector<std::vector<double>> slopes;             // over each step; empty when the model holds inputs
    std::vector<fmi2Integer> slopeOrders;
    std::vector<fmi2ValueReference> outputs; // every Real output
    std::vector<std::string> outputNames;
    int Steps() const { return static_cast<int>(sizes.size()); }
};

inline const ScalarVariable& VariableOf(const ModelDescription& model, const std::string& name) {
    const ScalarVariable* variable = findVariable(model, name);
    if (!variable) throw std::runtime_error("no variable " + name + " in " + model.modelIdentifier);
    return *variable;
}

inline PreparedDrive PrepareDrive(const Demo& demo, const ModelDescription& model) {
    PreparedDrive drive;
    const auto steps = static_cast<int>(std::lround(demo.stop / demo.step));
    for (int k = 0; k <= steps; ++k) drive.times.push_back(k * demo.step);
    for (int k = 0; k < steps; ++k) drive.sizes.push_back(drive.times[k + 1] - drive.times[k]);
    for (const Setting& setting : demo.settings) {
        const ScalarVariable& variable = VariableOf(model, setting.name);
        if (variable.type == VariableType::Integer) {
            drive.settingIntegers.push_back(variable.valueReference);
            drive.settingIntegerValues.push_back(static_cast<fmi2Integer>(setting.value));
        } else {
            drive.settingReals.push_back(variable.valueReference);
            drive.settingRealValues.push_back(setting.value);
        }
    }
    drive.realValues.resize(drive.times.size());
    drive.integerValues.resize(drive.times.size());
    if (demo.inputs) {
        const InputTable table = readInputTable(std::filesystem::path(MODELS_DIR) / demo.inputs);
        std::vector<size_t> realColumns, integerColumns;
        for (size_t c = 0; c < table.names.size(); ++c) {
            const ScalarVariable& variable = VariableOf(model, table.names[c]);
            if (variable.type == VariableType::Real) {
                realColumns.push_back(c);
                drive.realInputs.push_back(variable.valueReference);
            } else if (variable.type == VariableType::Integer) {
                integerColumns.push_back(c);
                drive.integerInputs.push_back(variable.valueReference);
            } else {
                throw std::runtime_error("input " + table.names[c] + " is neither Real nor Integer");
            }
        }
        for (size_t k = 0; k < drive.times.size(); ++k) {
            for (size_t c : realColumns) drive.realValues[k].push_back(interpolatedValue(table, c, drive.times[k]));
            for (size_t c : integerColumns)
                drive.integerValues[k].push_back(static_cast<fmi2Integer>(heldValue(table, c, drive.times[k])));
        }
        if (model.canInterpolateInputs) {
            drive.slopeOrders.assign(realColumns.size(), 1);
            for (int k = 0; k < steps; ++k) {
                std::vector<double> slopes;
                for (size_t c : realColumns) slopes.push_back(secantSlope(table, c, drive.times[k], drive.times[k + 1]));
                drive.slopes.push_back(slopes);
            }
        }
    }
    drive.outputs = fmu_copies::RealOutputs(model);
    for (const ScalarVariable& v : model.variables)
        if (v.type == VariableType::Real && v.causality == Causality::Output) drive.outputNames.push_back(v.name);
    return drive;
}

// One library as the master holds it: unpacked, loaded, its model description read and its drive prepared.
struct MasterLibrary {
    std::string name;
    std::unique_ptr<fmu_copies::FmuCopy> copy;
    ModelDescription model;
    PreparedDrive drive;
    std::string resourceUri;
    const Fmi2Library& fmi() const { return copy->fmi; }
};

// The libraries, made on first use in the test program's own process (never in a child) and removed by the
// environment's tear-down. Held on the heap: a child that ends with exit() runs the process's static
// destructors, which must not remove the folders the parent still uses.
struct Libraries {
    ScratchFolder scratch{"master_process"};
    std::map<std::string, std::unique_ptr<MasterLibrary>> loaded;
};

inline Libraries*& LibrariesHeld() {
    static Libraries* held = nullptr;
    return held;
}

inline const MasterLibrary& Library(const std::string& name) {
    Libraries*& libraries = LibrariesHeld();
    if (!libraries) libraries = new Libraries;
    std::unique_ptr<MasterLibrary>& library = libraries->loaded[name];
    if (!library) {
        for (const Demo& demo : Demos()) {
            if (demo.library != name) continue;
            auto made = std::make_unique<MasterLibrary>();
            made->name = name;
            made->copy = std::make_unique<fmu_copies::FmuCopy>(fmu_copies::ModelFmu(name),
                                                               std::filesystem::path(libraries->scratch.path) / name);
            made->model = readModelDescription(made->copy->folder / "modelDescription.xml");
            made->drive = PrepareDrive(demo, made->model);
            made->resourceUri = made->copy->ResourceUri();
            library = std::move(made);
        }
        if (!library) throw std::runtime_error("no demo of " + name);
    }
    return *library;
}

struct LibrariesEnvironment : testing::Environment {
    void TearDown() override {
        delete LibrariesHeld();
        LibrariesHeld() = nullptr;
    }
};

inline testing::Environment* const kLibrariesEnvironment = testing::AddGlobalTestEnvironment(new LibrariesEnvironment);

// ---------------------------------------------------------------------------------------------------------------
// The master's logger, with what it does on a message while armed: the master's own code run inside the
// libraries' frames.

enum class LoggerAction {
    None,
    CancellationPoint, // write() to /dev/null
    EndThread,         // pthread_exit(kThreadEndedByLogger)
    ThrowOwnType,      // throw MasterStop, a type of the master's own
    ThrowStandardType, // throw MasterStopError, derived from std::runtime_error
    RaiseOverflow,     // feraiseexcept(FE_OVERFLOW)
};

inline void PrintTo(LoggerAction action, std::ostream* out) {
    constexpr const char* kNames[] = {"None", "CancellationPoint", "EndThread", "ThrowOwnType", "ThrowStandardType",
                                      "RaiseOverflow"};
    *out << kNames[static_cast<int>(action)];
}

constexpr const char* kStopText = "the master stops this run";

struct MasterStop {
    std::string text;
};

struct MasterStopError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline int kThreadEndedByLoggerMark = 0;
inline void* const kThreadEndedByLogger = &kThreadEndedByLoggerMark;

struct MasterLogger {
    LoggerAction action = LoggerAction::None;
    bool armed = false;              // the action applies while armed; ending actions disarm first
    int devNull = -1;                // for CancellationPoint
    bool inCancellationPoint = false; // stays true when a cancellation ended the thread in the logger's write
    int messages = 0;
    std::string problems; // messages with a status other than fmi2OK; formatted only then (formatting raises flags)
    fmi2CallbackFunctions callbacks{}; // of the instances logging here: kept as long as they live
};

// The status arrives as whatever int the library passed: read as that int before it is compared.
inline int StatusInteger(fmi2Status status) {
    int value;
    memcpy(&value, &status, sizeof value);
    return value;
}

inline void MasterLoggerCallback(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
                                 fmi2String category, fmi2String message, ...) {
    MasterLogger& logger = *static_cast<MasterLogger*>(environment);
    ++logger.messages;
    if (StatusInteger(status) != fmi2OK) {
        char text[4096] = "";
        va_list args;
        va_start(args, message);
        vsnprintf(text, sizeof text, message ? message : "", args);
        va_end(args);
        logger.problems += std::string(instanceName ? instanceName : "") + " [" + (category ? category : "") + ", " +
                           std::to_string(StatusInteger(status)) + "] " + text + "\n";
    }
    if (!logger.armed) return;
    switch (logger.action) {
        case LoggerAction::None: break;
        case LoggerAction::CancellationPoint:
            logger.inCancellationPoint = true;
            if (write(logger.devNull, ".", 1) < 0) logger.problems += "write to /dev/null failed\n";
            logger.inCancellationPoint = false;
            break;
        case LoggerAction::EndThread:
            logger.armed = false;
            pthread_exit(kThreadEndedByLogger);
        case LoggerAction::ThrowOwnType: logger.armed = false; throw MasterStop{kStopText};
        case LoggerAction::ThrowStandardType: logger.armed = false; throw MasterStopError(kStopText);
        case LoggerAction::RaiseOverflow: feraiseexcept(FE_OVERFLOW); break;
    }
}

inline void* AllocateZeroed(size_t count, size_t size) { return calloc(count ? count : 1, size ? size : 1); }

// ---------------------------------------------------------------------------------------------------------------
// A run, call by call. Watch is told the name of each FMI call right before and right after it.

struct Watch {
    std::function<void(std::string_view call)> before;
    std::function<void(std::string_view call)> after;
};

// Runs call between the watch's hooks.
template <typename Call>
fmi2Status Watched(const Watch& watch, std::string_view name, Call&& call) {
    if (watch.before) watch.before(name);
    const fmi2Status status = call();
    if (watch.after) watch.after(name);
    return status;
}

using Trace = std::vector<std::uint64_t>; // every Real output after each step, bit for bit

// "" when status is fmi2OK, else what failed.
inline std::string Failure(fmi2Status status, std::string_view call, const MasterLogger& logger) {
    if (StatusInteger(status) == fmi2OK) return "";
    return std::string(call) + " returned status " + std::to_string(StatusInteger(status)) + "\n" + logger.problems;
}

// fmi2Instantiate with debug logging on (every category), or off; nullptr when it fails.
// An instance whose messages go to a logger of the test's own (`callback`, given the logger as its environment),
// with debug logging; `logger.kept` holds the callbacks for the instance's life.
template <typename OwnLogger>
fmi2Component InstantiateWithOwnLogger(const MasterLibrary& library, const char* instanceName, OwnLogger& logger,
                                       fmi2CallbackLogger callback) {
    logger.kept.callbacks = {callback, AllocateZeroed, free, nullptr, &logger};
    return library.fmi().fmi2Instantiate(instanceName, fmi2CoSimulation, library.model.guid.c_str(),
                                         library.resourceUri.c_str(), &logger.kept.callbacks, fmi2False, fmi2True);
}

inline fmi2Component Instantiate(const MasterLibrary& library, MasterLogger& logger, const char* instanceName,
                                 bool debugLogging, const Watch& watch = {}) {
    logger.callbacks = {MasterLoggerCallback, AllocateZeroed, free, nullptr, &logger};
    const fmi2CallbackFunctions* held = &logger.callbacks;
    fmi2Component c = nullptr;
    Watched(watch, "fmi2Instantiate", [&] {
        c = library.fmi().fmi2Instantiate(instanceName, fmi2CoSimulation,
                                          library.model.guid.c_str(), library.resourceUri.c_str(), held,
                                          fmi2False, debugLogging ? fmi2True : fmi2False);
        return c ? fmi2OK : fmi2Error;
    });
    if (c && debugLogging)
        Watched(watch, "fmi2SetDebugLogging", [&] { return library.fmi().fmi2SetDebugLogging(c, fmi2True, 0, nullptr); });
    return c;
}

inline std::string SetInputs(const MasterLibrary& library, fmi2Component c, int point, const MasterLogger& logger,
                             const Watch& watch) {
    const PreparedDrive& d = library.drive;
    const Fmi2Library& fmi = library.fmi();
    if (!d.realInputs.empty()) {
        const fmi2Status s = Watched(watch, "fmi2SetReal", [&] {
            return fmi.fmi2SetReal(c, d.realInputs.data(), d.realInputs.size(), d.realValues[point].data());
        });
        if (std::string f = Failure(s, "fmi2SetReal of the inputs", logger); !f.empty()) return f;
    }
    if (!d.integerInputs.empty()) {
        const fmi2Status s = Watched(watch, "fmi2SetInteger", [&] {
            return fmi.fmi2SetInteger(c, d.integerInputs.data(), d.integerInputs.size(), d.integerValues[point].data());
        });
        if (std::string f = Failure(s, "fmi2SetInteger of the inputs", logger); !f.empty()) return f;
    }
    return "";
}

// Whether a run ends at the drive's end (its stop time) or goes on past it, open-ended.
enum class RunEnd { AtTheDrivesEnd, OpenEnded };

// Set-up, the demo's settings, initialization with the inputs at time 0; "" when every call answered fmi2OK.
inline std::string Initialize(const MasterLibrary& library, fmi2Component c, const MasterLogger& logger,
                              const Watch& watch = {}, RunEnd end = RunEnd::AtTheDrivesEnd) {
    const PreparedDrive& d = library.drive;
    const Fmi2Library& fmi = library.fmi();
    fmi2Status s = Watched(watch, "fmi2SetupExperiment", [&] {
        return fmi.fmi2SetupExperiment(c, fmi2False, 0.0, d.times.front(),
                                       end == RunEnd::AtTheDrivesEnd ? fmi2True : fmi2False, d.times.back());
    });
    if (std::string f = Failure(s, "fmi2SetupExperiment", logger); !f.empty()) return f;
    if (!d.settingReals.empty()) {
        s = Watched(watch, "fmi2SetReal", [&] {
            return fmi.fmi2SetReal(c, d.settingReals.data(), d.settingReals.size(), d.settingRealValues.data());
        });
        if (std::string f = Failure(s, "fmi2SetReal of the settings", logger); !f.empty()) return f;
    }
    if (!d.settingIntegers.empty()) {
        s = Watched(watch, "fmi2SetInteger", [&] {
            return fmi.fmi2SetInteger(c, d.settingIntegers.data(), d.settingIntegers.size(), d.settingIntegerValues.data());
        });
        if (std::string f = Failure(s, "fmi2SetInteger of the settings", logger); !f.empty()) return f;
    }
    s = Watched(watch, "fmi2EnterInitializationMode", [&] { return fmi.fmi2EnterInitializationMode(c); });
    if (std::string f = Failure(s, "fmi2EnterInitializationMode", logger); !f.empty()) return f;
    if (std::string f = SetInputs(library, c, 0, logger, watch); !f.empty()) return f;
    s = Watched(watch, "fmi2ExitInitializationMode", [&] { return fmi.fmi2ExitInitializationMode(c); });
    return Failure(s, "fmi2ExitInitializationMode", logger);
}

// Communication steps [from, from + count) of the drive, the inputs set before each (with their slopes where the
// model interpolates them), every Real output read after each into trace (when given).
inline std::string Step(const MasterLibrary& library, fmi2Component c, int from, int count, const MasterLogger& logger,
                        const Watch& watch = {}, Trace* trace = nullptr) {
    const PreparedDrive& d = library.drive;
    const Fmi2Library& fmi = library.fmi();
    std::vector<double> values(d.outputs.size());
    for (int k = from; k < from + count && k < d.Steps(); ++k) {
        block_guard::Beat();
        if (std::string f = SetInputs(library, c, k, logger, watch); !f.empty()) return f;
        if (!d.slopes.empty()) {
            const fmi2Status s = Watched(watch, "fmi2SetRealInputDerivatives", [&] {
                return fmi.fmi2SetRealInputDerivatives(c, d.realInputs.data(), d.realInputs.size(), d.slopeOrders.data(),
                                                       d.slopes[k].data());
            });
            if (std::string f = Failure(s, "fmi2SetRealInputDerivatives", logger); !f.empty()) return f;
        }
        fmi2Status s = Watched(watch, "fmi2DoStep", [&] { return fmi.fmi2DoStep(c, d.times[k], d.sizes[k], fmi2True); });
        if (std::string f = Failure(s, "fmi2DoStep at step " + std::to_string(k), logger); !f.empty()) return f;
        s = Watched(watch, "fmi2GetReal", [&] { return fmi.fmi2GetReal(c, d.outputs.data(), d.outputs.size(), values.data()); });
        if (std::string f = Failure(s, "fmi2GetReal", logger); !f.empty()) return f;
        if (trace) {
            const size_t at = trace->size();
            trace->resize(at + values.size());
            memcpy(trace->data() + at, values.data(), values.size() * sizeof(double));
        }
    }
    return "";
}

inline std::string Terminate(const MasterLibrary& library, fmi2Component c, const MasterLogger& logger,
                             const Watch& watch = {}) {
    const fmi2Status s = Watched(watch, "fmi2Terminate", [&] { return library.fmi().fmi2Terminate(c); });
    return Failure(s, "fmi2Terminate", logger);
}

inline void FreeInstance(const MasterLibrary& library, fmi2Component c, const Watch& watch = {}) {
    Watched(watch, "fmi2FreeInstance", [&] {
        library.fmi().fmi2FreeInstance(c);
        return fmi2OK;
    });
}

// A whole run of `steps` steps in a new instance; "" when every call answered fmi2OK.
inline std::string CompleteRun(const MasterLibrary& library, MasterLogger& logger, const char* instanceName,
                               bool debugLogging, int steps, const Watch& watch = {}, Trace* trace = nullptr) {
    fmi2Component c = Instantiate(library, logger, instanceName, debugLogging, watch);
    if (!c) return "fmi2Instantiate failed\n" + logger.problems;
    std::string failed = Initialize(library, c, logger, watch);
    if (failed.empty()) failed = Step(library, c, 0, steps, logger, watch, trace);
    if (failed.empty()) failed = Terminate(library, c, logger, watch);
    FreeInstance(library, c, watch);
    return failed;
}

// Whole runs of `steps` steps one after the other, for ever: a thread of the master's that is always inside calls.
template <int steps>
[[noreturn]] void RunForever(const MasterLibrary& library) {
    MasterLogger logger;
    for (;;) CompleteRun(library, logger, "looping", false, steps);
}

// The delay of trial `trial` of `trials`, spread evenly from `first` to `last`.
inline int SpreadOverTrials(int trial, int trials, int first, int last) {
    return first + trial * (last - first) / (trials - 1);
}

// ---------------------------------------------------------------------------------------------------------------
// The thread's floating-point rounding mode and signal mask, as the master set them.

struct ThreadEnvironment {
    int rounding = FE_TONEAREST;
    sigset_t mask{};
};

inline ThreadEnvironment CurrentThreadEnvironment() {
    ThreadEnvironment now;
    now.rounding = fegetround();
    pthread_sigmask(SIG_BLOCK, nullptr, &now.mask);
    return now;
}

// A master's own: rounding upward or downward, SIGUSR1 and SIGFPE blocked (its signals taken on another thread).
inline ThreadEnvironment MasterThreadEnvironment(int rounding) {
    ThreadEnvironment master;
    master.rounding = rounding;
    sigemptyset(&master.mask);
    sigaddset(&master.mask, SIGUSR1);
    sigaddset(&master.mask, SIGFPE);
    return master;
}

inline void Apply(const ThreadEnvironment& environment) {
    fesetround(environment.rounding);
    pthread_sigmask(SIG_SETMASK, &environment.mask, nullptr);
}

inline const char* RoundingName(int rounding) {
    switch (rounding) {
        case FE_TONEAREST: return "FE_TONEAREST";
        case FE_UPWARD: return "FE_UPWARD";
        case FE_DOWNWARD: return "FE_DOWNWARD";
        case FE_TOWARDZERO: return "FE_TOWARDZERO";
        default: return "an unknown rounding mode";
    }
}

// The C library's own signals (SIGCANCEL among them) are left out: a cancellation that lands in a blocking system
// call unwinds from the C library's signal handler, which leaves its signal blocked on the ending thread.
inline bool MastersSignal(int signal) { return signal < 32 || (signal >= SIGRTMIN && signal <= SIGRTMAX); }

// "" when now is expected, else how it differs.
inline std::string EnvironmentDifference(const ThreadEnvironment& expected, const ThreadEnvironment& now) {
    std::string difference;
    if (now.rounding != expected.rounding)
        difference += std::string("rounding mode ") + RoundingName(now.rounding) + " instead of " +
                      RoundingName(expected.rounding) + "\n";
    for (int s = 1; s < NSIG; ++s)
        if (MastersSignal(s) && sigismember(&now.mask, s) != sigismember(&expected.mask, s))
            difference += std::string("signal ") + std::to_string(s) + (sigismember(&now.mask, s) ? " blocked" : " let through") +
                          " against the master's mask\n";
    return difference;
}

// ---------------------------------------------------------------------------------------------------------------
// Children.

struct ChildEnd {
    int status = 0;      // as waitpid gives it
    std::string report;  // what the child wrote: its failed checks
    std::string blocked; // the guard's verdict where it killed the child's tree
};

inline bool EndedCleanly(const ChildEnd& end) { return WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0; }

inline std::string Describe(const ChildEnd& end) {
    std::string text;
    if (!end.blocked.empty())
        text = "the child was killed, " + end.blocked;
    else if (WIFSIGNALED(end.status))
        text = "the child was ended by signal " + std::to_string(WTERMSIG(end.status)) + " (" + strsignal(WTERMSIG(end.status)) + ")";
    else
        text = "the child exited with " + std::to_string(WEXITSTATUS(end.status));
    return text + (end.report.empty() ? "" : ":\n" + end.report);
}

// Appends what is in the pipe now to text, without waiting.
inline void DrainPipe(int readEnd, std::string& text) {
    char buffer[4096];
    for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
}

// Runs scenario in a forked child under the block guard, with a stall limit of the caller's (InChild's is the
// guard's own). The scenario's loops advance the guard's heartbeat on the child's first thread
// (block_guard::Beat; Step beats at every step), the thread whose time the guard follows, with what it joins,
// waits for a lock of, or waits for as a child. scenario returns its failed checks ("" when all held), which
// reach the parent through a pipe; the child then ends with _exit (0 when all held). A scenario may also end the
// process itself.
template <typename Scenario>
ChildEnd InChildWithin(double stallLimitSeconds, Scenario&& scenario) {
    ChildEnd end;
    int report[2];
    if (pipe(report) != 0) {
        end.status = -1;
        end.report = "no pipe";
        return end;
    }
    const block_guard::Heartbeat heartbeat;
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        block_guard::BeatFromThisThread(heartbeat);
        const std::string problems = scenario();
        for (size_t written = 0; written < problems.size();) {
            const ssize_t n = write(report[1], problems.data() + written, problems.size() - written);
            if (n <= 0) break;
            written += size_t(n);
        }
        _exit(problems.empty() ? 0 : 1);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        end.status = -1;
        end.report = "fork failed";
        return end;
    }
    fcntl(report[0], F_SETFL, O_NONBLOCK);
    const auto drain = [&] { DrainPipe(report[0], end.report); };
    const block_guard::Ending ending = block_guard::WaitGuarded(child, &heartbeat, drain, stallLimitSeconds);
    DrainPipe(report[0], end.report);
    close(report[0]);
    end.status = ending.status;
    end.blocked = ending.blocked;
    if (ending.status == -1) end.report += "waitpid failed";
    return end;
}

template <typename Scenario>
ChildEnd InChild(Scenario&& scenario) {
    return InChildWithin(block_guard::StallLimitSeconds(), std::forward<Scenario>(scenario));
}

// Forks; the child runs `run` (its failures, "" when none) and ends with _exit (0 when nothing failed, its
// failures on stderr). "" when the child exited 0. Called inside InChild's scenario, whose guard watches this
// child too.
template <typename ChildRun>
std::string ForkedChildRun(ChildRun&& run) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const std::string failed = run();
        if (!failed.empty()) fprintf(stderr, "the forked child's run: %s", failed.c_str());
        _exit(failed.empty() ? 0 : 1);
    }
    if (child < 0) return "fork failed\n";
    ChildEnd end;
    if (waitpid(child, &end.status, 0) != child) return "waitpid failed\n";
    return EndedCleanly(end) ? "" : Describe(end) + "\n";
}

// Forks again and again while `going`, each child ending with _exit at once; counts the forks. "" when every child
// exited 0, else the first failure.
inline std::string ForkWhile(const std::atomic<bool>& going, int& forks) {
    while (going) {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        if (child < 0) return "fork failed\n";
        ChildEnd forked;
        if (waitpid(child, &forked.status, 0) != child) return "waitpid failed\n";
        if (!EndedCleanly(forked)) return "a forked child: " + Describe(forked) + "\n";
        ++forks;
    }
    return "";
}

// Loads the model library at path and closes it again, `cycles` times, with no instance, one heartbeat a cycle;
// counts the cycles done. "" when every load succeeded, else the failed load.
inline std::string LoadAndClose(const std::string& path, int cycles, int& done) {
    for (done = 0; done < cycles; ++done) {
        block_guard::Beat();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            return "load " + std::to_string(done) + " failed: " + (error ? error : "?") + "\n";
        }
        dlclose(handle);
    }
    return "";
}

inline std::string ParameterName(const testing::TestParamInfo<std::string>& info) { return info.param; }

// The name of a row of a table whose rows carry their own (`name`).
template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

} // namespace master_process
