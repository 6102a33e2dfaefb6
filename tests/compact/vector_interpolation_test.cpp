// Six-node interpolation against hand-computed values, and its assertion.
#include <gtest/gtest.h>

#include <string>

#include "simulation_status.h"
#include "vector_interpolation.h"

namespace {

// Each value is ten times its node, so the expected result is 10 * xi in every interval and beyond
// both ends.
constexpr double kLinearNodes[6] = {1, 2, 3, 4, 5, 6};
constexpr double kValues[6] = {10, 20, 30, 40, 50, 60};

class VectorInterpolation : public ::testing::Test {
protected:
    // The status outlives a call, so an error left by one test would fail the next one's kStatusOk
    // check.
    void SetUp() override { clearSimulationStatus(); }
};

}  // namespace

TEST_F(VectorInterpolation, NodesIntervalsAndStraightContinuation) {
    struct Case {
        double xi;
        int iLast;
        double expected;
    };
    // 0 and 7 lie outside the nodes and extend the end segments: 10 + 10 * (0 - 1) = 0. Start
    // indices 0, -4 and 9 are out of range yet must not change the result.
    for (const Case& c : {Case{3, 1, 30}, Case{0, 1, 0}, Case{7, 1, 70}, Case{6, 1, 60}, Case{3.25, 0, 32.5},
                          Case{3.25, -4, 32.5}, Case{3.25, 9, 32.5}, Case{1.5, 9, 15}, Case{5.5, 1, 55}})
        EXPECT_DOUBLE_EQ(ModelicaMathVectorsInterpolate(kLinearNodes, kValues, c.xi, c.iLast), c.expected)
            << c.xi << " from " << c.iLast;
    EXPECT_EQ(currentStatus().code, kStatusOk);
}

TEST_F(VectorInterpolation, OnlyTheSelectedIntervalIsChecked) {
    const double repeatedEnd[6] = {1, 2, 3, 4, 5, 5};
    EXPECT_DOUBLE_EQ(ModelicaMathVectorsInterpolate(repeatedEnd, kValues, 4.5, 1), 45.0);
    EXPECT_EQ(currentStatus().code, kStatusOk);
    const double swapped[6] = {1, 3, 2, 4, 5, 6};
    // 3.5 falls between nodes 2 and 4, giving 37.5; the descending pair 3, 2 is not touched.
    EXPECT_DOUBLE_EQ(ModelicaMathVectorsInterpolate(swapped, kValues, 3.5, 1), 30 + 10 * 1.5 / 2);
    EXPECT_EQ(currentStatus().code, kStatusOk);

    // 5.5 selects the last interval, whose width is zero.
    EXPECT_EQ(ModelicaMathVectorsInterpolate(repeatedEnd, kValues, 5.5, 1), 0.0);
    EXPECT_EQ(currentStatus().code, kStatusError);
    EXPECT_EQ(std::string(currentStatus().message),
              "Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
              "Abscissa table vector values must be increasing");
}
