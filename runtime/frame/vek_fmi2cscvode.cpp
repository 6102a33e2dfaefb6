// FMI 2.0 co-simulation entry points of the common runtime: instance life cycle, state machine and logging.
#define FMI2_EXPORT_FUNCTIONS
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <new>
#include <string>

#include "posix_fp_traps.h"
#include "stop_time_rounding.h"
#include "vek_driver.h"
#include "vek_fmi2_component.h"
#include "vek_fmi2_entry.h"
#include "vek_interface_enum.h"
#include "vek_log_categories.h"
#include "vek_text.h"

namespace {

using vek::kLogAll;
using vek::kLogCategories;
using vek::kLogStatusError;
static_assert(static_cast<int>(vek::kLogSwitches) == static_cast<int>(VEK_LOG_CATEGORIES));
constexpr size_t kLogBufferSize = 32768;
constexpr size_t kConsoleBufferSize = 10000;
constexpr size_t kMessageBufferSize = 10000;
constexpr double kNoExtrapolationYet = -1.123456789;
constexpr double kGridCounts = 79228162514264337593543950336.0; // 2^96, the counts of the time grid
constexpr const char* kFatalCategory = "Error";
constexpr const char* kError = vek::kErrorCategory;
constexpr const char* kWarning = vek::kWarningCategory;

const char* OrUnknown(const char* text) { return text ? text : "?"; }

// The logger receives the text as a printf format (as FMI prescribes): percent signs of the text are doubled
// so that no text of the model or the master is ever interpreted as a format.
std::string AsLiteralFormat(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        out += *c;
        if (*c == '%') out += '%';
    }
    return out;
}

// Every message goes to the master's logger here, called as the master's own code, with no instance current on the
// thread (the current instance comes back as it returns), so that a logger that leaves by a long jump leaves none
// current, as outside every call. A text without a percent sign is its own format: nothing is held for the master's
// code, which a long jump would leave behind.
void CallLogger(fmi2CallbackLogger logger, fmi2ComponentEnvironment environment, fmi2String instanceName,
                fmi2Status status, fmi2String category, const char* text) {
    const bool literal = strchr(text, '%') == nullptr;
    std::string doubled;
    // Where memory for the doubled text runs out, the text goes as the argument of a "%s": the same message.
    bool asArgument = false;
    if (!literal) {
        try {
            doubled = AsLiteralFormat(text);
        } catch (const std::bad_alloc&) {
            asArgument = true;
        }
    }
    const CurrentInstanceScope noInstance(nullptr, nullptr);
    qorva::posix::CallToMaster mastersCode;
    if (asArgument)
        logger(environment, instanceName, status, category, "%s", text);
    else
        logger(environment, instanceName, status, category, literal ? text : doubled.c_str());
    mastersCode.Returned();
}

void LogDirectly(const fmi2CallbackFunctions* callbacks, fmi2String instanceName, const char* text) {
    fmi2CallbackLogger logger = callbacks && callbacks->logger ? callbacks->logger : FmiConsoleLogger;
    fmi2ComponentEnvironment environment = callbacks ? callbacks->componentEnvironment : nullptr;
    CallLogger(logger, environment, instanceName, fmi2Fatal, kFatalCategory, text);
}

// A message of fmi2Instantiate, cut as its bounded message buffer cuts it.
__attribute__((format(printf, 1, 2))) std::string Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vek::FormattedList(format, args);
    va_end(args);
    if (text.size() >= kMessageBufferSize) text.resize(kMessageBufferSize - 1);
    return text;
}

void EmptyHook(SolverInstance*) {}

std::string ResourceProblemText(int32_t problem, const char* location) {
    switch (problem) {
    case VEK_RESOURCE_MISSING: return "fmi2Instantiate: No resource location was given.";
    case VEK_RESOURCE_MALFORMED:
        return Formatted("fmi2Instantiate: The resource location %s is not a file: URI of a local folder.", location);
    default:
        return Formatted("fmi2Instantiate: The resource location %s names a folder longer than 1023 characters.",
                         location);
    }
}

// A driver operation starts afresh: the error flag of an earlier failure (which makes integrator failures
// unrecoverable and termination skip its work) must not reach into it. Termination is the one operation that
// reads the flag of the call before.
SolverInstance* BeginDriverOperation(SlaveRecord& slave) {
    slave.solver->sd.runtime.errorFlag = 0;
    return slave.solver;
}

