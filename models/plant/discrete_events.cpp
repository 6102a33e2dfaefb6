// The plant's discrete events: a changed relation flips its stored value; every pass of the event iteration
// assigns the table ids while the initial event is armed and checks that all of them are whole numbers.

#include "model_hooks.h"
#include "table_blocks.h"
#include "table_lookup.h"

namespace {

constexpr double kArmed = 1.0;
constexpr double kDone = 0.0;

void flip(double& relation) { relation = 1 - relation; }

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
