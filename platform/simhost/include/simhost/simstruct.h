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

// Library functions of the host (arrays, calls into the host, model-reference registration, plug-in
// events). A function pointer left null is a function the host does not provide.
struct SimHostLibrary {
    void* context;  // the host's own state

    // arrays
    mxArray* (*mxCreateDoubleMatrix)(const SimHostLibrary* lib, std::size_t rows, std::size_t cols);
    mxArray* (*mxCreateString)(const SimHostLibrary* lib, const char* text);
    void (*mxDestroyArray)(mxArray* array);
    double (*mxGetInf)();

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
    mxArray* simState;  // the host's simulation-state field
};

extern "C" {
using MexFunctionType = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
using MexApiVersionType = void (*)(int* release, int* apiLevel);
}
