/* A small master of C that drives one model library through a whole run, as a master does, and says on standard
 * output what every call answered: for the test that makes the library's allocations fail (fail_allocations.cpp).
 * It allocates nothing itself after its start, so that every allocation the test counts is the library's or the
 * loader's, and it writes with write() from buffers of its own.
 *
 *   allocation_master <library.so> <resource URI> <GUID> <stop time> <step size> [item...]
 *
 * Items: r<vr>=<value> sets a Real before the initialization, i<vr>=<value> an Integer; u<vr>=<value>:<slope> sets a
 * Real input before the initialization and before every step to value + slope * t; o<vr> is a Real read after the
 * initialization and after every step.
 *
 * Lines:
 *   <call> <status> [<value>...]   each call; values as the C library prints %a, so that equal lines are equal bits
 *   log <status> <category> <text> each message of the logger, its line breaks as '|'
 *   count <call> <allocations>     after each call, where the preloaded allocator counts (fail_allocations_asked)
 *
 * Once a call answers fmi2Discard, fmi2Error or fmi2Fatal, the run is over and the master does what FMI 2.0 still
 * allows on the instance: after an error it reads the outputs, gets, sets and frees a state, resets and frees the
 * instance; after a fatal error it frees it. It exits 0 whatever the library answered; 2 for wrong arguments, 3
 * where the library cannot be loaded. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "fmi2/fmi2.h"

enum { kMostItems = 64, kLineBytes = 1 << 16, kStateBufferBytes = 64 << 20 };

#define FUNCTION_FIELD(name, ret, params) name##TYPE name;
typedef struct {
    FMI2_FUNCTION_LIST(FUNCTION_FIELD)
} Functions;

typedef struct {
    fmi2ValueReference vr;
    double value;
    double slope;
} RealItem;

typedef struct {
    fmi2ValueReference vr;
    int value;
} IntegerItem;

static char line[kLineBytes];
static Functions fmi;
static unsigned long (*allocationsAsked)(void);

static void writeAll(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, length);
        if (written <= 0) _exit(4);
        text += written;
        length -= (size_t)written;
    }
}

static void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0) length = 0;
    if ((size_t)length > sizeof line - 2) length = (int)(sizeof line - 2);
    line[length] = '\n';
    writeAll(line, (size_t)length + 1);
}

static void logger(fmi2ComponentEnvironment environment, fmi2String instance, fmi2Status status, fmi2String category,
                   fmi2String message, ...) {
    static char text[kLineBytes];
    (void)environment;
    (void)instance;
    va_list args;
    va_start(args, message);
    if (!message || vsnprintf(text, sizeof text, message, args) < 0) strcpy(text, "(no text)");
    va_end(args);
    for (char* c = text; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = '|';
    say("log %d %s %s", (int)status, category ? category : "(none)", text);
}

static void counted(const char* call) {
    if (allocationsAsked) say("count %s %lu", call, allocationsAsked());
}

/* A call's line: its status, then the Reals read where it read any. */
static fmi2Status said(const char* call, fmi2Status status, const double* values, size_t count) {
    char* out = line;
    char* const end = line + sizeof line - 2;
    out += snprintf(out, (size_t)(end - out), "%s %d", call, (int)status);
    for (size_t k = 0; k < count && out < end; ++k) out += snprintf(out, (size_t)(end - out), " %a", values[k]);
    if (out > end) out = end;
    *out++ = '\n';
    writeAll(line, (size_t)(out - line));
    counted(call);
    return status;
}

static int failed(fmi2Status status) { return status == fmi2Discard || status == fmi2Error || status == fmi2Fatal; }

static int load(const char* path, void** library) {
    *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!*library) return 0;
#define RESOLVE(name, ret, params) fmi.name = (name##TYPE)dlsym(*library, #name);
    FMI2_FUNCTION_LIST(RESOLVE)
