// Reading and writing variables by value reference.
#include <cstdint>
#include <cstring>
#include <span>

#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include "cosim_instance.h"
#include "equal_as_doubles.h"
#include "evaluation.h"
#include "instance_logging.h"
#include "model_variables.h"
#include "master_call.h"
#include "recording_file.h"

namespace {

// Exclusive upper bound. The one reference beyond nReal makes room for auxiliaryReal(), whose
// value lives in its own field of the instance and not in the vector of reals.
constexpr unsigned kRealLimit = kDimensions.nReal + 1;
constexpr unsigned kIntegerLimit = kDimensions.nIntegers();
// Held as plain unsigned so that the String accessors can compare it directly with vr[i]; it is
// the one reference they accept, so they need no range.
constexpr unsigned kStringReference = positions::Index(kDimensions.stringValueReference());

CoSimInstance* asInstance(fmi2Component c) { return static_cast<CoSimInstance*>(c); }

// The number a trace shows for a position.
template <positions::Position P>
unsigned traced(P p) {
    // Arguments of a variadic call are not converted to match the format, so the cast supplies the
    // unsigned that %u expects.
    return static_cast<unsigned>(positions::Index(p));
}

// The checks every typed accessor starts with. Returns fmi2OK to go on.
fmi2Status openAccess(CoSimInstance* instance, const char* functionName, size_t nvr, const void* vr,
                      const void* value) {
    // The check functions return true when they refuse the call. The call sequence comes first, so
    // a call made in the wrong state is answered as such whatever its arrays are.
    if (checkCallSequence(instance, functionName)) return fmi2Error;
    // With nvr = 0 neither array is read, so a master may pass null for both.
    if (nvr > 0 && (checkNotNull(instance, functionName, "vr[]", vr) ||
                    checkNotNull(instance, functionName, "value[]", value)))
        return fmi2Error;
    return fmi2OK;
}

// Getters evaluate first, unless the instance has terminated and its values stand as they are.
fmi2Status openGetter(CoSimInstance* instance, const char* functionName, size_t nvr, const void* vr,
                      const void* value) {
    const fmi2Status status = openAccess(instance, functionName, nvr, vr, value);
    // Past the first test status is fmi2OK, so a terminated instance answers fmi2OK here and its
    // last values are read without an evaluation.
    if (status != fmi2OK || instance->state == kTerminated) return status;
    return ensureEvaluated(instance, functionName);
}

// Handles the value references in order, each as a position of kind P once it is found below the limit; the
// first refused one (or a false from handle) ends the call.
template <positions::Position P, typename Handle>
fmi2Status forEachReference(CoSimInstance* instance, const char* functionName, const fmi2ValueReference vr[],
                            size_t nvr, unsigned limit, Handle handle) {
    // Nothing is rolled back: if the third of three references is refused, the first two have
    // already been read or stored when fmi2Error is returned. An empty list gives fmi2OK.
    for (size_t i = 0; i < nvr; ++i) {
        // This has to precede the cast to P, because the handlers index their vectors with the
        // position and do no range check of their own.
        if (checkValueReference(instance, functionName, vr[i], limit)) return fmi2Error;
        if (!handle(i, static_cast<P>(vr[i]))) return fmi2Error;
    }
    return fmi2OK;
}

// The libraries have no Boolean variables: the first reference given is refused.
fmi2Status refuseBooleans(CoSimInstance* instance, const char* functionName, std::span<const fmi2ValueReference> vr) {
    // front() needs a non-empty span, so the empty case is answered first; a call with nvr = 0 is
    // fmi2OK.
    return vr.empty() ? fmi2OK : refuseValueReference(instance, functionName, vr.front());
}

// Both ends belong to the range, unlike the parameter range below, which stops before
// firstDerivative().
bool isInput(RealReference r) { return r >= kDimensions.firstInput && r <= kDimensions.lastInput; }

bool isParameter(RealReference r) { return r >= kDimensions.firstParameter() && r < kDimensions.firstDerivative(); }

// Bit k of the mask stands for the parameter k places after firstParameter(); for the third
// parameter the mask is shifted by 2 and its lowest bit kept. Call it only once isParameter(r)
// holds, since another position could give a shift count outside the mask's width.
bool isTunable(RealReference r) {
    return (kDimensions.tunableMask >> positions::Distance(kDimensions.firstParameter(), r)) & 1u;
}

// Before the running state and during initialization parameters are still free to change;
// storeReal applies the fixed and tunable distinction only when this is true.
bool parametersFixedNow(const CoSimInstance* instance) {
    return instance->state == kRunning && !instance->inInitialization;
}

// Stores v at r. Returns false when a fixed parameter may no longer change.
bool storeReal(CoSimInstance* instance, RealReference r, double v) {
    // Tested before the vector is touched, as this reference has no element there. Setting it
    // leaves evaluated and untouched alone, so it does not call for a new evaluation.
    if (r == kDimensions.auxiliaryReal()) {
        instance->auxiliaryReal = v;
        return true;
    }
    const RealVector reals = variableVector(instance);
    // An equal value ends here, ahead of the parameter check, so a master may send a fixed
    // parameter its present value again after initialization without an error, and the evaluated
    // results stay valid.
    if (qorva::fp::EqualAsDoubles(reals[r], v)) return true;
    if (isInput(r)) instance->inputsChanged = 1;
    if (isParameter(r) && parametersFixedNow(instance)) {
        // The refusal comes before any write, so the old value and the evaluated flag survive it.
        if (!isTunable(r)) {
            logError(instance, "fmi2SetReal: attempt to change fixed parameter after initialization.");
            return false;
        }
        instance->tunableChanged = 1;
    }
    reals[r] = v;
    // When the instance keeps this second set of values it must receive the same change, or the
    // two would disagree; the equality test above looks at reals alone.
    if (instance->modelExchangeValues) RealVector{instance->modelExchangeValues}[r] = v;
    // Clearing the flag marks the computed values as stale, so the ensureEvaluated call of the
    // next getter has to bring them up to date.
    instance->evaluated = 0;
    instance->untouched = 0;
    return true;
}

// The String variable's storage is reused while the new text is no longer than the stored one.
bool storeString(CoSimInstance* instance, const char* text) {
    // A reference to the instance's pointer, so the assignment after an allocation updates the
    // instance itself. The text must not be null; fmi2SetString checks that before calling.
    char*& stored = instance->strings[kRecordingFileNameIndex];
    const size_t length = std::strlen(text);
    // The comparison uses the present text, not the size of its block. After a 7-character name is
    // replaced by one of 3, a name of 5 allocates again although the block would hold it.
    if (!stored || std::strlen(stored) < length) {
        // Neither the old block nor a half-made name stays with the instance if a callback does not return.
        instance->recordingFileName = nullptr;
        giveBackHeld(instance, stored);
        stored =
            static_cast<char*>(callMaster(instance->call, instance->functions.allocateMemory, length + 1, 1));
        if (!stored) {
            // The old block has already been given back at this point, so there is no earlier name
            // to return to and the instance goes into the error state.
            instance->state = kErrorState;
            logError(instance, "fmi2SetString: Out of memory.");
            return false;
        }
    }
    // The extra byte copies the terminator, which also cuts off the rest of a longer old name when
    // its block is reused.
    std::memcpy(stored, text, length + 1);
    instance->recordingFileName = stored;
    return true;
}

// The trace line of the String variable's value, user text whose '#' is escaped (withLogText) only while logging is
// on.
void traceString(const CoSimInstance* instance, const char* functionName, unsigned r, const char* value) {
    if (!instance->loggingOn) return;
    withLogText(value, [&](const char* escapedValue) {
        logTrace(instance, "%s: #s%u# = '%s'", functionName, r, escapedValue);
    });
}

}  // namespace

