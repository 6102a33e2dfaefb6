// From construction to the first communication step: start values and initial states, the initialization
// section, the consistent start with the sample clocks and the initial event iteration, the integrator set-up.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "cvode.h"
#include "cvode_dense.h"
#include "cvode_sparse.h"
#include "vek_block_record.h"
#include "vek_driver_internal.h"
#include "vek_homotopy.h"
#include "vek_integrator_callbacks.h"
#include "vek_simulation_settings.h"
#include "vek_string_store.h"
#include "vek_zero_functions.h"

using namespace vek;

namespace {

// The integrator's user block is empty: what the driver keeps besides the integrator travels in the FMU state
// after the integrator block, where it moves no offset of the integrator's own fields.
int EmptyUserBlock(void*, unsigned char**) { return 0; }
int EmptyUserBlockSize(void*) { return 0; }

// Entries lie back to back in one flat array: entry k starts at k * 4, so the word that
// ClearThirdWords zeroes for k = 2 is number 10.
constexpr int32_t kEntryWords = 4;
// The state info table is flat too. Row k starts at word k * 12 and names in its word 9 the
// variable that gives the state's absolute tolerance, so for row 2 that is word 33.
constexpr int32_t kStateInfoWords = 12;
constexpr int32_t kStateInfoAbsTolWord = 9;
// Allowance, as a fraction of a period, for rounding when a sample grid is tested for a hit on
// tStart.
constexpr double kSampleGridSlack = 1e-12;
constexpr double kMachineEpsilon = 2.220446049250313e-16;
constexpr int32_t kMaxErrorTestFails = 12;
// Keeps the upper bits and clears the low sixteen: flags of 0x12345 become 0x10000.
constexpr int64_t kStepRecordFlagMask = ~int64_t{0xFFFF};

void EmptyTexts(WorkspacePools& pools, char** texts, size_t* capacities, int32_t n) {
    for (int32_t i = 0; i < n; ++i) StoreString(pools, texts[i], capacities[i], "");
}

template <typename Record>
void ClearThirdWords(Record* records, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < records[i].entryCount; ++k) records[i].entries[k * kEntryWords + 2] = 0;
}

// Brings the model's variables back to their state before any start value. The current and pre
// arrays are cleared alike, so no discrete change is seen between them. The homotopy parameter
// lies among the kept reals and becomes 0 here; InitHomotopy sets it to 1 later, so this reset
// must not run after it. Parameters and inputs are not touched.
void ResetModelVariables(ModelContext& sd) {
    const ModelSizes& s = sd.size;
    std::fill_n(sd.realVars.raw, s.realVariables, 0.0);
    std::fill_n(sd.homotopyVariables.raw, s.keptReals, 0.0);
    EmptyTexts(sd.stringPools, sd.stringVars.raw, sd.stringVarsCapacity, s.stringVariables);
    std::fill_n(sd.discreteReals, s.discreteReals, 0.0);
    std::fill_n(sd.discreteRealsPre, s.discreteReals, 0.0);
    std::fill_n(sd.discreteInts.raw, s.discreteInts, 0);
    std::fill_n(sd.discreteIntsPre.raw, s.discreteInts, 0);
    EmptyTexts(sd.stringPools, sd.discreteStrings, sd.discreteStringsCapacity, s.discreteStrings);
    EmptyTexts(sd.stringPools, sd.discreteStringsPre, sd.discreteStringsPreCapacity, s.discreteStrings);
    ClearThirdWords(sd.recordSetA, s.recordSetA);
    ClearThirdWords(sd.recordSetB, s.recordSetB);
    for (int32_t i = 0; i < s.stepRecords; ++i) sd.stepRecords[i].flags &= kStepRecordFlagMask;
}

void StartEventModeFlags(RuntimeRecord& runtime) {
    EnterEventMode(runtime, 1);
    runtime.terminalFlag = 0;
    runtime.textBuffer[0] = '\0';
}

// blockTol must be strictly below both tolerances, otherwise it becomes a tenth of the smaller
// one. With relTol 1e-5, absTol 1e-6 and blockTol 1e-6 it is not below absTol, so it becomes 1e-7.
// The instance's tolerances must be set before, and the blocks must get their options after.
void ReduceBlockTolerance(SolverInstance* instance) {
    SimulationSettings& settings = instance->settings;
    if (settings.blockTol < instance->relTol && settings.blockTol < instance->absTol) return;
    const double reduced = std::min(instance->relTol, instance->absTol) / 10.0;
    DriverWarning(instance,
                  "The tolerance for solving implicit blocks (%g) must be smaller than absolute and relative "
                  "tolerance. It is reduced to %g.",
                  settings.blockTol, reduced);
    settings.blockTol = reduced;
}

// Each state starts with the common tolerance, and a state info row can replace it with the value
// of a model variable. That value is read here once, so the start values must have been computed
// before. Rows with -1 as variable, or with an index outside its range, leave the common tolerance
// in place.
void SetAbsoluteTolerances(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    N_VConst(instance->absTol, instance->absTolVector);
    const int32_t* info = instance->modelFunctions->stateInfo;
    if (!info) return;
    for (int32_t k = 0; k < sd.size.stateInfos; ++k) {
        const int32_t* q = info + static_cast<size_t>(k) * kStateInfoWords;
        const int32_t variable = q[kStateInfoAbsTolWord];
        if (variable == -1) continue;
        if (q[0] >= 0 && q[0] < StateCount(instance) && variable >= 0 && variable < sd.size.realVariables)
            NV_Ith_S(instance->absTolVector, q[0]) = sd.realVars.raw[variable];
    }
}

