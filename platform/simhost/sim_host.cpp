/*
 * Builds an in-memory simulation host that an S-function can run against, and records what the
 * block asks of it. simHostCreate wires one SimHost to its SimStruct and function table. The
 * block's sizes call then sets ports, work elements and data types through those pointers, after
 * which simHostAllocateRunTime gives the ports and work elements their buffers. Service requests
 * pass through hostServiceCall, which logs them and lets an interceptor answer ahead of the
 * defaults. The SimHost is the shared state, reached from the SimStruct, the library context or
 * the host argument.
 */
#include "simhost/sim_host.h"

#include <cstring>

#include "sim_host_internal.h"

namespace {

using simhost_detail::guarded;
using simhost_detail::hostOf;

// "message" turns an identifier into a message object (here: a copy of the text); "error" raises it,
// which this host records.
int hostCallMATLAB(const SimHostLibrary* lib, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                   const char* functionName) {
    // Here 0 means success and 1 failure, the reverse of the registration functions below, which
    // return 1 when they accept.
    if (!functionName || nrhs < 1 || !prhs || !mxGetText(prhs[0])) return 1;
    const std::string name = functionName;
    if (name == "message" && nlhs >= 1 && plhs) {
        plhs[0] = simHostCreateString(lib, mxGetText(prhs[0]));
        return plhs[0] ? 0 : 1;
    }
    if (name == "error") {
        // Control returns normally to the caller after an error is raised; the text stays in
        // raisedErrors.
        hostOf(lib).raisedErrors.emplace_back(mxGetText(prhs[0]));
        return 0;
    }
    return 1;
}

int hostRegionCompliant(SimStruct* S, int compliant) {
    S->regionCompliant = compliant;
    return 1;
}

int hostInitializeIOPortDataVectors(SimStruct* S, int numInputs, int numOutputs) {
    S->modelRef.numInputPortDataVectors = numInputs;
    S->modelRef.numOutputPortDataVectors = numOutputs;
    return 1;
}

int hostRegisterSystemInitialize(SimStruct* S, SimMethod method) {
    S->modelRef.systemInitialize = method;
    return 1;
}

int hostRegisterSystemReset(SimStruct* S, SimMethod method) {
    S->modelRef.systemReset = method;
    return 1;
}

int hostRegisterPeriodicOutputUpdate(SimStruct* S, SimTidMethod method) {
    S->modelRef.periodicOutputUpdate = method;
    return 1;
}

int hostRegisterSimStateChecksum(SimStruct* S, const char* model, const std::uint32_t* checksum) {
    // The model name is kept as a pointer and must outlive its use, while the checksum words are
    // copied. A null checksum leaves the stored words as they were.
    S->modelRef.checksumModel = model;
    if (checksum) std::memcpy(S->modelRef.simStateChecksum, checksum, sizeof S->modelRef.simStateChecksum);
    return 1;
}

// The top model runs the child's tasks under the same ids.
int hostTopTid(SimStruct* S, int childTid, int flag) {
    hostOf(S).topTidQueries.emplace_back(childTid, flag);
    return childTid;
}

int hostRunPluginEvent(SimStruct* S, const char* model, const char* event) {
    hostOf(S).pluginEvents.push_back(std::string(model ? model : "") + ":" + (event ? event : ""));
    return 1;
}

int hostSetNumInputPorts(void* hostArg, int count) {
    auto& host = *static_cast<SimHost*>(hostArg);
    if (count < 0) return 0;
    // Every port starts again from zeroed attributes, even when the count is unchanged. The
    // assignment may move the storage, so the SimStruct's pointer is renewed after it.
    host.inputs.assign(static_cast<std::size_t>(count), SimInputPort{});
    host.S.inputs = host.inputs.data();
    host.S.numInputPorts = count;
    return 1;
}

int hostSetNumOutputPorts(void* hostArg, int count) {
    auto& host = *static_cast<SimHost*>(hostArg);
    if (count < 0) return 0;
    // The ports last and the SimStruct at once after them: where memory runs out before, it still points at
    // the ports it had.
    host.outputService141.assign(static_cast<std::size_t>(count), 0);
    host.outputService142.assign(static_cast<std::size_t>(count), {0, 0, 0});
    host.outputs.assign(static_cast<std::size_t>(count), SimOutputPort{});
    host.S.outputs = host.outputs.data();
    host.S.numOutputPorts = count;
    return 1;
}

// Only one-dimensional signals pass, and the single dimension must equal the width: width 3 with
// dims {3} is accepted, a 1 by 3 description is refused.
bool validDims(const SimDimsInfo* info) {
    return info && info->width >= 0 && info->numDims == 1 && info->dims && info->dims[0] == info->width;
}

int hostSetInputDims(SimStruct* S, int port, const SimDimsInfo* info) {
    if (port < 0 || port >= S->numInputPorts || !validDims(info)) return 0;
    // The dims pointer itself is not stored, so the caller's info may be temporary.
    S->inputs[port].width = info->width;
    S->inputs[port].numDims = info->numDims;
    return 1;
}

int hostSetOutputDims(SimStruct* S, int port, const SimDimsInfo* info) {
    if (port < 0 || port >= S->numOutputPorts || !validDims(info)) return 0;
    S->outputs[port].width = info->width;
    S->outputs[port].numDims = info->numDims;
    return 1;
}

int hostSetNumDWork(SimStruct* S, int count) {
    auto& host = hostOf(S);
    if (count < 0) return 0;
    // Earlier elements lose their width, type and data pointer; the data stays null until
    // simHostAllocateRunTime.
    host.dwork.assign(static_cast<std::size_t>(count), SimDWork{});
    S->dwork = host.dwork.data();
    S->numDWork = count;
    return 1;
}

int hostSetDataTypeSize(void* hostArg, int dataTypeId, int byteSize) {
    auto& host = *static_cast<SimHost*>(hostArg);
    // A size is accepted just for an id already in the table, such as one handed out by service
    // 132.
    if (byteSize <= 0 || !host.dataTypeSizes.count(dataTypeId)) return 0;
    host.dataTypeSizes[dataTypeId] = byteSize;
    return 1;
}

void copyIdentifiers(SimHost& host, const simhost::IdentifierListRegistration& list) {
    host.identifierModel = list.model ? list.model : "";
    host.identifiers.clear();
    // A null record array leaves an empty list whatever the count. A missing name becomes empty
    // text, but a missing owner stays distinct from an empty one.
    for (std::int32_t i = 0; list.records && i < list.count; ++i) {
        const auto& r = list.records[i];
        host.identifiers.push_back({r.name ? r.name : "", r.kind, r.value,
                                    r.owner ? std::optional<std::string>(r.owner) : std::nullopt});
    }
}

int answerParameter(SimHost& host, int index, simhost::ParameterSlot* slot) {
    // A negative limit refuses nothing; a limit of 3 answers indices 0 to 2 and refuses 3 and
    // above. An index without an entry still returns 1 and leaves the slot as the caller preset
    // it.
    if (host.refuseParameterFrom >= 0 && index >= host.refuseParameterFrom) return 0;
    auto it = host.parameters.find(index);
    if (slot && it != host.parameters.end()) {
        // The slot points into the host's own entry, so it holds only while that entry is neither
        // changed nor removed.
        slot->data = it->second.data();
        slot->byteSize = it->second.size();
    }
    return 1;
}

// The host's own answers to the services a block asks for.
int defaultService(SimHost& host, int code, int value, void* data) {
    switch (code) {
    case 57:
        return answerParameter(host, value, static_cast<simhost::ParameterSlot*>(data));
    case 64:
        // Just the address is stored here, so the record must live as long as it is read through
        // the host.
        host.mappingRecord = data;
        return 1;
    case 72:
        if (data) copyIdentifiers(host, *static_cast<const simhost::IdentifierListRegistration*>(data));
        return 1;
    case 95:
        if (data) *static_cast<std::uintptr_t*>(data) = host.config.rootRanMarker;
        return 1;
    case 96:
        if (data) *static_cast<std::int32_t*>(data) = host.config.rootTaskId;
        return 1;
    case 132: {
        // The new type has size 0 until setDataTypeSize gives it one; until then
        // simHostAllocateRunTime fails for a port or work element that uses it.
        const int id = host.nextDataTypeId++;
        host.dataTypeSizes[id] = 0;
        if (data) *static_cast<std::int32_t*>(data) = id;
        return 1;
    }
    case 141:
        // A port outside the current count is ignored, though the answer is still 1. Setting the
        // output port count again clears these bytes.
        if (data && value >= 0 && static_cast<std::size_t>(value) < host.outputService141.size())
            host.outputService141[static_cast<std::size_t>(value)] = *static_cast<const std::uint8_t*>(data);
        return 1;
    case 142:
        if (data && value >= 0 && static_cast<std::size_t>(value) < host.outputService142.size())
            std::memcpy(host.outputService142[static_cast<std::size_t>(value)].data(), data, 3);
        return 1;
    case 152:
        // The host keeps the simulation state the block just saved (and frees the one it replaces).
        if (host.savedSimState != data) simHostDestroyArray(host.savedSimState);
        // From here the host owns the array, until another replaces it or the destructor frees it.
        // The comparison above keeps an array that is passed twice from being freed while still
        // stored.
        host.savedSimState = static_cast<mxArray*>(data);
        return 1;
    case 299:
        if (data) host.versionTexts.emplace_back(static_cast<const char*>(data));
        return 1;
    case 302:
        host.S.symbolicDimsSupported = value != 0;
        return 1;
    case 327: {
        auto* request = static_cast<simhost::SymbolicDimsRequest*>(data);
        // Every text gets id 0, which is distinct from the refusal value kInvalidId.
        if (request && request->id) *request->id = 0;
        return 1;
    }
    // Other codes are accepted with 1 and have no effect beyond the log entry made in
    // hostServiceCall.
    default:
        return 1;
    }
}

int hostServiceCall(SimStruct* S, int code, int value, void* data) {
    auto& host = hostOf(S);
    // Logged before anyone answers, so intercepted calls appear in serviceCalls too.
    host.serviceCalls.push_back({code, value});
    if (host.interceptService) {
        // An answer, 0 included, replaces the default together with its side effects: an
        // interceptor that answers 152 leaves savedSimState as it was. Without an answer the call
        // falls through to defaultService.
        if (auto answer = host.interceptService(code, value, data)) return *answer;
    }
    return defaultService(host, code, value, data);
}

void fillLibrary(SimHost& host) {
    auto& lib = host.lib;
    // Leads a library function back to this host, so the host has to stay at one address.
    lib.context = &host;
    simhost_detail::fillArrayLibrary(lib);
    simhost_detail::fillLoggingLibrary(lib);
    // Functions that can grow a container or string are wrapped in guarded; those registered
    // plainly in this function just store into existing fields.
    lib.mexCallMATLAB = guarded<hostCallMATLAB>;
    lib.ssFxpSetU32BitRegionCompliant = hostRegionCompliant;
    lib.slmrInitializeIOPortDataVectors = hostInitializeIOPortDataVectors;
    lib.slmrRegisterSystemInitializeMethod = hostRegisterSystemInitialize;
    lib.slmrRegisterSystemResetMethod = hostRegisterSystemReset;
    lib.slmrRegisterPeriodicOutputUpdateMethod = hostRegisterPeriodicOutputUpdate;
    lib.slmrModelRefRegisterSimStateChecksum = hostRegisterSimStateChecksum;
    lib.slmrGetTopTidFromMdlRefChildTid = guarded<hostTopTid>;
    lib.slmrRunPluginEvent = guarded<hostRunPluginEvent>;
}

// Aligned for any type and zero in every byte (padding of max_align_t included).
std::vector<std::max_align_t> zeroedBytes(std::size_t bytes) {
    // Rounds up to whole units and adds one, so even 0 bytes yields a usable, non-null pointer.
    // With 32-byte units, 20 bytes need 1 unit and get 2.
    std::vector<std::max_align_t> buffer((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
    std::memset(static_cast<void*>(buffer.data()), 0, buffer.size() * sizeof(std::max_align_t));
    return buffer;
}

}  // namespace

// Frees the state handed over by service 152, nested arrays included; null, when none was saved,
// is accepted.
SimHost::~SimHost() { simHostDestroyArray(savedSimState); }

void MxArrayDeleter::operator()(mxArray* array) const { simHostDestroyArray(array); }

// The SimStruct and the library hold raw pointers into the SimHost, so it lives on the heap and
// must not be copied or moved afterwards. Functions that the configuration turns off stay null,
// which tells the block that they are not provided.
std::unique_ptr<SimHost> simHostCreate(const SimHostConfig& config) {
    auto host = std::make_unique<SimHost>();
    host->config = config;
    host->dataTypeSizes = {{simhost::kDataTypeSingle, 4}, {simhost::kDataTypeInt16, 2}, {simhost::kDataTypeBoolean, 1}};
    fillLibrary(*host);
    SimStruct& S = host->S;
    S.lib = &host->lib;
    S.hostData = host.get();
    S.hostServiceCall = config.withServiceFunction ? guarded<hostServiceCall> : nullptr;
    // Taken from the host's copy of the configuration, because the caller's may be gone while the
    // SimStruct is in use.
    S.sfunctionName = host->config.sfunctionName.c_str();
    S.simulationMode = config.simulationMode;
    S.optionalEntrySet = config.optionalEntrySet;
    S.portHostArg = host.get();
    S.setNumInputPorts = guarded<hostSetNumInputPorts>;
    S.setNumOutputPorts = guarded<hostSetNumOutputPorts>;
    S.setInputPortDimensionInfo = config.withDimensionFunctions ? hostSetInputDims : nullptr;
    S.setOutputPortDimensionInfo = config.withDimensionFunctions ? hostSetOutputDims : nullptr;
    S.setNumDWork = config.withDWorkCountFunction ? guarded<hostSetNumDWork> : nullptr;
    S.dataTypeHostArg = host.get();
    S.setDataTypeSize = config.withDataTypeSizeFunction ? hostSetDataTypeSize : nullptr;
    simhost_detail::initModelInfo(*host);
    return host;
}

// 0 stands both for an unknown id and for a registered type that has no size yet.
int simHostDataTypeSize(const SimHost& host, int dataTypeId) {
    auto it = host.dataTypeSizes.find(dataTypeId);
    return it == host.dataTypeSizes.end() ? 0 : it->second;
}

// Call this after the block has set its counts, widths and types, since the buffers are sized from
// them. Each call frees the former buffers, so older signal and data pointers become invalid.
// After false the pointers are only partly set, and the block must not be run.
bool simHostAllocateRunTime(SimHost& host) {
    host.inputBuffers.clear();
    host.outputBuffers.clear();
    host.dworkBuffers.clear();
    for (auto& port : host.inputs) {
        const int size = simHostDataTypeSize(host, port.dataTypeId);
        if (size <= 0 || port.width < 0) return false;
        host.inputBuffers.push_back(zeroedBytes(static_cast<std::size_t>(port.width) * static_cast<std::size_t>(size)));
        // Moving a vector keeps its heap block, so this pointer stays valid when inputBuffers
        // grows for the next port.
        port.signal = host.inputBuffers.back().data();
    }
    for (auto& port : host.outputs) {
        const int size = simHostDataTypeSize(host, port.dataTypeId);
        if (size <= 0 || port.width < 0) return false;
        host.outputBuffers.push_back(zeroedBytes(static_cast<std::size_t>(port.width) * static_cast<std::size_t>(size)));
        port.signal = host.outputBuffers.back().data();
    }
    for (auto& element : host.dwork) {
        const int size = simHostDataTypeSize(host, element.dataTypeId);
        if (size <= 0 || element.width < 0) return false;
        // The exact size, without the rounding of zeroedBytes: 5 int16 elements give 10 bytes.
        element.byteSize = static_cast<std::size_t>(element.width) * static_cast<std::size_t>(size);
        host.dworkBuffers.push_back(zeroedBytes(element.byteSize));
        element.data = host.dworkBuffers.back().data();
    }
    return true;
}
