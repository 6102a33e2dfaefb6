// Events of the plant through the FMI functions of the test library: the viscosity moved between steps, the
// failure texts of the initial event, and what a master can break by writing the bookkeeping.
#include <cmath>
#include <limits>

#include "plant_names.h"
#include "ruvesk_fixture.h"

using namespace plant;

namespace {

const std::string kAtZero = "Simulation terminated at t=0.0000000000000000e+00: ";

}  // namespace

TEST_F(RuveskTest, AViscosityMovedBetweenStepsMovesTheRelationsAtTheNextStep) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 1), fmi2OK) << allLogged();

    ASSERT_EQ(setReal(c, kViscosity, 3e-5), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.01, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, kRelationUpperValue), 0.0);
    EXPECT_EQ(real(c, kRelationLowerValue), 0.0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kUpperIndicator)), 0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kLowerIndicator)), 0);

    ASSERT_EQ(setReal(c, kViscosity, 1e-6), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.02, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, kRelationUpperValue), 0.0);
    EXPECT_EQ(real(c, kRelationLowerValue), 1.0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kUpperIndicator)), 0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kLowerIndicator)), 1);

    // A NaN viscosity moves no relation; it reaches the bearing drag maps of the first load loop, whose
    // failure ends the step.
    ASSERT_EQ(setReal(c, kViscosity, kNaN), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.03, 0.01, fmi2True), fmi2Error);
    EXPECT_EQ(linesOf("error").back(),
              "[fmi2DoStep]: Simulation terminated at t=2.9999999999999999e-02: index-1 and derivative evaluation "
              "failure\n");
    EXPECT_EQ(real(c, kRelationUpperValue), 0.0);
    EXPECT_EQ(real(c, kRelationLowerValue), 1.0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kUpperIndicator)), 0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kLowerIndicator)), 1);
    EXPECT_TRUE(std::isnan(real(c, indicatorReal(kUpperIndicator))));
}

TEST_F(RuveskTest, ATableIdThatIsNotWholeFailsInitialisationWithItsName) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, kInitialEventFlag, 0.0), fmi2OK);
    ASSERT_EQ(setReal(c, plant::table_id::gear_wLoss10CombiTable1D_Kr, 36.5), fmi2OK);
    EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2Error);
    const std::vector<std::string> expected{
        "[fmi2ExitInitializationMode]: " + kAtZero + tableIdText("gear_wLoss10.combiTable1D_Kr"),
        "[fmi2ExitInitializationMode]: " + kAtZero + "error running events\n"};
    EXPECT_EQ(linesOf("error"), expected) << allLogged();
    EXPECT_EQ(real(c, kTableIdErrorNumber), 226.0);
    EXPECT_EQ(stateOf(c), kTerminated);
}

// A number the master left in the failure slot fails the next event iteration: the text of its table id for
// 1..265 (a fraction truncated), the generic text alone for any other positive value, nothing for a
// negative one; a NaN is refused on entry like any undefined variable.
TEST_F(RuveskTest, AFailureNumberWrittenByTheMasterHasADefinedOutcome) {
    const std::string exit = "[fmi2ExitInitializationMode]: ";
    const std::string generic = exit + kAtZero + "error running events\n";
    struct Case {
        double number;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {0.5, {generic}},
        {265.9, {exit + kAtZero + tableIdText("stirringIP1.combiTable2D1"), generic}},
        {1.0, {exit + kAtZero + tableIdText("Stirring3DCL1.combiTable1Ds2"), generic}},
        {1e300, {generic}},
        {266.0, {generic}},
        {std::numeric_limits<double>::infinity(),
         {exit + "undefined value encountered on entry into RunEvents at t=0.000000",
          exit + "Error at t=0.0000000000000000e+00: error running events\n"}},
        {-3.0, {}},
        {kNaN,
         {exit + "undefined value encountered on entry into RunEvents at t=0.000000",
          exit + "Error at t=0.0000000000000000e+00: error running events\n"}},
    };
    for (const Case& k : cases) {
        loggedLines().clear();
        fmi2Component c = initializing();
        ASSERT_EQ(setReal(c, kTableIdErrorNumber, k.number), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), k.errors.empty() ? fmi2OK : fmi2Error) << k.number;
        EXPECT_EQ(linesOf("error"), k.errors) << k.number << "\n" << allLogged();
        release(c);
    }
}

TEST_F(RuveskTest, AStaleFailureNumberIsReportedAtTheNextEvent) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(setReal(c, kTableIdErrorNumber, 63.0), fmi2OK);
    ASSERT_EQ(run(c, 0.0, 0.01, 2), fmi2OK) << "no event, no report";
    ASSERT_EQ(setReal(c, kViscosity, 1e-6), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.02, 0.01, fmi2True), fmi2Error);
    const std::string at = "[fmi2DoStep]: Simulation terminated at t=2.0000000000000000e-02: ";
    const std::vector<std::string> expected{at + tableIdText("clutch1.combiTable1Ds1"), at + "event failure\n"};
    EXPECT_EQ(linesOf("error"), expected) << allLogged();
}

// A relation index that points outside the vector, or at no relation Real at all, is a bad event: nothing
// is read outside the vector.
TEST_F(RuveskTest, ARelationIndexOutsideTheVectorIsABadEvent) {
    const std::string exit = "[fmi2ExitInitializationMode]: ";
    for (int index : {5000, 1738, -1, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        for (IntegerReference r : {relationInteger(kRelationIndices, kUpperIndicator),
                                   relationInteger(kRelationIndices, kLowerIndicator)}) {
            loggedLines().clear();
            fmi2Component c = initializing();
            ASSERT_EQ(setInteger(c, r, index), fmi2OK);
            EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2Error) << index;
            const std::vector<std::string> expected{exit + "internal error: bad event at t=0.000000",
                                                    exit + "Error at t=0.0000000000000000e+00: error running events\n"};
            EXPECT_EQ(linesOf("error"), expected) << index << " at " << r << "\n" << allLogged();
            release(c);
        }
    }

    loggedLines().clear();
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(setInteger(c, positions::Member(plant::kRelationIndices, 1), 5000), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2Error);
    const std::vector<std::string> expected{
        "[fmi2DoStep]: internal error: bad event at t=0.000000",
        "[fmi2DoStep]: Simulation terminated at t=0.0000000000000000e+00: event failure\n"};
    EXPECT_EQ(linesOf("error"), expected) << allLogged();
}
