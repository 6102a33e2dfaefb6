/* A tiny FMI 2.0 co-simulation model for the master's tests of inputs, early ends and signals. It echoes its
 * inputs as the master last set them (levelEcho, rampEcho) and its time (clock); its String output label holds
 * a comma and quotes; its String input word and its Boolean input flag read back as the master last set them. A step past endAt (when not negative) ends at endAt with fmi2Discard: the model has
 * terminated there, and says so through fmi2GetBooleanStatus(fmi2Terminated) and
 * fmi2GetRealStatus(fmi2LastSuccessfulTime). With interruptWhenFreed, fmi2FreeInstance sends the process
 * SIGINT, as a Ctrl-C after the run's results are in place would. */
#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"

#include <signal.h>
#include <string.h>

/* The value references of the Real variables, which also index Instance::reals: kLevel is 0 and
   kEndAt is 5, so kRealCount is 6. Callers pass these numbers, so moving an entry changes what
   each reference means to them; a new variable belongs just before kRealCount. */
enum { kLevel, kRamp, kLevelEcho, kRampEcho, kClock, kEndAt, kRealCount };
enum { kLabelReference, kWordReference };
/* Each type counts its references from 0: reference 0 is kLevel as a Real, kLabelReference as a
   String and kInterruptWhenFreed as a Boolean. Only the function called tells them apart. */
enum { kInterruptWhenFreed, kFlag, kBooleanCount };
/* The terminating null counts, so the longest word is 255 characters. */
enum { kWordCapacity = 256 };

static const char kLabel[] = "say \"hi\", then go";

/* All the state of one instance. The model keeps no writable globals, so instances do not affect
   each other. */
typedef struct {
    /* Copied by value at instantiation, as the logger and freeMemory are needed long after that
       call. */
    fmi2CallbackFunctions callbacks;
    double reals[kRealCount];
    fmi2Boolean booleans[kBooleanCount];
    /* Set only by fmi2DoStep on reaching endAt, and never cleared: fmi2Terminate leaves it alone
       and fmi2Reset is refused. */
    fmi2Boolean terminated;
    char word[kWordCapacity];
} Instance;

static Instance* instanceOf(fmi2Component component) { return (Instance*)component; }

/* Logs the refusal and returns fmi2Error, so that a caller can refuse in one return statement. It
   accepts a null component, and a null logger too, since fmi2Instantiate insists on the memory
   callbacks alone. */
static fmi2Status refuse(fmi2Component component, const char* function) {
    Instance* instance = instanceOf(component);
    if (instance && instance->callbacks.logger)
        instance->callbacks.logger(instance->callbacks.componentEnvironment, "SignalsFixture", fmi2Error, "error",
                                   "%s is not supported by this model", function);
    return fmi2Error;
}

const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }
const char* fmi2GetVersion(void) { return fmi2Version; }
/* Accepted without effect: refuse logs whether or not logging is on. */
fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean on, size_t n, const fmi2String categories[]) {
    (void)c, (void)on, (void)n, (void)categories;
    return fmi2OK;
}

fmi2Component fmi2Instantiate(fmi2String name, fmi2Type type, fmi2String guid, fmi2String resources,
                              const fmi2CallbackFunctions* functions, fmi2Boolean visible, fmi2Boolean logging) {
    (void)name, (void)resources, (void)visible, (void)logging;
    /* Refuses model exchange and a foreign GUID with a plain NULL; no instance exists yet for
       refuse to log through. */
    if (type != fmi2CoSimulation || !guid || strcmp(guid, SIGNALS_FIXTURE_GUID) != 0) return NULL;
    if (!functions || !functions->allocateMemory || !functions->freeMemory) return NULL;
    /* The memory must come back zeroed, as FMI 2.0 asks of allocateMemory: the inputs, the
       Booleans, terminated and the empty word all get their start values from that. */
    Instance* instance = (Instance*)functions->allocateMemory(1, sizeof(Instance));
    if (!instance) return NULL;
    instance->callbacks = *functions;
    /* Zero would be a valid end time, so "no early end" has to be set explicitly as a negative
       value. */
    instance->reals[kEndAt] = -1.0;
    return instance;
}

