// Quorrel's relations, events and the integrality check of its table identifiers.
#include <cstring>
#include <limits>

#include "quorrel_fixture.h"

using namespace quorrel;

namespace {

// Builds only the tail of the expected message; callers put the function name and the time in
// front. The closing newline belongs to it, since one caller compares whole texts with ==. For k =
// 2 the variable ends in "combiTable2D1[2].tableID".
std::string notIntegerText(int k) {
    return "variable `Main.Quorrel2.combiTable3D.combiTable2D1[" + std::to_string(k) +
           "].tableID`(t) must be integer valued\n";
}

}  // namespace

// Starts above the top node 6.59e-5, where the torque is the last map's, drops below the bottom
// node 6.7e-6, then returns between them. Setting the viscosity leaves the relations as they were;
// the event in the following step switches them, so they are read only after fmi2DoStep.
TEST_F(QuorrelTest, AViscosityMovedAcrossANodeStartsTheStepWithAnEvent) {
    fmi2Component c = initializedWith(1.0, 0.0, 1.0);
    ASSERT_EQ(run(c, 0.0, 0.01, 1), fmi2OK);
    EXPECT_EQ(real(c, kDragTorque), real(c, slice(6)));
    ASSERT_EQ(setReal(c, kViscosity, 1e-6), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.01, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, kRelationUpper), 0.0);
    EXPECT_EQ(real(c, kRelationLower), 1.0);
    // The same two relation states, read this time through their integer entries; both views must
    // agree.
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kUpperIndicator)), 0);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kLowerIndicator)), 1);
    EXPECT_EQ(real(c, kDragTorque), real(c, slice(1)));
    // And back inside the nodes: both relations off, the blend applies.
    ASSERT_EQ(setReal(c, kViscosity, 2e-5), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.02, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, kRelationLower), 0.0);
    // 2e-5 lies between the fourth node 1.69e-5 and the fifth 3.12e-5, about 22 % of the way, so
    // the torque falls strictly between slices 4 and 5.
    EXPECT_GT(real(c, kDragTorque), real(c, slice(4)));
    EXPECT_LT(real(c, kDragTorque), real(c, slice(5)));
}

// A NaN viscosity moves neither relation: no event, the step succeeds, and the blended torque is NaN
// while the pressure lag, which does not depend on it, keeps integrating.
TEST_F(QuorrelTest, ANaNViscosityGivesANaNTorqueWithoutFailingTheStep) {
    // Starts between the nodes with both relations off. Comparisons with NaN are false, so neither
    // can switch on.
    fmi2Component c = initializedWith(2e-5, 0.0, 1.0);
    ASSERT_EQ(setReal(c, kViscosity, std::numeric_limits<double>::quiet_NaN()), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, kRelationUpper), 0.0);
    EXPECT_EQ(real(c, kRelationLower), 0.0);
    EXPECT_TRUE(std::isnan(real(c, kDragTorque)));
    EXPECT_TRUE(std::isfinite(real(c, kPressureLag)));
}

TEST_F(QuorrelTest, ANonIntegralIdentifierStopsTheNextEventIteration) {
    fmi2Component c = initializedWith(1.0, 0.0, 1.0);
    // With this flag at 0 the event iteration keeps the identifiers written below.
    EXPECT_EQ(real(c, kInitialEventFlag), 0.0);
    ASSERT_EQ(setReal(c, tableId(2), 2.5), fmi2OK);
    ASSERT_EQ(setReal(c, tableId(4), 4.5), fmi2OK);  // only the lower number is reported
    // Moving from 1.0 to between the nodes turns the upper relation off, which brings about the
    // event that checks the identifiers.
    ASSERT_EQ(setReal(c, kViscosity, 2e-5), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True), fmi2Error);
    int specific = -1, generic = -1;
    // Keeps the first position of each message, because the specific cause must be logged before
    // the generic failure.
    for (size_t i = 0; i < loggedLines().size(); ++i) {
        const std::string& text = loggedLines()[i].text;
        if (specific < 0 && text == "[fmi2DoStep]: Simulation terminated at t=0.0000000000000000e+000: " + notIntegerText(2))
            specific = int(i);
        if (generic < 0 && text == "[fmi2DoStep]: Simulation terminated at t=0.0000000000000000e+000: event failure\n")
            generic = int(i);
    }
    EXPECT_GE(specific, 0) << allLogged();
    // Also fails if the generic message is absent: generic is then still -1.
    EXPECT_GT(generic, specific) << allLogged();
    EXPECT_EQ(real(c, kTableIdErrorNumber), 2.0);
}

