// Characteristic curves: interpolation by method, range handling with the decisions held between events,
// zero functions, families and chain-rule time derivatives, against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "curve_fixture.h"
#include "support_test_env.h"

using curve_test::ColumnData;
using curve_test::Curve;

namespace {

// Each instance owns its own runtime record. The event flag matters to calls that pass a
// zero-function pointer: with it set they search the segment anew and commit it, without it they
// stay on the committed one.
struct Evaluator {
    support_test::Instance instance;
    RuntimeRecord* R() { return instance.rec(); }
    void EventMode(bool on) { R()->eventMode = on ? 1 : 0; }
};

struct ValueCase {
    const char* what;
    int32_t method;
    uint32_t flags;
    double x;
    double expected;
};

// x = {0, 1, 3}, y = {0, 2, 3}.
class LinearAndConstant : public ::testing::TestWithParam<ValueCase> {};

TEST_P(LinearAndConstant, ValueAtAbscissa) {
    const ValueCase& c = GetParam();
    Curve curve({0, 1, 3}, {ColumnData{{0, 2, 3}, c.method, c.flags}});
    Evaluator e;
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, c.x), c.expected) << c.what;
}

// The line is 2x up to the knot 1 and rises by 0.5 per unit after it: at 5 the end segment gives 3
// + 0.5 * 2 = 4, at -1 the first gives 0 - 2 = -2. A constant column takes the ordinate of the
// knot to the left, so 2.999 still gives 2, and a method code without a match gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinearAndConstant,
    ::testing::Values(ValueCase{"first knot", VEK_CURVE_LINEAR, 0, 0.0, 0.0},
                      ValueCase{"inside segment 0", VEK_CURVE_LINEAR, 0, 0.5, 1.0},
                      ValueCase{"interior knot", VEK_CURVE_LINEAR, 0, 1.0, 2.0},
                      ValueCase{"inside segment 1", VEK_CURVE_LINEAR, 0, 2.0, 2.5},
                      ValueCase{"last knot", VEK_CURVE_LINEAR, 0, 3.0, 3.0},
                      ValueCase{"extrapolated above", VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE, 5.0, 4.0},
                      ValueCase{"extrapolated below", VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE, -1.0, -2.0},
                      ValueCase{"constant left knot", VEK_CURVE_CONSTANT, 0, 0.5, 0.0},
                      ValueCase{"constant just below the end", VEK_CURVE_CONSTANT, 0, 2.999, 2.0},
                      ValueCase{"constant from the last knot on", VEK_CURVE_CONSTANT, 0, 3.0, 3.0},
                      ValueCase{"constant extrapolates flat", VEK_CURVE_CONSTANT, VEK_CURVE_EXTRAPOLATE, 7.0, 3.0},
                      ValueCase{"unknown method", 9, 0, 2.0, 0.0}));

TEST(Curve, SinglePointIsConstantWithZeroDerivatives) {
    Curve curve({2}, {ColumnData{{7.5}}});
    Evaluator e;
    for (double x : {-100.0, 2.0, 1e9}) {
        EXPECT_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, x), 7.5);
        EXPECT_EQ(CurveDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, x, 0), 0.0);
        EXPECT_EQ(CurveSecondDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, x, 0), 0.0);
    }
}

TEST(Curve, OutOfRangeWithoutExtrapolationFailsWithItsMessage) {
    Curve curve({0, 1, 3}, {ColumnData{{0, 2, 3}}});
    Evaluator e;
    double value = -1;
    EXPECT_TRUE(e.instance.Fails([&] { value = CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 4.5); }));
    EXPECT_EQ(value, -1) << "the evaluation ends at the failed assert";
    EXPECT_NE(e.instance.NewestMessage().find("curveA: x-value 4.5 is out of range (no extrapolation)"),
              std::string::npos)
        << e.instance.NewestMessage();
    // The derivative continues silently on the end segment.
    EXPECT_FALSE(
        e.instance.Fails([&] { value = CurveDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, 4.5, 0); }));
    EXPECT_DOUBLE_EQ(value, 0.5);
}

