// Calvorin's binding and start-up callbacks driven directly: the function table and sizes, the constant tables
// as the frame builds the instance from them, the start values, the initial states, the Jacobian pattern, the
// block set-up and the memory update.
#include <string.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_model_instance.h"
#include "calvorin_clutch.h"
#include "calvorin_map_layout.h"
#include "calvorin_model.h"
#include "start_value_table.h"
#include "vek_block_record.h"

namespace calvorin_test {
namespace {

constexpr int kTableSlots = sizeof(ModelFunctionTable) / sizeof(void*);

TEST(CalvorinModel, FillsExactlyTheListedTableMembers) {
    ModelFunctionTable table;
    memset(&table, 0, sizeof table);
    vekModelBinding.modelFunctions(&table);
    void* slots[kTableSlots];
    memcpy(slots, &table, sizeof table);
    // residuals, outputs, validStep, updateMemory, eventUpdate, afterInitialization, initialStates,
    // startValues, the two start-value hooks, initializationSection, freeExternalObjects, jacobianPattern, the
    // two spare callbacks, blockSetup, modelSizes; the array, zero-function, block and state tables and the
    // numeric-column lists.
    const std::set<int> filled = {0, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, 25, 26, 27, 28, 34, 37, 38, 43};
    for (int slot = 0; slot < kTableSlots; ++slot)
        EXPECT_EQ(slots[slot] != nullptr, filled.count(slot) == 1) << "slot " << slot;
    EXPECT_EQ(table.modelSizes, vekModelBinding.modelSizes);
    EXPECT_EQ(table.numericColumnLists[kInitialClutchBlock], 0);
    EXPECT_EQ(table.numericColumnLists[kRunningClutchBlock], 0);
}

TEST(CalvorinModel, SizesAreTheModelsCountsAndNothingElse) {
    ModelSizes sizes;
    memset(&sizes, 0, sizeof sizes);
    vekModelBinding.modelSizes(nullptr, &sizes);
    ModelSizes expected;
    memset(&expected, 0, sizeof expected);
    expected.states = 22;
    expected.keptReals = 3;
    expected.unreadCounts[0] = 2;
    expected.realOutputs = 16;
    expected.intParams = 21;
    expected.realParams = 68;
    expected.stringParams = 8;
    expected.intInputs = 3;
    expected.realInputs = 8;
    expected.discreteInts = 3;
    expected.intVariables = 513;
    expected.realVariables = 1134;
    expected.stringVariables = 610;
    expected.zeroFunctions = 144;
    expected.externalObjects = 232;
    expected.arrayVariables = 113;
    expected.asserts = 241;
    expected.blocks = 2;
    expected.stateInfos = 16;
    expected.homotopyIndex = -1;
    expected.keptRealsFirstSaved = 1;
    expected.partitions = 1;
    EXPECT_EQ(memcmp(&sizes, &expected, sizeof sizes), 0);
    EXPECT_EQ(calvorin::blockCount(), 2);
    EXPECT_EQ(calvorin::stateInfoCount(), 16);
}

TEST(CalvorinModel, InstanceIsBuiltFromTheConstantTables) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    // Arrays without storage until the model sizes them, and a few with storage.
    namespace arr = calvorin::arr;
    using calvorin::ArrayVariable;
    for (ArrayVariable a : {calvorin::kTableMatrix, calvorin::kEmptyVector, arr::pairReal, arr::pairImaginary,
                            arr::pairGain})
        EXPECT_EQ(calvorin::Arrays(m.sd)[a].realValues, nullptr) << "array " << positions::Index(a);
    const struct {
        ArrayVariable array;
        int ndims, type;
    } arrays[] = {{arr::dragTrailingArrays, 1, 0}, {arr::ratioTableMatrix, 2, 1}, {arr::gearTableColumn, 1, 0},
                  {arr::pumpGrid, 1, 1},           {arr::pumpValues, 1, 1},       {arr::inertiaFilterPoles, 1, 1}};
    for (const auto& a : arrays) {
        const ArrayDescriptor& d = calvorin::Arrays(m.sd)[a.array];
        EXPECT_EQ(d.ndims, a.ndims) << "array " << positions::Index(a.array);
        EXPECT_EQ(d.valueType, a.type) << "array " << positions::Index(a.array);
        EXPECT_NE(a.type == 0 ? static_cast<void*>(d.intValues) : static_cast<void*>(d.realValues), nullptr);
    }
    // The clutch blocks: two equations in two variables with the names and start values of the set-up.
    const char* names[calvorin::kBlocks][2] = {{"der(startingDevices1.inertia2.w)", "startingDevices1.clutch.sa"},
                                               {"der(startingDevices1.inertia1.w)", "startingDevices1.clutch.sa"}};
    for (int b = 0; b < calvorin::kBlocks; ++b) {
        const BlockRecord& block = m.sd->blocks[b];
        EXPECT_EQ(block.nEquations, 2);
        EXPECT_EQ(block.nVariables, 2);
        for (int v = 0; v < int(std::size(names[b])); ++v) {
            EXPECT_STREQ(block.names[v], names[b][v]);
            EXPECT_EQ(block.hasMinimum[v], 0);
            EXPECT_EQ(block.hasMaximum[v], 0);
            EXPECT_EQ(block.minimum[v], 0.0);
            EXPECT_EQ(block.maximum[v], 0.0);
            EXPECT_EQ(block.startValue[v], 1.0);
        }
    }
    // The component of each zero function.
    // The maps' blends own three relations per group (below the grid, at or above its end, which end holds)
    // from their first; the clutch's lie between.
    using calvorin::Relation;
    const View<const ZeroFunctionInfo, Relation> zeros{m.Table().zeroFunctionInfo};
    using calvorin::kRelationsPerGroup, calvorin::kAtOrAboveTheEnd, calvorin::kWhichEndHolds;
    const auto lastGroupRelation = [](Relation first, int groups, int relation) {
        return Member(first, kRelationsPerGroup * (groups - 1) + relation);
    };
    const Relation lastTorqueLoss = Member(calvorin::kSpeedLossFirstRelation, -1),
                   lastSpeedLoss = Member(calvorin::kForwardStick, -1),
                   lastDrag = Member(calvorin::kTorqueLossFirstRelation, calvorin::kZeroFunctions - 1);
    const std::pair<Relation, const char*> components[] = {
        {calvorin::kTorqueLossFirstRelation, "gearBox1.lossTauDependent.combiTable3D1"},
        {lastTorqueLoss, "gearBox1.lossTauDependent.combiTable3D1"},
        {calvorin::kSpeedLossFirstRelation, "gearBox1.lossWDependent.combiTable3D1"},
        {lastSpeedLoss, "gearBox1.lossWDependent.combiTable3D1"},
        {calvorin::kForwardStick, "startingDevices1.clutch"},
        {calvorin::kClutchFreeRelation, "startingDevices1.clutch"},
        {calvorin::kDragFirstRelation, "startingDevices1.dragTorqueMap.combiTable3D1"},
        {lastDrag, "startingDevices1.dragTorqueMap.combiTable3D1"}};
    for (const auto& [row, component] : components) {
        EXPECT_STREQ(zeros[row].name, component);
        EXPECT_EQ(zeros[row].index, positions::Index(row));
    }
    using calvorin::kGearGroups, calvorin::kDragGroups;
    const Relation torqueLossEnd = lastGroupRelation(calvorin::kTorqueLossFirstRelation, kGearGroups, kAtOrAboveTheEnd);
    const Relation speedLossEnd = lastGroupRelation(calvorin::kSpeedLossFirstRelation, kGearGroups, kAtOrAboveTheEnd);
    const Relation dragEnd = lastGroupRelation(calvorin::kDragFirstRelation, kDragGroups, kAtOrAboveTheEnd);
    const Relation dragEndHolds = lastGroupRelation(calvorin::kDragFirstRelation, kDragGroups, kWhichEndHolds);
    EXPECT_EQ(zeros[torqueLossEnd].relationCode, 3);
    EXPECT_EQ(zeros[speedLossEnd].relationCode, 3);
    EXPECT_EQ(zeros[dragEnd].relationCode, 3);
    EXPECT_EQ(zeros[dragEndHolds].relationCode, 0);
}

// Fills every real and integer variable with a marker, runs the start values and checks that exactly the
// variables of the table got their values.
void ExpectStartValuesOver(ModelInstance& m, double realMarker, int32_t intMarker) {
    std::fill(m.AllReals().begin(), m.AllReals().end(), realMarker);
    std::fill(m.AllIntegers().begin(), m.AllIntegers().end(), intMarker);
    ASSERT_EQ(m.StartValues(m.Table().startValues), 0);
    std::vector<bool> written(m.sd->size.realVariables, false);
    for (const RealStarts& run : kRealStarts)
        for (int index : run.variables) {
            EXPECT_EQ(m.AllReals()[index], run.value) << "real " << index;
            written[index] = true;
        }
    for (int i = 0; i < m.sd->size.realVariables; ++i)
        if (!written[i]) {
            EXPECT_EQ(m.AllReals()[i], realMarker) << "real " << i << " written";
        }
    std::vector<bool> intWritten(m.sd->size.intVariables, false);
    for (const IntegerStarts& run : kIntegerStarts)
        for (const auto& [first, last] : run.ranges)
            for (int index = first; index <= last; ++index) {
                EXPECT_EQ(m.AllIntegers()[index], run.value) << "integer " << index;
                intWritten[index] = true;
            }
    for (int i = 0; i < m.sd->size.intVariables; ++i)
        if (!intWritten[i]) {
            EXPECT_EQ(m.AllIntegers()[i], intMarker) << "integer " << i << " written";
        }
}

TEST(CalvorinModel, StartValuesWriteTheirTableAndReadNothing) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    ExpectStartValuesOver(m, -7.0, -77);
    ExpectStartValuesOver(m, 3.5, 1234); // the second call writes the same values over other contents
}

