// Pellidar's model callbacks driven directly on a solver instance of the runtime, in the order in which the
// frame calls them: sizes and tables, start values, the initialization section, the equations and outputs,
// the release of the table objects, and the failures with the texts they leave in the message ring.
#include <fenv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_solver_instance.h"
#include "pellidar_instance.h"
#include "pellidar_vectors.h"
#include "scratch_folder.h"
#include "vek_solver_instance.h"
#include "vek_string_store.h"

namespace pellidar_test {
namespace {

using model_test::Reported;

const std::string kResourceFolder = std::string(PELLIDAR_RESOURCES_DIR) + "/";
// Each external object of the model has one handle here, and the assertion below ties the list's
// length to the model's count. Loops over it therefore cover the cooler table as well as the three
// tables built before it.
constexpr TableHandle kHandles[] = {kSpeedTableHandle, kEtaTableHandle, kNuTableHandle, kCoolerTableHandle};
static_assert(std::size(kHandles) == kExternalObjects);

// A solver instance of Pellidar with the inputs at their start values.
struct ModelInstance : model_test::SolverModel {
    // The inputs are set here and not in Enter(), which clears only the real variables. A test can
    // thus overwrite inputs between construction and Initialize() and have them count. Without a
    // solver instance nothing is written, and the tests check sd before they go on.
    explicit ModelInstance(const std::string& resources = kResourceFolder) : SolverModel(resources) {
        if (!sd) return;
        for (int32_t i = 0; i < kRealInputs; ++i) Inputs(sd)[InputAt(i)] = kInputStarts[i];
    }

    // Enter-initialization: start values, hooks and initial states.
    int32_t Enter() {
        // Slots that no start value covers begin at 0 instead of at leftovers of an earlier run.
        // This includes the remembered solutions, which singular equations fall back on.
        std::fill(AllReals().begin(), AllReals().end(), 0.0);
        // The results are joined with bitwise or, which does not short-circuit: each callback runs
        // even after another has failed, and one nonzero result makes the whole nonzero.
        int32_t r = StartValues(Table().startValues);
        r |= StartValues(Table().startValuesHook1) | StartValues(Table().startValuesHook2);
        r |= StartValues(Table().initialStates);
        // Raised before Section() creates the tables, so the flag is also set when the section
        // stops halfway, as it does with a missing cooler file.
        sd->runtime.externalObjectsBuilt = 1;
        return r;
    }
    // The initialization section with asserts active.
    int32_t Section() {
        sd->runtime.assertsActive = 1;
        return Computing(Table().initializationSection);
    }
    // A failure in Enter() gives 1 without running the section; otherwise the result is the
    // section's own.
    int32_t Initialize() { return Enter() != 0 ? 1 : Section(); }
    int32_t Residuals() { return Computing(Table().residuals); }
    int32_t Outputs() { return Computing(Table().outputs); }

