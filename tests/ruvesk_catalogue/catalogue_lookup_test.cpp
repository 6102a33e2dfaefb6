// Lookups in the compiled catalogue at the values the plant's description quotes, and lookups that name a
// table of the other kind, which must stay inside the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "catalogue_view.h"

namespace catalogue_test {
namespace {

double at1(std::int64_t table, double x, std::int64_t order = 0) { return tableLookup1D(table, 2, x, order); }
double at2(std::int64_t table, double u1, double u2) { return tableLookup2D(table, u1, u2, 0, 0); }

TEST(RuveskCatalogueLookup, DirectionTablesRampThroughZero) {
    struct Case {
        int table;
        double x, expected;
    };
    const Case cases[] = {{1, 0.005, -0.5}, {1, -0.005, 0.5}, {1, -1, 1},  {1, 1, -1},
                          {1, 5, -1},       {1, -5, 1},       {64, 0.05, -0.5}, {64, -1, 1}, {64, 1, -1}};
    for (const Case& c : cases) EXPECT_EQ(at1(c.table, c.x), c.expected) << "table " << c.table << " at " << c.x;
    EXPECT_EQ(at1(1, 0.005, 1), -100.0);
    EXPECT_EQ(at1(2, 7001), 0.03);
    EXPECT_NEAR(at1(2, 8000), 0.03, 1e-14);  // see FlatEndsHoldTheEndValueBeyondTheAxes
}

TEST(RuveskCatalogueLookup, EmptyTablesGiveZeroWithinTheirAxes) {
    for (int t : {10, 186, 187, 188, 189, 190, 191}) {
        const View v = view(t);
        for (double u1 : {v.rowInput(0), 0.5 * (v.rowInput(2) + v.rowInput(3)), v.rowInput(v.rowPoints() - 1)})
            for (double u2 : {v.columnInput(0), 0.5 * (v.columnInput(3) + v.columnInput(4)), v.columnInput(v.columnPoints() - 1)})
                EXPECT_EQ(at2(t, u1, u2), 0.0) << "table " << t;
    }
}

TEST(RuveskCatalogueLookup, ForceTablesAtZeroAndBeyondTheirEnds) {
    EXPECT_EQ(at1(36, 0), 0.001);
    EXPECT_EQ(at1(36, 1300), 24011.0);
    EXPECT_EQ(at1(36, 1301), 24011.0);
    EXPECT_EQ(at1(36, 5000), 24011.0);
    EXPECT_EQ(at1(36, -1300), -24011.0);
    EXPECT_EQ(at1(37, -1300), 26195.0);
    EXPECT_EQ(at1(61, 300), 5811.0);
    EXPECT_EQ(at1(61, -300), -5811.0);
}

TEST(RuveskCatalogueLookup, LoadMapsAtTheirQuotedPoints) {
    struct Case {
        int table;
        double u1, u2, expected;
    };
    const Case cases[] = {
        {15, 1000, 1000, 0.0079175}, {17, 1000, 1000, 0.005885}, {11, 1000, 1000, 0}, {13, 1000, 1000, 0},
        {9, 1000, 1000, 0.011485},
        // the runtime's bilinear formula between axial loads 10000 and 20000
        {29, 12345, 16174.667470936914, 1.1923196132328469},
    };
    for (const Case& c : cases) EXPECT_EQ(at2(c.table, c.u1, c.u2), c.expected) << "table " << c.table;
    // 0 at axial load 0 and the end value from 30000 on, whatever the radial load.
    for (int t : {27, 29}) {
        for (double radial : {-5.0, 0.0, 700.0, 12345.0, 50000.0, 80000.0}) {
            EXPECT_EQ(at2(t, radial, 0), 0.0);
            for (double axial : {30000.0, 30001.0, 45000.0, 1e6}) {
                if (radial >= -1 && radial <= 50001 && axial <= 30001) {
                    EXPECT_EQ(at2(t, radial, axial), 2.21145742) << radial << ", " << axial;
                } else {
                    EXPECT_NEAR(at2(t, radial, axial), 2.21145742, 1e-9) << radial << ", " << axial;
                }
            }
        }
    }
}

// Beyond a flat end the lookup continues the end segment as w * y_i + (1 - w) * y_(i+1) with w far from
// [0, 1]; with y_i = y_(i+1) that is the end value up to a rounding that grows with the distance.
TEST(RuveskCatalogueLookup, FlatEndsHoldTheEndValueBeyondTheAxes) {
    for (double x : {7001.5, 8000.0, 1e5}) EXPECT_NEAR(at1(2, x), 0.03, 1e-15 * x) << x;
    EXPECT_EQ(at2(4, 2e-4, 20001), 0.760173169);
    EXPECT_NEAR(at2(4, 2e-4, 1e6), 0.760173169, 1e-9);
    EXPECT_NEAR(at2(4, 1.0, 1e6), 0.760173169, 1e-9);
}

TEST(RuveskCatalogueLookup, TablesOfOneIdentityGroupAnswerAlike) {
    const int pairs[][2] = {{26, 28}, {27, 29}, {67, 92}, {102, 151}, {108, 163}, {129, 131}, {186, 191}, {213, 215}};
    for (const auto& p : pairs) {
        const View v = view(p[0]);
        for (double f : {-0.5, 0.0, 0.37, 0.5, 1.0, 1.5}) {
            if (v.columns == 2) {
                const double x = v.x(1) + f * (v.x(v.rows - 2) - v.x(1));
                EXPECT_EQ(at1(p[0], x), at1(p[1], x));
                continue;
            }
            const double u1 = v.rowInput(1) + f * (v.rowInput(v.rowPoints() - 2) - v.rowInput(1));
            const double u2 = v.columnInput(1) + (1 - f) * (v.columnInput(v.columnPoints() - 2) - v.columnInput(1));
            EXPECT_EQ(at2(p[0], u1, u2), at2(p[1], u1, u2));
        }
    }
}

// A table number may point a lookup at a table of the other kind (a tableID variable set by hand): the
// lookup must still read only inside that table. Under AddressSanitizer any read beyond it fails the test.
TEST(RuveskCatalogueLookup, EveryTableAnswersBothLookupsWithoutLeavingIt) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double far[] = {-1e9, -20000.5, -1.5, -1e-3, 0, 1e-3, 0.5, 2500, 1e9, kInf, -kInf,
                          std::numeric_limits<double>::quiet_NaN()};
    for (int t = 1; t <= 215; ++t) {
        const View v = view(t);
        std::vector<double> inputs(std::begin(far), std::end(far));
        for (int k = 0; k < v.rows; ++k) inputs.push_back(v.at(k, 0));
        for (int k = 1; k < v.columns; ++k) inputs.push_back(v.at(0, k));
        for (double a : inputs) {
            const double one = at1(t, a);
            if (std::isfinite(a) && std::abs(a) < 1e8) {
                EXPECT_FALSE(std::isnan(one)) << "table " << t << " at " << a;
            }
            for (double b : inputs) {
                const double two = at2(t, a, b);
                if (std::isfinite(a) && std::isfinite(b) && std::abs(a) < 1e8 && std::abs(b) < 1e8) {
                    EXPECT_FALSE(std::isnan(two)) << "table " << t << " at " << a << ", " << b;
                }
            }
        }
    }
}

}  // namespace
}  // namespace catalogue_test
