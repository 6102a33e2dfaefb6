// Co-simulation of the drive shaft against the closed-form solution of its equations, the estimate of the
// relative acceleration, and instances that must not affect each other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "log_escapes.h"
#include "scratch_folder.h"
#include "stream_inputs.h"
#include "strevon_fixture.h"

using namespace strevon;

namespace {

// The recording file: the counts of evaluated variables and of parameters, the parameter values, then one
// record per communication point (time and the evaluated variables, by value reference); a failure ends it
// with an error record (a marker, then the text, a character to a double). The animation feed's error frame
// is the marker and the text, eight characters to a double.
constexpr std::size_t kEvaluatedCountAt = 0, kParameterCountAt = 1, kParametersAt = 2;
constexpr std::size_t kFrameMarkerAt = 0, kFrameTextAt = 1;

}  // namespace

namespace {

constexpr double kJ = 0.01, kC = 1e4, kD = 1e3;  // inertia, stiffness, damping

// With constant inputs the twist obeys J phi'' + d phi' + c phi = -tau (phi' = w_rel = w_in - w), a
// damped oscillator with two real modes (time constants of about 0.1 s and 10 microseconds).
struct ClosedForm {
    long double s1, s2, phiSteady, a, b, inputSpeed;

    ClosedForm(double inputSpeed, double externalTorque, double initialRelativeSpeed) : inputSpeed(inputSpeed) {
        const long double p = (long double)kD / kJ, q = (long double)kC / kJ;
        s2 = (-p - std::sqrt(p * p - 4 * q)) / 2;  // fast mode
        s1 = q / s2;                               // slow mode, without cancellation
        phiSteady = -(long double)externalTorque / kC;
        a = (initialRelativeSpeed + s2 * phiSteady) / (s1 - s2);
        b = -phiSteady - a;
    }
    double twist(double t) const { return double(phiSteady + a * std::exp(s1 * t) + b * std::exp(s2 * t)); }
    double relativeSpeed(double t) const { return double(s1 * a * std::exp(s1 * t) + s2 * b * std::exp(s2 * t)); }
    double speed(double t) const { return double(inputSpeed - relativeSpeed(t)); }
    double shaftTorque(double t) const { return -(kC * twist(t) + kD * relativeSpeed(t)); }
};

constexpr double kStep = 0.01;
constexpr int kSteps = 500;  // five seconds

}  // namespace

// The tolerance follows from the error control. Each accepted step keeps its estimated local error below
// tol * (|x| + |h x'| + 1e-4) per state, tol = 1e-3. The step size is limited by the stability of the fast
// mode (h of some 3e-5 s), so the slow mode is integrated far more accurately than that; what remains is an
// error in the fast mode, which shows in the speed (the twist moves only by that error / |s2|, about 1e-5 of
// it). At the stability limit the fast mode changes sign from step to step without decaying, so the error
// neither grows nor dies out: it stays within the bound of two consecutive steps, 2 tol (|w| + 1e-4). The
// twist keeps to one step's bound, tol (|phi| + 1e-4); the input angle integrates w + w_rel = w_in exactly
// up to rounding; the torque follows from both as c dphi + d dw.
TEST_F(StrevonTest, CoSimulationFollowsTheClosedFormSolution) {
    const double inputSpeed = 2.0, externalTorque = -5.0;
    fmi2Component c = initialized();
    ASSERT_EQ(setReal(c, kInputSpeed, inputSpeed), fmi2OK);
    ASSERT_EQ(setReal(c, kExternalTorque, externalTorque), fmi2OK);
    const ClosedForm exact(inputSpeed, externalTorque, inputSpeed - 1.0);
    double worstTwist = 0, worstSpeed = 0;
    for (int k = 0; k < kSteps; ++k) {
        ASSERT_EQ(fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True), fmi2OK) << allLogged();
        const double t = (k + 1) * kStep;
        ASSERT_NEAR(real(c, kTime), t, 1e-15);
        const double twistTolerance = 1e-3 * (std::fabs(exact.twist(t)) + 1e-4);
        const double speedTolerance = 2e-3 * (std::fabs(exact.speed(t)) + 1e-4);
        ASSERT_NEAR(real(c, kTwist), exact.twist(t), twistTolerance) << "t = " << t;
        ASSERT_NEAR(real(c, kSpeed), exact.speed(t), speedTolerance) << "t = " << t;
        ASSERT_NEAR(real(c, kInputAngle), inputSpeed * t, 1e-12) << "t = " << t;
        ASSERT_NEAR(real(c, kShaftTorque), exact.shaftTorque(t), kC * twistTolerance + kD * speedTolerance);
        worstTwist = std::max(worstTwist, std::fabs(real(c, kTwist) - exact.twist(t)) / twistTolerance);
        worstSpeed = std::max(worstSpeed, std::fabs(real(c, kSpeed) - exact.speed(t)) / speedTolerance);
    }
    RecordProperty("worstTwistErrorPerTolerance", std::to_string(worstTwist));
    RecordProperty("worstSpeedErrorPerTolerance", std::to_string(worstSpeed));
}