    // Returned by reference, so that a test can plant a value as well as read one.
    double& V(RealVar v) { return Reals(sd)[v]; }
    // Every real and integer variable, for filling or reading them all.
    std::span<double> AllReals() const { return {sd->realVars.raw, static_cast<size_t>(kRealVariables)}; }
    std::span<int32_t> AllIntegers() const { return {sd->intVars.raw, static_cast<size_t>(kIntVariables)}; }
    void SetString(StrParam parameter, const char* text) {
        AssignStringParameter(sd, text, positions::Index(parameter), nullptr);
    }
};

// The complete text of a failed assert at time 0, the only time these tests use. Message and
// condition go in unchanged: "m" and "a==0." give "Time: 0 s: In Pellidar assert failed: m
// assert(a==0.)".
std::string AssertText(const std::string& message, const std::string& condition) {
    return "Time: 0 s: In Pellidar assert failed: " + message + " assert(" + condition + ")";
}

TEST(PellidarModel, SizesAndFunctionTable) {
    // Zeroed first, so a count the callback left out would read 0 and show up wherever another
    // number is expected.
    ModelSizes sizes{};
    vekModelBinding.modelSizes(nullptr, &sizes);
    EXPECT_EQ(sizes.states, 4);
    EXPECT_EQ(sizes.realOutputs, 19);
    EXPECT_EQ(sizes.realParams, 82);
    EXPECT_EQ(sizes.stringParams, 2);
    EXPECT_EQ(sizes.realInputs, 10);
    EXPECT_EQ(sizes.intVariables, 15);
    EXPECT_EQ(sizes.realVariables, 569);
    EXPECT_EQ(sizes.stringVariables, 4);
    EXPECT_EQ(sizes.externalObjects, 4);
    EXPECT_EQ(sizes.arrayVariables, 5);
    EXPECT_EQ(sizes.asserts, 25);
    EXPECT_EQ(sizes.stateInfos, 4);
    EXPECT_EQ(sizes.homotopyIndex, -1);
    EXPECT_EQ(sizes.partitions, 1);
    EXPECT_EQ(sizes.zeroFunctions, 0);
    EXPECT_EQ(sizes.blocks, 0);
    EXPECT_STREQ(vekModelBinding.guid, kGuid);

    ModelFunctionTable table{};
    vekModelBinding.modelFunctions(&table);
    // The slots have different function types; the casts bring them into one list that a single
    // loop can check.
    for (const void* slot : {(const void*)table.residuals, (const void*)table.outputs, (const void*)table.validStep,
                             (const void*)table.updateMemory, (const void*)table.eventUpdate,
                             (const void*)table.afterInitialization, (const void*)table.initialStates,
                             (const void*)table.startValues, (const void*)table.startValuesHook1,
                             (const void*)table.startValuesHook2, (const void*)table.initializationSection,
                             (const void*)table.freeExternalObjects, (const void*)table.jacobianPattern,
                             (const void*)table.spareCallback1, (const void*)table.spareCallback2,
                             (const void*)table.blockSetup, (const void*)table.modelSizes,
                             (const void*)table.arrayVariableInfo, (const void*)table.stateInfo})
        EXPECT_NE(slot, nullptr);
    // The model has no zero functions and no blocks, as the sizes above say, so their description
    // callbacks stay null.
    EXPECT_EQ(table.zeroFunctionInfo, nullptr);
    EXPECT_EQ(table.blockInfo, nullptr);
    EXPECT_EQ(table.recordTableA, nullptr);
    EXPECT_EQ(table.slot1, nullptr);
    EXPECT_EQ(table.pairTable, nullptr);
    // The spare callbacks are empty guarded bodies: 0, and the caller's traps and rounding as they were.
    const int traps = fegetexcept(), rounding = fegetround();
    EXPECT_EQ(table.spareCallback1(nullptr), 0);
    EXPECT_EQ(table.spareCallback2(nullptr), 0);
    EXPECT_EQ(fegetexcept(), traps);
    EXPECT_EQ(fegetround(), rounding);
}

// The pattern is a 4 by 4 matrix stored flat, entry = 4 * row + column, with the states in the
// order case housing, gear set, oil, starting device. Gear set and starting device exchange no
// heat directly, which leaves entries 7 and 13 at 0 and 16 - 2 = 14 ones. SteadyState() has its
// zeros in the same two places.
TEST(PellidarModel, JacobianPatternOmitsGearToStartingDevice) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    uint8_t pattern[16] = {};
    model.Table().jacobianPattern(model.sd, pattern);
    int ones = 0;
    for (uint8_t entry : pattern) ones += entry;
    EXPECT_EQ(ones, 14);
    EXPECT_EQ(pattern[1 * 4 + 3], 0);
    EXPECT_EQ(pattern[3 * 4 + 1], 0);
}

TEST(PellidarModel, PartitionRecord) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    const PartitionInfo& p = *model.sd->partitions;  // the model's one partition
    const int32_t values[7] = {1, 0, 0, 0, -1, -1, -1};
    for (size_t k = 0; k < std::size(values); ++k) EXPECT_EQ(p.values[k], values[k]);
    // Built from the range because the flags are two characters without a terminating null. They
    // are the digits '0' and '1', not the numbers, and the same goes for kind below.
    EXPECT_EQ(std::string(std::begin(p.flags), std::end(p.flags)), "01");
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.kind, '0');
}

