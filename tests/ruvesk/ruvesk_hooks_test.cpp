// The plant's hooks called directly on full variable vectors: start values, relations and zero crossings,
// the discrete events and the table-id texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cosim_instance.h"
#include "model_hooks.h"
#include "plant_layout.h"
#include "plant_names.h"
#include "simulation_status.h"
#include "value_references.h"

using namespace plant;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A sentinel left in place proves that a hook did not write the entry, and a changed one that it
// did; neither value is among the results the tests below expect.
constexpr std::int64_t kUntouched = -77;
constexpr double kSentinel = -4321.5;

const std::string kPrefix = "variable `Main.TransMission.dct_ds.ruv_esk.";
const std::string kSuffix = ".tableID`(t) must be integer valued";

// One instance's vectors, every entry at a sentinel.
struct Plant {
    // The instance keeps raw pointers into these two vectors, so they must not be resized once the
    // constructor has run. Returning a Plant by value is fine, because a moved vector hands over
    // its heap buffer and the pointers still fit. The unique_ptr member rules out copies, which
    // would otherwise share one instance.
    std::vector<double> reals = std::vector<double>(kRealCount, kSentinel);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(kIntegerCount, kUntouched);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    Plant() {
        instance->reals = reals.data();
        instance->integers = integers.data();
    }
    RealVector vector() { return {reals.data()}; }
    ModelVector x() { return {&vector()[kFirstState]}; }
    double& operator[](RealReference r) { return vector()[r]; }
    // The hook receives the state view and the pre-value view of the same vector, at time 0.0. Its
    // result is 0 when the event succeeded and 1 when a table id failed the check of kind 3.
    int event(int kind) { return handleDiscreteEvent(kind, 0.0, x(), {&vector()[kFirstPreValue]}); }
    // Returns 1 when at least one stored relation value changed and 0 otherwise; it is a flag and
    // not a count.
    int update() { return updateRelations(0.0, x()); }
};

// A plant at its start values.
Plant started() {
    Plant p;
    setStartValues(p.instance.get());
    return p;
}

// Comparing bytes lets a NaN equal the same NaN and tells 0.0 from -0.0, which == would not do.
// The length comes from a, so b must be at least as long.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The vectors differ at most at the given value references.
bool sameExcept(std::vector<double> a, std::vector<double> b, std::initializer_list<RealReference> except) {
    // Both arguments are copies, so the excepted entries can be set to zero on each side without
    // touching the caller's vectors. What remains must then agree bit for bit.
    for (RealReference r : except) RealVector{a.data()}[r] = RealVector{b.data()}[r] = 0.0;
    return sameBits(a, b);
}

}  // namespace

// The sentinel splits the vector into what setStartValues writes, from the time to the last
// derivative, and what it leaves alone: the pre-values and everything from the history on. The two
// indicators lie beyond the pre-values and are written all the same.
TEST(RuveskStartValues, WriteUpToTheLastDerivativeAndDeriveTheRelations) {
    // Built before the start values are set, so that a write through anything but the instance
    // handed over would show in its sentinels.
    Plant other;
    Plant p = started();
    for (RealReference r : fromTo(kTime, kLastDerivative)) EXPECT_NE(p[r], kSentinel) << r;
    for (RealReference r : fromTo(kFirstPreValue, kLastPreValue)) ASSERT_EQ(p[r], kSentinel) << r;
    for (RealReference r : fromTo(kFirstHistory, kLastTrailing)) EXPECT_EQ(p[r], kSentinel) << r;
    // The indicators are those of a viscosity of 1.0: 1.0 - 6.59e-5 = 0.9999341 for the upper one
    // and 6.7e-6 - 1.0 = -0.9999933 for the lower one.
    EXPECT_EQ(p[indicatorReal(kUpperIndicator)], 0.9999341);
    EXPECT_EQ(p[indicatorReal(kLowerIndicator)], -0.9999933);
    // Entries 2 and 3, the previous relation states, keep their sentinel because setStartValues
    // does not write them. The current states 1 and 0 before them match the signs of the two
    // indicators.
    const std::vector<std::int64_t> integers{1, 0, kUntouched, kUntouched, 0, 0, 838, 839, 0, 0};
    EXPECT_EQ(p.integers, integers);
    for (RealReference r : fromTo(kFirstDerivative, kLastDerivative)) EXPECT_EQ(p[r], 0.0) << r;
    EXPECT_EQ(p.update(), 0) << "the stored relation values agree with the start viscosity";
    // Only the instance handed over is touched.
    EXPECT_TRUE(std::all_of(other.reals.begin(), other.reals.end(), [](double v) { return v == kSentinel; }));
    EXPECT_TRUE(std::all_of(other.integers.begin(), other.integers.end(), [](auto v) { return v == kUntouched; }));
}

