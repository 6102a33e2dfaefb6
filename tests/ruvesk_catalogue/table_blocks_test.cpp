// The catalogue against the plant's table blocks: every table is read by a block of its own kind, and the
// force tables that the blocks call Ka, Kr and Kt have the symmetry of that force.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "catalogue_view.h"
#include "table_blocks.h"

namespace catalogue_test {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(RuveskCatalogueBlocks, EveryTableServesBlocksOfItsKind) {
    std::set<int> assigned;
    for (const plant::TableBlock& block : plant::kTableBlocks) {
        SCOPED_TRACE(block.name);
        const std::string name = block.name;
        const View v = view(block.table);
        assigned.insert(block.table);
        const bool oneInput = endsWith(name, "combiTable1Ds1.tableID") || endsWith(name, "combiTable1Ds2.tableID") ||
                              name.find("combiTable1D_K") != std::string::npos;
        EXPECT_EQ(v.columns == 2, oneInput);
        if (name.find("combiTable1D_K") == std::string::npos) continue;
        ASSERT_EQ(v.rows, 33);
        const double first = v.y(0), last = v.y(v.rows - 1);
        if (endsWith(name, "combiTable1D_Kr.tableID")) {
            EXPECT_EQ(first, last);
            EXPECT_GE(last, 0.0);
        } else {
            EXPECT_EQ(first, -last);
        }
    }
    EXPECT_EQ(assigned.size(), 215u);
}

}  // namespace
}  // namespace catalogue_test
