/*
 * Connects two model signals to the host's logging. The set-up walks a table of signals and, for
 * each, may create a streaming queue and a file accessor, whose handles are kept in rtdw. During a
 * step the write hook picks the handles by signal number, stamps the value with the root model's
 * time and passes both to the host. The clean-up ends whatever handles exist. A null handle means
 * that this route is not in use, and all three phases rely on that.
 */
#include "tcu_signal_logging.h"

#include <array>

#include "tcu_port_table.h"

namespace tcu {
namespace {

constexpr int kModeWordNoLogging = 3;
constexpr int kSecondModeWordNoLogging = 4;
constexpr const char* kSampleTimeText = "0.01";
constexpr const char* kInterpolation = "zoh";
constexpr const char* kRapidVariableName = "tmp_raccel_logsout";
constexpr int kForEachCapacity = 32;
constexpr int kScalarDims[2] = {1, 1};

// One row holds everything that differs between the signals. The two member pointers name the rtdw
// fields that receive the handles, so the same code serves each row.
struct LoggedSignalDecl {
    const char* blockPath;
    int portIndex;
    const char* sourceSignalName;
    const char* loggedName;  // export names
    const char* sourceName;
    const char* propagatedName;
    int repositoryDataType;
    const char* signalId;
    int leafDataTypeId;
    const char* leafDataTypeText;
    const char* leafName;
    const char* descriptorLoggedName;
    const char* descriptorPropagatedName;
    void* TcuStates::*queue;
    void* TcuStates::*accessor;
};

// The row number is the numeric value of TcuLoggedSignal, which writeLoggedSignal uses as the
// index. Reordering the rows without the enumeration would send values to the wrong signal.
constexpr std::array<LoggedSignalDecl, 2> kLoggedSignals = {{
    {"QORVA_DCT_AT/TCU_Main/GearControl", 2, "gear_ratio", "", "", "gear_ratio", kDataTypeSingle,
     "3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a6c94", kDataTypeSingle, "single", "", "", "gear_ratio",
     &TcuStates::gearRatioQueue, &TcuStates::gearRatioAccessor},
    {"QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Clutch_Control/flag_shift", 1, "test123", "test123",
     "test123", "", kDataTypeBoolean, "a71e09d3-2c5f-4b8e-b6a4-0f93d1c7e258", kDataTypeBoolean, "logical", "test123",
     "test123", "", &TcuStates::flagShiftQueue, &TcuStates::flagShiftAccessor},
}};

// All or nothing: one missing entry turns the whole set-up off, so the functions below call the
// library without further tests. The write, terminate and destruct entries are not in this list
// and are tested where they are called.
bool hasLoggingLibrary(const SimHostLibrary* lib) {
    return lib && lib->sdiGetSlioCatalogue && lib->sdiGetLabelFromChars && lib->sdiFreeLabel &&
           lib->sdiAsyncRepoGetBuiltInDataTypeHandle && lib->slSigLogGetForEachDimsForRefModel &&
           lib->sdiCreateForEachParent && lib->sdiUpdateForEachLeafName && lib->sdiAsyncRepoCreateAsyncioQueue &&
           lib->sdiSetSignalSampleTimeString && lib->sdiSetRunStartTime && lib->sdiAsyncRepoSetSignalExportSettings &&
           lib->sdiAsyncRepoSetSignalExportName && lib->sdiAttachForEachIterationToParent && lib->sdiFreeName &&
           lib->sdiGetLoggingIntervals && lib->sdiSlioIsLoggingSignal && lib->rtwDisableStreamingToRepository &&
           lib->rtwIsLoggingToFile && lib->rtwGetTreeVector && lib->rtwAddLeafNode && lib->rtwGetSignalDescriptor &&
           lib->rtwLoggingOverride && lib->rtwGetAccessor && lib->rtwAddR2Client;
}

// Either mode word is enough to switch logging off.
bool loggingOff(const SimStruct* S) {
    return S->simulationMode == kModeWordNoLogging || S->modelInfo.secondModeWord == kSecondModeWordNoLogging;
}

// The for-each dimensions of the block, at most kForEachCapacity of them.
struct ForEachDims {
    std::array<int, kForEachCapacity> dims{};
    int count = 0;
};

ForEachDims forEachDims(SimStruct* S) {
    ForEachDims result;
    const int count = S->lib->slSigLogGetForEachDimsForRefModel(S, result.dims.data(), kForEachCapacity);
    // The host's count may be negative or larger than the array. For example -1 becomes 0 and 40
    // becomes 32, so the count never exceeds the dims that exist.
    result.count = count < 0 ? 0 : (count > kForEachCapacity ? kForEachCapacity : count);
    return result;
}

// Bundles what both creation functions need for one signal. It holds references and borrowed
// pointers only and lives for one pass of the set-up loop.
struct LoggingContext {
    SimStruct* S;
    const SimHostLibrary& lib;
    const TcuModelRecord& model;
    const char* fullPath;
    void* catalogue;
};

// Builds labels, a source record and, inside a for-each block, a parent; then creates the queue
// and describes it. The labels are temporary and are released at the end on every path.
void createQueue(const LoggingContext& c, const LoggedSignalDecl& signal, TcuStates& rtdw) {
    const SimHostLibrary& lib = c.lib;
    const void* logged = lib.sdiGetLabelFromChars(&lib, signal.loggedName);
    const void* source = lib.sdiGetLabelFromChars(&lib, signal.sourceName);
    const void* propagated = lib.sdiGetLabelFromChars(&lib, signal.propagatedName);
    const void* blockPath = lib.sdiGetLabelFromChars(&lib, signal.blockPath);
    const void* blockId = lib.sdiGetLabelFromChars(&lib, "");
    const void* subPath = lib.sdiGetLabelFromChars(&lib, "");
    const void* signalName = lib.sdiGetLabelFromChars(&lib, signal.sourceSignalName);
    void* dataType = lib.sdiAsyncRepoGetBuiltInDataTypeHandle(&lib, signal.repositoryDataType);

    // Points at the local blockPath, so the record is valid only within this call. It is not const
    // in use: the for-each update below may replace its signalName.
    SdiSignalSource record{&blockPath, 1, blockId, subPath, signal.portIndex, signalName, nullptr};
    const int one = 1;
    const SdiDimensions dims{1, &one};
    const ForEachDims forEach = forEachDims(c.S);
    void* parent = nullptr;
    // The parent has to exist before the queue, because the leaf name update changes the record
    // from which the queue is created.
    if (forEach.count > 0) {
        const SdiDimensions forEachRecord{forEach.count, forEach.dims.data()};
        parent = lib.sdiCreateForEachParent(&lib, &record, c.fullPath, 0, logged, source, propagated, &forEachRecord);
        lib.sdiUpdateForEachLeafName(&lib, parent, &record);
    }
    void* queue = lib.sdiAsyncRepoCreateAsyncioQueue(&lib, dataType, &record, c.fullPath, signal.signalId, 0, &dims,
                                                     0, 1, "");
    // Stored even when null, which makes the writer and the clean-up pass over this route.
    rtdw.*signal.queue = queue;
    if (queue) {
        lib.sdiSetSignalSampleTimeString(&lib, queue, kSampleTimeText, kStepPeriod, c.S->modelInfo.timeValue);
        // The start time is taken from the root model's clock, the same source that stamps each
        // written value.
        lib.sdiSetRunStartTime(&lib, queue, rootTaskTime(c.S, c.model.topTaskIds[0]));
        lib.sdiAsyncRepoSetSignalExportSettings(&lib, queue, 1, 0);
        lib.sdiAsyncRepoSetSignalExportName(&lib, queue, logged, source, propagated);
        if (forEach.count > 0) lib.sdiAttachForEachIterationToParent(&lib, parent, queue, 0);
    }
    // The name the for-each update put in place of the label is ours to free, queue or not.
    if (forEach.count > 0 && record.signalName != signalName) lib.sdiFreeName(&lib, record.signalName);
    // Frees the local signalName rather than record.signalName, because the record may by now hold
    // a different name, which was freed separately above.
    for (const void* label : {signalName, logged, source, propagated, blockPath, blockId, subPath})
        lib.sdiFreeLabel(&lib, label);
}

// Builds a one-leaf tree and a signal descriptor from it, then asks the host whether this signal
// is to be logged. Only after a nonzero answer is an accessor created and registered.
void createAccessor(const LoggingContext& c, const LoggedSignalDecl& signal, TcuStates& rtdw) {
    const SimHostLibrary& lib = c.lib;
    // Cleared first, so that each early return leaves a null handle.
    rtdw.*signal.accessor = nullptr;
    if (!c.catalogue || lib.rtwIsLoggingToFile(&lib, c.catalogue) == 0) return;
    const ForEachDims forEach = forEachDims(c.S);
    void* tree = lib.rtwGetTreeVector(&lib);
    lib.rtwAddLeafNode(&lib, signal.leafDataTypeId, signal.leafName, kInterpolation, 0, kScalarDims,
                       signal.leafDataTypeText, "", kSampleTimeText, kStepPeriod, c.S->modelInfo.timeValue, tree);
    // Outside a for-each block the dimensions are passed as null with a count of 0.
    void* descriptor = lib.rtwGetSignalDescriptor(
        &lib, tree, 1, 1, 0, 1, signal.descriptorLoggedName, signal.descriptorPropagatedName, c.fullPath,
        signal.blockPath, signal.portIndex, 0, c.catalogue, forEach.count > 0 ? forEach.dims.data() : nullptr,
        forEach.count, 0, 0);
    lib.sdiSlioIsLoggingSignal(&lib, c.fullPath, signal.blockPath, signal.portIndex, signal.leafName);
    if (lib.rtwLoggingOverride(&lib, descriptor, c.catalogue) == 0) return;
    const SimLoggingRecord* record = c.S->modelInfo.loggingRecord;
    // A logging record from the host supplies both the intervals and the fixed variable name.
    // Without one, the intervals are looked up by the block's full path.
    void* intervals = record ? record->intervals : lib.sdiGetLoggingIntervals(&lib, c.fullPath);
    const char* variableName = record ? kRapidVariableName : "";
    void* accessor = lib.rtwGetAccessor(&lib, descriptor, intervals);
    lib.rtwAddR2Client(&lib, accessor, descriptor, c.catalogue, variableName, 1);
    rtdw.*signal.accessor = accessor;
}

}  // namespace

// Maps a sample time index to a task and reads that task's clock. With the table {0, 1, 1} and two
// tasks, id 2 maps to task 1 and gives taskTimes[1], while id 7 lies outside the table and gives
// taskTimes[0].
double rootTaskTime(const SimStruct* S, std::int32_t topTaskId) {
    const SimRootTaskClock& root = S->modelInfo.root;
    if (!root.taskTimes || root.numTasks < 1) return 0.0;
    int task = 0;
    if (topTaskId >= 0 && root.sampleTimeTasks && topTaskId < root.numSampleTimes) {
        const int mapped = root.sampleTimeTasks[topTaskId];
        // The mapped task is checked separately, since a valid id can still lead to an entry
        // outside taskTimes.
        if (mapped >= 0 && mapped < root.numTasks) task = mapped;
    }
    return root.taskTimes[task];
}

// Needs a model record whose block, mapping and top task ids are already set. The mode words are
// tested for each signal, before anything is created for it.
void setupSignalLogging(TcuModelRecord& model, TcuStates& rtdw) {
    auto* S = static_cast<SimStruct*>(model.block);
    if (!S || !hasLoggingLibrary(S->lib)) return;
    for (const LoggedSignalDecl& signal : kLoggedSignals) {
        if (loggingOff(S)) continue;
        const char* fullPath = model.mapping.fullPath;
        const LoggingContext context{S, *S->lib, model, fullPath, S->lib->sdiGetSlioCatalogue(S->lib, fullPath)};
        // The queue is created if there is no catalogue or if the host answers 0 to the request to
        // disable streaming. The accessor is tried in either case, under its own conditions.
        if (!context.catalogue || S->lib->rtwDisableStreamingToRepository(S->lib, context.catalogue) == 0)
            createQueue(context, signal, rtdw);
        createAccessor(context, signal, rtdw);
    }
}

void cleanupSignalLogging(TcuModelRecord& model, TcuStates& rtdw) {
    auto* S = static_cast<SimStruct*>(model.block);
    if (!S || !S->lib) return;
    const SimHostLibrary* lib = S->lib;
    // Whatever handles exist are ended, also when the mode words changed since the set-up: with the same
    // mode words this is exactly the set-up's signals, and otherwise nothing of the host's is left behind.
    for (const LoggedSignalDecl& signal : kLoggedSignals) {
        // The terminate call receives the address of the handle, the destruct call below the
        // handle itself.
        if (rtdw.*signal.queue && lib->sdiTerminateStreaming) lib->sdiTerminateStreaming(lib, &(rtdw.*signal.queue));
        if (rtdw.*signal.accessor && lib->rtwDestructAccessorPointer)
            lib->rtwDestructAccessorPointer(lib, rtdw.*signal.accessor);
        // Cleared even if the library lacks the ending function, so later writes no longer use the
        // handle.
        rtdw.*signal.queue = nullptr;
        rtdw.*signal.accessor = nullptr;
    }
}

void writeLoggedSignal(void* context, TcuLoggedSignal signal, const void* value) {
    auto* instance = static_cast<TcuInstance*>(context);
    const auto index = static_cast<std::size_t>(signal);
    // The enumeration value is checked against the table size before it indexes a row.
    if (!instance || index >= kLoggedSignals.size()) return;
    void* queue = instance->rtdw.*kLoggedSignals[index].queue;
    void* accessor = instance->rtdw.*kLoggedSignals[index].accessor;
    // A signal with no active route leaves here, before the host's data is looked at.
    if (!queue && !accessor) return;
    const auto* S = static_cast<const SimStruct*>(instance->model.block);
    // The host can mute logging at run time through logOutput without the handles being given up.
    if (!S || !S->lib || !S->lib->sdiSlioSdiWriteSignal || S->modelInfo.logOutput == 0) return;
    // One of the two handles may still be null here; the host is given both as they are.
    S->lib->sdiSlioSdiWriteSignal(S->lib, queue, accessor, 0, rootTaskTime(S, instance->model.topTaskIds[0]), value);
}

}  // namespace tcu
