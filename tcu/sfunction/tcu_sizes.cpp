// The sizes and sample-times methods: ports, sample times, data work, identifier list and callbacks.
#include <array>
#include <cstdint>

#include "simhost/simstruct.h"
#include "tcu_host_access.h"
#include "tcu_nonfinite.h"
#include "tcu_port_table.h"
#include "tcu_records.h"
#include "tcu_sfunction.h"

namespace tcu {
namespace {

constexpr std::uint32_t kOptionBits = 0x68000822u;
// Must match the entries mdlInitializeSampleTimes fills: index 0 for the periodic step and index 1
// for the infinite period. Raising it without filling the new entries there would leave them
// unset.
constexpr int kSampleTimeCount = 2;
constexpr const char* kVersionText = "9.2";
constexpr int kFixedDimensionsMode = 0;
constexpr int kNoFrameData = 0;
// Layout identity of the saved simulation state; changes whenever rtb or the saved fields change.
constexpr std::uint32_t kSimStateChecksum[4] = {0x2D6C41A3u, 0x9B07E5F1u, 0x5E13C8D2u, 0x00C0FFEEu};

enum IdentifierKind : std::int32_t { kKindHeader = 13, kKindModelData = 16, kKindModelFunction = 17, kKindSupport = 20 };

constexpr const char* kModelOwner = kModelName;

using simhost::IdentifierRecord;

// Builds a record with index -1 and the model as owner. The model's own entry in the list is
// written out by hand because it differs in both: index 0 and no owner.
constexpr IdentifierRecord modelFunction(const char* name) { return {name, kKindModelFunction, -1, kModelOwner}; }
constexpr IdentifierRecord support(const char* name) { return {name, kKindSupport, -1, kModelOwner}; }

// The size has to be kept in step with the list by hand. One initialiser too many fails to
// compile, but one too few leaves an empty record at the end, which kIdentifiers.size() would
// still count when the list is registered.
constexpr std::array<IdentifierRecord, 45> kIdentifiers = {{
    {"tcuinstance", kKindModelData, -1, kModelOwner},
    modelFunction("lookup1dclp"), modelFunction("lookup1dcle"), modelFunction("lookup1dext"),
    modelFunction("lookup2dmap"), modelFunction("interp1dvar"), modelFunction("findinterv1"),
    modelFunction("initnonfin1"), modelFunction("isnandouble"), modelFunction("isnansingle"),
    modelFunction("isinfdouble"), modelFunction("isinfsingle"), modelFunction("calibration"),
    modelFunction("modelinit01"), modelFunction("sysinitstat"), modelFunction("sysresetsta"),
    modelFunction("startoutput"), modelFunction("terminatemd"), modelFunction("paramrateou"),
    modelFunction("controlstep"), modelFunction("stateupdate"),
    {kModelName, kKindModelFunction, 0, nullptr},
    modelFunction("initdatamap"), modelFunction("statetable1"), modelFunction("nandoubleva"),
    modelFunction("nansingleva"), modelFunction("infdoublev1"), modelFunction("infsinglev1"),
    modelFunction("minfdouble1"), modelFunction("minfsingle1"), modelFunction("procparams1"),
    support("mr_QORVA_DCT_AT_GetSimStateDisallowedBlocks"),
    support("mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset"),
    support("mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset"),
    support("mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset"),
    support("mr_QORVA_DCT_AT_cacheDataToMxArrayWithOffset"),
    support("mr_QORVA_DCT_AT_extractBitFieldFromMxArray"),
    support("mr_QORVA_DCT_AT_cacheBitFieldToMxArray"),
    support("mr_QORVA_DCT_AT_restoreDataFromMxArray"),
    support("mr_QORVA_DCT_AT_cacheDataAsMxArray"),
    support("mr_QORVA_DCT_AT_RegisterSimStateChecksum"),
    support("mr_QORVA_DCT_AT_SetDWork"),
    support("mr_QORVA_DCT_AT_GetDWork"),
    {"QORVA_DCT_AT.h", kKindHeader, -1, nullptr},
    {"QORVA_DCT_AT.cpp", kKindHeader, -1, kModelOwner},
}};

// In this mode declarePortShape leaves data types and symbolic dimensions alone, and
// mdlInitializeSizes skips the identifier list.
bool sizesOnly(const SimStruct* S) { return S->simulationMode == simhost::kSimulationModeSizesOnly; }

// A refusal by the host (0) ends the method; a missing service function does not.
bool serviceRefused(SimStruct* S, int code, int value, void* data) {
    const auto answer = callService(S, code, value, data);
    return answer && *answer == 0;
}

// Asks the host for a symbolic-dimensions id; false when the host answers the invalid id.
bool requestSymbolicDims(SimStruct* S, int& id) {
    std::int32_t answer = 0;
    simhost::SymbolicDimsRequest request{"", &answer};
    // The host replies through the pointer in the request, so the return value only tells whether
    // there was a service to ask. Without one the result is still true and id keeps its previous
    // value.
    if (!callService(S, 327, 0, &request)) return true;
    if (answer == simhost::kInvalidId) return false;
    id = answer;
    return true;
}

// Describes the port to the host as a one-dimensional signal; width 8 gives {8, 1, {8}}. A missing
// setter counts as success, while a setter that returns 0 is a refusal. dims and info are locals,
// so the pointers handed over are valid only during the call.
bool setDims(SimStruct* S, int port, int width, int (*setter)(SimStruct*, int, const SimDimsInfo*)) {
    if (!setter) return true;
    const int dims[1] = {width};
    const SimDimsInfo info{width, 1, dims};
    return setter(S, port, &info) != 0;
}

// The settings inputs and outputs share: one dimension of the port's width, fixed dimensions mode
// (services 106 and 107), no frames and, unless only sizes are wanted, data type and symbolic dimensions.
template <typename Port>
bool declarePortShape(SimStruct* S, Port& port, int index, int width, int dataTypeId, int dimsModeService,
                      int (*setDimsInfo)(SimStruct*, int, const SimDimsInfo*)) {
    // The host's setter goes first, so a refusal returns before the port's own fields are written.
    // The width and dimension count are then stored directly, which also covers a host without a
    // setter.
    if (!setDims(S, index, width, setDimsInfo)) return false;
    port.width = width;
    port.numDims = 1;
    std::int32_t dimsMode = kFixedDimensionsMode;
    callService(S, dimsModeService, index, &dimsMode);
    // Stores the constant and not dimsMode, so whatever the service may have written into the
    // local has no effect on the port.
    port.dimsMode = kFixedDimensionsMode;
    port.frameData = kNoFrameData;
    if (sizesOnly(S)) return true;
    port.dataTypeId = dataTypeId;
    return requestSymbolicDims(S, port.symbolicDimsId);
}

bool declareInputs(SimStruct* S) {
    // Unlike the dimension setter, a missing port-count setter is a failure here: without it there
    // is no port array to fill.
    if (!S->setNumInputPorts || S->setNumInputPorts(S->portHostArg, kInputPortCount) == 0) return false;
    // Confirms that the host really provides the requested number of ports before the loop indexes
    // S->inputs up to kInputPortCount - 1.
    if (S->numInputPorts != kInputPortCount || !S->inputs) return false;
    for (int p = 0; p < kInputPortCount; ++p) {
        const InputPortDecl& decl = kInputPorts[static_cast<std::size_t>(p)];
        SimInputPort& port = S->inputs[p];
        // Ports are declared in table order and the first refusal ends the loop, so the ports
        // before it stay declared and the later ones stay untouched.
        if (!declarePortShape(S, port, p, decl.width, decl.dataTypeId, 106, S->setInputPortDimensionInfo)) return false;
        port.directFeedthrough = decl.directFeedthrough;
        port.requiredContiguous = true;
        port.optimOpts = 3;
        port.overwritable = false;
        port.sampleTime = kStepPeriod;
        port.offsetTime = 0.0;
    }
    return true;
}

// Follows the same steps and failure rules as declareInputs, with two more service calls per port
// for the values that the port table holds.
bool declareOutputs(SimStruct* S) {
    if (!S->setNumOutputPorts || S->setNumOutputPorts(S->portHostArg, kOutputPortCount) == 0) return false;
    if (S->numOutputPorts != kOutputPortCount || !S->outputs) return false;
    for (int q = 0; q < kOutputPortCount; ++q) {
        const OutputPortDecl& decl = kOutputPorts[static_cast<std::size_t>(q)];
        SimOutputPort& port = S->outputs[q];
        if (!declarePortShape(S, port, q, decl.width, decl.dataTypeId, 107, S->setOutputPortDimensionInfo)) return false;
        port.sampleTime = kStepPeriod;
        port.offsetTime = 0.0;
        // The service takes a writable pointer, so it gets a local copy and the constant port
        // table cannot be altered through it. The same goes for the three bytes of service 142.
        std::uint8_t byte141 = decl.service141;
        callService(S, 141, q, &byte141);
        port.code = decl.code;
        std::array<std::uint8_t, 3> bytes142 = decl.service142;
        callService(S, 142, q, bytes142.data());
        port.optimOpts = decl.optimOpts;
    }
    return true;
}

void registerSimStateChecksum(SimStruct* S) {
    if (S->lib && S->lib->slmrModelRefRegisterSimStateChecksum)
        S->lib->slmrModelRefRegisterSimStateChecksum(S, kModelName, kSimStateChecksum);
}

// Sets accepted to 1 only when service 72 gives a non-zero answer. Both a refusal and a missing
// answer leave it 0, and mdlInitializeSizes then stops.
void registerIdentifierList(SimStruct* S, const char* model, std::int32_t* accepted) {
    *accepted = 0;
    std::uint8_t flag = 0;
    callService(S, 239, 0, &flag);
    *accepted = 0;
    simhost::IdentifierListRegistration list{model, kIdentifiers.data(), static_cast<std::int32_t>(kIdentifiers.size())};
    const auto answer = callService(S, 72, 0, &list);
    if (answer && *answer != 0) *accepted = 1;
}

// Declares the instance as data-work element 0; false when the host refuses the data type.
bool declareDataWork(SimStruct* S) {
    // A host that has no data-work setter or answers 0 gets no instance element, yet this counts
    // as success and the sizes method carries on.
    if (!S->setNumDWork || S->setNumDWork(S, 1) == 0) return true;
    std::int32_t typeId = 0;
    callService(S, 132, 0, &typeId);
    if (typeId == simhost::kInvalidId) return false;
    // Registers the whole TcuInstance as one data type, so an element of width 1 holds the
    // complete instance. The size comes from sizeof and follows changes to the structure.
    if (!S->setDataTypeSize || S->setDataTypeSize(S->dataTypeHostArg, typeId, static_cast<int>(sizeof(TcuInstance))) == 0)
        return false;
    if (S->numDWork < 1 || !S->dwork) return false;
    S->dwork[0].width = 1;
    S->dwork[0].dataTypeId = typeId;
    return true;
}

// Each entry is tested separately, so a host library may offer some of the three registrations and
// lack others.
void registerCallbacks(SimStruct* S) {
    if (!S->lib) return;
    if (S->lib->slmrRegisterSystemInitializeMethod) S->lib->slmrRegisterSystemInitializeMethod(S, systemInitializeMethod);
    if (S->lib->slmrRegisterSystemResetMethod) S->lib->slmrRegisterSystemResetMethod(S, systemResetMethod);
    if (S->lib->slmrRegisterPeriodicOutputUpdateMethod)
        S->lib->slmrRegisterPeriodicOutputUpdateMethod(S, periodicOutputUpdateMethod);
}

}  // namespace

// Runs from ports through simulation state and work vectors to data work and callbacks. Any
// refusal on the way returns at once without an error status being set here, and what was declared
// up to then remains. blockFlagSet is written last, so this method sets it only after a complete
// run.
void mdlInitializeSizes(SimStruct* S) {
    if (!S) return;
    if (serviceRefused(S, 362, -1, nullptr)) return;
    S->numDialogParams = 0;
    if (S->lib && S->lib->ssFxpSetU32BitRegionCompliant) S->lib->ssFxpSetU32BitRegionCompliant(S, 1);
    S->blockAttributes[0] = 2;
    S->numContStates = 0;
    S->numDiscStates = 0;
    callService(S, 302, 1, nullptr);
    if (S->lib && S->lib->slmrInitializeIOPortDataVectors)
        S->lib->slmrInitializeIOPortDataVectors(S, kInputPortCount, kOutputPortCount);
    if (!declareInputs(S)) return;
    if (!declareOutputs(S)) return;
    S->simStateCompliance = simhost::kSimStateComplianceOwnState;
    registerSimStateChecksum(S);
    S->numSampleTimes = kSampleTimeCount;
    callService(S, 323, 1, nullptr);
    S->numRWork = 0;
    S->numIWork = 0;
    S->numPWork = 0;
    S->numModes = 0;
    // The counts were checked against the port tables by declareInputs and declareOutputs, which
    // also made sure the arrays exist, so these loops must stay after them.
    for (int q = 0; q < S->numOutputPorts; ++q) {
        S->outputs[q].attributeA = false;
        S->outputs[q].attributeB = false;
    }
    for (int p = 0; p < S->numInputPorts; ++p) S->inputs[p].attributeSet = true;
    S->blockAttributes[1] = 2;
    S->blockAttributes[2] = 2;
    callService(S, 229, 0, nullptr);
    S->blockAttributes[3] = 1;
    if (S->optionalEntrySet) {
        std::uint8_t on = 1;
        callService(S, 197, 0, &on);
        std::uint8_t off = 0;
        callService(S, 207, 0, &off);
    }
    S->options = kOptionBits;
    // The check for a service function matters: without one, accepted could never become 1 and the
    // return below would cut off data work and callbacks on such a host.
    if (hasServiceFunction(S) && !sizesOnly(S)) {
        std::int32_t accepted = 0;
        registerIdentifierList(S, kModelName, &accepted);
        if (!accepted) return;
    }
    if (!declareDataWork(S)) return;
    registerCallbacks(S);
    // The cast is needed because the service argument is a plain writable pointer. The text is a
    // constant, so nothing may write through it.
    callService(S, 299, 0, const_cast<char*>(kVersionText));
    S->blockFlagSet = true;
}

// Fills the two sample times announced by mdlInitializeSizes. The second has an infinite period,
// the usual S-function way to mark values that stay constant. The host's own infinity is
// preferred, with infDouble() as the fallback when the library or its entry is absent.
void mdlInitializeSampleTimes(SimStruct* S) {
    if (!S) return;
    S->sampleTimePeriods[0] = kStepPeriod;
    S->sampleTimeOffsets[0] = 0.0;
    S->sampleTimePeriods[1] = S->lib && S->lib->mxGetInf ? S->lib->mxGetInf() : infDouble();
    S->sampleTimeOffsets[1] = 0.0;
}

}  // namespace tcu