TEST_F(StrevonTest, RelativeAccelerationIsEstimatedFromTheLastCommunicationPoints) {
    fmi2Component c = initialized("shaft", 0.5);
    EXPECT_EQ(real(c, kRelativeAcceleration), 160.23255864700548) << "initialisation keeps the start estimate";
    EXPECT_EQ(real(c, kHistoryTime1), 0.5);
    EXPECT_EQ(real(c, kHistoryTime2), 0.5);
    EXPECT_TRUE(std::signbit(real(c, kShaftTorque)));
    ASSERT_EQ(setReal(c, kInputSpeed, 1.5), fmi2OK);
    EXPECT_EQ(real(c, kRelativeSpeed), 0.5);
    EXPECT_EQ(real(c, kHistoryValue1), 0.0) << "re-evaluation leaves the history alone";
    std::vector<double> t = {real(c, kHistoryTime1)}, y = {real(c, kHistoryValue1)};
    const double steps[] = {0.01, 0.02, 0.005, 0.01};
    for (double h : steps) {
        ASSERT_EQ(fmi.fmi2DoStep(c, t.back(), h, fmi2True), fmi2OK);
        t.push_back(real(c, kTime));
        y.push_back(real(c, kRelativeSpeed));
        const size_t n = t.size() - 1;
        const double h1 = t[n] - t[n - 1];
        double expected;
        if (n == 1) {
            expected = (y[n] - y[n - 1]) / h1;  // two points
        } else {
            // Derivative at t[n] of the parabola through the last three points.
            const double h2 = t[n] - t[n - 2];
            expected = y[n] * (1 / h1 + 1 / h2) - y[n - 1] * h2 / (h1 * (h2 - h1)) + y[n - 2] * h1 / (h2 * (h2 - h1));
        }
        EXPECT_NEAR(real(c, kRelativeAcceleration), expected, 1e-9 * std::fabs(expected)) << "step " << n;
        EXPECT_EQ(real(c, kHistoryTime1), t[n]);
        EXPECT_EQ(real(c, kHistoryValue1), y[n]);
        EXPECT_EQ(real(c, kHistoryTime2), t[n - 1]);
        EXPECT_EQ(real(c, kHistoryValue2), y[n - 1]);
    }
}

TEST_F(StrevonTest, AZeroLengthStepDoesNotStallTheNextOne) {
    fmi2Component direct = initialized("direct");
    fmi2Component withPause = initialized("paused");
    EXPECT_EQ(fmi.fmi2DoStep(withPause, 0.0, 0.0, fmi2True), fmi2OK);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fmi.fmi2DoStep(withPause, k * kStep, kStep, fmi2True), fmi2OK) << allLogged();
        EXPECT_EQ(fmi.fmi2DoStep(direct, k * kStep, kStep, fmi2True), fmi2OK);
        EXPECT_EQ(real(withPause, kSpeed), real(direct, kSpeed));
        EXPECT_EQ(real(withPause, kTwist), real(direct, kTwist));
    }
}