// The status queries other than fmi2Terminated of fmi2GetBooleanStatus: steps never run asynchronously, so
// there is no such status to give.
fmi2Status StatusNotKept(fmi2Component c, const char* call, int32_t kind) {
    return vek::Enter(call, c, [&](ComponentRecord& component, SlaveRecord&) {
        static constexpr const char* kKinds[] = {"fmi2DoStepStatus", "fmi2PendingStatus", "fmi2LastSuccessfulTime",
                                                 "fmi2Terminated"};
        const bool known = kind >= fmi2DoStepStatus && kind <= fmi2Terminated;
        FmiLog(&component, fmi2Discard, kError,
               "%s: The status %s is not kept: fmi2DoStep always completes before it returns.", call,
               known ? kKinds[kind] : "of an unknown kind");
        return fmi2Discard;
    });
}

// A communication step that the driver could not complete (its reasons were reported before).
fmi2Status StepFailed(ComponentRecord& component, SlaveRecord& slave) {
    FmiLog(&component, fmi2Error, kError,
           "fmi2DoStep: The communication step from %g s to %g s failed at t = %g s; the instance is in the error "
           "state.",
           slave.communicationPoint, slave.communicationEnd, slave.solver->sd.time);
    slave.state = SlaveError;
    return fmi2Error;
}

// Whether the times of a run can be counted in steps of the time resolution: the start time from 0 and the
// stop time from the start, each in fewer than 2^96 steps.
bool TimesFitTheGrid(const SimulationSettings& settings) {
    const double span = settings.stopTimeDefined ? std::fabs(settings.tStop - settings.tStart) : 0.0;
    return std::fabs(settings.tStart) / settings.dtMin < kGridCounts && span / settings.dtMin < kGridCounts;
}

fmi2Status Fail(ComponentRecord& component, SlaveRecord& slave, const char* text) {
    FmiLog(&component, fmi2Error, kError, "%s", text);
    slave.state = SlaveError;
    return fmi2Error;
}

} // namespace