// Evaluation for values read in initialization mode (residuals without event handling, then outputs).
int32_t ResidualsThenOutputs(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    // The caller's phase and event flags are kept aside, because the residuals must run as a plain
    // evaluation while the outputs must see the mode the caller is in.
    const char* phaseLabel = runtime.phaseLabel;
    const int32_t eventMode = runtime.eventMode, firstEventRound = runtime.firstEventRound;
    runtime.phaseLabel = "residuals";
    runtime.eventMode = 0;
    runtime.firstEventRound = 0;
    runtime.messagesEnabled = 0;
    // The result is not looked at; the return value comes from the outputs alone. Messages are off
    // during this call and on for the outputs.
    Computing(instance, instance->modelFunctions->residuals);
    runtime.phaseLabel = phaseLabel;
    runtime.eventMode = eventMode;
    runtime.firstEventRound = firstEventRound;
    runtime.messagesEnabled = 1;
    const int32_t r = Computing(instance, instance->modelFunctions->outputs);
    // Messages are off on return, whatever they were on entry.
    runtime.messagesEnabled = 0;
    return r;
}

// A discrete state kept aside while the initialization-mode evaluation runs on a scratch copy of it.
struct DiscreteScratch {
    explicit DiscreteScratch(ModelContext& context) : sd(context) {
        const ModelSizes& s = sd.size;
        // The extra element in each vector gives data() real storage even for a model without
        // discrete variables.
        reals.assign(static_cast<size_t>(s.discreteReals) + s.discreteInts + 1, 0.0);
        realsPre = reals;
        ints.assign(static_cast<size_t>(s.discreteInts) + 1, 0);
        intsPre = ints;
        strings.assign(static_cast<size_t>(s.discreteStrings) + 1, nullptr);
        stringsPre = strings;
        capacities.assign(strings.size(), 0);
        capacitiesPre = capacities;
        // The integer variables are not swapped. The evaluation writes them in place in the
        // context, and the destructor copies these saved values back.
        intVars.assign(sd.intVars.raw, sd.intVars.raw + s.intVariables);
        other = {reals.data(),    ints.data(),    strings.data(),    capacities.data(),
                 realsPre.data(), intsPre.data(), stringsPre.data(), capacitiesPre.data()};
        // From here on the context points to the scratch arrays and other holds the real ones, so
        // an evaluation can write discrete values without touching the real set.
        Swap();
        // The scratch values start as the current ones (now in other).
        RestoreDiscreteFromPre(&sd, other.ints, other.reals, other.strings);
        // The scratch pre values are taken from the scratch current ones, so the evaluation starts
        // with no pending discrete change even where the real pre values differ.
        CopyDiscreteToPre(&sd);
    }
    ~DiscreteScratch() {
        // A second swap undoes the first. It runs in the destructor's body, before the vectors are
        // destroyed, so the context is not left pointing into freed storage.
        Swap();
        std::copy(intVars.begin(), intVars.end(), sd.intVars.raw);
    }
    // A copy would swap the same context a second time in its destructor and leave it on scratch
    // arrays.
    DiscreteScratch(const DiscreteScratch&) = delete;
    DiscreteScratch& operator=(const DiscreteScratch&) = delete;

    // Exchanges the eight discrete arrays of the context with the other set.
    void Swap() {
        // Only pointers change hands, so the cost does not grow with the model. The capacities
        // must move with their strings, because StoreString uses both together.
        std::swap(sd.discreteReals, other.reals);
        std::swap(sd.discreteInts.raw, other.ints);
        std::swap(sd.discreteStrings, other.strings);
        std::swap(sd.discreteStringsCapacity, other.capacities);
        std::swap(sd.discreteRealsPre, other.realsPre);
        std::swap(sd.discreteIntsPre.raw, other.intsPre);
        std::swap(sd.discreteStringsPre, other.stringsPre);
        std::swap(sd.discreteStringsPreCapacity, other.capacitiesPre);
    }

    struct Arrays {
        double* reals;
        int32_t* ints;
        char** strings;
        size_t* capacities;
        double* realsPre;
        int32_t* intsPre;
        char** stringsPre;
        size_t* capacitiesPre;
    };
    ModelContext& sd;
    Arrays other{};
    std::vector<double> reals, realsPre;
    std::vector<int32_t> ints, intsPre, intVars;
    std::vector<char*> strings, stringsPre;
    std::vector<size_t> capacities, capacitiesPre;
};

