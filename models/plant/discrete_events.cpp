// The plant's discrete events: a changed relation flips its stored value; every pass of the event iteration
// assigns the table ids while the initial event is armed and checks that all of them are whole numbers.
#include <cmath>

#include "model_hooks.h"
#include "table_blocks.h"

namespace {

constexpr double kArmed = 1.0;
constexpr double kDone = 0.0;

void flip(double& relation) { relation = 1 - relation; }

// Whole numbers pass; so do the infinities. Odd values between 2^52 and 2^53 fail, since v + 0.5 rounds
// to the even neighbour. The initial event's check rests on this one rounding test, so it stays as it is.
bool isIntegerValued(double v) { return std::floor(v + 0.5) == v; }

int runPass(ModelVector x) {
    double& flag = x[plant::kInitialEventFlag];
    for (const plant::TableBlock& block : plant::kTableBlocks)
        if (flag == kArmed) x[block.tableId()] = block.table;
    for (const plant::TableBlock& block : plant::kTableBlocks) {
        if (!isIntegerValued(x[block.tableId()])) {
            x[plant::kTableIdErrorNumber] = block.check;
            return 1;
        }
    }
    if (flag == kArmed) flag = kDone;
    return 0;
}

}  // namespace

int handleDiscreteEvent(int kind, double /*t*/, ModelVector x, ModelVector /*pre*/) {
    switch (kind) {
        case plant::kUpperRelationChanged: flip(x[plant::kRelationUpperValue]); return 0;
        case plant::kLowerRelationChanged: flip(x[plant::kRelationLowerValue]); return 0;
        case plant::kEventIterationPass: return runPass(x);
        default: return 0;
    }
}