// Start values must not depend on what the vectors held before, so every entry is spoiled first.
// Entries outside the written range have to keep their spoiled value, which also shows that the
// second call reaches no further than the first.
TEST(RuveskStartValues, ASecondCallRestoresTheStartState) {
    Plant p = started();
    const std::vector<double> first = p.reals;
    // Every Real set apart from its start value: NaN, or minus its value reference.
    const auto marked = [](RealReference r) { return positions::Index(r) % 3 == 0 ? kNaN : -positions::Index(r); };
    // NaN compares unequal to itself, so an entry marked with NaN needs isnan where the others
    // need ==. Reference 7 is marked -7 and reference 9 NaN.
    const auto isMarked = [&](RealReference r, double v) { return std::isnan(marked(r)) ? std::isnan(v) : v == marked(r); };
    for (RealReference r : fromTo(kTime, kLastTrailing)) p[r] = marked(r);
    // Each number differs from the start value of its slot, so a slot that setStartValues skips is
    // visible below. Only 5 and 6 in slots 2 and 3 come through.
    p.integers = {0, 1, 5, 6, -1, -2, 3, 4, 7, 8};
    setStartValues(p.instance.get());
    for (RealReference r : fromTo(kTime, kLastDerivative))
        EXPECT_EQ(std::memcmp(&p[r], &ConstRealVector{first.data()}[r], sizeof(double)), 0) << r;
    EXPECT_EQ(p[indicatorReal(kUpperIndicator)], 0.9999341);
    EXPECT_EQ(p[indicatorReal(kLowerIndicator)], -0.9999933);
    for (RealReference r : fromTo(kFirstPreValue, kLastPreValue)) ASSERT_TRUE(isMarked(r, p[r])) << r;
    for (RealReference r : fromTo(kFirstHistory, kLastTrailing)) EXPECT_TRUE(isMarked(r, p[r])) << r;
    const std::vector<std::int64_t> integers{1, 0, 5, 6, 0, 0, 838, 839, 0, 0};
    EXPECT_EQ(p.integers, integers) << "the previous relation states survive";
}

// The upper indicator is the viscosity minus 6.59e-5, the lower one 6.7e-6 minus the viscosity.
// Each is exactly zero at its own node, which the second and third case check.
TEST(RuveskRelations, IndicatorsDependOnTheViscosityAlone) {
    struct Case {
        double viscosity, z0, z1;
    };
    const Case cases[] = {{1.0, 0.9999341, -0.9999933}, {6.59e-5, 0.0, 6.7e-6 - 6.59e-5}, {6.7e-6, 6.7e-6 - 6.59e-5, 0.0}};
    for (const Case& c : cases) {
        // Time, pre-values and every variable but the viscosity are NaN, so reading one of them
        // into the result would turn the indicator into NaN and fail the comparison.
        std::vector<double> xs(plant::kRealCount, kNaN), pre(plant::kRealCount, kNaN);
        const ModelVector x{xs.data()};
        x[plant::kViscosity] = c.viscosity;
        // The third element lies behind the two indicators and catches a write past their end.
        double indicators[3] = {kSentinel, kSentinel, kSentinel};
        const IndicatorVector z{indicators};
        zeroCrossings(kNaN, x, {pre.data()}, z);
        EXPECT_EQ(z[plant::kUpperIndicator], c.z0) << c.viscosity;
        EXPECT_EQ(z[plant::kLowerIndicator], c.z1) << c.viscosity;
        EXPECT_EQ(z[positions::Member(plant::kLowerIndicator, 1)], kSentinel);
    }
    // The reverse case: everything is finite except the viscosity, and its NaN has to reach both
    // indicators instead of being hidden by a comparison.
    std::vector<double> xs(plant::kRealCount, 0.0);
    const ModelVector x{xs.data()};
    x[plant::kViscosity] = kNaN;
    double indicators[2] = {0.0, 0.0};
    const IndicatorVector z{indicators};
    zeroCrossings(0.0, x, x, z);
    EXPECT_TRUE(std::isnan(z[plant::kUpperIndicator]) && std::isnan(z[plant::kLowerIndicator]));
}