TEST_F(StrevonTest, InstancesOfOneLibraryDoNotAffectEachOther) {
    // Reference runs, each alone.
    auto run = [&](fmi2Component c, double inputSpeed, int from, int to) {
        if (from == 0) {
            EXPECT_EQ(setReal(c, kInputSpeed, inputSpeed), fmi2OK);
        }
        for (int k = from; k < to; ++k) EXPECT_EQ(fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True), fmi2OK);
    };
    fmi2Component aloneA = initialized("aloneA");
    run(aloneA, 2.0, 0, 20);
    fmi2Component aloneB = initialized("aloneB");
    run(aloneB, 0.5, 0, 20);

    fmi2Component a = initialized("a");
    fmi2Component b = initialized("b");
    // A third instance that fails its initialisation and then a step leaves its failure behind.
    fmi2Component failing = instantiate("failing");
    ASSERT_EQ(fmi.fmi2SetupExperiment(failing, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(setReal(failing, kInertia, 0.0), fmi2OK);
    for (int k = 0; k < 20; k += 5) {
        run(a, 2.0, k, k + 5);
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(failing), fmi2OK);
        EXPECT_EQ(readStatus(failing, kSpeed), fmi2Error);
        EXPECT_EQ(fmi.fmi2DoStep(failing, 0.0, -1.0, fmi2True), fmi2Error);
        run(b, 0.5, k, k + 5);
        EXPECT_EQ(setReal(b, kAuxiliaryReal, k), fmi2OK);
    }
    for (RealReference vr : {kSpeed, kTwist, kInputAngle, kShaftTorque, kRelativeAcceleration}) {
        EXPECT_EQ(real(a, vr), real(aloneA, vr)) << vr;
        EXPECT_EQ(real(b, vr), real(aloneB, vr)) << vr;
    }
    // A getter after a change re-evaluates without seeing the other instance's failure.
    ASSERT_EQ(setReal(a, kExternalTorque, 1.0), fmi2OK);
    loggedLines().clear();
    EXPECT_EQ(readStatus(a, kAcceleration), fmi2OK) << allLogged();
    for (const LoggedLine& line : loggedLines()) EXPECT_NE(line.instance, "a") << line.text;
}

TEST_F(StrevonTest, RecordingFileHoldsHeaderAndOneRecordPerStep) {
    const std::string path = std::string(RECORDING_DIR) + "/strevon_recording.bin";
    fmi2Component c = instantiate();
    recordTo(c, path);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.01, 0.01, fmi2True), fmi2OK);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    const std::vector<double> values = readDoubles(path);
    ASSERT_EQ(values.size(), 2u + 3u + 3u * 10u);
    EXPECT_EQ(values[kEvaluatedCountAt], 9.0);
    EXPECT_EQ(values[kParameterCountAt], 3.0);
    EXPECT_EQ(values[kParametersAt], 0.01);
    const std::size_t parameters = 3, recordLength = 1 + 9;
    // A record is the head of the variable vector.
    auto record = [&](std::size_t k) {
        return ConstRealVector{values.data() + kParametersAt + parameters + k * recordLength};
    };
    EXPECT_EQ(record(0)[kTime], 0.0) << "first record at the start time";
    EXPECT_NEAR(record(1)[kTime], 0.01, 1e-15);
    EXPECT_EQ(record(2)[kTime], real(c, kTime));
    EXPECT_EQ(record(2)[kSpeed], real(c, kSpeed));
    std::remove(path.c_str());
}