TEST(PellidarModel, StartValuesWriteTheirConstantsOnly) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    // A marker that must differ from each start constant: a slot is counted as written when it no
    // longer holds this value, so a constant of -7.25 would be missed.
    constexpr double kUntouched = -7.25;
    std::fill(model.AllReals().begin(), model.AllReals().end(), kUntouched);
    ASSERT_EQ(model.StartValues(model.Table().startValues), 0);
    int written = 0;
    for (double value : model.AllReals()) written += value != kUntouched;
    // Of the 569 real variables 315 keep the marker, for startValues alone does not fill the
    // vector. The count has to be taken before initialStates runs and writes further slots.
    EXPECT_EQ(written, 254);
    // Unnamed start-value slots of the model (no variable of the model description).
    using positions::Member;
    const RealVar firstTriple = var::temperatureAttributes.front();
    const RealVar lastTriple = var::temperatureAttributes.back();
    EXPECT_EQ(model.V(firstTriple), 0.0);
    EXPECT_EQ(model.V(Member(firstTriple, 1)), 288.15);
    EXPECT_EQ(model.V(Member(firstTriple, 2)), 300.0);
    EXPECT_EQ(model.V(Member(lastTriple, 2)), 300.0);
    EXPECT_EQ(model.V(Member(var::commonConstants, 5)), 1e-05);
    EXPECT_EQ(model.V(Member(var::commonConstants, 3)), 1e-08);
    EXPECT_EQ(model.V(Member(var::firstGain, 1)), 1.0);
    EXPECT_EQ(model.V(Member(var::firstGain, 2)), kUntouched); // the gains come from the initialization section
    // The first 14 of the 15 integers. The table column is checked separately below, after
    // initialStates.
    const int32_t integers[14] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < int(std::size(integers)); ++i) EXPECT_EQ(model.AllIntegers()[i], integers[i]) << i;
    ASSERT_EQ(model.StartValues(model.Table().initialStates), 0);
    EXPECT_EQ(Integers(model.sd)[kTableColumnVariable], kTableColumn);
    EXPECT_EQ(model.V(var::initiallyCleared.front()), 0.0);
    EXPECT_EQ(model.V(var::nuTableRead), 1.0);
}

