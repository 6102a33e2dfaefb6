// The plant's start values, its relation bookkeeping as Integers, the initial event and reset, through the
// FMI functions of the library.
#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "plant_names.h"
#include "ruvesk_fixture.h"
#include "table_block_references.h"

using namespace plant;

// Drives the plant through the FMI functions and checks what a master can read at each stage:
// after instantiation, after initialization, during a run and after a reset. Values move by value
// reference through the fixture's helpers, and doubles are compared exactly rather than within a
// tolerance. Table identifiers start at their table number plus 6, and leaving initialization mode
// replaces them with the number itself. Order therefore matters: a start value can be read only
// before that event, an assigned one only after it. The reset test combines both stages and
// separates what returns to its start value from what outlives a reset.
TEST_F(RuveskTest, StartValuesRightAfterInstantiation) {
    fmi2Component c = instantiate();
    ASSERT_NE(c, nullptr) << allLogged();
    namespace var = plant::var;
    namespace gear = plant::var::gear;
    const std::pair<RealReference, double> given[] = {
        {table_id::bRG_Angular1CombiTable2D1, 10.0}, {kLastTableId, 221.0}, {kInitialEventFlag, 1.0},
        {kTableIdErrorNumber, 0.0}, {kRelationUpperValue, 1.0}, {kRelationLowerValue, 0.0},
        {kFirstViscosityNode, 8.2e-6}, {Member(kFirstViscosityNode, 1), 1.12e-5},
        {Member(kFirstViscosityNode, 2), 1.69e-5}, {Member(kFirstViscosityNode, 3), 3.12e-5}, {kViscosity, 1.0}, {kEngineSideSpeed, 0.0},
        {kOutputSideSpeedRate, -160.23255864700548}, {kEngineSideSpeedRate, 2.4390243902439024},
        // outputs
        {var::lossPower1, 3.204651172940109}, {var::lossPower2, 0.0}, {var::outputSideTorque, -1.6023255864700545},
        {var::engineSideTorque, -0.024390243902439025}, {var::engineSideSpeedOut1, 0.0},
        {var::engineSideSpeedOut2, 0.0}, {var::outputSideSpeedOut, 1.0}, {var::spareOutput1, 0.0},
        {var::needleBearingSpeed1, -4.133333333333334}, {var::needleBearingSpeed2, -4.133333333333334},
        {var::needleBearingSpeed3, -2.3846153846153846}, {var::needleBearingSpeed4, -4.133333333333334},
        {var::needleBearingSpeed5, -4.133333333333334}, {var::needleBearingSpeed6, -2.3846153846153846},
        {var::needleBearingSpeed7, -2.3846153846153846}, {var::spareOutput2, 0.0},
        {var::needleBearingSpeed8, -2.3846153846153846},
        // algebraic values of the point at rest
        {var::clutch1::capacityCommandLimited, 1.0}, {var::clutch2::capacityCommandLimited, 1.0},
        {gear::needleSpeed(kGear3), 2.3846153846153846}, {gear::needleSpeedRpm(kGear3), 22.771399550071177},
        {var::gearLossReduced(kGear3), 6.404456149000001e-10},
        {Member(gear::firstLossSlice(kGear3), var::kSliceSpan - 1), 6.404456149000001e-10},
        {Member(gear::firstSynchronizerSlice(kGear3), var::kSliceSpan - 1), 0.0007514561851523489},
        {gear::synchronizerDrag(kGear3), 0.0007514561851523489}, {var::clutch1::torque, 0.0},
        {var::clutch2::torque, 0.0},
        // first guesses of the load loops
        {gear::tangentialIterate(kGear3), 0.0010010407218357692}, {gear::radialIterate(kGear3), 0.0010005237907328793},
        {gear::tangentialIterate(kGear6), 0.0}, {gear::radialIterate(kGear6), 0.0010005005008229594},
        {gear::tangentialIterate(kGear7), 0.0}, {gear::radialIterate(kGear7), 0.0},
        {gear::tangentialIterate(kGear8), 0.0}, {gear::radialIterate(kGear8), 0.0009995211923280092},
        {gear::tangentialIterate(kGearLower1), 0.0}, {gear::radialIterate(kGearLower1), 2.483201658948e-08},
        {gear::tangentialIterate(kGearLower2), 0.0010007486305615187},
        {gear::radialIterate(kGearLower2), 0.0010003103288261385},
        {gear::tangentialIterate(kGearLower4), 0.0010022112731198035},
        {gear::radialIterate(kGearLower4), 0.0010010503518296035}, {gear::tangentialIterate(kGearLower5), 0.333},
        {gear::radialIterate(kGearLower5), 0.182},
        // indicators and the auxiliary real
        {indicatorReal(kUpperIndicator), 0.9999341}, {indicatorReal(kLowerIndicator), -0.9999933},
        {kAuxiliaryReal, 0.025}};
    // Exact equality is intended: a changed last digit in a start value is a failure, and the
    // printed reference tells which row it was.
    for (const auto& [r, value] : given) EXPECT_EQ(real(c, r), value) << r;
    for (const RealReference r : fromTo(kFirstInput, var::clutch1CapacityCommand)) EXPECT_EQ(real(c, r), 1.0) << r;
    EXPECT_EQ(real(c, plant::kOutputSideSpeed), 1.0);
    EXPECT_EQ(real(c, plant::kInputSideTorque), 0.0);
    // The equality check above cannot tell -0.0 from 0.0, since the two compare equal, so the sign
    // bit is tested separately.
    EXPECT_TRUE(std::signbit(real(c, plant::kInputSideTorque))) << "the torque input starts at -0.0";
    for (const RealReference r : fromTo(kFirstState, kLastState)) EXPECT_EQ(real(c, r), 0.0) << r;
    for (const RealReference r : fromTo(kFirstDerivative, kLastDerivative)) EXPECT_EQ(real(c, r), 0.0) << r;
    // Each identifier starts 6 above its table: bRG_Angular1's combiTable2D1 reads table 4 and
    // starts at 10, and the last one reads table 215 and starts at 221. A start value thus always
    // differs from the assigned one, which lets the initial-event test prove that an assignment
    // took place.
    for (const reference::Block& b : reference::byValueReference())
        EXPECT_EQ(real(c, b.tableId()), b.table + 6.0) << b.path;
    // The list index is the offset from kFirstInteger, so 838 and 839 belong to offsets 6 and 7.
    const int integers[kIntegerCount] = {1, 0, 0, 0, 0, 0, 838, 839, 0, 0};
    for (int k = 0; k < kIntegerCount; ++k) EXPECT_EQ(integer(c, Member(kFirstInteger, k)), integers[k]) << k;
}