TEST_F(StrevonTest, FailedInitialisationEndsTheRecordingWithItsErrorRecord) {
    const std::string path = std::string(RECORDING_DIR) + "/strevon_failed_recording.bin";
    fmi2Component c = instantiate();
    recordTo(c, path);
    ASSERT_EQ(setReal(c, kInertia, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2Error);
    const std::string message = "Error at t=0.0000000000000000e+00: index-1 and derivative evaluation failure\n";
    EXPECT_TRUE(logged("error", fmi2Error, "[fmi2EnterInitializationMode]: " + message)) << allLogged();
    EXPECT_TRUE(terminated(c));

    const std::vector<double> values = readDoubles(path);
    ASSERT_EQ(values.size(), 2u + 1u + message.size() + 1u);
    EXPECT_EQ(values[kEvaluatedCountAt], 9.0);
    EXPECT_EQ(values[kParameterCountAt], 3.0);
    const std::size_t errorRecord = kParametersAt;  // initialisation failed before the parameters were written
    EXPECT_EQ(values[errorRecord], -1e10);
    for (size_t k = 0; k < message.size(); ++k) EXPECT_EQ(values[errorRecord + 1 + k], double(message[k]));
    EXPECT_EQ(values.back(), 0.0);
    std::remove(path.c_str());

    // The animation feed hands out the same text, eight characters to a double.
    auto length = videoLength();
    auto data = videoData();
    int n = 0;
    ASSERT_EQ(length(c, &n), fmi2OK);
    ASSERT_EQ(n, int(message.size() / 8 + 2));
    std::vector<double> frame(n);
    ASSERT_EQ(data(c, frame.data()), fmi2OK);
    EXPECT_EQ(frame[kFrameMarkerAt], -1e10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.data() + kFrameTextAt)), message);
}

namespace {

constexpr int kRecordedSteps = 50;
// Two counts, three parameters, then a record (the time and nine evaluated variables) at the end of
// initialization and after each step.
constexpr std::size_t kRecordedBytes = (2 + 3 + (kRecordedSteps + 1) * (1 + 9)) * sizeof(double);

// Reads a descriptor to its end on a thread of its own, so that a writer never waits for a full pipe.
class Drain {
public:
    explicit Drain(int descriptor) : thread_([this, descriptor] {
        char block[4096];
        for (ssize_t count; (count = read(descriptor, block, sizeof block)) != 0;) {
            if (count > 0) bytes_.append(block, static_cast<std::size_t>(count));
            else if (errno != EINTR) break;
        }
    }) {}
    ~Drain() {
        if (thread_.joinable()) thread_.join();
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // Everything read, once the last writer has closed its end.
    std::string bytes() {
        thread_.join();
        return bytes_;
    }

private:
    std::string bytes_;
    std::thread thread_;
};

// Standard output goes to a descriptor for the scope.
class StandardOutputTo {
public:
    explicit StandardOutputTo(int descriptor) : saved_(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)) {
        std::fflush(stdout);
        dup2(descriptor, STDOUT_FILENO);
    }
    ~StandardOutputTo() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int saved_;
};

bool clearNonBlocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

class StrevonRecordingTest : public StrevonTest {
protected:
    // The name set, the set-up, entering and leaving initialization, the steps, the end.
    const std::vector<fmi2Status> allOk = std::vector<fmi2Status>(4 + kRecordedSteps + 1, fmi2OK);

    // A run of kRecordedSteps steps recorded into `name`; afterSetUp runs once the set-up has opened the file.
    // The calls' statuses (no assertion here: standard output may be taken meanwhile).
    std::vector<fmi2Status> recordedRun(const std::string& name, const std::function<void()>& afterSetUp = [] {}) {
        return orderedRun(name, std::nullopt, afterSetUp);
    }

    // The same run with the recording's name given before fmi2SetupExperiment, after it (once afterSetUp ran), or
    // both; none where not given.
    std::vector<fmi2Status> orderedRun(const std::optional<std::string>& beforeSetUp,
                                       const std::optional<std::string>& afterSetUp,
                                       const std::function<void()>& hook = [] {}) {
        fmi2Component c = instantiate();
        std::vector<fmi2Status> statuses;
        if (beforeSetUp) statuses.push_back(giveName(c, *beforeSetUp));
        statuses.push_back(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0));
        hook();
        if (afterSetUp) statuses.push_back(giveName(c, *afterSetUp));
        runFromInitialization(c, statuses);
        statuses.push_back(fmi.fmi2Terminate(c));
        return statuses;
    }