TEST_F(QuorrelTest, TheInitialEventChecksEveryIdentifier) {
    // Each identifier gets its own instance, as the failed initialisation ends that round. The
    // others keep their integral start values, so k = 3 with 3.25 can only report number 3.
    for (int k = 1; k <= 6; ++k) {
        loggedLines().clear();
        fmi2Component c = instantiate();
        ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(setReal(c, kInitialEventFlag, 0.0), fmi2OK);  // keep the identifiers as written
        ASSERT_EQ(setReal(c, tableId(k), k + 0.25), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2Error);
        const std::string prefix = "[fmi2ExitInitializationMode]: Simulation terminated at t=0.0000000000000000e+000: ";
        EXPECT_TRUE(logged("error", fmi2Error, prefix + notIntegerText(k))) << allLogged();
        EXPECT_TRUE(logged("error", fmi2Error, prefix + "error running events\n")) << allLogged();
        EXPECT_EQ(real(c, kTableIdErrorNumber), double(k));
        release(c);
    }
}

TEST_F(QuorrelTest, AnIdentifierOutsideTheCatalogGivesANaNSlice) {
    fmi2Component c = initializedWith(1.0, 0.0, 1.0);
    // 7 and 0 lie just outside the identifiers 1 to 6, 1e10 exceeds a 32-bit integer and infinity
    // has no integer value. No step is taken, so the integrality check stays out of play.
    for (double id : {7.0, 0.0, -1.0, 1e10, std::numeric_limits<double>::infinity()}) {
        ASSERT_EQ(setReal(c, tableId(6), id), fmi2OK);
        EXPECT_TRUE(std::isnan(real(c, slice(6)))) << id;
        // At viscosity 1.0 the torque is slice 6 alone, so its NaN carries over.
        EXPECT_TRUE(std::isnan(real(c, kDragTorque))) << id;
    }
}

TEST_F(QuorrelTest, RelationBookkeepingAsIntegersWithTheirTraces) {
    fmi2Component c = initializedWith(1.0, 0.0, 1.0);
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    loggedLines().clear();
    const IntegerReference edgeMode = relationInteger(kEdgeModes, kUpperIndicator);
    ASSERT_EQ(setInteger(c, edgeMode, -1), fmi2OK);  // unused while the relation has a relation Real
    EXPECT_EQ(integer(c, edgeMode), -1);
    EXPECT_EQ(integer(c, relationInteger(kRelationIndices, kUpperIndicator)), 22);
    // A set traces the count and then the value, a get only the value: two lines for the one set
    // and one for each of the two gets.
    const char* expected[] = {"fmi2SetInteger: nvr = 1", "fmi2SetInteger: #i4# = -1", "fmi2GetInteger: #i4# = -1",
                              "fmi2GetInteger: #i6# = 22"};
    ASSERT_EQ(loggedLines().size(), std::size(expected)) << allLogged();
    for (size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(loggedLines()[k].text, expected[k]);

    // The entry is 64 bits wide: the master's -1 is stored sign-extended.
    fmi2FMUstate state = nullptr;
    ASSERT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2OK);
    // 64 bits wide to expose the upper half: a -1 stored without sign extension would read as
    // 4294967295.
    std::int64_t stored = 0;
    // Byte offset of the integer entries within the state, tied to its layout. Entry 4 is read at
    // 10728 + 4 * 8 = 10760.
    constexpr size_t kIntegersInState = 10728;
    std::memcpy(&stored, static_cast<const char*>(state) + kIntegersInState + positions::Index(edgeMode) * sizeof stored,
                sizeof stored);
    EXPECT_EQ(stored, -1);
    EXPECT_EQ(fmi.fmi2FreeFMUstate(c, &state), fmi2OK);

    // Valid references run from 0 to 9, so the size, 10, is the first one refused.
    const fmi2ValueReference beyond = kIntegerVariables.size();
    fmi2Integer value = 0;
    loggedLines().clear();
    EXPECT_EQ(fmi.fmi2GetInteger(c, &beyond, 1, &value), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "[fmi2GetInteger]: Illegal value reference 10.")) << allLogged();
    EXPECT_EQ(run(c, 0.0, 0.01, 2), fmi2OK) << "a refusal does not block later calls";
}