// First hits and periods of the sample times, and the stop-time counter; -3 on an invalid sample time.
int32_t SetUpSampleClocks(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    SimulationSettings& settings = instance->settings;
    const int32_t isv = sd.size.isv;
    for (int32_t i = 0; i < isv; ++i) {
        const SampleTime& sample = sd.sampleTimes[i];
        // Written as a negated comparison so that a NaN period is refused too.
        if (!(sample.period > 0.0)) {
            DriverError(instance, "One of the sample times is zero or not constant. This is not allowed for this solver!");
            return instance->result = VEK_RESULT_INITIALIZATION_FAILED;
        }
        // A tick of dtMin must not be longer than a period or a positive offset. With dtMin 0.001
        // and a period of 0.0005, dtMin becomes 0.0005, and the samples that follow are checked
        // against the lowered value.
        if (settings.dtMin > sample.period) {
            DriverWarning(instance,
                          "The model contains a sample time of %g s which is smaller than the minimum step size dtMin "
                          "(%g s). The minimum step size is reduced to that value in order to represent the sample "
                          "time precisely.",
                          sample.period, settings.dtMin);
            settings.dtMin = sample.period;
        }
        if (sample.offset > 0.0 && settings.dtMin > sample.offset) {
            DriverWarning(instance,
                          "The model contains a sample offset time of %g s which is smaller than the minimum step "
                          "size dtMin (%g s). The minimum step size is reduced to that value in order to represent "
                          "the sample offset time precisely.",
                          sample.offset, settings.dtMin);
            settings.dtMin = sample.offset;
        }
    }
    // Read only after the loop above, since any sample may have lowered dtMin. All counters below
    // must be expressed in the same tick.
    const double dtMin = settings.dtMin, tStart = settings.tStart;
    // The longest time span that a tick counter can hold at this tick length.
    const double tMax = VEK_big_uint_max_to_real(dtMin);
    // Periods and offsets are limited on local copies, so the model's own sample times keep their
    // values. The extra element lets the vectors exist for isv = 0.
    std::vector<double> periods(static_cast<size_t>(isv) + 1), offsets(static_cast<size_t>(isv) + 1);
    for (int32_t i = 0; i < isv; ++i) {
        periods[i] = sd.sampleTimes[i].period;
        offsets[i] = sd.sampleTimes[i].offset;
        if (periods[i] > tMax) {
            DriverWarning(instance,
                          "The model contains a large sample time of %g s. This sample time cannot be expressed using "
                          "the current setting for dtMin (%g s).\nThe biggest representable value is %g s. The sample "
                          "time is reduced to that value.\nPlease consider an increasing of dtMin or a reduction of "
                          "the sample time if this leads to wrong behaviour.",
                          periods[i], dtMin, tMax);
            periods[i] = tMax;
        }
        if (fabs(offsets[i] - tStart) > tMax) {
            DriverWarning(instance,
                          "The model contains a large sample offset time of %g s. This offset time value cannot be "
                          "expressed using the current setting for dtMin (%g s).\nThe biggest representable value is "
                          "%g s. The sample time is reduced to that value.\nPlease consider an increasing of dtMin or "
                          "a reduction of the offset time if this leads to wrong behaviour.",
                          offsets[i], dtMin, tMax);
            offsets[i] = tStart + tMax;
        }
    }
    // Finds the time from tStart to each first hit. An offset before tStart is carried forward
    // along its grid: with offset 0, period 1 and tStart 2.5, d is -2.5, the fraction e is 0.5,
    // and the first hit comes 0.5 later, at 3.
    for (int32_t i = 0; i < isv; ++i) {
        double d = offsets[i] - tStart;
        if (d < 0.0) {
            const double e = fmod(fabs(d) / periods[i], 1.0);
            // Rounding can put a whole number of periods just below or just above an integer, so
            // both ends of the fraction count as a hit. For offset 0, period 0.1 and tStart 0.3
            // the quotient is 2.9999999999999996, whose fraction is almost 1.
            if (fabs(e - 1.0) < kSampleGridSlack || e < kSampleGridSlack)
                d = 0.0; // a hit falls on tStart
            else
                d = (1.0 - e) * periods[i];
        }
        // samplePeriodTicks serves here as a stepping stone for the time to the first hit. The
        // countdown keeps that value, and the last loop overwrites the entry with the real period,
        // so the two steps must stay in this order.
        VEK_big_uint_from_real(&instance->samplePeriodTicks[i], fabs(d), dtMin);
        instance->sampleCountdown[i] = instance->samplePeriodTicks[i];
    }
    // The stop time takes the slot after the last sample time, index isv, which
    // EnterInitialization counts in sampleCounterCount. Both counter arrays need room for it.
    if (settings.stopTimeDefined) {
        if (settings.tStop - tStart > tMax) {
            DriverWarning(instance,
                          "The stop time (%g s) is larger than the maximum representable time value. Thus the stop "
                          "time is reduced to the maximum value of %g s. To resolve the problem you can also try to "
                          "sufficiently increase dtMin.",
                          settings.tStop, tStart + tMax);
            settings.tStop = tStart + tMax;
        }
        // Tested after the reduction above, and before the difference is turned into an unsigned
        // count that could not hold a negative time.
        if (settings.tStop < tStart) {
            DriverError(instance, "tStop must not be smaller than tStart.");
            return instance->result = VEK_RESULT_INITIALIZATION_FAILED;
        }
        VEK_big_uint_from_real(&instance->samplePeriodTicks[isv], settings.tStop - tStart, dtMin);
        instance->sampleCountdown[isv] = instance->samplePeriodTicks[isv];
    }
    for (int32_t i = 0; i < isv; ++i) {
        VEK_big_uint_from_real(&instance->samplePeriodTicks[i], periods[i], dtMin);
        // A countdown of zero means that a sample falls on tStart. The flag makes ConsistentStart
        // run its event iteration.
        if (VEK_big_uint_is_zero(&instance->sampleCountdown[i])) instance->sampleHit = 1;
    }
    return VEK_RESULT_OK;
}