// Relation 1 is viscosity >= 6.59e-5 and relation 2 is viscosity < 6.7e-6, so at most one holds,
// and between the nodes, as at 3e-5, neither does. A NaN viscosity makes both comparisons false
// and stores 0.0 twice. A stored NaN differs from either result and therefore counts as a change.
TEST(RuveskRelations, UpdateStoresTheRelationsOfTheViscosity) {
    struct Case {
        double viscosity, upperBefore, lowerBefore, upperAfter, lowerAfter;
        int changed;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.0, 1.0, 0.0, 0},       {6.59e-5, 0.0, 0.0, 1.0, 0.0, 1},  // equality holds for relation 1
        {6.7e-6, 0.0, 1.0, 0.0, 0.0, 1},    // but not for relation 2
        {1e-6, 1.0, 0.0, 0.0, 1.0, 1},      {1e-6, 0.0, 1.0, 0.0, 1.0, 0},
        {3e-5, 1.0, 0.0, 0.0, 0.0, 1},      {1.0, kNaN, 0.0, 1.0, 0.0, 1},
        {1.0, 1.0, kNaN, 1.0, 0.0, 1},      {kNaN, 1.0, 1.0, 0.0, 0.0, 1},
        {kNaN, 0.0, 0.0, 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        Plant p = started();
        p[kViscosity] = c.viscosity;
        p[kRelationUpperValue] = c.upperBefore;
        p[kRelationLowerValue] = c.lowerBefore;
        // Taken after the relation values are planted, so that the comparison below sees only what
        // the update itself did.
        const std::vector<double> before = p.reals;
        EXPECT_EQ(p.update(), c.changed) << c.viscosity;
        EXPECT_EQ(p[kRelationUpperValue], c.upperAfter) << c.viscosity;
        EXPECT_EQ(p[kRelationLowerValue], c.lowerAfter) << c.viscosity;
        EXPECT_TRUE(sameExcept(before, p.reals, {plant::kRelationUpperValue, plant::kRelationLowerValue}));
        EXPECT_EQ(p.update(), 0) << "a second call changes nothing";
    }
}

// The kinds with a meaning are 1 to 3. The nearest numbers on both sides, 0 and 4, and some
// further out must succeed without writing anything.
TEST(RuveskDiscreteEvents, KindsWithoutMeaningChangeNothing) {
    Plant p = started();
    const std::vector<double> before = p.reals;
    for (int kind : {0, 4, -1, 5, 1000}) {
        EXPECT_EQ(p.event(kind), 0) << kind;
        EXPECT_TRUE(sameBits(before, p.reals)) << kind;
    }
}

// Kinds 1 and 2 invert the stored relation value and do not evaluate the relation again. At the
// start viscosity the upper relation holds, yet kind 1 turns its 1.0 into 0.0, and a second event
// of that kind restores the vector bit for bit.
TEST(RuveskDiscreteEvents, RelationKindsFlipTheirValueOnly) {
    Plant p = started();
    const std::vector<double> start = p.reals;
    EXPECT_EQ(p.event(1), 0);
    EXPECT_EQ(p[kRelationUpperValue], 0.0);
    EXPECT_TRUE(sameExcept(start, p.reals, {kRelationUpperValue})) << "not even with the flag armed";
    EXPECT_EQ(p.event(1), 0);
    EXPECT_TRUE(sameBits(start, p.reals));
    EXPECT_EQ(p.event(2), 0);
    EXPECT_EQ(p[kRelationLowerValue], 1.0);
    EXPECT_TRUE(sameExcept(start, p.reals, {kRelationLowerValue}));
}

// Kind 3 finds the initial event flag at its start value of 1.0, gives each table id its number,
// clears the flag and leaves the failure slot at 0.0. The assigned ids are 6 below the start
// values, for example 10.0 becomes 4.0.
TEST(RuveskDiscreteEvents, TheFirstPassAssignsTheTablesAndDisarms) {
    Plant p = started();
    EXPECT_EQ(p[plant::table_id::bRG_Angular1CombiTable2D1], 10.0);
    const std::vector<double> start = p.reals;
    EXPECT_EQ(p.event(3), 0);
    EXPECT_EQ(p[plant::table_id::clutch1CombiTable1Ds1], 1.0);
    EXPECT_EQ(p[plant::table_id::bRG_Angular1CombiTable2D1], 4.0);
    EXPECT_EQ(p[plant::table_id::gear_Subsystem3SynchronizerCombiTable1Ds1], 64.0);
    EXPECT_EQ(p[positions::Member(plant::table_id::gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, 5)], 215.0);
    EXPECT_EQ(p[kInitialEventFlag], 0.0);
    EXPECT_EQ(p[kTableIdErrorNumber], 0.0);
    const ConstRealVector started{start.data()};
    for (const RealReference r : fromTo(plant::kFirstTableId, plant::kLastTableId)) EXPECT_EQ(p[r], started[r] - 6.0) << r;
    std::vector<double> outside = p.reals;
    // Puts the start values back over the range from the first table id to the flag, so that the
    // comparison of the whole vector covers just the rest, the failure slot included.
    for (const RealReference r : fromTo(plant::kFirstTableId, kInitialEventFlag)) RealVector{outside.data()}[r] = started[r];
    EXPECT_TRUE(sameBits(start, outside)) << "nothing outside the table ids and the flag";

    // Later passes only check: another whole number stays.
    p[plant::table_id::bRG_Angular1CombiTable2D1] = 7.0;
    const std::vector<double> assigned = p.reals;
    EXPECT_EQ(p.event(3), 0);
    EXPECT_TRUE(sameBits(assigned, p.reals));
}

