/*
 * Checked access to the host's SimStruct for the rest of the unit. Port lookups compare the host's
 * record with the declared port table before they hand out a typed buffer, and the step's port
 * bundle is built from those lookups. The instance is found in data-work element 0 after its size
 * and alignment are tested. Service calls and host errors go through function pointers that are
 * tested first, so a lacking host gives an empty result, a null or no action.
 */
#include "tcu_host_access.h"


#include "tcu_port_table.h"

namespace tcu {
namespace {

constexpr const char* kInvalidInputPortNumber = "Simulink:SFunctions:SimStructLevel2InvalidInputPortNumber";
constexpr const char* kNonDirectFeedthroughAccess =
    "Simulink:SFunctions:SimStructLevel2InvalidAccessToNonDirectFeedthroughInputSignal";

// Has the plain signature the hook record needs, so the block travels as void* and is cast back
// here. Without a block, a library or the entry itself the event is dropped silently.
void runPluginEvent(void* block, const char* model, const char* event) {
    auto* S = static_cast<SimStruct*>(block);
    if (S && S->lib && S->lib->slmrRunPluginEvent) S->lib->slmrRunPluginEvent(S, model, event);
}

// The template's input accessor: the port must be declared and read with direct feedthrough; its buffer
// must have the declared width and type.
const void* inputSignal(SimStruct* S, int port) {
    // Both counts must hold: the host's count guards S->inputs, and kInputPortCount guards the
    // index into kInputPorts below.
    if (port < 0 || port >= S->numInputPorts || !S->inputs || port >= kInputPortCount) {
        raiseHostError(S->lib, kInvalidInputPortNumber);
        return nullptr;
    }
    const SimInputPort& record = S->inputs[port];
    if (!record.directFeedthrough) {
        raiseHostError(S->lib, kNonDirectFeedthroughAccess);
        return nullptr;
    }
    const InputPortDecl& decl = kInputPorts[static_cast<std::size_t>(port)];
    // A width or type mismatch yields null without raising an error, unlike the two refusals
    // above.
    if (record.width != decl.width || record.dataTypeId != decl.dataTypeId) return nullptr;
    return record.signal;
}

// The same test as for inputs, but every refusal is silent: the caller learns of it only through
// the null.
void* outputSignal(SimStruct* S, int port) {
    if (port < 0 || port >= S->numOutputPorts || !S->outputs || port >= kOutputPortCount) return nullptr;
    const SimOutputPort& record = S->outputs[port];
    const OutputPortDecl& decl = kOutputPorts[static_cast<std::size_t>(port)];
    if (record.width != decl.width || record.dataTypeId != decl.dataTypeId) return nullptr;
    return record.signal;
}

// The target is written even on failure, when it becomes null. T must match the data type in the
// port table, since the cast itself checks nothing.
template <typename T>
bool takeInput(SimStruct* S, int port, const T*& target) {
    target = static_cast<const T*>(inputSignal(S, port));
    return target != nullptr;
}

template <typename T>
bool takeOutput(SimStruct* S, int port, T*& target) {
    target = static_cast<T*>(outputSignal(S, port));
    return target != nullptr;
}

}  // namespace

bool hasServiceFunction(const SimStruct* S) { return S && S->hostServiceCall; }

// An empty result means that no service function exists. An answer of 0 is a real answer, and
// callers treat the two differently.
std::optional<int> callService(SimStruct* S, int code, int value, void* data) {
    if (!hasServiceFunction(S)) return std::nullopt;
    return S->hostServiceCall(S, code, value, data);
}

TcuInstance* instanceOf(SimStruct* S) {
    if (!S || S->numDWork < 1 || !S->dwork) return nullptr;
    const SimDWork& element = S->dwork[0];
    if (!element.data || element.byteSize < sizeof(TcuInstance)) return nullptr;
    // The bytes belong to the host and are used in place as a TcuInstance, so an address that does
    // not fit its alignment counts as no instance.
    if (reinterpret_cast<std::uintptr_t>(element.data) % alignof(TcuInstance) != 0) return nullptr;
    return static_cast<TcuInstance*>(element.data);
}

TcuHostHooks hostHooks(SimStruct* S) { return {S, runPluginEvent}; }

// Two calls into the host: "message" turns the identifier into a message value, then "error" is
// called with that value. Both arrays are destroyed here if control comes back, and a failed
// "message" call skips the second step.
void raiseHostError(const SimHostLibrary* lib, const char* id) {
    if (!lib || !lib->mxCreateString || !lib->mexCallMATLAB || !lib->mxDestroyArray) return;
    mxArray* idText = lib->mxCreateString(lib, id);
    if (!idText) return;
    mxArray* message = nullptr;
    if (lib->mexCallMATLAB(lib, 1, &message, 1, &idText, "message") == 0 && message) {
        lib->mexCallMATLAB(lib, 0, nullptr, 1, &message, "error");
        lib->mxDestroyArray(message);
    }
    lib->mxDestroyArray(idText);
}

float* singleOutput(SimStruct* S, int port) {
    float* buffer = nullptr;
    return S && takeOutput(S, port, buffer) ? buffer : nullptr;
}

// Stops at the first port that fails, so after false the records are only partly filled and must
// not be used. Inputs 5, 9, 13 and 15 are left out because they are declared without direct
// feedthrough, and asking for such a port raises a host error.
bool gatherStepPorts(SimStruct* S, TcuStepInputs& in, TcuStepOutputs& out) {
    return takeInput(S, 0, in.reset) && takeInput(S, 1, in.inputShaftSpeed) && takeInput(S, 2, in.outputSpeed) &&
           takeInput(S, 3, in.actuatorSpeeds) && takeInput(S, 4, in.temperature) &&
           takeInput(S, 6, in.pedalPosition) && takeInput(S, 7, in.selector) && takeInput(S, 8, in.vehicleSpeed) &&
           takeInput(S, 10, in.engineSpeed) && takeInput(S, 11, in.minimumEngineSpeed) &&
           takeInput(S, 12, in.engineTorque) && takeInput(S, 14, in.minimumEngineTorque) &&
           takeOutput(S, 0, out.clutchTorques) && takeOutput(S, 1, out.actuatorCommands) &&
           takeOutput(S, 2, out.gearTorqueCurveOutput) && takeOutput(S, 3, out.gearFactorOutput) &&
           takeOutput(S, 4, out.tempSpeedMapOutput) && takeOutput(S, 5, out.tempCurveAOutput) &&
           takeOutput(S, 6, out.tempCurveBOutput) && takeOutput(S, 7, out.engineTorqueUpperLimit) &&
           takeOutput(S, 8, out.engineTorqueLowerLimit) && takeOutput(S, 9, out.fixedSpeedOutput) &&
           takeOutput(S, 10, out.startingDeviceTorque) && takeOutput(S, 11, out.gearRatioOutput) &&
           takeOutput(S, 12, out.startingDeviceOpen);
}

}  // namespace tcu
