// Creation, set-up, initialisation, termination and destruction of an instance, the logging switch and
// the status queries.
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include "cosim_instance.h"
#include "evaluation.h"
#include "instance_logging.h"
#include "interface_enums.h"
#include "model_hooks.h"
#include "recording_file.h"
#include "master_call.h"

namespace {

constexpr double kAuxiliaryRealDefault = 0.025;
constexpr double kUnsetValue = std::numeric_limits<double>::infinity();

// Instances of this copy of the library that are not freed yet.
std::atomic<int> liveInstances{0};

// One instance's place in the count of live instances, given up when the scope ends (by return or unwind) unless
// the instance goes to the master with it.
class InstanceCount {
public:
    InstanceCount() = default;
    // The place an instance holds since its fmi2Instantiate, to be given up.
    static InstanceCount Held() { return InstanceCount(true); }
    ~InstanceCount() {
        if (held_) liveInstances.fetch_sub(1, std::memory_order_acq_rel);
    }
    InstanceCount(const InstanceCount&) = delete;
    InstanceCount& operator=(const InstanceCount&) = delete;

    void Take() {
        liveInstances.fetch_add(1, std::memory_order_acq_rel);
        held_ = true;
    }
    // The instance keeps its place after the scope.
    void HandOver() { held_ = false; }

private:
    explicit InstanceCount(bool held) : held_(held) {}
    bool held_ = false;
};

CoSimInstance* asInstance(fmi2Component c) { return static_cast<CoSimInstance*>(c); }

// Any type but ModelExchange counts as CoSimulation.
bool isModelExchange(int fmuType) { return fmuType == fmi2ModelExchange; }

const char* typeText(int fmuType) { return isModelExchange(fmuType) ? "ModelExchange" : "CoSimulation"; }

// Blocks taken from the master while an instance is built; whatever is still held on a failure, or when a
// callback of the master's ends the call, goes back.
struct InstanceBlocks {
    CallFromMaster* call;
    const fmi2CallbackFunctions* functions;
    bool modelExchange;
    CoSimInstance* instance = nullptr;
    char* name = nullptr;
    double* reals = nullptr;
    double* modelExchangeValues = nullptr;
    std::int64_t* integers = nullptr;
    char** strings = nullptr;

    template <typename T>
    T* take(size_t count) {
        void* block = callMaster(call, functions->allocateMemory, count, sizeof(T));
        if (block) std::memset(block, 0, count * sizeof(T));
        return static_cast<T*>(block);
    }
    void takeAll(size_t nameSize) {
        instance = take<CoSimInstance>(1);
        name = take<char>(nameSize);
        if (!name) return;
        reals = take<double>(kDimensions.nReal);
        if (modelExchange) modelExchangeValues = take<double>(kDimensions.nReal);
        if (kDimensions.nIndicators > 0) integers = take<std::int64_t>(kDimensions.nIntegers());
        strings = take<char*>(1);
    }
    bool complete() const {
        return instance && name && reals && (!modelExchange || modelExchangeValues) &&
               (kDimensions.nIndicators == 0 || integers) && strings;
    }
    // Each block is let go before it is handed back, so that a freeMemory that does not return frees none twice.
    void giveBack() {
        for (void* held : {letGo(strings), letGo(integers), letGo(modelExchangeValues), letGo(reals), letGo(name),
                           letGo(instance)})
            if (held) callMaster(call, functions->freeMemory, held);
    }
};

void startFresh(CoSimInstance* instance) {
    const StatusScope scope(instance->status);
    if (instance->modelExchangeValues) {
        for (int i = 0; i < kDimensions.nReal; ++i) instance->modelExchangeValues[i] = kUnsetValue;
        instance->evaluated = 0;
    } else {
        setStartValues(instance);
        instance->evaluated = 1;
    }
}

// Gives back every block the instance holds but its own.
void giveBackHeldBlocks(CoSimInstance* instance) {
    logTrace(instance, "fmi2FreeInstance");
    endRecordingAtRelease(instance);
    freeOwnedStates(instance);
    giveBackHeld(instance, instance->reals);
    giveBackHeld(instance, instance->integers);
    giveBackHeld(instance, instance->modelExchangeValues);
    instance->recordingFileName = nullptr;
    if (instance->strings) giveBackHeld(instance, instance->strings[kRecordingFileNameIndex]);
    giveBackHeld(instance, instance->strings);
    giveBackHeld(instance, instance->instanceName);
}

// Discards a status query this runtime has no answer for, saying so.
fmi2Status logUnansweredStatus(const CoSimInstance* instance, const char* functionName, int kind) {
    logLine(instance, fmi2Discard, kDiscardCategory, "[%s]: No status of kind %d is available from this model.",
            functionName, kind);
    return fmi2Discard;
}

}  // namespace