// Prepares the first evaluation after the initialization section: event mode is on, but it does
// not count as a first event round. eventRequested is cleared so that ConsistentStart later sees
// only what was requested from this evaluation on. firstEvaluation stays up until ConsistentStart
// lowers it, on the failure path as well.
void FirstEvaluationFlags(RuntimeRecord& runtime) {
    runtime.functionName = "residuals";
    runtime.phaseLabel = "validInitialization";
    runtime.initialFlag = 0;
    runtime.firstEventRound = 0;
    runtime.terminalFlag = 0;
    runtime.eventMode = 1;
    runtime.messagesEnabled = 1;
    runtime.eventRequested = 0;
    runtime.eventFlag = 1;
    runtime.firstEvaluation = 1;
}

int32_t FirstEvaluationFailed(SolverInstance* instance) {
    DriverError(instance, "Error in first RHS call after initialization.");
    return instance->result = VEK_RESULT_INITIALIZATION_FAILED;
}

// Returns false so that InstallLinearSolver can report and leave in one statement.
bool ColumnGroupsFailed(SolverInstance* instance) {
    DriverError(instance, "The memory for the Jacobian's column groups could not be allocated.");
    return false;
}

// Dense or sparse, with the Jacobian's column groups where the settings ask for them; false where memory for any
// of it could not be had (the integrator's message or this file's says so), so that no solver without its groups or
// column index is ever used: it would compute other Jacobians than the run with all its memory.
bool InstallLinearSolver(SolverInstance* instance, void* cvode, int32_t n) {
    ModelContext& sd = instance->sd;
    // Plain difference quotients perturb one column at a time and need neither a pattern nor
    // groups.
    if (instance->settings.effJac == 0) {
        if (CVDense(cvode, n) != CVDENSE_SUCCESS) return false;
        CVDenseSetJacFn(cvode, DenseJacobianDQ, cvode);
        return true;
    }
    // One byte for each entry of the n x n Jacobian. The cast comes before the product, because n
    // * n in 32 bits would overflow from n = 46341 on.
    std::vector<uint8_t> pattern(static_cast<size_t>(n) * n, 0);
    if (n == 1 || !instance->modelFunctions->jacobianPattern) {
        // A single state has a single entry, so the model's pattern function is not asked.
        if (n == 1) pattern[0] = 1;
    } else {
        instance->modelFunctions->jacobianPattern(&sd, pattern.data());
    }
    // The groups belong to the instance and are reused when the integrator is set up again, so
    // they are allocated once.
    if (!instance->columnGroups)
        instance->columnGroups = static_cast<JacobianColumnGroups*>(calloc(1, sizeof(JacobianColumnGroups)));
    if (!instance->columnGroups) return ColumnGroupsFailed(instance);
    int32_t* groupCount = &instance->statistics.columnGroupCount;
    if (instance->settings.effJac == 2) {
        if (CVSparse(cvode, n) != CVSPARSE_SUCCESS) return false;
        // CVSparse has just hung its memory on lmem, so the cast holds only after that call
        // succeeded and while no other linear solver is attached.
        auto* sparse = static_cast<CVSparseMem>(static_cast<CVodeMem>(cvode)->lmem);
        // The groups are built first and the column index second; || stops at the first failure,
        // and either one ends the set-up.
        if (BuildColumnGroups(sparse, instance->columnGroups, pattern.data(), n, groupCount) != 0 ||
            CVSparseBuildColumnIndex(sparse) != CVSPARSE_SUCCESS)
            return ColumnGroupsFailed(instance);
        CVSparseSavePattern(sparse);
        CVSparseSetJacFn(cvode, SparseJacobianGrouped, cvode);
        return true;
    }
    // The dense solver still profits from grouped columns. A temporary sparse structure is created
    // for the grouping only and freed on both outcomes; the groups themselves live on in the
    // instance.
    CVSparseMem analysis = nullptr;
    const bool grouped = CVSparseMemCreate(&analysis, n) == CVSPARSE_SUCCESS &&
                         BuildColumnGroups(analysis, instance->columnGroups, pattern.data(), n, groupCount) == 0;
    CVSparseMemFree(&analysis);
    if (!grouped) return ColumnGroupsFailed(instance);
    // Attached only once the groups exist, since DenseJacobianGrouped depends on them.
    if (CVDense(cvode, n) != CVDENSE_SUCCESS) return false;
    CVDenseSetJacFn(cvode, DenseJacobianGrouped, cvode);
    return true;
}

// The integrator's memory while it is being set up: freed unless it is handed on complete.
struct IntegratorMemory {
    void* cvode;
    // Runs on each early return of CreateIntegratorMemory. After Release the pointer is null and
    // CVodeFree does nothing.
    ~IntegratorMemory() { CVodeFree(&cvode); }
    void* Release() { return std::exchange(cvode, nullptr); }
};

