// Quorrel's start values, loss maps, viscosity blending and outputs.
#include <fstream>

#include "library_dimensions.h"
#include "quorrel_fixture.h"

using namespace quorrel;

TEST_F(QuorrelTest, StartValuesAndRelationStatesAfterInstantiation) {
    fmi2Component c = instantiate();
    ASSERT_NE(c, nullptr) << allLogged();
    const double expected[positions::Index(kFirstPreValue)] = {0, 0, 1.2049110668154064, 0.3036833001115549, 0.3036833001115549,
                                 0.6034104630662546, 0.8035468815889047, 1.0039561371568553, 1.2049110668154064,
                                 1.2049110668154064, -1.2049110618483927, 1, 1, 1, 1, 2, 3, 4, 5, 6, 1, 0, 1, 0,
                                 8.2e-6, 1.02e-5, 1.69e-5, 3.12e-5, 0};
    for (int k = 0; k < positions::Distance(kTime, kFirstPreValue); ++k)
        EXPECT_EQ(real(c, positions::Member(kTime, k)), expected[k]) << k;
    EXPECT_EQ(real(c, indicatorReal(kUpperIndicator)), 1 - 6.59e-5);
    EXPECT_EQ(real(c, indicatorReal(kLowerIndicator)), 6.7e-6 - 1);
    const int integers[kDimensions.nIntegers()] = {1, 0, 0, 0, 0, 0, 22, 23, 0, 0};
    for (int k = 0; k < kDimensions.nIntegers(); ++k)
        EXPECT_EQ(integer(c, positions::Member(kFirstInteger, k)), integers[k]) << k;
    EXPECT_EQ(real(c, kAuxiliaryReal), 0.025);
}

TEST_F(QuorrelTest, SliceValuesAtTheMapCorners) {
    fmi2Component c = initializedWith(1.0, 0.0, 0.0);
    const std::vector<double> atRest{0.3, 0.3, 0.6, 0.8, 1.0, 1.2};
    EXPECT_EQ(slices(c), atRest);
    EXPECT_EQ(real(c, kDragTorque), 1.2);  // above the last node: the last map

    // A negative speed reads the maps at n = 0; the torque takes the sign of -tanh(10 w).
    ASSERT_EQ(setReal(c, kSpeed, -2.0), fmi2OK);
    const std::vector<double> backwards = slices(c);
    for (std::size_t k = 0; k < atRest.size(); ++k) EXPECT_NEAR(backwards[k], atRest[k], 1e-14) << k;
    EXPECT_NEAR(real(c, kTorque), -std::tanh(-20.0) * 1.2, 1e-14);
    EXPECT_NEAR(real(c, kPower), -2.0 * 1.2, 1e-14);

    // The lagged pressure beyond the map: the values at 2000, and at 0 below it.
    ASSERT_EQ(setReal(c, kSpeed, 0.0), fmi2OK);
    ASSERT_EQ(setReal(c, kPressureLag, 2500.0), fmi2OK);
    const std::vector<double> highPressure{2.6, 2.6, 3.1, 3.7, 4.1, 4.9};
    const std::vector<double> atHigh = slices(c);
    for (std::size_t k = 0; k < highPressure.size(); ++k) EXPECT_NEAR(atHigh[k], highPressure[k], 1e-12) << k;
    ASSERT_EQ(setReal(c, kPressureLag, -3.0), fmi2OK);
    const std::vector<double> atLow = slices(c);
    for (std::size_t k = 0; k < atRest.size(); ++k) EXPECT_NEAR(atLow[k], atRest[k], 1e-12) << k;
}

TEST_F(QuorrelTest, BilinearInsideTheMap) {
    fmi2Component c = initializedWith(1.0, 0.0, 3500.0 / kRpmPerRadianPerSecond);
    ASSERT_EQ(setReal(c, kPressureLag, 1000.0), fmi2OK);
    EXPECT_NEAR(real(c, slice(3)), 3.1, 1e-12);  // map 3: the mean of its corners
    EXPECT_NEAR(real(c, slice(6)), (1.2 + 4.9 + 4.8 + 8.4) / 4, 1e-12);
}

TEST_F(QuorrelTest, BlendingOverTheViscosityNodes) {
    // Halfway between the second and third node: halfway between their slices.
    fmi2Component c = initializedWith((8.2e-6 + 1.02e-5) / 2, 0.0, 1.0);
    EXPECT_EQ(real(c, kRelationUpper), 0.0);
    EXPECT_EQ(real(c, kRelationLower), 0.0);
    EXPECT_NEAR(real(c, kDragTorque), (real(c, slice(2)) + real(c, slice(3))) / 2, 1e-15);

    // On the upper node the upper relation holds (>=): the last map.
    fmi2Component d = initializedWith(6.59e-5, 0.0, 1.0);
    EXPECT_EQ(real(d, kRelationUpper), 1.0);
    EXPECT_EQ(real(d, kDragTorque), real(d, slice(6)));
    // On the lower node the lower relation does not hold (<): the interpolation at its first node.
    fmi2Component e = initializedWith(6.7e-6, 0.0, 1.0);
    EXPECT_EQ(real(e, kRelationLower), 0.0);
    EXPECT_EQ(real(e, kDragTorque), real(e, slice(1)));
    // Below it the first map.
    fmi2Component f = initializedWith(1e-6, 0.0, 1.0);
    EXPECT_EQ(real(f, kRelationLower), 1.0);
    EXPECT_EQ(real(f, kDragTorque), real(f, slice(1)));
}

TEST_F(QuorrelTest, PressureLagsItsInput) {
    fmi2Component c = initializedWith(1.0, 1.0, 1.0);
    EXPECT_EQ(run(c, 0.0, 0.01, 10), fmi2OK) << allLogged();
    EXPECT_NEAR(real(c, kTime), 0.1, 1e-15);
    EXPECT_NEAR(real(c, kPressureLag), 0.001 * (1 - std::exp(-10.0)), 1e-9);
}

TEST_F(QuorrelTest, NodesOutOfOrderRaiseTheInterpolationAssertion) {
    // The last inner node above the upper bound, and a viscosity moved beyond both while the relations
    // still say "between the nodes": the interpolation selects the last, decreasing interval.
    fmi2Component c = instantiate();
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(setReal(c, kViscosity, 1e-5), fmi2OK);
    ASSERT_EQ(setReal(c, kNode5, 7e-5), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(setReal(c, kNode2, 5e-6), fmi2Error);  // parameters are fixed after initialisation
    ASSERT_EQ(setReal(c, kViscosity, 8e-5), fmi2OK);
    double torque = -1;
    const fmi2ValueReference vr = valueReference(kDragTorque);
    EXPECT_EQ(fmi.fmi2GetReal(c, &vr, 1, &torque), fmi2Discard);
    EXPECT_TRUE(logged("error", fmi2Error,
                       "[fmi2GetReal]: Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
                       "Abscissa table vector values must be increasing"))
        << allLogged();
}

TEST_F(QuorrelTest, FreeingTheInstanceCompletesTheRecording) {
    const std::string path = std::string(QUORREL_RECORDING_DIR) + "/quorrel_freed.rec";
    fmi2Component c = instantiate("recorded");
    const fmi2ValueReference name = valueReference(kRecordingFileName);
    const fmi2String text = path.c_str();
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &text), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    ASSERT_EQ(run(c, 0.0, 0.01, 3), fmi2OK);
    release(c);  // without fmi2Terminate
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(size_t(file.tellg()), sizeof(double) * (2 + 4 + 4 * 24));
}