// Asked by the C++ runtime's glue (platform/static_runtime) before it gives its memory back: never at the process's
// exit while an instance lives, since other threads of the master may still be inside its calls.
extern "C" __attribute__((visibility("hidden"))) int QorvaCopyInUse(void) {
    return liveInstances.load(std::memory_order_acquire) > 0;
}

extern "C" {

const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }

const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String /*fmuResourceLocation*/, const fmi2CallbackFunctions* functions,
                              fmi2Boolean /*visible*/, fmi2Boolean loggingOn) {
    CallFromMaster call;
    if (!functions || !functions->logger) return nullptr;
    const int typeValue = integerOf(fmuType);
    const char* type = typeText(typeValue);
    auto refuse = [&](const char* format, auto... args) -> fmi2Component {
        callMaster(&call, functions->logger, functions->componentEnvironment, instanceName ? instanceName : "",
                   fmi2Error, kErrorCategory, format, type, args...);
        return nullptr;
    };
    if (!functions->allocateMemory || !functions->freeMemory) return refuse("[%s]: Callback function is not found.");
    if (!instanceName || instanceName[0] == '\0') return refuse("[%s]: Instance name is not found.");
    if (!fmuGUID) return refuse("[%s]: Invalid argument %s = NULL.", "fmuGUID");
    if (std::strcmp(fmuGUID, kDimensions.guid) != 0) {
        withLogText(fmuGUID, [&](const char* escapedGuid) {
            refuse("[%s]: Inconsistent GUID %s. Expected %s.", escapedGuid, kDimensions.guid);
        });
        return nullptr;
    }

    InstanceBlocks blocks{&call, functions, isModelExchange(typeValue)};
    InstanceCount count;
    try {
        blocks.takeAll(std::strlen(instanceName) + 1);
        if (!blocks.complete()) {
            blocks.giveBack();
            return refuse("[%s]: Cannot allocate memory.");
        }
        CoSimInstance* instance = blocks.instance;
        std::strcpy(blocks.name, instanceName);
        instance->reals = blocks.reals;
        instance->integers = blocks.integers;
        instance->modelExchangeValues = blocks.modelExchangeValues;
        instance->strings = blocks.strings;
        instance->instanceName = blocks.name;
        instance->guid = kDimensions.guid;
        // Stored as one of the two types, so that states of instances made with either value are alike.
        instance->fmuType = isModelExchange(typeValue) ? fmi2ModelExchange : fmi2CoSimulation;
        instance->functions = *functions;
        instance->loggingOn = loggingOn;
        startFresh(instance);
        instance->inInitialization = 0;
        instance->state = kInstantiated;
        instance->videoDataMode = kNoFrame;
        instance->auxiliaryReal = kAuxiliaryRealDefault;
        instance->untouched = isModelExchange(typeValue) ? 0 : 1;
        instance->recordingFile = nullptr;
        instance->recordingFileName = nullptr;
        awaitRecordingSetUp(instance);
        // Counted before its first line goes to the master: a running call keeps the copy in use.
        count.Take();
        {
            const CallOnInstance on(call, instance);
            logTrace(instance, "[%s]: GUID = %s", type, fmuGUID);
        }
        count.HandOver();
        return instance;
    } catch (...) {
        // A callback of the master's ended the call: the master gets no instance and holds none of its blocks (given
        // back here rather than by a destructor, since the master's freeMemory may end the call again). The count
        // goes down after them.
        blocks.giveBack();
        throw;
    }
}

