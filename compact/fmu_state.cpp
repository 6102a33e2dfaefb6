// FMU states: one block that is at the same time the serialised form. Sections of the documented layout: magic
// and total size (signed 64-bit; the documented layout's size), the instance image (without the process's
// addresses), the variable vector, the relation bookkeeping, for model exchange the master's values, the
// simulation status (signed 64-bit), then the String variable's text and its zero byte. Behind them the seal
// (fmu_state_seal.h) closes every state this library writes: the runtime adds nothing else. Bytes of a state are
// checked in full before anything is taken from them, the seal first; a state in the documented layout alone (as
// earlier builds wrote it) has none.
#include <cstdio>
#include <cstring>

#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include "cosim_instance.h"
#include "fmu_state_seal.h"
#include "instance_logging.h"
#include "simulation_status.h"
#include "master_call.h"

namespace {

constexpr std::int64_t kMagic = 0x3a9e99d6;
constexpr size_t kRealsSize = sizeof(double) * kDimensions.nReal;
constexpr size_t kIntegersSize = sizeof(std::int64_t) * kDimensions.nIntegers();
constexpr size_t kStatusSize = sizeof(std::int64_t);
constexpr size_t kSealSize = fmu_state_seal::kBytes;
// The version of the layout this runtime writes; part of the layout's fingerprint in the seal.
constexpr std::int32_t kStateFormat = 1;

CoSimInstance* asInstance(fmi2Component c) { return static_cast<CoSimInstance*>(c); }

bool isModelExchange(std::int32_t fmuType) { return fmuType == fmi2ModelExchange; }

// Offsets of the sections for an instance type; `fixed` is the size without the string section.
struct Layout {
    size_t reals = kStateHeaderSize + kInstanceImageSize;
    size_t integers = reals + kRealsSize;
    size_t exchangeValues = integers + kIntegersSize;
    size_t status;
    size_t fixed;

