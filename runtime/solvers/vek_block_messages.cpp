// The solvers' reports: each formats into a bounded local buffer and goes to the instance's message ring as a
// warning; the fatal ones end the solve.
#include <stdio.h>

#include "vek_block_record.h"

namespace {

// Sizes of the local text buffers, passed to RingWarning as its template argument, so each message
// kind sets its own limit.
constexpr size_t kBorderBuffer = 400;
// Must stay larger than VEK_BLOCK_NAMES_CAPACITY: a joined name list takes up to 1000 characters,
// which leaves about 200 for the fixed text and the numbers around it.
constexpr size_t kProblemBuffer = 1200;
constexpr size_t kBoundBuffer = 500;
constexpr size_t kDampingBuffer = 400;

// Gives an empty string when the names array or the entry is null, so the %s conversions never
// receive a null pointer. The index itself is not checked.
const char* NameOf(const BlockRecord* block, int32_t i) {
    return block->names && block->names[i] ? block->names[i] : "";
}

// The variables a message is about: the joined names for more than one, else the first name.
struct NameList {
    // Zero-filled because JoinBlockNames writes nothing when even the first name does not fit; the
    // text is then an empty string.
    char joined[VEK_BLOCK_NAMES_CAPACITY] = {};
    // Points into joined or at a string the record refers to, so it must not be used after this
    // object or the block's names are gone.
    const char* text;
    NameList(const BlockRecord* block, int32_t count) : text(joined) {
        // A single name is used in place and so is not subject to the capacity limit of the joined
        // list.
        if (count > 1)
            JoinBlockNames(block, joined, count);
        else
            text = NameOf(block, 0);
    }
    // A copy's text would still point into the joined buffer of the object it was copied from.
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
};

// stepCount starts at 0, while messages count from 1: during the first step this gives 1.
int32_t StepNumber(const BlockRecord* block) { return block->stepCount + 1; }

// Shared ending of the fatal reports. Both fields change together: failed records the outcome and
// proceed = 0 stops the iteration.
void EndSolve(BlockRecord* block) {
    block->failed = 1;
    block->proceed = 0;
}

void BlockMsgBorder(BlockRecord* block, RuntimeRecord* runtime, int32_t i) {
    RingWarning<kBorderBuffer>(runtime, "Step %i: %s exceeds a border.", StepNumber(block), NameOf(block, i));
    EndSolve(block);
}

void BlockMsgNoBracket(BlockRecord* block, RuntimeRecord* runtime) {
    RingWarning<kProblemBuffer>(
        runtime,
        "Problem during solving equation for %s.\nAn initial bracket for the root of equation could "
        "not be found.",
        NameOf(block, 0));
    EndSolve(block);
}

// For a system the size of the step is given by stepNorm; a single equation has one component, so
// step[0] is printed with its sign.
void BlockMsgLambdaTooSmall(BlockRecord* block, RuntimeRecord* runtime, int32_t count) {
    const NameList names(block, count);
    if (count > 1)
        RingWarning<kProblemBuffer>(
            runtime,
            "Problem during solving system of equations for %s.\nAfter %i steps lambda is too small "
            "(||S|| = %.17g).",
            names.text, StepNumber(block), block->stepNorm);
    else
        RingWarning<kProblemBuffer>(
            runtime,
            "Problem during solving equation for %s.\nAfter %i steps lambda is too small lambda (S = "
            "%.17g).",
            names.text, StepNumber(block), block->step[0]);
    EndSolve(block);
}

void BlockMsgTooManySteps(BlockRecord* block, RuntimeRecord* runtime, int32_t count) {
    const NameList names(block, count);
    // Prints the limit maxSteps, not the step reached, unlike the other fatal reports that mention
    // steps.
    RingWarning<kProblemBuffer>(runtime, "Problem during solving system of equations for %s.\nMore than %i steps.",
                                names.text, block->maxSteps);
    EndSolve(block);
}

void BlockMsgNotInImage(BlockRecord* block, RuntimeRecord* runtime, int32_t count) {
    const NameList names(block, count);
    if (count > 1)
        RingWarning<kProblemBuffer>(
            runtime,
            "Problem during solving system of equations for %s.\nAfter %i steps residual is not in "
            "the image of the Jacobian.",
            names.text, StepNumber(block));
    else
        RingWarning<kProblemBuffer>(
            runtime,
            "Problem during solving equation for %s.\nAfter %i steps residual is not in the image of "
            "the Jacobian.",
            names.text, StepNumber(block));
    EndSolve(block);
}

// Reports of the pair-table variant; a record without pair arrays has nothing to report.
void BlockMsgBelowMinimum(BlockRecord* block, RuntimeRecord* runtime, int32_t j, int32_t i) {
    if (!block->pairValues) return;
    // Here j selects the value and i the variable that owns the bound and the name. The damped
    // pair reports take their two indices in the opposite order.
    RingWarning<kBoundBuffer>(runtime, "The value %-.17g is below the minimum (%-.17g) of %s.", block->pairValues[j],
                              block->minimum[i], NameOf(block, i));
}

void BlockMsgAboveMaximum(BlockRecord* block, RuntimeRecord* runtime, int32_t j, int32_t i) {
    if (!block->pairValues) return;
    RingWarning<kBoundBuffer>(runtime, "The value %-.17g exceeds the maximum (%-.17g) of %s.", block->pairValues[j],
                              block->maximum[i], NameOf(block, i));
}

// Reports the undamped iterate value - step and the factor that would go half of the way to the
// bound. With value 3, minimum 1 and step 4 the iterate is -1 and the factor 0.5 * 2 / 4 = 0.25,
// which leads to 3 - 0.25 * 4 = 2. The step must not be zero.
void PushBelowMinimumDamped(BlockRecord* block, RuntimeRecord* runtime, int32_t i, double value, double step) {
    RingWarning<kBoundBuffer>(
        runtime, "Step %i: The value %-.17g is below the minimum (%-.17g) of %s (Damping factor: %-.17g).",
        StepNumber(block), value - step, block->minimum[i], NameOf(block, i), 0.5 * (value - block->minimum[i]) / step);
}

// Mirror case: a step over the maximum has a negative sign, as has value - maximum, so the factor
// is positive. Value 3, maximum 5 and step -4 give the iterate 7 and the factor 0.5 * -2 / -4 =
// 0.25.
void PushAboveMaximumDamped(BlockRecord* block, RuntimeRecord* runtime, int32_t i, double value, double step) {
    RingWarning<kBoundBuffer>(
        runtime, "Step %i: The value %-.17g exceeds the maximum (%-.17g) of %s (Damping factor: %-.17g).",
        StepNumber(block), value - step, block->maximum[i], NameOf(block, i), 0.5 * (value - block->maximum[i]) / step);
}

void BlockMsgBelowMinimumDamped(BlockRecord* block, RuntimeRecord* runtime, int32_t i) {
    PushBelowMinimumDamped(block, runtime, i, block->x[i], block->step[i]);
}

// The value comes from pairX and the step has an index of its own: i serves pairX, the bound and
// the name, j only the step.
void BlockMsgBelowMinimumDampedPair(BlockRecord* block, RuntimeRecord* runtime, int32_t i, int32_t j) {
    if (!block->pairX) return;
    PushBelowMinimumDamped(block, runtime, i, block->pairX[i], block->step[j]);
}

void BlockMsgAboveMaximumDamped(BlockRecord* block, RuntimeRecord* runtime, int32_t i) {
    PushAboveMaximumDamped(block, runtime, i, block->x[i], block->step[i]);
}

void BlockMsgAboveMaximumDampedPair(BlockRecord* block, RuntimeRecord* runtime, int32_t i, int32_t j) {
    if (!block->pairX) return;
    PushAboveMaximumDamped(block, runtime, i, block->pairX[i], block->step[j]);
}

// Only reports: boundDamping must already hold the reduced factor when this is called.
void BlockMsgDampingReduced(BlockRecord* block, RuntimeRecord* runtime, int32_t i) {
    RingWarning<kDampingBuffer>(runtime, "Step %i: Reducing the damping factor to %-.17g because of %s.",
                                StepNumber(block), block->boundDamping, NameOf(block, i));
}

// Unlike BlockMsgNotInImage this does not call EndSolve, so failed and proceed keep their values
// and the caller decides how to go on. A null runtime prints equation 0.
void BlockMsgInconsistent(BlockRecord* block, RuntimeRecord* runtime, uint32_t rows, uint32_t columns, int32_t count) {
    char names[VEK_BLOCK_NAMES_CAPACITY] = {};
    JoinBlockNames(block, names, count);
    RingWarning<kProblemBuffer>(
        runtime,
        "Problem during solving system of equations for %s.\nStep %i: Residual is not in the image of "
        "the %u*%u-Jacobian: Equation %i",
        names, StepNumber(block), rows, columns, runtime ? runtime->linearSolverReport : 0);
}

// Stores the pointer without copying the text, so the label must live as long as phaseLabel may be
// read.
void SetPhaseLabel(RuntimeRecord* runtime, const char* label) {
    if (runtime) runtime->phaseLabel = label;
}

}  // namespace

// The initialisers are positional and must follow the member order of BlockMessageTable. Several
// members share a signature, so swapping two of them, such as the border and bound reports that
// take one index, would still compile. The functions above have internal linkage and are reached
// from other sources through this table.
extern "C" const BlockMessageTable vekBlockMessages = {
    BlockMsgBorder,          BlockMsgNoBracket,          BlockMsgLambdaTooSmall,         BlockMsgTooManySteps, BlockMsgNotInImage,
    BlockMsgBelowMinimum,    BlockMsgBelowMinimumDamped, BlockMsgBelowMinimumDampedPair, BlockMsgAboveMaximum, BlockMsgAboveMaximumDamped,
    BlockMsgAboveMaximumDampedPair, BlockMsgDampingReduced, BlockMsgInconsistent,        SetPhaseLabel,
};
