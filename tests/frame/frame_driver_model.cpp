// A model for testing the solver driver through the FMI functions: an undamped oscillator x0'' = -k x0, a
// first-order lag x2' = u - x2 with a lower bound on x2, the relation x0 > level that switches a discrete
// gear, a sample clock that counts its hits, a warning assert and an integer parameter `action` that makes
// the model terminate, fail an error assert, fail its initial states or toggle a discrete value forever.
#include <math.h>

#include "driver_model.h"
#include "vek_fmi2_component.h"
#include "vek_zero_functions.h"

namespace {

using namespace driver_model;

// Supplies a three-state model as callbacks and tables that vekModelBinding hands to the runtime.
// Residuals computes the derivatives, records x0 > level as zero function 0 and, only in event
// mode, calls EventEquations for the discrete values; Outputs copies states and gear from the same
// ModelContext. Relation answers from zeroSignsTarget after SetZeroFunction, not from its own
// comparison of a and b. The indices used in the equations have to stay within the counts that
// Sizes reports.
bool Relation(ModelContext* sd, double a, double b, int32_t index) {
    SetZeroFunction(a, b, index, sd);
    sd->zeroEvaluated.raw[index] = 1;
    sd->zeroActive.raw[index] = 1;
    return sd->zeroSignsTarget.raw[index] > 0;
}

int32_t Action(const ModelContext* sd) { return sd->intParams.raw[kActionParam]; }

void EventEquations(ModelContext* sd, bool above) {
    RuntimeRecord* runtime = &sd->runtime;
    const int32_t gear = above ? 1 : 0;
    // Only a gear that differs from its pre value records a time, and the gear found during
    // initialization does not count as a switch.
    if (gear != sd->discreteIntsPre.raw[kGear] && !runtime->initialFlag) sd->discreteReals[kSwitchTime] = sd->time;
    sd->discreteInts.raw[kGear] = gear;
    if (sd->sampleActive[0]) {
        // Counting from the pre value keeps repeated evaluations of one pass harmless: a pre count
        // of 3 gives 4 however often this runs.
        sd->discreteInts.raw[kSampleCount] = sd->discreteIntsPre.raw[kSampleCount] + 1;
        sd->discreteReals[kLastSampleTime] = sd->time;
        // Tested only on a clock hit: with the period 0.125 and a start at 0, the first hit past
        // 0.3 is 0.375, the fourth one.
        if (Action(sd) == kActionTerminate && sd->time >= kTerminateAfter)
            TerminateSimulation("the model asks to stop", runtime);
    } else if (!runtime->initialFlag) {
        sd->realVars.raw[kInputProbe] = sd->realInputs.raw[0];
    }
    // Comparing with the last command makes this act once per change to 7. A command held at 7
    // does not reset x2 again until an event pass has seen another value.
    if (sd->intInputs.raw[0] == kResetCommand && sd->intVars.raw[kLastCommand] != kResetCommand) { // reinit(x2, 0)
        sd->x.raw[2] = 0.0;
        sd->reinitFlags[2] = 1;
        runtime->reinitDone = 1;
    }
    sd->intVars.raw[kLastCommand] = sd->intInputs.raw[0];
    // The value is always the opposite of its pre value, so passes give 0, 1, 0, 1 and event
    // iteration never settles.
    if (Action(sd) == kActionToggle && sd->time > kToggleAfter)
        sd->discreteInts.raw[kToggle] = 1 - sd->discreteIntsPre.raw[kToggle];
}

int32_t Residuals(ModelContext* sd) {
    const double k = sd->realParams.raw[kStiffnessParam];
    const double* x = sd->x.raw;
    sd->xdot.raw[0] = x[1];
    sd->xdot.raw[1] = -k * x[0];
    sd->xdot.raw[2] = sd->realInputs.raw[0] - x[2];
    // Evaluated outside event mode too, so that the zero function follows x0 between events.
    const bool above = Relation(sd, x[0], sd->realParams.raw[kLevelParam], 0);
    if (sd->runtime.eventMode) EventEquations(sd, above);
    sd->realVars.raw[kSum] = x[0] + x[1];
    sd->realVars.raw[kInputSeen] = sd->realInputs.raw[0];
    // x0 starts at 1.0, so this warning holds from the start and clears once cos t falls below
    // 0.95, near t = 0.318 with k = 1.
    ModelAssert(x[0] <= 0.95, "x0 <= 0.95", "x0 exceeds 0.95", &sd->runtime, 1, 0, sd->time, kModelName);
    if (Action(sd) == kActionAssert && sd->time > kAssertAfter && !sd->runtime.eventMode)
        ModelAssert(0, "time <= 0.35", "the run went too far", &sd->runtime, 0, 0, sd->time, kModelName);
    return 0;
}

int32_t Outputs(ModelContext* sd) {
    sd->realOutputs.raw[0] = sd->x.raw[0];
    sd->realOutputs.raw[1] = sd->x.raw[2];
    sd->intOutputs[0] = sd->discreteInts.raw[kGear];
    return 0;
}

int32_t StartValues(ModelContext* sd) {
    sd->x.raw[0] = 1.0;
    sd->x.raw[1] = 0.0;
    sd->x.raw[2] = 0.0;
    sd->realVars.raw[kLowerBound] = sd->realParams.raw[kLowerBoundParam];
    sd->sampleTimes[0].offset = 0.0;
    sd->sampleTimes[0].period = sd->realParams.raw[kSamplePeriodParam];
    return 0;
}

int32_t InitialStates(ModelContext* sd) { return Action(sd) == kActionFailStart ? 1 : 0; }

void Pattern(ModelContext*, uint8_t* pattern) {
    // The three entries match the states used in Residuals: x1 in xdot[0], x0 in xdot[1], x2 in
    // xdot[2]. A term that couples other states needs its entry here as well.
    pattern[0 * 3 + 1] = 1;
    pattern[1 * 3 + 0] = 1;
    pattern[2 * 3 + 2] = 1;
}

void Sizes(ModelAllocator, ModelSizes* s) {
    s->states = 3;
    s->realVariables = 6;
    s->intVariables = 2;
    s->stringVariables = 1;
    s->realOutputs = 2;
    s->intOutputs = 1;
    s->realInputs = 1;
    s->intInputs = 1;
    // Counts are per type: k, level, samplePeriod and x2min in kParameters, without action and
    // label. A new real parameter changes both places.
    s->realParams = 4;
    s->intParams = 1;
    s->stringParams = 1;
    s->discreteReals = 2;
    s->discreteInts = 3;
    s->zeroFunctions = 1;
    s->isv = 1;
    s->asserts = 1;
    s->stateInfos = 1;
    s->partitions = 1;
    s->homotopyIndex = -1;
}

const ZeroFunctionInfo kZeroFunctions[] = {{"x0 > level", 0, 0, "oscillator", 2, 1}};
// x2 has its minimum in realVars[kLowerBound], with the absolute-tolerance margin.
const int32_t kStateInfo[] = {2, 0, kLowerBound, -1, 0, 0, 0, -1, -1, -1, 0, 0};

void Functions(ModelFunctionTable* t) {
    t->residuals = Residuals;
    t->outputs = Outputs;
    t->startValues = StartValues;
    t->initialStates = InitialStates;
    t->jacobianPattern = Pattern;
    t->zeroFunctionInfo = kZeroFunctions;
    t->stateInfo = kStateInfo;
}

const ParameterInfo kParameters[] = {
    {"action", "what the model does besides its equations", 0.0, "", "", 0, VEK_PARAMETER_INTEGER},
    {"k", "stiffness", 1.0, "", "", 0, VEK_PARAMETER_REAL},
    {"level", "switching level of x0", 0.5, "", "", 0, VEK_PARAMETER_REAL},
    {"samplePeriod", "period of the sample clock", 0.125, "", "", 0, VEK_PARAMETER_REAL},
    {"x2min", "minimum of x2", -1.0, "", "", 0, VEK_PARAMETER_REAL},
    {"label", "a text", 0.0, "start", "", 0, VEK_PARAMETER_STRING},
};

} // namespace

extern "C" const ModelBinding vekModelBinding = {
    kGuid, kModelName, Sizes, Functions, nullptr, nullptr, nullptr, nullptr, nullptr, kParameters, nullptr, nullptr,
};
