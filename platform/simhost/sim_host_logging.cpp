// The host's signal logging (repository queues and logging to file) as a recorder: every call is kept
// as a line name(arguments) with handles by name, every value written is kept, and the answers follow
// the host's logging configuration.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim_host_internal.h"

namespace {

using simhost_detail::guarded;
using simhost_detail::hostOf;

// The host owns every handle and indexes it by its own address. The vector holds pointers, so a
// SimHandle stays where it is while the vector grows. Nothing here erases one, so a handle the
// block has already freed still resolves to its name in later records.
const void* makeHandle(SimHost& host, std::string name, int dataTypeId = 0) {
    host.handles.push_back(std::make_unique<SimHandle>(SimHandle{std::move(name), dataTypeId}));
    const SimHandle* handle = host.handles.back().get();
    host.handleIndex[handle] = handle;
    return handle;
}

// The SimHandle is created non-const and only makeHandle's return type adds the const, which is
// cast off here for the entries that answer a plain void*.
void* makeMutableHandle(SimHost& host, std::string name, int dataTypeId = 0) {
    return const_cast<void*>(makeHandle(host, std::move(name), dataTypeId));
}

// Compares the address only and never reads through it, so a pointer the host did not hand out
// gives null instead of a stray read.
const SimHandle* findHandle(const SimHost& host, const void* pointer) {
    auto it = host.handleIndex.find(pointer);
    return it == host.handleIndex.end() ? nullptr : it->second;
}

// The answer 0 covers both a pointer that is no handle and a handle made without a type, such as a
// catalogue.
int dataTypeOf(const SimHost& host, const void* pointer) {
    const SimHandle* handle = findHandle(host, pointer);
    return handle ? handle->dataTypeId : 0;
}

// Gives one more than the number of handles whose name begins with kind (rfind at position 0 is a
// prefix test): with queue1 and queue2 made, the next is queue3. Freed handles still count, so
// their numbers do not come back. A new kind must not begin like another kind's names, or the two
// would share a count.
std::string numbered(SimHost& host, const char* kind) {
    std::size_t count = 1;
    for (const auto& handle : host.handles) count += handle->name.rfind(kind, 0) == 0 ? 1 : 0;
    return kind + std::to_string(count);
}

// Arguments of a recorded call.
struct Args {
    const SimHost& host;
    // Empty only until the first item is added, which is how add knows to leave out the comma.
    std::string text;

