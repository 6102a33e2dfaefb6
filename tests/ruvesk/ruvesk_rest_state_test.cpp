// The plant at rest, through position 20: every mesh torque is 0, so every mesh force is the 0.001 that
// each force table holds at 0 (gear_Subsystem8's tables hold 0), and the bearing loads depend only on
// constants and input 555. They are written out here a second time, from the bearing shares (c, c², arm)
// and the pair rule as the shaft and bearing descriptions state them, not from the block steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "plant_vector.h"

using namespace ruvesk_test;

namespace {

constexpr double kForceAtZero = 0.001;

struct Mesh {
    double fr, ft, fa;
};

// One bearing's share of one mesh: in-plane part c·Fr + s·Fa and magnitude sqrt(p² + c²·Ft²).
struct Share {
    double inPlane, magnitude;
};

Share shareOf(double c, double cSquared, double arm, const Mesh& m) {
    const double p = c * m.fr + arm * m.fa;
    return {p, std::hypot(p, std::sqrt(cSquared) * std::fabs(m.ft))};
}

// The group of gear-subsystem shares against the share of the shaft's gear with losses, by the law of
// cosines at the shaft's angle.
struct RadialLoad {
    double groupDirection, shareDirection, load;
};

RadialLoad radialLoad(const std::vector<Share>& group, const Share& gear, double angle) {
    double inPlane = 0, magnitude = 0;
    for (const Share& s : group) {
        inPlane += s.inPlane;
        magnitude += s.magnitude;
    }
    const double a = std::asin(inPlane / magnitude);
    const double b = std::asin(gear.inPlane / gear.magnitude);
    const double squared = gear.magnitude * gear.magnitude + magnitude * magnitude -
                           2 * magnitude * gear.magnitude * std::cos(a + b + angle);
    return {a, b, std::sqrt(squared)};
}

// Axial loads of a preloaded pair: induced forces Fr/(2Y), the net axial force K to the side its sign says,
// tanh-smoothed, plus the preload.
struct AxialLoads {
    double first, second;
};

AxialLoads axialLoads(double fr1, double fr2, double y1, double y2, double k, double preload) {
    const double i1 = fr1 / (2 * y1), i2 = fr2 / (2 * y2);
    const double s = std::tanh(k), a = std::fabs(k), b = std::tanh(2 * i1 - 2 * i2);
    const double w1 = (1 - b) / 2 * (1 - std::tanh(a + i1 - i2)) / 2;
    const double w2 = (1 + b) / 2 * (1 - std::tanh(a + i2 - i1)) / 2;
    const double positiveFirst = (1 - w1) * (preload + i1) + w1 * (preload + i2 - a);
    const double negativeFirst = (1 - w2) * (preload + i2 + a) + w2 * (preload + i1);
    const double negativeSecond = (1 - w2) * (preload + i2) + w2 * (preload + i1 - a);
    const double positiveSecond = (1 - w1) * (preload + i1 + a) + w1 * (preload + i2);
    return {((1 + s) * positiveFirst + (1 - s) * negativeFirst) / 2,
            ((1 - s) * negativeSecond + (1 + s) * positiveSecond) / 2};
}

// Within a few units in the last place of the larger magnitude.
void expectClose(double actual, double expected, const char* what) {
    const double scale = std::max(std::fabs(expected), 1e-300);
    EXPECT_NEAR(actual, expected, 8 * std::numeric_limits<double>::epsilon() * scale) << what;
}

}  // namespace

TEST(RuveskRestState, MeshForcesAreTheirValueAtZeroTorque) {
    PlantVector p = atRest();
    p.evaluate();
    ASSERT_FALSE(p.failed());
    for (int torque : {208, 242, 276, 343, 381, 419, 457, 515, 486}) EXPECT_EQ(p[torque], 0.0) << torque;
    for (int force : {200, 201, 221, 234, 235, 255, 268, 269, 289, 528, 529, 530, 335, 336, 373, 374, 411, 412, 449,
                      450, 499, 500, 501})
        EXPECT_EQ(p[force], kForceAtZero) << force;
    EXPECT_EQ(p[302], 0.0);
    EXPECT_EQ(p[303], 0.0);
}

TEST(RuveskRestState, BearingLoadsMatchTheIndependentTranscription) {
    for (double input555 : {1.0, 0.0, 7.5}) {
        PlantVector p = atRest();
        p[555] = input555;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        const Mesh F{kForceAtZero, kForceAtZero, kForceAtZero};

        // bRG_Taper1 / bRG_Taper2: shares of gear_Subsystem3, 6, 7 and gear_wLoss9.
        const Share t1s3 = shareOf(0.300918, 0.090551642724, +0.32864, F);
        const Share t1s6 = shareOf(0.735011, 0.540241170121, +0.23746, F);
        const Share t1s7 = shareOf(0.06283, 0.0039476089, +0.21361, F);
        const Share t1w9 = shareOf(0.868013, 0.753446568169, -0.197163, F);
        const Share t2s3 = shareOf(0.699082, 0.488715642724, -0.32864, F);
        const Share t2s6 = shareOf(0.264989, 0.070219170121, -0.23746, F);
        const Share t2s7 = shareOf(0.93717, 0.8782876089, -0.21361, F);
        const Share t2w9 = shareOf(0.131987, 0.017420568169, +0.197163, F);
        expectClose(p[156], t1s3.magnitude, "156");
        expectClose(p[158], t1s6.magnitude, "158");
        expectClose(p[160], t1s7.magnitude, "160");
        expectClose(p[162], t1w9.magnitude, "162");
        expectClose(p[157], t2s3.magnitude, "157");
        expectClose(p[159], t2s6.magnitude, "159");
        expectClose(p[161], t2s7.magnitude, "161");
        expectClose(p[163], t2w9.magnitude, "163");

        const RadialLoad taper1 = radialLoad({t1s3, t1s6, t1s7}, t1w9, 1.781791);
        const RadialLoad taper2 = radialLoad({t2s3, t2s6, t2s7}, t2w9, 1.781791);
        expectClose(p[164], taper1.groupDirection, "164");
        expectClose(p[166], taper1.shareDirection, "166");
        expectClose(p[165], taper2.groupDirection, "165");
        expectClose(p[167], taper2.shareDirection, "167");
        expectClose(p[186], taper1.load, "186");
        expectClose(p[187], taper2.load, "187");

        // Net axial mesh force of the shaft: gear_wLoss9 against gear_Subsystem6, 3 and 7.
        const double K = F.fa - F.fa - F.fa - F.fa;
        const AxialLoads axial = axialLoads(taper1.load, taper2.load, 1.594, 1.597, K, 29969.5089 - 73.806 * input555);
        EXPECT_NEAR(p[188], axial.first, 2e-11) << input555;
        EXPECT_NEAR(p[189], axial.second, 2e-11) << input555;

        // bRG_Taper4's share of gear_wLoss10.
        expectClose(p[169], shareOf(0.127132, 0.016162545424, +0.1063, F).magnitude, "169");
    }
}