TEST(PellidarModel, InitializationGivesTheConsistentStart) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    ASSERT_EQ(model.Initialize(), 0) << (model.Ring().empty() ? "" : model.Ring().back());
    for (int32_t i = 0; i < kStates; ++i) EXPECT_EQ(States(model.sd)[StateAt(i)], 298.15);
    // Heat flows from the starting device at 298.15 K to the engine side at 288.15 K: 10 K /
    // 8.4e-05 K/W is about 119048 W, positive because the device is the warmer side.
    EXPECT_NEAR(model.V(var::sdEngineQ), (298.15 - 288.15) / 8.4e-05, 1e-6);
    EXPECT_EQ(model.V(var::sdEngineQb), -model.V(var::sdEngineQ));
    EXPECT_EQ(model.V(var::speedTableY), 0.0072);
    EXPECT_EQ(model.V(var::coolerTableRead), 1.0);
    EXPECT_EQ(model.V(var::coolerTableY), 0.0); // no flow through the cooler
    EXPECT_NEAR(model.V(var::oilNu), 40e-06 - 0.0, 70e-06); // viscosity at 25 °C lies between the table values
    EXPECT_EQ(model.V(var::QfOutCHtoEN), model.V(var::chEngineQ)); // with gain 1
    EXPECT_EQ(model.V(var::ToutOiltoOC), 298.15);
    for (TableHandle handle : kHandles) EXPECT_NE(TableObjects(model.sd)[handle], nullptr) << positions::Index(handle);
    EXPECT_STREQ(Strings(model.sd)[str::coolerFileName], (kResourceFolder + "thResistanceOilColler1.txt").c_str());
    EXPECT_STREQ(Strings(model.sd)[str::coolerTableName], "thResistanceOilColler1");
    // The section computes the output variables; the output vector is the outputs callback's.
    EXPECT_EQ(Outputs(model.sd)[kQfOutSDtoEN], 0.0);
    // The equations come first, then the outputs callback copies their results into the output
    // vector, which until now held 0.
    ASSERT_EQ(model.Residuals(), 0);
    ASSERT_EQ(model.Outputs(), 0);
    EXPECT_EQ(Outputs(model.sd)[kQfOutSDtoEN], model.V(var::sdEngineQ));
    // The output is the table value scaled by 1e-06, so a table value of 40 would come out as
    // 4e-05. Exact comparison works because both sides do the same multiplication.
    EXPECT_EQ(Outputs(model.sd)[kNuOil], model.V(var::nuTableY) * 1e-06);
}

// The expected temperatures come from SteadyState(), which solves the heat balances without the
// model's equations. With them as states, the derivatives must vanish, so a wrong sign or
// resistance on either side shows.
TEST(PellidarModel, ResidualsVanishAtTheSteadyState) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    // Listed in the order of the input positions. The cooler flows are in m³/s: 10.0 / 60000 is 10
    // l/min, the unit in which CoolerTableAt() is asked below.
    const double inputs[kRealInputs] = {363.15, 353.15, 358.15, 298.15, 10.0 / 60000, 20.0 / 60000,
                                    1500.0, 800.0,  2500.0, 50.0 / 3.6};
    // Reads the array by input name, so the boundary below does not repeat positions.
    const View<const double, pellidar::Input> u{inputs};
    for (int32_t i = 0; i < kRealInputs; ++i) Inputs(model.sd)[InputAt(i)] = inputs[i];
    ASSERT_EQ(model.Initialize(), 0);
    // The fifth value, 0.0077 K/W, is the resistance between case housing and air that belongs to
    // these inputs. The sixth is the cooler's conductance at 10 and 20 l/min.
    const Boundary boundary{u[kTinENtoCH], u[kTinENtoSD], u[kTinTStoOC], u[kTinAirtoCH], 0.0077,
                            CoolerTableAt(10.0, 20.0), u[kQfGear], u[kQfOil], u[kQfStartDevice]};
    const std::vector<double> steady = SteadyState(Network{}, boundary);
    // Only after Initialize(), whose initial states would otherwise overwrite these temperatures.
    for (int32_t i = 0; i < kStates; ++i) States(model.sd)[StateAt(i)] = steady[i];
    ASSERT_EQ(model.Residuals(), 0);
    ASSERT_EQ(model.Outputs(), 0);
    for (int32_t i = 0; i < kStates; ++i)
        EXPECT_NEAR(Derivatives(model.sd)[StateAt(i)], 0.0, 1e-8) << "state " << i;
    const auto y = Outputs(model.sd);
    // In steady state the heat fed in leaves again: 1500 + 800 + 2500 = 4800 W must equal the sum
    // of the four outgoing flows, within 1e-6 of that, 0.0048 W.
    const double in = u[kQfGear] + u[kQfOil] + u[kQfStartDevice];
    EXPECT_NEAR(y[kQfOutSDtoEN] + y[kQfOutCHtoEN] + y[kQfOutCHtoAir] + y[kQfOutOCtoTS], in, 1e-6 * in);
    EXPECT_EQ(y[kQfOutOCtoOil], -y[kQfOutOCtoTS]);
    EXPECT_EQ(y[kToutOil], steady[positions::Index(kOil)]);
    // After an accepted step the remembered solutions are the current ones.
    model.Table().updateMemory(model.sd);
    EXPECT_EQ(model.V(RememberedSolution(Equation::derCaseHousing)), Derivatives(model.sd)[kCaseHousing]);
    EXPECT_EQ(model.V(RememberedSolution(Equation::sdEngineQ)), model.V(var::sdEngineQ));
}

