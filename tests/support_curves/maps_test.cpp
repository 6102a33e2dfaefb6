// Characteristic maps: multilinear maps reproduce multilinear functions exactly (values and partials), a
// spline axis reproduces x², extrapolation, mirroring, zero functions and degenerate shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <vector>

#include "support_test_env.h"
#include "vek_maps.h"

namespace {

// Tabulates a function of up to three variables on a grid and exposes the arrays as a MapTable, so
// that the evaluators can be compared with the function's closed form or with difference quotients
// of the returned values. The table holds raw pointers into the vectors of the same object, which
// must therefore outlive it and keep their size. The interval caches also live here, so successive
// calls on one Map share search state and their order can matter. Spline and rounded axes need
// per-line coefficients in addition, which are attached after construction and before the first
// evaluation.
struct Map {
    std::vector<double> a0, a1, a2, values;
    MapAxis axes[3];
    std::vector<std::vector<double>> knotSlopes; // per line: the spline's knot derivatives along axis 0
    std::vector<SegmentCoefficients> coefficients;
    // One pointer per line of axis 0, in the order of the lines in values; the table refers to
    // this array, not to the coefficients directly.
    std::vector<const SegmentCoefficients*> coefficientPointers;
    MapTable table{};
    MapAxisCache caches[3] = {{-1, {}}, {-1, {}}, {-1, {}}};
    MapAxisCache* cachePointer = caches;