TEST(CalvorinModel, InitialStatesFollowTheirStepsInOrder) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    using namespace calvorin;
    const auto v = calvorin::Reals(m.sd);
    const auto x = States(m.sd);
    // Distinct sources, so that each copy and each difference shows which value it took.
    const std::pair<RealVar, double> sources[] = {
        {var::strevonInertiaAngleStart, 1.5},      {var::gearBoxInertiaAngleStart, 2.25},
        {var::inertia1AngleStart, 3.0},            {var::inertia2AngleStart, 5.5},
        {var::strevonAdaptorAngleStart, 7.0},      {var::finalDriveAdaptorAngleStart, 11.0},
        {var::gearBoxOutputAdaptorAngleStart, 13.5}, {var::inputAdaptorAngleStart, 17.0},
        {var::gearBoxInputAdaptorAngleStart, 19.25}, {var::clutchEnergyStart, 42.0}};
    for (const auto& [index, value] : sources) v[index] = value;
    std::fill(m.AllStates().begin(), m.AllStates().end(), -1.0);
    calvorin::Integers(m.sd)[ivar::clutchModeStart] = 7;
    calvorin::Integers(m.sd)[ivar::backwardStartStart] = 8;
    calvorin::Integers(m.sd)[ivar::forwardStartStart] = 9;
    v[var::initialOne] = 5.0;
    ASSERT_EQ(m.StartValues(m.Table().initialStates), 0);

    EXPECT_EQ(calvorin::Arrays(m.sd)[kTableMatrix].dims[0], 2);
    EXPECT_EQ(calvorin::Arrays(m.sd)[kTableMatrix].dims[1], 0);
    EXPECT_EQ(calvorin::Arrays(m.sd)[kEmptyVector].dims[0], 0);
    EXPECT_EQ(v[var::filterBaseCoefficient], 1.0023772930076005);
    EXPECT_EQ(calvorin::Integers(m.sd)[ivar::ratioColumn], 2);
    EXPECT_EQ(x[kClutchDissipatedEnergy], 42.0);
    // The rates, and variables without a name (by position).
    for (RealVar zero : {var::inertiaFilterRate, var::gearFilterRate, var::gearBoxInputAcceleration,
                         var::inputAdaptorAcceleration, var::gearRatioRate, var::gearBoxInputAdaptorAcceleration,
                         var::gearBoxOutputAdaptorAcceleration, var::strevonAdaptorAcceleration,
                         var::finalDriveAdaptorAcceleration})
        EXPECT_EQ(v[zero], 0.0) << "real " << positions::Index(zero);
    for (RealVar zero : var::initiallyCleared) EXPECT_EQ(v[zero], 0.0) << "real " << positions::Index(zero);
    EXPECT_EQ(v[var::gearFilterCoefficient], 1.0023772930076005);
    EXPECT_EQ(v[var::inertiaFilterCoefficient], 1.0023772930076005);
    EXPECT_EQ(v[var::initialOne], 1.0);
    // Copies.
    EXPECT_EQ(v[var::strevonInertiaAngle], 1.5);
    EXPECT_EQ(x[kGearBoxInertiaAngle], 2.25);
    EXPECT_EQ(v[var::inertia1Angle], 3.0);
    EXPECT_EQ(v[var::inertia2Angle], 5.5);
    EXPECT_EQ(x[kStrevonAdaptorAngle], 7.0);
    EXPECT_EQ(x[kFinalDriveAdaptorAngle], 11.0);
    EXPECT_EQ(x[kGearBoxOutputAdaptorAngle], 13.5);
    EXPECT_EQ(v[var::inputAdaptorAngle], 17.0);
    EXPECT_EQ(x[kGearBoxInputAdaptorAngle], 19.25);
    EXPECT_EQ(v[var::initialUnitGainA], 1.0);
    EXPECT_EQ(v[var::initialUnitGainB], 1.0);
    // Differences of the copies.
    EXPECT_EQ(x[kOutputSpringRelativeAngle], 19.25 - 5.5);
    EXPECT_EQ(x[kClutchRelativeAngle], 5.5 - 3.0);
    EXPECT_EQ(x[kInputSpringRelativeAngle], 3.0 - 17.0);
    EXPECT_EQ(x[kSpringDamperDSRelativeAngle], 7.0 - 1.5);
    // States that the initial states leave alone: the speeds, the filters and the shaft's relative angle.
    for (int k = 0; k <= positions::Distance(kStrevonAdaptorSpeed, kInertiaFilterState); ++k)
        EXPECT_EQ(x[positions::Member(kStrevonAdaptorSpeed, k)], -1.0) << "state " << k;
    EXPECT_EQ(x[kShaftKRelativeAngle], -1.0);
    EXPECT_EQ(calvorin::PreValues(m.sd)[kClutchMode], 7);
    EXPECT_EQ(calvorin::PreValues(m.sd)[kBackwardStart], 8);
    EXPECT_EQ(calvorin::PreValues(m.sd)[kForwardStart], 9);
}