void SetUpOutputGrid(SolverInstance* instance) {
    SimulationSettings& settings = instance->settings;
    if (settings.dtMin > settings.dtProtMin) {
        char format[160];
        // Formatting happens in two passes. If DecimalPlaces gives 3, this one turns the end of
        // the text into "dtMin = %.3f.", and the next one puts the number in, so dtMin is shown
        // with just the digits it needs.
        snprintf(format, sizeof format,
                 "Warning: dtProtMin < dtMin for equidistant saving is not allowed! Using dtProtMin = dtMin = %%.%df.",
                 DecimalPlaces(settings.dtMin));
        char text[256];
        snprintf(text, sizeof text, format, settings.dtMin);
        LogAfterFlush(instance, VEK_MESSAGE_WARNING, kLabelWarning, text);
        settings.dtProtMin = settings.dtMin;
    }
    // remainder measures the distance to the nearest multiple, so a value just short of one is
    // accepted too. For 0.3 and 0.1 it gives about -2.8e-17, within the limit of 6.7e-17, where
    // fmod would give almost 0.1.
    if (fabs(remainder(settings.dtProtMin, settings.dtMin)) > settings.dtProtMin * kMachineEpsilon)
        LogAfterFlush(instance, VEK_MESSAGE_WARNING, kLabelWarning,
                      "\nWarning: dtProtMin is not a multiple of dtMin!\nThe solver will adjust dtProtMin "
                      "automatically.\n\n");
    // The grid is kept in whole ticks of dtMin, so repeated steps add no rounding error. With
    // dtProtMin 0.01, dtMin 0.001 and tStart 0, gridStep is 10 ticks and the first grid output is
    // due at 0.01, one step after the start.
    VEK_big_uint_from_real(&instance->gridStep, settings.dtProtMin, settings.dtMin);
    VEK_big_int_from_real(&instance->gridNext, settings.tStart, settings.dtMin);
    VEK_big_int_add_uint(&instance->gridNext, &instance->gridStep);
    instance->tOutput = VEK_big_int_to_real(&instance->gridNext, settings.dtMin);
}

} // namespace

namespace vek {

// Computes the outputs at the current time and passes them to the hook. The hook must be set;
// SaveOutputsAt and ConsistentStart check that before the call. When the outputs fail it returns 1
// without calling the hook and with messages still on.
int32_t OutputsToHook(SolverInstance* instance) {
    RuntimeRecord& runtime = instance->sd.runtime;
    instance->tOutput = instance->t;
    runtime.messagesEnabled = 1;
    if (Computing(instance, instance->modelFunctions->outputs) > 0) return 1;
    runtime.messagesEnabled = 0;
    instance->hooks.afterOutputs(instance);
    return 0;
}

int32_t SaveOutputsAt(SolverInstance* instance, int32_t mask) {
    // Nothing to save counts as success, so a caller sees a nonzero result only when the outputs
    // fail.
    if (!instance->hooks.afterOutputs || !MaskHas(instance, mask)) return 0;
    return OutputsToHook(instance);
}

} // namespace vek

extern "C" {

// Starts an instance from nothing: first the counters, flags and variables are reset, then the
// model computes start values and initial states, then tolerances and bounds are read from them.
// Needs the settings filled in. RunInitializationSection and ConsistentStart build on what it
// leaves behind.
int32_t EnterInitialization(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    SimulationSettings& settings = instance->settings;
    const int32_t n = StateCount(instance);
    // The stop time, when there is one, counts as one more sample counter.
    instance->sampleCounterCount = sd.size.isv + (settings.stopTimeDefined ? 1 : 0);
    instance->result = VEK_RESULT_OK;
    instance->phase = VEK_PHASE_ENTER_INITIALIZATION;
    instance->relTol = settings.relTol;
    instance->absTol = settings.absTol;
    instance->t = sd.time = settings.tStart;
    instance->nextEventIsStop = 0;
    ResetModelVariables(sd);
    ResetZeroFunctions(&sd);
    ResetHistoryBuffers(sd.historyBuffers, sd.size.historyBuffers);
    AssertStateTableReset(&runtime.assertStates);
    if (sd.pairPermutations)
        ResetBlockPermutations(sd.pairPermutations, instance->modelFunctions->pairTable, sd.size.pairTableEntries);
    // Must come before SetBlockOptions below, which hands blockTol on to the blocks.
    ReduceBlockTolerance(instance);
    instance->sampleHit = instance->stopPending = 0;
    StartEventModeFlags(runtime);
    sd.hysteresisActive = 0;
    if (sd.blocks) {
        SetBlockOptions(sd.size.blocks, sd.blocks, settings.blockTol, settings.blockLinSolv, settings.ignoreMinMax);
        ResetBlockRelations(sd.size.blocks, sd.blocks, instance->modelFunctions->blockInfo);
    }
    runtime.assertOn = settings.assertOn;
    runtime.assertTraceOn = settings.assertTraceOn;
    runtime.homotopyPhase = 0;
    runtime.assertsActive = 0;
    runtime.eventRequested = 0;
    sd.homotopyStartFlag = 0;
    // y may point at storage that is not its own from an earlier run. It is set back first,
    // because sd.x takes its address from y and the zeros are then written through sd.x.
    NV_DATA_S(instance->y) = instance->yOwnData;
    sd.x.raw = NV_DATA_S(instance->y);
    sd.xdot.raw = sd.xdotOwn = NV_DATA_S(instance->ydot);
    std::fill_n(sd.x.raw, n, 0.0);
    std::fill_n(sd.xdot.raw, n, 0.0);
    ResetSolverStatistics(&instance->statistics, sd.size.states);
    // The target is zeroSigns while the model computes start values and goes back to zeroSignsPre
    // afterwards. RunInitializationSection and ConsistentStart switch it the same way around their
    // evaluations.
    sd.zeroSignsTarget.raw = sd.zeroSigns;
    instance->statistics.smallestStep = settings.dtMin;
    if (BeforeEvaluationFails(instance, settings.tStart)) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_HOOK_FAILED;
    }
    const ModelFunctionTable& model = *instance->modelFunctions;
    // The order matters: later calls may use what earlier ones computed. Only the result of the
    // last call, for the initial states, decides about failure.
    StartValuesCall(instance, model.startValues);
    StartValuesCall(instance, model.startValuesHook1);
    StartValuesCall(instance, model.startValuesHook2);
    const int32_t r = StartValuesCall(instance, model.initialStates);
    sd.zeroSignsTarget.raw = sd.zeroSignsPre;
    // Set before r is looked at, so it is up even when the initial states failed.
    runtime.externalObjectsBuilt = 1;
    // Tolerances may come from model variables, so this has to follow the start values.
    SetAbsoluteTolerances(instance);
    if (settings.ignoreMinMax == 0) BuildStateBounds(&sd, model.stateInfo, sd.size.stateInfos, instance->absTol);
    if (r > 0) {
        DriverError(instance, "Initialization of model failed.");
        return instance->result = VEK_RESULT_INITIALIZATION_FAILED;
    }
    FlushMessageRing(&runtime);
    // A stop asked for by the model while it computed its start values is not an error; it is
    // passed on with its own result code.
    if (runtime.stopRequested == 1) {
        instance->stopPending = 1;
        return instance->result = VEK_RESULT_MODEL_STOP;
    }
    return VEK_RESULT_OK;
}