    using Function = std::function<double(double, double, double)>;
    Map(std::vector<double> x, std::vector<double> y, std::vector<double> z, const Function& f,
        MapAxis axis0 = {VEK_CURVE_LINEAR, 0}, MapAxis axis1 = {VEK_CURVE_LINEAR, 0},
        MapAxis axis2 = {VEK_CURVE_LINEAR, 0})
        : a0(std::move(x)), a1(std::move(y)), a2(std::move(z)), axes{axis0, axis1, axis2} {
        // Axis 0 runs fastest, then axis 1, then axis 2, giving index i + n0·(j + n1·k). On a 3 ×
        // 2 × 3 grid, the point i = 2, j = 1, k = 1 is stored at 2 + 3·(1 + 2·1) = 11.
        for (double zk : a2)
            for (double yj : a1)
                for (double xi : a0) values.push_back(f(xi, yj, zk));
        // Built only after values is filled, because a later push_back could reallocate the vector
        // and leave the stored pointer dangling.
        table = MapTable{static_cast<int32_t>(a0.size()),
                         static_cast<int32_t>(a1.size()),
                         static_cast<int32_t>(a2.size()),
                         axes,
                         a0.data(),
                         a1.data(),
                         a2.data(),
                         values.data(),
                         nullptr,
                         {nullptr, nullptr},
                         nullptr};
    }
    // A memberwise copy would keep table and cachePointer aimed at the source object's arrays, so
    // copying is ruled out; this also suppresses the implicit move.
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // Samples the x derivative at each knot, line by line in the order used for values, and hooks
    // the result into the table. Calling it again rebuilds all three containers and replaces the
    // table's pointer.
    void SetKnotSlopes(const Function& dfdx) {
        knotSlopes.clear();
        for (double zk : a2)
            for (double yj : a1) {
                knotSlopes.emplace_back();
                for (double xi : a0) knotSlopes.back().push_back(dfdx(xi, yj, zk));
            }
        // Sized in one go before any element's address is taken; growing it inside the loop below
        // could invalidate the pointers already collected.
        coefficients.assign(knotSlopes.size(), SegmentCoefficients{});
        coefficientPointers.clear();
        for (size_t l = 0; l < knotSlopes.size(); ++l) {
            coefficients[l].coef[0] = knotSlopes[l].data();
            coefficientPointers.push_back(&coefficients[l]);
        }
        table.lineCoefficients = coefficientPointers.data();
    }
    // The evaluators take the address of the state pointer, which lets a test also pass a pointer
    // that is itself null.
    MapAxisCache** S() { return &cachePointer; }
};

// Partials used below: f_x = 2 + 0.05y, f_y = 0.3 + 0.05x, f_xy = 0.05. The function is linear in
// each variable, so linear interpolation adds no error of its own.
double Bilinear(double x, double y, double) { return 1 + 2 * x + 0.3 * y + 0.05 * x * y; }
double Trilinear(double x, double y, double z) { return 1 + x + 2 * y + 3 * z + 0.5 * x * y * z; }

TEST(Map, LinearMapReproducesABilinearFunctionAndItsPartials) {
    const MapAxis extrapolating{VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE};
    Map map({0, 1, 2}, {0, 10}, {0}, Bilinear, extrapolating, extrapolating);
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    // Two interior points and a grid point come first, then points above and below the x range,
    // above the y range, and outside both. The function can be expected exactly out there only
    // because both axes extrapolate.
    struct {
        double x, y;
    } points[] = {{0.5, 4}, {1, 0}, {1.7, 9.5}, {3, 4}, {-1, 2}, {0.5, 15}, {2.5, -5}};
    for (const auto& p : points) {
        EXPECT_NEAR(MapValue2D(&map.table, map.S(), R, nullptr, p.x, p.y), Bilinear(p.x, p.y, 0), 1e-13)
            << p.x << "," << p.y;
        EXPECT_NEAR(MapPartial2D(&map.table, map.S(), R, nullptr, p.x, p.y, 1, 0), 2 + 0.05 * p.y, 1e-13);
        EXPECT_NEAR(MapPartial2D(&map.table, map.S(), R, nullptr, p.x, p.y, 0, 1), 0.3 + 0.05 * p.x, 1e-13);
        // Chain rule with dx = 2 and dy = 3: at (0.5, 4) this is 2.2·2 + 0.325·3 = 5.375.
        EXPECT_NEAR(MapTimeDerivative2D(&map.table, map.S(), R, nullptr, p.x, p.y, 2, 3),
                    (2 + 0.05 * p.y) * 2 + (0.3 + 0.05 * p.x) * 3, 1e-12);
    }
    // An interior grid point is the stored value itself.
    EXPECT_EQ(MapEvaluate2D(&map.table, map.S(), R, nullptr, 1.0, 0.0), map.values[1]);
    // Linear axis 0: no curvature along x, but the mixed partial is the bilinear term's 0.05.
    EXPECT_EQ(MapSecondPartial2D(&map.table, map.S(), R, nullptr, 0.5, 4, 1, 0), 0.0);
    EXPECT_NEAR(MapSecondPartial2D(&map.table, map.S(), R, nullptr, 0.5, 4, 1, 1), 0.05, 1e-15);
}

TEST(Map, TrilinearMapAndItsPartials) {
    Map map({0, 1, 2}, {0, 1}, {0, 2, 4}, Trilinear);
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    // Lies strictly inside interval 1 of axis 0, interval 0 of axis 1 and interval 1 of axis 2, so
    // both even and odd intervals occur. The function value here is 11.175.
    const double x = 1.25, y = 0.4, z = 2.5;
    EXPECT_NEAR(MapValue3D(&map.table, map.S(), R, nullptr, x, y, z), Trilinear(x, y, z), 1e-13);
    EXPECT_NEAR(MapPartial3D(&map.table, map.S(), R, nullptr, x, y, z, 1, 0, 0), 1 + 0.5 * y * z, 1e-13);
    EXPECT_NEAR(MapPartial3D(&map.table, map.S(), R, nullptr, x, y, z, 0, 1, 0), 2 + 0.5 * x * z, 1e-13);
    EXPECT_NEAR(MapPartial3D(&map.table, map.S(), R, nullptr, x, y, z, 0, 0, 1), 3 + 0.5 * x * y, 1e-13);
    EXPECT_EQ(MapPartial3D(&map.table, map.S(), R, nullptr, x, y, z, 1, 1, 0), 0.0) << "one flag only";
    // With dy = 0 only two terms remain: 1.5·1 + 3.25·2 = 8.
    EXPECT_NEAR(MapTimeDerivative3D(&map.table, map.S(), R, nullptr, x, y, z, 1, 0, 2),
                (1 + 0.5 * y * z) + (3 + 0.5 * x * y) * 2, 1e-12);
    // One zero function per axis: the product of the distances to the interval's ends, negated on
    // odd intervals. Here they are -0.1875, 0.24 and -0.75. Leaving interval 0 upwards makes its
    // product negative, and the alternating sign keeps it negative once interval 1 is selected, so
    // the crossing is a single sign change.
    double zeros[3] = {};
    MapValue3D(&map.table, map.S(), R, zeros, x, y, z);
    EXPECT_DOUBLE_EQ(zeros[0], -(1.25 - 1) * (2 - 1.25)) << "odd interval of axis 0";
    EXPECT_DOUBLE_EQ(zeros[1], 0.4 * 0.6);
    EXPECT_DOUBLE_EQ(zeros[2], -(2.5 - 2) * (4 - 2.5));
}

TEST(Map, DegenerateShapesEvaluateAsTheSmallerMap) {
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    // Axes 1 and 2 have a single abscissa each, so the arguments 99 passed for them below must
    // have no influence.
    Map line({0, 1, 3}, {5}, {7}, [](double x, double, double) { return 2 * x + 1; });
    // Two identical lines along axis 1: interpolating between them must give the same result as
    // the single line.
    Map flat({0, 1, 3}, {5, 6}, {7}, [](double x, double, double) { return 2 * x + 1; });
    for (double x : {0.5, 2.0}) {
        const double expected = 2 * x + 1;
        EXPECT_DOUBLE_EQ(MapValue1D(&line.table, line.S(), R, nullptr, x), expected);
        EXPECT_DOUBLE_EQ(MapValue2D(&line.table, line.S(), R, nullptr, x, 99), expected);
        EXPECT_DOUBLE_EQ(MapValue3D(&line.table, line.S(), R, nullptr, x, 99, 99), expected);
        EXPECT_DOUBLE_EQ(MapValue3D(&flat.table, flat.S(), R, nullptr, x, 5.5, 99), expected);
    }
    // One stored value in total, returned even for x = -3 and y = 8, which match neither abscissa.
    Map single({4}, {5}, {7}, [](double, double, double) { return 9.0; });
    EXPECT_EQ(MapValue2D(&single.table, single.S(), R, nullptr, -3, 8), 9.0);

    // With valid state this point gives 2·0.5 + 1 = 2, so the 0.0 expected below cannot be
    // mistaken for an interpolated value. State missing at either pointer level, a null table and
    // a null record all lead to it.
    MapAxisCache* none = nullptr;
    EXPECT_EQ(MapValue2D(&flat.table, &none, R, nullptr, 0.5, 5.5), 0.0) << "no map state: no search";
    EXPECT_EQ(MapValue2D(&flat.table, nullptr, R, nullptr, 0.5, 5.5), 0.0);
    EXPECT_EQ(MapValue2D(nullptr, flat.S(), R, nullptr, 0.5, 5.5), 0.0);
    EXPECT_EQ(MapPartial2D(&flat.table, flat.S(), nullptr, nullptr, 0.5, 5.5, 1, 0), 0.0);
}

TEST(Map, SplineAxisReproducesTheSquareAndAxisOneStaysLinear) {
    auto f = [](double x, double y, double) { return x * x * (1 + y); };
    Map map({0, 1, 2}, {0, 1, 3}, {0}, f, {VEK_CURVE_SPLINE, VEK_CURVE_EXTRAPOLATE}, {VEK_CURVE_SPLINE, 0});
    // The spline is cubic on each segment and fixed by end values and end slopes, so exact slopes
    // reproduce x² without error. Until this call the table's lineCoefficients is null.
    map.SetKnotSlopes([](double x, double y, double) { return 2 * x * (1 + y); });
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    // y = 2 lies midway between the lines y = 1 and y = 3. Expected here: value 2.25·3 = 6.75, f_x
    // = 9, f_xx = 6, f_xy = 3.
    const double x = 1.5, y = 2.0;
    EXPECT_NEAR(MapValue2D(&map.table, map.S(), R, nullptr, x, y), f(x, y, 0), 1e-13);
    EXPECT_NEAR(MapPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 0), 2 * x * (1 + y), 1e-13);
    EXPECT_NEAR(MapSecondPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 0), 2 * (1 + y), 1e-12);
    EXPECT_NEAR(MapSecondPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 1), 2 * x, 1e-12);
    EXPECT_EQ(MapSecondPartial2D(&map.table, map.S(), R, nullptr, x, y, 0, 1), 0.0) << "linear along y";
    // With dy = 0: f_x·ddx + f_xx·dx².
    EXPECT_NEAR(MapSecondTimeDerivative2D(&map.table, map.S(), R, nullptr, x, y, 2, 0, 0.5, 0),
                2 * x * (1 + y) * 0.5 + 2 * (1 + y) * 4, 1e-11);
    // Beyond the last abscissa: the spline's end slope 2·2·(1 + y).
    EXPECT_NEAR(MapValue2D(&map.table, map.S(), R, nullptr, 3.0, y), 4 * (1 + y) + 4 * (1 + y), 1e-12);
    // A spline axis 1 interpolates linearly between its lines.
    EXPECT_NEAR(MapValue2D(&map.table, map.S(), R, nullptr, 1.0, 0.5), 1.5, 1e-14);
}

