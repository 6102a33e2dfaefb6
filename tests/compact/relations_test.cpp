// The rules that turn indicator values into relation values, on the one indicator of the event probe.
#include <gtest/gtest.h>

#include <limits>

#include "event_search.h"
#include "library_dimensions.h"

using namespace event_probe;

namespace {

// The relation index that names the probe's relation Real, as the bookkeeping stores it.
constexpr std::int64_t kRelationReal = positions::Index(kRelation);

// One indicator's bookkeeping, zeroed at the start so that no mode or relation index is
// configured. The values array has to stay declared before r, whose initializer uses it.
struct Bookkeeping {
    std::int64_t values[kDimensions.nIntegers()] = {};
    double reals[kDimensions.nReal] = {};
    RelationBlocks r = relationBlocks(values);

    double& real(RealReference at) { return RealVector{reals}[at]; }

    // Runs one update with z as the single indicator. As the tests below show, 1 reports an event,
    // 0 none, and -1 a configuration that is refused.
    int update(double z) { return relationsFromIndicators(IndicatorVector{&z}, RealVector{reals}, r); }
};

}  // namespace

TEST(Relations, ARelationRealSwitchesOnlyWhenTheIndicatorHasPassedZero) {
    Bookkeeping b;
    b.r.relationIndex[kCrossing] = kRelationReal;
    b.real(kRelation) = 1.0;
    // At exactly zero, with either sign, the relation keeps the value held in the relation Real.
    for (double zero : {0.0, -0.0}) {
        EXPECT_EQ(b.update(zero), 0);
        EXPECT_EQ(b.r.relation[kCrossing], 1);
    }
    // However small, a value below zero counts as passed. The old value 1 moves to
    // previousRelation, so the change stays visible.
    EXPECT_EQ(b.update(-1e-300), 1);
    EXPECT_EQ(b.r.relation[kCrossing], 0);
    EXPECT_EQ(b.r.previousRelation[kCrossing], 1);
    // The test sets the relation Real itself. From 0, neither zero nor NaN may switch the
    // relation, as neither is above zero; 2.0 does.
    b.real(kRelation) = 0.0;
    EXPECT_EQ(b.update(0.0), 0);
    EXPECT_EQ(b.r.relation[kCrossing], 0);
    EXPECT_EQ(b.update(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(b.update(2.0), 1);
    EXPECT_EQ(b.r.relation[kCrossing], 1);
}

TEST(Relations, EdgeModeRisesWithAnEventAndFallsSilently) {
    Bookkeeping b;
    b.r.edgeMode[kCrossing] = 1;
    EXPECT_EQ(b.update(1.0), 1);
    EXPECT_EQ(b.r.relation[kCrossing], 1);
    b.r.previousRelation[kCrossing] = 1;  // the event iteration took the change
    // Falling reports no event, so it clears previousRelation along with relation. That is what
    // lets the next rise to 1.0 count as an event again.
    EXPECT_EQ(b.update(-1.0), 0);
    EXPECT_EQ(b.r.relation[kCrossing], 0);
    EXPECT_EQ(b.r.previousRelation[kCrossing], 0);
    EXPECT_EQ(b.update(1.0), 1);
}

TEST(Relations, SignModeAndInvalidConfigurations) {
    Bookkeeping b;
    b.r.signMode[kCrossing] = 1;
    EXPECT_EQ(b.update(-1.0), 1);
    EXPECT_EQ(b.r.relation[kCrossing], 0);
    b.r.signMode[kCrossing] = 0;
    // With sign mode off, edge mode off and relation index 0, nothing says how to judge the
    // indicator, so the update returns -1.
    EXPECT_EQ(b.update(1.0), -1);
    // A relation index beyond the vector is refused, never read.
    b.r.relationIndex[kCrossing] = kDimensions.nReal;
    EXPECT_EQ(b.update(1.0), -1);
    // The largest index must be refused as well; a bounds check that added to it would overflow.
    b.r.relationIndex[kCrossing] = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(b.update(1.0), -1);
}

TEST(Relations, InitialRelationsFromTheSignsAndTheRelationReal) {
    Bookkeeping b;
    // The model vector begins at kFirstVariable, whereas update() passes the Reals from their
    // beginning.
    const ModelVector x{&b.real(kFirstVariable)};
    struct Case {
        double z;
        std::int64_t index, edge;
        double real;
        std::int64_t expected;
    };
    // Fields are z, index, edge, real, expected. A nonzero z decides by its sign, so -2 gives 0
    // although the Real is 1. At zero the Real decides: 1 gives 1, but 0.5 gives 0. Without an
    // index, zero gives 0 in edge mode and 1 otherwise. Index 1000 gives 0 even though the
    // relation Real is 1.
    for (const Case& c : {Case{2, 0, 0, 0, 1}, Case{-2, kRelationReal, 0, 1, 0}, Case{0, kRelationReal, 0, 1, 1},
                          Case{-0.0, kRelationReal, 0, 0.5, 0}, Case{0, 0, 1, 0, 0}, Case{0, 0, 0, 0, 1},
                          Case{0, 1000, 0, 1, 0}}) {
        b.r.relationIndex[kCrossing] = c.index;
        b.r.edgeMode[kCrossing] = c.edge;
        b.real(kRelation) = c.real;
        double z = c.z;
        initialRelations(IndicatorVector{&z}, x, b.r);
        EXPECT_EQ(b.r.relation[kCrossing], c.expected) << c.z << " " << c.index << " " << c.edge;
    }
}
