// Table lookup against hand-computed values on small catalogs of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "table_lookup.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Table {
    std::int64_t rows, columns, smoothness, extrapolation;
    std::vector<double> data;
};

// A catalog over the given tables, numbered from 1.
class Catalog {
public:
    explicit Catalog(std::vector<Table> tables) : tables_(std::move(tables)) {
        for (const Table& t : tables_) {
            rows_.push_back(t.rows);
            columns_.push_back(t.columns);
            smoothness_.push_back(t.smoothness);
            extrapolation_.push_back(t.extrapolation);
            data_.push_back(t.data.data());
        }
        catalog_ = {std::int64_t(tables_.size()), rows_.data(), columns_.data(), smoothness_.data(),
                    extrapolation_.data(), data_.data()};
    }
    double at1(std::int64_t id, double x, std::int64_t order = 0) const { return catalogLookup1D(catalog_, id, 2, x, order); }
    double at2(std::int64_t id, double u1, double u2, std::int64_t o1 = 0, std::int64_t o2 = 0) const {
        return catalogLookup2D(catalog_, id, u1, u2, o1, o2);
    }
    const TableCatalog& catalog() const { return catalog_; }

private:
    std::vector<Table> tables_;
    std::vector<std::int64_t> rows_, columns_, smoothness_, extrapolation_;
    std::vector<const double*> data_;
    TableCatalog catalog_{};
};

// A one-input table from abscissae and ordinates.
Table curve(std::vector<double> x, std::vector<double> y, std::int64_t smoothness, std::int64_t extrapolation) {
    Table t{std::int64_t(x.size()), 2, smoothness, extrapolation, {}};
    for (size_t k = 0; k < x.size(); ++k) t.data.insert(t.data.end(), {x[k], y[k]});
    return t;
}

// A two-input table of f over the row axis r and the column axis c.
template <typename F>
Table surface(std::vector<double> r, std::vector<double> c, F f, std::int64_t smoothness, std::int64_t extrapolation) {
    Table t{std::int64_t(r.size() + 1), std::int64_t(c.size() + 1), smoothness, extrapolation, {0.0}};
    t.data.insert(t.data.end(), c.begin(), c.end());
    for (double u1 : r) {
        t.data.push_back(u1);
        for (double u2 : c) t.data.push_back(f(u1, u2));
    }
    return t;
}

// The plant's table 1: a falling step with flat ends, straight segments, straight-line extrapolation.
const Table kFallingStep = curve({-1, -0.01, 0, 0.01, 1}, {1, 1, 0, -1, -1}, 0, 2);

}  // namespace

TEST(TableLookup1D, StraightSegmentsAndTheirSlopes) {
    const Catalog c({kFallingStep});
    EXPECT_DOUBLE_EQ(c.at1(1, 0.005), -0.5);
    EXPECT_DOUBLE_EQ(c.at1(1, 5.0), -1.0);
    EXPECT_DOUBLE_EQ(c.at1(1, 0.005, 1), -100.0);
    // On an inner breakpoint the interval to its right counts; on the last one the last interval.
    EXPECT_DOUBLE_EQ(c.at1(1, 0.0, 1), -100.0);
    EXPECT_DOUBLE_EQ(c.at1(1, -0.01, 1), -100.0);
    EXPECT_EQ(c.at1(1, 1.0, 1), 0.0);
    EXPECT_EQ(c.at1(1, 0.005, 2), 0.0);  // above the highest order of straight segments
}

TEST(TableLookup1D, ExtrapolationCodes) {
    const Catalog c({curve({0, 1, 2}, {0, 1, 4}, 0, 0), curve({0, 1, 2}, {0, 1, 4}, 0, 1),
                     curve({0, 1, 2}, {0, 1, 4}, 0, 2)});
    EXPECT_TRUE(std::isnan(c.at1(1, -1e-12)));
    EXPECT_EQ(c.at1(1, 0.0), 0.0);
    EXPECT_EQ(c.at1(1, 2.0), 4.0);
    EXPECT_TRUE(std::isnan(c.at1(1, 2.5)));
    EXPECT_EQ(c.at1(2, 3.0), 4.0);
    EXPECT_EQ(c.at1(2, 3.0, 1), 0.0);
    EXPECT_EQ(c.at1(2, -1.0), 0.0);
    EXPECT_DOUBLE_EQ(c.at1(3, 3.0), 7.0);
    EXPECT_DOUBLE_EQ(c.at1(3, -1.0), -1.0);
}