int32_t RunInitializationSection(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const ModelSizes& sizes = sd.size;
    instance->phase = VEK_PHASE_INITIALIZATION_SECTION;
    // The homotopy is the fallback when the section fails; its work lives for this call only.
    HomotopyWork work{};
    HomotopyOptions options{};
    // A negative index means the model has no homotopy. If its set-up fails, the section still
    // runs, only without a fallback. The index is the homotopy parameter's place among the kept
    // reals, and the kept count is the end of that range.
    const bool homotopy = sizes.homotopyIndex >= 0 &&
                          InitHomotopy(&sd, &work, &options, sizes.homotopyIndex, sizes.homotopyKept,
                                       sizes.homotopySize, instance->settings.absTol, instance->settings.relTol) == 0;
    sd.zeroSignsTarget.raw = sd.zeroSigns;
    SyncZeroSigns(&sd);
    if (BeforeEvaluationFails(instance, instance->settings.tStart)) {
        // From InitHomotopy on, each way out has to release the work, including this early one.
        if (homotopy) FreeHomotopy(&sd, &work);
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_HOOK_FAILED;
    }
    // Taken before the section runs, because the section may change these reals and the homotopy
    // needs the values from before.
    if (homotopy) CopyRealRange(sd.homotopyVariables.raw, work.savedReals, 0, sizes.homotopyKept);
    runtime.assertsActive = runtime.assertOn;
    runtime.inInitializationSection = 1;
    int32_t r = Computing(instance, instance->modelFunctions->initializationSection);
    runtime.inInitializationSection = 0;
    sd.zeroSignsTarget.raw = sd.zeroSignsPre;
    // The homotopy must start as if the section had not run: its messages are cleared, a stop it
    // asked for is withdrawn and the discrete values go back to the pre ones. The new result
    // replaces the old, so the instance fails only if the homotopy fails too.
    if (r > 0 && homotopy) {
        ClearMessageRing(&runtime);
        runtime.stopRequested = 0;
        RestoreDiscreteFromPre(&sd, sd.discreteIntsPre.raw, sd.discreteRealsPre, sd.discreteStringsPre);
        r = SolveHomotopy(&sd, &work, &options, &instance->modelFunctions);
    }
    // Also clears the context's pointers to the work, which lives on this function's stack and in
    // arrays freed here.
    if (homotopy) FreeHomotopy(&sd, &work);
    if (r > 0) {
        DriverError(instance, "Computation of consistent initial values failed.");
        instance->result = VEK_RESULT_INITIALIZATION_FAILED;
    }
    return instance->result;
}

int32_t EvaluateResidualsAndOutputs(SolverInstance* instance) { return ResidualsThenOutputs(instance); }

int32_t EvaluateOnScratchDiscreteState(SolverInstance* instance) {
    // The scratch needs a name so that it lives until the evaluation has returned. Its destructor
    // then puts the real discrete state back, whatever the result.
    DiscreteScratch scratch(instance->sd);
    return ResidualsThenOutputs(instance);
}

