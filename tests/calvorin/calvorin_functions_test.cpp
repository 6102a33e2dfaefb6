// Calvorin's function library on a model instance: the vector interpolation, the low-pass filter
// design and the string functions, with their asserts and the refusals that keep them within their vectors.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvorin_functions.h"
#include "calvorin_model_instance.h"

namespace calvorin_test {
namespace {

using calvorin::interpolate;

// A real vector over values (the storage stays with the caller).
struct Vector {
    explicit Vector(std::vector<double> v) : values(std::move(v)), size(static_cast<int32_t>(values.size())) {}
    ArrayDescriptor Descriptor() { return {1, &size, nullptr, nullptr, values.data(), VEK_ARRAY_REAL}; }
    std::vector<double> values;
    int32_t size;
};

std::string Assert(const std::string& message, const std::string& condition) {
    return "Time: 0 s: In Calvorin assert failed: " + message + " assert(" + condition + ")";
}

TEST(CalvorinFunctions, InterpolatesOnTheViscosityGrid) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    Vector x({7.5, 13, 23, 40, 70}), y({1, 2, 4, 8, 16});
    const struct {
        double xi;
        int32_t iLast;
        double yi;
        int32_t iNew;
    } cases[] = {
        {5, 1, 0.5454545454545454, 1},  // below the grid: the first interval extended
        {30, 1, 5.647058823529411, 3},
        {30, 4, 5.647058823529411, 3},  // searching down from a later interval
        {70, 1, 16, 4},
        {80, 3, 18.666666666666664, 4}, // above the grid: the last interval extended
        {7.5, 9, 1, 1},                 // a start interval beyond the table is clamped
        {13, -2, 2, 2},
    };
    for (const auto& c : cases) {
        double yi = NAN;
        int32_t iNew = 0;
        ASSERT_EQ(m.Run([&](ModelContext* sd) {
            ArrayDescriptor xs = x.Descriptor(), ys = y.Descriptor();
            yi = interpolate(sd, &xs, &ys, c.xi, c.iLast, &iNew);
        }), 0);
        EXPECT_EQ(yi, c.yi) << "xi " << c.xi;
        EXPECT_EQ(iNew, c.iNew) << "xi " << c.xi;
    }
}

TEST(CalvorinFunctions, InterpolationOfOnePointReturnsIt) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    Vector x({3.0}), y({-2.5});
    for (double xi : {-100.0, 3.0, 1e9}) {
        double yi = NAN;
        int32_t iNew = 0;
        ASSERT_EQ(m.Run([&](ModelContext* sd) {
            ArrayDescriptor xs = x.Descriptor(), ys = y.Descriptor();
            yi = interpolate(sd, &xs, &ys, xi, 3, &iNew);
        }), 0);
        EXPECT_EQ(yi, -2.5);
        EXPECT_EQ(iNew, 1);
    }
}

// With asserts inactive the failed order assert is only reported; the division by zero that follows traps.
TEST(CalvorinFunctions, EqualAbscissaeReportAndThenDivideByZero) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    m.sd->runtime.assertTraceOn = 1;
    Vector x({1, 2, 2}), y({0, 1, 2});
    EXPECT_EQ(m.Run([&](ModelContext* sd) {
        ArrayDescriptor xs = x.Descriptor(), ys = y.Descriptor();
        interpolate(sd, &xs, &ys, 5.0, 1, nullptr);
    }), 1);
    EXPECT_TRUE(m.RingHas(Assert("Abscissa table vector values must be increasing", "x2>x1")));
    EXPECT_TRUE(m.RingHas("***Divide by zero***"));
}

