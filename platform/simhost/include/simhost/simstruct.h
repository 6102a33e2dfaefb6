// The record that our simulation host stand-in passes to every method of a level-2 S-function, and the
// table of host library functions that the S-function reaches through it. Both sides (host and unit)
// compile against this header; the unit links none of the host's code, it calls the host only through
// the function pointers held here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simhost/mx_array.h"

struct SimStruct;

using SimMethod = void (*)(SimStruct* S);
using SimTidMethod = void (*)(SimStruct* S, int tid);

namespace simhost {

// Method flags that reach mexFunction with a negative count of left-hand results.
enum MethodFlag : int {
    kFlagInitializeSampleTimes = 101,
    kFlagGetTimeOfNextVarHit = 103,
    kFlagOutputs = 104,
    kFlagUpdate = 105,
    kFlagTerminate = 107,
    kFlagZeroCrossings = 108,
    kFlagSetWorkWidths = 111,
    kFlagStart = 117,
    kFlagProcessParameters = 118,
    kFlagGetSimState = 144,
    kFlagSetSimState = 145,
    kFlagSetupRuntimeResources = 151,
    kFlagCleanupRuntimeResources = 152,
};

// The second right-hand argument of a sizes call made by the host: the SimStruct address as its low and
// high 32-bit halves, then this marker.
constexpr double kSimStructMarker = 8480229.0;
constexpr std::size_t kSimStructArgumentLength = 3;

// Layout of the 40 doubles that a sizes call returns.
constexpr std::size_t kSizesVectorLength = 40;
enum SizesIndex : std::size_t {
    kSizesContStates = 0,
    kSizesDiscStates = 1,
    kSizesOutputPorts = 2,
    kSizesInputPorts = 3,
    kSizesSampleTimes = 4,
    kSizesDialogParams = 5,
    kSizesRWork = 6,
    kSizesIWork = 7,
    kSizesPWork = 8,
    kSizesModes = 9,
    kSizesDWork = 10,
    kSizesOptions = 11,
    kSizesSimStateCompliance = 12,
};

// Host data-type ids.
constexpr int kDataTypeSingle = 1;
constexpr int kDataTypeInt16 = 4;
constexpr int kDataTypeBoolean = 8;
// A data-type or symbolic-dimensions id that the host answers when it refuses.
constexpr int kInvalidId = -10;

constexpr int kSimulationModeSizesOnly = 1;
constexpr int kSimStateComplianceOwnState = 3;
constexpr int kTaskWordNone = -2;

constexpr int kMaxSampleTimes = 4;
constexpr std::size_t kErrorBufferSize = 1024;

// Data of host service 57: the host points `data` at its copy of the requested calibration entry and
// states its size in bytes. Both are preset to null and 0.
struct ParameterSlot {
    const void* data;
    std::uint64_t byteSize;
};

// Data of host service 72: the identifier list of a model.
struct IdentifierRecord {
    const char* name;
    alignas(8) std::int32_t kind;
    alignas(8) std::int32_t value;
    const char* owner;  // may be null
};
struct IdentifierListRegistration {
    const char* model;
    const IdentifierRecord* records;
    std::int32_t count;
};

// Data of host service 327: a symbolic-dimensions text and where the host writes its id.
struct SymbolicDimsRequest {
    const char* text;
    std::int32_t* id;
};

}  // namespace simhost

// Records of the host's signal logging. Labels, names and every other handle are the host's opaque
// objects.
struct SdiSignalSource {
    const void* const* fullBlockPath;  // labels, one per path element
    int numPathElements;
    const void* blockId;  // label
    const void* subPath;  // label
    int portIndex;
    const void* signalName;  // label, or a name of the host's after sdiUpdateForEachLeafName
    const void* sourceUuid;  // may be null
};

struct SdiDimensions {
    int numDims;
    const int* dims;
};

// Logging record of the host's model information; `intervals` is the host's interval field.
struct SimLoggingRecord {
    void* intervals;
};

// The root model's task clock: the current time of each task, and the task that runs each sample time.
struct SimRootTaskClock {
    const double* taskTimes;
    int numTasks;
    const int* sampleTimeTasks;
    int numSampleTimes;
};

// What the host's model information offers to the signal logging of a block.
struct SimModelInfo {
    int secondModeWord;
    double timeValue;                     // handed on with the sample time of a logged signal
    const SimLoggingRecord* loggingRecord;  // may be null
    int logOutput;                          // nonzero: logged values are wanted
    SimRootTaskClock root;
    int stateResetRequested;                // raised by a block whose states were reset by its step
};

// Library functions of the host (arrays, calls into the host, model-reference registration, plug-in
// events, signal logging). A function pointer left null is a function the host does not provide.
struct SimHostLibrary {
    void* context;  // the host's own state

