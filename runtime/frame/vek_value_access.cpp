// Reading and writing the model's variables by value reference, the input derivatives and the input
// extrapolation between communication points.
#define FMI2_EXPORT_FUNCTIONS
#include <math.h>
#include <string.h>

#include "equal_as_doubles.h"
#include "vek_driver.h"
#include "vek_fmi2_component.h"
#include "vek_fmi2_entry.h"
#include "vek_string_store.h"
#include "vek_value_reference.h"

// The accessors' lookups, loops and bodies are inlined into them: a one-value get or set is then a few loads and
// stores beside its checks (a lambda takes the attribute only in this position).
#define VEK_INLINED __attribute__((always_inline))

namespace {

// Serves the FMI 2.0 get and set calls for model variables and solver settings. A value reference
// decodes to a category and an index, which select an element of a model array or a settings
// field. Numeric accessors run through vek::EnterQuietly and wrap what logs, evaluates or fails in
// OnlyInFull; string accessors run in full from the start. Changing an input or parameter clears
// outputsValid, after which a numeric get of a variable must evaluate or fail. Real inputs are set
// into inputValues, from which ExtrapolateInputs computes the inputs at a given time.
constexpr const char* kError = vek::kErrorCategory;
constexpr const char* kWarning = vek::kWarningCategory;
constexpr const char* kInvalid = "Invalid valueReference!";

using namespace vek;
using Reference = DecodedReference;

Reference Decode(fmi2ValueReference vr) { return DecodeValueReference(vr); }

// An array of the model with its length. The default, without an array, stands for a category that
// has no values of the type, so At gives null for it just as for an index past the end. At tests
// only the upper end: the index must not be negative.
template <typename T>
struct Slot {
    T* array = nullptr;
    int32_t count = 0;
    T* At(int32_t index) const { return array && index < count ? array + index : nullptr; }
};

// Whether a set changes a stored value, decided on the bits, so that a quiet set reads and raises no
// floating-point flag whatever environment the master calls with.
bool Changed(double stored, double value) { return !qorva::fp::EqualAsDoubles(stored, value); }
bool Changed(int32_t stored, int32_t value) { return stored != value; }

// Real storage of a category (settings excluded).
VEK_INLINED inline Slot<double> RealSlot(SlaveRecord& slave, uint32_t category) {
    ModelContext& sd = slave.solver->sd;
    const ModelSizes& s = sd.size;
    switch (category) {
    case kLocalReal: return {sd.realVars.raw, s.realVariables};
    case kDiscreteState: return {sd.discreteReals, s.discreteReals};
    // Continuous and discrete inputs share one array and one index range, as do the two kinds of
    // outputs and of parameters below. The category then decides only when a set is taken and
    // which flags it raises.
    case kContinuousInput:
    case kDiscreteInput: return {sd.realInputs.raw, s.realInputs};
    case kContinuousOutput:
    case kDiscreteOutput: return {sd.realOutputs.raw, s.realOutputs};
    case kFixedParameter:
    case kTunableParameter: return {sd.realParams.raw, s.realParams};
    case kState: return {sd.x.raw, s.states};
    // Derivatives have no count of their own: there is one for each state.
    case kDerivative: return {sd.xdot.raw, s.states};
    default: return {};
    }
}

// Serves booleans as well, which are stored as integers in the same arrays. Continuous categories
// have no integers and end in the empty slot.
VEK_INLINED inline Slot<int32_t> IntegerSlot(SlaveRecord& slave, uint32_t category) {
    ModelContext& sd = slave.solver->sd;
    const ModelSizes& s = sd.size;
    switch (category) {
    case kDiscreteState: return {sd.discreteInts.raw, s.discreteInts};
    case kDiscreteInput: return {sd.intInputs.raw, s.intInputs};
    case kDiscreteOutput: return {sd.intOutputs, s.intOutputs};
    case kFixedParameter:
    case kTunableParameter: return {sd.intParams.raw, s.intParams};
    case kDiscreteLocal: return {sd.intVars.raw, s.intVariables};
    default: return {};
    }
}

// Used for reading only; fmi2SetString accepts nothing but parameters and reaches their array
// itself.
Slot<char*> StringSlot(SlaveRecord& slave, uint32_t category) {
    ModelContext& sd = slave.solver->sd;
    const ModelSizes& s = sd.size;
    switch (category) {
    case kDiscreteState: return {sd.discreteStrings, s.discreteStrings};
    case kDiscreteInput: return {sd.stringInputs, s.stringInputs};
    case kDiscreteOutput: return {sd.stringOutputs, s.stringOutputs};
    case kFixedParameter:
    case kTunableParameter: return {sd.stringParams.raw, s.stringParams};
    case kDiscreteLocal: return {sd.stringVars.raw, s.stringVariables};
    default: return {};
    }
}

using positions::Index;

// Returns the address of the field, so that gets and sets share one lookup. Null for any other
// index becomes an invalid reference in the callers.
double* RealSetting(SimulationSettings& settings, int32_t index) {
    switch (index) {
    case Index(SolverReal::kMinimumStep): return &settings.dtMin;
    case Index(SolverReal::kMaximumStep): return &settings.dtMax;
    case Index(SolverReal::kAbsoluteTolerance): return &settings.absTol;
    case Index(SolverReal::kRelativeTolerance): return &settings.relTol;
    default: return nullptr;
    }
}

int32_t* IntegerSetting(SimulationSettings& settings, int32_t index) {
    switch (index) {
    case Index(SolverInteger::kMethod): return &settings.mode;
    case Index(SolverInteger::kMaximumOrder): return &settings.maxOrder;
    default: return nullptr;
    }
}

// Where a reference's value lives, among the solver settings or the variables; null for an invalid reference.
VEK_INLINED inline double* FindReal(SlaveRecord& slave, Reference ref) {
    if (ref.category == kSolverSetting) return RealSetting(slave.settings, ref.index);
    return RealSlot(slave, ref.category).At(ref.index);
}

VEK_INLINED inline int32_t* FindInteger(SlaveRecord& slave, Reference ref) {
    if (ref.category == kSolverSetting) return IntegerSetting(slave.settings, ref.index);
    return IntegerSlot(slave, ref.category).At(ref.index);
}

// Settings from the master are checked before they are taken: step sizes and tolerances positive and finite,
// the minimum step small enough that the time grid's largest count of it is a number, the maximum order within
// the method's range.
bool RealSettingValid(int32_t index, double value) {
    return (index == Index(SolverReal::kMinimumStep) ? SimulationMinimumStepValid(value)
                                                     : SimulationPositiveValueValid(value)) != 0;
}

bool IntegerSettingValid(const SimulationSettings& settings, int32_t index, int32_t value) {
    if (index == Index(SolverInteger::kMaximumOrder))
        return value >= 1 && value <= SimulationSettingsOrderLimit(settings.mode);
    // Method and maximum order limit each other. If the present order is 12 and the new method
    // allows 5, the method is refused until the order has been lowered to 5 or less, so the order
    // of the references in a call matters.
    return settings.maxOrder <= SimulationSettingsOrderLimit(value);
}

// A set of these categories is taken only in SlaveInstantiated. Inputs and parameters are left
// out: they can be set later too, and their sets update the change flags, which sets of these
// categories do not touch.
bool StateZeroOnly(uint32_t category) {
    return category == kLocalReal || category == kDiscreteState || category == kContinuousOutput ||
           category == kDiscreteOutput || category == kState || category == kDerivative || category == kDiscreteLocal;
}

// Whether a set of a variable of the category may store in the instance's state.
bool StoreAllowed(const SlaveRecord& slave, uint32_t category) {
    return !StateZeroOnly(category) || slave.state == SlaveInstantiated;
}

// Whether a set leaves a solver setting as it is: the same value, or after initialization, when settings are
// fixed. A change is checked against the other settings, which the call's earlier references may have changed.
bool SettingKept(const SlaveRecord& slave, bool changed) {
    // Relies on the order of the state values: states after initialization must compare greater
    // than SlaveInitializationMode. The setters for fixed parameters depend on the same order.
    return !changed || slave.state > SlaveInitializationMode;
}

// Whether a get reads the reference's value without an evaluation: a setting always, a variable while the
// variables are up to date with inputs and parameters.
bool ReadsAsStored(const SlaveRecord& slave, Reference ref) {
    return ref.category == kSolverSetting || slave.outputsValid;
}

// Called only for categories that StoreAllowed has turned down and that have real storage, so the
// default can only be the derivative.
const char* RealRefusal(uint32_t category) {
    switch (category) {
    case kLocalReal: return "It is not allowed to set a continuous local real variable after initialization!";
    case kDiscreteState: return "It is not allowed to set a discrete local real variable after initialization!";
    case kContinuousOutput:
    case kDiscreteOutput: return "It is not allowed to set an output after initialization!";
    case kState: return "It is not allowed to set a continuous state variable after initialization!";
    default: return "It is not allowed to set a derivative after initialization!";
    }
}

// As in RealRefusal, the default stands for the one category left, the discrete local variable.
const char* IntegerRefusal(uint32_t category) {
    switch (category) {
    case kDiscreteState: return "It is not allowed to set a discrete local state variable after initialization!";
    case kDiscreteOutput: return "It is not allowed to set a discrete output after initialization!";
    default: return "It is not allowed to set a discrete local variable after initialization!";
    }
}

// Null means that there is no special text for the category; fmi2SetString then reports an invalid
// reference.
const char* StringRefusal(uint32_t category) {
    switch (category) {
    case kDiscreteState:
    case kDiscreteLocal: return "The FMU does not contain a local string string variable!";
    case kContinuousInput:
    case kDiscreteInput: return "The FMU does not contain a string input!";
    case kContinuousOutput:
    case kDiscreteOutput: return "The FMU does not contain a string a string output!";
    default: return nullptr;
    }
}

// With toErrorState false the call fails but the instance keeps its state. The string accessors
// and refused setting values use this; numeric accessors put the instance into SlaveError for an
// invalid reference or a forbidden set.
fmi2Status ReportRefusal(ComponentRecord& component, SlaveRecord& slave, const char* function, const char* reason,
                         fmi2ValueReference vr, bool toErrorState) {
    FmiLog(&component, fmi2Error, kError, "Error in %s():%s fmi2ValueReference = %u", function, reason, vr);
    if (toErrorState) slave.state = SlaveError;
    return fmi2Error;
}

// The accessors' steps that send a message, evaluate or fail, each run only in full (vek::EnterQuietly).
template <typename Mode>
typename Mode::Result Refuse(Mode mode, SlaveRecord& slave, const char* function, const char* reason,
                             fmi2ValueReference vr, bool toErrorState = true) {
    return mode.OnlyInFull([&](ComponentRecord& component) {
        return ReportRefusal(component, slave, function, reason, vr, toErrorState);
    });
}

// The variables a real or integer read needs: up to date with inputs and parameters.
template <typename Mode>
VEK_INLINED inline typename Mode::Result EnsureUpToDate(Mode mode, SlaveRecord& slave, const char* staleMessage) {
    if (slave.outputsValid) return Mode::kDone;
    return mode.OnlyInFull([&](ComponentRecord& component) {
        // Only in initialization mode are stale variables evaluated on demand, and the status of
        // the evaluation becomes the result of this step. In other states a get after a changed
        // input or parameter is a wrong calling sequence and ends in SlaveError.
        if (slave.state == SlaveInitializationMode)
            return static_cast<fmi2Status>(EvaluateInInitializationMode(&component));
        FmiLog(&component, fmi2Error, kError, "%s", staleMessage);
        slave.state = SlaveError;
        return fmi2Error;
    });
}

// Takes a complete message, without a value reference, because the call as a whole came too early
// and no single reference is at fault.
template <typename Mode>
typename Mode::Result RefuseBeforeInitialization(Mode mode, SlaveRecord& slave, const char* text) {
    return mode.OnlyInFull([&](ComponentRecord& component) {
        FmiLog(&component, fmi2Error, kError, "%s", text);
        slave.state = SlaveError;
        return fmi2Error;
    });
}

// The accessors work through the references in order, from the call's place among them, `next`
// (vek::EnterQuietly), which a step that does not finish leaves at its reference; the first failure ends the call.
template <typename Mode, typename One>
VEK_INLINED inline typename Mode::Result ForEach(Mode mode, size_t& next, const fmi2ValueReference vr[], size_t nvr,
                                                 const void* values, One&& one) {
    // Tested before the pointers, so a call for no variables succeeds even with null arrays.
    if (nvr == 0) return Mode::kDone;
    // Missing arrays fail the call before any reference is touched, and the instance keeps its
    // state.
    if (!vr || !values)
        return mode.OnlyInFull([&](ComponentRecord& component) {
            FmiLog(&component, fmi2Error, kError,
                   "%s: The value references or the values of %zu variables are missing.", component.call, nvr);
            return fmi2Error;
        });
    // Starts at next rather than 0, so that references already finished are not worked through a
    // second time.
    for (size_t k = next; k < nvr; ++k) {
        const typename Mode::Result result = one(k);
        if (result != Mode::kDone) {
            // References before this one keep their effect: if the second of three fails, the
            // first is already stored or read and the third is not touched.
            next = k;
            return result;
        }
    }
    return Mode::kDone;
}

constexpr const char* kSettingInvalid = " The value is not valid for this solver setting!";

// A set of a solver setting. One it changes is checked before it is taken, against the other settings, which the
// call's earlier references may have changed: in full, so that no setting is stored quietly.
template <typename Mode, typename T, typename Valid>
VEK_INLINED inline typename Mode::Result SetSetting(Mode mode, SlaveRecord& slave, const char* function,
                                                    fmi2ValueReference vr, T& stored, T value, Valid valid) {
    // Comes before the check of the value, so sending the current setting again succeeds in any
    // state. After initialization a different value is ignored, and the call still reports
    // success.
    if (SettingKept(slave, Changed(stored, value))) return Mode::kDone;
    return mode.OnlyInFull([&](ComponentRecord& component) {
        // The final false keeps the instance usable: the old setting stays in force and the master
        // can send another value.
        if (!valid()) return ReportRefusal(component, slave, function, kSettingInvalid, vr, false);
        stored = value;
        return fmi2OK;
    });
}

// A get of one type: where its values live and what its messages say.
template <typename T>
struct GetRules {
    // A plain function pointer: the rules are constexpr objects and reach Get as a template
    // argument, so the compiler knows the target and can inline the lookup.
    T* (*find)(SlaveRecord&, Reference);
    const char* function; // as the message of an invalid reference names it
    const char* invalid;
    const char* tooEarly;
    const char* stale;
};

constexpr GetRules<double> kGetReal{
    FindReal, "fmi2GetReal", " Invalid valueReference!",
    "Error in fmi2GetReal(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before FMU was in "
    "Initialization Mode.",
    "Error in fmi2GetReal(): Wrong calling sequence. Inputs have been changed and fmi2DoStep was not called before "
    "getting outputs."};

constexpr const char* kIntegerStale = "Error in fmi2GetInteger() or fmi2GetBoolean(): Wrong calling sequence. "
                                      "Inputs have been changed and fmi2DoStep was not called before getting outputs.";

constexpr GetRules<int32_t> kGetInteger{
    FindInteger, "fmi2GetInteger", kInvalid,
    "Error in fmi2GetInteger(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before FMU was in "
    "Initialization Mode.",
    kIntegerStale};

// Shares lookup and stale message with the integers; only the text for a call that comes too early
// differs.
constexpr GetRules<int32_t> kGetBoolean{
    FindInteger, "fmi2GetInteger", kInvalid,
    "Error in fmi2GetBoolean(): Wrong calling sequence. It is not allowed to call fmi2GetReal() before FMU was in "
    "Initialization Mode.",
    kIntegerStale};

// The common body of the numeric gets. The state is checked once for the call; then each reference
// is looked up, brought up to date if needed and copied out.
template <const auto& rules, typename T>
fmi2Status Get(const char* call, fmi2Component c, const fmi2ValueReference vr[], size_t nvr, T value[]) {
    return vek::EnterQuietly(call, c, [&](auto mode, SlaveRecord& slave, size_t& next) VEK_INLINED {
        using Mode = decltype(mode);
        // Refuses the whole call, even when it asks only for solver settings.
        if (slave.state == SlaveInstantiated) return RefuseBeforeInitialization(mode, slave, rules.tooEarly);
        return ForEach(mode, next, vr, nvr, value, [&](size_t k) VEK_INLINED {
            const Reference ref = Decode(vr[k]);
            const T* stored = rules.find(slave, ref);
            if (!stored) return Refuse(mode, slave, rules.function, rules.invalid, vr[k]);
            // The address was found before this step and the value is read after it, so an
            // evaluation must update the model's arrays in place and not move them.
            if (!ReadsAsStored(slave, ref)) {
                const typename Mode::Result fresh = EnsureUpToDate(mode, slave, rules.stale);
                if (fresh != Mode::kDone) return fresh;
            }
            value[k] = *stored;
            return Mode::kDone;
        });
    });
}

// The common body of fmi2SetInteger and fmi2SetBoolean. Booleans are stored as passed, without
// being reduced to 0 or 1.
fmi2Status SetIntegers(const char* call, fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Integer value[]) {
    return vek::EnterQuietly(call, c, [&](auto mode, SlaveRecord& slave, size_t& next) VEK_INLINED {
        using Mode = decltype(mode);
        return ForEach(mode, next, vr, nvr, value, [&](size_t k) VEK_INLINED {
            const Reference ref = Decode(vr[k]);
            const int32_t v = value[k];
            int32_t* stored = FindInteger(slave, ref);
            if (!stored) return Refuse(mode, slave, "fmi2SetInteger", kInvalid, vr[k]);
            // Settings branch off before the checks on variables, because they follow their own
            // rules on state and value.
            if (ref.category == kSolverSetting)
                return SetSetting(mode, slave, "fmi2SetInteger", vr[k], *stored, v,
                                  [&] { return IntegerSettingValid(slave.settings, ref.index, v); });
            if (!StoreAllowed(slave, ref.category))
                return Refuse(mode, slave, "fmi2SetInteger", IntegerRefusal(ref.category), vr[k]);
            // No flag is changed here: StoreAllowed lets these categories through only in
            // SlaveInstantiated, a state in which gets are refused.
            if (StateZeroOnly(ref.category)) {
                *stored = v;
                return Mode::kDone;
            }
            // Leaving early keeps outputsValid, so a master that sends unchanged values does not
            // make the variables stale.
            if (*stored == v) return Mode::kDone;
            // A late change of a fixed parameter is dropped without an error, unlike one of an
            // output or local variable, which is refused above.
            if (ref.category == kFixedParameter && slave.state > SlaveInitializationMode) return Mode::kDone;
            *stored = v;
            slave.outputsValid = 0;
            // Of the categories that get this far, that leaves discrete inputs and tunable
            // parameters.
            if (ref.category != kFixedParameter) slave.inputsChanged = 1;
            return Mode::kDone;
        });
    });
}

} // namespace