    explicit Layout(std::int32_t fmuType)
        : status(exchangeValues + (isModelExchange(fmuType) ? kRealsSize : 0)), fixed(status + kStatusSize) {}
};

std::int64_t readInt64(const unsigned char* bytes) {
    std::int64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void writeInt64(unsigned char* bytes, std::int64_t value) { std::memcpy(bytes, &value, sizeof value); }

std::int64_t magicOf(const void* state) {
    return readInt64(static_cast<const unsigned char*>(state) + kStateMagicOffset);
}

std::int64_t recordedSize(const void* state) {
    return readInt64(static_cast<const unsigned char*>(state) + kStateTotalSizeOffset);
}

bool hasMagic(const void* state) { return state && magicOf(state) == kMagic; }

const char* storedText(const CoSimInstance* instance) {
    const char* text = instance->strings[kRecordingFileNameIndex];
    return text ? text : "";
}

bool isState(std::int32_t state) {
    return state == kInstantiated || state == kRunning || state == kTerminated || state == kErrorState;
}

bool isFrameMode(std::int32_t mode) { return mode >= kErrorFrame && mode <= kStepFrame; }

bool isStatus(std::int64_t status) { return status >= kStatusWarning && status <= kStatusTerminate; }

// Why `size` bytes do not hold a complete state of this library in the documented layout for an instance like
// `instance`, or null when they do: magic, a recorded size within the bytes that matches the layout, the instance
// type, a known instance state, frame mode and status, a terminated error text and exactly one terminated string.
const char* flawOfLayout(const CoSimInstance* instance, const unsigned char* bytes, size_t size) {
    if (size < kStateHeaderSize || magicOf(bytes) != kMagic) return "it is not an FMU state of this model";
    const Layout layout(instance->fmuType);
    const std::int64_t total = recordedSize(bytes);
    const unsigned char* image = bytes + kStateHeaderSize;
    std::int32_t fmuType, state, videoDataMode;
    // The type first: the layout of the sections depends on it.
    if (size >= layout.reals && total >= std::int64_t(layout.reals)) {
        std::memcpy(&fmuType, image + offsetof(CoSimInstance, fmuType), sizeof fmuType);
        if (fmuType != instance->fmuType) return "it was taken from an instance of the other type";
    }
    if (total < std::int64_t(layout.fixed + 1)) return "its recorded size is below the size of this model's states";
    if (std::uint64_t(total) > size) return "its recorded size exceeds its bytes";
    std::memcpy(&state, image + offsetof(CoSimInstance, state), sizeof state);
    std::memcpy(&videoDataMode, image + offsetof(CoSimInstance, videoDataMode), sizeof videoDataMode);
    if (!isState(state)) return "its instance state is unknown";
    if (!isFrameMode(videoDataMode)) return "its animation frame mode is unknown";
    if (!std::memchr(image + offsetof(CoSimInstance, errorText), '\0', kErrorTextSize))
        return "its error text has no end";
    if (!isStatus(readInt64(bytes + layout.status))) return "its simulation status is unknown";
    const size_t textLength = size_t(total) - layout.fixed - 1;
    const void* terminator = std::memchr(bytes + layout.fixed, '\0', textLength + 1);
    if (terminator != bytes + layout.fixed + textLength)
        return "its sections do not fit this model's layout (the recording-file name does not end where the state "
               "does)";
    return nullptr;
}

// The fingerprint of this library's state layout: the format and the sizes of the sections.
std::uint32_t layoutFingerprint() {
    const std::int32_t numbers[] = {kStateFormat, std::int32_t(kInstanceImageSize), kDimensions.nReal,
                                    kDimensions.nIntegers()};
    return fmu_state_seal::Fingerprint(numbers);
}

// Why the bytes of a state beyond its recorded size (the documented layout's) are not the seal of this library
// that ends exactly there and matches all bytes, or null when they are; verdict holds the seal's reasons.
const char* flawOfSeal(const unsigned char* bytes, size_t size, size_t documented, fmu_state_seal::Verdict& verdict) {
    const std::span<const std::uint8_t> state(bytes, size);
    if (!fmu_state_seal::Sealed(state))
        return "its bytes go on beyond its recorded size and do not end with this library's seal (it was cut short, "
               "extended or damaged at its end)";
    verdict = fmu_state_seal::Check(state, kDimensions.guid, layoutFingerprint());
    if (!verdict.sound) return verdict.reason;
    if (verdict.additionBegin != documented)
        return "its seal does not begin where its recorded size ends (it was written by another build)";
    return nullptr;
}

// Why `size` bytes do not hold a complete state of this library for an instance like `instance`, or null when
// they do: magic, a recorded size within the bytes; bytes beyond the recorded size must be this library's seal,
// which must match them; then within the recorded size the layout, the instance type, a known instance state,
// frame mode and status, a terminated error text and exactly one terminated string.
const char* flawOfState(const CoSimInstance* instance, const unsigned char* bytes, size_t size,
                        fmu_state_seal::Verdict& verdict) {
    if (size >= kStateHeaderSize && magicOf(bytes) == kMagic && recordedSize(bytes) >= 0 &&
        std::uint64_t(recordedSize(bytes)) < size) {
        const size_t documented = size_t(recordedSize(bytes));
        if (const char* flaw = flawOfSeal(bytes, size, documented, verdict)) return flaw;
        size = documented;
    }
    return flawOfLayout(instance, bytes, size);
}

// Logs the documented refusal and, after it, the reason.
void logRefusedState(const CoSimInstance* instance, const char* functionName, const char* refusal,
                     const char* flaw) {
    logError(instance, "%s", refusal);
    logError(instance, "%s: the state is refused: %s.", functionName, flaw);
}

// The size of the documented layout of the instance's state; the state adds its seal.
size_t documentedSize(const CoSimInstance* instance) {
    return Layout(instance->fmuType).fixed + std::strlen(storedText(instance)) + 1;
}

// Fields of the image that hold addresses of the process (the instance's storage, name and GUID, the master's
// callbacks and environment, the recording file and its name): a state holds them as zero, and a restore never
// takes them, whatever a state holds there (earlier builds wrote the addresses).
struct ImageField {
    size_t offset;
    size_t size;
};
constexpr ImageField kAddressFields[] = {
    {offsetof(CoSimInstance, reals), sizeof(CoSimInstance::reals)},
    {offsetof(CoSimInstance, integers), sizeof(CoSimInstance::integers)},
    {offsetof(CoSimInstance, modelExchangeValues), sizeof(CoSimInstance::modelExchangeValues)},
    {offsetof(CoSimInstance, strings), sizeof(CoSimInstance::strings)},
    {offsetof(CoSimInstance, instanceName), sizeof(CoSimInstance::instanceName)},
    {offsetof(CoSimInstance, guid), sizeof(CoSimInstance::guid)},
    {offsetof(CoSimInstance, functions), sizeof(CoSimInstance::functions)},
    {offsetof(CoSimInstance, recordingFile), sizeof(CoSimInstance::recordingFile)},
    {offsetof(CoSimInstance, recordingFileName), sizeof(CoSimInstance::recordingFileName)},
};

// The instance's image as a state holds it: the record's bytes without the process's addresses, and the error
// text without what longer texts before it left behind its end. The same simulation then gives the same state in
// every process, and a state tells nothing of where a process keeps its memory.
void writeImage(const CoSimInstance* instance, unsigned char* image) {
    std::memcpy(image, instance, kInstanceImageSize);
    for (const ImageField& field : kAddressFields) std::memset(image + field.offset, 0, field.size);
    constexpr size_t kTextBytes = kErrorTextSize;
    const size_t textEnd = strnlen(instance->errorText, kTextBytes - 1) + 1;
    std::memset(image + offsetof(CoSimInstance, errorText) + textEnd, 0, kTextBytes - textEnd);
}

// Writes the state of `documented` bytes in the documented layout, then its seal.
void writeState(const CoSimInstance* instance, unsigned char* bytes, size_t documented) {
    const Layout layout(instance->fmuType);
    writeInt64(bytes + kStateMagicOffset, kMagic);
    writeInt64(bytes + kStateTotalSizeOffset, std::int64_t(documented));
    writeImage(instance, bytes + kStateHeaderSize);
    std::memcpy(bytes + layout.reals, instance->reals, kRealsSize);
    if (kIntegersSize > 0) std::memcpy(bytes + layout.integers, instance->integers, kIntegersSize);
    if (isModelExchange(instance->fmuType)) std::memcpy(bytes + layout.exchangeValues, instance->modelExchangeValues, kRealsSize);
    writeInt64(bytes + layout.status, instance->status.code);
    const char* text = storedText(instance);
    std::memcpy(bytes + layout.fixed, text, std::strlen(text) + 1);
    fmu_state_seal::Write(std::span(bytes, documented + kSealSize), documented, kDimensions.guid, layoutFingerprint());
}

// Takes the fields of the image that describe the simulation; the instance keeps its own storage,
// callbacks, name, GUID, type, recording file and reserved fields.
void takeImage(CoSimInstance* instance, const unsigned char* image) {
    CoSimInstance saved;
    std::memcpy(static_cast<void*>(&saved), image, kInstanceImageSize);
    instance->loggingOn = saved.loggingOn;
    instance->evaluated = saved.evaluated;
    instance->state = saved.state;
    instance->startTime = saved.startTime;
    instance->stopTimeDefined = saved.stopTimeDefined;
    instance->stopTime = saved.stopTime;
    instance->lastStepSize = saved.lastStepSize;
    instance->lastSuccessfulTime = saved.lastSuccessfulTime;
    instance->inInitialization = saved.inInitialization;
    instance->inputsChanged = saved.inputsChanged;
    instance->tunableChanged = saved.tunableChanged;
    instance->auxiliaryReal = saved.auxiliaryReal;
    instance->videoDataMode = saved.videoDataMode;
    std::memcpy(instance->errorText, saved.errorText, kErrorTextSize);
}

fmi2Status outOfMemory(CoSimInstance* instance, const char* functionName) {
    instance->state = kErrorState;
    logError(instance, "%s: Out of memory.", functionName);
    return fmi2Error;
}

// The record of a block this instance handed out, or null.
CoSimInstance::OwnedState* owned(CoSimInstance* instance, const void* block) {
    if (!block) return nullptr;
    for (size_t i = 0; i < instance->ownedCount; ++i)
        if (instance->ownedStates[i].block == block) return &instance->ownedStates[i];
    return nullptr;
}

// Room for one more owned state; false when the master's allocator gives none (nothing changed then).
bool roomForOneMore(CoSimInstance* instance) {
    if (instance->ownedCount < instance->ownedCapacity) return true;
    const size_t capacity = instance->ownedCapacity ? 2 * instance->ownedCapacity : 4;
    auto* grown = static_cast<CoSimInstance::OwnedState*>(
        callMaster(instance->call, instance->functions.allocateMemory, capacity,
                   sizeof(CoSimInstance::OwnedState)));
    if (!grown) return false;
    if (instance->ownedCount) std::memcpy(grown, instance->ownedStates, instance->ownedCount * sizeof *grown);
    CoSimInstance::OwnedState* outgrown = instance->ownedStates;
    instance->ownedStates = grown;
    instance->ownedCapacity = capacity;
    giveBackHeld(instance, outgrown);
    return true;
}

// A new block of `size` bytes from the master's allocator, owned by the instance and holding a state of that
// length; null when memory runs out.
void* newOwnedBlock(CoSimInstance* instance, size_t size) {
    if (!roomForOneMore(instance)) return nullptr;
    void* block = callMaster(instance->call, instance->functions.allocateMemory, 1, size);
    if (block) instance->ownedStates[instance->ownedCount++] = {block, size, size};
    return block;
}

// The record goes before the block: a freeMemory that does not return leaves no record to free it twice.
void freeOwned(CoSimInstance* instance, CoSimInstance::OwnedState* state) {
    void* block = state->block;
    *state = instance->ownedStates[--instance->ownedCount];
    giveBackHeld(instance, block);
}

// The bytes of a state: an owned block's state up to its length, while the size it records lies within that;
// any other block up to the size it records, which is all that is known of it (its documented layout alone:
// its seal, if any, cannot be found). 0 for a recorded size that no state can have.
size_t stateLength(CoSimInstance* instance, const void* state) {
    const std::int64_t recorded = recordedSize(state);
    const CoSimInstance::OwnedState* mine = owned(instance, state);
    if (recorded < 0 || (mine && std::uint64_t(recorded) > mine->length)) return 0;
    return mine ? mine->length : size_t(recorded);
}

}  // namespace

void freeOwnedStates(CoSimInstance* instance) {
    while (instance->ownedCount) freeOwned(instance, instance->ownedStates);
    instance->ownedCapacity = 0;
    giveBackHeld(instance, instance->ownedStates);
}

extern "C" {

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2GetFMUstate")) return fmi2Error;
    if (checkNotNull(instance, "fmi2GetFMUstate", "FMUstate", FMUstate)) return fmi2Error;
    const size_t documented = documentedSize(instance);
    const size_t total = documented + kSealSize;
    CoSimInstance::OwnedState* mine = owned(instance, *FMUstate);
    if (*FMUstate && !mine) {
        // Memory of unknown size is neither written nor freed: the state goes into a new block.
        logLine(instance, fmi2Warning, kWarningCategory,
                "fmi2GetFMUstate: called with non-NULL state pointer of unknown size. A new state is allocated.");
        *FMUstate = nullptr;
    } else if (mine && mine->size < total) {
        *FMUstate = nullptr;
        freeOwned(instance, mine);
    }
    if (!*FMUstate) {
        *FMUstate = newOwnedBlock(instance, total);
        if (!*FMUstate) return outOfMemory(instance, "fmi2GetFMUstate");
    }
    owned(instance, *FMUstate)->length = total;
    writeState(instance, static_cast<unsigned char*>(*FMUstate), documented);
    return fmi2OK;
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2SetFMUstate")) return fmi2Error;
    const auto* bytes = static_cast<const unsigned char*>(FMUstate);
    fmu_state_seal::Verdict verdict;
    const char* flaw = hasMagic(FMUstate) ? flawOfState(instance, bytes, stateLength(instance, FMUstate), verdict)
                                          : "it is not an FMU state of this model";
    if (flaw) {
        logRefusedState(instance, "fmi2SetFMUstate", "fmi2SetFMUstate: called with invalid FMUstate", flaw);
        return fmi2Error;
    }
    const Layout layout(instance->fmuType);
    const char* text = reinterpret_cast<const char*>(bytes + layout.fixed);
    const size_t length = std::strlen(text);
    char*& stored = instance->strings[kRecordingFileNameIndex];
    if (!stored || std::strlen(stored) < length) {
        // Taken before anything changes, so that a refusal leaves the instance as it was.
        char* storage =
            static_cast<char*>(callMaster(instance->call, instance->functions.allocateMemory, 1, length + 1));
        if (!storage) return outOfMemory(instance, "fmi2SetFMUstate");
        // The instance holds the new text before the old block goes back.
        std::memcpy(storage, text, length + 1);
        char* outgrown = stored;
        if (instance->recordingFileName == stored) instance->recordingFileName = storage;
        stored = storage;
        giveBackHeld(instance, outgrown);
    }
    std::memcpy(stored, text, length + 1);
    takeImage(instance, bytes + kStateHeaderSize);
    std::memcpy(instance->reals, bytes + layout.reals, kRealsSize);
    if (kIntegersSize > 0) std::memcpy(instance->integers, bytes + layout.integers, kIntegersSize);
    if (isModelExchange(instance->fmuType))
        std::memcpy(instance->modelExchangeValues, bytes + layout.exchangeValues, kRealsSize);
    instance->status.code = static_cast<std::int32_t>(readInt64(bytes + layout.status));
    return fmi2OK;
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2FreeFMUstate")) return fmi2Error;
    if (!FMUstate || !*FMUstate) return fmi2OK;
    CoSimInstance::OwnedState* mine = owned(instance, *FMUstate);
    if (!mine || !hasMagic(*FMUstate))
        logLine(instance, fmi2Warning, kWarningCategory, "fmi2FreeFMUstate: called with invalid FMUstate");
    // A block this instance did not hand out stays with its owner, and so does the owner's pointer to it.
    if (!mine) return fmi2OK;
    *FMUstate = nullptr;
    freeOwned(instance, mine);
    return fmi2OK;
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2SerializedFMUstateSize")) return fmi2Error;
    if (!hasMagic(FMUstate) || stateLength(instance, FMUstate) < kStateHeaderSize) {
        logError(instance, "fmi2SerializedFMUstateSize: called with invalid FMUstate");
        return fmi2Error;
    }
    if (checkNotNull(instance, "fmi2SerializedFMUstateSize", "size", size)) return fmi2Error;
    *size = stateLength(instance, FMUstate);
    return fmi2OK;
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[], size_t size) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2SerializeFMUstate")) return fmi2Error;
    if (!hasMagic(FMUstate) || stateLength(instance, FMUstate) < kStateHeaderSize) {
        logError(instance, "fmi2SerializedFMUstate: called with invalid FMUstate");
        return fmi2Error;
    }
    const size_t total = stateLength(instance, FMUstate);
    if (total > size) {
        logError(instance, "fmi2SerializedFMUstate: called with size not sufficient to contain FMUstate");
        return fmi2Error;
    }
    if (checkNotNull(instance, "fmi2SerializeFMUstate", "serializedState", serializedState)) return fmi2Error;
    std::memcpy(serializedState, FMUstate, total);
    return fmi2OK;
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate* FMUstate) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2DeSerializeFMUstate")) return fmi2Error;
    if (checkNotNull(instance, "fmi2DeSerializeFMUstate", "FMUstate", FMUstate)) return fmi2Error;
    const auto* bytes = reinterpret_cast<const unsigned char*>(serializedState);
    constexpr const char* kInvalid =
        "fmi2DeSerializedFMUstate: called with serializedState not containing valid FMUstate";
    if (!bytes) {
        logError(instance, kInvalid);
        return fmi2Error;
    }
    if (size < sizeof kMagic || magicOf(bytes) != kMagic) {
        logRefusedState(instance, "fmi2DeSerializeFMUstate", kInvalid,
                        "it does not begin with the magic number of this runtime's FMU states");
        return fmi2Error;
    }
    if (size < kStateHeaderSize || recordedSize(bytes) < 0 || std::uint64_t(recordedSize(bytes)) > size) {
        char flaw[128];
        const long long recorded = size < kStateHeaderSize ? 0 : static_cast<long long>(recordedSize(bytes));
        if (size < kStateHeaderSize)
            std::snprintf(flaw, sizeof flaw, "its %zu bytes do not hold the %zu bytes of a state's header", size,
                          kStateHeaderSize);
        else if (recorded < 0)
            std::snprintf(flaw, sizeof flaw, "its recorded size (%lld bytes) is negative", recorded);
        else
            std::snprintf(flaw, sizeof flaw, "its recorded size (%lld bytes) exceeds the %zu bytes given", recorded,
                          size);
        logRefusedState(instance, "fmi2DeSerializeFMUstate",
                        "fmi2SerializedFMUstate: called with size not sufficient to contain serializedState", flaw);
        return fmi2Error;
    }
    fmu_state_seal::Verdict verdict;
    if (const char* flaw = flawOfState(instance, bytes, size, verdict)) {
        logRefusedState(instance, "fmi2DeSerializeFMUstate", kInvalid, flaw);
        return fmi2Error;
    }
    void* state = newOwnedBlock(instance, size);
    if (!state) return outOfMemory(instance, "fmi2DeSerializeFMUstate");
    std::memcpy(state, bytes, size);
    *FMUstate = state;
    return fmi2OK;
}

}  // extern "C"