extern "C" {

void FmiLog(ComponentRecord* component, fmi2Status status, const char* category, const char* format, ...) {
    if (!component) return;
    char text[kLogBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    bool pass = false;
    for (int i = 0; i < VEK_LOG_CATEGORIES && !pass; ++i) {
        if (component->logSwitches[i] && category && strcmp(category, kLogCategories[i].name) == 0)
            pass = true;
        else if (component->logSwitches[kLogAll])
            pass = true;
    }
    if (status != fmi2OK && component->call) {
        if (pass)
            component->callReported = 1;
        else
            vek::CopyBounded(component->callProblem, sizeof component->callProblem, text);
    }
    if (!pass) return;
    // A call the master makes on the component from inside the logger and leaves by a long jump back into it leaves
    // the report of this one as it was.
    const char* const call = component->call;
    const int32_t reported = component->callReported;
    CallLogger(component->logger, component->componentEnvironment, component->instanceName, status, category, text);
    component->call = call;
    component->callReported = reported;
}

void RuntimeMessageToFmiLogger(void*, int32_t type, const char* label, const char* text, RuntimeRecord* record) {
    if (!record || !record->component) return;
    const char* category = "Unknown";
    fmi2Status status = fmi2Warning;
    switch (type) {
    case VEK_MESSAGE_INFO: category = kLogCategories[vek::kLogStatusOKInfo].name; status = fmi2OK; break;
    case VEK_MESSAGE_WARNING: category = kWarning; status = fmi2Warning; break;
    case VEK_MESSAGE_ERROR: category = kError; status = fmi2Error; break;
    case VEK_MESSAGE_DEBUG: category = kLogCategories[vek::kLogStatusOKDebug].name; status = fmi2OK; break;
    default: break;
    }
    label = label ? label : "";
    if (text && text[0] != '\0')
        FmiLog(record->component, status, category, "%s: %s", label, text);
    else
        FmiLog(record->component, status, category, "%s", label);
}

void FmiConsoleLogger(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status status, fmi2String category,
                      fmi2String message, ...) {
    static constexpr const char* kWords[] = {"OK", "WARNING", "DISCARD", "ERROR", "FATAL"};
    const int32_t code = vek::IntegerOf(status);
    const char* word = code >= fmi2OK && code <= fmi2Fatal ? kWords[code] : "?";
    char text[kConsoleBufferSize] = "";
    if (message) {
        va_list args;
        va_start(args, message);
        vsnprintf(text, sizeof text, message, args);
        va_end(args);
    }
    printf("%s %s (%s): %s\n", word, OrUnknown(instanceName), OrUnknown(category), message ? text : "?");
}

// Real inputs start at the start values the model description declares, so that a master that leaves an
// input unset simulates with that value and reads it back.
static void ApplyInputStartValues(const SolverInstance* solver, N_Vector inputValues) {
    const InputInfo* info = solver->inputInfo;
    if (!info) return;
    const ModelSizes& size = solver->sd.size;
    const int32_t entries = size.intInputs + size.realInputs + size.stringInputs;
    for (int32_t k = 0; k < entries; ++k) {
        if (info[k].type == VEK_PARAMETER_REAL && info[k].index >= 0 && info[k].index < size.realInputs)
            NV_Ith_S(inputValues, info[k].index) = info[k].start;
    }
}

int32_t SlaveCreate(ComponentRecord* component, SlaveRecord** out) {
    *out = nullptr;
    auto* slave = static_cast<SlaveRecord*>(calloc(1, sizeof(SlaveRecord)));
    if (!slave) return 3;
    if (SolverInstanceCreate(&slave->solver, 0, nullptr, RuntimeMessageToFmiLogger) != VEK_RESULT_OK) {
        free(slave);
        return 3;
    }
    slave->component = component;
    SolverInstanceSetComponent(slave->solver, component);
    slave->lastExtrapolationTime = kNoExtrapolationYet;
    slave->extrapolationValid = 0;
    const int32_t inputs = slave->solver->sd.size.realInputs;
    slave->inputValues = N_VNew_Serial(inputs);
    slave->inputFirstDerivatives = N_VNew_Serial(inputs);
    slave->inputSecondDerivatives = N_VNew_Serial(inputs);
    slave->inputView = N_VNewEmpty_Serial(inputs);
    if (!slave->inputValues || !slave->inputFirstDerivatives || !slave->inputSecondDerivatives || !slave->inputView) {
        SlaveDestroy(slave);
        return 3;
    }
    for (N_Vector v : {slave->inputValues, slave->inputFirstDerivatives, slave->inputSecondDerivatives})
        N_VConst(0.0, v);
    ApplyInputStartValues(slave->solver, slave->inputValues);
    SimulationSettingsDefaults(&slave->settings);
    slave->settings.saveMode = VEK_SAVE_MODE_COMMUNICATION_POINT;
    SolverInstanceSetSettings(slave->solver, &slave->settings);
    slave->inputsChanged = 0;
    SolverInstanceSetHooks(slave->solver, EmptyHook, EmptyHook, EmptyHook);
    SolverInstanceSetBeforeModelEvaluation(slave->solver, ExtrapolateInputs);
    slave->state = SlaveInstantiated;
    *out = slave;
    return 0;
}

void SlaveDestroy(SlaveRecord* slave) {
    if (!slave) return;
    for (N_Vector v : {slave->inputValues, slave->inputFirstDerivatives, slave->inputSecondDerivatives, slave->inputView})
        if (v) N_VDestroy(v);
    FreeInitialValues(slave);
    SolverInstanceFree(slave->solver);
    free(slave);
}

int32_t EvaluateInInitializationMode(ComponentRecord* component) {
    SlaveRecord* slave = component->slave;
    SolverInstance* instance = slave->solver;
    if (!(slave->initializationEvaluated && slave->outputsValid)) {
        RecordSectionValues(slave);
        if (RunInitializationSection(instance) < 0) {
            FmiLog(component, fmi2Error, kError, "Error during initialization of FMU.");
            slave->state = SlaveError;
            return fmi2Error;
        }
        EvaluateOnScratchDiscreteState(instance);
    }
    FlushMessageRing(&instance->sd.runtime);
    slave->initializationEvaluated = 1;
    slave->outputsValid = 1;
    if (instance->result < 0) {
        FmiLog(component, fmi2Error, kError, "Error during initialization of FMU.");
        slave->state = SlaveError;
        return fmi2Error;
    }
    if (instance->sd.runtime.stopRequested == 1) {
        slave->state = SlaveStopRequested;
        return fmi2Discard;
    }
    return fmi2OK;
}

int32_t SlaveEnterInitialization(ComponentRecord* component, SlaveRecord* slave) {
    slave->initializationEvaluated = 0;
    RecordEnteredValues(slave);
    // Table files named relative to the library's folder are found there by the table functions themselves:
    // the process's current directory belongs to the master and every thread, and is never switched.
    const int32_t result = EnterInitialization(BeginDriverOperation(*slave));
    if (result < 0) return Fail(*component, *slave, "Error during initialization of FMU.");
    slave->state = SlaveInitializationMode;
    return fmi2OK;
}

int32_t SlaveExitInitialization(ComponentRecord* component, SlaveRecord* slave) {
    SolverInstanceSetSettings(BeginDriverOperation(*slave), &slave->settings);
    if (!slave->initializationEvaluated || !slave->outputsValid) {
        const int32_t evaluated = EvaluateInInitializationMode(component);
        if (evaluated != fmi2OK) return evaluated;
    }
    if (ConsistentStart(slave->solver) < 0) return Fail(*component, *slave, "Error during initialization of FMU.");
    if (!TimesFitTheGrid(slave->solver->settings)) {
        const SimulationSettings& settings = slave->solver->settings;
        FmiLog(component, fmi2Error, kError,
               "fmi2ExitInitializationMode: The start time %g s or the stop time %g s lies more than 2^96 steps "
               "of %g s (the time resolution) from 0 or from each other.",
               settings.tStart, settings.tStop, settings.dtMin);
        slave->state = SlaveError;
        return fmi2Error;
    }
    if (SetupIntegrator(slave->solver) < 0) {
        slave->state = SlaveError;
        return fmi2Error;
    }
    slave->communicationPoint = slave->solver->settings.tStart;
    slave->state = SlaveInitialized;
    slave->inputsChanged = 0;
    return fmi2OK;
}

const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }

const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    auto* component = static_cast<ComponentRecord*>(c);
    if (!component) return fmi2Error;
    const int32_t on = loggingOn ? 1 : 0;
    if (nCategories == 0) {
        for (int32_t& logSwitch : component->logSwitches) logSwitch = on;
        return fmi2OK;
    }
    if (!categories) return fmi2OK;
    for (size_t k = 0; k < nCategories; ++k) {
        if (!categories[k]) continue;
        for (int i = 0; i < VEK_LOG_CATEGORIES; ++i)
            if (strcmp(categories[k], kLogCategories[i].name) == 0) component->logSwitches[i] = on;
    }
    return fmi2OK;
}

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation, const fmi2CallbackFunctions* functions,
                              fmi2Boolean, fmi2Boolean loggingOn) {
    qorva::posix::CallFromMaster fromMaster;
    try {
        const char* ownGuid = vekModelBinding.guid;
        if (!fmuGUID || strcmp(fmuGUID, ownGuid) != 0) {
            LogDirectly(functions, instanceName,
                        Formatted("The given GUID %s is not equal to the GUID of the binary (%s)!",
                                  fmuGUID ? fmuGUID : "", ownGuid).c_str());
            return nullptr;
        }
        if (vek::IntegerOf(fmuType) != fmi2CoSimulation) {
            LogDirectly(functions, instanceName,
                        "This FMU is a fmi2 for Co-Simulation! fmi2Instantiate was called with a wrong fmi2Type "
                        "argument.");
            return nullptr;
        }
        char resourceDirectory[VEK_RESOURCE_DIRECTORY_CAPACITY];
        const int32_t problem =
            ResourceDirectoryFromLocation(fmuResourceLocation, resourceDirectory, sizeof resourceDirectory);
        if (problem != VEK_RESOURCE_OK) {
            std::string location = fmuResourceLocation ? fmuResourceLocation : "";
            if (location.size() > 200) location = location.substr(0, 200) + "...";
            LogDirectly(functions, instanceName, ResourceProblemText(problem, location.c_str()).c_str());
            return nullptr;
        }
        // The floating-point traps' handler is in place from here until the instance is freed.
        qorva::posix::TrapHandlerClaim trapHandler;
        if (!trapHandler.held()) {
            LogDirectly(functions, instanceName,
                        "The SIGFPE handler of the floating-point traps could not be installed: the instance is "
                        "not created.");
            return nullptr;
        }
        auto* component = static_cast<ComponentRecord*>(calloc(1, sizeof(ComponentRecord)));
        const char* name = instanceName ? instanceName : "";
        char* nameCopy = strdup(name);
        SlaveRecord* slave = nullptr;
        if (!component || !nameCopy || SlaveCreate(component, &slave) != 0) {
            free(nameCopy);
            free(component);
            LogDirectly(functions, instanceName,
                        Formatted("The Co-Simulation Slave %s could not be instantiated!", name).c_str());
            return nullptr;
        }
        if (functions) {
            component->logger = functions->logger;
            component->allocateMemory = functions->allocateMemory;
            component->freeMemory = functions->freeMemory;
            component->stepFinished = functions->stepFinished;
            component->componentEnvironment = functions->componentEnvironment;
        }
        if (!component->allocateMemory) component->allocateMemory = calloc;
        if (!component->freeMemory) component->freeMemory = free;
        if (!component->logger) component->logger = FmiConsoleLogger;
        const int32_t on = loggingOn ? 1 : 0;
        for (int32_t& logSwitch : component->logSwitches) logSwitch = on;
        component->logSwitches[kLogStatusError] = 1;
        component->instanceName = nameCopy;
        component->slave = slave;
        SolverInstanceSetResourceDirectory(slave->solver, resourceDirectory);
        trapHandler.Keep();
        return component;
    } catch (const std::bad_alloc&) {
        if (qorva::posix::UnwindOfTheMasters()) throw;
        LogDirectly(functions, instanceName, "fmi2Instantiate: The memory the instance needs could not be allocated.");
        return nullptr;
    } catch (...) {
        if (qorva::posix::UnwindOfTheMasters()) throw;
        return nullptr;
    }
}