TEST(TableLookup1D, ConstantSegmentsAndRepeatedBreakpoints) {
    const Catalog c({curve({0, 1, 2}, {10, 20, 30}, -1, 1), curve({0, 1, 1, 2}, {0, 0, 5, 5}, 0, 2)});
    EXPECT_EQ(c.at1(1, 0.5), 10.0);
    EXPECT_EQ(c.at1(1, 1.0), 20.0);
    EXPECT_EQ(c.at1(1, 2.0), 30.0);  // the last breakpoint's own value
    EXPECT_EQ(c.at1(1, 7.0), 30.0);
    EXPECT_EQ(c.at1(1, -7.0), 10.0);
    EXPECT_EQ(c.at1(2, 0.999), 0.0);
    EXPECT_EQ(c.at1(2, 1.0), 5.0);  // the value on the right of the step
}

TEST(TableLookup1D, CubicSegmentsReproduceAParabola) {
    // Three-point slopes of y = x^2 are exact, so the cubic segments and the end parabolas are x^2 itself.
    const std::vector<double> x{0, 1, 2, 3}, y{0, 1, 4, 9};
    const Catalog c({curve(x, y, 1, 3), curve(x, y, 1, 2), curve(x, y, 1, 1)});
    for (double u : {-1.0, 0.5, 1.5, 2.5, 4.0}) {
        EXPECT_NEAR(c.at1(1, u), u * u, 1e-12) << u;
        EXPECT_NEAR(c.at1(1, u, 1), 2 * u, 1e-12) << u;
        EXPECT_NEAR(c.at1(1, u, 2), 2.0, 1e-12) << u;
    }
    EXPECT_NEAR(c.at1(1, 1.5, 3), 0.0, 1e-12);
    EXPECT_EQ(c.at1(1, 0.5, 3), 0.0);  // end parabola
    EXPECT_DOUBLE_EQ(c.at1(2, 4.0), 14.0);  // line through the last two breakpoints
    EXPECT_DOUBLE_EQ(c.at1(2, 4.0, 1), 5.0);
    EXPECT_DOUBLE_EQ(c.at1(2, -1.0), -1.0);
    EXPECT_NEAR(c.at1(3, 0.5), 0.25, 1e-12);  // slope 0 at a held end
    EXPECT_EQ(c.at1(3, 5.0), 9.0);
}

TEST(TableLookup1D, RefusedArguments) {
    const Catalog c({kFallingStep, Table{5, 2, 2, 2, kFallingStep.data}, Table{5, 2, 0, 4, kFallingStep.data}});
    for (std::int64_t id : std::initializer_list<std::int64_t>{0, 4, -1, std::numeric_limits<std::int64_t>::min()})
        EXPECT_TRUE(std::isnan(c.at1(id, 0.0))) << id;
    EXPECT_TRUE(std::isnan(c.at1(2, 0.0)));
    EXPECT_TRUE(std::isnan(c.at1(3, 0.0)));
    for (std::int64_t column : {0, 3, -5})
        EXPECT_TRUE(std::isnan(catalogLookup1D(c.catalog(), 1, column, 0.0, 0))) << column;
    EXPECT_EQ(catalogLookup1D(c.catalog(), 1, 1, 0.005, 0), 0.005);  // column 1 is the abscissa
    EXPECT_TRUE(std::isnan(c.at1(1, kNaN)));
}

TEST(TableLookup1D, NaNInputGivesNaNForStraightAndCubicSegments) {
    const Catalog c({curve({0, 1, 2, 3}, {0, 1, 4, 9}, 1, 3)});
    EXPECT_TRUE(std::isnan(c.at1(1, kNaN)));
}