    Args& add(const std::string& item) {
        text += text.empty() ? item : "," + item;
        return *this;
    }
    Args& handle(const void* pointer) { return add(simHostHandleName(host, pointer)); }
    // The quotes keep a null pointer apart from a string that reads null: the first is recorded
    // bare, the second in quotes.
    Args& str(const char* value) { return add(value ? "\"" + std::string(value) + "\"" : "null"); }
    // Integers come through here as doubles too. %g keeps six significant digits: 3 is recorded as
    // 3, 0.1 as 0.1, but 1234567 as 1.23457e+06.
    Args& num(double value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return add(buffer);
    }
    // Elements are parted by spaces, since commas part the arguments: 2 and 3 give [2 3]. A count
    // of 0 gives [], which stays distinct from null.
    Args& dims(const int* values, int count) {
        if (!values) return add("null");
        std::string list = "[";
        for (int i = 0; i < count; ++i) list += (i ? " " : "") + std::to_string(values[i]);
        return add(list + "]");
    }
    // Builds the fields in an Args of their own, so that their commas end up inside one pair of
    // braces and the source counts as a single argument. The path length comes first in brackets,
    // as [2], then one name for each path element. With a null fullBlockPath the length is still
    // recorded and the elements are left out.
    Args& source(const SdiSignalSource* s) {
        if (!s) return add("null");
        Args inner{host, ""};
        inner.dims(&s->numPathElements, 1);
        for (int i = 0; s->fullBlockPath && i < s->numPathElements; ++i) inner.handle(s->fullBlockPath[i]);
        inner.handle(s->blockId).handle(s->subPath).num(s->portIndex).handle(s->signalName).handle(s->sourceUuid);
        return add("{" + inner.text + "}");
    }
};

// The callbacks record before they act or answer, so a call that is then answered with null is in
// the list too, and handles appear as they were when the block passed them.
void record(SimHost& host, const char* name, const Args& args) {
    host.loggingCalls.push_back(std::string(name) + "(" + args.text + ")");
}

// Each call that is granted a catalogue makes a new handle, so repeated calls show up as
// catalogue1, catalogue2 and so on.
void* getCatalogue(const SimHostLibrary* lib, const char* fullPath) {
    SimHost& host = hostOf(lib);
    record(host, "sdiGetSlioCatalogue", Args{host, ""}.str(fullPath));
    return host.config.logging.catalogue ? makeMutableHandle(host, numbered(host, "catalogue")) : nullptr;
}

// The name carries the text instead of a number: two labels of the same text are different handles
// that read alike in the records. A null text is named like an empty one.
const void* getLabel(const SimHostLibrary* lib, const char* text) {
    SimHost& host = hostOf(lib);
    record(host, "sdiGetLabelFromChars", Args{host, ""}.str(text));
    ++host.liveLabels;
    return makeHandle(host, "label'" + std::string(text ? text : "") + "'");
}

// Only the count goes down; the handle stays. The pointer is not checked, so freeing null or the
// same label twice lowers liveLabels as well.
void freeLabel(const SimHostLibrary* lib, const void* label) {
    SimHost& host = hostOf(lib);
    record(host, "sdiFreeLabel", Args{host, ""}.handle(label));
    --host.liveLabels;
}

// The type ID kept in this handle is what createQueue copies to the queue, and writeSignal later
// reads it there to decode the values.
void* builtInDataType(const SimHostLibrary* lib, int dataTypeId) {
    SimHost& host = hostOf(lib);
    record(host, "sdiAsyncRepoGetBuiltInDataTypeHandle", Args{host, ""}.num(dataTypeId));
    return makeMutableHandle(host, "type" + std::to_string(dataTypeId), dataTypeId);
}

// Returns the full number of dimensions even when fewer fit, and writes no more than capacity:
// with 4 and 2 configured and a capacity of 1, it writes 4 and returns 2. A null dims only asks
// for the number.
int forEachDims(SimStruct* S, int* dims, int capacity) {
    SimHost& host = hostOf(S);
    const std::vector<int>& answer = host.config.logging.forEachDims;
    record(host, "slSigLogGetForEachDimsForRefModel", Args{host, ""}.num(capacity));
    for (int i = 0; dims && i < capacity && static_cast<std::size_t>(i) < answer.size(); ++i) dims[i] = answer[size_t(i)];
    return static_cast<int>(answer.size());
}

void* createForEachParent(const SimHostLibrary* lib, const SdiSignalSource* source, const char* fullPath, int flags,
                          const void* logged, const void* sourceName, const void* propagated,
                          const SdiDimensions* dims) {
    SimHost& host = hostOf(lib);
    Args args{host, ""};
    args.source(source).str(fullPath).num(flags).handle(logged).handle(sourceName).handle(propagated);
    // A null dims still takes one place in the record, so the arguments after it keep their
    // positions.
    if (dims) args.dims(dims->dims, dims->numDims); else args.add("null");
    record(host, "sdiCreateForEachParent", args);
    return makeMutableHandle(host, numbered(host, "parent"));
}

// The call is recorded first, so the line shows the signal name the source came with; only then is
// it replaced by a new handle, which counts as live until freeName.
void updateForEachLeafName(const SimHostLibrary* lib, void* parent, SdiSignalSource* source) {
    SimHost& host = hostOf(lib);
    record(host, "sdiUpdateForEachLeafName", Args{host, ""}.handle(parent).source(source));
    if (!source) return;
    ++host.liveNames;
    source->signalName = makeHandle(host, numbered(host, "name"));
}

void* createQueue(const SimHostLibrary* lib, void* dataType, const SdiSignalSource* source, const char* fullPath,
                  const char* signalId, int complexity, const SdiDimensions* dims, int dimsMode, int continuity,
                  const char* units) {
    SimHost& host = hostOf(lib);
    Args args{host, ""};
    args.handle(dataType).source(source).str(fullPath).str(signalId).num(complexity);
    if (dims) args.dims(dims->dims, dims->numDims); else args.add("null");
    args.num(dimsMode).num(continuity).str(units);
    record(host, "sdiAsyncRepoCreateAsyncioQueue", args);
    // A refused queue is already recorded at this point, but makes no handle and uses up no
    // number.
    if (!host.config.logging.queueCreated) return nullptr;
    return makeMutableHandle(host, numbered(host, "queue"), dataTypeOf(host, dataType));
}

void setSampleTimeString(const SimHostLibrary* lib, void* queue, const char* text, double period, double time) {
    SimHost& host = hostOf(lib);
    record(host, "sdiSetSignalSampleTimeString", Args{host, ""}.handle(queue).str(text).num(period).num(time));
}

void setRunStartTime(const SimHostLibrary* lib, void* queue, double time) {
    SimHost& host = hostOf(lib);
    record(host, "sdiSetRunStartTime", Args{host, ""}.handle(queue).num(time));
}

void setExportSettings(const SimHostLibrary* lib, void* queue, int exportToWorkspace, int decimation) {
    SimHost& host = hostOf(lib);
    record(host, "sdiAsyncRepoSetSignalExportSettings",
           Args{host, ""}.handle(queue).num(exportToWorkspace).num(decimation));
}

void setExportName(const SimHostLibrary* lib, void* queue, const void* logged, const void* sourceName,
                   const void* propagated) {
    SimHost& host = hostOf(lib);
    record(host, "sdiAsyncRepoSetSignalExportName",
           Args{host, ""}.handle(queue).handle(logged).handle(sourceName).handle(propagated));
}

void attachToParent(const SimHostLibrary* lib, void* parent, void* queue, int iteration) {
    SimHost& host = hostOf(lib);
    record(host, "sdiAttachForEachIterationToParent", Args{host, ""}.handle(parent).handle(queue).num(iteration));
}

// Counterpart of updateForEachLeafName: liveNames returns to 0 once there has been one call here
// for each name handed out.
void freeName(const SimHostLibrary* lib, const void* name) {
    SimHost& host = hostOf(lib);
    record(host, "sdiFreeName", Args{host, ""}.handle(name));
    --host.liveNames;
}

// Takes the address of the block's queue pointer, recorded as &queue1, or &null where that pointer
// is null. The block's pointer is left as it is.
void terminateStreaming(const SimHostLibrary* lib, void** queue) {
    SimHost& host = hostOf(lib);
    record(host, "sdiTerminateStreaming", Args{host, ""}.add(queue ? "&" + simHostHandleName(host, *queue) : "null"));
}

// The name has no number, so the handles of repeated calls all read sdiIntervals.
void* loggingIntervals(const SimHostLibrary* lib, const char* fullPath) {
    SimHost& host = hostOf(lib);
    record(host, "sdiGetLoggingIntervals", Args{host, ""}.str(fullPath));
    return makeMutableHandle(host, "sdiIntervals");
}

void isLoggingSignal(const SimHostLibrary* lib, const char* fullPath, const char* blockPath, int port,
                     const char* leafName) {
    SimHost& host = hostOf(lib);
    record(host, "sdiSlioIsLoggingSignal", Args{host, ""}.str(fullPath).str(blockPath).num(port).str(leafName));
}

// Kept in signalWrites, not among the recorded calls. The type comes from the queue where there is
// one, otherwise from the accessor, which has it from the tree by way of the descriptor. A null
// value or a type other than single and boolean is kept as 0.
int writeSignal(const SimHostLibrary* lib, void* queue, void* accessor, int flags, double time, const void* value) {
    SimHost& host = hostOf(lib);
    const int dataTypeId = queue ? dataTypeOf(host, queue) : dataTypeOf(host, accessor);
    double written = 0.0;
    if (value && dataTypeId == simhost::kDataTypeSingle) {
        float single = 0.0f;
        // Copied bytewise, so value need not be aligned for a float.
        std::memcpy(&single, value, sizeof single);
        written = single;
    } else if (value && dataTypeId == simhost::kDataTypeBoolean) {
        written = *static_cast<const std::uint8_t*>(value);
    }
    host.signalWrites.push_back(
        {simHostHandleName(host, queue), simHostHandleName(host, accessor), flags, time, written});
    return 0;
}

int disableStreaming(const SimHostLibrary* lib, void* catalogue) {
    SimHost& host = hostOf(lib);
    record(host, "rtwDisableStreamingToRepository", Args{host, ""}.handle(catalogue));
    return host.config.logging.disableStreaming;
}

int isLoggingToFile(const SimHostLibrary* lib, void* catalogue) {
    SimHost& host = hostOf(lib);
    record(host, "rtwIsLoggingToFile", Args{host, ""}.handle(catalogue));
    return host.config.logging.loggingToFile;
}

// The tree starts with type 0 and gets its real one from addLeafNode.
void* treeVector(const SimHostLibrary* lib) {
    SimHost& host = hostOf(lib);
    record(host, "rtwGetTreeVector", Args{host, ""});
    return makeMutableHandle(host, numbered(host, "tree"));
}

// Must come before signalDescriptor, which copies the tree's type when it is called: a leaf added
// later no longer reaches that descriptor or its accessors. Exactly two elements of dims are read
// unless it is null.
void addLeafNode(const SimHostLibrary* lib, int dataTypeId, const char* leafName, const char* interpolation,
                 int flags, const int* dims, const char* dataTypeText, const char* units,
                 const char* sampleTimeText, double period, double time, void* tree) {
    SimHost& host = hostOf(lib);
    record(host, "rtwAddLeafNode",
           Args{host, ""}.num(dataTypeId).str(leafName).str(interpolation).num(flags).dims(dims, 2)
               .str(dataTypeText).str(units).str(sampleTimeText).num(period).num(time).handle(tree));
    // Searching the owned handles gives write access to the SimHandle and passes over a pointer
    // that is not one of them. With several leaves the last type stays.
    for (auto& handle : host.handles) {
        if (handle.get() == tree) handle->dataTypeId = dataTypeId;
    }
}

// Hands the tree's type on to the descriptor, from which getAccessor takes it in turn.
void* signalDescriptor(const SimHostLibrary* lib, void* tree, int numSignals, int numDims, int complexity,
                       int frameData, const char* loggedName, const char* propagatedName, const char* fullPath,
                       const char* blockPath, int portIndex, int flags, void* catalogue, const int* forEachDims,
                       int forEachCount, int reserved1, int reserved2) {
    SimHost& host = hostOf(lib);
    record(host, "rtwGetSignalDescriptor",
           Args{host, ""}.handle(tree).num(numSignals).num(numDims).num(complexity).num(frameData)
               .str(loggedName).str(propagatedName).str(fullPath).str(blockPath).num(portIndex).num(flags)
               .handle(catalogue).dims(forEachDims, forEachCount).num(forEachCount).num(reserved1).num(reserved2));
    return makeMutableHandle(host, numbered(host, "descriptor"), dataTypeOf(host, tree));
}

int loggingOverride(const SimHostLibrary* lib, void* descriptor, void* catalogue) {
    SimHost& host = hostOf(lib);
    record(host, "rtwLoggingOverride", Args{host, ""}.handle(descriptor).handle(catalogue));
    return host.config.logging.loggingOverride;
}

void* getAccessor(const SimHostLibrary* lib, void* descriptor, void* intervals) {
    SimHost& host = hostOf(lib);
    record(host, "rtwGetAccessor", Args{host, ""}.handle(descriptor).handle(intervals));
    return makeMutableHandle(host, numbered(host, "accessor"), dataTypeOf(host, descriptor));
}

void addR2Client(const SimHostLibrary* lib, void* accessor, void* descriptor, void* catalogue,
                 const char* variableName, int flags) {
    SimHost& host = hostOf(lib);
    record(host, "rtwAddR2Client",
           Args{host, ""}.handle(accessor).handle(descriptor).handle(catalogue).str(variableName).num(flags));
}

// Recorded only: the accessor's handle lives on, and no count of live accessors is kept.
void destructAccessor(const SimHostLibrary* lib, void* accessor) {
    SimHost& host = hostOf(lib);
    record(host, "rtwDestructAccessorPointer", Args{host, ""}.handle(accessor));
}

}  // namespace

