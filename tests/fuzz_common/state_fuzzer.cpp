// Feeds FMU states of the common runtime (Pellidar) that were damaged at random, serialised (through
// fmi2DeSerializeFMUstate) and in memory (bytes of a state record changed in place), to fmi2SetFMUstate of a
// running instance or of a freshly instantiated one, then steps an instance that took the state once. An edited
// state whose end still holds a seal is sealed again with a check of its edited bytes, as a writer of those bytes
// would have sealed it, so that the edits reach the checks behind the seal; the state's own bytes (mode 3) are
// offered as they are, and meet the seal's check first.
//
// Input: a mode byte, then edits of three bytes each (16-bit little-endian offset, new byte value).
//   bits 0-1 of the mode: the state edited: 0 taken while stepping, 1 right after initialization,
//            2 in initialization mode, 3 none (the edits' bytes themselves, from the second byte on, are the state)
//   bit 2:   edit the state record's bytes in memory instead of deserialising the edited bytes
//   bit 3:   offsets count from the start of the integrator block (running states) instead of the state's start
//   bits 4-5: both set: offer the state to an instance that was only instantiated instead of a running one
//   bits 6-7: that many bytes cut from the end of the state first
// The last byte, read as a signed number, is also the kind of a status query made of the instance that took
// the state (mostly a value outside fmi2StatusKind, as a C master may pass one).
#include <stdint.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <span>
#include <vector>

// The model objects and the runtime are linked in: their functions are called directly.
#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"
#include "fmi2_integer_enums.h"
#include "fmu_state_seal.h"
#include "pellidar_identity.h"
#include "pellidar_variables.h"
#include "vek_value_reference.h"

namespace {

using Bytes = std::vector<fmi2Byte>;

void Logger(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String, fmi2String message, ...) {
    if (getenv("FUZZ_LOG")) fprintf(stderr, "%d %s\n", status, message);
}

const fmi2CallbackFunctions kCallbacks = {Logger, calloc, free, nullptr, nullptr};
constexpr const char* kResources = "file://" PELLIDAR_RESOURCES_DIR;
constexpr double kStep = 0.05;
// The step taken after a state went in: short, because a state may legitimately hold inputs that change so fast
// (extrapolated with huge stored derivatives) that the integrator needs tiny steps all the way; that is work, not
// a fault, and under the sanitizers a longer step took close to the fuzzer's timeout.
constexpr double kProbeStep = 1e-3;

fmi2Component Instantiated() {
    fmi2Component c = fmi2Instantiate("fuzz", fmi2CoSimulation, pellidar::kGuid, kResources, &kCallbacks, fmi2False,
                                      fmi2False);
    if (!c || fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 100.0) != fmi2OK) abort();
    return c;
}

fmi2Component Running(int steps) {
    fmi2Component c = Instantiated();
    if (fmi2EnterInitializationMode(c) != fmi2OK || fmi2ExitInitializationMode(c) != fmi2OK) abort();
    for (int k = 0; k < steps; ++k)
        if (fmi2DoStep(c, k * kStep, kStep, fmi2True) != fmi2OK) abort();
    return c;
}

Bytes Serialized(fmi2Component c) {
    fmi2FMUstate state = nullptr;
    size_t size = 0;
    if (fmi2GetFMUstate(c, &state) != fmi2OK || fmi2SerializedFMUstateSize(c, state, &size) != fmi2OK) abort();
    Bytes bytes(size);
    fmi2SerializeFMUstate(c, state, bytes.data(), size);
    fmi2FreeFMUstate(c, &state);
    return bytes;
}

struct ValidStates {
    Bytes states[3];
    size_t integratorBlock; // where the integrator block of a running state starts
};

// Where the persisted layout of a state ends: before the runtime's addition, whose size (uint64) and mark
// (uint64) close the state. A running state's integrator block begins where an initialization-mode state's ends.
size_t PersistedEnd(const Bytes& bytes) {
    uint64_t addition = 0;
    if (bytes.size() < 16) return bytes.size();
    memcpy(&addition, bytes.data() + bytes.size() - 16, sizeof addition);
    return addition <= bytes.size() - 16 ? bytes.size() - 16 - static_cast<size_t>(addition) : bytes.size();
}

const ValidStates& Valid() {
    static const ValidStates valid = [] {
        ValidStates v;
        fmi2Component stepping = Running(3);
        v.states[0] = Serialized(stepping);
        fmi2Component initialized = Running(0);
        v.states[1] = Serialized(initialized);
        fmi2Component entering = Instantiated();
        if (fmi2EnterInitializationMode(entering) != fmi2OK) abort();
        v.states[2] = Serialized(entering);
        v.integratorBlock = PersistedEnd(v.states[2]);
        for (fmi2Component c : {stepping, initialized, entering}) fmi2FreeInstance(c);
        return v;
    }();
    return valid;
}

// Applies the edits and seals the bytes again when their end still holds a seal.
void Edit(Bytes& bytes, size_t base, const uint8_t* edits, size_t size) {
    if (bytes.size() <= base) return;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const size_t offset = (size_t(edits[i]) | size_t(edits[i + 1]) << 8) % (bytes.size() - base);
        bytes[base + offset] = static_cast<fmi2Byte>(edits[i + 2]);
    }
    const std::span<uint8_t> state(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    if (fmu_state_seal::Sealed(state)) fmu_state_seal::Reseal(state);
}