#undef RESOLVE
    return fmi.fmi2Instantiate && fmi.fmi2FreeInstance && fmi.fmi2DoStep;
}

static RealItem reals[kMostItems], inputs[kMostItems];
static IntegerItem integers[kMostItems];
static fmi2ValueReference outputs[kMostItems];
static double outputValues[kMostItems];
static size_t realCount, inputCount, integerCount, outputCount;

static int readItems(int count, char** items) {
    for (int k = 0; k < count; ++k) {
        const char* item = items[k];
        char* rest = NULL;
        const unsigned long vr = strtoul(item + 1, &rest, 10);
        switch (item[0]) {
        case 'r':
        case 'u': {
            RealItem* into = item[0] == 'r' ? &reals[realCount++] : &inputs[inputCount++];
            if (*rest != '=') return 0;
            into->vr = (fmi2ValueReference)vr;
            into->value = strtod(rest + 1, &rest);
            into->slope = *rest == ':' ? strtod(rest + 1, &rest) : 0.0;
            break;
        }
        case 'i':
            if (*rest != '=') return 0;
            integers[integerCount].vr = (fmi2ValueReference)vr;
            integers[integerCount++].value = (int)strtol(rest + 1, &rest, 10);
            break;
        case 'o': outputs[outputCount++] = (fmi2ValueReference)vr; break;
        default: return 0;
        }
        if (*rest != '\0' || realCount >= kMostItems || inputCount >= kMostItems || integerCount >= kMostItems ||
            outputCount >= kMostItems)
            return 0;
    }
    return 1;
}

static fmi2Status setInputs(fmi2Component c, double t) {
    fmi2ValueReference vrs[kMostItems];
    double values[kMostItems];
    for (size_t k = 0; k < inputCount; ++k) {
        vrs[k] = inputs[k].vr;
        values[k] = inputs[k].value + inputs[k].slope * t;
    }
    return inputCount ? said("fmi2SetReal", fmi.fmi2SetReal(c, vrs, inputCount, values), NULL, 0) : fmi2OK;
}

static fmi2Status readOutputs(fmi2Component c) {
    memset(outputValues, 0, sizeof outputValues);
    const fmi2Status status = fmi.fmi2GetReal(c, outputs, outputCount, outputValues);
    return said("fmi2GetReal", status, outputValues, failed(status) ? 0 : outputCount);
}

/* A state taken, serialised, read back and set: the run goes on from it as from where it was taken. */
static fmi2Status stateRoundTrip(fmi2Component c, char* buffer) {
    fmi2FMUstate state = NULL, copy = NULL;
    size_t size = 0;
    fmi2Status status = said("fmi2GetFMUstate", fmi.fmi2GetFMUstate(c, &state), NULL, 0);
    if (failed(status)) return status;
    status = said("fmi2SerializedFMUstateSize", fmi.fmi2SerializedFMUstateSize(c, state, &size), NULL, 0);
    if (!failed(status) && size > kStateBufferBytes) return said("state-too-large", fmi2Fatal, NULL, 0);
    if (!failed(status)) status = said("fmi2SerializeFMUstate", fmi.fmi2SerializeFMUstate(c, state, buffer, size), NULL, 0);
    if (!failed(status)) status = said("fmi2DeSerializeFMUstate", fmi.fmi2DeSerializeFMUstate(c, buffer, size, &copy), NULL, 0);
    if (!failed(status)) status = said("fmi2SetFMUstate", fmi.fmi2SetFMUstate(c, copy), NULL, 0);
    const fmi2Status freed = said("fmi2FreeFMUstate", fmi.fmi2FreeFMUstate(c, &state), NULL, 0);
    if (copy) {
        const fmi2Status freedCopy = said("fmi2FreeFMUstate", fmi.fmi2FreeFMUstate(c, &copy), NULL, 0);
        if (!failed(status)) status = freedCopy;
    }
    return failed(status) ? status : freed;
}

