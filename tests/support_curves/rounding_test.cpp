// Corner roundings of curve columns: hand-computed values of the three shapes, the range-ratio scaling, and
// derivatives that agree with difference quotients of the values across every zone.
#include <gtest/gtest.h>

#include <cmath>

#include "curve_fixture.h"
#include "support_test_env.h"

using curve_test::CentralDifference;
using curve_test::ColumnData;
using curve_test::Curve;

namespace {

// Lines y = x and y = 2 - x meeting at the knot (1, 1); straight through the end knots.
ColumnData Parabolic() {
    return ColumnData{{0, 1, 0}, VEK_CURVE_PARABOLIC, 0, 0.0, {{1, 1, -1}, {1, -1, -1}, {0.5, 0.5, 0.5}}};
}

// A circle of radius 1/√2 tangent to both lines, centre 1 below the knot; it meets them at u = ±0.5.
ColumnData Circular() {
    return ColumnData{
        {0, 1, 0},
        VEK_CURVE_CIRCULAR,
        0,
        0.0,
        {{1, 1, -1}, {1, -1, -1}, {0, 0, 0}, {0, -1, 0}, {0.5, 0.5, 0.5}, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}};
}

// Mean slope 0, half slope difference -1, d = 2, half width 0.5, h = d·(d - 1)·e² = 0.5: tangent to both
// lines at u = ±0.5. The end knots have no corner (g = 0).
ColumnData Hyperbolic() {
    return ColumnData{
        {0, 1, 0}, VEK_CURVE_HYPERBOLIC, 0, 0.0, {{1, 0, -1}, {1, 2, 1}, {0, 0.5, 0}, {0.5, 0.5, 0.5}, {0, -1, 0}}};
}

struct Known {
    const char* what;
    ColumnData (*column)();
    double x, value;
};

class RoundingValue : public ::testing::TestWithParam<Known> {};

TEST_P(RoundingValue, MatchesTheGeometry) {
    const Known& k = GetParam();
    Curve curve({0, 1, 2}, {k.column()});
    support_test::Instance instance;
    EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), instance.rec(), nullptr, k.x), k.value, 1e-15) << k.what;
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundingValue,
                         ::testing::Values(Known{"parabola apex on the knot", Parabolic, 1.0, 1 - 0.5 * 2 / 4},
                                           Known{"parabola inside: 1 + u + (sR - sL)(u + w)²/(4w)", Parabolic, 0.7,
                                                 0.7 - 0.04},
                                           Known{"parabola zone end", Parabolic, 1.5, 0.5},
                                           Known{"straight line near the first knot", Parabolic, 0.25, 0.25},
                                           Known{"circle apex", Circular, 1.0, 1 - 1 + std::sqrt(0.5)},
                                           Known{"circle inside", Circular, 1.25, 1 - 1 + std::sqrt(0.5 - 0.0625)},
                                           Known{"circle right line", Circular, 1.75, 1 - 0.75},
                                           Known{"hyperbola apex", Hyperbolic, 1.0, 1 - (std::sqrt(0.5) - 0.5)},
                                           Known{"hyperbola inside", Hyperbolic, 0.75, 1 - (std::sqrt(0.625) - 0.5)},
                                           Known{"hyperbola zone end", Hyperbolic, 1.5, 0.5}));

TEST(Rounding, DerivativesAgreeWithDifferenceQuotients) {
    ColumnData (*shapes[])() = {Parabolic, Circular, Hyperbolic};
    support_test::Instance instance;
    for (auto shape : shapes) {
        Curve curve({0, 1, 2}, {shape()});
        auto value = [&](double x) { return CurveEvaluate(&curve.table, curve.S(), instance.rec(), nullptr, x); };
        auto slope = [&](double x) {
            return CurveDerivativeColumnAt(&curve.table, curve.S(), instance.rec(), nullptr, x, 0);
        };
        const bool trapped = instance.Fails([&] {
            for (double x : {0.2, 0.45, 0.6, 0.8, 0.95, 1.1, 1.3, 1.45, 1.7}) {
                EXPECT_NEAR(slope(x), CentralDifference(value, x), 1e-7) << curve.data[0].method << " at " << x;
                EXPECT_NEAR(CurveSecondDerivativeColumnAt(&curve.table, curve.S(), instance.rec(), nullptr, x, 0),
                            CentralDifference(slope, x), 1e-5)
                    << curve.data[0].method << " at " << x;
            }
        });
        EXPECT_FALSE(trapped) << "no floating-point trap on the way";
    }
}

TEST(Rounding, TermScalesWithTheColumnsRangeRatio) {
    // Ratio (1 - 0) / (2 - 0) = 0.5, computed once and kept.
    Curve curve({0, 1, 2}, {Parabolic()}, true);
    support_test::Instance instance;
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), instance.rec(), nullptr, 1.0), 1 - 0.5 * 0.25);
    EXPECT_EQ(curve.ratios[0].valid, 1);
    EXPECT_EQ(curve.ratios[0].ratio, 0.5);

    // All ordinates equal: the ratio counts as 1.
    RangeRatioCache cache{0, 0};
    const double a[] = {0, 1, 2}, y[] = {3, 3, 3};
    SegmentView view{3, a, y, nullptr, &cache};
    EXPECT_EQ(SegmentRangeRatio(&view), 1.0);
    view.cache = nullptr;
    EXPECT_EQ(SegmentRangeRatio(&view), 1.0);
    EXPECT_EQ(ParabolicRoundingValue(&view, 1.0, 1, 1.0), 0.0) << "no coefficients";
}

TEST(Rounding, ZeroFunctionOfSmoothColumnsRaisesNoEvents) {
    Curve curve({0, 1, 2}, {Parabolic()});
    support_test::Instance instance;
    instance.rec()->eventMode = 1;
    double z = 0;
    for (double x : {0.3, 1.0, 1.7}) {
        CurveEvaluate(&curve.table, curve.S(), instance.rec(), &z, x);
        EXPECT_EQ(z, 1.0);
    }
}

} // namespace
