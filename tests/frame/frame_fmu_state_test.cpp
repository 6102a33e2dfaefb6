// FMU states of the common runtime: layout and sizes per slave state, restoring and continuing exactly, and
// refusal of bytes that do not fit the instance.
#include <string.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_instance.h"
#include "integrator_block_layout.h"

namespace {

using namespace driver_model;

using Bytes = std::vector<uint8_t>;

// Slave part: 64 + 24 n bytes with n = 1 real input.
constexpr size_t kSlavePart = 88;
// Solver-instance part of the driver model: time 8, states 24, real input 8, integer input 4, real parameters
// 32, integer parameter 4, the string parameter "start" 6, discrete pre reals 16 and integers 12, one zero
// function 54, the reserved word 4 and the counter block of one clock 20.
constexpr size_t kSolverPart = 8 + 24 + 8 + 4 + 32 + 4 + 6 + 16 + 12 + 54 + 4 + 20;
// The runtime's addition to a state taken before initialization: mark 4, experiment 36, settings 60, then the
// values initialization was entered with and the ones its section ran with, each a flag 4 and real parameters
// 32, integer parameter 4, "start" 6, the input's value and derivatives 36 and the integer input 4.
constexpr size_t kValueSet = 32 + 4 + 6 + 3 * (4 + 8) + 4;
constexpr size_t kSetupPart = 4 + 36 + 60 + 2 * (4 + kValueSet);
constexpr size_t kIntegratorBlockAt = kSlavePart + kSolverPart;
// The integrator block of the model's BDF memory with a tolerance vector, three states and one zero function,
// before its linear solver's block: 732 + 88 N + 44 zero functions.
constexpr size_t kIntegratorFields = 732 + 88 * 3 + 44 * 1;
constexpr size_t kStringParameterAt = kSlavePart + 8 + 24 + 8 + 4 + 32 + 4;
constexpr size_t kCounterBlockAt = kSlavePart + kSolverPart - 20;

template <typename T>
T At(const Bytes& bytes, size_t offset) {
    T value{};
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Writes a field of a state as a writer of that value would have: the seal's check made anew, so that the
// reader's checks behind the seal see the value.
template <typename T>
void Put(Bytes& bytes, size_t offset, T value) {
    memcpy(bytes.data() + offset, &value, sizeof value);
    bytes = Resealed(std::move(bytes));
}

std::unique_ptr<DriverInstance> Started(int steps) {
    auto model = std::make_unique<DriverInstance>();
    model->Start();
    model->SetReal(kVrInput, 0.3);
    model->SetDerivative(kVrInput, 1, 0.1);
    for (int k = 0; k < steps; ++k) model->Step(k * 0.125, 0.125);
    return model;
}

// What a run shows after each of its steps, bit for bit.
Bytes Steps(DriverInstance& model, int firstStep, int steps) {
    Bytes seen;
    for (int k = firstStep; k < firstStep + steps; ++k) {
        model.Step(k * 0.125, 0.125);
        const double reals[] = {model.Real(kVrOutputX0), model.Real(Vr(4, 1)), model.Real(kVrInput),
                                model.Real(kVrLastSampleTime)};
        const int ints[] = {model.Integer(kVrGear), model.Integer(kVrSampleCount)};
        seen.insert(seen.end(), reinterpret_cast<const uint8_t*>(reals), reinterpret_cast<const uint8_t*>(reals + 4));
        seen.insert(seen.end(), reinterpret_cast<const uint8_t*>(ints), reinterpret_cast<const uint8_t*>(ints + 2));
    }
    return seen;
}

TEST(FrameFmuState, LayoutAndSizeFollowTheSlaveState) {
    DriverInstance model;
    Bytes bytes = model.State();
    ASSERT_EQ(PersistedEnd(bytes), kSlavePart);
    ASSERT_EQ(bytes.size(), kSlavePart + kSetupPart + kStateSealBytes);
    EXPECT_EQ(At<int32_t>(bytes, 12), 0);
    EXPECT_EQ(At<double>(bytes, 40), -1.123456789);
    EXPECT_EQ(At<int32_t>(bytes, 52), 1);
    ASSERT_EQ(model.SetupWithTolerance(1e-8, 2.0, 3.0), fmi2OK);
    ASSERT_EQ(model.Enter(), fmi2OK);
    bytes = model.State();
    ASSERT_EQ(PersistedEnd(bytes), kIntegratorBlockAt);
    EXPECT_EQ(At<int32_t>(bytes, 12), 1);
    EXPECT_EQ(At<double>(bytes, kSlavePart), 2.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + kStringParameterAt), "start");
    EXPECT_EQ(At<int32_t>(bytes, kCounterBlockAt), 1);
    EXPECT_EQ(At<int32_t>(bytes, kCounterBlockAt + 4), 3);
    ASSERT_EQ(model.Exit(), fmi2OK);
    bytes = model.State();
    EXPECT_EQ(At<int32_t>(bytes, 12), 2);
    EXPECT_GT(PersistedEnd(bytes), kIntegratorBlockAt + kIntegratorFields);
    EXPECT_EQ(model.Step(2.0, 0.5), fmi2OK);
    EXPECT_EQ(At<double>(model.State(), 16), 2.0);
    ASSERT_EQ(model.Terminate(), fmi2OK);
    EXPECT_EQ(PersistedEnd(model.State()), kIntegratorBlockAt);
    model.fmi.fmi2GetDirectionalDerivative(model.component, nullptr, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(model.State().size(), kSlavePart + kSetupPart + kStateSealBytes);
}

TEST(FrameFmuState, RestoringAndContinuingRepeatsTheRunBitForBit) {
    auto model = Started(4);
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(model->fmi.fmi2GetFMUstate(model->component, &state), fmi2OK);
    const Bytes bytes = model->State();
    const Bytes uninterrupted = Steps(*model, 4, 4);
    // Back into the same instance, by the record and by its serialised bytes.
    ASSERT_EQ(model->fmi.fmi2SetFMUstate(model->component, state), fmi2OK);
    EXPECT_EQ(Steps(*model, 4, 4), uninterrupted);
    ASSERT_EQ(model->Restore(bytes), fmi2OK);
    EXPECT_EQ(Steps(*model, 4, 4), uninterrupted);
    // Into another instance of the model, set up the same way but at another point of its run.
    auto other = Started(7);
    ASSERT_EQ(other->Restore(bytes), fmi2OK);
    EXPECT_EQ(Steps(*other, 4, 4), uninterrupted);
    // A second state into the same record reuses it.
    ASSERT_EQ(model->fmi.fmi2GetFMUstate(model->component, &state), fmi2OK);
    size_t size = 0;
    ASSERT_EQ(model->fmi.fmi2SerializedFMUstateSize(model->component, state, &size), fmi2OK);
    EXPECT_EQ(size, model->State().size());
    // A larger buffer takes the state; a smaller one is refused with nothing written.
    std::vector<fmi2Byte> copy(size + 1, 0x5a);
    EXPECT_EQ(model->fmi.fmi2SerializeFMUstate(model->component, state, copy.data(), size + 1), fmi2OK);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + size), model->State());
    EXPECT_EQ(copy[size], 0x5a);
    std::vector<fmi2Byte> shorter(size - 1, 0x5a);
    EXPECT_EQ(model->fmi.fmi2SerializeFMUstate(model->component, state, shorter.data(), size - 1), fmi2Error);
    EXPECT_EQ(shorter, std::vector<fmi2Byte>(size - 1, 0x5a));
    model->fmi.fmi2FreeFMUstate(model->component, &state);
    EXPECT_EQ(state, nullptr);
}

