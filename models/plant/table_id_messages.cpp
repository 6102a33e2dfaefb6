// The termination text that names a table id found not to be a whole number, by its check number.
#include <cstdio>

#include "model_hooks.h"
#include "simulation_status.h"
#include "table_blocks.h"

namespace {

constexpr int kTextCapacity = 256;

constexpr int longestName() {
    int longest = 0;
    for (const plant::TableBlock& block : plant::kTableBlocks) {
        int length = 0;
        while (block.name[length] != '\0') ++length;
        if (length > longest) longest = length;
    }
    return longest;
}
static_assert(longestName() + 64 < kTextCapacity, "every text fits whole");

}  // namespace

void tableIdErrorMessage(double t, ModelVector /*x*/, int number) {
    if (number < 1 || number > plant::kTableIdCount) return;
    const plant::TableBlock& block = plant::kTableBlocks[plant::kBlockByCheck[number - 1]];
    char text[kTextCapacity];
    std::snprintf(text, sizeof text, "variable `%s`(t) must be integer valued", block.name);
    reportTermination(t, 1, text);
}