void fmi2FreeInstance(fmi2Component component) {
    Instance* instance = instanceOf(component);
    if (!instance) return;
    /* Read before the memory is freed, because the signal is raised only afterwards, when the
       instance no longer exists. */
    const fmi2Boolean interrupt = instance->booleans[kInterruptWhenFreed];
    instance->callbacks.freeMemory(instance);
    if (interrupt) raise(SIGINT);
}

fmi2Status fmi2SetupExperiment(fmi2Component component, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    (void)toleranceDefined, (void)tolerance, (void)stopTimeDefined, (void)stopTime;
    /* Gives the clock output its value before the first step. The stop time is ignored: only endAt
       ends the model early. */
    instanceOf(component)->reals[kClock] = startTime;
    return fmi2OK;
}

/* Nothing to compute here, as fmi2GetReal works out the echoes when they are read. */
fmi2Status fmi2EnterInitializationMode(fmi2Component component) { (void)component; return fmi2OK; }
fmi2Status fmi2ExitInitializationMode(fmi2Component component) { (void)component; return fmi2OK; }
fmi2Status fmi2Terminate(fmi2Component component) { (void)component; return fmi2OK; }
fmi2Status fmi2Reset(fmi2Component component) { return refuse(component, "fmi2Reset"); }

fmi2Status fmi2GetReal(fmi2Component component, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    Instance* instance = instanceOf(component);
    /* The echoes are refreshed at each read, not in fmi2DoStep, so an input shows up at once: set
       kRamp to 2.5 and kRampEcho reads 2.5 with no step between. */
    instance->reals[kLevelEcho] = instance->reals[kLevel];
    instance->reals[kRampEcho] = instance->reals[kRamp];
    for (size_t i = 0; i < nvr; ++i) {
        /* Entries before the refused one have already been written to value. */
        if (vr[i] >= kRealCount) return refuse(component, "fmi2GetReal of that value reference");
        value[i] = instance->reals[vr[i]];
    }
    return fmi2OK;
}

fmi2Status fmi2SetReal(fmi2Component component, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    Instance* instance = instanceOf(component);
    for (size_t i = 0; i < nvr; ++i) {
        /* Only inputs and endAt can be set; the echoes and the clock are the model's to write.
           Entries before a refused one stay set. */
        if (vr[i] != kLevel && vr[i] != kRamp && vr[i] != kEndAt) return refuse(component, "fmi2SetReal of that value reference");
        instance->reals[vr[i]] = value[i];
    }
    return fmi2OK;
}

fmi2Status fmi2GetString(fmi2Component component, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] != kLabelReference && vr[i] != kWordReference) return refuse(component, "fmi2GetString of that value reference");
        /* Hands out pointers, not copies. The label is static, but the word points into the
           instance: the next fmi2SetString changes its text and fmi2FreeInstance ends its life. */
        value[i] = vr[i] == kLabelReference ? kLabel : instanceOf(component)->word;
    }
    return fmi2OK;
}

fmi2Status fmi2SetString(fmi2Component component, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[]) {
    for (size_t i = 0; i < nvr; ++i) {
        /* The null test must precede strlen, and the length test is what keeps the strcpy below
           within word: 255 characters pass, 256 are refused. */
        if (vr[i] != kWordReference || !value[i] || strlen(value[i]) >= kWordCapacity)
            return refuse(component, "fmi2SetString of that value reference or text");
        strcpy(instanceOf(component)->word, value[i]);
    }
    return fmi2OK;
}

fmi2Status fmi2SetBoolean(fmi2Component component, const fmi2ValueReference vr[], size_t nvr, const fmi2Boolean value[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] >= kBooleanCount) return refuse(component, "fmi2SetBoolean of that value reference");
        /* Setting kInterruptWhenFreed only arms the signal; fmi2FreeInstance acts on it. */
        instanceOf(component)->booleans[vr[i]] = value[i];
    }
    return fmi2OK;
}