extern "C" {

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    CoSimInstance* instance = asInstance(c);
    // A named object lives until the function returns, so it spans the evaluation, the reads and
    // the logging; an unnamed temporary would end on this line.
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openGetter(instance, "fmi2GetReal", nvr, vr, value);
    if (status != fmi2OK) return status;
    // Reading cannot fail once the reference is in range, so the handler returns true and only a
    // refused reference ends the loop early.
    const auto read = [&](size_t i, RealReference r) {
        value[i] = r == kDimensions.auxiliaryReal() ? instance->auxiliaryReal : variableVector(instance)[r];
        logTrace(instance, "fmi2GetReal: #r%u# = %.16g", traced(r), value[i]);
        return true;
    };
    return forEachReference<RealReference>(instance, "fmi2GetReal", vr, nvr, kRealLimit, read);
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openAccess(instance, "fmi2SetReal", nvr, vr, value);
    if (status != fmi2OK) return status;
    logTrace(instance, "fmi2SetReal: nvr = %d", static_cast<int>(nvr));
    // The trace is written before the store, so a change that storeReal refuses still shows up in
    // the log, ahead of its error message.
    const auto store = [&](size_t i, RealReference r) {
        logTrace(instance, "fmi2SetReal: #r%d# = %.16g", positions::Index(r), value[i]);
        return storeReal(instance, r, value[i]);
    };
    return forEachReference<RealReference>(instance, "fmi2SetReal", vr, nvr, kRealLimit, store);
}