TEST(Curve, LongNameIsCutAt400Characters) {
    Curve curve({0, 1}, {ColumnData{{0, 1}}});
    curve.name = std::string(450, 'n');
    // The assignment gives the string a new buffer, so the table's raw name pointer must be set
    // again.
    curve.table.name = curve.name.c_str();
    Evaluator e;
    EXPECT_TRUE(e.instance.Fails([&] { CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, -1); }));
    const std::string expected = std::string(400, 'n') + ": x-value -1 is out of range (no extrapolation)";
    EXPECT_NE(e.instance.NewestMessage().find(expected), std::string::npos);
    // The first search alone would also match an uncut name, whose last 400 letters stand before
    // the colon; finding no run of 401 proves the cut.
    EXPECT_EQ(e.instance.NewestMessage().find(std::string(401, 'n')), std::string::npos);
}

TEST(Curve, SilencedAssertsContinueOnTheEndSegment) {
    Curve curve({0, 1, 3}, {ColumnData{{0, 2, 3}}});
    Evaluator e;
    e.R()->assertsActive = 0;
    double value = 0;
    EXPECT_FALSE(e.instance.Fails([&] { value = CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 5); }));
    EXPECT_DOUBLE_EQ(value, 4.0);
}

TEST(Curve, PeriodicColumnWrapsAndHoldsItsPeriodBetweenEvents) {
    Curve curve({0, 1, 2}, {ColumnData{{0, 1, 0}, VEK_CURVE_LINEAR, VEK_CURVE_PERIODIC}});
    Evaluator e;
    // The period is 2: 5 wraps to 1, the peak, and -1.5 wraps to 0.5.
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 5.0), 1.0);
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, -1.5), 0.5);

    double z = 0;
    e.EventMode(true);
    // At the event, segment 1 gives 1 - (1.9 - 1) = 0.1, and both the segment and the period are
    // committed for the calls between events.
    EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), e.R(), &z, 1.9), 0.1, 1e-15);
    e.EventMode(false);
    // Crossing the period end during integration stays on the committed segment: 1 - (2.1 - 1).
    EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), e.R(), &z, 2.1), -0.1, 1e-12);
    e.EventMode(true);
    EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), e.R(), &z, 2.1), 0.1, 1e-12);
}

TEST(Curve, MirroredColumnReflectsBelowTheRange) {
    Curve curve({1, 2, 3}, {ColumnData{{1, 3, 4}, VEK_CURVE_LINEAR, VEK_CURVE_MIRROR}});
    Evaluator e;
    // The abscissa 0 reflects to 2 * 1 - 0 = 2, where y = 3, and the result reflects about y = 1
    // to -1; -0.5 goes through 2.5 and y = 3.5 to -1.5.
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 0.0), 2 * 1 - 3);
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, -0.5), 2 * 1 - 3.5);
    // The mirror extends the range down to 2 * 1 - 3 = -1 only: -2 reflects to 4, as far above the
    // last knot as the plain 4.
    for (double outside : {-2.0, 4.0})
        EXPECT_TRUE(e.instance.Fails([&] { CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, outside); }))
            << outside;

    // With extrapolation too, beyond the reflected range the reflected abscissa is extrapolated above.
    Curve both({1, 2, 3}, {ColumnData{{1, 3, 4}, VEK_CURVE_LINEAR, VEK_CURVE_MIRROR | VEK_CURVE_EXTRAPOLATE}});
    EXPECT_DOUBLE_EQ(CurveEvaluate(&both.table, both.S(), e.R(), nullptr, -2.0), 2 * 1 - (4 + 1 * 1));
}

// The zero function is the distance to the nearer knot, positive on even segments and negative on
// odd ones. It therefore passes through zero with a sign change at each interior knot, which is
// what marks the event: 0.8 gives 1 - 0.8 = 0.2, 1.3 gives -(1.3 - 1) = -0.3, and 2.25 is positive
// again.
TEST(Curve, LinearZeroFunctionChangesSignAtEveryKnot) {
    Curve curve({0, 1, 2, 3}, {ColumnData{{0, 1, 0, 1}}});
    Evaluator e;
    e.EventMode(true);
    struct {
        double x, z;
    } cases[] = {{0.4, 0.4}, {0.8, 0.2}, {1.0, 0.0}, {1.3, -0.3}, {1.9, -0.1}, {2.25, 0.25}};
    for (const auto& c : cases) {
        double z = 99;
        CurveEvaluate(&curve.table, curve.S(), e.R(), &z, c.x);
        EXPECT_NEAR(z, c.z, 1e-15) << c.x;
    }
    // Extrapolated below the first knot: the distance to it.
    Curve ext({0, 1, 2}, {ColumnData{{0, 1, 0}, VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE}});
    double z = 0;
    CurveEvaluate(&ext.table, ext.S(), e.R(), &z, -0.5);
    EXPECT_DOUBLE_EQ(z, -0.5);
}

