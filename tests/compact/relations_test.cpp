// The rules that turn indicator values into relation values, on the one indicator of the event probe.
#include <gtest/gtest.h>

#include <limits>

#include "event_search.h"

namespace {

struct Bookkeeping {
    std::int64_t values[5] = {};  // relation, previous, edge mode, relation index, sign mode
    double vector[26] = {};
    RelationBlocks blocks() { return relationBlocks(values); }

    int update(double z) {
        const RelationBlocks r = blocks();
        return relationsFromIndicators(&z, vector, r.relation, r.previousRelation, r.relationIndex, r.edgeMode,
                                       r.signMode);
    }
};

constexpr int kRelationReal = 3;

}  // namespace

TEST(Relations, ARelationRealSwitchesOnlyWhenTheIndicatorHasPassedZero) {
    Bookkeeping b;
    b.values[3] = kRelationReal;
    b.vector[kRelationReal] = 1.0;
    for (double zero : {0.0, -0.0}) {
        EXPECT_EQ(b.update(zero), 0);
        EXPECT_EQ(b.values[0], 1);
    }
    EXPECT_EQ(b.update(-1e-300), 1);
    EXPECT_EQ(b.values[0], 0);
    EXPECT_EQ(b.values[1], 1);
    b.vector[kRelationReal] = 0.0;
    EXPECT_EQ(b.update(0.0), 0);
    EXPECT_EQ(b.values[0], 0);
    EXPECT_EQ(b.update(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(b.update(2.0), 1);
    EXPECT_EQ(b.values[0], 1);
}

TEST(Relations, EdgeModeRisesWithAnEventAndFallsSilently) {
    Bookkeeping b;
    b.values[2] = 1;
    EXPECT_EQ(b.update(1.0), 1);
    EXPECT_EQ(b.values[0], 1);
    b.values[1] = 1;  // the event iteration took the change
    EXPECT_EQ(b.update(-1.0), 0);
    EXPECT_EQ(b.values[0], 0);
    EXPECT_EQ(b.values[1], 0);
    EXPECT_EQ(b.update(1.0), 1);
}

TEST(Relations, SignModeAndInvalidConfigurations) {
    Bookkeeping b;
    b.values[4] = 1;
    EXPECT_EQ(b.update(-1.0), 1);
    EXPECT_EQ(b.values[0], 0);
    b.values[4] = 0;
    EXPECT_EQ(b.update(1.0), -1);
    // A relation index beyond the vector is refused, never read.
    b.values[3] = 26;
    EXPECT_EQ(b.update(1.0), -1);
    b.values[3] = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(b.update(1.0), -1);
}

TEST(Relations, InitialRelationsFromTheSignsAndTheRelationReal) {
    Bookkeeping b;
    const RelationBlocks r = b.blocks();
    const double* x = b.vector + 1;
    struct Case {
        double z;
        std::int64_t index, edge;
        double real;
        std::int64_t expected;
    };
    for (const Case& c : {Case{2, 0, 0, 0, 1}, Case{-2, kRelationReal, 0, 1, 0}, Case{0, kRelationReal, 0, 1, 1},
                          Case{-0.0, kRelationReal, 0, 0.5, 0}, Case{0, 0, 1, 0, 0}, Case{0, 0, 0, 0, 1},
                          Case{0, 1000, 0, 1, 0}}) {
        r.relationIndex[0] = c.index;
        r.edgeMode[0] = c.edge;
        b.vector[kRelationReal] = c.real;
        initialRelations(&c.z, x, r.relation, r.relationIndex, r.edgeMode);
        EXPECT_EQ(r.relation[0], c.expected) << c.z << " " << c.index << " " << c.edge;
    }
}
