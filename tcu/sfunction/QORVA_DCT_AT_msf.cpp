// The S-function template: the exports through which the host reaches the unit, the sizes call and the
// dispatch of method flags. Every double from the host is range-checked before it becomes an integer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "simhost/simstruct.h"
#include "tcu_host_access.h"
#include "tcu_sfunction.h"

// C linkage keeps the exported names unmangled so that the host can look them up, and default
// visibility keeps them exported even in a build that hides symbols.
#define TCU_EXPORT extern "C" __attribute__((visibility("default")))

namespace tcu {
namespace {

constexpr const char* kSFunctionName = "QORVA_DCT_AT_msf";
constexpr int kRequiredRelease = 131467;
constexpr int kRequiredApiLevel = 0x08000000;
// Argument positions count from zero, so flag position 3 is the fourth argument and needs the
// minimum of 4 below.
constexpr int kFlagArgument = 3;
constexpr int kSimStructArgument = 1;
constexpr int kMinimumArguments = 4;
constexpr double kTwoTo32 = 4294967296.0;
constexpr int kServiceSimStateSaved = 152;
constexpr int kServiceOptionalEntry = 280;

constexpr const char* kErrTooFewRhs = "Simulink:SFunctions:SimStructTooFewRHSArguments";
constexpr const char* kErrTooManyLhs = "Simulink:SFunctions:SimStructTooManyLHSArguments";
constexpr const char* kErrFlagNotInteger = "Simulink:SFunctions:SimStructForthRHSArgIsNotInteger";
constexpr const char* kErrInvalidSizesFlag = "Simulink:SFunctions:SimStructInvalidFlagPassedToSfcn";
constexpr const char* kErrNameMismatch = "Simulink:SFunctions:SimStructSFunctionNameMismatch";

// Methods that the unit does not provide, by the flag that would call them.
struct UnexpectedMethod {
    int flag;
    const char* name;
};
constexpr UnexpectedMethod kUnexpectedMethods[] = {
    {112, "mdlCheckParameters"},
    {113, "mdlSetInputPortDataType"},
    {114, "mdlSetOutputPortDataType"},
    {115, "mdlSetInputPortWidth"},
    {116, "mdlSetOutputPortWidth"},
    {120, "mdlSetInputPortComplexSignal"},
    {121, "mdlSetOutputPortComplexSignal"},
    {122, "mdlSetInputPortSampleTime"},
    {123, "mdlSetOutputPortSampleTime"},
    {126, "mdlSetInputPortDimensionInfo"},
    {127, "mdlSetOutputPortDimensionInfo"},
    {128, "mdlSetDefaultPortDimensionInfo"},
    {131, "mdlSetDefaultPortDataTypes"},
    {132, "mdlSetDefaultPortComplexSignals"},
    {133, "mdlSetInputPortFrameData"},
    {142, "mdlSetInputPortDimensionsModeFcn"},
    {149, "mdlSetInputPortSymbolicDimensions"},
    {150, "mdlSetOutputPortSymbolicDimensions"},
};

// Sets the host's error status to an XML diagnostic with one text argument, bounded by its buffer.
void reportDiagnostic(SimStruct* S, const char* id, const char* argument) {
    // Output that does not fit is cut and still terminated. The sizeof bound relies on errorBuffer
    // being an array member, since a pointer would yield only the pointer's size. Both texts enter
    // the XML unescaped, so pass plain names without markup characters.
    std::snprintf(S->errorBuffer, sizeof S->errorBuffer,
                  "<diag_root><diag id=\"Simulink:SFunctions:%s\"><arguments><arg type=\"string\">%s</arg>"
                  "</arguments></diag></diag_root>",
                  id, argument);
    // The status points into the block's own buffer, so it stays valid after this function
    // returns.
    S->errorStatus = S->errorBuffer;
}

// This and the next function serve twice: as installed method pointers and as targets of dispatch.
void noZeroCrossings(SimStruct* S) { reportDiagnostic(S, "SimStructNoMdlZeroCrossings", kSFunctionName); }
void noTimeOfNextVarHit(SimStruct* S) { reportDiagnostic(S, "SimStructNoMdlGetTimeOfNextVarHit", kSFunctionName); }

// The host can reach the unit through these pointers or through flags passed to dispatch, so a
// method added or replaced here usually needs the same change there.
void installMethods(SimStruct* S) {
    S->methods.initializeSizes = mdlInitializeSizes;
    S->methods.setWorkWidths = mdlSetWorkWidths;
    S->methods.initializeSampleTimes = mdlInitializeSampleTimes;
    S->methods.setupRuntimeResources = mdlSetupRuntimeResources;
    S->methods.cleanupRuntimeResources = mdlCleanupRuntimeResources;
    S->methods.start = mdlStart;
    S->methods.processParameters = mdlProcessParameters;
    S->methods.outputs = mdlOutputs;
    S->methods.update = mdlUpdate;
    S->methods.terminate = mdlTerminate;
    S->methods.zeroCrossings = noZeroCrossings;
    S->methods.getTimeOfNextVarHit = noTimeOfNextVarHit;
}

// A double that holds an integer within [low, high]; NaN, infinities, fractions and out-of-range values
// give nothing.
std::optional<std::int64_t> wholeNumber(double value, double low, double high) {
    // The range test must come before the cast, because converting a double that does not fit the
    // integer type is undefined. The finite test comes first and removes NaN, which would pass
    // both range comparisons.
    if (!std::isfinite(value) || value < low || value > high || std::trunc(value) != value) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The method flag: the first double of the fourth argument, truncated toward zero.
std::optional<int> methodFlag(int nrhs, const mxArray* prhs[]) {
    if (nrhs < kMinimumArguments || !prhs) return std::nullopt;
    const mxArray* argument = prhs[kFlagArgument];
    const double* values = mxGetPr(argument);
    if (!values || mxGetNumberOfElements(argument) < 1) return std::nullopt;
    // Truncation makes 3.7 select flag 3 and -0.5 select flag 0. Callers that must refuse
    // fractions have to check the raw value themselves, as sizesCall does.
    const double flag = std::trunc(values[0]);
    const auto whole = wholeNumber(flag, -2147483648.0, 2147483647.0);
    if (!whole) return std::nullopt;
    return static_cast<int>(*whole);
}

// The host's SimStruct from the second argument: its address in two 32-bit halves and the marker.
SimStruct* hostSimStruct(int nrhs, const mxArray* prhs[]) {
    if (nrhs <= kSimStructArgument || !prhs) return nullptr;
    const mxArray* argument = prhs[kSimStructArgument];
    const double* values = mxGetPr(argument);
    // The length is compared before values[2] is read; the short-circuit order keeps an argument
    // of another size from being indexed.
    if (!values || mxGetNumberOfElements(argument) != simhost::kSimStructArgumentLength ||
        values[2] != simhost::kSimStructMarker)
        return nullptr;
    // Each half must be a whole number from 0 to 4294967295, which a double holds exactly. A whole
    // 64-bit address could lose low bits in one double.
    const auto low = wholeNumber(values[0], 0.0, kTwoTo32 - 1.0);
    const auto high = wholeNumber(values[1], 0.0, kTwoTo32 - 1.0);
    if (!low || !high) return nullptr;
    // For example, low 4096 and high 32512 (0x7F00) give 0x7F0000001000. The shift by 32 needs a
    // 64-bit uintptr_t.
    const auto address = (static_cast<std::uintptr_t>(*high) << 32) | static_cast<std::uintptr_t>(*low);
    return reinterpret_cast<SimStruct*>(address);
}

// The host library that made the arguments, through which argument errors are raised.
const SimHostLibrary* argumentHost(int nrhs, const mxArray* prhs[]) {
    // Takes the first argument that names a host. The result is null when there are no arguments
    // or none of them names one.
    for (int i = 0; prhs && i < nrhs; ++i) {
        if (prhs[i] && prhs[i]->host) return prhs[i]->host;
    }
    return nullptr;
}

// The SimStruct of a command-line query: sizes only, no service function, ports kept here.
struct CommandLineBlock {
    // S holds raw pointers into the two vectors and, through portHostArg, to this object itself,
    // so it must not be copied or moved once wired up.
    SimStruct S{};
    std::vector<SimInputPort> inputs;
    std::vector<SimOutputPort> outputs;
};

// Returns 1 on success and 0 for a negative count, which leaves the earlier ports untouched. Any
// accepted count resets all ports to default values, even if the number is unchanged.
template <typename Port>
int resizePorts(std::vector<Port>& ports, Port*& records, int& count, int newCount) {
    if (newCount < 0) return 0;
    ports.assign(static_cast<std::size_t>(newCount), Port{});
    // Taken anew after each resize, because assign may move the storage and leave the old pointer
    // dangling.
    records = ports.data();
    count = newCount;
    return 1;
}

// The cast is valid only if hostArg is the CommandLineBlock that sizesCall stores in portHostArg.
int commandLineInputs(void* hostArg, int count) {
    auto* block = static_cast<CommandLineBlock*>(hostArg);
    return resizePorts(block->inputs, block->S.inputs, block->S.numInputPorts, count);
}

int commandLineOutputs(void* hostArg, int count) {
    auto* block = static_cast<CommandLineBlock*>(hostArg);
    return resizePorts(block->outputs, block->S.outputs, block->S.numOutputPorts, count);
}

// The target must hold kSizesVectorLength doubles, the length runSizesCall allocates.
void fillSizes(const SimStruct* S, double* sizes) {
    sizes[simhost::kSizesContStates] = S->numContStates;
    sizes[simhost::kSizesDiscStates] = S->numDiscStates;
    sizes[simhost::kSizesOutputPorts] = S->numOutputPorts;
    sizes[simhost::kSizesInputPorts] = S->numInputPorts;
    sizes[simhost::kSizesSampleTimes] = S->numSampleTimes;
    sizes[simhost::kSizesDialogParams] = S->numDialogParams;
    sizes[simhost::kSizesRWork] = S->numRWork;
    sizes[simhost::kSizesIWork] = S->numIWork;
    sizes[simhost::kSizesPWork] = S->numPWork;
    sizes[simhost::kSizesModes] = S->numModes;
    sizes[simhost::kSizesDWork] = S->numDWork;
    sizes[simhost::kSizesOptions] = S->options;
    sizes[simhost::kSizesSimStateCompliance] = S->simStateCompliance;
}

// Methods and state compliance are set before mdlInitializeSizes runs, and the sizes are read
// after it, since it is the call that may set them. Both the host's SimStruct and the command-line
// one take this path.
void runSizesCall(SimStruct* S, mxArray* plhs[]) {
    if (S->optionalEntrySet) callService(S, kServiceOptionalEntry, 1, nullptr);
    installMethods(S);
    S->simStateCompliance = simhost::kSimStateComplianceOwnState;
    mdlInitializeSizes(S);
    // Without an output slot or a matrix service the SimStruct is still initialised; just the
    // returned vector is left out.
    if (!plhs || !S->lib || !S->lib->mxCreateDoubleMatrix) return;
    plhs[0] = S->lib->mxCreateDoubleMatrix(S->lib, simhost::kSizesVectorLength, 1);
    if (plhs[0] && plhs[0]->data) fillSizes(S, static_cast<double*>(plhs[0]->data));
}

void sizesCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const SimHostLibrary* lib = argumentHost(nrhs, prhs);
    // Must precede the direct read of prhs[kFlagArgument] below, which relies on four arguments
    // being present.
    if (nrhs < kMinimumArguments || !prhs) return raiseHostError(lib, kErrTooFewRhs);
    if (nlhs > 1) return raiseHostError(lib, kErrTooManyLhs);
    const auto flag = methodFlag(nrhs, prhs);
    const double* flagValues = mxGetPr(prhs[kFlagArgument]);
    // methodFlag would turn 0.5 into 0 and let it pass as the sizes flag, so the raw value is
    // compared with its truncation.
    if (!flag || !flagValues || std::trunc(flagValues[0]) != flagValues[0]) return raiseHostError(lib, kErrFlagNotInteger);
    if (*flag != 0) return raiseHostError(lib, kErrInvalidSizesFlag);

    // A null result means the second argument did not carry a usable SimStruct address, and the
    // call is then answered as a command-line query.
    if (SimStruct* S = hostSimStruct(nrhs, prhs)) {
        // A block without a name is accepted; only a name that is set and differs is refused.
        if (S->sfunctionName && std::strcmp(S->sfunctionName, kSFunctionName) != 0)
            return raiseHostError(S->lib ? S->lib : lib, kErrNameMismatch);
        return runSizesCall(S, plhs);
    }
    // Lives on the stack until runSizesCall has returned, so the pointers to it and to its ports
    // stay valid while they are used.
    CommandLineBlock block;
    block.S.lib = lib;
    block.S.sfunctionName = kSFunctionName;
    block.S.simulationMode = simhost::kSimulationModeSizesOnly;
    block.S.portHostArg = &block;
    block.S.setNumInputPorts = commandLineInputs;
    block.S.setNumOutputPorts = commandLineOutputs;
    runSizesCall(&block.S, plhs);
}

void getSimState(SimStruct* S) {
    // Compliance is set during the sizes call; with any other value nothing is saved and no error
    // is raised.
    if (S->simStateCompliance != simhost::kSimStateComplianceOwnState) return;
    mxArray* state = mdlGetSimState(S);
    // Stored in the SimStruct before the service call, which is handed the same array.
    S->simState = state;
    callService(S, kServiceSimStateSaved, 0, state);
}

void dispatch(SimStruct* S, std::optional<int> flag) {
    // An empty flag has to be caught before the switch dereferences it.
    if (!flag) return reportDiagnostic(S, "SimStructInvalidFlagInSimulinkC", kSFunctionName);
    switch (*flag) {
    case simhost::kFlagInitializeSampleTimes: return mdlInitializeSampleTimes(S);
    case simhost::kFlagGetTimeOfNextVarHit: return noTimeOfNextVarHit(S);
    // Any task word other than kTaskNone is passed on as kTaskPeriodic, whereas an update is run
    // as periodic without looking at the word.
    case simhost::kFlagOutputs: return mdlOutputs(S, S->taskWord == kTaskNone ? kTaskNone : kTaskPeriodic);
    case simhost::kFlagUpdate: return mdlUpdate(S, kTaskPeriodic);
    case simhost::kFlagTerminate: return mdlTerminate(S);
    case simhost::kFlagZeroCrossings: return noZeroCrossings(S);
    case simhost::kFlagSetWorkWidths: return mdlSetWorkWidths(S);
    case simhost::kFlagStart: return mdlStart(S);
    case simhost::kFlagProcessParameters: return mdlProcessParameters(S);
    case simhost::kFlagGetSimState: return getSimState(S);
    case simhost::kFlagSetSimState:
        // Restores from the array held in S->simState, under the same compliance condition as
        // saving. Otherwise the request is ignored without a diagnostic.
        if (S->simStateCompliance == simhost::kSimStateComplianceOwnState) mdlSetSimState(S, S->simState);
        return;
    case simhost::kFlagSetupRuntimeResources: return mdlSetupRuntimeResources(S);
    case simhost::kFlagCleanupRuntimeResources: return mdlCleanupRuntimeResources(S);
    default: break;
    }
    // Reached by flags that no case above takes. A listed one, such as 112, is reported with its
    // method name; the rest get the invalid-flag diagnostic with the S-function's name.
    for (const UnexpectedMethod& method : kUnexpectedMethods) {
        if (method.flag == *flag) return reportDiagnostic(S, "SimStructUnexpectedFunctionCall", method.name);
    }
    reportDiagnostic(S, "SimStructInvalidFlagInSimulinkC", kSFunctionName);
}

}  // namespace
}  // namespace tcu

// The sign of nlhs selects the protocol: zero or more is a sizes call with ordinary arrays, a
// negative count is a method call on an existing SimStruct.
TCU_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs >= 0) {
        // The command-line query allocates its port records; nothing may unwind into the host.
        try {
            tcu::sizesCall(nlhs, plhs, nrhs, prhs);
        } catch (...) {
        }
        return;
    }
    // A method call: the SimStruct is the second element of the left-hand array.
    if (!plhs || !plhs[1]) return;
    // In this protocol the slot typed as mxArray* really carries the SimStruct pointer, so the
    // cast only restores its type.
    auto* S = reinterpret_cast<SimStruct*>(plhs[1]);
    // The flag may be empty here; dispatch then records the error on S.
    tcu::dispatch(S, tcu::methodFlag(nrhs, prhs));
}

// Either pointer may be null, in which case that value is skipped.
TCU_EXPORT void mexfilerequiredapiversion(int* release, int* apiLevel) {
    if (release) *release = tcu::kRequiredRelease;
    if (apiLevel) *apiLevel = tcu::kRequiredApiLevel;
}