TEST(FrameFmuState, InitializationModeStateBringsBackParametersWithoutEvaluation) {
    DriverInstance model;
    ASSERT_EQ(model.Setup(), fmi2OK);
    ASSERT_EQ(model.Enter(), fmi2OK);
    const Bytes bytes = model.State();
    const fmi2ValueReference label = Vr(7, 0);
    const fmi2String longer = "a much longer label than before";
    ASSERT_EQ(model.fmi.fmi2SetString(model.component, &label, 1, &longer), fmi2OK);
    ASSERT_EQ(model.SetReal(kVrLevel, 0.8), fmi2OK);
    ASSERT_EQ(model.Restore(bytes), fmi2OK);
    fmi2String text = nullptr;
    ASSERT_EQ(model.fmi.fmi2GetString(model.component, &label, 1, &text), fmi2OK);
    EXPECT_STREQ(text, "start");
    EXPECT_EQ(model.State(), bytes);
    EXPECT_EQ(model.Exit(), fmi2OK);
}

TEST(FrameFmuState, StopRequestedStateComesBackAsSuch) {
    DriverInstance stopped;
    ASSERT_EQ(stopped.SetInteger(kVrAction, kActionTerminate), fmi2OK);
    ASSERT_TRUE(stopped.Start());
    for (int k = 0; k < 3; ++k) stopped.Step(k * 0.125, 0.125);
    const Bytes bytes = stopped.State();
    EXPECT_EQ(At<int32_t>(bytes, 12), 6);
    auto model = Started(1);
    ASSERT_EQ(model->Restore(bytes), fmi2OK);
    fmi2Boolean terminated = fmi2False;
    EXPECT_EQ(model->fmi.fmi2GetBooleanStatus(model->component, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2True);
}

TEST(FrameFmuState, BytesThatDoNotFitAreRefusedAndChangeNothing) {
    auto model = Started(3);
    const Bytes good = model->State();
    const size_t end = good.size();
    struct Corruption {
        const char* name;
        void (*apply)(Bytes&);
    };
    const Corruption corruptions[] = {
        {"one byte short", [](Bytes& b) { b.pop_back(); }},
        {"one byte more", [](Bytes& b) { b.push_back(0); }},
        {"slave state out of range", [](Bytes& b) { Put<int32_t>(b, 12, 9); }},
        {"input vector of another length", [](Bytes& b) { Put<int32_t>(b, 52, 2); }},
        {"counter block of another model", [](Bytes& b) { Put<int32_t>(b, kCounterBlockAt, 2); }},
        {"counters of another width", [](Bytes& b) { Put<int32_t>(b, kCounterBlockAt + 4, 4); }},
        {"integrator of another method", [](Bytes& b) { Put<int32_t>(b, kIntegratorBlockAt + 8, 7); }},
        {"time grid position damaged", [](Bytes& b) { Put<int32_t>(b, PersistedEnd(b) + 4 + 36, 5); }},
        {"stopped slave without a solver part", [](Bytes& b) { b.resize(kSlavePart); }},
    };
    for (const Corruption& c : corruptions) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.apply(bad);
        model->log->Clear();
        EXPECT_EQ(model->Restore(bad), fmi2Error);
        EXPECT_EQ(model->log->Count("was not restored"), 1u);
        EXPECT_EQ(model->State(), good);
    }
    EXPECT_EQ(end, good.size());
    EXPECT_EQ(model->fmi.fmi2SetFMUstate(model->component, nullptr), fmi2Error);
    // A string that runs to the end of the bytes.
    DriverInstance initializing;
    ASSERT_EQ(initializing.Setup(), fmi2OK);
    ASSERT_EQ(initializing.Enter(), fmi2OK);
    const Bytes before = initializing.State();
    Bytes unterminated = before;
    for (size_t i = kStringParameterAt; i < unterminated.size(); ++i) unterminated[i] = 'x';
    EXPECT_EQ(initializing.Restore(unterminated), fmi2Error);
    EXPECT_EQ(initializing.State(), before);
    // The settings come with a stepping state: an instance set up another way (Adams instead of BDF, another
    // tolerance) takes it and goes on as the instance that took it.
    DriverInstance adams;
    ASSERT_EQ(adams.SetInteger(kVrMode, 0), fmi2OK);
    ASSERT_EQ(adams.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(adams.Enter(), fmi2OK);
    EXPECT_EQ(adams.Restore(good), fmi2OK) << adams.log->Text();
    EXPECT_EQ(Steps(adams, 3, 2), Steps(*model, 3, 2));
}

// A state of a running instance goes into an instance of the model in any state FMI allows: the instance builds
// its run the way the master's calls would (set up the same way) and goes on exactly like the one the state was
// taken from.
TEST(FrameFmuState, ARunningStateGoesIntoAnInstanceInAnyState) {
    auto source = Started(4);
    const Bytes bytes = source->State();
    const Bytes uninterrupted = Steps(*source, 4, 4);
    struct Receiver {
        const char* name;
        void (*prepare)(DriverInstance&);
    };
    const Receiver receivers[] = {
        {"instantiated", [](DriverInstance& m) { ASSERT_EQ(m.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK); }},
        {"in initialization mode",
         [](DriverInstance& m) {
             ASSERT_EQ(m.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
             ASSERT_EQ(m.Enter(), fmi2OK);
         }},
        {"terminated",
         [](DriverInstance& m) {
             ASSERT_TRUE(m.Start());
             ASSERT_EQ(m.Step(0.0, 0.125), fmi2OK);
             ASSERT_EQ(m.Terminate(), fmi2OK);
         }},
        {"failed",
         [](DriverInstance& m) {
             ASSERT_TRUE(m.Start());
             ASSERT_EQ(m.Step(0.5, 0.125), fmi2Error);
         }},
        {"running elsewhere", [](DriverInstance& m) { ASSERT_TRUE(m.Start()); }},
    };
    for (const Receiver& r : receivers) {
        SCOPED_TRACE(r.name);
        DriverInstance model;
        r.prepare(model);
        ASSERT_EQ(model.Restore(bytes), fmi2OK) << model.log->Text();
        EXPECT_EQ(Steps(model, 4, 4), uninterrupted);
    }
    // An initialization-mode state into a fresh instance: it enters initialization and can leave it.
    DriverInstance initializing;
    ASSERT_EQ(initializing.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(initializing.Enter(), fmi2OK);
    const Bytes entered = initializing.State();
    DriverInstance fresh;
    ASSERT_EQ(fresh.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(fresh.Restore(entered), fmi2OK);
    EXPECT_EQ(fresh.State(), entered);
    ASSERT_EQ(fresh.Exit(), fmi2OK);
    ASSERT_EQ(initializing.Exit(), fmi2OK);
    EXPECT_EQ(fresh.State(), initializing.State());
}

// Every state an instance hands out is its own to free: with its record overwritten, or left live until the
// instance goes. A pointer it never handed out is neither freed nor written.
TEST(FrameFmuState, AnInstanceFreesExactlyTheStatesItHandedOut) {
    auto model = Started(2);
    fmi2FMUstate taken = nullptr, deserialized = nullptr, leftOver = nullptr;
    ASSERT_EQ(model->fmi.fmi2GetFMUstate(model->component, &taken), fmi2OK);
    const Bytes bytes = model->State();
    ASSERT_EQ(model->fmi.fmi2DeSerializeFMUstate(model->component, reinterpret_cast<const fmi2Byte*>(bytes.data()),
                                                 bytes.size(), &deserialized),
              fmi2OK);
    ASSERT_EQ(model->fmi.fmi2GetFMUstate(model->component, &leftOver), fmi2OK);
    // The master overwrites the first bytes of both records: they are freed all the same (ASan sees the rest).
    for (fmi2FMUstate state : {taken, deserialized}) memset(state, 0x5a, 16);
    EXPECT_EQ(model->fmi.fmi2SetFMUstate(model->component, taken), fmi2OK);
    EXPECT_EQ(model->fmi.fmi2FreeFMUstate(model->component, &taken), fmi2OK);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(model->fmi.fmi2FreeFMUstate(model->component, &deserialized), fmi2OK);
    // A block that is not a state of this instance.
    std::vector<uint8_t> notOurs(64, 0xab);
    fmi2FMUstate stranger = notOurs.data();
    model->log->Clear();
    EXPECT_EQ(model->fmi.fmi2FreeFMUstate(model->component, &stranger), fmi2Warning);
    EXPECT_EQ(stranger, static_cast<fmi2FMUstate>(notOurs.data()));
    EXPECT_TRUE(model->log->Has("not handed out by this instance"));
    ASSERT_EQ(model->fmi.fmi2GetFMUstate(model->component, &stranger), fmi2OK);
    EXPECT_NE(stranger, static_cast<fmi2FMUstate>(notOurs.data()));
    EXPECT_EQ(notOurs, std::vector<uint8_t>(64, 0xab));
    // A state of another instance is restored, but freed only by its own.
    DriverInstance other;
    ASSERT_TRUE(other.Start());
    EXPECT_EQ(other.fmi.fmi2SetFMUstate(other.component, leftOver), fmi2OK);
    EXPECT_EQ(other.fmi.fmi2FreeFMUstate(other.component, &leftOver), fmi2Warning);
    // leftOver and stranger are still live: fmi2FreeInstance frees them (the leak check sees it).
}

// A communication step too short to move the time changes nothing, at any start time and also right after a
// restored state: the run goes on exactly as without it.
TEST(FrameFmuState, ZeroLengthStepsChangeNothing) {
    for (double start : {4.4, 1e6, 0.03}) {
        SCOPED_TRACE(start);
        auto run = [&](bool withZeroSteps, bool restored) {
            DriverInstance model;
            EXPECT_TRUE(model.Start(start, start + 1.0));
            if (restored) {
                EXPECT_EQ(model.Restore(model.State()), fmi2OK);
            }
            Bytes seen;
            double t = start;
            for (int k = 0; k < 4; ++k) {
                if (withZeroSteps) {
                    EXPECT_EQ(t + 1e-20, t);
                    const Bytes before = model.State();
                    EXPECT_EQ(model.Step(t, 1e-20), fmi2OK);
                    EXPECT_EQ(model.State(), before);
                }
                EXPECT_EQ(model.Step(t, 0.125), fmi2OK) << model.log->Text();
                t += 0.125;
                const double x = model.Real(kVrOutputX0);
                seen.insert(seen.end(), reinterpret_cast<const uint8_t*>(&x), reinterpret_cast<const uint8_t*>(&x + 1));
            }
            return seen;
        };
        const Bytes plain = run(false, false);
        EXPECT_EQ(run(true, false), plain);
        EXPECT_EQ(run(true, true), plain);
    }
}

// The ring positions and flags of a history buffer index the ring when delays read it: a state whose
// positions lie outside the ring, or whose flags are not 0 or 1, is refused with nothing changed.
TEST(FrameFmuState, HistoryBufferPositionsOutsideTheRingAreRefused) {
    TestInstance instance("history");
    auto take = [&] { return FmuStateBytes(instance.fmi, instance.component); };
    auto restore = [&](const Bytes& bytes) { return RestoreFmuStateBytes(instance.fmi, instance.component, bytes); };
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    const Bytes good = take();
    // In initialization mode the solver part ends with the last buffer's markers and flags, the reserved word
    // and the counter block of a model without sample clocks (8 bytes); the runtime's addition follows.
    ASSERT_GT(PersistedEnd(good), 40u);
    const size_t pending = PersistedEnd(good) - 8 - 4 - 4, committed = pending - 4, markerB = pending - 8;
    EXPECT_EQ(restore(good), fmi2OK);
    for (const auto& [at, value] : {std::pair{pending, 2}, std::pair{committed, -1}, std::pair{markerB, 1 << 20}}) {
        Bytes bad = good;
        Put<int32_t>(bad, at, value);
        EXPECT_EQ(restore(bad), fmi2Error) << at;
        EXPECT_EQ(take(), good) << at;
    }
}

} // namespace


// Damaged fields of the integrator block (every size intact) are refused with the instance unchanged; a state
// accepted with an extreme but valid setting never makes the next step run without end.
TEST(FrameFmuState, IntegratorFieldsOutOfTheirRangeAreRefused) {
    using namespace integrator_block;
    constexpr size_t n = 3;
    DriverInstance entering;
    ASSERT_EQ(entering.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
    ASSERT_EQ(entering.Enter(), fmi2OK);
    const size_t block = PersistedEnd(entering.State()); // the running state adds the integrator block here
    auto model = Started(3);
    const Bytes good = model->State();
    ASSERT_GT(good.size(), block + Workspace(n) + 16);
    // The offsets land on the fields: the Newton coefficient's default, BDF orders within 1..5, the step bounds.
    EXPECT_EQ(At<double>(good, block + Newton(n) + 48), 0.1);
    EXPECT_EQ(At<int32_t>(good, block + Limits(n) + 4), 5);
    EXPECT_EQ(At<int32_t>(good, block + Orders(n) + 16), At<int32_t>(good, block + Orders(n)) + 1);
    EXPECT_EQ(At<double>(good, block + Bounds(n) + 8), 1.0 / 0.01);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Field {
        const char* name;
        size_t offset;
        bool isInteger;
        double value;
    };
    const Field fields[] = {
        {"order 0", Orders(n), true, 0},
        {"order above the maximum", Orders(n), true, 6},
        {"next order INT_MAX", Orders(n) + 8, true, INT_MAX},
        {"order-change wait INT_MIN", Orders(n) + 12, true, INT_MIN},
        {"maximum order 0", Limits(n) + 4, true, 0},
        {"Newton iterations negative", Limits(n), true, -1},
        {"corrector iterations 0", Limits(n) + 12, true, 0},
        {"steps taken negative", Counters(n), true, -5},
        {"workspace count INT_MAX", Workspace(n) + 8, true, INT_MAX},
        {"integer workspace count changed", Workspace(n) + 4, true, 7},
        {"last order INT_MAX", Workspace(n) + 16, true, INT_MAX},
        {"unit roundoff changed", 0, false, 1e-3},
        {"relative tolerance negative", 20, false, -1e-6},
        {"absolute tolerance NaN", 32, false, nan},
        {"history value infinite", 28 + Vector(n) + 4, false, inf},
        {"step NaN", Steps(n) + 8, false, nan},
        {"time infinite", Steps(n) + 48, false, inf},
        {"Newton coefficient 0", Newton(n) + 48, false, 0.0},
        {"Newton coefficient negative", Newton(n) + 48, false, -0.1},
        {"Newton coefficient 1e-300", Newton(n) + 48, false, 1e-300},
        {"corrector iterations 2^25", Limits(n) + 12, true, 1 << 25},
        {"convergence failures INT_MAX", Limits(n) + 24, true, INT_MAX},
        {"minimum step above the maximum", Bounds(n), false, 1e3},
        {"maximum step inverse negative", Bounds(n) + 8, false, -1.0},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        Bytes bad = good;
        if (f.isInteger)
            Put<int32_t>(bad, block + f.offset, static_cast<int32_t>(f.value));
        else
            Put<double>(bad, block + f.offset, f.value);
        ASSERT_NE(bad, good);
        model->log->Clear();
        EXPECT_EQ(model->Restore(bad), fmi2Error);
        EXPECT_EQ(model->log->Count("was not restored"), 1u);
        EXPECT_EQ(model->State(), good);
        // A fresh instance refuses it as well, and stays as it was.
        DriverInstance fresh;
        ASSERT_EQ(fresh.SetupWithTolerance(1e-8, 0.0, 1.0), fmi2OK);
        const Bytes before = fresh.State();
        EXPECT_EQ(fresh.Restore(bad), fmi2Error);
        EXPECT_EQ(fresh.State(), before);
    }
}
