// A state in the persisted layout alone, as stored files hold it, written here field by field from the layout
// tables of the FMU state (slave part, solver-instance part, integrator block) and not by the runtime's own
// serialization: the runtime's state follows those tables byte for byte up to its own addition, and the
// written state goes into an instance built the same way and continues the run, while an instance that is not
// refuses it with its reason. A state of earlier builds, whose integrator block ended with the driver's grid
// position, goes in as well, and so do the states of the build before the seal, whose addition closed with its
// size and a mark of its own.
#include <string.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "demo_drive.h"

namespace common_states {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the fields of a state in the order of the tables and writes each again from its value; a field whose
// name is among the overrides is written with the given value instead. Structure fields (lengths, counts) are
// checked against what the tables say they hold.
struct LayoutWriter {
    const Bytes& in;
    std::map<std::string, double> overrides;
    Bytes out;
    size_t at = 0;
    bool ok = true;

    template <typename T>
    T Take() {
        T value{};
        if (at + sizeof value > in.size()) {
            ok = false;
            return value;
        }
        memcpy(&value, in.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    template <typename T>
    void Put(T value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof value);
    }
    template <typename T>
    void Fields(const std::string& name, size_t count) {
        for (size_t k = 0; k < count; ++k) {
            T value = Take<T>();
            const auto o = overrides.find(name + "[" + std::to_string(k) + "]");
            if (o != overrides.end()) value = static_cast<T>(o->second);
            Put(value);
        }
    }
    void Ints(const std::string& name, size_t count = 1) { Fields<int32_t>(name, count); }
    void Doubles(const std::string& name, size_t count = 1) { Fields<double>(name, count); }
    // A stored int32 that the tables fix.
    void Fixed(int32_t expected) {
        const int32_t value = Take<int32_t>();
        if (value != expected) ok = false;
        Put(value);
    }
    // A vector block: int32 length n, then n doubles.
    void Vector(const std::string& name, int32_t n) {
        Fixed(n);
        Doubles(name, static_cast<size_t>(n));
    }
    void Text() {
        do {
            if (at >= in.size()) {
                ok = false;
                return;
            }
            out.push_back(in[at]);
        } while (in[at++] != 0);
    }
    // Bytes whose inner layout the tables leave to the implementation, taken as they are.
    void Opaque(size_t bytes) {
        if (at + bytes > in.size()) {
            ok = false;
            return;
        }
        out.insert(out.end(), in.begin() + at, in.begin() + at + bytes);
        at += bytes;
    }
};

// Pellidar's counts: 4 states, 10 real inputs, 82 real parameters and 2 string parameters; no kept reals,
// integer or string inputs, integer parameters, discrete values, zero functions, slot arrays, history buffers
// or sample clocks.
constexpr int32_t kStates = 4, kRealInputs = 10, kRealParams = 82, kStringParams = 2;
constexpr int32_t kBdf = 2, kToleranceVector = 2, kBdfHistory = 6, kLimbs = 3;

void SlavePart(LayoutWriter& w) {
    w.Ints("flags", 3);
    w.Ints("state");
    w.Doubles("times", 4); // communication point, end, step size, last extrapolation time
    w.Ints("extrapolationValid");
    w.Vector("inputValues", kRealInputs);
    w.Vector("inputFirstDerivatives", kRealInputs);
    w.Vector("inputSecondDerivatives", kRealInputs);
}

void SolverInstancePart(LayoutWriter& w) {
    w.Doubles("time");
    w.Doubles("x", kStates);
    w.Doubles("realInputs", kRealInputs);
    w.Doubles("realParams", kRealParams);
    for (int32_t k = 0; k < kStringParams; ++k) w.Text();
    w.Ints("reserved");
    w.Fixed(0); // sample clocks
    w.Fixed(kLimbs);
}

// The integrator block up to its linear solver's block: a BDF memory with a tolerance vector, no zero
// functions.
void IntegratorFields(LayoutWriter& w) {
    const int32_t n = kStates, nrt = 0;
    w.Doubles("uround");
    w.Fixed(kBdf);
    w.Ints("iter");
    w.Fixed(kToleranceVector);
    w.Doubles("reltol");
    w.Vector("Vabstol", n);
    for (int k = 0; k < kBdfHistory; ++k) w.Vector("zn" + std::to_string(k), n);
    for (const char* v : {"ewt", "acor", "tempv", "ftemp"}) w.Vector(v, n);
    w.Ints("tstopset, istop", 2);
    w.Doubles("tstop");
    w.Ints("q, qprime, next_q, qwait, L", 5);
    w.Doubles("hin .. tretlast", 8);
    w.Doubles("tau", kBdfHistory + 1);
    w.Doubles("tq", 6);
    w.Doubles("l", kBdfHistory);
    w.Doubles("rl1 .. nlscoef", 7);
    w.Ints("mnewt .. maxncf", 7);
    w.Doubles("hmin, hmax_inv, etamax", 3);
    w.Ints("nst .. nhnil", 7);
    w.Doubles("etaqm1, etaq, etaqp1", 3);
    w.Ints("lrw1, liw1, lrw, liw", 4);
    w.Ints("qu, nstlp", 2);
    w.Doubles("h0u, hu, saved_tq5", 3);
    w.Ints("jcur");
    w.Doubles("tolsf");
    w.Ints("qmax_alloc .. MallocDone", 6);
    w.Ints("sldeton");
    w.Doubles("ssdat", 4);
    w.Ints("nscon, nor", 2);
    w.Fixed(nrt);
    w.Doubles("tlo, thi, trout", 3);
    w.Doubles("toutc, ttol", 2);
    w.Ints("taskc, irfnd, nge", 3);
    w.Ints("numRootCandidates");
    w.Doubles("quadratic points", 6);
    w.Ints("rootHysteresis");
    w.Doubles("rootEpsilon");
}

// The persisted layout of a running state written from the fields of `state`; the linear solver's block, whose
// inner layout is the solver module's own, is taken as it stands up to `persistedEnd`.
Bytes Written(const Bytes& state, size_t persistedEnd, std::map<std::string, double> overrides = {}) {
    LayoutWriter w{state, std::move(overrides), {}};
    SlavePart(w);
    SolverInstancePart(w);
    IntegratorFields(w);
    EXPECT_TRUE(w.ok);
    EXPECT_LT(w.at, persistedEnd);
    w.Opaque(persistedEnd - w.at);
    return w.out;
}

constexpr int kLayoutTakenAt = 4, kLayoutStepsAfter = 8;

TEST(PersistedLayout, AStateWrittenFromTheLayoutTablesGoesIntoAnInstanceBuiltTheSameWay) {
    const Drive& d = kPellidarRun;
    Instance straight(d.model());
    const Bytes ours = StateAtStep(d, straight, kLayoutTakenAt);
    const size_t persistedEnd = PersistedEnd(ours);
    const Bytes written = Written(ours, persistedEnd);
    // The runtime's state holds the persisted layout, field for field, before its addition.
    EXPECT_EQ(written, Bytes(ours.begin(), ours.begin() + persistedEnd));
    const Trace expected = DriveSteps(d, straight, kLayoutTakenAt, kLayoutStepsAfter);

    // Into the instance that took it, after it ran on, and into another one running the same way.
    ASSERT_EQ(straight.Restore(written), fmi2OK) << straight.log->Text();
    EXPECT_EQ(FirstDifference(DriveSteps(d, straight, kLayoutTakenAt, kLayoutStepsAfter), expected, d.outputs + d.states), "");
    Instance other(d.model());
    Start(d, other);
    DriveSteps(d, other, 0, 2);
    ASSERT_EQ(other.Restore(written), fmi2OK) << other.log->Text();
    EXPECT_EQ(FirstDifference(DriveSteps(d, other, kLayoutTakenAt, kLayoutStepsAfter), expected, d.outputs + d.states), "");

    // Earlier builds closed the integrator block with the driver's grid position (its user block); such a state
    // goes in as well.
    constexpr size_t kAdditionMark = 4, kGridPosition = 108;
    Bytes earlier = written;
    earlier.insert(earlier.end(), ours.begin() + persistedEnd + kAdditionMark,
                   ours.begin() + persistedEnd + kAdditionMark + kGridPosition);
    ASSERT_EQ(straight.Restore(earlier), fmi2OK) << straight.log->Text();
    EXPECT_EQ(FirstDifference(DriveSteps(d, straight, kLayoutTakenAt, kLayoutStepsAfter), expected, d.outputs + d.states), "");

    // The fields are read where the tables put them: an input written into the state is the one read back.
    const double heat = 1712.5;
    const int32_t kQfGear = positions::Index(pellidar::kQfGear); // its place in the state's input fields
    const Bytes changed = Written(ours, persistedEnd,
                                  {{"inputValues[" + std::to_string(kQfGear) + "]", heat},
                                   {"realInputs[" + std::to_string(kQfGear) + "]", heat}});
    ASSERT_EQ(other.Restore(changed), fmi2OK) << other.log->Text();
    EXPECT_EQ(other.Reals(vek::kContinuousInput, pellidar::kRealInputs)[kQfGear], heat);
}

// A time or a continuous state that is not a finite number never comes from a run: such a state is refused,
// with or without the runtime's addition, and the instance steps on as if nothing had been tried.
TEST(PersistedLayout, AStateWhoseTimeOrContinuousStateIsNotANumberIsRefused) {
    const Drive& d = kPellidarRun;
    Instance straight(d.model());
    const Bytes ours = StateAtStep(d, straight, kLayoutTakenAt);
    const size_t persistedEnd = PersistedEnd(ours);
    Instance reference(d.model());
    StateAtStep(d, reference, kLayoutTakenAt);
    const Trace expected = DriveSteps(d, reference, kLayoutTakenAt, kLayoutStepsAfter);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> fields[] = {{"time[0]", nan}, {"x[0]", nan}, {"x[3]", inf}, {"x[1]", -inf}};
    for (const auto& [field, value] : fields) {
        SCOPED_TRACE(field);
        Bytes damaged = Written(ours, persistedEnd, {{field, value}});
        const Bytes persistedOnly = damaged;
        damaged.insert(damaged.end(), ours.begin() + persistedEnd, ours.end());
        damaged = Resealed(damaged);
        for (const Bytes* bytes : {static_cast<const Bytes*>(&damaged), &persistedOnly}) {
            straight.log->Clear();
            EXPECT_EQ(straight.Restore(*bytes), fmi2Error);
            EXPECT_TRUE(straight.Reported("fmi2SetFMUstate")) << straight.log->Text();
        }
    }
    EXPECT_EQ(FirstDifference(DriveSteps(d, straight, kLayoutTakenAt, kLayoutStepsAfter), expected, d.outputs + d.states), "");
}

TEST(PersistedLayout, AnInstanceNotBuiltTheSameWayRefusesItWithItsReason) {
    const Drive& d = kPellidarRun;
    Instance straight(d.model());
    const Bytes ours = StateAtStep(d, straight, kLayoutTakenAt);
    const Bytes written = Written(ours, PersistedEnd(ours));
    struct Receiver {
        const char* name;
        void (*prepare)(Instance&);
        const char* reason;
    };
    const Receiver receivers[] = {
        {"only instantiated", [](Instance&) {}, "holds no set-up of its run"},
        {"in initialization mode",
         [](Instance& s) {
             ASSERT_EQ(s.fmi.fmi2SetupExperiment(s.component, fmi2False, 0.0, 0.0, fmi2True, 60.0), fmi2OK);
             ASSERT_EQ(s.fmi.fmi2EnterInitializationMode(s.component), fmi2OK);
         },
         "holds no set-up of its run"},
        {"running with a lower maximum order",
         [](Instance& s) {
             const fmi2ValueReference maxOrder = Ref(vek::kSolverSetting, vek::SolverInteger::kMaximumOrder);
             const fmi2Integer three = 3;
             ASSERT_EQ(s.fmi.fmi2SetInteger(s.component, &maxOrder, 1, &three), fmi2OK);
             Start(kPellidarRun, s);
         },
         "does not fit this instance"},
    };
    for (const Receiver& r : receivers) {
        SCOPED_TRACE(r.name);
        Instance s(d.model());
        r.prepare(s);
        const Bytes before = s.State();
        s.log->Clear();
        EXPECT_EQ(s.Restore(written), fmi2Error);
        EXPECT_TRUE(s.log->Has(r.reason)) << s.log->Text();
        EXPECT_EQ(s.State(), before);
    }
}

// States the build before the seal wrote (data/*-unsealed.state: its addition closed with the addition's size
// and a mark of its own, no check): Calvorin's and Pellidar's from their default values, set up without tolerance
// or stop time, after 50 steps of 0.01 s whose times were summed step by step. Each goes into a fresh instance,
// which is built from the state's set-up, shows the outputs of the run that never stopped and continues bit for
// bit as that run.
TEST(PersistedLayout, StatesOfTheBuildBeforeTheSealGoInAndContinue) {
    constexpr int kStepsBefore = 50, kStepsAfter = 10;
    constexpr double kStep = 0.01;
    struct Earlier {
        const Model& (*model)();
        const char* file;
        unsigned outputs;
    };
    const Earlier files[] = {{Calvorin, "calvorin-unsealed.state", calvorin::kRealOutputs},
                             {Pellidar, "pellidar-unsealed.state", pellidar::kRealOutputs}};
    for (const Earlier& e : files) {
        SCOPED_TRACE(e.file);
        std::ifstream in(std::string(DAMAGED_STATES_DIR) + "/" + e.file, std::ios::binary);
        const Bytes earlier{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(earlier.empty());
        ASSERT_FALSE(EndsWithSeal(earlier));
        // Steps from t on, the times summed as the run that wrote the state summed them; the outputs after each.
        auto steps = [&](Instance& s, double t, int count) {
            Trace trace;
            for (int k = 0; k < count; ++k, t += kStep) {
                EXPECT_EQ(s.Step(t, kStep), fmi2OK) << s.log->Text();
                Append(trace, s.Reals(vek::kContinuousOutput, e.outputs));
            }
            return std::pair{trace, t};
        };
        Instance straight(e.model());
        ASSERT_EQ(straight.fmi.fmi2SetupExperiment(straight.component, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(straight.Initialize(), fmi2OK) << straight.log->Text();
        const double t = steps(straight, 0.0, kStepsBefore).second;
        Instance fresh(e.model());
        ASSERT_EQ(fresh.Restore(earlier), fmi2OK) << fresh.log->Text();
        EXPECT_EQ(fresh.Reals(vek::kContinuousOutput, e.outputs), straight.Reals(vek::kContinuousOutput, e.outputs));
        EXPECT_EQ(FirstDifference(steps(fresh, t, kStepsAfter).first, steps(straight, t, kStepsAfter).first,
                                  e.outputs),
                  "");
    }
}

} // namespace
} // namespace common_states