namespace {

// The component's own blocks and its hold on the trap handler, given back however fmi2FreeInstance ends: also
// when the master's logger throws or the master ends the thread while the instance is torn down.
struct ComponentRelease {
    ComponentRecord* component;
    ~ComponentRelease() {
        free(component->instanceName);
        free(component);
        qorva::posix::ReleaseTrapHandler();
    }
};

} // namespace

void fmi2FreeInstance(fmi2Component c) {
    auto* component = static_cast<ComponentRecord*>(c);
    if (!component) return;
    qorva::posix::CallFromMaster fromMaster;
    const ComponentRelease release{component};
    try {
        FreeFmuStates(component);
        SlaveDestroy(component->slave);
    } catch (...) {
        if (qorva::posix::UnwindOfTheMasters()) throw;
    }
}

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    return vek::Enter("fmi2SetupExperiment", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (slave.state == SlaveError) {
            FmiLog(&component, fmi2Error, kError,
                   "The function fmi2SetupExperiment was called after an error occurred. This is not conform to the "
                   "fmi2 specification.\n");
            return fmi2Error;
        }
        if (slave.state != SlaveInstantiated) {
            FmiLog(&component, fmi2Warning, kWarning,
                   "The function fmi2SetupExperiment was called after initialization. This is not conform to the "
                   "fmi2 specification.\nThe function call is ignored.");
            return fmi2Warning;
        }
        // Times and the tolerance from the master are checked before anything is taken.
        if (toleranceDefined && !(std::isfinite(tolerance) && tolerance > 0.0)) {
            FmiLog(&component, fmi2Error, kError,
                   "fmi2SetupExperiment: The tolerance %g is not a positive finite number. The call is ignored.",
                   tolerance);
            return fmi2Error;
        }
        if (!std::isfinite(startTime) || (stopTimeDefined && !std::isfinite(stopTime))) {
            FmiLog(&component, fmi2Error, kError,
                   "fmi2SetupExperiment: The start or stop time is not a finite number. The call is ignored.");
            return fmi2Error;
        }
        // The last call wins entirely: what an earlier call gave and this one does not is gone, and the solver
        // tolerances it set go back to what they were before it (unless the master has set them since).
        SimulationSettings& settings = slave.settings;
        if (component.toleranceApplied && settings.absTol == component.tolerance &&
            settings.relTol == component.tolerance) {
            settings.absTol = component.absTolBeforeSetup;
            settings.relTol = component.relTolBeforeSetup;
        }
        component.toleranceApplied = 0;
        component.toleranceDefined = toleranceDefined ? 1 : 0;
        component.tolerance = toleranceDefined ? tolerance : 0.0;
        component.startTime = startTime;
        component.stopTimeDefined = stopTimeDefined ? 1 : 0;
        component.stopTime = stopTimeDefined ? stopTime : 0.0;
        if (stopTimeDefined && startTime > stopTime) {
            FmiLog(&component, fmi2Error, kError,
                   "The defined stop time (%f s) is smaller than start time (%f s)! This is not conform to the fmi2 "
                   "specification.",
                   stopTime, startTime);
            slave.state = SlaveError;
            return fmi2Error;
        }
        if (toleranceDefined) {
            component.absTolBeforeSetup = settings.absTol;
            component.relTolBeforeSetup = settings.relTol;
            component.toleranceApplied = 1;
            settings.absTol = settings.relTol = tolerance;
        }
        if (stopTimeDefined) {
            settings.tStop = stopTime;
            settings.stopTimeDefined = 1;
        } else {
            settings.tStop = startTime - 1.0;
            settings.stopTimeDefined = 0;
        }
        settings.tStart = startTime;
        settings.saveMode = VEK_SAVE_MODE_COMMUNICATION_POINT;
        SolverInstanceSetSettings(slave.solver, &settings);
        component.setupCalled = 1;
        return fmi2OK;
    });
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    return vek::Enter("fmi2EnterInitializationMode", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (slave.state != SlaveInstantiated) {
            FmiLog(&component, fmi2Error, kError,
                   "The function fmi2EnterInitializationMode is called at the wrong time. This is not conform to "
                   "the fmi2 specification.");
            return fmi2Error;
        }
        if (!component.setupCalled)
            FmiLog(&component, fmi2Warning, kWarning,
                   "The function fmi2SetupExperiment was not called before initialization phase. This is not "
                   "conform to the fmi2 specification.\nA start time of 0 is used.");
        return static_cast<fmi2Status>(SlaveEnterInitialization(&component, &slave));
    });
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    return vek::Enter("fmi2ExitInitializationMode", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (slave.state != SlaveInitializationMode)
            return Fail(component, slave,
                        "The function fmi2ExitInitializationMode is called at the wrong time. This is not conform "
                        "to the fmi2 specification.");
        return static_cast<fmi2Status>(SlaveExitInitialization(&component, &slave));
    });
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                      fmi2Boolean) {
    return vek::Enter("fmi2DoStep", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (slave.state == SlaveError)
            return Fail(component, slave, "fmi2DoStep: An error occurred in a previous call. Unable to proceed.");
        if (slave.state == SlaveInitialized && !(currentCommunicationPoint == slave.communicationPoint))
            return Fail(component, slave, "fmi2DoStep: First communication time != tStart from fmi2SetExperimentSettings");
        if (slave.state != SlaveInitialized && slave.state != SlaveStepping)
            return Fail(component, slave, "fmi2DoStep: fmi2DoStep is called without initialization sequence before.");
        // A step that does not go forward (or is not a number) would never reach its end.
        if (!(std::isfinite(communicationStepSize) && communicationStepSize > 0.0 &&
              std::isfinite(currentCommunicationPoint))) {
            FmiLog(&component, fmi2Error, kError,
                   "fmi2DoStep: The communication step from %g s with a step size of %g s is not valid. The call is "
                   "ignored.",
                   currentCommunicationPoint, communicationStepSize);
            return fmi2Error;
        }
        // A step too short to move the time (t + h == t) has nothing to integrate: the instance stays as it is.
        if (currentCommunicationPoint + communicationStepSize == currentCommunicationPoint) return fmi2OK;
        // Inputs extrapolated around another communication point are stale, even at the same time.
        if (!(currentCommunicationPoint == slave.communicationPoint)) slave.extrapolationValid = 0;
        slave.communicationPoint = currentCommunicationPoint;
        slave.communicationStepSize = communicationStepSize;
        slave.communicationEnd = currentCommunicationPoint + communicationStepSize;
        slave.state = SlaveStepping;
        SolverInstance* solver = BeginDriverOperation(slave);
        if (slave.inputsChanged) {
            solver->sd.x.raw = solver->yOwnData;
            if (EventIteration(solver) < 0) return StepFailed(component, slave);
            // The integrator goes on from what the iteration left (a re-initialised state included).
            ReinitIntegrator(solver);
            slave.inputsChanged = 0;
        }
        const int32_t reached = StepTo(solver, 1, slave.communicationEnd);
        if (reached < 0) return StepFailed(component, slave);
        // Outputs that could not be computed fail the step like a failed integration.
        if (ComputeOutputs(solver) > 0) solver->result = VEK_RESULT_FAILED;
        slave.outputsValid = 1;
        if (solver->result < 0) {
            FmiLog(&component, fmi2Error, kError, "Error during computation of time step at t = %f s!",
                   solver->sd.time);
            slave.state = SlaveError;
            return fmi2Error;
        }
        if (solver->sd.runtime.stopRequested) {
            slave.state = SlaveStopRequested;
            return fmi2Discard;
        }
        // A step past the stop time given to fmi2SetupExperiment ends there: the run is over, and the step is
        // not reported as complete (the states would otherwise stand still under fmi2OK). A step that reaches
        // it with the master's rounding (stop_time_rounding.h) completes, at the stop time, and so does one
        // whose end lies within a tick of the time grid past it, where the two are one point of the grid.
        if (reached == VEK_RESULT_STOP_REACHED &&
            stop_time::StepPassesStopTime(solver->settings.tStart, currentCommunicationPoint, communicationStepSize,
                                          solver->settings.tStop) &&
            solver->sd.time < slave.communicationEnd - solver->settings.dtMin) {
            FmiLog(&component, fmi2Warning, kWarning,
                   "fmi2DoStep: The communication step ends at %.17g s, after the stop time; the simulation ended at "
                   "the stop time (%.17g s).",
                   slave.communicationEnd, solver->sd.time);
            slave.state = SlaveStopRequested;
            return fmi2Discard;
        }
        return fmi2OK;
    });
}