    fmi2Status giveName(fmi2Component c, const std::string& text) {
        const fmi2ValueReference reference = valueReference(strevon::kRecordingFileName);
        const fmi2String value = text.c_str();
        return fmi.fmi2SetString(c, &reference, 1, &value);
    }

    // Initialization and the steps, after the set-up; afterEntering runs once initialization mode is entered.
    void runFromInitialization(fmi2Component c, std::vector<fmi2Status>& statuses,
                               const std::function<void()>& afterEntering = [] {}) {
        statuses.push_back(fmi.fmi2EnterInitializationMode(c));
        afterEntering();
        statuses.push_back(fmi.fmi2ExitInitializationMode(c));
        for (int k = 0; k < kRecordedSteps; ++k) statuses.push_back(fmi.fmi2DoStep(c, k * kStep, kStep, fmi2True));
    }

    static bool allOkIn(const std::vector<fmi2Status>& statuses) {
        return std::all_of(statuses.begin(), statuses.end(), [](fmi2Status s) { return s == fmi2OK; });
    }
};

// A recording file is written as fopen(name, "wb") writes it: a named pipe with a reader, /dev/stdout into a
// pipe and /dev/null take the bytes a regular file gets for the same run, without a word to the master.
TEST_F(StrevonRecordingTest, ARecordingIntoAPipeOrACharacterDeviceIsWhatARegularFileGets) {
    const ScratchFolder scratch("strevon_recording");
    ASSERT_FALSE(scratch.path.empty());
    const std::string regular = scratch.path + "/recording.bin";
    ASSERT_EQ(recordedRun(regular), allOk) << allLogged();
    const std::string regularBytes = stream_inputs::fileText(regular);
    ASSERT_EQ(regularBytes.size(), kRecordedBytes);

    {
        SCOPED_TRACE("a named pipe with a reader");
        const std::string pipe = scratch.path + "/pipe.bin";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        loggedLines().clear();
        std::optional<Drain> drain;
        // Read blocking once the writer is there: a pipe without a writer reads as ended.
        const auto statuses = recordedRun(pipe, [&] {
            if (clearNonBlocking(reader)) drain.emplace(reader);
        });
        ASSERT_TRUE(drain);
        EXPECT_EQ(statuses, allOk);
        EXPECT_TRUE(loggedLines().empty()) << allLogged();
        EXPECT_TRUE(drain->bytes() == regularBytes);
        close(reader);
    }
    {
        SCOPED_TRACE("/dev/stdout into a pipe");
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        loggedLines().clear();
        Drain drain(ends[0]);
        std::vector<fmi2Status> statuses;
        {
            const StandardOutputTo into(ends[1]);
            statuses = recordedRun("/dev/stdout");
        }
        close(ends[1]);
        EXPECT_TRUE(drain.bytes() == regularBytes);
        close(ends[0]);
        EXPECT_EQ(statuses, allOk);
        EXPECT_TRUE(loggedLines().empty()) << allLogged();
    }
    {
        SCOPED_TRACE("/dev/null");
        loggedLines().clear();
        EXPECT_EQ(recordedRun("/dev/null"), allOk);
        EXPECT_TRUE(loggedLines().empty()) << allLogged();
    }
}