TEST_F(RuveskTest, IntegersAreSixtyFourBitAndValueReferencesAreBounded) {
    fmi2Component c = instantiate();
    ASSERT_EQ(setInteger(c, plant::kEdgeModes, -1), fmi2OK);
    EXPECT_EQ(integer(c, plant::kEdgeModes), -1);
    // Reads the instance's own storage instead of going through the FMI getter. Had only the low
    // 32 bits of -1 reached a zeroed 64-bit element, this would read 4294967295 although the
    // getter could still return -1.
    EXPECT_EQ(IntegerVector{static_cast<CoSimInstance*>(c)->integers}[plant::kEdgeModes], -1);

    // The reference of a string variable, 1739, lies outside what fmi2SetReal accepts. The call
    // must fail, log the number and leave the instance in the error state, so nothing further is
    // done with this instance.
    const fmi2ValueReference stringReference = valueReference(kRecordingFileName);
    const double value = 1.0;
    EXPECT_EQ(fmi.fmi2SetReal(c, &stringReference, 1, &value), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "[fmi2SetReal]: Illegal value reference 1739.")) << allLogged();
    EXPECT_EQ(stateOf(c), kErrorState);
}

// Leaving initialization mode is what triggers the assignment. A few named identifiers are checked
// first, then all 265 blocks through the listing ordered by check number, while the start-value
// test uses the other listing.
TEST_F(RuveskTest, TheInitialEventAssignsEveryTable) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    const std::pair<RealReference, double> assigned[] = {
        {table_id::clutch1CombiTable1Ds1, 1.0},
        {table_id::bRG_Angular1CombiTable2D1, 4.0},
        {table_id::gear_wLoss10CombiTable1D_Kr, 37.0},
        {table_id::gear_Subsystem3SynchronizerCombiTable1Ds1, 64.0},
        {table_id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D2, 9.0},
        {kLastTableId, 215.0}};
    for (const auto& [r, table] : assigned) EXPECT_EQ(real(c, r), table) << r;
    for (const reference::Block& b : reference::byCheckNumber())
        EXPECT_EQ(real(c, b.tableId()), b.table) << b.path;
    // The flag starts at 1.0 and is cleared once the event has run. The three steps that follow
    // must leave the identifiers as assigned.
    EXPECT_EQ(real(c, kInitialEventFlag), 0.0);
    EXPECT_EQ(real(c, kTableIdErrorNumber), 0.0);
    EXPECT_EQ(run(c, 0.0, 0.01, 3), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, plant::table_id::bRG_Angular1CombiTable2D1), 4.0);
}

