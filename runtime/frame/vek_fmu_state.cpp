// FMU states: the slave part, the solver-instance part and the integrator block in one byte buffer, in the
// persisted layout that stored states keep, and after them our addition: the driver's position on the time
// grid, the set-up part and the values the model showed and keeps for its next evaluation, closed by the seal
// (fmu_state_seal.h: the library, the layout's fingerprint, a CRC-32 of all bytes, the addition's size and a
// mark).
//
// The addition is found from the end of the buffer (the seal is its last 64 bytes), so every offset of the
// persisted layout stays where it is. A state without the addition goes into an instance that already runs as
// the one that took it; the addition lets a state go anywhere and continue bit for bit. The build before the seal
// closed the addition with its size and a mark of its own: such a state is read as that build read it. A state
// whose bytes do not match its seal's check is refused before anything else of it is read.
//
// One routine per part walks the fields in their stored order for every mode: write, read, size, and check (a
// read that changes nothing, and names the first item that does not fit). A state is restored only after the
// check has walked all of it against the buffer's end and the receiving instance, so that a bad buffer leaves the
// instance as it was.
//
// The set-up part carries what the instance's run was built from: the experiment, the solver settings and the
// parameters and inputs that initialization used. An instance that was not built the same way is rebuilt from
// them (a fresh slave, initialized as the taking instance was) before the state goes in, so that it continues
// exactly as the taking instance would; when that fails the state is refused and the instance stays as it was.
#define FMI2_EXPORT_FUNCTIONS
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cvode.h"
#include "cvode_impl.h"
#include "vek_driver_internal.h"
#include "vek_fmi2_component.h"
#include "vek_fmi2_entry.h"
#include "vek_grid_position.h"
#include "vek_initial_values.h"
#include "vek_string_store.h"
#include "vek_text.h"
#include "vek_zero_functions.h"
#include "vek_block_record.h"

#include "fmu_state_seal.h"

namespace {

enum class Mode { Write, Read, Size, Check };

struct StateRecord {
    int64_t size;
    uint8_t* buffer;
};

constexpr int32_t kSlotWords = 4;
constexpr const char* kError = vek::kErrorCategory;
// Where the slave part keeps its state and communication times (after three int32 flags).
constexpr size_t kSlaveStateAt = 12;
constexpr size_t kCommunicationPointAt = 16;
constexpr size_t kCommunicationEndAt = 24;
// Relative allowance when times of a state are compared: they come from one run and differ by rounding only.
constexpr double kTimeFuzz = 1e-9;

double DoubleAt(const uint8_t* at) {
    double value = 0.0;
    memcpy(&value, at, sizeof value);
    return value;
}

// The rounding allowed between two times of one state, and whether a is at most b up to it (false for NaN).
double TimeAllowance(double a, double b) { return kTimeFuzz * std::max({1.0, std::fabs(a), std::fabs(b)}); }
bool AtMost(double a, double b) { return a <= b + TimeAllowance(a, b); }


// A cursor over the buffer; in check mode every step is bounded by the end, and the first failure clears ok and
// says why: each checked item is named (what) as the refusal names it.
struct Cursor {
    Cursor(Mode mode, uint8_t* at, const uint8_t* end) : mode(mode), at(at), end(end) {}

    Mode mode;
    uint8_t* at;
    const uint8_t* end;
    size_t size = 0;
    bool ok = true;
    const char* part = "state"; // the part walked, for a state that ends inside it
    std::string problem;        // check mode: why the walk failed

    void Fail(std::string why) {
        if (ok) problem = std::move(why);
        ok = false;
    }
    bool Fits(size_t bytes) {
        if (!ok) return false;
        if (static_cast<size_t>(end - at) < bytes) {
            Fail(vek::Formatted("it ends inside its %s", part));
            return false;
        }
        return true;
    }