// With R1 = 0 the equation R1 * Q = temperature difference cannot be divided out. If the
// difference is 0 too, any Q solves it and the remembered one is kept; if not, none does and the
// evaluation fails.
TEST(PellidarModel, SingularEquationKeepsItsRememberedValueWhenBothSidesAreZero) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    RealParams(model.sd)[param::R1] = 0.0;
    RealParams(model.sd)[param::T0] = 288.15; // = TinENtoSD
    ASSERT_EQ(model.Initialize(), 0);
    // The remembered value is still the 0 that Enter() wrote.
    EXPECT_EQ(model.V(var::sdEngineQ), 0.0);
    // A value no equation would produce, so finding it again proves that it came from the
    // remembered slot.
    model.V(RememberedSolution(Equation::sdEngineQ)) = 123.0;
    ASSERT_EQ(model.Residuals(), 0);
    EXPECT_EQ(model.V(var::sdEngineQ), 123.0);
    // Now 0 * Q = 290.0 - 288.15 = 1.85 has no solution. The text names _b__26, the condition in
    // the equations; the same equation in the initialization section reports _b__2, as the R1 case
    // below expects.
    States(model.sd)[kStartDevice] = 290.0;
    EXPECT_EQ(model.Residuals(), 1);
    EXPECT_TRUE(model.Has(AssertText(
        "Singular inconsistent scalar system for startDevice.RtoEngine.port_a.Q_flow", "_b__26==0.")));
    EXPECT_TRUE(model.Has("\n***Assert***"));
}

// One changed start: the parameters to set on a fresh instance, and the text that must then be in
// the message ring.
struct InitFailure {
    const char* what;
    std::vector<std::pair<RealParam, double>> reals;
    std::vector<std::pair<StrParam, const char*>> strings;
    std::string text;
};

class PellidarInitializationFailure : public testing::TestWithParam<InitFailure> {};

TEST_P(PellidarInitializationFailure, EndsTheSectionWithItsText) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    // Set before Initialize(), which leaves parameters alone and reads them in the section. Each
    // case has its own instance, so no change reaches the next.
    for (auto [parameter, value] : GetParam().reals) RealParams(model.sd)[parameter] = value;
    for (auto [parameter, text] : GetParam().strings) model.SetString(parameter, text);
    EXPECT_EQ(model.Initialize(), 1);
    EXPECT_TRUE(model.Has(GetParam().text)) << (model.Ring().empty() ? "" : model.Ring().back());
}