// A recording file that cannot be written records nothing, and the run goes on: the set-up answers fmi2OK. A
// named pipe without a reader is never waited for; it and a socket are named in a warning to the master's
// logger, while a file that cannot be opened (a folder among them) is not reported. (A thread cancelled in such
// an open: master_descriptors_test.)
TEST_F(StrevonRecordingTest, ARecordingFileThatCannotBeWrittenRecordsNothing) {
    const ScratchFolder scratch("strevon_recording_kinds");
    ASSERT_FALSE(scratch.path.empty());
    const std::string folder = scratch.path;
    std::filesystem::create_directories(folder + "/a_folder");
    const std::string pipe = folder + "/pipe.bin", hashed = folder + "/pipe#1.bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(hashed.c_str(), 0600), 0);
    ASSERT_TRUE(stream_inputs::bindSocket(folder + "/socket"));
    struct Row {
        const char* name;
        std::string file;
        const char* refusal;  // null: the file cannot be opened, and nothing is said
    };
    const Row rows[] = {
        {"a named pipe without a reader", pipe, "it is a named pipe without a reader"},
        {"a named pipe without a reader, a '#' in its name", hashed, "it is a named pipe without a reader"},
        {"a socket", folder + "/socket", "it is a socket"},
        {"a folder, which cannot be opened for writing", folder + "/a_folder", nullptr},
        {"a file in no folder", folder + "/none/recording.bin", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loggedLines().clear();
        EXPECT_EQ(recordedRun(row.file), allOk);
        const std::string warning = "fmi2SetupExperiment: Not possible to open the recording file \"" +
                                    AsInMessages(row.file) + "\": " + (row.refusal ? row.refusal : "") +
                                    ". Nothing is recorded.";
        if (row.refusal)
            EXPECT_TRUE(logged("warning", fmi2Warning, warning)) << allLogged();
        else
            EXPECT_TRUE(loggedLines().empty()) << allLogged();
    }
    // No writer holds the named pipe: a reader finds it ended, with nothing in it.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    char byte = 0;
    EXPECT_EQ(read(reader, &byte, 1), 0);
    close(reader);
    EXPECT_FALSE(std::filesystem::exists(folder + "/none"));
}

namespace {

// Each of the files, where the recording should be, holds `expected`; where a set-up should have opened it and
// left it so, it is empty; any other is not there.
void expectFiles(const std::vector<std::string>& files, const std::string& recordedIn, const std::string& leftEmpty,
                 const std::string& expected) {
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        if (file == recordedIn)
            EXPECT_TRUE(stream_inputs::fileText(file) == expected);
        else if (file == leftEmpty)
            EXPECT_TRUE(std::filesystem::exists(file) && std::filesystem::file_size(file) == 0);
        else
            EXPECT_FALSE(std::filesystem::exists(file));
    }
}

std::string laterNameWarning(const std::string& name) {
    return "fmi2SetString: The recording file \"" + name +
           "\" is named after fmi2EnterInitializationMode: it takes effect from the next fmi2SetupExperiment.";
}

}  // namespace

// FMI lets a master set a parameter until initialization, and FMPy sets start values after the set-up: a name
// given between fmi2SetupExperiment and fmi2EnterInitializationMode records what the same name given before the
// set-up records, byte for byte, and a file the set-up opened stays as the set-up left it. The same name given
// again opens nothing anew: the file the set-up opened, moved away meanwhile, gets the recording.
TEST_F(StrevonRecordingTest, ANameGivenAfterTheSetUpRecordsAsOneGivenBeforeIt) {
    const ScratchFolder scratch("strevon_recording_named_after_setup");
    ASSERT_FALSE(scratch.path.empty());
    const std::string file = scratch.path + "/recording.bin", other = scratch.path + "/other.bin",
                      moved = scratch.path + "/moved.bin";
    ASSERT_TRUE(allOkIn(recordedRun(file))) << allLogged();
    const std::string expected = stream_inputs::fileText(file);
    ASSERT_EQ(expected.size(), kRecordedBytes);
    struct Row {
        const char* name;
        std::optional<std::string> beforeSetUp;
        std::string afterSetUp;
        bool moveAwayAfterSetUp;
        std::string recordedIn, leftEmpty;
    };
    const Row rows[] = {
        {"no name before the set-up, as FMPy orders its calls", std::nullopt, file, false, file, ""},
        {"another name before the set-up", other, file, false, file, other},
        {"DISABLED after the set-up", file, "DISABLED", false, "", file},
        {"the same name again", file, file, true, moved, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& f : {file, other, moved}) std::filesystem::remove(f);
        loggedLines().clear();
        const auto statuses = orderedRun(row.beforeSetUp, row.afterSetUp, [&] {
            if (row.moveAwayAfterSetUp) std::filesystem::rename(file, moved);
        });
        EXPECT_TRUE(allOkIn(statuses));
        EXPECT_TRUE(loggedLines().empty()) << allLogged();
        expectFiles({file, other, moved}, row.recordedIn, row.leftEmpty, expected);
    }
}