TEST(Curve, DerivativeZeroFunctions) {
    Evaluator e;
    e.EventMode(true);
    // With three points the last segment is odd, so the linear z is negative just below the end.
    // Above it xmax - x = 2 - 3 = -1 would be negative as well; the negation makes it 1 and keeps
    // the sign change at the end knot.
    struct {
        const char* what;
        int32_t method;
        double x, z;
    } cases[] = {{"linear above an odd count: xmax - x negated", VEK_CURVE_LINEAR, 3.0, 1.0},
                 {"linear below: x - xmin", VEK_CURVE_LINEAR, -0.5, -0.5},
                 {"linear inside: nearer-knot distance", VEK_CURVE_LINEAR, 1.25, -0.25},
                 {"spline inside: (x - xmax)(x - xmin)", VEK_CURVE_SPLINE, 0.5, (0.5 - 2) * 0.5},
                 {"spline above: xmax - x", VEK_CURVE_SPLINE, 2.5, -0.5},
                 {"spline below: x - xmin", VEK_CURVE_SPLINE, -1.0, -1.0}};
    for (const auto& c : cases) {
        Curve curve({0, 1, 2}, {ColumnData{{0, 1, 4}, c.method, VEK_CURVE_EXTRAPOLATE, 0.0, {{0, 2, 4}}}});
        double z = 99;
        CurveDerivative(&curve.table, curve.S(), e.R(), &z, c.x, 0, 0);
        EXPECT_DOUBLE_EQ(z, c.z) << c.what;
    }
    Curve constant({0, 1, 2}, {ColumnData{{0, 1, 4}, VEK_CURVE_CONSTANT}});
    double z = 99;
    EXPECT_EQ(CurveDerivative(&constant.table, constant.S(), e.R(), &z, 0.5, 0, 0), 0.0);
    EXPECT_EQ(z, 99) << "a constant column writes no zero function";
}

TEST(Curve, BetweenEventsTheCommittedSegmentIsKept) {
    Curve curve({0, 1, 2}, {ColumnData{{0, 1, 3}}});
    Evaluator e;
    double z = 0;
    e.EventMode(true);
    CurveEvaluate(&curve.table, curve.S(), e.R(), &z, 0.5);
    e.EventMode(false);
    // Past the knot the segment-0 line is continued until the next event; the zero function says so.
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), &z, 1.5), 1.5);
    EXPECT_LT(z, 0.0);
    // Without a zero function the evaluation commits and searches.
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 1.5), 2.0);
    // The call with a null pointer moves the committed segment from 0 to 1 although event mode is
    // off, so mixing such calls into an integration step changes what later calls hold.
    EXPECT_EQ(curve.state.interval, 1);
}

TEST(Curve, IntervalSearchFromTheCachedPosition) {
    Curve curve({0, 1, 2, 3}, {ColumnData{{0, 0, 0, 0}}});
    Evaluator e;
    // The result is a segment start index, at most 2 for four knots, so 3.0 gives 2. With holdLast
    // the last point counts as a position of its own and 3.0 gives 3. Without search the abscissa
    // is ignored and the cached index is only limited: 3 becomes 2, or stays 3 with holdLast.
    // Below the range the search ends at 0.
    struct {
        int32_t cached;
        double x;
        int32_t holdLast, search, expected;
    } cases[] = {{-1, 2.5, 0, 1, 2}, {2, 0.5, 0, 1, 0}, {0, 3.0, 0, 1, 2}, {0, 3.0, 1, 1, 3},
                 {1, 2.5, 0, 0, 1},  {3, 0.5, 0, 0, 2}, {3, 0.5, 1, 0, 3}, {0, -4, 0, 1, 0}};
    for (const auto& c : cases) {
        curve.state.interval = c.cached;
        EXPECT_EQ(CurveFindInterval(&curve.table, curve.S(), e.R(), c.x, c.holdLast, c.search), c.expected)
            << c.cached << " " << c.x;
        EXPECT_EQ(curve.state.interval, c.expected);
    }
}