    // arrays
    mxArray* (*mxCreateDoubleMatrix)(const SimHostLibrary* lib, std::size_t rows, std::size_t cols);
    mxArray* (*mxCreateString)(const SimHostLibrary* lib, const char* text);
    void (*mxDestroyArray)(mxArray* array);
    double (*mxGetInf)();
    mxArray* (*mxCreateStructMatrix)(const SimHostLibrary* lib, std::size_t rows, std::size_t cols, int numFields,
                                     const char* const* fieldNames);
    mxArray* (*mxCreateCellMatrix)(const SimHostLibrary* lib, std::size_t rows, std::size_t cols);
    mxArray* (*mxCreateDoubleScalar)(const SimHostLibrary* lib, double value);
    mxArray* (*mxCreateUninitNumericMatrix)(const SimHostLibrary* lib, std::size_t rows, std::size_t cols,
                                            MxClass cls, MxComplexity complexity);
    void* (*mxGetData)(const mxArray* array);
    double (*mxGetScalar)(const mxArray* array);
    // A structure field's value (null when empty or out of range); setting one frees the value it replaces.
    mxArray* (*mxGetFieldByNumber)(const mxArray* array, std::size_t element, int field);
    void (*mxSetFieldByNumber)(mxArray* array, std::size_t element, int field, mxArray* value);
    mxArray* (*mxGetCell)(const mxArray* array, std::size_t index);
    void (*mxSetCell)(mxArray* array, std::size_t index, mxArray* value);

    // calls into the host ("message", "error")
    int (*mexCallMATLAB)(const SimHostLibrary* lib, int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                         const char* functionName);

    // fixed-point region flag
    int (*ssFxpSetU32BitRegionCompliant)(SimStruct* S, int compliant);

    // model-reference support
    int (*slmrInitializeIOPortDataVectors)(SimStruct* S, int numInputs, int numOutputs);
    int (*slmrRegisterSystemInitializeMethod)(SimStruct* S, SimMethod method);
    int (*slmrRegisterSystemResetMethod)(SimStruct* S, SimMethod method);
    int (*slmrRegisterPeriodicOutputUpdateMethod)(SimStruct* S, SimTidMethod method);
    int (*slmrModelRefRegisterSimStateChecksum)(SimStruct* S, const char* model, const std::uint32_t* checksum);
    int (*slmrGetTopTidFromMdlRefChildTid)(SimStruct* S, int childTid, int flag);
    int (*slmrRunPluginEvent)(SimStruct* S, const char* model, const char* event);

    // signal repository
    void* (*sdiGetSlioCatalogue)(const SimHostLibrary* lib, const char* fullPath);
    const void* (*sdiGetLabelFromChars)(const SimHostLibrary* lib, const char* text);
    void (*sdiFreeLabel)(const SimHostLibrary* lib, const void* label);
    void* (*sdiAsyncRepoGetBuiltInDataTypeHandle)(const SimHostLibrary* lib, int dataTypeId);
    // Writes at most `capacity` dimensions; returns how many the block's for-each nesting has.
    int (*slSigLogGetForEachDimsForRefModel)(SimStruct* S, int* dims, int capacity);
    void* (*sdiCreateForEachParent)(const SimHostLibrary* lib, const SdiSignalSource* source, const char* fullPath,
                                    int flags, const void* loggedName, const void* sourceName,
                                    const void* propagatedName, const SdiDimensions* forEachDims);
    void (*sdiUpdateForEachLeafName)(const SimHostLibrary* lib, void* parent, SdiSignalSource* source);
    void* (*sdiAsyncRepoCreateAsyncioQueue)(const SimHostLibrary* lib, void* dataType, const SdiSignalSource* source,
                                            const char* fullPath, const char* signalId, int complexity,
                                            const SdiDimensions* dims, int dimsMode, int continuity,
                                            const char* units);
    void (*sdiSetSignalSampleTimeString)(const SimHostLibrary* lib, void* queue, const char* text, double period,
                                         double time);
    void (*sdiSetRunStartTime)(const SimHostLibrary* lib, void* queue, double time);
    void (*sdiAsyncRepoSetSignalExportSettings)(const SimHostLibrary* lib, void* queue, int exportToWorkspace,
                                                int decimation);
    void (*sdiAsyncRepoSetSignalExportName)(const SimHostLibrary* lib, void* queue, const void* loggedName,
                                            const void* sourceName, const void* propagatedName);
    void (*sdiAttachForEachIterationToParent)(const SimHostLibrary* lib, void* parent, void* queue, int iteration);
    void (*sdiFreeName)(const SimHostLibrary* lib, const void* name);
    void (*sdiTerminateStreaming)(const SimHostLibrary* lib, void** queue);
    void* (*sdiGetLoggingIntervals)(const SimHostLibrary* lib, const char* fullPath);
    void (*sdiSlioIsLoggingSignal)(const SimHostLibrary* lib, const char* fullPath, const char* blockPath,
                                   int portIndex, const char* leafName);
    int (*sdiSlioSdiWriteSignal)(const SimHostLibrary* lib, void* queue, void* accessor, int flags, double time,
                                 const void* value);