// Which state derivatives move when one state moves, by the model's own residuals at an operating point: the
// derivative of state i depends on state j when a step of a tenth of state j (at least 0.1) changes it by more
// than the clutch block's iteration leaves as noise. Every evaluation starts from the same variables.
constexpr double kNoise = 1e-9, kStep = 0.1;
constexpr int32_t kModeAsInitialized = -2; // the clutch mode that the initialization section left
std::vector<uint8_t> MeasuredDependencies(const std::vector<double>& inputs, int32_t gear, double stateScale,
                                          int32_t clutchMode) {
    Running m;
    ModelContext* sd = m.sd;
    if (clutchMode != kModeAsInitialized) calvorin::PreValues(sd)[calvorin::kClutchMode] = clutchMode;
    const auto u = calvorin::RealInputs(sd);
    for (int32_t k = 0; k < calvorin::kRealInputs; ++k) u[positions::Member(calvorin::kWInSD, k)] = inputs[k];
    calvorin::IntInputs(sd)[calvorin::kNGear] = gear;
    calvorin::IntInputs(sd)[calvorin::kShift] = gear;
    constexpr int32_t n = calvorin::kStates;
    for (int32_t j = 0; j < n; ++j) m.AllStates()[j] += stateScale * (1.0 + 0.37 * j);
    const std::vector<double> point(m.AllStates().begin(), m.AllStates().end());
    const std::vector<double> variables(m.AllReals().begin(), m.AllReals().end());
    auto derivatives = [&](int32_t stepped, double step) {
        std::copy(variables.begin(), variables.end(), m.AllReals().begin());
        std::copy(point.begin(), point.end(), m.AllStates().begin());
        if (stepped >= 0) m.AllStates()[stepped] += step;
        EXPECT_EQ(m.Residuals(), 0);
        return std::vector<double>(m.AllDerivatives().begin(), m.AllDerivatives().end());
    };
    std::vector<uint8_t> moved(n * n, 0);
    for (int32_t j = 0; j < n; ++j) {
        const std::vector<double> base = derivatives(-1, 0.0);
        const double step = kStep * std::max(1.0, std::fabs(point[j]));
        const std::vector<double> stepped = derivatives(j, step);
        for (int32_t i = 0; i < n; ++i)
            if (std::fabs(stepped[i] - base[i]) > kNoise * std::fabs(base[i]) || (base[i] == 0.0 && stepped[i] != 0.0))
                moved[i * n + j] = 1;
    }
    return moved;
}

