// The plant's start values, its relation bookkeeping as Integers, the initial event and reset, through the
// FMI functions of the library.
#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "plant_names.h"
#include "ruvesk_fixture.h"
#include "table_block_references.h"

using namespace plant;

TEST_F(RuveskTest, StartValuesRightAfterInstantiation) {
    fmi2Component c = instantiate();
    ASSERT_NE(c, nullptr) << allLogged();
    const std::pair<fmi2ValueReference, double> given[] = {
        {576, 10.0}, {835, 221.0}, {836, 1.0}, {837, 0.0}, {838, 1.0}, {839, 0.0}, {840, 8.2e-6}, {841, 1.12e-5},
        {842, 1.69e-5}, {843, 3.12e-5}, {564, 1.0}, {570, 0.0}, {553, -160.23255864700548},
        {554, 2.4390243902439024},
        // outputs
        {536, 3.204651172940109}, {537, 0.0}, {538, -1.6023255864700545}, {539, -0.024390243902439025}, {540, 0.0},
        {541, 0.0}, {542, 1.0}, {543, 0.0}, {544, -4.133333333333334}, {545, -4.133333333333334},
        {546, -2.3846153846153846}, {547, -4.133333333333334}, {548, -4.133333333333334},
        {549, -2.3846153846153846}, {550, -2.3846153846153846}, {551, 0.0}, {552, -2.3846153846153846},
        // algebraic values of the point at rest
        {534, 1.0}, {535, 1.0}, {199, 2.3846153846153846}, {202, 22.771399550071177},
        {47, 6.404456149000001e-10}, {215, 6.404456149000001e-10}, {228, 0.0007514561851523489},
        {229, 0.0007514561851523489}, {183, 0.0}, {185, 0.0},
        // first guesses of the load loops
        {203, 0.0010010407218357692}, {204, 0.0010005237907328793}, {237, 0.0}, {238, 0.0010005005008229594},
        {271, 0.0}, {272, 0.0}, {305, 0.0}, {306, 0.0009995211923280092}, {338, 0.0}, {339, 2.483201658948e-08},
        {376, 0.0010007486305615187}, {377, 0.0010003103288261385}, {414, 0.0010022112731198035},
        {415, 0.0010010503518296035}, {452, 0.333}, {453, 0.182},
        // indicators and the auxiliary real
        {1727, 0.9999341}, {1728, -0.9999933}, {1738, 0.025}};
    for (const auto& [r, value] : given) EXPECT_EQ(real(c, r), value) << r;
    for (fmi2ValueReference r = 555; r <= 567; ++r) EXPECT_EQ(real(c, r), 1.0) << r;
    EXPECT_EQ(real(c, plant::kOutputSideSpeed), 1.0);
    EXPECT_EQ(real(c, plant::kInputSideTorque), 0.0);
    EXPECT_TRUE(std::signbit(real(c, plant::kInputSideTorque))) << "the torque input starts at -0.0";
    for (fmi2ValueReference r = 1; r <= 44; ++r) EXPECT_EQ(real(c, r), 0.0) << r;
    for (fmi2ValueReference r = 844; r <= 887; ++r) EXPECT_EQ(real(c, r), 0.0) << r;
    for (const reference::Block& b : reference::byValueReference())
        EXPECT_EQ(real(c, b.valueReference), b.table + 6.0) << b.path;
    const int integers[10] = {1, 0, 0, 0, 0, 0, 838, 839, 0, 0};
    for (fmi2ValueReference r = 0; r < 10; ++r) EXPECT_EQ(integer(c, r), integers[r]) << r;
}

