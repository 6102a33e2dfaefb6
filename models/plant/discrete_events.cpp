// The plant's discrete events: a changed relation flips its stored value; every pass of the event iteration
// assigns the table ids while the initial event is armed and checks that all of them are whole numbers.
#include <cmath>

#include "model_hooks.h"
#include "table_blocks.h"

using plant::at;

namespace {

constexpr double kArmed = 1.0;
constexpr double kDone = 0.0;

void flip(double& relation) { relation = 1 - relation; }

// Whole numbers pass; so do the infinities. Odd values between 2^52 and 2^53 fail, since v + 0.5 rounds
// to the even neighbour. The initial event's check rests on this one rounding test, so it stays as it is.
bool isIntegerValued(double v) { return std::floor(v + 0.5) == v; }

int runPass(double* x) {
    double& flag = x[at(plant::kInitialEventFlag)];
    for (const plant::TableBlock& block : plant::kTableBlocks)
        if (flag == kArmed) x[at(block.valueReference)] = block.table;
    for (const plant::TableBlock& block : plant::kTableBlocks) {
        if (!isIntegerValued(x[at(block.valueReference)])) {
            x[at(plant::kTableIdErrorNumber)] = block.check;
            return 1;
        }
    }
    if (flag == kArmed) flag = kDone;
    return 0;
}

}  // namespace

int handleDiscreteEvent(int kind, double /*t*/, ModelVector xs, ModelVector /*pre*/) {
    double* x = xs.base;
    switch (kind) {
        case plant::kUpperRelationChanged: flip(x[at(plant::kRelationUpperValue)]); return 0;
        case plant::kLowerRelationChanged: flip(x[at(plant::kRelationLowerValue)]); return 0;
        case plant::kEventIterationPass: return runPass(x);
        default: return 0;
    }
}