    // logging to file
    int (*rtwDisableStreamingToRepository)(const SimHostLibrary* lib, void* catalogue);
    int (*rtwIsLoggingToFile)(const SimHostLibrary* lib, void* catalogue);
    void* (*rtwGetTreeVector)(const SimHostLibrary* lib);
    void (*rtwAddLeafNode)(const SimHostLibrary* lib, int dataTypeId, const char* leafName,
                           const char* interpolation, int flags, const int* dims, const char* dataTypeText,
                           const char* units, const char* sampleTimeText, double period, double time, void* tree);
    void* (*rtwGetSignalDescriptor)(const SimHostLibrary* lib, void* tree, int numSignals, int numDims, int complexity,
                                    int frameData, const char* loggedName, const char* propagatedName,
                                    const char* fullPath, const char* blockPath, int portIndex, int flags,
                                    void* catalogue, const int* forEachDims, int forEachCount, int reserved1,
                                    int reserved2);
    int (*rtwLoggingOverride)(const SimHostLibrary* lib, void* descriptor, void* catalogue);
    void* (*rtwGetAccessor)(const SimHostLibrary* lib, void* descriptor, void* intervals);
    void (*rtwAddR2Client)(const SimHostLibrary* lib, void* accessor, void* descriptor, void* catalogue,
                           const char* variableName, int flags);
    void (*rtwDestructAccessorPointer)(const SimHostLibrary* lib, void* accessor);
};

struct SimDimsInfo {
    int width;
    int numDims;
    const int* dims;
};

struct SimInputPort {
    int width;
    int numDims;
    int dimsMode;
    int frameData;
    int dataTypeId;
    int symbolicDimsId;
    bool directFeedthrough;
    bool requiredContiguous;
    bool overwritable;
    bool attributeSet;  // the further input attribute that the sizes method sets
    int optimOpts;
    double sampleTime;
    double offsetTime;
    const void* signal;  // the host's buffer
};

struct SimOutputPort {
    int width;
    int numDims;
    int dimsMode;
    int frameData;
    int dataTypeId;
    int symbolicDimsId;
    int code;  // two-bit attribute
    int optimOpts;
    bool attributeA;  // the two further output attributes that the sizes method clears
    bool attributeB;
    double sampleTime;
    double offsetTime;
    void* signal;  // the host's buffer
};

struct SimDWork {
    int width;
    int dataTypeId;
    void* data;  // allocated by the host after the sizes call
    std::size_t byteSize;
};

// Methods that the S-function's sizes call installs.
struct SimMethods {
    SimMethod initializeSizes;
    SimMethod setWorkWidths;
    SimMethod initializeSampleTimes;
    SimMethod setupRuntimeResources;
    SimMethod cleanupRuntimeResources;
    SimMethod start;
    SimMethod processParameters;
    SimTidMethod outputs;
    SimTidMethod update;
    SimMethod terminate;
    SimMethod zeroCrossings;
    SimMethod getTimeOfNextVarHit;
};

// What the model-reference registration functions store.
struct SimModelRefRecord {
    int numInputPortDataVectors;
    int numOutputPortDataVectors;
    SimMethod systemInitialize;
    SimMethod systemReset;
    SimTidMethod periodicOutputUpdate;
    const char* checksumModel;
    std::uint32_t simStateChecksum[4];
};

struct SimStruct {
    const SimHostLibrary* lib;
    int (*hostServiceCall)(SimStruct* S, int code, int value, void* data);  // may be null
    void* hostData;                                                         // the host's own state
    const char* sfunctionName;
    int simulationMode;
    int taskWord;
    bool optionalEntrySet;  // gates services 197, 207 and 280

    const char* errorStatus;
    char errorBuffer[simhost::kErrorBufferSize];

    // block
    int numDialogParams;
    int numContStates;
    int numDiscStates;
    int numSampleTimes;
    int numRWork;
    int numIWork;
    int numPWork;
    int numModes;
    int simStateCompliance;
    std::uint32_t options;
    int regionCompliant;
    bool symbolicDimsSupported;
    int blockAttributes[4];  // the block attributes written by the sizes method, in order
    bool blockFlagSet;
    double sampleTimePeriods[simhost::kMaxSampleTimes];
    double sampleTimeOffsets[simhost::kMaxSampleTimes];
    double tNext;
    std::int32_t tNextTid;

    // ports
    void* portHostArg;
    int (*setNumInputPorts)(void* hostArg, int count);
    int (*setNumOutputPorts)(void* hostArg, int count);
    int (*setInputPortDimensionInfo)(SimStruct* S, int port, const SimDimsInfo* info);   // may be null
    int (*setOutputPortDimensionInfo)(SimStruct* S, int port, const SimDimsInfo* info);  // may be null
    int numInputPorts;
    SimInputPort* inputs;
    int numOutputPorts;
    SimOutputPort* outputs;

    // data work
    int (*setNumDWork)(SimStruct* S, int count);  // may be null
    int numDWork;
    SimDWork* dwork;
    void* dataTypeHostArg;
    int (*setDataTypeSize)(void* hostArg, int dataTypeId, int byteSize);  // may be null

    SimMethods methods;
    SimModelRefRecord modelRef;
    SimModelInfo modelInfo;
    mxArray* simState;  // the host's simulation-state field
};

extern "C" {
using MexFunctionType = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
using MexApiVersionType = void (*)(int* release, int* apiLevel);
}