// An empty abscissa, or an ordinate shorter than the abscissa, is refused without reading either vector.
TEST(CalvorinFunctions, InterpolationRefusesVectorsItCannotRead) {
    struct Case {
        std::vector<double> x, y;
        std::string message, condition;
    };
    const Case cases[] = {
        {{}, {}, "The table vectors must have at least 1 entry.", "nx>0"},
        {{1, 2, 3}, {5, 6}, "The ordinate vector must have at least as many entries as the abscissa.",
         "size(y,1)>=size(x,1)"},
    };
    for (const Case& c : cases) {
        ModelInstance m;
        ASSERT_NE(m.sd, nullptr);
        m.sd->runtime.assertTraceOn = 1;
        Vector x(c.x), y(c.y);
        double yi = NAN;
        ASSERT_EQ(m.Run([&](ModelContext* sd) {
            // Storage that must not be touched: null for the empty case, a short vector for the other.
            ArrayDescriptor xs = x.Descriptor(), ys = y.Descriptor();
            if (c.x.empty()) xs.realValues = ys.realValues = nullptr;
            yi = interpolate(sd, &xs, &ys, 2.5, 1, nullptr);
        }), 0);
        EXPECT_EQ(yi, 0.0);
        EXPECT_TRUE(m.RingHas(Assert(c.message, c.condition))) << c.condition;
    }
}

// What lowPassPoles computes: the real poles r, and the pole pairs' real parts a, imaginary parts b and gains ku.
struct LowPassPoles {
    std::vector<double> r, a, b, ku;
};

// Runs lowPassPoles on one real pole and no second-order factor.
LowPassPoles Poles(ModelInstance& m, double coefficient, double fCut) {
    LowPassPoles result;
    m.Run([&](ModelContext* sd) {
        Vector cr({coefficient}), c0({}), c1({});
        ArrayDescriptor crs = cr.Descriptor(), c0s = c0.Descriptor(), c1s = c1.Descriptor();
        ArrayDescriptor r, a, b, ku;
        for (ArrayDescriptor* o : {&r, &a, &b, &ku}) *o = {1, nullptr, nullptr, nullptr, nullptr, VEK_ARRAY_REAL};
        calvorin::lowPassPoles(sd, &crs, &c0s, &c1s, fCut, &r, &a, &b, &ku);
        const auto values = [](const ArrayDescriptor& d) {
            return std::vector<double>(d.realValues, d.realValues + d.dims[0]);
        };
        result = {values(r), values(a), values(b), values(ku)};
    });
    return result;
}

TEST(CalvorinFunctions, LowPassPolesOfTheFilterBaseCoefficient) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    const LowPassPoles poles = Poles(m, 1.0023772930076005, 1.0);
    EXPECT_EQ(poles.r, std::vector<double>{-6.298122279675803});
    EXPECT_TRUE(poles.a.empty());
    EXPECT_TRUE(poles.b.empty());
    EXPECT_TRUE(poles.ku.empty());
    EXPECT_TRUE(m.Ring().empty());
}

TEST(CalvorinFunctions, LowPassWithoutCutOffReportsAndStillComputes) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    m.sd->runtime.assertTraceOn = 1;
    const LowPassPoles poles = Poles(m, 1.0023772930076005, 0.0);
    ASSERT_EQ(poles.r.size(), 1u);
    EXPECT_EQ(poles.r.front(), 0.0);
    EXPECT_TRUE(m.RingHas(Assert("Cut-off frequency f_cut must be positive", "f_cut>0")));
}

TEST(CalvorinFunctions, SecondOrderFactorsGiveTheirPolePairs) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    std::vector<double> a, b, ku;
    m.Run([&](ModelContext* sd) {
        Vector cr({}), c0({2.0}), c1({1.0});
        ArrayDescriptor crs = cr.Descriptor(), c0s = c0.Descriptor(), c1s = c1.Descriptor();
        ArrayDescriptor out[4];
        for (ArrayDescriptor& o : out) o = {1, nullptr, nullptr, nullptr, nullptr, VEK_ARRAY_REAL};
        calvorin::lowPassPoles(sd, &crs, &c0s, &c1s, 0.5, &out[0], &out[1], &out[2], &out[3]);
        a.assign(out[1].realValues, out[1].realValues + out[1].dims[0]);
        b.assign(out[2].realValues, out[2].realValues + out[2].dims[0]);
        ku.assign(out[3].realValues, out[3].realValues + out[3].dims[0]);
    });
    // w = pi: c0 w^2 = 2 pi^2, c1 w = pi; a = -pi/2, b = sqrt(2 pi^2 - pi^2/4), ku = 2 pi^2 / b.
    const double pi = 3.141592653589793;
    const double w = 0.5 * 6.283185307179586;
    ASSERT_EQ(a.size(), 1u);
    EXPECT_DOUBLE_EQ(a.front(), -pi / 2);
    EXPECT_DOUBLE_EQ(b.front(), std::sqrt(2 * pi * pi - pi * pi / 4));
    EXPECT_DOUBLE_EQ(ku.front(), 2.0 * w * w / b.front());
}