/* What FMI 2.0 still allows on an instance after a call failed. */
static void afterFailure(fmi2Component c, fmi2Status status) {
    if (status != fmi2Fatal) {
        readOutputs(c);
        fmi2FMUstate state = NULL;
        if (!failed(said("fmi2GetFMUstate", fmi.fmi2GetFMUstate(c, &state), NULL, 0)) && state) {
            said("fmi2SetFMUstate", fmi.fmi2SetFMUstate(c, state), NULL, 0);
            said("fmi2FreeFMUstate", fmi.fmi2FreeFMUstate(c, &state), NULL, 0);
        }
        said("fmi2Reset", fmi.fmi2Reset(c), NULL, 0);
    }
    fmi.fmi2FreeInstance(c);
    say("fmi2FreeInstance done");
    counted("fmi2FreeInstance");
}

static void run(const char* resources, const char* guid, double stop, double step, char* stateBuffer) {
    const fmi2CallbackFunctions callbacks = {logger, calloc, free, NULL, NULL};
    fmi2Component c = fmi.fmi2Instantiate("allocations", fmi2CoSimulation, guid, resources, &callbacks, fmi2False, fmi2False);
    say("fmi2Instantiate %s", c ? "made" : "null");
    counted("fmi2Instantiate");
    if (!c) return;
    fmi2Status status = said("fmi2SetupExperiment", fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, stop), NULL, 0);
    for (size_t k = 0; k < realCount && !failed(status); ++k)
        status = said("fmi2SetReal", fmi.fmi2SetReal(c, &reals[k].vr, 1, &reals[k].value), NULL, 0);
    for (size_t k = 0; k < integerCount && !failed(status); ++k)
        status = said("fmi2SetInteger", fmi.fmi2SetInteger(c, &integers[k].vr, 1, &integers[k].value), NULL, 0);
    if (!failed(status)) status = setInputs(c, 0.0);
    if (!failed(status)) status = said("fmi2EnterInitializationMode", fmi.fmi2EnterInitializationMode(c), NULL, 0);
    if (!failed(status)) status = said("fmi2ExitInitializationMode", fmi.fmi2ExitInitializationMode(c), NULL, 0);
    if (!failed(status)) status = readOutputs(c);
    const long steps = (long)(stop / step + 0.5);
    for (long k = 0; k < steps && !failed(status); ++k) {
        const double t = (double)k * step;
        if (k == steps / 2) status = stateRoundTrip(c, stateBuffer);
        if (!failed(status)) status = setInputs(c, t);
        if (!failed(status)) status = said("fmi2DoStep", fmi.fmi2DoStep(c, t, step, fmi2True), NULL, 0);
        if (!failed(status)) status = readOutputs(c);
    }
    if (!failed(status)) status = said("fmi2Terminate", fmi.fmi2Terminate(c), NULL, 0);
    if (failed(status)) {
        afterFailure(c, status);
        return;
    }
    fmi.fmi2FreeInstance(c);
    say("fmi2FreeInstance done");
    counted("fmi2FreeInstance");
}

int main(int argc, char** argv) {
    if (argc < 6 || !readItems(argc - 6, argv + 6)) {
        say("usage: allocation_master <library.so> <resource URI> <GUID> <stop> <step> [r|i|u|o items]");
        return 2;
    }
    /* The state buffer is mapped, not allocated: the test counts only the library's allocations. */
    char* stateBuffer = mmap(NULL, kStateBufferBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stateBuffer == MAP_FAILED) return 2;
    allocationsAsked = (unsigned long (*)(void))dlsym(RTLD_DEFAULT, "fail_allocations_asked");
    void* library = NULL;
    if (!load(argv[1], &library)) {
        const char* why = dlerror();
        say("load failed %s", why ? why : "(no reason)");
        return 3;
    }
    counted("dlopen");
    run(argv[2], argv[3], strtod(argv[4], NULL), strtod(argv[5], NULL), stateBuffer);
    dlclose(library);
    say("done");
    return 0;
}