TEST(Map, MirroredAxisReflectsAboutTheFirstLineValue) {
    // Below the first abscissa a, the value is 2·f(a) - f(2a - x), a point reflection about the
    // first knot. With a = 1 and f(a) = 1, x = 0.5 gives 2 - f(1.5).
    const MapAxis both{VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE | VEK_CURVE_MIRROR};
    Map map(
        {1, 2, 3}, {0}, {0}, [](double x, double, double) { return x * x; }, both);
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    // x = 0.5 reflects to 1.5 (value 2.5 on the linear segment): 2·1 - 2.5.
    EXPECT_DOUBLE_EQ(MapValue1D(&map.table, map.S(), R, nullptr, 0.5), 2 - 2.5);
    // x = -2 reflects to 4, beyond the range: extrapolated with the last slope 5, then reflected.
    EXPECT_DOUBLE_EQ(MapValue1D(&map.table, map.S(), R, nullptr, -2.0), 2 - (9 + 5));
    // The zero function is formed at the reflected abscissa 1.5. That lies in interval 0, whose
    // product would be +0.25, but the mirrored side negates it, so the sign changes when x passes
    // the first knot at 1.
    double z = 0;
    MapValue1D(&map.table, map.S(), R, &z, 0.5);
    EXPECT_DOUBLE_EQ(z, -(1.5 - 1) * (2 - 1.5));
}