fmi2Status fmi2Terminate(fmi2Component c) {
    return vek::Enter("fmi2Terminate", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (slave.state != SlaveInitialized && slave.state != SlaveStepping) return fmi2OK;
        if (Terminate(slave.solver) < 0) return Fail(component, slave, "fmi2Terminate: Error during termination of the model.");
        slave.state = SlaveTerminated;
        return fmi2OK;
    });
}

fmi2Status fmi2Reset(fmi2Component c) {
    return vek::Enter("fmi2Reset", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        // The new slave is built before the old one goes, so that a failed reset leaves a usable instance
        // (in the error state) instead of none.
        SlaveRecord* fresh = nullptr;
        if (SlaveCreate(&component, &fresh) != 0) {
            FmiLog(&component, fmi2Fatal, kError, "Error in fmi2Reset: The slave could not be reinstantiated");
            slave.state = SlaveError;
            return fmi2Fatal;
        }
        SolverInstanceSetResourceDirectory(fresh->solver, slave.solver->sd.resourceDirectory);
        component.slave = fresh;
        SlaveDestroy(&slave);
        return fmi2OK;
    });
}

fmi2Status fmi2CancelStep(fmi2Component c) {
    return vek::Enter("fmi2CancelStep", c, [&](ComponentRecord& component, SlaveRecord&) {
        FmiLog(&component, fmi2Warning, kWarning,
               "fmi2CancelStep: The call is only allowed for asynchronuous fmi2DoStep calls.");
        return fmi2Warning;
    });
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2ValueReference[], size_t, const fmi2Real[], fmi2Real[]) {
    return vek::Enter("fmi2GetDirectionalDerivative", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        return Fail(component, slave, "fmi2GetDirectionalDerivative: Function is not supported");
    });
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                        fmi2Real[]) {
    return vek::Enter("fmi2GetRealOutputDerivatives", c, [&](ComponentRecord& component, SlaveRecord&) {
        FmiLog(&component, fmi2Warning, kWarning, "fmi2GetRealOutputDerivatives(): : Function is not supported!");
        return fmi2Warning;
    });
}

fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Status*) {
    return StatusNotKept(c, "fmi2GetStatus", vek::IntegerOf(kind));
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Real*) {
    return StatusNotKept(c, "fmi2GetRealStatus", vek::IntegerOf(kind));
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Integer*) {
    return StatusNotKept(c, "fmi2GetIntegerStatus", vek::IntegerOf(kind));
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind kind, fmi2String*) {
    return StatusNotKept(c, "fmi2GetStringStatus", vek::IntegerOf(kind));
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Boolean* value) {
    const int32_t raw = vek::IntegerOf(kind);
    if (raw != fmi2Terminated) return StatusNotKept(c, "fmi2GetBooleanStatus", raw);
    return vek::Enter("fmi2GetBooleanStatus", c, [&](ComponentRecord& component, SlaveRecord& slave) {
        if (!value) {
            FmiLog(&component, fmi2Error, kError, "fmi2GetBooleanStatus: No place for the status was given.");
            return fmi2Error;
        }
        *value = slave.state == SlaveStopRequested ? fmi2True : fmi2False;
        return fmi2OK;
    });
}

} // extern "C"