// Relation bookkeeping entries are 64-bit; the master sees their low 32 bits and sets them sign-extended.
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openGetter(instance, "fmi2GetInteger", nvr, vr, value);
    if (status != fmi2OK) return status;
    const IntegerVector integers{instance->integers};
    const auto read = [&](size_t i, IntegerReference r) {
        // The unsigned cast keeps the low 32 bits and the second cast reads them as signed:
        // 4294967297 is seen as 1 and 4294967295 as -1.
        value[i] = static_cast<fmi2Integer>(static_cast<std::uint32_t>(integers[r]));
        logTrace(instance, "fmi2GetInteger: #i%u# = %d", traced(r), value[i]);
        return true;
    };
    return forEachReference<IntegerReference>(instance, "fmi2GetInteger", vr, nvr, kIntegerLimit, read);
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openAccess(instance, "fmi2SetInteger", nvr, vr, value);
    if (status != fmi2OK) return status;
    logTrace(instance, "fmi2SetInteger: nvr = %d", static_cast<int>(nvr));
    // A view of the instance's own entries: the assignment in the handler below changes the
    // instance, not a copy.
    const IntegerVector integers{instance->integers};
    const auto store = [&](size_t i, IntegerReference r) {
        logTrace(instance, "fmi2SetInteger: #i%d# = %d", positions::Index(r), value[i]);
        const std::int64_t widened = value[i];
        // Compared at full width. An entry of 4294967297 reads as 1 through fmi2GetInteger, yet
        // setting 1 counts as a change and stores plain 1. Equal values keep the evaluation valid.
        if (integers[r] != widened) {
            integers[r] = widened;
            instance->evaluated = 0;
            instance->untouched = 0;
        }
        return true;
    };
    return forEachReference<IntegerReference>(instance, "fmi2SetInteger", vr, nvr, kIntegerLimit, store);
}

fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openGetter(instance, "fmi2GetBoolean", nvr, vr, value);
    if (status != fmi2OK) return status;
    // The evaluation has already run by now, so a call with nvr = 0 still brings the instance up
    // to date and returns its fmi2OK.
    return refuseBooleans(instance, "fmi2GetBoolean", {vr, nvr});
}

fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openAccess(instance, "fmi2SetBoolean", nvr, vr, value);
    if (status != fmi2OK) return status;
    logTrace(instance, "fmi2SetBoolean: nvr = %d", static_cast<int>(nvr));
    return refuseBooleans(instance, "fmi2SetBoolean", {vr, nvr});
}

fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openGetter(instance, "fmi2GetString", nvr, vr, value);
    if (status != fmi2OK) return status;
    // A loop of its own, since one exact reference is allowed here and not a range below a limit.
    for (size_t i = 0; i < nvr; ++i) {
        const unsigned r = vr[i];
        if (r != kStringReference) return refuseValueReference(instance, "fmi2GetString", r);
        // Without a name set, the variable reads its declared start value.
        const char* stored = instance->strings[kRecordingFileNameIndex];
        // The master receives a pointer, not a copy. A later fmi2SetString may overwrite or give
        // back that storage, so the text has to be copied if it is needed longer.
        value[i] = stored ? stored : kRecordingFileNameStart;
        traceString(instance, "fmi2GetString", r, value[i]);
    }
    return fmi2OK;
}

fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance, ModelEnvironment::WhenNeeded);
    const fmi2Status status = openAccess(instance, "fmi2SetString", nvr, vr, value);
    if (status != fmi2OK) return status;
    logTrace(instance, "fmi2SetString: nvr = %d", static_cast<int>(nvr));
    // Remembers a warning from any element: a later element that succeeds does not reset it, while
    // an error returns at once and takes precedence.
    fmi2Status answer = fmi2OK;
    for (size_t i = 0; i < nvr; ++i) {
        const unsigned r = vr[i];
        if (r != kStringReference) return refuseValueReference(instance, "fmi2SetString", r);
        // The trace comes before the null check and a %s needs a real string, so a null value is
        // shown as empty text.
        traceString(instance, "fmi2SetString", r, value[i] ? value[i] : "");
        if (checkNotNull(instance, "fmi2SetString", "value[i]", value[i])) return fmi2Error;
        // Asked before the store, which replaces the name that the new one is to be compared with;
        // recordingRenamed runs afterwards, when the instance already holds the new name.
        const bool renamed = renamesRecording(instance, value[i]);
        if (!storeString(instance, value[i])) return fmi2Error;
        if (renamed && recordingRenamed(instance) == fmi2Warning) answer = fmi2Warning;
    }
    return answer;
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t, const fmi2ValueReference[],
                                        size_t, const fmi2Real[], fmi2Real[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    // A call out of sequence gets the sequence error alone; otherwise the missing capability is
    // logged, and both paths return fmi2Error without looking at the arrays.
    if (checkCallSequence(instance, "fmi2GetDirectionalDerivative")) return fmi2Error;
    logError(instance, "fmi2GetDirectionalDerivative: This model cannot compute directional derivatives: "
                       "providesDirectionalDerivative=\"false\"");
    return fmi2Error;
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t nvr, const fmi2Integer[],
                                        fmi2Real value[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2GetRealOutputDerivatives")) return fmi2Error;
    logTrace(instance, "fmi2GetRealOutputDerivatives: nvr= %d", static_cast<int>(nvr));
    logLine(instance, fmi2Warning, kWarningCategory,
            "fmi2GetRealOutputDerivatives: ignoring function call. This model cannot compute derivatives of outputs: "
            "MaxOutputDerivativeOrder=\"0\"");
    if (nvr > 0 && checkNotNull(instance, "fmi2GetRealOutputDerivatives", "value[]", value)) return fmi2Error;
    // The results are filled with zeros although the call is ignored, so the master does not read
    // uninitialized memory after the warning.
    for (size_t i = 0; i < nvr; ++i) value[i] = 0.0;
    return fmi2Warning;
}

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t nvr, const fmi2Integer[],
                                       const fmi2Real[]) {
    CoSimInstance* instance = asInstance(c);
    const CallFromMaster call(instance);
    if (checkCallSequence(instance, "fmi2SetRealInputDerivatives")) return fmi2Error;
    logTrace(instance, "fmi2SetRealInputDerivatives: nvr= %d", static_cast<int>(nvr));
    logLine(instance, fmi2Warning, kWarningCategory,
            "fmi2SetRealInputDerivatives: ignoring function call. This model cannot interpolate inputs: "
            "canInterpolateInputs = \"fmi2False\"");
    // A warning and not an error, so the master can carry on; the derivatives it passed are not
    // read and no input changes.
    return fmi2Warning;
}

}  // extern "C"