// Turns the initialized values into a state the integrator can start from: it sets the sample
// clocks, evaluates the residuals once as an initial event, and runs the event iteration if
// anything calls for it. Requires that EnterInitialization ran before; SetupIntegrator follows and
// uses the dtMin and tStop adjusted here.
int32_t ConsistentStart(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    RuntimeRecord& runtime = sd.runtime;
    const SimulationSettings& settings = instance->settings;
    const ModelFunctionTable& model = *instance->modelFunctions;
    instance->relTol = settings.relTol;
    instance->absTol = settings.absTol;
    // Compared now, because CopyDiscreteToPre below makes the two sets equal and the difference
    // would be lost. changed collects the reasons for an event iteration.
    int32_t changed = DiscreteChanged(&sd, settings.absTol, settings.relTol);
    if (runtime.stopRequested == 1) {
        instance->stopPending = 1;
        // A stop does not cut the start short: the event iteration still runs, so the values at
        // the stop are consistent.
        changed = 1;
        instance->result = VEK_RESULT_MODEL_STOP;
    }
    if (runtime.reinitDone) {
        runtime.reinitDone = 0;
        changed = 1;
    }
    Procedure(instance, model.afterInitialization);
    // The clocks may lower dtMin, and a sample on tStart raises sampleHit, which the choice of an
    // event iteration below depends on.
    if (SetUpSampleClocks(instance) < 0) return instance->result;
    if (instance->firstInitDone == 0) {
        instance->firstInitDone = 1;
        if (instance->hooks.afterFirstInitialization) instance->hooks.afterFirstInitialization(instance);
    }
    CopyRealValues(sd.zeroValues.raw, sd.zeroValuesSaved, sd.size.zeroFunctions);
    SyncZeroSigns(&sd);
    // The section's discrete values become the pre values, the reference for later comparisons and
    // the state that the restores below return to.
    CopyDiscreteToPre(&sd);
    Procedure(instance, model.updateMemory);
    AdvanceStepRecords(sd.stepRecords, sd.size.stepRecords);
    if (BeforeEvaluationFails(instance, sd.time)) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_HOOK_FAILED;
    }
    CountStatistic(instance->statistics.modelEvaluations);
    FirstEvaluationFlags(runtime);
    sd.zeroSignsTarget.raw = sd.zeroSigns;
    // Any nonzero result ends the start here, while the outputs and validStep below fail only on
    // positive ones.
    if (Computing(instance, model.residuals) != 0) {
        sd.zeroSignsTarget.raw = sd.zeroSignsPre;
        runtime.firstEvaluation = 0;
        return FirstEvaluationFailed(instance);
    }
    // Committed only after the evaluation succeeded, so a failed one adds nothing to the history.
    CommitHistoryBuffers(sd.historyBuffers, sd.size.historyBuffers);
    sd.zeroSignsTarget.raw = sd.zeroSignsPre;
    CopyRealValues(sd.zeroValues.raw, sd.zeroValuesSaved, sd.size.zeroFunctions);
    SyncZeroSigns(&sd);
    // Saved before the restore below, so the hook sees the discrete values that this evaluation
    // produced.
    if (instance->hooks.afterOutputs && MaskHas(instance, kSaveInitial) && OutputsToHook(instance) > 0) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_FAILED;
    }
    // Drops the discrete changes of the first evaluation. They are settled by the event iteration,
    // which starts from the pre values.
    RestoreDiscreteFromPre(&sd, sd.discreteIntsPre.raw, sd.discreteRealsPre, sd.discreteStringsPre);
    runtime.firstEvaluation = 0;
    runtime.phaseLabel = "residuals";
    runtime.eventMode = 0;
    // Only when nothing has called for an event iteration yet is a second evaluation, outside
    // event mode, spent on finding out whether discrete values would still change. Its own changes
    // are dropped again.
    if (!changed && !runtime.eventRequested && !instance->sampleHit) {
        CountStatistic(instance->statistics.modelEvaluations);
        if (Computing(instance, model.residuals) != 0) return FirstEvaluationFailed(instance);
        changed = DiscreteChanged(&sd, instance->absTol, instance->relTol);
        RestoreDiscreteFromPre(&sd, sd.discreteIntsPre.raw, sd.discreteRealsPre, sd.discreteStringsPre);
    }
    instance->stateEventPending = ZeroCrossingsChanged(&sd);
    if (changed || runtime.eventRequested || instance->sampleHit || instance->stateEventPending) {
        SolverStatistics& statistics = instance->statistics;
        // One iteration can have several causes at once, and each is counted separately.
        if (instance->stateEventPending) CountStatistic(statistics.stateEvents);
        if (instance->sampleHit) CountStatistic(statistics.sampleEvents);
        if (runtime.eventRequested) CountStatistic(statistics.requestedEvents);
        runtime.initialFlag = 1;
        instance->result = EventIteration(instance);
        // The iteration has dealt with these causes, so they are lowered here and do not set off a
        // second event at the first step.
        instance->sampleHit = instance->stateEventPending = 0;
        runtime.eventRequested = 0;
    }
    // Any negative result of the iteration is reported as a failed initialization, whatever its
    // own code was.
    if (instance->result < 0) return instance->result = VEK_RESULT_INITIALIZATION_FAILED;
    runtime.phaseLabel = "validStep";
    if (Computing(instance, model.validStep) > 0) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_FAILED;
    }
    runtime.phaseLabel = "residuals";
    // Memory, history and step records advance only once validStep has accepted the point.
    Procedure(instance, model.updateMemory);
    CommitHistoryBuffers(sd.historyBuffers, sd.size.historyBuffers);
    AdvanceStepRecords(sd.stepRecords, sd.size.stepRecords);
    ReportWarningAssertChanges(&runtime);
    runtime.messagesEnabled = 0;
    const bool stop = runtime.stopRequested == 1;
    if (stop) instance->result = VEK_RESULT_MODEL_STOP;
    // When the model asked to stop, this is the last point of the run, so it is saved under the
    // step-end mask and not the one for a consistent start.
    if (instance->hooks.afterOutputs && MaskHas(instance, stop ? kSaveStepEnd : kSaveConsistentStart) &&
        OutputsToHook(instance) > 0) {
        FlushMessageRing(&runtime);
        return instance->result = VEK_RESULT_FAILED;
    }
    if (instance->hooks.afterEventIteration) instance->hooks.afterEventIteration(instance);
    FlushMessageRing(&runtime);
    return instance->result;
}