// With any other flag, kind 3 only checks the ids. The start values are whole numbers, so the
// check passes, and the flag keeps its value even when it is not zero.
TEST(RuveskDiscreteEvents, OnlyAFlagOfExactlyOneAssigns) {
    for (double flag : {0.5, 2.0, 0.0, -1.0}) {
        Plant p = started();
        p[kInitialEventFlag] = flag;
        const std::vector<double> before = p.reals;
        EXPECT_EQ(p.event(3), 0) << flag;
        EXPECT_TRUE(sameBits(before, p.reals)) << flag << ": no assignment, the flag kept";
    }
}

TEST(RuveskDiscreteEvents, TheFirstFailingTableIdInVectorOrderIsNamed) {
    Plant p = started();
    // With the flag at 1.0 the event would assign the ids and overwrite the bad values planted
    // below, so it is cleared first.
    p[kInitialEventFlag] = 0.0;
    p[plant::table_id::gear_wLoss10CombiTable1D_Kr] = 36.5;
    p[plant::table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2] =
        kNaN;  // after the first failure: not tested
    const std::vector<double> before = p.reals;
    EXPECT_EQ(p.event(3), 1);
    // The number counts positions in the vector and is not the id stored there:
    // clutch1CombiTable1Ds1 is number 63 in the second half of this test, although the first pass
    // assigns it the id 1.
    EXPECT_EQ(p[kTableIdErrorNumber], 226.0);
    EXPECT_TRUE(sameExcept(before, p.reals, {plant::kTableIdErrorNumber})) << "the flag stays, nothing is assigned";

    Plant q = started();
    q[kInitialEventFlag] = 0.0;
    // Planted in the opposite order to the vector: the clutch id is set last but stands first, so
    // its number 63 is the one reported.
    q[plant::table_id::gear_Subsystem3SynchronizerCombiTable3D1CombiTable2D1] = 0.5;
    q[plant::table_id::clutch1CombiTable1Ds1] = kNaN;
    EXPECT_EQ(q.event(3), 1);
    EXPECT_EQ(q[kTableIdErrorNumber], 63.0);
}

// The outcomes are those of comparing a value with floor(value + 0.5). For 2.5 that gives 3 and a
// failure, while infinities and 1e300 come back unchanged and pass. At 2^52 + 1 neighbouring
// doubles are 1 apart, so adding 0.5 hits a tie that rounds to the even 2^52 + 2: this whole
// number fails, though 2^52 and 2^52 + 2 pass.
TEST(RuveskDiscreteEvents, TheIntegerTestOfEveryTableId) {
    struct Case {
        double value;
        bool passes;
    };
    const double twoTo52 = 4503599627370496.0;
    const Case cases[] = {{-3.0, true},  {kInf, true},   {-kInf, true},          {-0.0, true},
                          {1e300, true}, {-0.5, false},  {2.5, false},           {0.49999999999999994, false},
                          {kNaN, false}, {twoTo52, true}, {twoTo52 + 1.0, false}, {twoTo52 + 2.0, true}};
    for (const Case& c : cases) {
        Plant p = started();
        p[kInitialEventFlag] = 0.0;
        p[positions::Member(plant::table_id::gear_Subsystem_Lower5Gear_wLossGearLoss_Calc1CombiTable3D1CombiTable2D1, 5)] = c.value;
        EXPECT_EQ(p.event(3), c.passes ? 0 : 1) << c.value;
        EXPECT_EQ(p[kTableIdErrorNumber], c.passes ? 0.0 : 215.0) << c.value;
    }
}