void fmi2FreeInstance(fmi2Component c) {
    CoSimInstance* instance = asInstance(c);
    CallFromMaster call(instance);
    if (!instance) return;
    // The instance's last call: a warning that waits is told now, also where the call was taken for one the master
    // makes from inside a callback (after a long jump, from deeper than the callback it left): no master frees an
    // instance whose call runs.
    if (instance->waitingWarning) instance->waitingWarning(instance);
    giveBackHeldBlocks(instance);
    // The count and the instance's own block last: until then a second fmi2FreeInstance completes the release. The
    // block handed to freeMemory is gone whether or not the callback returns, as every block before, so the call
    // runs on the instance no longer. The copy stays in use while the master's freeMemory runs: the count goes
    // down once it returns or unwinds.
    call.LeaveInstance();
    const fmi2CallbackFreeMemory freeMemory = instance->functions.freeMemory;
    const InstanceCount counted = InstanceCount::Held();
    callMaster(&call, freeMemory, static_cast<void*>(instance));
}

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean /*toleranceDefined*/, fmi2Real /*tolerance*/,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (!instance) return fmi2Error;
    // A time that is no finite number would leave no step to compare with the stop time.
    if (!std::isfinite(startTime) || (stopTimeDefined && !std::isfinite(stopTime))) {
        logError(instance, "fmi2SetupExperiment: The start or stop time is not a finite number. The call is ignored.");
        return fmi2Error;
    }
    variableVector(instance)[kTimeReference] = startTime;
    instance->startTime = startTime;
    instance->stopTime = stopTimeDefined ? stopTime : 0.0;
    instance->stopTimeDefined = stopTimeDefined;
    openRecordingAtSetUp(instance);
    instance->lastStepSize = -1.0;
    instance->lastSuccessfulTime = startTime;
    instance->videoDataMode = kNoFrame;
    instance->experimentCounter = 0;
    instance->experimentMarker = kExperimentMarker;
    instance->experimentTrailer = kExperimentMarker;
    return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2EnterInitializationMode")) return fmi2Error;
    logTrace(instance, "fmi2EnterInitializationMode");
    instance->evaluated = 0;
    instance->untouched = 0;
    instance->inInitialization = 1;
    instance->state = kRunning;
    instance->videoDataMode = kHeaderFrame;
    openRecordingAtInitialization(instance);
    if (instance->recordingFile) {
        writeHeaderCounts(instance, "fmi2EnterInitializationMode");
        const fmi2Status status = ensureEvaluated(instance, "fmi2EnterInitializationMode");
        if (status != fmi2OK) return status;
        writeParameterValues(instance, "fmi2EnterInitializationMode");
    }
    return fmi2OK;
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (!instance) return fmi2Error;
    const fmi2Status status = ensureEvaluated(instance, "fmi2ExitInitializationMode");
    if (status != fmi2OK) return status;
    instance->inInitialization = 0;
    instance->untouched = 0;
    if (instance->modelExchangeValues)
        copyReals(RealVector{instance->modelExchangeValues}, variableVector(instance), kDimensions.exitCopyFirst,
                  kDimensions.exitCopyLast);
    instance->videoDataMode = kStepFrame;
    writeStepRecord(instance, "fmi2ExitInitializationMode");
    return fmi2OK;
}

fmi2Status fmi2Terminate(fmi2Component c) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2Terminate")) return fmi2Error;
    logTrace(instance, "fmi2Terminate");
    closeRecordingFile(instance, "fmi2Terminate");
    instance->state = kTerminated;
    return fmi2OK;
}

fmi2Status fmi2Reset(fmi2Component c) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2Reset")) return fmi2Error;
    logTrace(instance, "fmi2Reset");
    instance->state = kInstantiated;
    awaitRecordingSetUp(instance);
    startFresh(instance);
    instance->evaluated = 0;
    instance->untouched = 0;
    return fmi2OK;
}