// y = x² on {0, 1, 2} with exact knot derivatives: the Hermite spline reproduces it.
Curve SquareSpline(uint32_t flags = 0) {
    // Returned as a temporary, the object is built directly in the caller's storage, so the
    // pointers into itself stay valid; a named local could not be returned because the copy is
    // deleted.
    return Curve({0, 1, 2}, {ColumnData{{0, 1, 4}, VEK_CURVE_SPLINE, flags, 0.0, {{0, 2, 4}}}});
}

TEST(Curve, SplineReproducesACubicAndExtrapolatesWithItsEndSlope) {
    Curve curve = SquareSpline(VEK_CURVE_EXTRAPOLATE);
    Evaluator e;
    for (double x : {0.25, 0.5, 1.5, 1.75}) {
        EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, x), x * x, 1e-14) << x;
        EXPECT_NEAR(CurveDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, x, 0), 2 * x, 1e-14) << x;
        EXPECT_NEAR(CurveSecondDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, x, 0), 2.0, 1e-13);
    }
    EXPECT_DOUBLE_EQ(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 3.0), 4 + 1 * 4);
    EXPECT_DOUBLE_EQ(CurveDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, 3.0, 0), 4.0);
    EXPECT_EQ(CurveSecondDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, 3.0, 0), 0.0);
}

// The textbook periodic cubic spline through (0, 0), (1, 1), (2, 0): second derivatives M = 6, -6, 6.
TEST(Curve, PeriodicSplineMatchesTheTextbookForm) {
    // The per-knot array of this periodic column equals M / 6, that is 1, -1, 1. It is not an
    // array of slopes like the one SquareSpline passes: the knot slopes of this curve are all 0.
    Curve curve({0, 1, 2}, {ColumnData{{0, 1, 0}, VEK_CURVE_SPLINE, VEK_CURVE_PERIODIC, 0.0, {{1, -1, 1}}}});
    Evaluator e;
    const double M[] = {6, -6, 6}, y[] = {0, 1, 0};
    // With unit spacing a and b are the distances to the right and the left knot and sum to 1. At
    // x = 0.5 the cubic terms cancel, 0.125 - 0.125, and the linear ones leave -0.5 + 1 = 0.5.
    auto reference = [&](double x, int order) {
        const int i = x < 1 ? 0 : 1;
        const double a = (i + 1) - x, b = x - i;
        if (order == 0)
            return M[i] * a * a * a / 6 + M[i + 1] * b * b * b / 6 + (y[i] - M[i] / 6) * a +
                   (y[i + 1] - M[i + 1] / 6) * b;
        if (order == 1) return -M[i] * a * a / 2 + M[i + 1] * b * b / 2 + (y[i + 1] - y[i]) - (M[i + 1] - M[i]) / 6;
        return M[i] * a + M[i + 1] * b;
    };
    for (double x : {0.3, 0.5, 1.2, 1.9}) {
        EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, x), reference(x, 0), 1e-14) << x;
        EXPECT_NEAR(CurveDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, x, 0), reference(x, 1), 1e-14);
        EXPECT_NEAR(CurveSecondDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, x, 0), reference(x, 2),
                    1e-13);
    }
    EXPECT_NEAR(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 4.5), reference(0.5, 0), 1e-14);
}

TEST(Curve, CoincidentEndAbscissasGiveAFiniteExtrapolationSlope) {
    const double x1 = 1 + 2.220446049250313e-16;
    // The knots are neighbouring doubles. Their real distance would give a slope of about 4.5e15;
    // the raised divisor limits it to about 4.5e14.
    Curve curve({1, x1}, {ColumnData{{0, 1}, VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE}});
    Evaluator e;
    const double slope = 1 / 2.220446049250313e-15; // divisor raised to 10·ε·max(|x0|, |x1|)
    EXPECT_NEAR(CurveDerivativeColumnAt(&curve.table, curve.S(), e.R(), nullptr, 2.0, 0), slope, slope * 1e-12);
    EXPECT_TRUE(std::isfinite(CurveEvaluate(&curve.table, curve.S(), e.R(), nullptr, 2.0)));
}