fmi2Status fmi2GetBoolean(fmi2Component component, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] >= kBooleanCount) return refuse(component, "fmi2GetBoolean of that value reference");
        value[i] = instanceOf(component)->booleans[vr[i]];
    }
    return fmi2OK;
}

fmi2Status fmi2DoStep(fmi2Component component, fmi2Real current, fmi2Real step, fmi2Boolean noSetPrior) {
    (void)noSetPrior;
    Instance* instance = instanceOf(component);
    const double endAt = instance->reals[kEndAt];
    if (instance->terminated) return refuse(component, "fmi2DoStep after the model terminated");
    /* With endAt 1.0, a step of 0.5 from 0.75 would reach 1.25, so it ends at 1.0 with
       fmi2Discard. From 0.5 it lands exactly on 1.0 and succeeds; the step after that one is
       discarded. */
    if (endAt >= 0.0 && current + step > endAt) {
        /* fmi2GetRealStatus reports this value as the last successful time. */
        instance->reals[kClock] = endAt;
        instance->terminated = fmi2True;
        return fmi2Discard;
    }
    instance->reals[kClock] = current + step;
    return fmi2OK;
}

fmi2Status fmi2GetBooleanStatus(fmi2Component component, const fmi2StatusKind kind, fmi2Boolean* value) {
    /* Other kinds leave value untouched. */
    if (kind != fmi2Terminated) return fmi2Discard;
    *value = instanceOf(component)->terminated;
    return fmi2OK;
}

fmi2Status fmi2GetRealStatus(fmi2Component component, const fmi2StatusKind kind, fmi2Real* value) {
    /* The clock serves as the last successful time: current + step after a full step, endAt after
       a discarded one. */
    if (kind != fmi2LastSuccessfulTime) return fmi2Discard;
    *value = instanceOf(component)->reals[kClock];
    return fmi2OK;
}

/* Not used by these tests. */
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[]) {
    (void)vr, (void)n, (void)v;
    return refuse(c, "fmi2GetInteger");
}
fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[]) {
    (void)vr, (void)n, (void)v;
    return refuse(c, "fmi2SetInteger");
}
fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* s) { (void)s; return refuse(c, "fmi2GetFMUstate"); }
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate s) { (void)s; return refuse(c, "fmi2SetFMUstate"); }
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* s) { (void)s; return refuse(c, "fmi2FreeFMUstate"); }
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate s, size_t* n) {
    (void)s, (void)n;
    return refuse(c, "fmi2SerializedFMUstateSize");
}
fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate s, fmi2Byte b[], size_t n) {
    (void)s, (void)b, (void)n;
    return refuse(c, "fmi2SerializeFMUstate");
}
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte b[], size_t n, fmi2FMUstate* s) {
    (void)b, (void)n, (void)s;
    return refuse(c, "fmi2DeSerializeFMUstate");
}
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference u[], size_t nu,
                                        const fmi2ValueReference z[], size_t nz, const fmi2Real du[], fmi2Real dz[]) {
    (void)u, (void)nu, (void)z, (void)nz, (void)du, (void)dz;
    return refuse(c, "fmi2GetDirectionalDerivative");
}
fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer o[],
                                       const fmi2Real v[]) {
    (void)vr, (void)n, (void)o, (void)v;
    return refuse(c, "fmi2SetRealInputDerivatives");
}
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer o[],
                                        fmi2Real v[]) {
    (void)vr, (void)n, (void)o, (void)v;
    return refuse(c, "fmi2GetRealOutputDerivatives");
}
/* fmi2DoStep finishes before it returns, so there is never a step to cancel. */
fmi2Status fmi2CancelStep(fmi2Component c) { return refuse(c, "fmi2CancelStep"); }
/* Unlike the refusals above, these status queries answer fmi2Discard and log nothing. */
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind k, fmi2Status* v) { (void)c, (void)k, (void)v; return fmi2Discard; }
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind k, fmi2Integer* v) { (void)c, (void)k, (void)v; return fmi2Discard; }
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind k, fmi2String* v) { (void)c, (void)k, (void)v; return fmi2Discard; }
