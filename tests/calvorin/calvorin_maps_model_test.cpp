// Calvorin's map evaluation at model level: the order in which an evaluation reads its 230 tables and blends its
// 45 groups, seen through a missing table object (the table layer's error ends the evaluation there, never a
// null dereference), an evaluation after a failed initialization section, and 10^5 evaluations that leave the
// call scratch as empty as they found it.
#include <math.h>
#include <stdio.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_map_layout.h"
#include "calvorin_model_instance.h"
#include "table_folder.h"
#include "vek_workspace_pools.h"

namespace calvorin_test {
namespace {

constexpr const char* kMissingTable = "The table object of a two-dimensional table does not exist.";

// A family's table values (value + n for slot n), group results (result + G; pump: no result in residuals)
// and the handle slots of its table objects, by slot.
struct FamilyVariables {
    const char* name;
    calvorin::RealVar value;
    int slots;
    std::optional<calvorin::RealVar> result;
    const std::array<calvorin::TableHandle, calvorin::kTablesPerGroup>* handles; // by group and table
    calvorin::TableHandle Handle(int slot) const {
        return handles[slot / calvorin::kTablesPerGroup][slot % calvorin::kTablesPerGroup];
    }
};
namespace var = calvorin::var;
using calvorin::kTablesPerGroup;
constexpr std::nullopt_t kNoResult = std::nullopt;
constexpr FamilyVariables kDragMap = {"drag", var::dragTableValues, calvorin::kDragGroups * kTablesPerGroup,
                                      var::dragGroupLosses, calvorin::kDragHandles.data()};
constexpr FamilyVariables kPumpMap = {"pump", var::pumpTableValues, kTablesPerGroup, kNoResult,
                                      &calvorin::kPumpHandles};
constexpr FamilyVariables kSpeedMap = {"speed-dependent", var::speedLossTableValues,
                                       calvorin::kGearGroups * kTablesPerGroup, var::speedLossGroupLosses,
                                       calvorin::kSpeedLossHandles.data()};
constexpr FamilyVariables kTorqueMap = {"torque-dependent", var::torqueLossTableValues,
                                        calvorin::kGearGroups * kTablesPerGroup, var::torqueLossGroupLosses,
                                        calvorin::kTorqueLossHandles.data()};

// One item of an evaluation: a table value or a group's blend.
struct Item {
    const FamilyVariables* family;
    int slot;  // -1 for the blend
    int group;
    calvorin::RealVar Variable() const {
        return slot >= 0 ? Member(family->value, slot) : Member(*family->result, group);
    }
};

// The map work of one evaluation in its order: drag groups 2, 1, 0 (tables 5 to 1, then the blend), the pump's
// slots 4 to 0, the speed-dependent groups 20 to 0, the torque-dependent groups 20 to 0.
std::vector<Item> EvaluationOrder() {
    std::vector<Item> order;
    for (const FamilyVariables* f : {&kDragMap, &kPumpMap, &kSpeedMap, &kTorqueMap}) {
        if (!f->result) {
            for (int n = f->slots - 1; n >= 0; --n) order.push_back({f, n, 0});
            continue;
        }
        for (int g = f->slots / 5 - 1; g >= 0; --g) {
            for (int k = 5; k >= 1; --k) order.push_back({f, 5 * g + k - 1, g});
            order.push_back({f, -1, g});
        }
    }
    return order;
}

// With the table object of one slot missing, an evaluation fails with the table layer's error at that slot:
// every table and blend before it in the order has its new value, none after it.
TEST(CalvorinMapsModel, AMissingTableEndsTheEvaluationInItsPlace) {
    const struct {
        const FamilyVariables* family;
        int slot;
        int expectedHandle; // the handle slot of the table object, independently of the model's handle tables
        calvorin::TableHandle Handle() const { return family->Handle(slot); }
    } cases[] = {{&kDragMap, 0, 5},      {&kDragMap, 4, 14},    {&kPumpMap, 3, 121},   {&kPumpMap, 0, 125},
                 {&kSpeedMap, 104, 228}, {&kSpeedMap, 16, 19},  {&kSpeedMap, 0, 128},  {&kTorqueMap, 104, 1},
                 {&kTorqueMap, 4, 23},   {&kTorqueMap, 0, 24}};
    const std::vector<Item> order = EvaluationOrder();
    for (const auto& c : cases) {
        const std::string what = std::string(c.family->name) + " slot " + std::to_string(c.slot);
        EXPECT_EQ(positions::Index(c.Handle()), c.expectedHandle) << what;
        Running m;
        ASSERT_EQ(m.Residuals(), 0) << what;
        for (const Item& item : order) calvorin::Reals(m.sd)[item.Variable()] = NAN;
        void* kept = calvorin::TableObjects(m.sd)[c.Handle()];
        calvorin::TableObjects(m.sd)[c.Handle()] = nullptr;
        Reported().clear();
        EXPECT_EQ(m.Residuals(), 1) << what;
        calvorin::TableObjects(m.sd)[c.Handle()] = kept;
        ASSERT_FALSE(Reported().empty()) << what;
        EXPECT_NE(Reported().back().find(kMissingTable), std::string::npos) << what << ": " << Reported().back();
        bool reached = false;
        for (const Item& item : order) {
            reached = reached || (item.family == c.family && item.slot == c.slot);
            const bool evaluated = !std::isnan(calvorin::Reals(m.sd)[item.Variable()]);
            EXPECT_EQ(evaluated, !reached) << what << ": " << item.family->name << " "
                                           << (item.slot >= 0 ? "slot " + std::to_string(item.slot)
                                                              : "blend of group " + std::to_string(item.group));
        }
    }
}

// After a section that failed at its first table file, no table object exists: an evaluation (as the frame makes
// one more at termination) reports the table layer's error and ends with 1.
TEST(CalvorinMapsModel, AnEvaluationAfterAFailedSectionReportsTheMissingTable) {
    TableFolder folder([](int, int, int) { return 1.0; });
    ASSERT_EQ(unlink((folder.path + "/lossClutchDrag0.txt").c_str()), 0);
    Started m;
    SolverInstanceSetResourceDirectory(m.instance, folder.Resource().c_str());
    EXPECT_EQ(m.Section(), 1);
    EXPECT_LT(m.Handles(), calvorin::kExternalObjects);
    Reported().clear();
    m.sd->runtime.initialFlag = 0;
    m.sd->runtime.inInitializationSection = 0;
    EXPECT_EQ(CallModel(m.instance, m.Table().residuals, VEK_GUARD_COMPUTING), 1);
    ASSERT_FALSE(Reported().empty());
    EXPECT_NE(Reported().back().find(kMissingTable), std::string::npos) << Reported().back();
    EXPECT_EQ(m.Release(), 0);
}

// Every table evaluation and blend leaves the call scratch as it found it, so no number of evaluations fills it.
TEST(CalvorinMapsModel, EvaluationsNeverFillTheCallScratch) {
    Running m;
    calvorin::RealInputs(m.sd)[calvorin::kWInSD] = 150.0;
    calvorin::RealInputs(m.sd)[calvorin::kNuIn] = 30e-6;
    calvorin::RealInputs(m.sd)[calvorin::kP1In] = 1e6;
    for (int n = 0; n < 100000; ++n) {
        calvorin::States(m.sd)[calvorin::kClutchRelativeSpeed] = (n % 100) * 0.1;
        ASSERT_EQ(m.Residuals(), 0) << n;
        ASSERT_EQ(m.Outputs(), 0) << n;
    }
    for (int32_t type : {VEK_POOL_INT, VEK_POOL_REAL, VEK_POOL_CHAR}) {
        const WorkspaceChunk* chunk = WorkspacePoolFirstChunk(&m.sd->callPools, type);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->current, chunk->begin) << type;
        EXPECT_EQ(WorkspacePoolCurrentChunk(&m.sd->callPools, type), chunk) << type;
    }
}

} // namespace
} // namespace calvorin_test