fmi2Status fmi2CancelStep(fmi2Component c) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2CancelStep")) return fmi2Error;
    logTrace(instance, "fmi2CancelStep");
    logError(instance, "fmi2CancelStep: Can be called when fmi2DoStep returned fmi2Pending. This is not the case.");
    instance->state = kErrorState;
    return fmi2Error;
}

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2SetDebugLogging")) return fmi2Error;
    const int newValue = (nCategories > 0 && categories) ? 1 : loggingOn;
    logTrace(instance, "fmi2SetDebugLogging: loggingOn = %d", newValue);
    instance->loggingOn = newValue;
    return fmi2OK;
}

// The status queries answer only fmi2Terminated and, once terminated, fmi2LastSuccessfulTime; every other
// query is discarded with its reason.
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind kindArgument, fmi2Status* /*value*/) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    const int kind = integerOf(kindArgument);
    if (checkCallSequence(instance, "fmi2GetStatus")) return fmi2Error;
    if (kind == fmi2DoStepStatus) {
        logTrace(instance, "[fmi2GetStatus]: fmi2StatusKind = fmi2DoStepStatus");
        logError(instance, "[fmi2GetStatus]: Can be called with fmi2DoStepStatus when fmi2DoStep returned "
                           "fmi2Pending. This is not the case.");
    } else {
        logUnansweredStatus(instance, "fmi2GetStatus", kind);
    }
    return fmi2Discard;
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kindArgument, fmi2Real* value) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    const int kind = integerOf(kindArgument);
    if (checkCallSequence(instance, "fmi2GetRealStatus")) return fmi2Discard;
    if (kind != fmi2LastSuccessfulTime) return logUnansweredStatus(instance, "fmi2GetRealStatus", kind);
    if (checkNotNull(instance, "fmi2GetRealStatus", "value", value)) return fmi2Error;
    logTrace(instance, "[fmi2GetRealStatus]: fmi2StatusKind = fmi2LastSuccessfulTime");
    if (instance->state == kTerminated) {
        *value = instance->lastSuccessfulTime;
        return fmi2OK;
    }
    logError(instance, "[fmi2GetRealStatus]: Can be called with fmi2LastSuccessfulTime when fmi2DoStep returned "
                       "fmi2Discard. This is not the case.");
    return fmi2Discard;
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind kindArgument, fmi2Integer*) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    const int kind = integerOf(kindArgument);
    if (checkCallSequence(instance, "fmi2GetIntegerStatus")) return fmi2Discard;
    return logUnansweredStatus(instance, "fmi2GetIntegerStatus", kind);
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind kindArgument, fmi2Boolean* value) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    const int kind = integerOf(kindArgument);
    if (checkCallSequence(instance, "fmi2GetBooleanStatus")) return fmi2Discard;
    if (kind != fmi2Terminated) return logUnansweredStatus(instance, "fmi2GetBooleanStatus", kind);
    if (checkNotNull(instance, "fmi2GetBooleanStatus", "value", value)) return fmi2Error;
    logTrace(instance, "[fmi2GetBooleanStatus]: fmi2StatusKind = fmi2Terminated");
    *value = instance->state == kTerminated ? fmi2True : fmi2False;
    return fmi2OK;
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind kindArgument, fmi2String* /*value*/) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    const int kind = integerOf(kindArgument);
    if (checkCallSequence(instance, "fmi2GetStringStatus")) return fmi2Discard;
    if (kind != fmi2PendingStatus) return logUnansweredStatus(instance, "fmi2GetStringStatus", kind);
    logTrace(instance, "[fmi2GetStringStatus]: fmi2StatusKind = fmi2PendingStatus");
    logError(instance, "[fmi2GetStringStatus]: Can be called with fmi2PendingStatus when fmi2DoStep returned "
                       "fmi2Pending. This is not the case.");
    return fmi2Discard;
}

}  // extern "C"