// A name given once initialization has begun takes effect from the next set-up, and a warning says so: the run
// records on into the file named before. After fmi2Reset a new set-up opens the name that stands then, and a name
// given after that set-up is opened by fmi2EnterInitializationMode, as in a new instance.
TEST_F(StrevonRecordingTest, ANameGivenOnceInitializationBeganWaitsForTheNextSetUp) {
    const ScratchFolder scratch("strevon_recording_named_late");
    ASSERT_FALSE(scratch.path.empty());
    const std::string file = scratch.path + "/recording.bin", other = scratch.path + "/other.bin";
    ASSERT_TRUE(allOkIn(recordedRun(file))) << allLogged();
    const std::string expected = stream_inputs::fileText(file);
    std::filesystem::remove(file);

    fmi2Component c = instantiate();
    std::vector<fmi2Status> statuses = {giveName(c, other), fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0)};
    loggedLines().clear();
    fmi2Status lateName = fmi2OK;
    runFromInitialization(c, statuses, [&] { lateName = giveName(c, file); });
    EXPECT_EQ(lateName, fmi2Warning) << "the call answers what it logs";
    EXPECT_TRUE(logged("warning", fmi2Warning, laterNameWarning(file))) << allLogged();
    EXPECT_EQ(loggedLines().size(), 1u) << allLogged();
    statuses.push_back(giveName(c, file));  // the same name again: nothing more to say
    EXPECT_EQ(loggedLines().size(), 1u) << allLogged();
    statuses.push_back(fmi.fmi2Terminate(c));
    expectFiles({file, other}, other, "", expected);

    statuses.push_back(fmi.fmi2Reset(c));
    statuses.push_back(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0));
    runFromInitialization(c, statuses);
    statuses.push_back(fmi.fmi2Terminate(c));
    expectFiles({file}, file, "", expected);

    std::filesystem::remove(other);
    statuses.push_back(fmi.fmi2Reset(c));
    statuses.push_back(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0));
    statuses.push_back(giveName(c, other));
    runFromInitialization(c, statuses);
    statuses.push_back(fmi.fmi2Terminate(c));
    expectFiles({file, other}, other, file, expected);
    EXPECT_TRUE(allOkIn(statuses));
    EXPECT_EQ(loggedLines().size(), 1u) << allLogged();
}