void* CreateIntegratorMemory(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    const SimulationSettings& settings = instance->settings;
    // Mode 1 takes the stiff method, BDF with Newton iteration; any other value takes Adams with
    // functional iteration. The holder frees the memory on each early return below.
    IntegratorMemory memory{settings.mode == 1 ? CVodeCreate(CV_BDF, CV_NEWTON, settings.maxOrder)
                                               : CVodeCreate(CV_ADAMS, CV_FUNCTIONAL, settings.maxOrder)};
    void* cvode = memory.cvode;
    if (!cvode) return nullptr;
    // The integrator's own messages go to the master from its first call on, its failures to set up too.
    CVodeSetErrHandlerFn(cvode, ErrorHandlerFunction, instance);
    // CV_SV means one absolute tolerance for each state, so absTolVector must already be filled,
    // which EnterInitialization does.
    if (CVodeMalloc(cvode, RhsFunction, settings.tStart, instance->y, CV_SV, instance->relTol,
                    instance->absTolVector) != CV_SUCCESS ||
        !InstallLinearSolver(instance, cvode, StateCount(instance)))
        return nullptr;
    // Without this setting the integrator does not look for zero crossings itself.
    if (settings.zeros == 1) {
        if (CVodeRootInit(cvode, sd.size.zeroFunctions, RootFunction, instance) != CV_SUCCESS) return nullptr;
        CVodeSetRootSigns(cvode, sd.zeroSignsPre);
        CVodeSetRootHysteresis(cvode, settings.hysteresis);
        CVodeSetRootEpsilon(cvode, settings.epsilon);
    }
    // A negative limit turns off CVODE's warnings about steps too small to change t.
    CVodeSetMaxHnilWarns(cvode, -1);
    CVodeSetMaxErrTestFails(cvode, kMaxErrorTestFails);
    CVodeSetUserSerialization(cvode, EmptyUserBlock, EmptyUserBlock, EmptyUserBlockSize, instance);
    // Takes the memory out of the holder, whose destructor would otherwise free what is being
    // returned.
    return memory.Release();
}

int32_t SetupIntegrator(SolverInstance* instance) {
    ModelContext& sd = instance->sd;
    SimulationSettings& settings = instance->settings;
    instance->phase = VEK_PHASE_INTEGRATOR_SETUP;
    // A repeated set-up starts with fresh memory, and the old one is released first.
    if (instance->cvodeMem) CVodeFree(&instance->cvodeMem);
    // CVodeMalloc takes its first state from y, so y must point to the instance's own data by
    // then.
    NV_DATA_S(instance->y) = instance->yOwnData;
    if (settings.parJac != 0) {
        DriverWarning(instance, "%s", "The Jacobian will not be computed in parallel because OpenMP is not available.");
        // Cleared so that a repeated set-up does not warn again.
        settings.parJac = 0;
    }
    instance->cvodeMem = CreateIntegratorMemory(instance);
    void* cvode = instance->cvodeMem;
    if (!cvode) {
        DriverError(instance, "The integrator memory could not be created.");
        return instance->result = VEK_RESULT_FAILED;
    }
    sd.runtime.initialFlag = 0;
    if (settings.limitdtMin > 0) CVodeSetMinStep(cvode, settings.dtMin);
    CVodeSetMaxStep(cvode, settings.dtMax);
    // The callbacks reach the instance through this pointer, so it must be set before the first
    // step.
    CVodeSetFdata(cvode, instance);
    CVodeSetErrHandlerFn(cvode, ErrorHandlerFunction, instance);
    instance->phase = VEK_PHASE_STEPPING;
    // Event times are counted in ticks of dtMin from tStart. The horizon is the distance to the
    // stop time, or the largest count when there is none.
    VEK_big_int_from_real(&instance->tickEvent, settings.tStart, settings.dtMin);
    if (settings.stopTimeDefined && settings.tStop - settings.tStart >= 0.0)
        VEK_big_uint_from_real(&instance->tickHorizon, settings.tStop - settings.tStart, settings.dtMin);
    else
        VEK_big_uint_set_max(&instance->tickHorizon);
    // Must come before the stop time is set, which takes the time of the next event from the
    // instance.
    NextTimeEvent(instance);
    // CVODE does not step past its stop time, so the integrator lands on the event and does not
    // need to interpolate back to it.
    CVodeSetStopTime(cvode, instance->tNextEvent);
    CVodeSetInitStep(cvode, settings.dtMin);
    instance->tOutput = settings.tStart;
    // Cleared first, so that no grid from an earlier set-up remains when equidistant saving is
    // off.
    VEK_big_int_zero(&instance->gridNext);
    VEK_big_uint_zero(&instance->gridStep);
    if (MaskHas(instance, kSaveEquidistant)) SetUpOutputGrid(instance);
    FlushMessageRing(&sd.runtime);
    return VEK_RESULT_OK;
}

} // extern "C"