// Numbers start at 1 and follow the vector order, and the index in a path starts at 1 too. Number
// 215 therefore reads combiTable2D1[6], while the tests above reach the same id as member 5.
TEST(RuveskTableIdTexts, NumbersNameTheirTableIds) {
    struct Case {
        int number;
        const char* path;
    };
    const Case cases[] = {
        {1, "Stirring3DCL1.combiTable1Ds2"},
        {2, "Stirring3DCL1.combiTable3D1.combiTable2D1[1]"},
        {63, "clutch1.combiTable1Ds1"},
        {64, "clutch2.combiTable1Ds1"},
        {215, "gear_Subsystem_Lower5.gear_wLoss.gearLoss_Calc1.combiTable3D1.combiTable2D1[6]"},
        {226, "gear_wLoss10.combiTable1D_Kr"},
        {265, "stirringIP1.combiTable2D1"},
    };
    for (const Case& c : cases) {
        // The status outlives a call, so without clearing it the code and text of the previous
        // case could satisfy the checks of this one.
        clearSimulationStatus();
        // The variable vector is null because the text is built from the time and the number
        // alone. The time is printed with 16 decimals, so 0.5 becomes 5.0000000000000000e-01.
        tableIdErrorMessage(0.5, {nullptr}, c.number);
        EXPECT_EQ(currentStatus().code, kStatusTerminate) << c.number;
        EXPECT_EQ(std::string(currentStatus().message),
                  "Simulation terminated at t=5.0000000000000000e-01: " + kPrefix + c.path + kSuffix + "\n");
    }
    clearSimulationStatus();
    tableIdErrorMessage(-1234.5, {nullptr}, 1);
    EXPECT_EQ(std::string(currentStatus().message), "Simulation terminated at t=-1.2345000000000000e+03: " + kPrefix +
                                              "Stirring3DCL1.combiTable1Ds2" + kSuffix + "\n");
}

// The valid numbers are 1 to 265, so 0 and 266 are the nearest ones outside. For these neither the
// status code nor a text already present may change.
TEST(RuveskTableIdTexts, NumbersOutsideTheTableLeaveTheStatusAlone) {
    for (int number : {266, 0, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        clearSimulationStatus();
        std::strcpy(currentStatus().message, "earlier text");
        tableIdErrorMessage(0.0, {nullptr}, number);
        EXPECT_EQ(currentStatus().code, kStatusOk) << number;
        EXPECT_STREQ(currentStatus().message, "earlier text") << number;
    }
    // Removes the planted text so that it does not reach a test that runs later in the same
    // process.
    clearSimulationStatus();
}

// The figures depend on each other and have to be changed together. Time, 839 evaluated variables,
// 4 parameters and 44 derivatives make 888, the first pre-value; 839 pre-values on, at 1727, come
// the 2 indicators, and the history follows at 1729.
TEST(RuveskDimensions, TheRuntimeIsCompiledWithThePlantsLayout) {
    const ModelDimensions& d = kDimensions;
    EXPECT_EQ(d.nReal, 1738);
    EXPECT_EQ(d.nStates, 44);
    EXPECT_EQ(d.nEvaluated, 839);
    EXPECT_EQ(d.nParameters, 4);
    EXPECT_EQ(d.nIndicators, 2);
    EXPECT_EQ(positions::Index(d.firstInput), 555);
    EXPECT_EQ(positions::Index(d.lastInput), 570);
    EXPECT_EQ(positions::Index(d.linearBlockLast), 570);
    EXPECT_EQ(positions::Index(d.exitCopyFirst), 45);
    EXPECT_EQ(positions::Index(d.exitCopyLast), 554);
    EXPECT_EQ(positions::Index(d.restoreFirst), 45);
    // The restored range ends at 552, just before the two estimates at 553 and 554, whereas the
    // range copied on exit includes them.
    EXPECT_EQ(positions::Index(d.restoreLast), 552);
    EXPECT_EQ(positions::Index(d.failedTableSlot), 837);
    EXPECT_EQ(d.eventIterationLimit, 100);
    EXPECT_EQ(d.tolerance, 0.001);
    EXPECT_EQ(d.exponentDigits, 2);
    EXPECT_TRUE(d.eventSearch);
    EXPECT_EQ(d.tunableMask, 0u);
    EXPECT_EQ(d.nEstimated, 2);
    EXPECT_EQ(positions::Index(d.estimatedInputFirst), 569);
    EXPECT_EQ(positions::Index(d.estimateFirst), 553);
    EXPECT_EQ(positions::Index(d.historyFirst), 1729);
    EXPECT_EQ(positions::Index(d.firstPreValue()), 888);
    EXPECT_EQ(positions::Index(d.firstIndicator()), 1727);
    EXPECT_EQ(d.headerFrameLength(), 6);
    EXPECT_EQ(d.stepFrameLength(), 840);
    EXPECT_TRUE(isBracedGuid(d.guid));
}
