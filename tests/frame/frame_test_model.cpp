// A small model behind the runtime's model interface, for testing the frame through its FMI functions.
// What it does is chosen by the instance name, a list of "<callback>:<action>" separated by ';' (for example
// "residuals:divide"): each named callback performs its action, every other one computes x' = -x quietly.
#include <fenv.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "ModelicaUtilities.h"
#include "vek_arrays.h"
#include "vek_block_record.h"
#include "vek_fmi2_component.h"

namespace {

constexpr const char* kModelName = "FrameTestModel";
std::mutex modelLock; // stands for a lock that model code may hold when it fails

std::string Action(ModelContext* sd, const char* callback) {
    const ComponentRecord* component = sd->runtime.component;
    if (!component || !component->instanceName) return "";
    const std::string name = component->instanceName;
    const std::string prefix = std::string(callback) + ":";
    for (size_t begin = 0; begin < name.size();) {
        size_t end = name.find(';', begin);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(begin, end - begin);
        if (part.compare(0, prefix.size(), prefix) == 0) return part.substr(prefix.size());
        begin = end + 1;
    }
    return "";
}

double Divide(double a, double b) {
    volatile double numerator = a, denominator = b;
    return numerator / denominator;
}

int32_t InnerDivide(void* context) {
    *static_cast<double*>(context) = Divide(1.0, 0.0);
    return 0;
}

int32_t InnerError(void*) { ModelicaError("inner failure"); }

const int32_t kArrayVariables[] = {2, 6, 1, 1, 3, 0};      // a 2-d real array of 6, an integer vector of 3
const int32_t kBlockInfo[] = {1, 1, 0, 0, 0, 0, -1, 0};  // one scalar block
const int32_t kBrokenBlockInfo[] = {-1, 1, 0, 0, 0, 0, -1, 0};

bool RefusalWanted(const char* when) {
    const char* wanted = getenv("FRAME_TEST_MODEL_REFUSE");
    return wanted && strcmp(wanted, when) == 0;
}
const int32_t kNumericColumns[] = {0};
const int32_t kPairTable[] = {1, 2};
const int32_t kSlotArraySizes[] = {3};
const int32_t kHistoryBuffers[] = {0, 1, 10, 0};          // default-sized real buffer, integer buffer of 10
const RecordA kRecordTableA[] = {{{1, 2, 3, 4, 5, 6}, 2, nullptr, 7}};

void NameBlockVariables(BlockRecord* blocks) { blocks[0].names[0] = "der(x)"; }

// Reports what construction built, as a message.
void DescribeRecords(ModelContext* sd) {
    const int32_t* permutation = sd->pairPermutations[0].permutation;
    const ArrayDescriptor* arrays = sd->arrayVars.raw;
    ModelicaFormatMessage(
        "arrays=%d:%d:%d slots=%d steps=%d history=%d:%d perm=%d,%d,%d:%x records=%u:%d block=%s",
        arrays[0].ndims, arrays[0].realValues != nullptr, arrays[1].intValues != nullptr,
        sd->slotArrays[0][0], sd->stepRecords[0].slots[0], sd->historyBuffers[0].capacity,
        sd->historyBuffers[1].capacity, permutation[0], permutation[1], permutation[2], sd->pairPermutations[0].flags,
        sd->recordSetA[0].entryCount, static_cast<int>(sd->recordSetA[0].data[5]), sd->blocks[0].names[0]);
}

// Performs the action; returns the callback's result.
int32_t Act(ModelContext* sd, const std::string& action) {
    RuntimeRecord* runtime = &sd->runtime;
    if (action == "divide") {
        sd->realVars.raw[0] = Divide(1.0, 0.0);
    } else if (action == "invalid") {
        sd->realVars.raw[0] = Divide(0.0, 0.0);
    } else if (action == "logZero") {
        volatile double zero = 0.0;
        sd->realVars.raw[0] = log(zero); // traps inside the C library
    } else if (action == "expOverflow") {
        volatile double large = 1000.0;
        sd->realVars.raw[0] = exp(large);
    } else if (action == "nestedErrorOnce") {
        // An error caught by an inner guard in the first step only; the step itself goes on.
        if (sd->time <= 0.1) RunGuarded(runtime, &sd->evalPools, VEK_GUARD_COMPUTING, InnerError, nullptr);
    } else if (action == "announce") {
        ModelicaWarning("announced");
    } else if (action == "overflow") {
        volatile double big = 1e308;
        sd->realVars.raw[0] = big * 10.0;
    } else if (action == "lockedDivide") {
        // Owned memory and a held lock at the moment of the trap: both must be given back by the unwind.
        std::lock_guard<std::mutex> held(modelLock);
        std::vector<double> scratch(1000, 1.0);
        std::string text(500, 'x');
        sd->realVars.raw[0] = Divide(scratch[0], 0.0) + static_cast<double>(text.size());
    } else if (action == "lockedError") {
        std::lock_guard<std::mutex> held(modelLock);
        std::vector<double> scratch(1000, 1.0);
        ModelicaFormatError("table %s not found", "gearRatio");
    } else if (action == "modelicaError") {
        ModelicaFormatError("table %s not found", "gearRatio");
    } else if (action == "assertError") {
        ModelAssert(0, "x > 0", "x must be positive", runtime, 0, 0, sd->time, kModelName);
    } else if (action == "assertErrorLater") {
        if (sd->time > 0.05) ModelAssert(0, "x > 0", "x must be positive", runtime, 0, 0, sd->time, kModelName);
    } else if (action == "assertWarning") {
        ModelAssert(0, "y < 1", "y is too large", runtime, 1, 0, sd->time, kModelName);
    } else if (action == "poolExhaustion") {
        WorkspaceAllocReals(CurrentEvaluationPools(), 131073);
    } else if (action == "nested") {
        double inner = 0.0;
        const int32_t innerResult = RunGuarded(runtime, &sd->evalPools, VEK_GUARD_COMPUTING, InnerDivide, &inner);
        const int traps = fegetexcept();
        ModelicaFormatWarning("inner=%d traps=%d", innerResult, traps);
    } else if (action == "terminate") {
        TerminateSimulation("end of test", runtime);
    } else if (action == "messages") {
        ModelicaMessage("100%d literal");
        ModelicaFormatMessage("formatted %d", 7);
        ModelicaWarning("50%s warning");
    } else if (action == "percentError") {
        ModelicaError("bad %s%n format");
    } else if (action == "unknownType") {
        runtime->logger(nullptr, 7, "odd", "category", runtime);
    } else if (action == "cwd") {
        char folder[4096];
        ModelicaFormatMessage("cwd=%s", getcwd(folder, sizeof folder) ? folder : "?");
    } else if (action == "resources") {
        ModelicaFormatMessage("resources=%s", sd->resourceDirectory);
    } else if (action == "ownPools") {
        // Strings come from this instance's own evaluation pools.
        char* text = ModelicaAllocateString(0);
        const bool own = WorkspacePoolsContains(text, &sd->evalPools, VEK_POOL_INT) == 0 &&
                         text >= sd->evalPools.charCurrent->begin && text < sd->evalPools.charCurrent->end;
        ModelicaFormatWarning("ownPool=%d empty=%d", own ? 1 : 0, text[0] == '\0' ? 1 : 0);
    } else if (action == "lockFree") {
        const bool free = modelLock.try_lock();
        if (free) modelLock.unlock();
        ModelicaFormatWarning("lockFree=%d", free ? 1 : 0);
    } else if (action == "fail") {
        return 1;
    } else if (action == "records") {
        DescribeRecords(sd);
    } else if (action == "failLater") {
        return sd->time > 0.05 ? 1 : 0; // after the start
    }
    return 0;
}

bool Stepping(const ModelContext* sd) {
    const ComponentRecord* component = sd->runtime.component;
    return component && component->slave && component->slave->state >= SlaveInitialized;
}

// The step check acts from the first communication step on (the consistent start runs it too).
int32_t ValidStep(ModelContext* sd) { return Stepping(sd) ? Act(sd, Action(sd, "validStep")) : 0; }

// Continuous evaluations of the integrator: stepping, with the phase "residuals" outside event mode.
bool IntegratorEvaluation(const ModelContext* sd) {
    const char* phase = sd->runtime.phaseLabel;
    return Stepping(sd) && phase && strcmp(phase, "residuals") == 0 && sd->runtime.eventMode == 0;
}

int32_t Residuals(ModelContext* sd) {
    sd->xdot.raw[0] = -sd->x.raw[0];
    if (IntegratorEvaluation(sd)) Act(sd, Action(sd, "rhs"));
    return Act(sd, Action(sd, "residuals"));
}

int32_t Outputs(ModelContext* sd) {
    sd->realOutputs.raw[0] = sd->x.raw[0];
    return Act(sd, Action(sd, "outputs"));
}



int32_t StartValues(ModelContext* sd) {
    sd->x.raw[0] = 1.0;
    return Act(sd, Action(sd, "startValues"));
}

int32_t InitialStates(ModelContext* sd) { return Act(sd, Action(sd, "initialStates")); }

int32_t InitializationSection(ModelContext* sd) { return Act(sd, Action(sd, "initializationSection")); }

int32_t FreeExternalObjects(ModelContext* sd) { return Act(sd, Action(sd, "freeExternalObjects")); }

void ModelSizesOf(ModelAllocator, ModelSizes* sizes) {
    sizes->states = 1;
    sizes->realVariables = 4;
    sizes->realOutputs = 1;
    sizes->realInputs = 1;
    sizes->intParams = 1;
    sizes->realParams = 1;
    sizes->stringParams = 1;
    sizes->asserts = 1;
    sizes->partitions = 1;
    sizes->homotopyIndex = -1;
    sizes->blocks = 1;
    sizes->arrayVariables = 2;
    sizes->recordSetA = 1;
    sizes->slotArrays = 1;
    sizes->stepRecords = 1;
    sizes->historyBuffers = 2;
    sizes->pairTableEntries = 1;
    // Lets a test make construction fail early: a negative count.
    if (RefusalWanted("early")) sizes->states = -1;
}



void ModelFunctionsOf(ModelFunctionTable* table) {
    table->residuals = Residuals;
    table->outputs = Outputs;
    table->validStep = ValidStep;
    table->startValues = StartValues;
    table->initialStates = InitialStates;
    table->initializationSection = InitializationSection;
    table->freeExternalObjects = FreeExternalObjects;
    table->blockSetup = NameBlockVariables;
    table->arrayVariableInfo = kArrayVariables;
    // Lets a test make construction fail late, when nearly everything is built: a malformed block table.
    table->blockInfo = RefusalWanted("late") ? kBrokenBlockInfo : kBlockInfo;
    table->numericColumnLists = kNumericColumns;
    table->pairTable = kPairTable;
    table->slotArraySizes = kSlotArraySizes;
    table->historyBufferInfo = kHistoryBuffers;
    table->recordTableA = kRecordTableA;
}

const ParameterInfo kParameters[] = {
    {"gears", "number of gears", 7.9, "", "", 0, VEK_PARAMETER_INTEGER},
    {"ratio", "final ratio", 3.5, "", "", 0, VEK_PARAMETER_REAL},
    {"table", "table file", 0.0, "fmu://resources/ratio.txt", "", 0, VEK_PARAMETER_STRING},
};

} // namespace

extern "C" const ModelBinding vekModelBinding = {
    "{8f5a0c7e-3b1d-4e26-9a47-1c2d3e4f5a6b}",
    kModelName,
    ModelSizesOf,
    ModelFunctionsOf,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    kParameters,
    nullptr,
    nullptr,
};