TEST(Map, ConstantAxisHoldsItsIntervalBetweenEvents) {
    Map map({0, 1, 2}, {0}, {0}, [](double x, double, double) { return 10 * x; }, {VEK_CURVE_CONSTANT, 0});
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    double z = 0;
    // The event-mode call selects interval 0 and leaves it in the cache; the held result below
    // depends on this call coming first.
    R->eventMode = 1;
    EXPECT_EQ(MapValue1D(&map.table, map.S(), R, &z, 0.5), 0.0);
    R->eventMode = 0;
    // Outside event mode, with a zero function requested, the cached interval stays in use
    // although x has passed 1. Its product 1.5·(1 - 1.5) is negative, which signals the crossing.
    EXPECT_EQ(MapValue1D(&map.table, map.S(), R, &z, 1.5), 0.0) << "held";
    EXPECT_LT(z, 0.0) << "the held interval is left";
    // Without a zero function pointer nothing is held: the interval is searched again and the
    // value at x = 1 is returned.
    EXPECT_EQ(MapValue1D(&map.table, map.S(), R, nullptr, 1.5), 10.0);
    // The last abscissa yields its own value 20, not the 10 that holds on the interval before it.
    EXPECT_EQ(MapValue1D(&map.table, map.S(), R, nullptr, 2.0), 20.0);
}