TEST_F(RuveskTest, AnimationFramesHaveThePlantsLengths) {
    using LengthFunction = fmi2Status (*)(fmi2Component, int*);
    // The function is looked up by name at run time, so the compiler cannot check its signature:
    // LengthFunction has to match the exported function, or the call is undefined.
    const auto frameLength = reinterpret_cast<LengthFunction>(dlsym(fmi.handle, "getBrindlexVideoDataLength"));
    ASSERT_NE(frameLength, nullptr);
    fmi2Component c = initializing();
    int length = 0;
    EXPECT_EQ(frameLength(c, &length), fmi2OK);
    EXPECT_EQ(length, 6) << "the two counts and the four viscosity nodes";
    // The same call gives a different length once initialization is left: 6 is 2 counts plus 4
    // nodes, 840 is 1 time value plus 839 variables.
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    EXPECT_EQ(frameLength(c, &length), fmi2OK);
    EXPECT_EQ(length, 840) << "time and the 839 evaluated variables";
}

TEST_F(RuveskTest, ResetRestoresEverythingButThePreValuesAndTheHistory) {
    fmi2Component c = initializing();
    ASSERT_EQ(setReal(c, plant::kFirstViscosityNode, 9e-6), fmi2OK);  // a parameter, while it may still change
    ASSERT_EQ(setReal(c, plant::var::clutch2CapacityCommand, 250.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(run(c, 0.0, 0.01, 2), fmi2OK) << allLogged();
    ASSERT_EQ(setReal(c, kViscosity, 1e-6), fmi2OK);
    ASSERT_EQ(setReal(c, plant::kEngineSideSpeed, 3.0), fmi2OK);
    ASSERT_EQ(run(c, 0.02, 0.01, 2), fmi2OK) << allLogged();
    // Confirms that the run really moved the relation away from its start value 0.0. Without this,
    // finding 0.0 after the reset would prove nothing.
    ASSERT_EQ(real(c, kRelationLowerValue), 1.0);
    // Gives every trailing value its own number, so that a value which is reset, shifted or
    // swapped with a neighbour shows up in the comparison below.
    for (const RealReference r : fromTo(kFirstTrailing, kLastTrailing))
        ASSERT_EQ(setReal(c, r, 100.0 + positions::Index(r)), fmi2OK);
    std::vector<double> kept;
    // Saved before the reset and in reference order, because the check after it finds each value
    // by its distance from kFirstPreValue.
    for (const RealReference r : fromTo(kFirstPreValue, kLastTrailing)) kept.push_back(real(c, r));
    const int previous[2] = {integer(c, relationInteger(kPreviousRelations, kUpperIndicator)),
                             integer(c, relationInteger(kPreviousRelations, kLowerIndicator))};

    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    // A second, untouched instance supplies the expected values for the whole range from time to
    // the last derivative.
    fmi2Component fresh = instantiate("fresh");
    for (const RealReference r : fromTo(kTime, kLastDerivative)) {
        const double a = real(c, r), b = real(fresh, r);
        // Bytes are compared because == would accept 0.0 for the torque input's -0.0 and would
        // reject two identical NaNs.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << r << ": " << a << " vs " << b;
    }
    EXPECT_EQ(real(c, kRelationUpperValue), 1.0);
    EXPECT_EQ(real(c, kRelationLowerValue), 0.0);
    EXPECT_EQ(real(c, kInitialEventFlag), 1.0);
    EXPECT_EQ(real(c, plant::kFirstViscosityNode), 8.2e-6);
    // The current relation states go back to 1 and 0, whereas the previous ones keep whatever the
    // run left in them.
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kUpperIndicator)), 1);
    EXPECT_EQ(integer(c, relationInteger(kRelationStates, kLowerIndicator)), 0);
    EXPECT_EQ(integer(c, relationInteger(kPreviousRelations, kUpperIndicator)), previous[0]);
    EXPECT_EQ(integer(c, relationInteger(kPreviousRelations, kLowerIndicator)), previous[1]);
    EXPECT_EQ(real(c, indicatorReal(kUpperIndicator)), 0.9999341);
    EXPECT_EQ(real(c, indicatorReal(kLowerIndicator)), -0.9999933);
    for (const RealReference r : fromTo(kFirstPreValue, kLastTrailing)) {
        // The two indicators lie inside the preserved range but are restored, as checked just
        // above, so they are the exceptions here.
        if (r == indicatorReal(kUpperIndicator) || r == indicatorReal(kLowerIndicator)) continue;
        const double now = real(c, r);
        EXPECT_EQ(std::memcmp(&now, &kept[Distance(kFirstPreValue, r)], sizeof now), 0) << r;
    }
    EXPECT_NE(real(c, plant::kFirstHistory), 0.0) << "the history was written during the run and survives";
}