// Null and a pointer unknown to the host read differently in the records: null for the first, ?
// for the second.
std::string simHostHandleName(const SimHost& host, const void* handle) {
    if (!handle) return "null";
    const SimHandle* found = findHandle(host, handle);
    return found ? found->name : "?";
}

// Sets all root tasks to the same time. The pointers are renewed on each call because resizing
// either vector may move its elements and leave the old ones dangling.
void simHostSetTaskTimes(SimHost& host, double time) {
    for (double& taskTime : host.rootTaskTimes) taskTime = time;
    SimRootTaskClock& root = host.S.modelInfo.root;
    root.taskTimes = host.rootTaskTimes.data();
    root.numTasks = static_cast<int>(host.rootTaskTimes.size());
    root.sampleTimeTasks = host.rootSampleTimeTasks.data();
    root.numSampleTimes = static_cast<int>(host.rootSampleTimeTasks.size());
}

namespace simhost_detail {

// The model information afterwards points into host itself (loggingRecord and the task arrays), so
// host must stay at its address. The intervals handle is made even where the configuration gives
// the block no logging record.
void initModelInfo(SimHost& host) {
    const SimLoggingConfig& config = host.config.logging;
    SimModelInfo& info = host.S.modelInfo;
    info.secondModeWord = config.secondModeWord;
    info.timeValue = config.timeValue;
    info.logOutput = config.logOutput;
    host.loggingRecord.intervals = makeMutableHandle(host, "recordIntervals");
    info.loggingRecord = config.loggingRecord ? &host.loggingRecord : nullptr;
    simHostSetTaskTimes(host, 0.0);
}

// Each slot gets the guarded form, so that running out of memory in a callback does not unwind
// into the block. The wrapper has the callback's own signature, which must therefore match the
// slot's type exactly, and its first parameter selects the hostOf overload.
void fillLoggingLibrary(SimHostLibrary& lib) {
    lib.sdiGetSlioCatalogue = guarded<getCatalogue>;
    lib.sdiGetLabelFromChars = guarded<getLabel>;
    lib.sdiFreeLabel = guarded<freeLabel>;
    lib.sdiAsyncRepoGetBuiltInDataTypeHandle = guarded<builtInDataType>;
    lib.slSigLogGetForEachDimsForRefModel = guarded<forEachDims>;
    lib.sdiCreateForEachParent = guarded<createForEachParent>;
    lib.sdiUpdateForEachLeafName = guarded<updateForEachLeafName>;
    lib.sdiAsyncRepoCreateAsyncioQueue = guarded<createQueue>;
    lib.sdiSetSignalSampleTimeString = guarded<setSampleTimeString>;
    lib.sdiSetRunStartTime = guarded<setRunStartTime>;
    lib.sdiAsyncRepoSetSignalExportSettings = guarded<setExportSettings>;
    lib.sdiAsyncRepoSetSignalExportName = guarded<setExportName>;
    lib.sdiAttachForEachIterationToParent = guarded<attachToParent>;
    lib.sdiFreeName = guarded<freeName>;
    lib.sdiTerminateStreaming = guarded<terminateStreaming>;
    lib.sdiGetLoggingIntervals = guarded<loggingIntervals>;
    lib.sdiSlioIsLoggingSignal = guarded<isLoggingSignal>;
    lib.sdiSlioSdiWriteSignal = guarded<writeSignal>;
    lib.rtwDisableStreamingToRepository = guarded<disableStreaming>;
    lib.rtwIsLoggingToFile = guarded<isLoggingToFile>;
    lib.rtwGetTreeVector = guarded<treeVector>;
    lib.rtwAddLeafNode = guarded<addLeafNode>;
    lib.rtwGetSignalDescriptor = guarded<signalDescriptor>;
    lib.rtwLoggingOverride = guarded<loggingOverride>;
    lib.rtwGetAccessor = guarded<getAccessor>;
    lib.rtwAddR2Client = guarded<addR2Client>;
    lib.rtwDestructAccessorPointer = guarded<destructAccessor>;
}

}  // namespace simhost_detail