TEST(Map, ParabolicAxisDerivativesFollowItsValues) {
    // Corner of y = x and y = 2 - x at (1, 1), rounded over half width 0.5; lines j scale it by (1 + y_j).
    Map map({0, 1, 2}, {0, 1}, {0}, [](double x, double y, double) { return (x <= 1 ? x : 2 - x) * (1 + y); },
            {VEK_CURVE_PARABOLIC, 0});
    // Per knot: slope on the left, slope on the right, half width of the rounding. Only the middle
    // knot has differing slopes and thus a corner; its zone runs from 0.5 to 1.5.
    const std::vector<std::vector<double>> corner = {{1, 1, -1}, {1, -1, -1}, {0.5, 0.5, 0.5}};
    // One entry per line of axis 1, sized up front because pointers to the elements are collected
    // below. Both share the arrays in corner, which must stay alive during the evaluations.
    std::vector<SegmentCoefficients> lines(2);
    std::vector<const SegmentCoefficients*> pointers;
    for (auto& line : lines) {
        for (int c = 0; c < 3; ++c) line.coef[c] = corner[c].data();
        pointers.push_back(&line);
    }
    map.table.lineCoefficients = pointers.data();
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    const double y = 0.5;
    auto value = [&](double x) { return MapValue2D(&map.table, map.S(), R, nullptr, x, y); };
    auto slope = [&](double x) { return MapPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 0); };
    EXPECT_FALSE(instance.Fails([&] {
        // 0.3 is on the straight part, the others inside the rounding on both sides of the knot.
        // None is within 1e-6 of 0.5, 1 or 1.5, so no difference quotient straddles a change of
        // formula.
        for (double x : {0.3, 0.7, 0.9, 1.2, 1.4}) {
            EXPECT_NEAR(slope(x), (value(x + 1e-6) - value(x - 1e-6)) / 2e-6, 1e-7) << x;
            EXPECT_NEAR(MapSecondPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 0),
                        (slope(x + 1e-6) - slope(x - 1e-6)) / 2e-6, 1e-5)
                << x;
        }
    })) << "no floating-point trap on the way";
}

TEST(Map, MirrorWithoutExtrapolationReflectsWithinTheMirroredRange) {
    // The segments through 1, 4 and 9 have slopes 3 and 5, hence 1 + 3·0.5 = 2.5 at the reflected
    // abscissa 1.5.
    Map map({1, 2, 3}, {0}, {0}, [](double x, double, double) { return x * x; }, {VEK_CURVE_LINEAR, VEK_CURVE_MIRROR});
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    EXPECT_DOUBLE_EQ(MapValue1D(&map.table, map.S(), R, nullptr, 0.5), 2 - 2.5);
    // Beyond the reflected range the reflected abscissa stays on the end interval (no extrapolation).
    EXPECT_DOUBLE_EQ(MapValue1D(&map.table, map.S(), R, nullptr, -2.0), 2 - (4 + 5 * 2));
    // Above the range there is no mirroring: the end interval continues.
    EXPECT_DOUBLE_EQ(MapValue1D(&map.table, map.S(), R, nullptr, 4.0), 14.0);
}

// Central difference of f at t.
template <typename F>
double Difference(F f, double t, double h = 1e-5) {
    // The truncation error grows with h² and the third derivative, so it vanishes for the
    // piecewise linear and quadratic values used here and only rounding remains. f must not change
    // its formula between t - h and t + h.
    return (f(t + h) - f(t - h)) / (2 * h);
}

TEST(Map, DerivativesOfMirroredAxesAreThoseOfTheReturnedValues) {
    // Axis 0: x^2 (1 + y) on a spline axis mirrored below x = 1; at x = 0.5 the value is
    // 2 (1 + y) - (2 - x)^2 (1 + y), so f_x = 2 (2 - x)(1 + y) = 3 (1 + y), f_xx = -2 (1 + y), f_xy = 3.
    const MapAxis mirrored{VEK_CURVE_SPLINE, VEK_CURVE_EXTRAPOLATE | VEK_CURVE_MIRROR};
    Map map({1, 2, 3}, {0, 1, 3}, {0}, [](double x, double y, double) { return x * x * (1 + y); }, mirrored);
    map.SetKnotSlopes([](double x, double y, double) { return 2 * x * (1 + y); });
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    const double x = 0.5, y = 2.0;
    auto value = [&](double u, double v) { return MapValue2D(&map.table, map.S(), R, nullptr, u, v); };
    auto fx = [&](double u, double v) { return MapPartial2D(&map.table, map.S(), R, nullptr, u, v, 1, 0); };
    EXPECT_NEAR(value(x, y), -0.25 * (1 + y), 1e-13);
    // Reflection negates both the value and the abscissa; the two signs cancel in the first
    // derivative, leaving 2·1.5·3 = 9. The second derivative along x picks up one more sign and
    // becomes -6.
    EXPECT_NEAR(fx(x, y), 3 * (1 + y), 1e-12);
    EXPECT_NEAR(fx(x, y), Difference([&](double u) { return value(u, y); }, x), 1e-8);
    EXPECT_NEAR(MapSecondPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 0), -2 * (1 + y), 1e-12);
    EXPECT_NEAR(MapSecondPartial2D(&map.table, map.S(), R, nullptr, x, y, 1, 1), 3, 1e-12);

    // Axis 1 mirrored below y = 0 on a bilinear map: the partials are the difference quotients of the value.
    const MapAxis linear{VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE};
    const MapAxis mirroredY{VEK_CURVE_LINEAR, VEK_CURVE_EXTRAPOLATE | VEK_CURVE_MIRROR};
    Map flat({0, 1, 2}, {0, 10}, {0}, Bilinear, linear, mirroredY);
    auto flatValue = [&](double u, double v) { return MapValue2D(&flat.table, flat.S(), R, nullptr, u, v); };
    auto flatFx = [&](double u, double v) { return MapPartial2D(&flat.table, flat.S(), R, nullptr, u, v, 1, 0); };
    // Along x, the mirrored partial combines the first line's slope with the reflected one: at v =
    // -4 it is 2·2 - (2 + 0.05·4) = 1.8. Using the reflected line alone would give 2.2.
    for (const double v : {-4.0, -7.5}) {
        const double u = 1.5;
        EXPECT_NEAR(flatFx(u, v), Difference([&](double t) { return flatValue(t, v); }, u), 1e-8) << v;
        EXPECT_NEAR(MapPartial2D(&flat.table, flat.S(), R, nullptr, u, v, 0, 1),
                    Difference([&](double t) { return flatValue(u, t); }, v), 1e-8)
            << v;
        EXPECT_NEAR(MapSecondPartial2D(&flat.table, flat.S(), R, nullptr, u, v, 1, 1),
                    Difference([&](double t) { return flatFx(u, t); }, v), 1e-8)
            << v;
    }
}

