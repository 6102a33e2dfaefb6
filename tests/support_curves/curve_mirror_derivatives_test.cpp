// Below a mirrored curve's first abscissa the value is the point reflection 2 Y(0) - y(2 x[0] - x): its
// derivatives, and those of a mirrored hysteresis band, must be the derivatives of the values returned.
#include <gtest/gtest.h>

#include "curve_fixture.h"
#include "support_test_env.h"
#include "vek_hysteresis.h"

namespace {

using curve_test::CentralDifference;
using curve_test::ColumnData;
using curve_test::Curve;

TEST(MirroredCurve, DerivativesFollowTheReflectedValue) {
    // x^2 as a spline on [1, 3] (knot derivatives 2x), mirrored about (1, 1): at x = 0.5 the value is
    // 2 - (2 - x)^2 = -0.25, the slope 2 (2 - x) = 3 and the curvature -2.
    const std::vector<double> knots{1, 2, 3};
    Curve curve(knots, {ColumnData{{1, 4, 9}, VEK_CURVE_SPLINE, VEK_CURVE_MIRROR, 0.0, {{2, 4, 6}}}});
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    auto value = [&](double x) { return CurveValue(&curve.table, curve.S(), R, nullptr, x, 0, 0); };
    auto slope = [&](double x) { return CurveDerivative(&curve.table, curve.S(), R, nullptr, x, 0, 0); };
    auto curvature = [&](double x) { return CurveSecondDerivative(&curve.table, curve.S(), R, nullptr, x, 0); };
    struct {
        double x, value, slope, curvature;
    } cases[] = {{0.5, -0.25, 3, -2}, {-0.5, 2 - 6.25, 5, -2}, {2.5, 6.25, 5, 2}};
    for (const auto& c : cases) {
        EXPECT_NEAR(value(c.x), c.value, 1e-13) << c.x;
        EXPECT_NEAR(slope(c.x), c.slope, 1e-13) << c.x;
        EXPECT_NEAR(curvature(c.x), c.curvature, 1e-13) << c.x;
        EXPECT_NEAR(slope(c.x), CentralDifference(value, c.x), 1e-7) << c.x;
        EXPECT_NEAR(curvature(c.x), CentralDifference(slope, c.x), 1e-7) << c.x;
    }
}

TEST(MirroredBand, BranchAndCentreDerivativesFollowTheirValues) {
    // Centre 0 .. 10 mirrored about x = 0; the branches (relative to it) rise by 2 and fall by 1 over the range.
    Curve band({0, 10},
               {ColumnData{{0, 10}, VEK_CURVE_LINEAR, VEK_CURVE_MIRROR | VEK_CURVE_EXTRAPOLATE},
                ColumnData{{1, 3}, VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE},
                ColumnData{{-1, -2}, VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE}},
               true, VEK_CURVE_KIND_BAND);
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    using Op = double (*)(double, const CurveTable*, CurveState**, RuntimeRecord*);
    struct Pair {
        const char* name;
        Op value, slope;
    } pairs[] = {{"first branch", BandFirstBranchValue, BandFirstBranchDerivative},
                 {"second branch", BandSecondBranchValue, BandSecondBranchDerivative}};
    for (const double x : {-3.0, 4.0}) {
        for (const Pair& p : pairs) {
            auto value = [&](double t) { return p.value(t, &band.table, band.S(), R); };
            EXPECT_NEAR(p.slope(x, &band.table, band.S(), R), CentralDifference(value, x), 1e-8) << p.name << x;
        }
        auto centre = [&](double t) { return BandCenterValue(t, &band.table, band.S(), R, nullptr); };
        EXPECT_NEAR(BandCenterDerivative(x, &band.table, band.S(), R, nullptr), CentralDifference(centre, x), 1e-8)
            << x;
    }
    // Below the band the centre is the mirrored column 0 (slope 1) plus constants.
    EXPECT_DOUBLE_EQ(BandCenterDerivative(-3.0, &band.table, band.S(), R, nullptr), 1.0);
}

}  // namespace