TEST_F(RuveskTest, IntegersAreSixtyFourBitAndValueReferencesAreBounded) {
    fmi2Component c = instantiate();
    ASSERT_EQ(setInteger(c, plant::kEdgeModes, -1), fmi2OK);
    EXPECT_EQ(integer(c, plant::kEdgeModes), -1);
    EXPECT_EQ(static_cast<CoSimInstance*>(c)->integers[plant::kEdgeModes], -1);

    const fmi2ValueReference stringReference = 1739;
    const double value = 1.0;
    EXPECT_EQ(fmi.fmi2SetReal(c, &stringReference, 1, &value), fmi2Error);
    EXPECT_TRUE(logged("error", fmi2Error, "[fmi2SetReal]: Illegal value reference 1739.")) << allLogged();
    EXPECT_EQ(stateOf(c), kErrorState);
}

TEST_F(RuveskTest, TheInitialEventAssignsEveryTable) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    const std::pair<fmi2ValueReference, double> assigned[] = {{571, 1.0}, {576, 4.0},   {600, 37.0},
                                                              {663, 64.0}, {700, 9.0}, {835, 215.0}};
    for (const auto& [r, table] : assigned) EXPECT_EQ(real(c, r), table) << r;
    for (const reference::Block& b : reference::byCheckNumber())
        EXPECT_EQ(real(c, b.valueReference), b.table) << b.path;
    EXPECT_EQ(real(c, kInitialEventFlag), 0.0);
    EXPECT_EQ(real(c, kTableIdErrorNumber), 0.0);
    EXPECT_EQ(run(c, 0.0, 0.01, 3), fmi2OK) << allLogged();
    EXPECT_EQ(real(c, plant::table_id::bRG_Angular1CombiTable2D1), 4.0);
}

TEST_F(RuveskTest, AnimationFramesHaveThePlantsLengths) {
    using LengthFunction = fmi2Status (*)(fmi2Component, int*);
    const auto frameLength = reinterpret_cast<LengthFunction>(dlsym(fmi.handle, "getBrindlexVideoDataLength"));
    ASSERT_NE(frameLength, nullptr);
    fmi2Component c = initializing();
    int length = 0;
    EXPECT_EQ(frameLength(c, &length), fmi2OK);
    EXPECT_EQ(length, 6) << "the two counts and the four viscosity nodes";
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
    ASSERT_EQ(real(c, kRelationLowerValue), 1.0);
    for (fmi2ValueReference r = 1735; r <= 1737; ++r) ASSERT_EQ(setReal(c, r, 100.0 + r), fmi2OK);
    std::vector<double> kept;
    for (fmi2ValueReference r = 888; r <= 1737; ++r) kept.push_back(real(c, r));
    const int previous[2] = {integer(c, plant::kPreviousRelations), integer(c, plant::kPreviousRelations + 1)};

    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    fmi2Component fresh = instantiate("fresh");
    for (fmi2ValueReference r = 0; r <= 887; ++r) {
        const double a = real(c, r), b = real(fresh, r);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << r << ": " << a << " vs " << b;
    }
    EXPECT_EQ(real(c, kRelationUpperValue), 1.0);
    EXPECT_EQ(real(c, kRelationLowerValue), 0.0);
    EXPECT_EQ(real(c, kInitialEventFlag), 1.0);
    EXPECT_EQ(real(c, plant::kFirstViscosityNode), 8.2e-6);
    EXPECT_EQ(integer(c, kRelationStates), 1);
    EXPECT_EQ(integer(c, kRelationStates + 1), 0);
    EXPECT_EQ(integer(c, plant::kPreviousRelations), previous[0]);
    EXPECT_EQ(integer(c, plant::kPreviousRelations + 1), previous[1]);
    EXPECT_EQ(real(c, plant::kFirstIndicator), 0.9999341);
    EXPECT_EQ(real(c, plant::kFirstIndicator + 1), -0.9999933);
    for (fmi2ValueReference r = 888; r <= 1737; ++r) {
        if (r == 1727 || r == 1728) continue;
        const double now = real(c, r);
        EXPECT_EQ(std::memcmp(&now, &kept[r - 888], sizeof now), 0) << r;
    }
    EXPECT_NE(real(c, plant::kFirstHistory), 0.0) << "the history was written during the run and survives";
}
