// The 265 table blocks: the library's table against two independent listings, and the check numbers
// against the byte order of the full names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "plant_variables.h"
#include "table_block_references.h"
#include "value_references.h"

using reference::Block;

namespace {

// Checks the library's table of blocks and its variable table for consistency. The library's rows
// are brought into the form of the reference listings, with full names cut down to paths, and then
// compared position by position, which needs every list in ascending value reference order.
// Further tests derive the check numbers from the sorted names, count how many blocks read each
// table, and verify derived names and causalities. All of it works on constant tables, so no
// instance is created.
std::vector<Block> libraryBlocks() {
    std::vector<Block> blocks;
    const std::string prefix = reference::kInstancePath;
    const std::string suffix = ".tableID";
    for (const plant::TableBlock& b : plant::kTableBlocks) {
        std::string path = plant::kRealVariables[b.valueReference].name;
        // The name is reached in two ways, through the value reference and from the block row
        // itself. A row that points at the wrong variable fails here.
        EXPECT_EQ(path, b.name);
        EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
        EXPECT_TRUE(path.ends_with(suffix)) << path;
        // Leaves the part between instance path and suffix, for example clutch1.combiTable1Ds1.
        path = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        blocks.push_back({b.valueReference, b.table, b.check, path});
    }
    return blocks;
}

// Counts the difference in length plus every position that differs, and reports each one. A block
// missing in the middle shifts all later ones, so one omission can yield many mismatches. The
// sizes are cast to int because an unsigned difference would wrap.
int mismatches(const std::vector<Block>& expected, const std::vector<Block>& actual) {
    int count = std::abs(int(expected.size()) - int(actual.size()));
    for (size_t k = 0; k < std::min(expected.size(), actual.size()); ++k) {
        EXPECT_EQ(expected[k], actual[k]) << "value reference " << expected[k].valueReference << ": "
                                          << expected[k].path << " vs " << actual[k].path;
        if (!(expected[k] == actual[k])) ++count;
    }
    return count;
}

}  // namespace

TEST(RuveskTableBlocks, TheLibraryTableMatchesBothListings) {
    const std::vector<Block> byIndex = reference::byValueReference();
    const std::vector<Block> byCheck = reference::byCheckNumber();
    ASSERT_EQ(byIndex.size(), 265u);
    ASSERT_EQ(byCheck.size(), 265u);
    EXPECT_EQ(mismatches(byIndex, byCheck), 0);
    EXPECT_EQ(mismatches(byIndex, libraryBlocks()), 0);
}

TEST(RuveskTableBlocks, CheckNumbersAreTheByteOrderOfTheFullNames) {
    std::vector<std::string> names;
    for (const plant::TableBlock& b : plant::kTableBlocks) names.push_back(b.name);
    std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
    int wrongRank = 0;
    for (const plant::TableBlock& b : plant::kTableBlocks) {
        const auto at = std::lower_bound(names.begin(), names.end(), std::string(b.name));
        // Check numbers count from 1. Stirring3DCL1.combiTable1Ds2 comes first because upper-case
        // letters sort before lower-case ones in byte order.
        const int rank = int(at - names.begin()) + 1;
        EXPECT_EQ(rank, b.check) << b.name;
        wrongRank += rank != b.check;
    }
    EXPECT_EQ(wrongRank, 0);
    // Equal names would share one lower_bound position and so one rank, hence the separate check.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 265u) << "names are unique";
}

TEST(RuveskTableBlocks, EveryTableIsReadAndSixAreShared) {
    // Index 0 stays unused, as tables count from 1 to 215; at() throws for a number beyond that.
    std::vector<int> readers(216, 0);
    for (const plant::TableBlock& b : plant::kTableBlocks) ++readers.at(b.table);
    for (int table = 1; table <= 215; ++table) EXPECT_GE(readers[table], 1) << table;
    // These six tables account for 39 + 3 + 2 + 2 + 2 + 8 = 56 blocks. The other 209 tables with
    // one reader each make up the 265.
    EXPECT_EQ(readers[1], 39);
    EXPECT_EQ(readers[2], 3);
    EXPECT_EQ(readers[3], 2);
    EXPECT_EQ(readers[8], 2);
    EXPECT_EQ(readers[9], 2);
    EXPECT_EQ(readers[64], 8);
}

TEST(RuveskVariableTable, NamesAreUniqueAndDerivedNamesFollowTheirVariables) {
    std::set<std::string> names;
    // Real and integer names go into one set, so a name used in both tables also lowers the count.
    for (const RealVariable& v : plant::kRealVariables) names.insert(v.name);
    for (const IntegerVariable& v : plant::kIntegerVariables) names.insert(v.name);
    EXPECT_EQ(names.size(), size_t(plant::kRealCount + plant::kIntegerCount));
    for (const RealReference state : fromTo(plant::kFirstState, plant::kLastState)) {
        const RealVariable& der = plant::realRow(plant::derivativeOf(state));
        EXPECT_EQ(der.derivativeOf, state);
        EXPECT_EQ(std::string(der.name), "der(" + std::string(plant::realRow(state).name) + ")");
    }
    for (const RealReference r : fromTo(plant::kFirstState, plant::kLastEvaluated))
        EXPECT_EQ(std::string(plant::realRow(plant::preValueOf(r)).name), "pre(" + std::string(plant::realRow(r).name) + ")");
}

TEST(RuveskVariableTable, KindsOfVariable) {
    auto count = [](Causality c) {
        return std::count_if(plant::kRealVariables.begin(), plant::kRealVariables.end(),
                             [c](const RealVariable& v) { return v.causality == c; });
    };
    // The totals cover the whole table and the loops below cover the ranges; together they catch a
    // variable of the right kind in the wrong place.
    EXPECT_EQ(count(Causality::Input), 16);
    EXPECT_EQ(count(Causality::Output), 17);
    EXPECT_EQ(count(Causality::Parameter), 4);
    EXPECT_EQ(count(Causality::Independent), 1);
    for (const RealReference r : fromTo(plant::kFirstInput, plant::kLastInput))
        EXPECT_EQ(plant::realRow(r).causality, Causality::Input) << r;
    for (const RealReference r : fromTo(plant::kFirstOutput, plant::kLastOutput))
        EXPECT_EQ(plant::realRow(r).causality, Causality::Output) << r;
    for (int k = 0; k < plant::kParameterCount; ++k) {
        const RealReference r = positions::Member(plant::kFirstViscosityNode, k);
        EXPECT_EQ(plant::realRow(r).causality, Causality::Parameter) << r;
        EXPECT_EQ(plant::realRow(r).variability, Variability::Fixed) << r;
    }
}