    // count items of width bytes at data.
    void Raw(void* data, size_t width, size_t count) {
        const size_t bytes = width * count;
        switch (mode) {
        case Mode::Write: if (bytes) memcpy(at, data, bytes); at += bytes; break;
        case Mode::Read: if (bytes) memcpy(data, at, bytes); at += bytes; break;
        case Mode::Size: size += bytes; break;
        case Mode::Check: if (Fits(bytes)) at += bytes; break;
        }
    }
    template <typename T>
    void Items(T* data, int64_t count) {
        Raw(data, sizeof(T), count > 0 ? static_cast<size_t>(count) : 0);
    }
    // Doubles that must be finite numbers in check mode (the time and the continuous state: no run holds
    // anything else there).
    void FiniteItems(double* data, int64_t count, const char* what) {
        if (mode == Mode::Check && count > 0 && Fits(sizeof(double) * static_cast<size_t>(count)))
            for (int64_t i = 0; i < count; ++i) {
                double value = 0.0;
                memcpy(&value, at + sizeof(double) * static_cast<size_t>(i), sizeof value);
                if (!std::isfinite(value))
                    Fail(vek::Formatted("%s %lld is not a finite number", what, static_cast<long long>(i)));
            }
        Items(data, count);
    }
    template <typename T>
    void Item(T& value) {
        Raw(&value, sizeof(T), 1);
    }
    // A stored int32 that must equal expected (check mode); the receiver keeps its own value.
    void Expect(int32_t expected, const char* what) {
        int32_t stored = expected;
        switch (mode) {
        case Mode::Check:
            if (Fits(4)) {
                memcpy(&stored, at, 4);
                at += 4;
                if (stored != expected)
                    Fail(vek::Formatted("%s is %d, where this instance has %d", what, static_cast<int>(stored),
                                static_cast<int>(expected)));
            }
            break;
        case Mode::Read: at += 4; break;
        default: Item(stored);
        }
    }
    // A stored int32 whose value must lie in [lo, hi] in check mode.
    void Bounded(int32_t& value, int32_t lo, int32_t hi, const char* what) {
        if (mode == Mode::Check && Fits(4)) {
            int32_t stored = 0;
            memcpy(&stored, at, 4);
            if (stored < lo || stored > hi)
                Fail(vek::Formatted("%s %d lies outside its range %d to %d", what, static_cast<int>(stored),
                            static_cast<int>(lo), static_cast<int>(hi)));
        }
        Item(value);
    }
    // A text with its terminator; store(text) takes a read text.
    template <typename Store>
    void Text(const char* text, Store store, const char* what) {
        switch (mode) {
        case Mode::Write: {
            const size_t length = strlen(text ? text : "");
            memcpy(at, text ? text : "", length + 1);
            at += length + 1;
            break;
        }
        case Mode::Size: size += strlen(text ? text : "") + 1; break;
        case Mode::Read: {
            const char* stored = reinterpret_cast<const char*>(at);
            at += strlen(stored) + 1;
            store(stored);
            break;
        }
        case Mode::Check: {
            if (!ok) return;
            const void* terminator = memchr(at, '\0', static_cast<size_t>(end - at));
            if (!terminator) {
                Fail(vek::Formatted("%s has no end inside its %s", what, part));
                return;
            }
            at = static_cast<uint8_t*>(const_cast<void*>(terminator)) + 1;
            break;
        }
        }
    }
    void Vector(N_Vector v, const char* what) {
        const int32_t n = NV_LENGTH_S(v);
        Expect(n, what);
        Items(NV_DATA_S(v), n);
    }
};

// The texts of a string array (pool-held variables and inputs).
void PoolTexts(Cursor& c, ModelContext& sd, char** texts, size_t* capacities, int32_t n, const char* what) {
    for (int32_t i = 0; i < n; ++i)
        c.Text(
            texts[i],
            [&](const char* stored) {
                size_t unknown = 0;
                if (!vek::StoreString(sd.stringPools, texts[i], capacities ? capacities[i] : unknown, stored))
                    c.Fail(vek::Formatted("%s found no memory", what));
            },
            what);
}

void SerializeSlave(Cursor& c, SlaveRecord& slave) {
    c.Item(slave.inputsChanged);
    c.Item(slave.initializationEvaluated);
    c.Item(slave.outputsValid);
    c.Bounded(slave.state, SlaveInstantiated, SlaveStopRequested, "its slave state");
    c.Item(slave.communicationPoint);
    c.Item(slave.communicationEnd);
    c.Item(slave.communicationStepSize);
    c.Item(slave.lastExtrapolationTime);
    c.Item(slave.extrapolationValid);
    c.Vector(slave.inputValues, "the length of its input values");
    c.Vector(slave.inputFirstDerivatives, "the length of its input derivatives");
    c.Vector(slave.inputSecondDerivatives, "the length of its second input derivatives");
}

void SerializeHistoryBuffer(Cursor& c, HistoryBuffer& buffer) {
    c.Expect(buffer.capacity, "a history buffer's capacity");
    c.Expect(buffer.valueType, "a history buffer's value type");
    // Positions index the ring (-1: none) and the two flags are 0 or 1; anything else is not our state.
    const int32_t last = std::max(buffer.capacity - 1, 0);
    c.Bounded(buffer.head, 0, last, "a history buffer's head");
    c.Bounded(buffer.reserved, -1, last, "a history buffer's reserved position");
    c.Items(buffer.times, buffer.capacity);
    if (buffer.valueType == 1)
        c.Items(buffer.realValues, buffer.capacity);
    else
        c.Items(buffer.intValues, buffer.capacity);
    c.Bounded(buffer.markerA, -1, last, "a history buffer's first marker");
    c.Bounded(buffer.markerB, -1, last, "a history buffer's second marker");
    c.Bounded(buffer.committed, 0, 1, "a history buffer's committed flag");
    c.Bounded(buffer.pending, 0, 1, "a history buffer's pending flag");
    if (c.mode == Mode::Read) buffer.usedEnd = buffer.capacity; // any stored entry may be set
}

void SerializeCounters(Cursor& c, SolverInstance& instance) {
    const int32_t isv = instance.sd.size.isv;
    const size_t bytes = VEK_big_uint_serialized_size(isv);
    switch (c.mode) {
    case Mode::Write: VEK_big_uint_serialize(instance.sampleCountdown, isv, c.at); c.at += bytes; break;
    case Mode::Size: c.size += bytes; break;
    case Mode::Read: VEK_big_uint_deserialize(instance.sampleCountdown, isv, c.at, bytes); c.at += bytes; break;
    case Mode::Check: {
        if (!c.Fits(bytes)) return;
        std::vector<VEK_big_uint> probe(static_cast<size_t>(isv) + 1);
        if (VEK_big_uint_deserialize(probe.data(), isv, c.at, bytes) != 0)
            c.Fail(vek::Formatted("its sample counters do not fit this model's %d counters of three limbs each", isv));
        c.at += bytes;
        break;
    }
    }
}

void SerializeSolverInstance(Cursor& c, SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    const ModelSizes& s = sd.size;
    const int32_t zeros = s.zeroFunctions;
    c.FiniteItems(&sd.time, 1, "its time");
    c.FiniteItems(sd.x.raw, s.states, "its continuous state");
    c.Items(sd.homotopyVariables.raw, s.keptReals);
    c.Items(sd.realInputs.raw, s.realInputs);
    c.Items(sd.intInputs.raw, s.intInputs);
    PoolTexts(c, sd, sd.stringInputs, nullptr, s.stringInputs, "a string input");
    c.Items(sd.realParams.raw, s.realParams);
    c.Items(sd.intParams.raw, s.intParams);
    for (int32_t i = 0; i < s.stringParams; ++i)
        c.Text(
            sd.stringParams.raw[i],
            [&](const char* stored) {
                if (AssignStringParameter(&sd, stored, i, nullptr) != 0) c.Fail("a string parameter found no memory");
            },
            "a string parameter");
    c.Items(sd.discreteRealsPre, s.discreteReals);
    c.Items(sd.discreteIntsPre.raw, s.discreteInts);
    PoolTexts(c, sd, sd.discreteStringsPre, sd.discreteStringsPreCapacity, s.discreteStrings,
              "a discrete string's previous value");
    c.Items(sd.zeroValuesSaved, zeros);
    c.Items(sd.zeroActive.raw, zeros);
    c.Items(sd.zeroEvaluated.raw, zeros);
    c.Items(sd.zeroSigns, zeros);
    c.Items(sd.zeroSignsPre, zeros);
    c.Items(sd.zeroSignsTarget.raw, zeros);
    c.Items(sd.relationKinds, zeros);
    c.Items(sd.hysteresisEpsilon, zeros);
    c.Items(sd.relationLeft, zeros);
    c.Items(sd.relationRight, zeros);
    c.Items(sd.crossingCounts, zeros);
    const int32_t* slotCounts = instance.modelFunctions->slotArraySizes;
    for (int32_t i = 0; i < s.slotArrays && slotCounts; ++i)
        for (int32_t slot = 0; slot < slotCounts[i]; ++slot) c.Item(sd.slotArrays[i][slot * kSlotWords]);
    for (int32_t i = 0; i < s.stepRecords; ++i) {
        StepRecord& record = sd.stepRecords[i];
        c.Item(record.previous);
        c.Item(record.current);
        c.Items(record.model, 4);
        c.Item(record.flags);
    }
    for (int32_t i = 0; i < s.historyBuffers; ++i) SerializeHistoryBuffer(c, sd.historyBuffers[i]);
    int32_t reserved = 0;
    if (c.mode == Mode::Read) {
        c.at += 4;
    } else {
        c.Item(reserved);
    }
    SerializeCounters(c, instance);
}

// What a run was built from, as the set-up part stores it.
struct SetupImage {
    int32_t setupCalled = 0;
    int32_t toleranceDefined = 0;
    double tolerance = 0.0;
    double startTime = 0.0;
    int32_t stopTimeDefined = 0;
    double stopTime = 0.0;
    SimulationSettings settings{}; // the fields the master can set
    vek::InitialValues values;
};

// Marks the start of our addition: bytes of another layout are refused there. The seal (fmu_state_seal.h)
// closes the addition. Earlier builds closed it without a seal, with the addition's size and this mark.
constexpr int32_t kAdditionMark = 0x51535432;
constexpr uint64_t kUnsealedClosingMark = 0x3254535341564551ull;
constexpr size_t kUnsealedClosingBytes = 16; // the addition's size and its closing mark
// The version of the layout this runtime writes; part of the layout's fingerprint in the seal.
constexpr int32_t kStateFormat = 1;

void SerializeValueSet(Cursor& c, ModelContext& sd, vek::ValueSet& values) {
    const ModelSizes& s = sd.size;
    if (c.mode == Mode::Read || c.mode == Mode::Check) {
        values.realParams.resize(static_cast<size_t>(s.realParams));
        values.intParams.resize(static_cast<size_t>(s.intParams));
        values.stringParams.resize(static_cast<size_t>(s.stringParams));
        for (auto& input : values.inputs) input.resize(static_cast<size_t>(s.realInputs));
        values.intInputs.resize(static_cast<size_t>(s.intInputs));
    }
    c.Items(values.realParams.data(), s.realParams);
    c.Items(values.intParams.data(), s.intParams);
    for (int32_t i = 0; i < s.stringParams; ++i) {
        std::string& text = values.stringParams[static_cast<size_t>(i)];
        c.Text(text.c_str(), [&](const char* stored) { text = stored; }, "a string parameter of its set-up");
    }
    for (auto& input : values.inputs) {
        c.Expect(s.realInputs, "the length of its set-up's real inputs");
        c.Items(input.data(), s.realInputs);
    }
    c.Items(values.intInputs.data(), s.intInputs);
}

// A flag (0 or 1) and a value set, which counts only when the flag is 1: an absent set is stored as the
// present values, so that the part's size does not depend on whether the values were recorded.
void SerializeOptionalValues(Cursor& c, ModelContext& sd, bool& present, vek::ValueSet& values) {
    int32_t flag = present ? 1 : 0;
    c.Bounded(flag, 0, 1, "its set-up's flag of recorded values");
    if (c.mode == Mode::Read) present = flag != 0;
    SerializeValueSet(c, sd, values);
}

void SerializeSetup(Cursor& c, ModelContext& sd, SetupImage& image) {
    c.Bounded(image.setupCalled, 0, 1, "its set-up's flag of an experiment");
    c.Bounded(image.toleranceDefined, 0, 1, "its set-up's tolerance flag");
    c.Item(image.tolerance);
    c.Item(image.startTime);
    c.Bounded(image.stopTimeDefined, 0, 1, "its set-up's stop time flag");
    c.Item(image.stopTime);
    SimulationSettings& settings = image.settings;
    for (double* value : {&settings.tStart, &settings.tStop, &settings.dtMin, &settings.dtMax, &settings.absTol,
                          &settings.relTol})
        c.Item(*value);
    c.Item(settings.mode);
    c.Bounded(settings.stopTimeDefined, 0, 1, "its solver settings' stop time flag");
    c.Item(settings.maxOrder);
    SerializeOptionalValues(c, sd, image.values.entered, image.values.atEntry);
    SerializeOptionalValues(c, sd, image.values.evaluated, image.values.atSection);
}

// The model's variables as the taking instance left them: derivatives, variables, outputs and zero-function
// values. A restore puts them back after its evaluation, so that a master reads exactly what the taking instance
// showed: the evaluation's own solve of the model's nonlinear blocks starts from the solution the last one
// ended with, and lands on it only up to rounding.
void SerializeModelVariables(Cursor& c, SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    const ModelSizes& s = sd.size;
    c.Items(sd.xdotOwn, s.states);
    c.Items(sd.realVars.raw, s.realVariables);
    c.Items(sd.intVars.raw, s.intVariables);
    PoolTexts(c, sd, sd.stringVars.raw, sd.stringVarsCapacity, s.stringVariables, "a string variable");
    c.Items(sd.realOutputs.raw, s.realOutputs);
    c.Items(sd.intOutputs, s.intOutputs);
    PoolTexts(c, sd, sd.stringOutputs, nullptr, s.stringOutputs, "a string output");
    c.Items(sd.zeroValues.raw, s.zeroFunctions);
}

// What the model keeps from one evaluation to the next beyond the persisted layout: the present discrete
// values, the saved kept reals, the sample flags and extra integers, the slot words after the first, and every
// nonlinear block's solver memory (the last solution its next solve starts from among them). A restore puts
// them back after its evaluation, so that the next evaluation starts exactly where the taking instance's would.
void SerializeModelMemories(Cursor& c, SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    const ModelSizes& s = sd.size;
    c.Items(sd.discreteReals, s.discreteReals);
    c.Items(sd.discreteInts.raw, s.discreteInts);
    PoolTexts(c, sd, sd.discreteStrings, sd.discreteStringsCapacity, s.discreteStrings, "a discrete string");
    c.Items(sd.homotopyVariablesSaved, s.keptReals);
    c.Items(sd.sampleActive, s.isv);
    c.Items(sd.extraInts, s.extraInts);
    const int32_t* slotCounts = instance.modelFunctions->slotArraySizes;
    for (int32_t i = 0; i < s.slotArrays && slotCounts; ++i)
        for (int32_t slot = 0; slot < slotCounts[i]; ++slot)
            c.Items(&sd.slotArrays[i][slot * kSlotWords + 1], kSlotWords - 1);
    VisitBlockValues(
        sd.blocks, s.blocks, instance.modelFunctions->blockInfo, instance.modelFunctions->pairTable,
        [](void* cursor, void* data, size_t bytes) { static_cast<Cursor*>(cursor)->Raw(data, 1, bytes); }, &c);
}

// The driver's position on the time grid (present with the integrator block).
void SerializeGridPosition(Cursor& c, SolverInstance& instance) {
    switch (c.mode) {
    case Mode::Write: GridPositionWrite(&instance, &c.at); break;
    case Mode::Read: GridPositionRead(&instance, &c.at); break;
    case Mode::Size: c.size += VEK_GRID_POSITION_BYTES; break;
    case Mode::Check:
        if (!c.Fits(VEK_GRID_POSITION_BYTES)) return;
        if (!GridPositionBlockValid(c.at, c.at + VEK_GRID_POSITION_BYTES))
            c.Fail("its position on the time grid holds a sign or a flag out of its range");
        c.at += VEK_GRID_POSITION_BYTES;
        break;
    }
}

// The addition's first half, which a restore needs before it can build anything: the mark, the grid position
// of a running state and the set-up part.
void SerializeAdditionHead(Cursor& c, SolverInstance& instance, int32_t state, SetupImage& setup);
// Its second half, which goes into the instance that takes the state: the model's kept values.
void SerializeAdditionTail(Cursor& c, SolverInstance& instance, int32_t state);

// What is wrong with a read set-up that the master's own calls could not have made (null: nothing): the
// experiment as fmi2SetupExperiment checks it, the settings as fmi2SetReal and fmi2SetInteger check them, and
// the settings' times as the experiment sets them.
const char* SetupProblem(const SetupImage& image) {
    const SimulationSettings& s = image.settings;
    if (image.toleranceDefined && !SimulationPositiveValueValid(image.tolerance))
        return "a tolerance that is not a positive number";
    if (!std::isfinite(image.startTime)) return "a start time that is not a finite number";
    if (image.stopTimeDefined && !std::isfinite(image.stopTime)) return "a stop time that is not a finite number";
    if (image.stopTimeDefined && image.stopTime < image.startTime) return "a stop time before its start time";
    if (!SimulationPositiveValueValid(s.dtMin)) return "a minimum step size that is not a positive number";
    if (!SimulationMinimumStepValid(s.dtMin))
        return "a minimum step size so large that its time grid leaves the range of numbers";
    if (!SimulationPositiveValueValid(s.dtMax)) return "a maximum step size that is not a positive number";
    if (!SimulationPositiveValueValid(s.absTol) || !SimulationPositiveValueValid(s.relTol))
        return "a solver tolerance that is not a positive number";
    if (s.maxOrder < 1 || s.maxOrder > SimulationSettingsOrderLimit(s.mode))
        return "a maximum order outside its method's range";
    if (!std::isfinite(s.tStart) || !std::isfinite(s.tStop) || (s.stopTimeDefined && s.tStop < s.tStart))
        return "solver times that are not finite or out of order";
    if (image.setupCalled && (s.stopTimeDefined != image.stopTimeDefined || s.tStart != image.startTime ||
                              (s.stopTimeDefined && s.tStop != image.stopTime)))
        return "solver times that are not those of its experiment";
    return nullptr;
}

void CopyMasterSettings(const SimulationSettings& from, SimulationSettings& to) {
    to.tStart = from.tStart;
    to.tStop = from.tStop;
    to.dtMin = from.dtMin;
    to.dtMax = from.dtMax;
    to.absTol = from.absTol;
    to.relTol = from.relTol;
    to.mode = from.mode;
    to.stopTimeDefined = from.stopTimeDefined;
    to.maxOrder = from.maxOrder;
}

bool SameMasterSettings(const SimulationSettings& a, const SimulationSettings& b) {
    SimulationSettings left{}, right{};
    CopyMasterSettings(a, left);
    CopyMasterSettings(b, right);
    return memcmp(&left, &right, sizeof left) == 0;
}

// The set-up of the instance as a state of its present slave state stores it. An instance that has not
// entered initialization mode stores the values it would enter with.
SetupImage SetupOf(const ComponentRecord& component, const SlaveRecord& slave) {
    SetupImage image;
    image.setupCalled = component.setupCalled;
    image.toleranceDefined = component.toleranceDefined;
    image.tolerance = component.tolerance;
    image.startTime = component.startTime;
    image.stopTimeDefined = component.stopTimeDefined;
    image.stopTime = component.stopTime;
    CopyMasterSettings(slave.settings, image.settings);
    if (slave.initialValues) image.values = *static_cast<const vek::InitialValues*>(slave.initialValues);
    vek::InitialValues& values = image.values;
    if (slave.state == SlaveInstantiated) {
        values = {};
        values.entered = true;
    }
    if (slave.state == SlaveInstantiated || !values.entered) values.atEntry = vek::CurrentValues(slave);
    if (!values.evaluated) values.atSection = vek::CurrentValues(slave);
    return image;
}

void TakeExperiment(ComponentRecord& component, const SetupImage& image) {
    component.setupCalled = image.setupCalled;
    component.toleranceDefined = image.toleranceDefined;
    component.tolerance = image.tolerance;
    component.startTime = image.startTime;
    component.stopTimeDefined = image.stopTimeDefined;
    component.stopTime = image.stopTime;
}

void TakeSettings(SlaveRecord& slave, const SetupImage& image) {
    CopyMasterSettings(image.settings, slave.settings);
    SolverInstanceSetSettings(slave.solver, &slave.settings);
}

bool HasSolverPart(int32_t state) { return state != SlaveInstantiated && state != SlaveError; }

bool HasIntegratorBlock(int32_t state) {
    return state == SlaveInitialized || state == SlaveStepping || state == SlaveStopRequested;
}

void SerializeAdditionHead(Cursor& c, SolverInstance& instance, int32_t state, SetupImage& setup) {
    c.Expect(kAdditionMark, "the mark that opens its addition");
    if (HasIntegratorBlock(state)) SerializeGridPosition(c, instance);
    SerializeSetup(c, instance.sd, setup);
}

void SerializeAdditionTail(Cursor& c, SolverInstance& instance, int32_t state) {
    if (!HasSolverPart(state)) return;
    SerializeModelVariables(c, instance);
    SerializeModelMemories(c, instance);
}

size_t SlavePartSize(SlaveRecord& slave) {
    Cursor c{Mode::Size, nullptr, nullptr};
    SerializeSlave(c, slave);
    return c.size;
}

size_t SolverPartSize(SolverInstance& instance) {
    Cursor c{Mode::Size, nullptr, nullptr};
    SerializeSolverInstance(c, instance);
    return c.size;
}

size_t AdditionSize(SolverInstance& instance, int32_t state, SetupImage& setup) {
    Cursor c{Mode::Size, nullptr, nullptr};
    SerializeAdditionHead(c, instance, state, setup);
    SerializeAdditionTail(c, instance, state);
    return c.size;
}

// Integrator block bytes of the state to be taken (none without an integrator).
size_t IntegratorBlockSize(SolverInstance& instance) {
    if (!instance.cvodeMem) return 0;
    const int bytes = CVodeGetSerializedSize(instance.cvodeMem);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

constexpr const char* kNoSetup =
    "fmi2SetFMUstate: The FMU state holds no set-up of its run (no seal closes it: it has the persisted layout "
    "alone, or its end was damaged), so it goes only into an instance that stands where it was taken (running, or "
    "in initialization mode), set up the same way; this instance does not, and the state was not restored.";
constexpr const char* kNoGridPosition =
    "fmi2SetFMUstate: The FMU state holds no position on the time grid of the model's sample clocks (it has the "
    "persisted layout alone), so it goes only into an instance that stands at its time; this instance does not, "
    "and the state was not restored.";

constexpr const char* kNoMemory = "memory ran out while it went in (the instance stays as it was)";

fmi2Status Refused(ComponentRecord& component, const char* text) {
    FmiLog(&component, fmi2Error, kError, "%s", text);
    return fmi2Error;
}

// Refuses a state with the reason, which names what of the state does not hold or what it cannot go into.
fmi2Status NotRestored(ComponentRecord& component, const std::string& reason) {
    FmiLog(&component, fmi2Error, kError, "fmi2SetFMUstate: The FMU state was not restored: %s.", reason.c_str());
    return fmi2Error;
}

// The states an instance handed out, with the buffer and size it gave each: these stay right when the master
// overwrites a record, so that the record can still be freed and is never read beyond its buffer.
struct OwnedState {
    StateRecord* record;
    uint8_t* buffer;
    int64_t size;
};
using StateLedger = std::vector<OwnedState>;

StateLedger& Ledger(ComponentRecord& component) {
    if (!component.fmuStates) component.fmuStates = new StateLedger();
    return *static_cast<StateLedger*>(component.fmuStates);
}

OwnedState* Owned(ComponentRecord& component, const void* record) {
    if (!record || !component.fmuStates) return nullptr;
    for (OwnedState& owned : *static_cast<StateLedger*>(component.fmuStates))
        if (owned.record == record) return &owned;
    return nullptr;
}

void Release(OwnedState& owned) {
    free(owned.buffer);
    free(owned.record);
}

// The bytes of a state: the ones this instance recorded when it handed the state out; for a state of another
// instance, what its record says.
struct StateBytes {
    uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
};

StateBytes BytesOf(ComponentRecord& component, StateRecord* record) {
    if (const OwnedState* owned = Owned(component, record))
        return owned->size > 0 ? StateBytes{owned->buffer, owned->buffer + owned->size} : StateBytes{};
    if (!record || !record->buffer || record->size <= 0) return {};
    return {record->buffer, record->buffer + record->size};
}

// Record with a buffer of size bytes for the caller's pointer: an owned record is resized in place, anything
// else is left alone and a new record is made. Null when memory runs out (nothing changed then).
StateRecord* RecordOfSize(ComponentRecord& component, StateRecord* given, size_t size) {
    StateLedger& ledger = Ledger(component);
    if (OwnedState* owned = Owned(component, given)) {
        if (owned->size != static_cast<int64_t>(size)) {
            auto* buffer = static_cast<uint8_t*>(realloc(owned->buffer, size ? size : 1));
            if (!buffer) return nullptr;
            owned->buffer = buffer;
            owned->size = static_cast<int64_t>(size);
        }
        *given = StateRecord{owned->size, owned->buffer};
        return given;
    }
    if (ledger.size() == ledger.capacity()) ledger.reserve(2 * ledger.size() + 4); // may throw: nothing made yet
    auto* record = static_cast<StateRecord*>(calloc(1, sizeof(StateRecord)));
    auto* buffer = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (!record || !buffer) {
        free(record);
        free(buffer);
        return nullptr;
    }
    *record = StateRecord{static_cast<int64_t>(size), buffer};
    ledger.push_back(OwnedState{record, buffer, record->size});
    return record;
}

// The fingerprint of the state layout of this build's model: the format and the counts the parts are sized by.
uint32_t LayoutFingerprint(const ModelSizes& s) {
    const int32_t numbers[] = {kStateFormat,     s.states,        s.keptReals,       s.realInputs,
                               s.intInputs,      s.stringInputs,  s.realParams,      s.intParams,
                               s.stringParams,   s.discreteReals, s.discreteInts,    s.discreteStrings,
                               s.zeroFunctions,  s.slotArrays,    s.stepRecords,     s.historyBuffers,
                               s.isv,            s.realVariables, s.intVariables,    s.stringVariables,
                               s.realOutputs,    s.intOutputs,    s.stringOutputs,   s.extraInts,
                               s.blocks};
    return fmu_state_seal::Fingerprint(numbers);
}

// Where the parts of a state's bytes lie: the persisted layout from the start, then our addition when the state
// ends with a seal (or with the closing bytes of an earlier build), then the seal or those closing bytes.
struct StateLayout {
    uint8_t* persistedEnd = nullptr;
    uint8_t* addition = nullptr; // null: the state is in the persisted layout alone
    uint8_t* closing = nullptr;  // where the addition ends
    std::string flaw;            // why the seal refuses the state (none: empty)
};

StateLayout LayoutOf(SolverInstance& instance, uint8_t* begin, const uint8_t* end) {
    StateLayout layout;
    layout.persistedEnd = layout.closing = begin + (end - begin);
    const size_t total = static_cast<size_t>(end - begin);
    const std::span<const uint8_t> state(begin, total);
    if (fmu_state_seal::Sealed(state)) {
        const fmu_state_seal::Verdict verdict =
            fmu_state_seal::Check(state, vekModelBinding.guid, LayoutFingerprint(instance.sd.size));
        if (!verdict.sound) {
            layout.flaw = verdict.reason;
            return layout;
        }
        layout.closing = begin + (total - fmu_state_seal::kBytes);
        layout.addition = layout.persistedEnd = begin + verdict.additionBegin;
        return layout;
    }
    if (total < kUnsealedClosingBytes) return layout;
    uint64_t size = 0, mark = 0;
    memcpy(&size, end - kUnsealedClosingBytes, sizeof size);
    memcpy(&mark, end - sizeof mark, sizeof mark);
    if (mark != kUnsealedClosingMark || size > total - kUnsealedClosingBytes) return layout;
    layout.closing = begin + (total - kUnsealedClosingBytes);
    layout.addition = layout.persistedEnd = layout.closing - size;
    return layout;
}

// The driver's time of a running state: its grid position's when the state carries one; else where its
// communication steps put it (the start of the last one once initialized, its end once stepping).
double DriverTimeOf(const uint8_t* begin, const uint8_t* gridPosition, int32_t state) {
    if (gridPosition) return DoubleAt(gridPosition);
    return DoubleAt(begin + (state == SlaveInitialized ? kCommunicationPointAt : kCommunicationEndAt));
}

// Whether the driver's time of a running state lies where its communication steps put it: at the start time
// once initialized, inside the last communication step once stepping.
bool DriverTimeAgrees(const uint8_t* begin, double t, int32_t state) {
    const double point = DoubleAt(begin + kCommunicationPointAt);
    if (state == SlaveInitialized) return AtMost(t, point) && AtMost(point, t);
    return AtMost(point, t) && AtMost(t, DoubleAt(begin + kCommunicationEndAt));
}

// Reads the integrator block, which must end exactly at end; on a misfit, or when there is no memory to keep the
// integrator's own block in meanwhile, the integrator is as it was.
bool RestoreIntegrator(SolverInstance& instance, uint8_t* at, const uint8_t* end) {
    const int bytes = CVodeGetSerializedSize(instance.cvodeMem);
    std::vector<unsigned char> saved;
    try {
        saved.resize(bytes > 0 ? static_cast<size_t>(bytes) : 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* out = saved.data();
    CVodeSerialize(instance.cvodeMem, &out);
    unsigned char* cursor = at;
    const int read = CVodeDeserialize(instance.cvodeMem, &cursor, end);
    if (read > 0 && cursor == end) return true;
    if (read > 0) {
        unsigned char* back = saved.data();
        CVodeDeserialize(instance.cvodeMem, &back, saved.data() + saved.size());
    }
    return false;
}

// Why bytes follow the persisted layout where they should not (none or all of it: a state in the persisted
// layout alone, or the parts before its addition).
std::string TrailingBytes(const StateLayout& layout, const uint8_t* persistedEnd) {
    if (layout.addition)
        return vek::Formatted("its persisted layout ends %zu bytes before its addition begins",
                      static_cast<size_t>(layout.persistedEnd - persistedEnd));
    return vek::Formatted("%zu bytes follow its persisted layout without ending in an addition's seal (it was cut short, "
                  "extended or damaged at its end)",
                  static_cast<size_t>(layout.persistedEnd - persistedEnd));
}

// Why the integrator block does not go into the running integrator of the slave (empty: it does): it must fit
// the integrator and end at end, with the integrator's time within its last step of the driver's time t: the
// driver's time is where the integrator last returned, and an integrator far from it would first integrate all
// the way back.
std::string IntegratorBlockProblem(SolverInstance& instance, const StateLayout& layout, uint8_t* at,
                                   const uint8_t* end, double t) {
    if (!instance.cvodeMem) return "this instance has no integrator for its integrator block";
    unsigned char* cursor = at;
    double tn = 0.0, lastStep = 0.0;
    const int walked = cvCheckStoredBlock(static_cast<CVodeMem>(instance.cvodeMem), &cursor, end, &tn, &lastStep);
    if (walked < 1)
        return "its integrator block does not fit this instance's integrator (a size of another set-up, or a value "
               "out of its range)";
    if (at + walked != end) return TrailingBytes(layout, at + walked);
    if (!(std::fabs(tn - t) <= std::fabs(lastStep) + TimeAllowance(tn, t)))
        return vek::Formatted("its integrator's time %.17g lies further than its last step from the driver's time %.17g", tn,
                      t);
    return "";
}

// Whether the integrator block from at fits the running integrator and is followed by a valid grid position
// that ends at end.
bool EndsWithGridPosition(SolverInstance& instance, uint8_t* at, const uint8_t* end) {
    if (!instance.cvodeMem || end - at < VEK_GRID_POSITION_BYTES) return false;
    const uint8_t* grid = end - VEK_GRID_POSITION_BYTES;
    unsigned char* cursor = at;
    double tn = 0.0, lastStep = 0.0;
    const int walked = cvCheckStoredBlock(static_cast<CVodeMem>(instance.cvodeMem), &cursor, grid, &tn, &lastStep);
    return walked > 0 && at + walked == grid && GridPositionBlockValid(grid, end);
}

// Whether the instance is running with an integrator that a stored integrator block can go into.
bool Running(const SlaveRecord& slave) {
    return (slave.state == SlaveInitialized || slave.state == SlaveStepping || slave.state == SlaveStopRequested) &&
           slave.solver->cvodeMem;
}

// Whether the slave stands where a state taken in state `stored` goes without being built first: running for
// a running state, in initialization mode for one taken there. States taken elsewhere need nothing built.
bool StandsWhereItGoes(const SlaveRecord& slave, int32_t stored) {
    if (HasIntegratorBlock(stored)) return Running(slave);
    if (stored == SlaveInitializationMode) return slave.state == SlaveInitializationMode;
    return true;
}

// Whether the slave can take a state taken in state `stored` as it is: it was built from the same settings and
// values and stands where such a state goes.
bool BuiltTheSameWay(const SlaveRecord& slave, int32_t stored, const SetupImage& image) {
    if (!StandsWhereItGoes(slave, stored)) return false;
    if (!HasIntegratorBlock(stored) && stored != SlaveInitializationMode) return true;
    return SameMasterSettings(slave.settings, image.settings) && vek::InitialValuesEqual(slave, image.values);
}

// A slave being built for a state: the component's slave while it is built and while the state goes into it;
// destroyed, and the component given its slave back, unless it is kept - also when the call unwinds.
struct SlaveUnderConstruction {
    ComponentRecord& component;
    SlaveRecord* const previous;
    SlaveRecord* fresh = nullptr;
    ~SlaveUnderConstruction() {
        if (!fresh) return;
        component.slave = previous;
        SlaveDestroy(fresh);
    }
    SlaveRecord* Keep() { return std::exchange(fresh, nullptr); }
};

// Builds a new slave of the component into build, as the taking instance was built: its settings and entry
// values, initialization mode entered, and for a running state initialization finished with the values the
// section ran with. It is the component's slave while it is built (the master's callbacks and the input hook
// find it there); false when the build fails (the guard gives the component its slave back).
bool Rebuild(SlaveUnderConstruction& build, int32_t stored, const SetupImage& image) {
    ComponentRecord& component = build.component;
    if (SlaveCreate(&component, &build.fresh) != 0) return false;
    SlaveRecord* fresh = build.fresh;
    SolverInstanceSetResourceDirectory(fresh->solver, build.previous->solver->sd.resourceDirectory);
    TakeSettings(*fresh, image);
    const vek::InitialValues& values = image.values;
    bool built = !values.entered || vek::ApplyValues(*fresh, values.atEntry);
    component.slave = fresh;
    // A failure that unwinds out of the build refuses the state like any other: the instance stays as it was.
    try {
        CurrentInstanceScope scope(&fresh->solver->sd.runtime, &fresh->solver->sd.evalPools);
        built = built && SlaveEnterInitialization(&component, fresh) == fmi2OK;
        if (built && HasIntegratorBlock(stored)) {
            built = !values.evaluated || vek::ApplyValues(*fresh, values.atSection);
            built = built && SlaveExitInitialization(&component, fresh) == fmi2OK;
        }
    } catch (...) {
        if (qorva::posix::UnwindOfTheMasters()) throw;
        return false;
    }
    return built;
}

void EvaluateRestored(SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    NV_DATA_S(instance.y) = instance.yOwnData;
    sd.x.raw = instance.yOwnData;
    sd.xdot.raw = sd.xdotOwn;
    // At a communication point the discrete values equal their pre values.
    RestoreDiscreteFromPre(&sd, sd.discreteIntsPre.raw, sd.discreteRealsPre, sd.discreteStringsPre);
    vek::Computing(&instance, instance.modelFunctions->residuals);
    vek::Computing(&instance, instance.modelFunctions->outputs);
    ClearMessageRing(&sd.runtime);
}

// Where the checked parts of a state begin.
struct CheckedState {
    int32_t state = SlaveInstantiated;
    uint8_t* solverPart = nullptr;      // where the solver-instance part begins (states that have one)
    uint8_t* integratorBlock = nullptr; // null: none
    uint8_t* integratorEnd = nullptr;
    uint8_t* gridPosition = nullptr;    // null: none (a state in the persisted layout alone)
    uint8_t* setup = nullptr;
    uint8_t* modelValues = nullptr;
    double driverTime = 0.0;
};

// How taking a state ended: taken; refused before anything changed (memory ran out for the integrator block:
// its linear solver's, or the copy of the integrator's own block kept meanwhile); or cut off after the slave had
// changed, because a text found no memory.
enum class Taking { Taken, NothingChanged, TextsLost };

// Takes a state whose bytes were checked against the instance.
Taking Take(SlaveRecord& slave, uint8_t* begin, const StateLayout& layout, const CheckedState& checked) {
    SolverInstance& instance = *slave.solver;
    CurrentInstanceScope scope(&instance.sd.runtime, &instance.sd.evalPools);
    if (checked.integratorBlock && !RestoreIntegrator(instance, checked.integratorBlock, checked.integratorEnd))
        return Taking::NothingChanged;
    Cursor read{Mode::Read, begin, layout.persistedEnd};
    SerializeSlave(read, slave);
    if (HasSolverPart(slave.state)) {
        NV_DATA_S(instance.y) = instance.yOwnData;
        instance.sd.x.raw = instance.yOwnData;
        SerializeSolverInstance(read, instance);
    }
    // The model's values come with states that have a solver part.
    const bool modelValues = checked.modelValues && HasSolverPart(slave.state);
    Cursor values{Mode::Read, checked.modelValues, layout.closing};
    if (modelValues) {
        SerializeModelVariables(values, instance);
        SerializeModelMemories(values, instance);
    }
    if (!checked.integratorBlock) return read.ok && values.ok ? Taking::Taken : Taking::TextsLost;
    if (checked.gridPosition) {
        Cursor grid{Mode::Read, checked.gridPosition, checked.gridPosition + VEK_GRID_POSITION_BYTES};
        SerializeGridPosition(grid, instance);
    } else {
        instance.t = checked.driverTime;
    }
    // The evaluation starts from the taking instance's values; what it changed of the model's variables and
    // memories goes back to what the taking instance held.
    EvaluateRestored(instance);
    Cursor again{Mode::Read, checked.solverPart, layout.persistedEnd};
    Cursor valuesAgain{Mode::Read, checked.modelValues, layout.closing};
    if (modelValues) {
        SerializeSolverInstance(again, instance);
        SerializeModelVariables(valuesAgain, instance);
        SerializeModelMemories(valuesAgain, instance);
    }
    return read.ok && values.ok && again.ok && valuesAgain.ok ? Taking::Taken : Taking::TextsLost;
}

// After a state went in: the experiment, the settings and the record of initialization values are the state's
// (record: the slave's, made before the state went in so that nothing here allocates but the texts of string
// parameters). A state taken before initialization mode brings its values as the ones to enter with; a slave
// rebuilt into initialization mode evaluates again, because its initialization section has not run. False
// when a text found no memory.
bool TakeSetup(ComponentRecord& component, SlaveRecord& slave, SetupImage& image, vek::InitialValues& record,
               bool rebuilt) {
    if (slave.state == SlaveInstantiated && image.values.entered && !vek::ApplyValues(slave, image.values.atEntry))
        return false;
    TakeExperiment(component, image);
    TakeSettings(slave, image);
    if (slave.state == SlaveError) return true;
    if (slave.state == SlaveInstantiated) {
        record = {};
        return true;
    }
    record = std::move(image.values);
    if (rebuilt && slave.state == SlaveInitializationMode) {
        record.evaluated = false;
        record.atSection = {};
        slave.initializationEvaluated = 0;
        slave.outputsValid = 0;
    }
    return true;
}

// Walks the addition of a state against the instance in check mode and notes where its items begin; the
// set-up part is read into setup. Why the addition does not fit (empty: it does).
std::string CheckAddition(SolverInstance& instance, const StateLayout& layout, CheckedState& checked,
                          SetupImage& setup) {
    Cursor c{Mode::Check, layout.addition, layout.closing};
    c.part = "addition";
    c.Expect(kAdditionMark, "the mark that opens its addition");
    if (HasIntegratorBlock(checked.state)) {
        checked.gridPosition = c.at;
        SerializeGridPosition(c, instance);
    }
    checked.setup = c.at;
    SerializeSetup(c, instance.sd, setup);
    checked.modelValues = c.at;
    SerializeAdditionTail(c, instance, checked.state);
    if (!c.ok) return c.problem;
    if (c.at != layout.closing)
        return vek::Formatted("%zu bytes follow its addition's last item", static_cast<size_t>(layout.closing - c.at));
    Cursor read{Mode::Read, checked.setup, layout.closing};
    SerializeSetup(read, instance.sd, setup);
    return "";
}

// Takes a checked state into the slave (the instance's own, or one rebuilt for the state): the integrator block
// must fit the slave's integrator, and a state without its grid position must find the slave at its time.
fmi2Status GoIn(ComponentRecord& component, SlaveRecord& slave, uint8_t* begin, const StateLayout& layout,
                const CheckedState& checked, SetupImage& setup, bool rebuilt) {
    if (checked.integratorBlock) {
        const std::string problem = IntegratorBlockProblem(*slave.solver, layout, checked.integratorBlock,
                                                           checked.integratorEnd, checked.driverTime);
        if (!problem.empty()) return NotRestored(component, problem);
    }
    // Without its grid position a state keeps the instance's: that is the state's own only for a model
    // without sample clocks, or at the instance's own time.
    if (checked.integratorBlock && !checked.gridPosition && slave.solver->sd.size.isv > 0 &&
        !(slave.solver->t == checked.driverTime))
        return Refused(component, kNoGridPosition);
    // What taking the set-up needs is made before anything changes.
    vek::InitialValues* record = nullptr;
    try {
        record = &vek::InitialValuesOf(slave);
    } catch (const std::bad_alloc&) {
        return NotRestored(component, kNoMemory);
    }
    const Taking taken = Take(slave, begin, layout, checked);
    const bool complete = taken == Taking::Taken &&
                          (!layout.addition || TakeSetup(component, slave, setup, *record, rebuilt));
    if (taken == Taking::NothingChanged || (!complete && rebuilt)) return NotRestored(component, kNoMemory);
    if (!complete) {
        // Part of the state went in before memory ran out: what the instance holds is neither.
        slave.state = SlaveError;
        FmiLog(&component, fmi2Error, kError,
               "fmi2SetFMUstate: Memory ran out while the FMU state went in; the instance is in its error state.");
        return fmi2Error;
    }
    return fmi2OK;
}

} // namespace

extern "C" {

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
    return vek::Enter("fmi2GetFMUstate", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (!FMUstate) return Refused(component, "fmi2GetFMUstate: No place for the FMU state was given.");
        SolverInstance& instance = *slave.solver;
        SetupImage setup = SetupOf(component, slave);
        const int32_t state = slave.state;
        size_t persisted = SlavePartSize(slave);
        if (HasSolverPart(state)) persisted += SolverPartSize(instance);
        if (HasIntegratorBlock(state)) persisted += IntegratorBlockSize(instance);
        const size_t addition = AdditionSize(instance, state, setup);
        const size_t size = persisted + addition + fmu_state_seal::kBytes;
        auto* given = static_cast<StateRecord*>(*FMUstate);
        if (given && !Owned(component, given))
            FmiLog(&component, fmi2Warning, vek::kWarningCategory,
                   "fmi2GetFMUstate: The FMU state given was not handed out by this instance; a new one is made.");
        StateRecord* record = RecordOfSize(component, given, size);
        if (!record) return Refused(component, "fmi2GetFMUstate: The FMU state could not be allocated.");
        Cursor cursor{Mode::Write, record->buffer, record->buffer + size};
        SerializeSlave(cursor, slave);
        if (HasSolverPart(state)) SerializeSolverInstance(cursor, instance);
        if (HasIntegratorBlock(state) && instance.cvodeMem) CVodeSerialize(instance.cvodeMem, &cursor.at);
        SerializeAdditionHead(cursor, instance, state, setup);
        SerializeAdditionTail(cursor, instance, state);
        fmu_state_seal::Write(std::span(record->buffer, size), persisted, vekModelBinding.guid,
                              LayoutFingerprint(instance.sd.size));
        *FMUstate = record;
        return fmi2OK;
    });
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
    return vek::Enter("fmi2SetFMUstate", c, [&](ComponentRecord& component, SlaveRecord& current) {
        const StateBytes bytes = BytesOf(component, static_cast<StateRecord*>(FMUstate));
        if (!bytes.begin) return Refused(component, "fmi2SetFMUstate: The FMU state is empty.");
        uint8_t* begin = bytes.begin;
        // Check everything before anything changes: the seal first, which refuses a damaged state before
        // anything of it is read.
        const StateLayout layout = LayoutOf(*current.solver, begin, bytes.end);
        if (!layout.flaw.empty()) return NotRestored(component, layout.flaw);
        CheckedState checked;
        Cursor check{Mode::Check, begin, layout.persistedEnd};
        check.part = "slave part";
        SerializeSlave(check, current);
        if (check.ok) memcpy(&checked.state, begin + kSlaveStateAt, sizeof checked.state);
        const int32_t state = checked.state;
        checked.solverPart = check.at;
        check.part = "solver-instance part";
        if (check.ok && HasSolverPart(state)) SerializeSolverInstance(check, *current.solver);
        if (!check.ok) return NotRestored(component, check.problem);
        if (check.at != layout.persistedEnd) checked.integratorBlock = check.at;
        checked.integratorEnd = layout.persistedEnd;
        if (checked.integratorBlock && !HasIntegratorBlock(state))
            return NotRestored(component, TrailingBytes(layout, checked.integratorBlock));
        if (!checked.integratorBlock && HasIntegratorBlock(state))
            return NotRestored(component, vek::Formatted("its slave state %d is that of a run, but it holds no integrator "
                                                 "block",
                                                 static_cast<int>(state)));
        SetupImage setup;
        if (layout.addition) {
            const std::string problem = CheckAddition(*current.solver, layout, checked, setup);
            if (!problem.empty()) return NotRestored(component, problem);
            if (const char* problem = SetupProblem(setup)) {
                FmiLog(&component, fmi2Error, kError,
                       "fmi2SetFMUstate: The set-up the FMU state holds has %s, which no master's call can make; the "
                       "state was not restored.",
                       problem);
                return fmi2Error;
            }
        } else if (!StandsWhereItGoes(current, state)) {
            return Refused(component, kNoSetup);
        } else if (checked.integratorBlock && EndsWithGridPosition(*current.solver, checked.integratorBlock,
                                                                   layout.persistedEnd)) {
            // Earlier builds closed the integrator block with the grid position, as its user block.
            checked.integratorEnd = checked.gridPosition = layout.persistedEnd - VEK_GRID_POSITION_BYTES;
        }
        checked.driverTime = DriverTimeOf(begin, checked.gridPosition, state);
        if (checked.integratorBlock && !DriverTimeAgrees(begin, checked.driverTime, state))
            return NotRestored(component, vek::Formatted("its driver's time %.17g lies outside its last communication step",
                                                 checked.driverTime));
        // An instance not built as the taking one was is rebuilt first, as the master's own calls would have
        // built it; the state goes into the rebuilt slave, and the old one goes only once it did. Until then the
        // old slave stays exactly as it was: a failure, also one that unwinds, gives it back to the component.
        const bool rebuild = layout.addition && !BuiltTheSameWay(current, state, setup);
        SlaveUnderConstruction build{component, &current};
        if (rebuild && !Rebuild(build, state, setup))
            return NotRestored(component, "the instance could not be initialized as the one that took it (see the "
                                          "messages before)");
        SlaveRecord& slave = rebuild ? *build.fresh : current;
        // Into a rebuilt slave, a failure to allocate leaves the instance's own slave untouched: the state is
        // refused. Into the instance's own slave, what fails before anything changed is refused in the same way;
        // anything later ends the call with the instance in its error state.
        try {
            const fmi2Status status = GoIn(component, slave, begin, layout, checked, setup, rebuild);
            if (status == fmi2OK && rebuild) {
                build.Keep();
                SlaveDestroy(&current);
            }
            return status;
        } catch (const std::bad_alloc&) {
            if (!rebuild || qorva::posix::UnwindOfTheMasters()) throw;
            return NotRestored(component, kNoMemory);
        }
    });
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
    return vek::Enter("fmi2FreeFMUstate", c, [&](ComponentRecord& component, SlaveRecord&) {
        if (!FMUstate || !*FMUstate) return fmi2OK;
        OwnedState* owned = Owned(component, *FMUstate);
        if (!owned) {
            FmiLog(&component, fmi2Warning, vek::kWarningCategory,
                   "fmi2FreeFMUstate: The FMU state was not handed out by this instance and is not freed.");
            return fmi2Warning;
        }
        Release(*owned);
        auto& ledger = *static_cast<StateLedger*>(component.fmuStates);
        ledger.erase(ledger.begin() + (owned - ledger.data()));
        *FMUstate = nullptr;
        return fmi2OK;
    });
}

void FreeFmuStates(ComponentRecord* component) {
    if (!component || !component->fmuStates) return;
    auto* ledger = static_cast<StateLedger*>(component->fmuStates);
    for (OwnedState& owned : *ledger) Release(owned);
    delete ledger;
    component->fmuStates = nullptr;
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
    return vek::Enter("fmi2SerializedFMUstateSize", c, [&](ComponentRecord& component, SlaveRecord&) {
        const StateBytes bytes = BytesOf(component, static_cast<StateRecord*>(FMUstate));
        if (!size || !bytes.begin)
            return Refused(component, "fmi2SerializedFMUstateSize: The FMU state or the place for its size is missing.");
        *size = static_cast<size_t>(bytes.end - bytes.begin);
        return fmi2OK;
    });
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[], size_t size) {
    return vek::Enter("fmi2SerializeFMUstate", c, [&](ComponentRecord& component, SlaveRecord&) {
        const StateBytes bytes = BytesOf(component, static_cast<StateRecord*>(FMUstate));
        if (!bytes.begin || (size > 0 && !serializedState))
            return Refused(component, "fmi2SerializeFMUstate: The FMU state or the place for its bytes is missing.");
        // A smaller buffer would hold a truncated state that a master keeps as good: nothing is written. A
        // larger one takes the state at its start.
        const size_t stateSize = static_cast<size_t>(bytes.end - bytes.begin);
        if (size < stateSize) {
            FmiLog(&component, fmi2Error, kError,
                   "fmi2SerializeFMUstate: The buffer of %zu bytes is smaller than the FMU state of %zu bytes "
                   "(fmi2SerializedFMUstateSize); nothing was written.",
                   size, stateSize);
            return fmi2Error;
        }
        memcpy(serializedState, bytes.begin, stateSize);
        return fmi2OK;
    });
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate* FMUstate) {
    return vek::Enter("fmi2DeSerializeFMUstate", c, [&](ComponentRecord& component, SlaveRecord&) {
        if (!FMUstate || (size > 0 && !serializedState))
            return Refused(component, "fmi2DeSerializeFMUstate: The bytes or the place for the FMU state are missing.");
        if (size > static_cast<size_t>(INT64_MAX))
            return Refused(component, "fmi2DeSerializeFMUstate: The size of the bytes is out of range.");
        StateRecord* record = RecordOfSize(component, static_cast<StateRecord*>(*FMUstate), size);
        if (!record) return Refused(component, "fmi2DeSerializeFMUstate: The FMU state could not be allocated.");
        if (size) memcpy(record->buffer, serializedState, size);
        *FMUstate = record;
        return fmi2OK;
    });
}

} // extern "C"