// One step from where the instance stands after taking a state: the stored end of the last communication step,
// or for a state taken before any step the stored communication point.
void StepOnce(fmi2Component c, const Bytes& taken) {
    int32_t slaveState = 0;
    double t = 0.0;
    if (taken.size() >= 32) {
        memcpy(&slaveState, taken.data() + 12, sizeof slaveState);
        memcpy(&t, taken.data() + (slaveState == 2 ? 16 : 24), sizeof t);
    }
    if (std::isfinite(t) && std::fabs(t) < 1e6) fmi2DoStep(c, t, kProbeStep, fmi2True);
    double value = 0.0;
    const fmi2ValueReference vr = vek::EncodeValueReference(vek::kState, pellidar::kOil);
    fmi2GetReal(c, &vr, 1, &value);
}

// Every status query with the kind as a C master passes it; none keeps a status, none may fail otherwise.
void QueryStatus(fmi2Component c, int kind) {
    fmi2Status status = fmi2OK;
    fmi2Real real = 0.0;
    fmi2Integer integer = 0;
    fmi2String text = nullptr;
    fmi2Boolean terminatedValue = fmi2False;
    const fmi2Status answers[] = {getStatusOfKind(fmi2GetStatus, c, kind, &status),
                                  getRealStatusOfKind(fmi2GetRealStatus, c, kind, &real),
                                  getIntegerStatusOfKind(fmi2GetIntegerStatus, c, kind, &integer),
                                  getStringStatusOfKind(fmi2GetStringStatus, c, kind, &text)};
    for (fmi2Status answer : answers)
        if (answer != fmi2Discard) abort();
    const fmi2Status terminated = getBooleanStatusOfKind(fmi2GetBooleanStatus, c, kind, &terminatedValue);
    if (terminated != (kind == fmi2Terminated ? fmi2OK : fmi2Discard)) abort();
}

// The record behind a state of the common runtime: its size and its buffer, the bytes of the state.
struct Record {
    int64_t size;
    uint8_t* buffer;
};

// Instances kept from one input to the next: a running one, put back into its valid state before each
// input, and one that was only instantiated, replaced once a state went into it (a refused state leaves an
// instance as it was).
struct Receivers {
    fmi2Component running = nullptr;
    fmi2Component fresh = nullptr;
};

Receivers& Kept() {
    static Receivers kept;
    return kept;
}

// Puts the valid running state into c; false when c refuses it.
bool TakesValidRunningState(fmi2Component c) {
    fmi2FMUstate state = nullptr;
    const Bytes& valid = Valid().states[0];
    if (fmi2DeSerializeFMUstate(c, valid.data(), valid.size(), &state) != fmi2OK) abort();
    const bool taken = fmi2SetFMUstate(c, state) == fmi2OK;
    fmi2FreeFMUstate(c, &state);
    return taken;
}

fmi2Component Receiver(bool fresh) {
    Receivers& kept = Kept();
    fmi2Component& c = fresh ? kept.fresh : kept.running;
    if (!c) c = fresh ? Instantiated() : Running(1);
    // An instance left in initialization mode by an accepted state, with parameters it cannot be initialized
    // with (a table file name damaged, say), cannot build the integrator a running state needs and refuses it
    // with its reason; a new instance takes the place of the kept one then, and must take the state.
    if (!fresh && !TakesValidRunningState(c)) {
        fmi2FreeInstance(c);
        c = Running(1);
        if (!TakesValidRunningState(c)) abort();
    }
    return c;
}

void Discard(bool fresh) {
    fmi2Component& c = fresh ? Kept().fresh : Kept().running;
    fmi2FreeInstance(c);
    c = nullptr;
}

void Offer(const Bytes& bytes, bool fresh, bool inMemory, const uint8_t* edits, size_t editSize, size_t base,
           int kind) {
    fmi2Component c = Receiver(fresh);
    fmi2FMUstate state = nullptr;
    if (fmi2DeSerializeFMUstate(c, bytes.data(), bytes.size(), &state) != fmi2OK) abort();
    Bytes taken = bytes;
    if (inMemory) {
        // A state of this instance's own, changed in place: its record says where its bytes are.
        auto* record = static_cast<Record*>(state);
        taken.assign(record->buffer, record->buffer + record->size);
        Edit(taken, base, edits, editSize);
        memcpy(record->buffer, taken.data(), taken.size());
    }
    const bool accepted = fmi2SetFMUstate(c, state) == fmi2OK;
    if (accepted) StepOnce(c, taken);
    QueryStatus(c, kind);
    fmi2FreeFMUstate(c, &state);
    if (accepted && fresh) Discard(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int kind = static_cast<int8_t>(data[size - 1]);
    const int which = data[0] & 3;
    const bool inMemory = data[0] & 4;
    const bool fromIntegratorBlock = data[0] & 8;
    const bool fresh = (data[0] & 0x30) == 0x30;
    const size_t cut = data[0] >> 6;
    if (which == 3) {
        Offer(Bytes(data + 1, data + size), fresh, false, nullptr, 0, 0, kind);
        return 0;
    }
    const ValidStates& valid = Valid();
    Bytes state = valid.states[which];
    state.resize(state.size() > cut ? state.size() - cut : 0);
    const size_t base = fromIntegratorBlock ? valid.integratorBlock : 0;
    if (inMemory) {
        Offer(state, fresh, true, data + 1, size - 1, base, kind);
    } else {
        Edit(state, base, data + 1, size - 1);
        Offer(state, fresh, false, nullptr, 0, 0, kind);
    }
    return 0;
}