TEST(TableLookup2D, BilinearValueAndPartialDerivatives) {
    // The oil pump's map 3: corner values 0.6, 3.1, 3.1, 5.6 with flat borders.
    const auto corner = [](double n, double p) {
        const double a = n <= 0 ? 0.6 : 3.1, b = n <= 0 ? 3.1 : 5.6;
        return p <= 0 ? a : b;
    };
    const Catalog c({surface({-1, 0, 7000, 7001}, {-1, 0, 2000, 2001}, corner, 0, 2)});
    EXPECT_NEAR(c.at2(1, 3500, 1000), 3.1, 1e-15);
    EXPECT_NEAR(c.at2(1, -50, -50), 0.6, 1e-12);  // flat borders continued in a straight line
    EXPECT_NEAR(c.at2(1, 9000, 2500), 5.6, 1e-11);

    // Orders (1, 0) and (0, 1) inside a cell, against the cell's own bilinear formula.
    const auto f = [](double u1, double u2) { return u1 * u1 + 3 * u2 + u1 * u2; };
    const std::vector<double> r{0, 1, 3}, col{0, 2, 5};
    const Catalog g({surface(r, col, f, 0, 2)});
    const double u1 = 1.5, u2 = 3.0;
    const double w = (u2 - 2) / (5 - 2), v = (u1 - 1) / (3 - 1);
    EXPECT_NEAR(g.at2(1, u1, u2, 1, 0), (f(3, 2) * (1 - w) + f(3, 5) * w - f(1, 2) * (1 - w) - f(1, 5) * w) / 2, 1e-13);
    EXPECT_NEAR(g.at2(1, u1, u2, 0, 1), (f(1, 5) * (1 - v) + f(3, 5) * v - f(1, 2) * (1 - v) - f(3, 2) * v) / 3, 1e-13);
    EXPECT_EQ(g.at2(1, u1, u2, 2, 0), 0.0);
}

TEST(TableLookup2D, CubicSurfaceReproducesASumOfParabolas) {
    const auto f = [](double u1, double u2) { return u1 * u1 + u2 * u2; };
    const std::vector<double> axis{0, 1, 2, 3};
    const Catalog c({surface(axis, axis, f, 1, 3), surface({0, 1}, {0, 1}, f, 1, 2)});
    EXPECT_NEAR(c.at2(1, 1.5, 2.5), 8.5, 1e-12);
    EXPECT_NEAR(c.at2(1, 1.5, 2.5, 1, 0), 3.0, 1e-12);
    EXPECT_NEAR(c.at2(1, 1.5, 2.5, 0, 1), 5.0, 1e-12);
    EXPECT_NEAR(c.at2(1, 0.5, 4.0), 16.25, 1e-12);
    // Two breakpoints per axis: straight segments even with smoothness 1.
    EXPECT_NEAR(c.at2(2, 0.5, 0.5), 1.0, 1e-12);
}

TEST(TableLookup2D, ConstantSegmentsNeedAStrictlyGreaterInput) {
    const auto f = [](double u1, double u2) { return 10 * u1 + u2; };
    const Catalog c({surface({0, 1, 2}, {0, 1}, f, -1, 1)});
    EXPECT_EQ(c.at2(1, 2.0, 0.0), 10.0);  // the last breakpoint gives the value of the one before
    EXPECT_EQ(c.at2(1, 2.5, 1.5), 21.0);
    EXPECT_EQ(c.at2(1, 0.5, 0.0), 0.0);
}

TEST(TableLookup2D, RefusedArgumentsAndNoExtrapolation) {
    const auto f = [](double u1, double u2) { return u1 + u2; };
    const Catalog c({surface({0, 1}, {0, 1}, f, 0, 0), surface({0, 1}, {0, 1}, f, 5, 0)});
    EXPECT_TRUE(std::isnan(c.at2(1, -0.1, 0.5)));
    EXPECT_TRUE(std::isnan(c.at2(1, 0.5, 1.1)));
    EXPECT_DOUBLE_EQ(c.at2(1, 1.0, 1.0), 2.0);
    EXPECT_TRUE(std::isnan(c.at2(2, 0.5, 0.5)));
    for (std::int64_t id : {0, 3, -3}) EXPECT_TRUE(std::isnan(c.at2(id, 0.5, 0.5))) << id;
    EXPECT_TRUE(std::isnan(c.at2(1, kNaN, 0.5)));
}

TEST(TableIdFromReal, TruncatesIntoThe32BitRangeAndRefusesTheRest) {
    EXPECT_EQ(tableIdFromReal(2.9), 2);
    EXPECT_EQ(tableIdFromReal(-2.9), -2);
    EXPECT_EQ(tableIdFromReal(2147483647.5), 2147483647);
    EXPECT_EQ(tableIdFromReal(-2147483648.5), -2147483648LL);
    for (double bad : {kNaN, kInf, -kInf, 2147483648.0, -2147483649.0, 1e300})
        EXPECT_EQ(tableIdFromReal(bad), 0) << bad;
}
