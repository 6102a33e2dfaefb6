// FMU states: one block that is at the same time the serialised form. Sections: magic and total size
// (signed 64-bit), the instance image, the variable vector, the relation bookkeeping, for model exchange
// the master's values, the simulation status (signed 64-bit), then the String variable's text and its
// zero byte. Bytes of a state are checked in full before anything is taken from them.
#include <cstring>

#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include "cosim_instance.h"
#include "instance_logging.h"
#include "simulation_status.h"

namespace {

constexpr std::int64_t kMagic = 0x3a9e99d6;
constexpr size_t kHeaderSize = 16;
constexpr size_t kRealsSize = sizeof(double) * kDimensions.nReal;
constexpr size_t kIntegersSize = sizeof(std::int64_t) * kDimensions.nIntegers();
constexpr size_t kStatusSize = sizeof(std::int64_t);

CoSimInstance* asInstance(fmi2Component c) { return static_cast<CoSimInstance*>(c); }

bool isModelExchange(std::int32_t fmuType) { return fmuType == fmi2ModelExchange; }

// Offsets of the sections for an instance type; `fixed` is the size without the string section.
struct Layout {
    size_t reals = kHeaderSize + kInstanceImageSize;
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


bool hasMagic(const void* state) { return state && readInt64(static_cast<const unsigned char*>(state)) == kMagic; }

std::int64_t recordedSize(const void* state) { return readInt64(static_cast<const unsigned char*>(state) + 8); }

const char* storedText(const CoSimInstance* instance) { return instance->strings[0] ? instance->strings[0] : ""; }

bool isState(std::int32_t state) {
    return state == kInstantiated || state == kRunning || state == kTerminated || state == kErrorState;
}

bool isFrameMode(std::int32_t mode) { return mode >= kErrorFrame && mode <= kStepFrame; }

bool isStatus(std::int64_t status) { return status >= kStatusWarning && status <= kStatusTerminate; }

// Why `size` bytes do not hold a complete state of this library for an instance like `instance`, or null when
// they do: magic, a recorded size within the bytes that matches the layout, the instance type, a known instance
// state, frame mode and status, a terminated error text and exactly one terminated string.
const char* flawOfState(const CoSimInstance* instance, const unsigned char* bytes, size_t size) {
    if (size < kHeaderSize || readInt64(bytes) != kMagic) return "it is not an FMU state of this model";
    const Layout layout(instance->fmuType);
    const std::int64_t total = readInt64(bytes + 8);
    const unsigned char* image = bytes + kHeaderSize;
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

// Logs the documented refusal and, after it, the reason.
void logRefusedState(const CoSimInstance* instance, const char* functionName, const char* refusal,
                     const char* flaw) {
    logError(instance, "%s", refusal);
    logError(instance, "%s: the state is refused: %s.", functionName, flaw);
}

size_t neededSize(const CoSimInstance* instance) {
    return Layout(instance->fmuType).fixed + std::strlen(storedText(instance)) + 1;
}

void writeState(const CoSimInstance* instance, unsigned char* bytes, size_t total) {
    const Layout layout(instance->fmuType);
    writeInt64(bytes, kMagic);
    writeInt64(bytes + 8, std::int64_t(total));
    std::memcpy(bytes + kHeaderSize, instance, kInstanceImageSize);
    std::memcpy(bytes + layout.reals, instance->reals, kRealsSize);
    if (kIntegersSize > 0) std::memcpy(bytes + layout.integers, instance->integers, kIntegersSize);
    if (isModelExchange(instance->fmuType)) std::memcpy(bytes + layout.exchangeValues, instance->modelExchangeValues, kRealsSize);
    writeInt64(bytes + layout.status, instance->status.code);
    const char* text = storedText(instance);
    std::memcpy(bytes + layout.fixed, text, std::strlen(text) + 1);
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
        instance->functions.allocateMemory(capacity, sizeof(CoSimInstance::OwnedState)));
    if (!grown) return false;
    if (instance->ownedCount) std::memcpy(grown, instance->ownedStates, instance->ownedCount * sizeof *grown);
    if (instance->ownedStates) instance->functions.freeMemory(instance->ownedStates);
    instance->ownedStates = grown;
    instance->ownedCapacity = capacity;
    return true;
}

// A new block of `size` bytes from the master's allocator, owned by the instance; null when memory runs out.
void* newOwnedBlock(CoSimInstance* instance, size_t size) {
    if (!roomForOneMore(instance)) return nullptr;
    void* block = instance->functions.allocateMemory(1, size);
    if (block) instance->ownedStates[instance->ownedCount++] = {block, size};
    return block;
}

void freeOwned(CoSimInstance* instance, CoSimInstance::OwnedState* state) {
    instance->functions.freeMemory(state->block);
    *state = instance->ownedStates[--instance->ownedCount];
}

// The bytes a state may be read from: an owned block up to its own size, any other up to what it records.
size_t readableSize(CoSimInstance* instance, const void* state) {
    const std::int64_t recorded = recordedSize(state);
    const CoSimInstance::OwnedState* mine = owned(instance, state);
    if (recorded < 0 || (mine && std::uint64_t(recorded) > mine->size)) return 0;
    return size_t(recorded);
}

}  // namespace

void freeOwnedStates(CoSimInstance* instance) {
    while (instance->ownedCount) freeOwned(instance, &instance->ownedStates[0]);
    if (instance->ownedStates) instance->functions.freeMemory(instance->ownedStates);
    instance->ownedStates = nullptr;
    instance->ownedCapacity = 0;
}

extern "C" {

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
    CoSimInstance* instance = asInstance(c);
    if (checkCallSequence(instance, "fmi2GetFMUstate")) return fmi2Error;
    if (checkNotNull(instance, "fmi2GetFMUstate", "FMUstate", FMUstate)) return fmi2Error;
    const size_t total = neededSize(instance);
    CoSimInstance::OwnedState* mine = owned(instance, *FMUstate);
    if (*FMUstate && !mine) {
        // Memory of unknown size is neither written nor freed: the state goes into a new block.
        logLine(instance, fmi2Warning, "warning",
                "fmi2GetFMUstate: called with non-NULL state pointer of unknown size. A new state is allocated.");
        *FMUstate = nullptr;
    } else if (mine && mine->size < total) {
        freeOwned(instance, mine);
        *FMUstate = nullptr;
    }
    if (!*FMUstate) {
        *FMUstate = newOwnedBlock(instance, total);
        if (!*FMUstate) return outOfMemory(instance, "fmi2GetFMUstate");
    }
    writeState(instance, static_cast<unsigned char*>(*FMUstate), total);
    return fmi2OK;
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
    CoSimInstance* instance = asInstance(c);
    if (checkCallSequence(instance, "fmi2SetFMUstate")) return fmi2Error;
    // A block of ours has at least its recorded size.
    const auto* bytes = static_cast<const unsigned char*>(FMUstate);
    const char* flaw = hasMagic(FMUstate) ? flawOfState(instance, bytes, readableSize(instance, FMUstate))
                                          : "it is not an FMU state of this model";
    if (flaw) {
        logRefusedState(instance, "fmi2SetFMUstate", "fmi2SetFMUstate: called with invalid FMUstate", flaw);
        return fmi2Error;
    }
    const Layout layout(instance->fmuType);
    const char* text = reinterpret_cast<const char*>(bytes + layout.fixed);
    const size_t length = std::strlen(text);
    char*& stored = instance->strings[0];
    if (!stored || std::strlen(stored) < length) {
        // Taken before anything changes, so that a refusal leaves the instance as it was.
        char* storage = static_cast<char*>(instance->functions.allocateMemory(1, length + 1));
        if (!storage) return outOfMemory(instance, "fmi2SetFMUstate");
        if (stored) instance->functions.freeMemory(stored);
        if (instance->recordingFileName == stored) instance->recordingFileName = storage;
        stored = storage;
    }
    std::memcpy(stored, text, length + 1);
    takeImage(instance, bytes + kHeaderSize);
    std::memcpy(instance->reals, bytes + layout.reals, kRealsSize);
    if (kIntegersSize > 0) std::memcpy(instance->integers, bytes + layout.integers, kIntegersSize);
    if (isModelExchange(instance->fmuType))
        std::memcpy(instance->modelExchangeValues, bytes + layout.exchangeValues, kRealsSize);
    instance->status.code = static_cast<std::int32_t>(readInt64(bytes + layout.status));
    return fmi2OK;
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
    CoSimInstance* instance = asInstance(c);
    if (checkCallSequence(instance, "fmi2FreeFMUstate")) return fmi2Error;
    if (!FMUstate || !*FMUstate) return fmi2OK;
    CoSimInstance::OwnedState* mine = owned(instance, *FMUstate);
    if (!mine || !hasMagic(*FMUstate))
        logLine(instance, fmi2Warning, "warning", "fmi2FreeFMUstate: called with invalid FMUstate");
    // A block this instance did not hand out stays with its owner, and so does the owner's pointer to it.
    if (!mine) return fmi2OK;
    freeOwned(instance, mine);
    *FMUstate = nullptr;
    return fmi2OK;
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
    CoSimInstance* instance = asInstance(c);
    if (checkCallSequence(instance, "fmi2SerializedFMUstateSize")) return fmi2Error;
    if (!hasMagic(FMUstate) || readableSize(instance, FMUstate) < kHeaderSize) {
        logError(instance, "fmi2SerializedFMUstateSize: called with invalid FMUstate");
        return fmi2Error;
    }
    if (checkNotNull(instance, "fmi2SerializedFMUstateSize", "size", size)) return fmi2Error;
    *size = size_t(recordedSize(FMUstate));
    return fmi2OK;
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[], size_t size) {
    CoSimInstance* instance = asInstance(c);
    if (checkCallSequence(instance, "fmi2SerializeFMUstate")) return fmi2Error;
    if (!hasMagic(FMUstate) || readableSize(instance, FMUstate) < kHeaderSize) {
        logError(instance, "fmi2SerializedFMUstate: called with invalid FMUstate");
        return fmi2Error;
    }
    const std::uint64_t total = std::uint64_t(recordedSize(FMUstate));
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
    if (checkCallSequence(instance, "fmi2DeSerializeFMUstate")) return fmi2Error;
    if (checkNotNull(instance, "fmi2DeSerializeFMUstate", "FMUstate", FMUstate)) return fmi2Error;
    const auto* bytes = reinterpret_cast<const unsigned char*>(serializedState);
    if (!bytes || size < sizeof kMagic || readInt64(bytes) != kMagic) {
        logError(instance, "fmi2DeSerializedFMUstate: called with serializedState not containing valid FMUstate");
        return fmi2Error;
    }
    if (size < kHeaderSize || readInt64(bytes + 8) < 0 || std::uint64_t(readInt64(bytes + 8)) > size) {
        logError(instance, "fmi2SerializedFMUstate: called with size not sufficient to contain serializedState");
        return fmi2Error;
    }
    if (const char* flaw = flawOfState(instance, bytes, size)) {
        logRefusedState(instance, "fmi2DeSerializeFMUstate",
                        "fmi2DeSerializedFMUstate: called with serializedState not containing valid FMUstate", flaw);
        return fmi2Error;
    }
    void* state = newOwnedBlock(instance, size);
    if (!state) return outOfMemory(instance, "fmi2DeSerializeFMUstate");
    std::memcpy(state, bytes, size);
    *FMUstate = state;
    return fmi2OK;
}

}  // extern "C"