// A c1 with fewer factors than c0 is not read past its end; the factors it has are computed.
TEST(CalvorinFunctions, ShortFirstOrderCoefficientsAreNotOverread) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    std::vector<double> a;
    ASSERT_EQ(m.Run([&](ModelContext* sd) {
        Vector cr({}), c0({2.0, 3.0}), c1({1.0});
        ArrayDescriptor crs = cr.Descriptor(), c0s = c0.Descriptor(), c1s = c1.Descriptor();
        ArrayDescriptor out[4];
        for (ArrayDescriptor& o : out) o = {1, nullptr, nullptr, nullptr, nullptr, VEK_ARRAY_REAL};
        calvorin::lowPassPoles(sd, &crs, &c0s, &c1s, 0.5, &out[0], &out[1], &out[2], &out[3]);
        a.assign(out[1].realValues, out[1].realValues + out[1].dims[0]);
    }), 0);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_DOUBLE_EQ(a.front(), -3.141592653589793 / 2);
}

TEST(CalvorinFunctions, StringFunctions) {
    ModelInstance m;
    ASSERT_NE(m.sd, nullptr);
    const struct {
        const char* text;
        const char* search;
        int32_t start, caseSensitive, expected;
    } finds[] = {
        {"abcabc", "bc", 0, 1, 5},      // from the end
        {"abcabc", "bc", 4, 1, 2},      // at or before the start index
        {"abcabc", "bc", 99, 1, 5},     // a start beyond the last fit counts as the end
        {"abcabc", "BC", 0, 1, 0},
        {"abcabc", "BC", 0, 0, 5},
        {"ab", "abc", 0, 1, 0},         // longer than the text
        {"abc", "", 0, 1, 0},           // empty search text
        {nullptr, "a", 0, 1, 0},        // missing text
        {"fmu://resources/lossTorque1.txt", "1", 0, 1, 27},
    };
    for (const auto& f : finds) {
        int32_t found = -1;
        ASSERT_EQ(m.Run([&](ModelContext* sd) {
            found = calvorin::stringFindLast(sd, f.text, f.search, f.start, f.caseSensitive);
        }), 0) << (f.text ? f.text : "(null)") << " " << f.search;
        EXPECT_EQ(found, f.expected) << (f.text ? f.text : "(null)") << " " << f.search;
    }
    int32_t emptyBlank = -1, emptyNothing = -1, emptyNull = -1, emptyText = -1, lengthNull = -1, compared = -1;
    std::string part;
    ASSERT_EQ(m.Run([&](ModelContext* sd) {
        emptyBlank = calvorin::stringIsEmpty(sd, "   ");
        emptyNothing = calvorin::stringIsEmpty(sd, "");
        emptyNull = calvorin::stringIsEmpty(sd, nullptr);
        emptyText = calvorin::stringIsEmpty(sd, " x ");
        lengthNull = calvorin::stringLength(sd, nullptr);
        compared = calvorin::stringCompare(sd, nullptr, "", 1);
        part = calvorin::stringSubstring(sd, "lossTorque", 5, 10);
    }), 0);
    EXPECT_EQ(emptyBlank, 1);
    EXPECT_EQ(emptyNothing, 1);
    EXPECT_EQ(emptyNull, 1);
    EXPECT_EQ(emptyText, 0);
    EXPECT_EQ(lengthNull, 0);
    EXPECT_EQ(compared, 2);
    EXPECT_EQ(part, "Torque");
}

} // namespace
} // namespace calvorin_test