// A zero R1 fails here because the default start leaves 298.15 - 288.15 = 10 K across it. The name
// "NoName" is stopped by a model assert, whereas an empty or unknown table name gets as far as the
// table's own error, which quotes the file. A file name of blanks counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PellidarInitializationFailure,
    testing::Values(
        InitFailure{"NoName", {}, {{param::tableName1, "NoName"}},
                    AssertText("tableOnFile = true and no table name given",
                               "strcmp(_oilCooler_QfToWaterTable_tableName, \"NoName\")!=0")},
        InitFailure{"R1", {{param::R1, 0.0}}, {},
                    AssertText("Singular inconsistent scalar system for startDevice.RtoEngine.port_a.Q_flow",
                               "_b__2==0.")},
        InitFailure{"c1", {{param::c1, 0.0}}, {},
                    AssertText("Singular inconsistent scalar system for der(startDevice.startDeviceHeatCapacity.T)",
                               "_b__10==0.")},
        InitFailure{"c2", {{param::c2, 0.0}}, {},
                    AssertText("Singular inconsistent scalar system for der(caseHousing.caseHousingHeatCapacity.T)",
                               "_b__22==0.")},
        InitFailure{"white space", {}, {{param::fileName1, " \t "}},
                    "Error: No file is given for table \"thResistanceOilColler1\""},
        InitFailure{"empty file name", {}, {{param::fileName1, ""}},
                    "Error: No file is given for table \"thResistanceOilColler1\""},
        InitFailure{"empty table name", {}, {{param::tableName1, ""}},
                    "Error: No table name is given for the table on file \"" + kResourceFolder +
                        "thResistanceOilColler1.txt\""},
        InitFailure{"unknown matrix", {}, {{param::tableName1, "otherCooler"}},
                    "Error: Table matrix \"otherCooler\" not found on file \"" + kResourceFolder +
                        "thResistanceOilColler1.txt\""}));

TEST(PellidarModel, MissingCoolerFileKeepsTheTablesBuiltBefore) {
    const ScratchFolder folder("pellidar-model");
    ASSERT_FALSE(folder.path.empty());
    {
        // The trailing slash is part of what the model expects, since it puts the file name
        // straight after the folder.
        ModelInstance model(folder.path + "/");
        ASSERT_NE(model.sd, nullptr);
        EXPECT_EQ(model.Initialize(), 1);
        EXPECT_TRUE(model.Has("Error: Not possible to open file \"" + folder.path +
                                  "/thResistanceOilColler1.txt\": No such file or directory"));
        // The cooler table is the last to be built, so its failure leaves the other three in place
        // and they still have to be released.
        for (TableHandle handle : {kSpeedTableHandle, kEtaTableHandle, kNuTableHandle})
            EXPECT_NE(TableObjects(model.sd)[handle], nullptr);
        EXPECT_EQ(TableObjects(model.sd)[kCoolerTableHandle], nullptr);
        // Released at termination; a second release (freeing the instance) finds nothing to close again.
        EXPECT_EQ(model.Computing(model.Table().freeExternalObjects), 0);
        // Releasing also sets the handles to null, including the cooler's, which was null already.
        for (TableHandle handle : kHandles) EXPECT_EQ(TableObjects(model.sd)[handle], nullptr);
        EXPECT_EQ(model.Computing(model.Table().freeExternalObjects), 0);
    }
}

TEST(PellidarModel, RepeatedInitializationReplacesTheTables) {
    ModelInstance model;
    ASSERT_NE(model.sd, nullptr);
    ASSERT_EQ(model.Initialize(), 0);
    // Taken after the first initialization, so that whatever it allocated is already counted. The
    // later check compares addresses, not text: the same address means that two more sections took
    // no characters from the pool.
    const char* stringsInUse = model.sd->stringPools.charCurrent->current;
    // Run again without Enter() and without a release in between, so the section itself has to
    // deal with the tables it finds.
    ASSERT_EQ(model.Section(), 0);
    ASSERT_EQ(model.Section(), 0);
    for (TableHandle handle : kHandles) EXPECT_NE(TableObjects(model.sd)[handle], nullptr);
    // The strings of the section live in their variables' buffers: the persistent pools do not grow.
    EXPECT_EQ(model.sd->stringPools.charCurrent->current, stringsInUse);
    // A file name emptied since the last section is not replaced by the earlier one.
    model.SetString(param::fileName1, "");
    // The handle was set before this call. Its being null afterwards shows that the old cooler
    // table does not stay in use when the new one cannot be built.
    EXPECT_EQ(model.Section(), 1);
    EXPECT_TRUE(model.Has("Error: No file is given for table \"thResistanceOilColler1\""));
    EXPECT_EQ(TableObjects(model.sd)[kCoolerTableHandle], nullptr);
}

} // namespace
} // namespace pellidar_test