// Columns y = x (parameter 10) and y = 2x (parameter 20) on {0, 1, 2}.
Curve TwoColumnFamily() {
    // The columns are samples of f(x, p) = x * p / 10, which is linear in each variable, so the
    // expected family values can be read off that formula.
    return Curve({0, 1, 2},
                 {ColumnData{{0, 1, 2}, VEK_CURVE_LINEAR, 0, 10.0}, ColumnData{{0, 2, 4}, VEK_CURVE_LINEAR, 0, 20.0}});
}

TEST(Curve, FamilyInterpolatesAndExtrapolatesInTheParameter) {
    Curve curve = TwoColumnFamily();
    Evaluator e;
    struct {
        double p, value;
    } cases[] = {{10, 1.0}, {15, 1.5}, {20, 2.0}, {30, 3.0}, {0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CurveFamilyEvaluate(&curve.table, curve.S(), e.R(), nullptr, 1.0, c.p), c.value) << c.p;
    // The last argument selects the variable: 0 gives f_x = p / 10 = 1.5, 1 gives f_p = x / 10 =
    // 0.1.
    EXPECT_DOUBLE_EQ(CurveFamilyDerivative(&curve.table, curve.S(), e.R(), nullptr, 1.0, 15, 0), 1.5);
    EXPECT_DOUBLE_EQ(CurveFamilyDerivative(&curve.table, curve.S(), e.R(), nullptr, 1.0, 15, 1), 0.1);
    EXPECT_DOUBLE_EQ(CurveFamilySecondDerivative(&curve.table, curve.S(), e.R(), nullptr, 1.0, 15, 1), 0.1);
    // f_x·dx + f_p·dp and f_x·ddx + 2·f_xp·dx·dp + f_p·ddp (f_xx = 0 for linear columns).
    EXPECT_DOUBLE_EQ(CurveFamilyTimeDerivative(&curve.table, curve.S(), e.R(), nullptr, 1.0, 15, 2, 3),
                     1.5 * 2 + 0.1 * 3);
    // The sum is 7.5 + 1.2 + 0.7 = 9.4; f_pp adds nothing because the interpolation between
    // columns is linear.
    EXPECT_DOUBLE_EQ(CurveFamilySecondTimeDerivative(&curve.table, curve.S(), e.R(), nullptr, 1.0, 15, 2, 3, 5, 7),
                     1.5 * 5 + 2 * 0.1 * 2 * 3 + 0.1 * 7);

    // A parameter equal to that of a column gives that column as both bounds; the preset -5 shows
    // that both outputs are written.
    int32_t lo = -5, hi = -5;
    CurveFindColumns(&curve.table, 20, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(CurveColumnParameter(&curve.table, 1), 20.0);
    // The index 2 lies past the two columns; -1 is the answer for a column that does not exist,
    // and also for a null table.
    EXPECT_EQ(CurveColumnParameter(&curve.table, 2), -1.0);
    EXPECT_EQ(CurveFirstColumnParameter(&curve.table), 10.0);
    EXPECT_EQ(CurveLastColumnParameter(&curve.table), 20.0);
    EXPECT_EQ(CurveLastColumnParameter(nullptr), -1.0);
}

TEST(Curve, ColumnsAndTimeDerivatives) {
    Curve family = TwoColumnFamily();
    Evaluator e;
    double out[2] = {};
    CurveEvaluateAll(&family.table, family.S(), e.R(), nullptr, 1.5, out);
    EXPECT_DOUBLE_EQ(out[0], 1.5);
    EXPECT_DOUBLE_EQ(out[1], 3.0);
    CurveAllTimeDerivative(&family.table, family.S(), e.R(), nullptr, 1.5, 3.0, out);
    EXPECT_DOUBLE_EQ(out[0], 3.0);
    EXPECT_DOUBLE_EQ(out[1], 6.0);
    EXPECT_EQ(CurveTimeDerivative(&family.table, family.S(), e.R(), nullptr, 1.5, 3.0), 0.0) << "two columns";
    // Columns count from 0, so index 1 is y = 2x and gives 2 * 3 = 6, while index 2 below is
    // already outside.
    EXPECT_DOUBLE_EQ(CurveColumnTimeDerivative(&family.table, family.S(), e.R(), nullptr, 1.5, 1, 3.0), 6.0);
    EXPECT_EQ(CurveEvaluateColumn(&family.table, family.S(), e.R(), nullptr, 1.5, 2), 0.0);
    EXPECT_EQ(CurveEvaluateColumnAt(&family.table, family.S(), e.R(), nullptr, 1.5, 2), 0.0) << "past the columns";

    Curve square = SquareSpline();
    // f' = 3, f'' = 2 at 1.5.
    EXPECT_NEAR(CurveTimeDerivative(&square.table, square.S(), e.R(), nullptr, 1.5, 2.0), 6.0, 1e-14);
    // The chain rule gives f' * ddx + f'' * dx^2 = 1.5 + 8 = 9.5; the next two calls each set one
    // rate to 0 and so isolate one term.
    EXPECT_NEAR(CurveSecondTimeDerivative(&square.table, square.S(), e.R(), nullptr, 1.5, 2.0, 0.5), 3 * 0.5 + 2 * 4,
                1e-13);
    EXPECT_NEAR(CurveColumnSecondTimeDerivative(&square.table, square.S(), e.R(), nullptr, 1.5, 0, 0.0, 0.5), 1.5,
                1e-14);
    CurveAllSecondTimeDerivative(&square.table, square.S(), e.R(), nullptr, 1.5, 2.0, 0.0, out);
    EXPECT_NEAR(out[0], 8.0, 1e-13);
}

TEST(Curve, NullRecordsGiveZeroAndTouchNothing) {
    Curve curve = TwoColumnFamily();
    Evaluator e;
    CurveState* none = nullptr;
    EXPECT_EQ(CurveEvaluate(nullptr, curve.S(), e.R(), nullptr, 1), 0.0);
    EXPECT_EQ(CurveEvaluate(&curve.table, nullptr, e.R(), nullptr, 1), 0.0);
    EXPECT_EQ(CurveEvaluate(&curve.table, curve.S(), nullptr, nullptr, 1), 0.0);
    EXPECT_EQ(CurveEvaluate(&curve.table, &none, e.R(), nullptr, 1), 0.0) << "no state for a multi-point curve";
    EXPECT_EQ(CurveFamilyEvaluate(&curve.table, nullptr, e.R(), nullptr, 1, 15), 0.0);
    // The interval is still the -1 of the fixture, so no rejected call committed a segment.
    EXPECT_EQ(curve.state.interval, -1);
    double z = 42;
    EXPECT_EQ(CurveDerivative(&curve.table, &none, e.R(), &z, 1, 0, 0), 0.0);
    EXPECT_EQ(z, 42);
}

TEST(Curve, RowTableAndCachedLookup) {
    const double row1[] = {1, 2}, row2[] = {3, 4};
    const double* rows[] = {row1, row2};
    // Rows count from 1 and columns from 0, so (2, 1) is the second value of row2 and row 0 does
    // not exist.
    EXPECT_EQ(TableRowValue(nullptr, 2, 1, rows), 4.0);
    EXPECT_EQ(TableRowValue(nullptr, 1, 0, rows), 1.0);
    EXPECT_EQ(TableRowValue(nullptr, 0, 0, rows), 0.0);
    EXPECT_EQ(TableRowValue(nullptr, 1, 0, nullptr), 0.0);

    const double a[] = {0, 2, 4}, y[] = {0, 10, 30};
    LinearLookupRecord lookup{3, 1, a, y};
    EXPECT_DOUBLE_EQ(LinearLookupCached(&lookup, 3.0), 20.0);
    EXPECT_DOUBLE_EQ(LinearLookupCached(&lookup, 7.0), 60.0) << "no search: the cached segment continues";
    lookup.index = 2; // the last point pairs with the first
    // The line through (4, 30) and (0, 0) has slope 7.5, so 2 gives 30 - 15 = 15.
    EXPECT_DOUBLE_EQ(LinearLookupCached(&lookup, 2.0), 15.0);
    lookup.index = 3;
    EXPECT_EQ(LinearLookupCached(&lookup, 2.0), 0.0);
}

} // namespace
