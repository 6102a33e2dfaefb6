// A small simulation host: owns one block's SimStruct, answers its service calls, provides the host
// library functions, sizes the ports and the data work from what the block registers, and records what
// the block asked for so that a driver can inspect it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simhost/simstruct.h"

struct SimServiceCall {
    int code;
    int value;
};

struct SimRegisteredIdentifier {
    std::string name;
    int kind;
    int value;
    std::optional<std::string> owner;
};

// How the host's signal logging answers.
struct SimLoggingConfig {
    bool catalogue = true;          // sdiGetSlioCatalogue finds one
    int disableStreaming = 0;       // rtwDisableStreamingToRepository
    bool queueCreated = true;       // sdiAsyncRepoCreateAsyncioQueue makes a queue
    int loggingToFile = 1;          // rtwIsLoggingToFile
    int loggingOverride = 1;        // rtwLoggingOverride
    std::vector<int> forEachDims;   // what slSigLogGetForEachDimsForRefModel answers
    bool loggingRecord = false;     // the model information has a logging record
    int logOutput = 1;
    int secondModeWord = 0;
    double timeValue = 0.25;
};

// An opaque object the host hands out (label, name, catalogue, queue, tree, descriptor, accessor, ...).
struct SimHandle {
    std::string name;
    int dataTypeId = 0;  // of the values that reach it, where it carries values
};

struct SimSignalWrite {
    std::string queue;
    std::string accessor;
    int flags;
    double time;
    double value;  // the single or boolean written
};

struct SimHostConfig {
    std::string sfunctionName;
    bool withServiceFunction = true;
    bool withDWorkCountFunction = true;
    bool withDataTypeSizeFunction = true;
    bool withDimensionFunctions = true;
    bool optionalEntrySet = false;
    int simulationMode = 0;
    std::uintptr_t rootRanMarker = 0;  // answered by service 95
    int rootTaskId = 0;                // answered by service 96
    SimLoggingConfig logging;
};

struct SimHost {
    SimHostLibrary lib{};
    SimStruct S{};
    SimHostConfig config;

    std::vector<SimInputPort> inputs;
    std::vector<SimOutputPort> outputs;
    std::vector<SimDWork> dwork;
    std::vector<std::vector<std::max_align_t>> inputBuffers;
    std::vector<std::vector<std::max_align_t>> outputBuffers;
    std::vector<std::vector<std::max_align_t>> dworkBuffers;
    std::map<int, int> dataTypeSizes;
    int nextDataTypeId = 100;

    // what the block asked for
    std::vector<SimServiceCall> serviceCalls;
    std::vector<std::string> pluginEvents;
    std::vector<std::string> raisedErrors;
    std::vector<SimRegisteredIdentifier> identifiers;
    std::string identifierModel;
    std::vector<std::uint8_t> outputService141;               // per output port
    std::vector<std::array<std::uint8_t, 3>> outputService142;  // per output port
    std::vector<std::string> versionTexts;
    const void* mappingRecord = nullptr;
    std::vector<std::pair<int, int>> topTidQueries;

    // calibration the host holds, by entry index; service 57 refuses from refuseParameterFrom on
    std::map<int, std::vector<std::uint8_t>> parameters;
    int refuseParameterFrom = -1;

    // Lets a driver answer a service itself: a value replaces the host's own answer.
    std::function<std::optional<int>(int code, int value, void* data)> interceptService;

    // the simulation state handed to service 152, owned by the host
    mxArray* savedSimState = nullptr;

    // Memory ran out in a callback of the block's, or for the arguments of a call to it: what the block asked
    // for may be missing, and the run cannot go on. From then on the callbacks that record or register what the
    // block asks for do nothing and answer nothing.
    bool memoryRanOut = false;

    // signal logging: the calls in order (written as name(arguments)), the values written, and the
    // objects handed out, which live as long as the host
    std::vector<std::string> loggingCalls;
    std::vector<SimSignalWrite> signalWrites;
    std::vector<std::unique_ptr<SimHandle>> handles;
    std::map<const void*, const SimHandle*> handleIndex;
    int liveLabels = 0;
    int liveNames = 0;
    SimLoggingRecord loggingRecord{};
    std::vector<double> rootTaskTimes = {0.0};
    std::vector<int> rootSampleTimeTasks = {0, 0};

    SimHost() = default;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;
    ~SimHost();
};

std::unique_ptr<SimHost> simHostCreate(const SimHostConfig& config);

// Allocates the port buffers and the data-work elements from what the sizes call registered. Returns
// false when a port or element has a data type the host does not know.
bool simHostAllocateRunTime(SimHost& host);

int simHostDataTypeSize(const SimHost& host, int dataTypeId);

template <typename T>
T* simHostInput(SimHost& host, int port) {
    return reinterpret_cast<T*>(host.inputBuffers.at(static_cast<std::size_t>(port)).data());
}
template <typename T>
T* simHostOutput(SimHost& host, int port) {
    return reinterpret_cast<T*>(host.outputBuffers.at(static_cast<std::size_t>(port)).data());
}

// Points the root task clock of the model information at rootTaskTimes and rootSampleTimeTasks (after
// a driver changed them) and sets every task's time.
void simHostSetTaskTimes(SimHost& host, double time);

// The name of a handle the host made, "null" for null, "?" for anything else.
std::string simHostHandleName(const SimHost& host, const void* handle);

struct MxArrayDeleter {
    void operator()(mxArray* array) const;
};
using MxArrayPtr = std::unique_ptr<mxArray, MxArrayDeleter>;

// The host library functions (also reachable through SimHost::lib).
mxArray* simHostCreateDoubleMatrix(const SimHostLibrary* lib, std::size_t rows, std::size_t cols);
mxArray* simHostCreateString(const SimHostLibrary* lib, const char* text);
void simHostDestroyArray(mxArray* array);
