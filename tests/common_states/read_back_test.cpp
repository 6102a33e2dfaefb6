// What a master reads right after fmi2SetFMUstate is, bit for bit, what the instance that took the state read
// right after fmi2GetFMUstate: every Real, Integer, Boolean and String variable of Calvorin, at points of its
// demo drive (inputs held over 0.01 s steps) where the nonlinear block of its slipping clutch is being solved,
// in the instance that took the state after it ran on, in a fresh instance and in a new process.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "demo_drive.h"
#include "scratch_folder.h"

namespace common_states {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Type { Real, Integer, Boolean, String };

// A category of value references and how many variables it has, read as one type.
struct Readable {
    Type type;
    uint32_t category;
    unsigned count;
};

constexpr unsigned kRealSettings = 4, kIntegerSettings = 2;

const Readable kCalvorinReadable[] = {
    {Type::Real, vek::kLocalReal, calvorin::kRealVariables},
    {Type::Real, vek::kContinuousInput, calvorin::kRealInputs},
    {Type::Real, vek::kContinuousOutput, calvorin::kRealOutputs},
    {Type::Real, vek::kFixedParameter, calvorin::kRealParams},
    {Type::Real, vek::kState, calvorin::kStates},
    {Type::Real, vek::kDerivative, calvorin::kStates},
    {Type::Real, vek::kSolverSetting, kRealSettings},
    {Type::Integer, vek::kDiscreteState, calvorin::kDiscreteInts},
    {Type::Integer, vek::kDiscreteInput, calvorin::kIntInputs},
    {Type::Integer, vek::kFixedParameter, calvorin::kIntParams},
    {Type::Integer, vek::kDiscreteLocal, calvorin::kIntVariables},
    {Type::Integer, vek::kSolverSetting, kIntegerSettings},
    {Type::Boolean, vek::kDiscreteState, calvorin::kDiscreteInts},
    {Type::Boolean, vek::kDiscreteInput, calvorin::kIntInputs},
    {Type::Boolean, vek::kDiscreteLocal, calvorin::kIntVariables},
    {Type::String, vek::kFixedParameter, calvorin::kStringParams},
    {Type::String, vek::kDiscreteLocal, calvorin::kStringVariables},
};

const char* const kTypeNames[] = {"Real", "Integer", "Boolean", "String"};

// One variable as read: its type, category and index, the call's status and the value's exact bits (a text as
// it stands).
template <typename T>
std::string Entry(const Readable& r, unsigned index, fmi2Status status, const T& value) {
    std::ostringstream entry;
    entry << kTypeNames[static_cast<int>(r.type)] << " " << r.category << ":" << index << " status " << status << " ";
    if constexpr (std::is_same_v<T, std::string>) {
        entry << "\"" << value << "\"";
    } else {
        uint64_t bits = 0;
        memcpy(&bits, &value, sizeof value);
        entry << std::hex << bits;
    }
    return entry.str();
}

using Readout = std::vector<std::string>;

// Every variable a master can read, in the order of the table.
Readout ReadAll(Instance& s) {
    Readout out;
    for (const Readable& r : kCalvorinReadable)
        for (unsigned k = 0; k < r.count; ++k) {
            const fmi2ValueReference vr = vek::EncodeValueReferenceAt(r.category, k); // the whole vector
            switch (r.type) {
            case Type::Real: {
                fmi2Real value = 0.0;
                const fmi2Status status = s.fmi.fmi2GetReal(s.component, &vr, 1, &value);
                out.push_back(Entry(r, k, status, value));
                break;
            }
            case Type::Integer:
            case Type::Boolean: {
                fmi2Integer value = 0;
                const fmi2Status status = r.type == Type::Integer ? s.fmi.fmi2GetInteger(s.component, &vr, 1, &value)
                                                                  : s.fmi.fmi2GetBoolean(s.component, &vr, 1, &value);
                out.push_back(Entry(r, k, status, value));
                break;
            }
            case Type::String: {
                fmi2String text = nullptr;
                const fmi2Status status = s.fmi.fmi2GetString(s.component, &vr, 1, &text);
                out.push_back(Entry(r, k, status, std::string(text ? text : "(null)")));
                break;
            }
            }
        }
    return out;
}

// The first variable two readouts differ in ("" when they are equal).
std::string FirstDifferentVariable(const Readout& a, const Readout& b) {
    if (a == b) return "";
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    if (k == a.size() || k == b.size()) return "readouts of " + std::to_string(a.size()) + " and " +
                                               std::to_string(b.size()) + " variables";
    return a[k] + " against " + b[k];
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteReadout(const std::string& path, const Readout& readout) {
    std::ofstream out(path);
    for (const std::string& entry : readout) out << entry << "\n";
}

Readout ReadoutFile(const std::string& path) {
    std::ifstream in(path);
    Readout readout;
    for (std::string entry; std::getline(in, entry);) readout.push_back(entry);
    return readout;
}

constexpr const char* kStateFileVariable = "QORVA_READ_BACK_STATE";
constexpr const char* kReadoutFileVariable = "QORVA_READ_BACK_READOUT";
constexpr const char* kNewProcessTest = "StateReadBack.DISABLED_AfterARestoreInANewProcess";

// The readout of a fresh instance of a new process (this test program run again for its one test below) that
// took the state; empty when that run failed, with what it printed in printed.
Readout ReadoutInANewProcess(const Bytes& state, std::string& printed) {
    ScratchFolder folder("read-back");
    const std::string stateFile = folder.path + "/state", readoutFile = folder.path + "/readout";
    const std::string outputFile = folder.path + "/output";
    WriteFile(stateFile, state);
    const pid_t child = fork();
    if (child == 0) {
        setenv(kStateFileVariable, stateFile.c_str(), 1);
        setenv(kReadoutFileVariable, readoutFile.c_str(), 1);
        if (!freopen(outputFile.c_str(), "w", stdout)) _exit(126);
        const std::string filter = std::string("--gtest_filter=") + kNewProcessTest;
        char* const argv[] = {const_cast<char*>("read_back"), const_cast<char*>(filter.c_str()),
                              const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = -1;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
    if (!ended || WEXITSTATUS(status) != 0) {
        const Bytes output = FileBytes(outputFile);
        printed.assign(output.begin(), output.end());
        return {};
    }
    return ReadoutFile(readoutFile);
}

// The drive's steps before the points where the states are taken: the clutch slipping at 12.5 s and at 31.7 s.
constexpr double kReadBackStep = 0.01;
constexpr int kReadBackPoints[] = {1250, 3170};
constexpr int kReadBackRunOn = 25;

TEST(StateReadBack, AfterARestoreEveryVariableReadsAsTheTakingInstanceReadIt) {
    const Drive demo{"Calvorin demo drive, inputs held over 0.01 s steps", Calvorin, kReadBackStep,
                     calvorin::kRealOutputs, calvorin::kStates, CalvorinDemoParameters, CalvorinDemoInputs};
    Instance taker(Calvorin());
    Start(demo, taker);
    int at = 0;
    for (int point : kReadBackPoints) {
        SCOPED_TRACE(testing::Message() << "state at " << point * kReadBackStep << " s");
        DriveSteps(demo, taker, at, point - at);
        at = point;
        fmi2FMUstate taken = nullptr;
        ASSERT_EQ(taker.fmi.fmi2GetFMUstate(taker.component, &taken), fmi2OK);
        const Bytes state = taker.State();
        const Readout expected = ReadAll(taker);
        // The same instance, after it ran on.
        DriveSteps(demo, taker, point, kReadBackRunOn);
        ASSERT_EQ(taker.fmi.fmi2SetFMUstate(taker.component, taken), fmi2OK) << taker.log->Text();
        EXPECT_EQ(FirstDifferentVariable(ReadAll(taker), expected), "") << "the instance that took it";
        taker.fmi.fmi2FreeFMUstate(taker.component, &taken);
        // A fresh instance of this process.
        Instance fresh(Calvorin());
        ASSERT_EQ(fresh.Restore(state), fmi2OK) << fresh.log->Text();
        EXPECT_EQ(FirstDifferentVariable(ReadAll(fresh), expected), "") << "a fresh instance";
        // A fresh instance of a new process.
        std::string printed;
        const Readout readout = ReadoutInANewProcess(state, printed);
        ASSERT_FALSE(readout.empty()) << "the new process failed:\n" << printed;
        EXPECT_EQ(FirstDifferentVariable(readout, expected), "") << "a new process";
    }
}

// The new process's side of the test above: it runs only when that test starts it.
TEST(StateReadBack, DISABLED_AfterARestoreInANewProcess) {
    const char* stateFile = getenv(kStateFileVariable);
    const char* readoutFile = getenv(kReadoutFileVariable);
    if (!stateFile || !readoutFile) GTEST_SKIP() << "started by the test above only";
    Instance fresh(Calvorin());
    ASSERT_EQ(fresh.Restore(FileBytes(stateFile)), fmi2OK) << fresh.log->Text();
    WriteReadout(readoutFile, ReadAll(fresh));
}

} // namespace
} // namespace common_states