TEST(Map, MixedPartialsOfAMultilinearMap) {
    // 1 + x + 2y + 3z + 0.5xyz: f_xy = 0.5z, f_xz = 0.5y, f_yz = 0.5x, and no curvature along x.
    Map map({0, 1, 2}, {0, 1}, {0, 2, 4}, Trilinear);
    support_test::Instance instance;
    RuntimeRecord* R = instance.rec();
    const double x = 1.25, y = 0.4, z = 2.5;
    // A single flag asks for the pure second partial, two flags for the mixed one, unlike
    // MapPartial3D, which returns 0 for two flags. The expected values are 0, 1.25, 0.2 and 0.625.
    struct {
        int32_t dx, dy, dz;
        double expected;
    } cases[] = {{1, 0, 0, 0.0}, {1, 1, 0, 0.5 * z}, {1, 0, 1, 0.5 * y}, {0, 1, 1, 0.5 * x}};
    for (const auto& c : cases)
        EXPECT_NEAR(MapSecondPartial3D(&map.table, map.S(), R, nullptr, x, y, z, c.dx, c.dy, c.dz), c.expected, 1e-13)
            << c.dx << c.dy << c.dz;
    // All second time derivatives of the arguments are 0 and dz = 0, so only the mixed term
    // remains, counted twice: 2·1.25·1·2 = 5.
    EXPECT_NEAR(MapSecondTimeDerivative3D(&map.table, map.S(), R, nullptr, x, y, z, 1, 2, 0, 0, 0, 0),
                2 * (0.5 * z) * 1 * 2, 1e-12);
}

TEST(Map, AxisAccessors) {
    Map map({0, 1, 2}, {5, 6}, {7}, Bilinear);
    EXPECT_EQ(MapAxisCount(&map.table, 1), 2);
    // Axes are numbered from 0, so 3 is out of range and counts as empty.
    EXPECT_EQ(MapAxisCount(&map.table, 3), 0);
    EXPECT_EQ(MapAxisAbscissa(&map.table, 0, 2), 2.0);
    EXPECT_EQ(MapAxisAbscissa(&map.table, 0, 3), 0.0);
    EXPECT_EQ(MapAxisMax(&map.table, 1), 6.0);
    EXPECT_EQ(MapAxisMin(&map.table, 2), 7.0);
    // A missing table or axis gives the neutral start values of a maximum or minimum search, so
    // combining them with a real range leaves that range unchanged.
    EXPECT_EQ(MapAxisMax(nullptr, 0), -DBL_MAX);
    EXPECT_EQ(MapAxisMin(&map.table, 5), DBL_MAX);
}

} // namespace
