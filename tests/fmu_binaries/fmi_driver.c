/* A small FMI 2.0 co-simulation master that needs nothing but the C library, to run an unpacked FMU in a root
 * that holds only the C library:
 *
 *   fmi_driver <unpacked FMU folder> <model identifier> <GUID> <start> <stop> <step> <output references>
 *              [real:<reference>=<value> | string:<reference>=<text>]...
 *
 * It loads binaries/linux64/<model identifier>.so, instantiates it with the folder's resources, sets up the
 * experiment from start to stop, sets the values given, initializes and steps; after each step it prints the
 * time and the outputs' bits (comma-separated value references) as hexadecimal, a line per step.
 * Messages go to stderr. Exit status 0 when every call answered fmi2OK and no message came with another
 * status, 1 when one did not, 2 when the FMU could not be loaded or the arguments are wrong. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fmi2/fmi2.h"

enum { kAllRan = 0, kCallFailed = 1, kNotRun = 2 };
enum { kMaxReferences = 256, kPathLength = 4096 };

struct Library {
#define DRIVER_FUNCTION_MEMBER(name, ret, params) name##TYPE name;
    FMI2_FUNCTION_LIST(DRIVER_FUNCTION_MEMBER)
#undef DRIVER_FUNCTION_MEMBER
};

static int gMessagesNotOk = 0;

static void Logger(fmi2ComponentEnvironment environment, fmi2String instance, fmi2Status status,
                   fmi2String category, fmi2String message, ...) {
    (void)environment;
    va_list args;
    va_start(args, message);
    fprintf(stderr, "[%s] %s (status %d): ", instance ? instance : "", category ? category : "", (int)status);
    vfprintf(stderr, message ? message : "", args);
    fputc('\n', stderr);
    va_end(args);
    if (status != fmi2OK) gMessagesNotOk = 1;
}

static int Load(const char* folder, const char* identifier, struct Library* library) {
    char path[kPathLength];
    snprintf(path, sizeof path, "%s/binaries/linux64/%s.so", folder, identifier);
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 0;
    }
#define DRIVER_FUNCTION_RESOLVE(name, ret, params)                                                                  \
    library->name = (name##TYPE)dlsym(handle, #name);                                                               \
    if (!library->name) {                                                                                          \
        fprintf(stderr, "%s has no function %s\n", path, #name);                                                   \
        return 0;                                                                                                  \
    }
    FMI2_FUNCTION_LIST(DRIVER_FUNCTION_RESOLVE)
#undef DRIVER_FUNCTION_RESOLVE
    return 1;
}

static size_t ParseReferences(char* list, fmi2ValueReference* references) {
    size_t count = 0;
    for (char* item = strtok(list, ","); item && count < kMaxReferences; item = strtok(NULL, ","))
        references[count++] = (fmi2ValueReference)strtoul(item, NULL, 10);
    return count;
}

static void PrintStep(double time, const double* values, size_t count) {
    uint64_t bits;
    memcpy(&bits, &time, sizeof bits);
    printf("%016llx", (unsigned long long)bits);
    for (size_t i = 0; i < count; ++i) {
        memcpy(&bits, &values[i], sizeof bits);
        printf(" %016llx", (unsigned long long)bits);
    }
    putchar('\n');
}

/* One "real:<reference>=<value>" or "string:<reference>=<text>". */
static int SetValue(const struct Library* fmi, fmi2Component c, char* assignment) {
    static const char kReal[] = "real:", kString[] = "string:";
    char* equals = strchr(assignment, '=');
    if (!equals) return 0;
    *equals = '\0';
    const char* value = equals + 1;
    if (strncmp(assignment, kReal, strlen(kReal)) == 0) {
        const fmi2ValueReference reference = (fmi2ValueReference)strtoul(assignment + strlen(kReal), NULL, 10);
        const fmi2Real real = strtod(value, NULL);
        return fmi->fmi2SetReal(c, &reference, 1, &real) == fmi2OK;
    }
    if (strncmp(assignment, kString, strlen(kString)) == 0) {
        const fmi2ValueReference reference = (fmi2ValueReference)strtoul(assignment + strlen(kString), NULL, 10);
        return fmi->fmi2SetString(c, &reference, 1, &value) == fmi2OK;
    }
    return 0;
}

/* Steps from start to stop; the number of steps is the nearest whole number of steps in between. */
static int Simulate(const struct Library* fmi, fmi2Component c, double start, double stop, double step,
                    const fmi2ValueReference* outputs, size_t outputCount, char** assignments, int assignmentCount) {
    double values[kMaxReferences];
    if (fmi->fmi2SetupExperiment(c, fmi2False, 0.0, start, fmi2True, stop) != fmi2OK) return 0;
    for (int i = 0; i < assignmentCount; ++i)
        if (!SetValue(fmi, c, assignments[i])) return 0;
    if (fmi->fmi2EnterInitializationMode(c) != fmi2OK) return 0;
    if (fmi->fmi2ExitInitializationMode(c) != fmi2OK) return 0;
    const long steps = (long)((stop - start) / step + 0.5);
    for (long k = 0; k < steps; ++k) {
        const double time = start + (double)k * step;
        if (fmi->fmi2DoStep(c, time, step, fmi2True) != fmi2OK) return 0;
        if (fmi->fmi2GetReal(c, outputs, outputCount, values) != fmi2OK) return 0;
        PrintStep(start + (double)(k + 1) * step, values, outputCount);
    }
    return fmi->fmi2Terminate(c) == fmi2OK;
}

int main(int argc, char** argv) {
    if (argc < 8) {
        fprintf(stderr, "usage: %s <folder> <model identifier> <GUID> <start> <stop> <step> <outputs> "
                        "[real:<reference>=<value> | string:<reference>=<text>]...\n", argv[0]);
        return kNotRun;
    }
    const char* folder = argv[1];
    const char* identifier = argv[2];
    const double start = strtod(argv[4], NULL), stop = strtod(argv[5], NULL), step = strtod(argv[6], NULL);
    fmi2ValueReference outputs[kMaxReferences];
    const size_t outputCount = ParseReferences(argv[7], outputs);
    struct Library fmi;
    if (step <= 0 || outputCount == 0 || !Load(folder, identifier, &fmi)) return kNotRun;

    char resources[kPathLength];
    snprintf(resources, sizeof resources, "file://%s/resources", folder);
    const fmi2CallbackFunctions callbacks = {Logger, calloc, free, NULL, NULL};
    fmi2Component c = fmi.fmi2Instantiate(identifier, fmi2CoSimulation, argv[3], resources, &callbacks, fmi2False,
                                          fmi2False);
    if (!c) {
        fprintf(stderr, "fmi2Instantiate failed\n");
        return kCallFailed;
    }
    const int ran = Simulate(&fmi, c, start, stop, step, outputs, outputCount, argv + 8, argc - 8);
    fmi.fmi2FreeInstance(c);
    fflush(stdout);
    return ran && !gMessagesNotOk ? kAllRan : kCallFailed;
}