TEST_F(StrevonTest, ModelExchangeInstanceKeepsWhatTheMasterSet) {
    fmi2Component c = instantiate("exchange", fmi2False, fmi2ModelExchange);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(setReal(c, kInputSpeed, 4.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(real(c, kInputSpeed), 4.0) << "set before initialisation";
    EXPECT_EQ(real(c, kExternalTorque), -1.6023255864700545) << "never set: start value";
    EXPECT_EQ(real(c, kRelativeSpeed), 3.0);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK);
}

TEST_F(StrevonTest, RecordingFileFollowsTheNameGivenBeforeSetup) {
    const std::string first = std::string(RECORDING_DIR) + "/strevon_first.bin";
    const std::string second = std::string(RECORDING_DIR) + "/strevon_second.bin";
    std::remove(second.c_str());
    fmi2Component c = instantiate();
    recordTo(c, first);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    const fmi2ValueReference nameReference = valueReference(strevon::kRecordingFileName);
    const fmi2String secondName = second.c_str();
    // Named once initialization began: takes effect at the next set-up only, and the call says so.
    EXPECT_EQ(fmi.fmi2SetString(c, &nameReference, 1, &secondName), fmi2Warning);
    EXPECT_TRUE(logged("warning", fmi2Warning, laterNameWarning(second))) << allLogged();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK);
    // A reset keeps the open file and the pending frame.
    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    int n = 0;
    ASSERT_EQ(videoLength()(c, &n), fmi2OK);
    EXPECT_EQ(n, 10);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    EXPECT_EQ(readDoubles(first).size(), 2u + 3u + 2u * 10u);
    EXPECT_FALSE(std::ifstream(second).good());

    // A second set-up with a name replaces the file it opens; a disabled name opens none.
    recordTo(c, first);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    EXPECT_TRUE(std::ifstream(first).good());
    EXPECT_TRUE(readDoubles(first).empty());
    for (const char* disabled : {"DISABLED", "'DISABLED'"}) {
        std::remove(first.c_str());
        recordTo(c, disabled);
        ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0), fmi2OK);
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
        EXPECT_FALSE(std::ifstream(disabled).good()) << disabled;
    }
    std::remove(first.c_str());
}

// A name the String variable is given is the user's text, and so is every '#' in it: the trace of the variable and
// the warning of a name given too late carry each doubled, so that a master that reads the escapes shows the name as
// it was given. A text longer than any file's name is cut, ending in "...", never in half an escape.
TEST_F(StrevonRecordingTest, AHashInANameComesDoubledInTheMessages) {
    const std::string hashed = "run#1.bin", longest(5000, '#');
    fmi2Component c = instantiate("shaft", fmi2True);
    const fmi2ValueReference reference = valueReference(strevon::kRecordingFileName);
    fmi2String delivered = nullptr;
    loggedLines().clear();
    ASSERT_EQ(giveName(c, hashed), fmi2OK);
    ASSERT_EQ(fmi.fmi2GetString(c, &reference, 1, &delivered), fmi2OK);
    EXPECT_STREQ(delivered, hashed.c_str()) << "the value itself stays as given";
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2SetString: #s30# = 'run##1.bin'")) << allLogged();
    EXPECT_TRUE(logged("log", fmi2OK, "fmi2GetString: #s30# = 'run##1.bin'")) << allLogged();

    std::vector<fmi2Status> statuses = {giveName(c, "DISABLED"), fmi.fmi2SetupExperiment(c, fmi2False, 0, 0, fmi2False, 0)};
    loggedLines().clear();
    fmi2Status lateName = fmi2OK;
    runFromInitialization(c, statuses, [&] { lateName = giveName(c, hashed); });
    EXPECT_EQ(lateName, fmi2Warning);
    EXPECT_TRUE(logged("warning", fmi2Warning, laterNameWarning("run##1.bin"))) << allLogged();

    loggedLines().clear();
    ASSERT_EQ(giveName(c, longest), fmi2Warning);
    const std::string head = "fmi2SetString: #s30# = '", tail = "...'";
    const auto traced = std::find_if(loggedLines().begin(), loggedLines().end(), [&](const LoggedLine& line) {
        return line.text.compare(0, head.size(), head) == 0;
    });
    ASSERT_NE(traced, loggedLines().end()) << allLogged();
    const std::string trace = traced->text;
    ASSERT_TRUE(trace.size() > head.size() + tail.size() &&
                trace.compare(trace.size() - tail.size(), tail.size(), tail) == 0)
        << trace.substr(0, 80);
    const std::string kept = trace.substr(head.size(), trace.size() - head.size() - tail.size());
    EXPECT_EQ(kept.find_first_not_of('#'), std::string::npos);
    EXPECT_EQ(kept.size() % 2, 0u) << "half an escape";
    EXPECT_LT(kept.size(), 2 * longest.size()) << "not cut";
    EXPECT_TRUE(allOkIn(statuses));
}