TEST(CalvorinModel, JacobianPatternHoldsEveryDependencyOfTheDerivatives) {
    constexpr int32_t n = calvorin::kStates;
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    std::vector<uint8_t> pattern(n * n, 0);
    m.Table().jacobianPattern(m.sd, pattern.data());
    // The clutch sliding forward or backward, stuck, and as the frame leaves it after the initialization, at
    // speeds, loads and gears apart.
    struct Point {
        std::vector<double> inputs;
        int32_t gear;
        double stateScale;
        int32_t clutchMode;
    };
    const Point points[] = {
        {{100.0, 5.0, 3e-5, 50.0, 400.0, 0.0, 0.0, 0.0}, 1, 0.5, calvorin::kForward},
        {{20.0, 40.0, 6e-5, 80.0, 900.0, 0.0, 0.0, 0.0}, 3, -0.8, calvorin::kBackward},
        {{60.0, 20.0, 4e-5, 120.0, 600.0, 0.0, 0.0, 0.0}, 2, 0.2, calvorin::kStuck},
        {{100.0, 5.0, 3e-5, 50.0, 400.0, 0.0, 0.0, 0.0}, 1, 0.5, kModeAsInitialized},
        {{20.0, 40.0, 6e-5, 80.0, 900.0, 0.0, 0.0, 0.0}, 3, -0.8, kModeAsInitialized},
        {{80.0, 10.0, 3e-5, -10.0, 500.0, 0.0, 0.0, 0.0}, 2, 0.3, calvorin::kFree},
        {{80.0, 10.0, 3e-5, -10.0, 500.0, 0.0, 0.0, 0.0}, 4, -0.3, calvorin::kStuck},
        {{80.0, 10.0, 3e-5, 300.0, 500.0, 0.0, 0.0, 0.0}, 5, 1.5, calvorin::kStuck},
        {{150.0, 60.0, 3e-5, 100.0, 500.0, 0.0, 0.0, 0.0}, 2, 0.003, calvorin::kForward},
        {{150.0, 60.0, 3e-5, 100.0, 500.0, 0.0, 0.0, 0.0}, 3, -0.002, calvorin::kStuck},
        {{80.0, 10.0, 3e-5, -10.0, 500.0, 0.0, 0.0, 0.0}, 2, 0.001, calvorin::kForward},
        {{300.0, 10.0, 2e-4, -10.0, 500.0, 0.0, 0.0, 0.0}, 2, 0.001, calvorin::kForward},
        {{300.0, 10.0, 2e-4, -10.0, 500.0, 0.0, 0.0, 0.0}, 1, 0.02, calvorin::kBackward},
        {{30.0, 10.0, 1e-5, 1.0, 500.0, 0.0, 0.0, 0.0}, 4, -0.01, calvorin::kForward},
        {{300.0, 10.0, 2e-4, -10.0, 500.0, 0.0, 0.0, 0.0}, 2, 1e-6, calvorin::kForward},
    };
    std::vector<uint8_t> measured(n * n, 0);
    for (const Point& p : points) {
        const std::vector<uint8_t> moved = MeasuredDependencies(p.inputs, p.gear, p.stateScale, p.clutchMode);
        for (int32_t k = 0; k < n * n; ++k) measured[k] |= moved[k];
    }
    // The gearbox input adaptor's speed reaches the rate of the clutch's relative speed only through the drag
    // torque, which the drag map makes nearly flat in the speeds: the change stays below the noise.
    using positions::Index;
    measured[Index(calvorin::kClutchRelativeSpeed) * n + Index(calvorin::kGearBoxInputAdaptorSpeed)] = 1;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            EXPECT_EQ(pattern[i * n + j], measured[i * n + j]) << "derivative of state " << i << ", state " << j;
}

TEST(CalvorinModel, MemoryUpdateKeepsTheTwoAccelerations) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    using calvorin::var::gearBoxInertiaAcceleration, calvorin::var::strevonInertiaAcceleration;
    calvorin::Reals(m.sd)[gearBoxInertiaAcceleration] = 2.5;
    calvorin::Reals(m.sd)[strevonInertiaAcceleration] = -4.0;
    m.Table().updateMemory(m.sd);
    EXPECT_EQ(calvorin::Reals(m.sd)[calvorin::var::keptGearBoxInertiaAcceleration], 2.5);
    EXPECT_EQ(calvorin::Reals(m.sd)[calvorin::var::keptStrevonInertiaAcceleration], -4.0);
}

} // namespace
} // namespace calvorin_test