extern "C" {

int32_t ExtrapolateInputs(SolverInstance* instance, double time, double* realInputs) {
    ComponentRecord* component = instance->component;
    if (!component || !component->slave) return 0;
    SlaveRecord& slave = *component->slave;
    const int32_t n = instance->sd.size.realInputs;
    // Skips the work when time and input data are those of the last call. This presumes that
    // realInputs still holds that result, since nothing is written on this path.
    if (n == 0 || (time == slave.lastExtrapolationTime && slave.extrapolationValid)) return 0;
    // The view borrows the caller's array, so the vector operations below write straight into
    // realInputs.
    NV_DATA_S(slave.inputView) = realInputs;
    // The loop adds each term to what the view holds, so the old contents must be cleared first.
    N_VConst(0.0, slave.inputView);
    const double dt = time - slave.communicationPoint;
    const double coefficients[3] = {1.0, dt, dt * dt / 2.0};
    const N_Vector orders[3] = {slave.inputValues, slave.inputFirstDerivatives, slave.inputSecondDerivatives};
    for (int k = 0; k < 3; ++k) N_VLinearSum(1.0, slave.inputView, coefficients[k], orders[k], slave.inputView);
    // Detaches the caller's array, which the view must not use after this call.
    NV_DATA_S(slave.inputView) = nullptr;
    slave.lastExtrapolationTime = time;
    slave.extrapolationValid = 1;
    return 0;
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    return Get<kGetReal>("fmi2GetReal", c, vr, nvr, value);
}

fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
    return Get<kGetInteger>("fmi2GetInteger", c, vr, nvr, value);
}

fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    return Get<kGetBoolean>("fmi2GetBoolean", c, vr, nvr, value);
}

fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    // Strings are read as stored: unlike Get, this path does not look at outputsValid and starts
    // no evaluation.
    auto body = [&](InFull full, SlaveRecord& slave, size_t& next) {
        if (slave.state == SlaveInstantiated)
            return RefuseBeforeInitialization(full, slave,
                                              "Error in fmi2GetString(): Wrong calling sequence. It is not allowed "
                                              "to call fmi2GetString() before FMU was in Initialization Mode.");
        return ForEach(full, next, vr, nvr, value, [&](size_t k) {
            const Reference ref = Decode(vr[k]);
            char* const* stored = StringSlot(slave, ref.category).At(ref.index);
            if (!stored) return Refuse(full, slave, "getStringValue", kInvalid, vr[k], false);
            // Hands out the stored pointer, not a copy. A later set of a longer text frees a
            // string parameter's old buffer, so a caller that needs the text longer must copy it.
            // A slot without a text reads as empty.
            value[k] = *stored ? *stored : "";
            return fmi2OK;
        });
    };
    return vek::EnterInFull("fmi2GetString", c, body);
}

// A value goes one of four ways: a setting through SetSetting, a category of StateZeroOnly
// straight into its array, an input into inputValues, and a parameter into its array with the
// flags updated.
fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    return vek::EnterQuietly("fmi2SetReal", c, [&](auto mode, SlaveRecord& slave, size_t& next) VEK_INLINED {
        using Mode = decltype(mode);
        return ForEach(mode, next, vr, nvr, value, [&](size_t k) VEK_INLINED {
            const Reference ref = Decode(vr[k]);
            const double v = value[k];
            // For inputs this lookup only validates the index; the address it gives is not written
            // to.
            double* stored = FindReal(slave, ref);
            if (!stored) return Refuse(mode, slave, "fmi2SetReal", kInvalid, vr[k]);
            if (ref.category == kSolverSetting)
                return SetSetting(mode, slave, "fmi2SetReal", vr[k], *stored, v,
                                  [&] { return RealSettingValid(ref.index, v); });
            if (!StoreAllowed(slave, ref.category))
                return Refuse(mode, slave, "fmi2SetReal", RealRefusal(ref.category), vr[k]);
            if (StateZeroOnly(ref.category)) {
                *stored = v;
                return Mode::kDone;
            }
            // Inputs go to inputValues, the starting point of the extrapolation, and not to
            // realInputs, which a get reads. Clearing outputsValid keeps a get from returning the
            // old input as if it were current.
            if (ref.category == kContinuousInput || ref.category == kDiscreteInput) {
                double& input = NV_Ith_S(slave.inputValues, ref.index);
                if (!Changed(input, v)) return Mode::kDone;
                input = v;
                slave.outputsValid = 0;
                // Without this ExtrapolateInputs would return early for an unchanged time and keep
                // the old input in use.
                slave.extrapolationValid = 0;
                // A continuous input leaves inputsChanged alone; only discrete inputs and, below,
                // tunable parameters set it.
                if (ref.category == kDiscreteInput) slave.inputsChanged = 1;
                return Mode::kDone;
            }
            if (!Changed(*stored, v)) return Mode::kDone;
            // Comes after the comparison and before the store, so a fixed parameter keeps its
            // value after initialization, and the variables stay up to date.
            if (ref.category == kFixedParameter && slave.state > SlaveInitializationMode) return Mode::kDone;
            *stored = v;
            slave.outputsValid = 0;
            if (ref.category == kTunableParameter) slave.inputsChanged = 1;
            return Mode::kDone;
        });
    });
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
    return SetIntegers("fmi2SetInteger", c, vr, nvr, value);
}

fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
    return SetIntegers("fmi2SetBoolean", c, vr, nvr, value);
}

fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
    auto body = [&](InFull full, SlaveRecord& slave, size_t& next) {
        ModelContext& sd = slave.solver->sd;
        return ForEach(full, next, vr, nvr, value, [&](size_t k) {
            const Reference ref = Decode(vr[k]);
            const char* v = value[k] ? value[k] : "";
            // Parameters are the only strings that can be set. Refusals here leave the instance's
            // state unchanged.
            if (ref.category != kFixedParameter && ref.category != kTunableParameter) {
                const char* refusal = StringRefusal(ref.category);
                return Refuse(full, slave, "fmi2SetString", refusal ? refusal : kInvalid, vr[k], false);
            }
            // AssignStringParameter returns -1 for a bad index as well as for missing memory.
            // Ruling out the index here makes the out-of-memory message below correct.
            if (ref.index >= sd.size.stringParams)
                return Refuse(full, slave, "fmi2SetString", kInvalid, vr[k], false);
            const char* stored = sd.stringParams.raw[ref.index];
            // A parameter without a buffer is not taken as equal to an empty text, so setting an
            // empty text still gives it one.
            if (stored && strcmp(stored, v) == 0) return fmi2OK;
            if (ref.category == kFixedParameter && slave.state > SlaveInitializationMode) return fmi2OK;
            if (AssignStringParameter(&sd, v, ref.index, nullptr) != 0)
                return full.OnlyInFull([&](ComponentRecord& component) {
                    FmiLog(&component, fmi2Error, kError,
                           "fmi2SetString: The text of string parameter %u could not be stored (out of memory).",
                           vr[k]);
                    return fmi2Error;
                });
            // Reached only after the text was stored, so a failed allocation leaves both the
            // parameter and the flags as they were.
            slave.outputsValid = 0;
            if (ref.category == kTunableParameter) slave.inputsChanged = 1;
            return fmi2OK;
        });
    };
    return vek::EnterInFull("fmi2SetString", c, body);
}

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                       const fmi2Integer order[], const fmi2Real value[]) {
    auto* component = static_cast<ComponentRecord*>(c);
    if (!component || !component->slave) return fmi2Fatal;
    return vek::Enter("fmi2SetRealInputDerivatives", c, [&](ComponentRecord& comp, SlaveRecord& slave) {
        if (nvr > 0 && (!vr || !order || !value)) {
            FmiLog(&comp, fmi2Error, kError,
                   "fmi2SetRealInputDerivatives: The value references, orders or values of %zu inputs are missing.", nvr);
            return fmi2Error;
        }
        // Indexed by the order of the derivative; order 0 addresses the input value itself, the
        // same one that fmi2SetReal writes.
        const N_Vector vectors[3] = {slave.inputValues, slave.inputFirstDerivatives, slave.inputSecondDerivatives};
        const int32_t inputs = slave.solver->sd.size.realInputs;
        // Bad entries do not end this call, unlike in the other setters: they are logged and
        // skipped. If the second of three has order 3, the first and third are still stored and
        // the result is fmi2Warning.
        fmi2Status result = fmi2OK;
        for (size_t k = 0; k < nvr; ++k) {
            const Reference ref = Decode(vr[k]);
            const char* reason = nullptr;
            // The tests run in sequence and a later one replaces the reason, so one message
            // appears for an entry with several errors. Together they ensure an order from 0 to 2
            // and an index below the number of inputs before the vectors are accessed.
            if (ref.category != kContinuousInput) reason = "ValueReference is not real continuous input.\n";
            if (ref.index >= inputs) reason = "ValueReference is unknown.\n";
            if (order[k] > 2) reason = "Order is greater 2.\n";
            if (order[k] < 0) reason = "Order is negative.\n";
            if (reason) {
                FmiLog(&comp, fmi2Warning, kWarning, "fmiSetRealInputDerivatives(): %s fmiValueReference = %u",
                       reason, vr[k]);
                result = fmi2Warning;
                continue;
            }
            double& stored = NV_Ith_S(vectors[order[k]], ref.index);
            // A new value or derivative makes extrapolated inputs of the same time stale.
            if (Changed(stored, value[k])) slave.extrapolationValid = 0;
            stored = value[k];
        }
        return result;
    });
}

} // extern "C"
