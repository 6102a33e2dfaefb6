// Scalar built-ins and text formatting: worked values and exact messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "support_test_env.h"
#include "vek_builtins.h"
#include "vek_text_format.h"

using support_test::Instance;

namespace {

// Pins down the scalar built-ins and the conversions of numbers, arrays and trace lines to text by
// worked values. The text tests create an Instance, whose pools are handed to the functions that
// return text, and whose log shows trace lines and refusals. Refusals run through in.Fails, and
// the newest message is then searched for the expected text. Several cases go past a limit on
// purpose, to check that a text is refused or cut rather than written beyond its buffer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Ten times the machine epsilon of a double.
constexpr double kEps15 = 2.220446049250313e-15;

TEST(Builtins, NumericCases) {
    EXPECT_EQ(IntMax(3, 3), 3);
    EXPECT_EQ(IntMin(3, 3), 3);
    EXPECT_EQ(IntMax(-2, 5), 5);
    // The order of the arguments matters with NaN: a comparison with NaN is false, and the second
    // argument is the one returned. Swapping the operands inside RealMax or RealMin would change
    // these results.
    EXPECT_EQ(RealMax(kNaN, 1), 1);
    EXPECT_TRUE(std::isnan(RealMax(1, kNaN)));
    EXPECT_EQ(RealMin(kNaN, 1), 1);
    EXPECT_EQ(RealSign(-0.0), 0);
    EXPECT_EQ(RealSign(kNaN), 0);
    EXPECT_EQ(RealSign(-3), -1);
    EXPECT_EQ(RealPowInt(2, -3), 0.125);
    EXPECT_EQ(RealPowInt(kNaN, 0), 1);
    // exp(300) is about 1.9e130, so the result is held at 1e100. NaN ends at the same bound
    // instead of passing through.
    EXPECT_EQ(ExpLimited(300), 1e100);
    EXPECT_EQ(ExpLimited(kNaN), 1e100);
    EXPECT_EQ(ExpLimited(1), std::exp(1.0));
    // The distance to the nearest multiple, not the remainder of fmod: 1.0 lies 0.4 above 0.6 but
    // only 0.2 below 1.2. The tolerance is there because 0.6 has no exact binary form.
    EXPECT_NEAR(AbsRemainder(1.0, 0.6), 0.2, 1e-15);
    // For two zeros the result is tiny but not zero, about 4.9e-30. Otherwise the larger magnitude
    // counts, whatever its sign: 2000 for the pair 1000 and -2000.
    EXPECT_EQ(RelativeEpsilon(0, 0), kEps15 * kEps15);
    EXPECT_EQ(RelativeEpsilon(1000, -2000), 2000 * kEps15);
    EXPECT_EQ(IsFinite(1.0), 1);
    EXPECT_EQ(IsFinite(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(IsFinite(kNaN), 0);
    // The digits read as 99, 00, 49 and 9: the first three inputs take two digits each and the
    // last takes one. 0.5 of 99 is 49.5, which is cut to 49 and not rounded.
    EXPECT_EQ(MaterialCode(1, 0, 0.5, 1), 9900499);
    struct Shape {
        const char* name;
        double code;
    };
    // Names are case-sensitive, so "Box" is not 101 but falls back to 200. A number written as
    // text is added to 200, which makes "12" 212, and a number too large for an int stops at
    // 2147483647.
    for (const Shape& s : {Shape{"box", 101}, Shape{"Box", 200}, Shape{"12", 212}, Shape{"tyre", 112},
                           Shape{"tire", 112}, Shape{"pipecylinder", 110}, Shape{"99999999999999", 200.0 + 2147483647}})
        EXPECT_EQ(ShapeCode(s.name), s.code) << s.name;
}

TEST(TextFormat, NumbersAsText) {
    Instance in;
    EXPECT_STREQ(IntToString(in.rec(), &in.pools, 5, 0, 0, 1), "5");
    // The 1 after the value asks for left alignment, so the blanks follow the digit up to width 4.
    // The 0 in the Boolean call below puts them in front.
    EXPECT_STREQ(IntToString(in.rec(), &in.pools, 7, 1, 4, 1), "7   ");
    EXPECT_STREQ(BooleanToString(in.rec(), &in.pools, 1, 0, 6), "  true");
    EXPECT_STREQ(RealToString(in.rec(), &in.pools, 0.1, 0, 0, 3), "0.1");
    // The format is given without its percent sign. The "l" in the next one is accepted and has no
    // effect on a double.
    EXPECT_STREQ(RealToStringFormat(in.rec(), &in.pools, 3.14159265, "10.3f"), "     3.142");
    EXPECT_STREQ(RealToStringFormat(in.rec(), &in.pools, 0.5, "-.2le"), "5.00e-01");
    EXPECT_STREQ(StringConcat(&in.pools, "loss", "Torque"), "lossTorque");
    struct Refusal {
        const char* message;
        std::function<void()> call;
    };
    // In the two IntToString cases with 50, each of the last two numbers exceeds the limit in
    // turn. "f%n" would add a second conversion, "*.*f" would take width and precision from
    // arguments that are not there, and "d" would read a double as an int.
    const Refusal refusals[] = {
        {"Error in IntToString()", [&] { IntToString(in.rec(), &in.pools, 1, 0, 50, 1); }},
        {"Error in IntToString()", [&] { IntToString(in.rec(), &in.pools, 1, 0, 1, 50); }},
        // A negative width passes the limit but would print past any buffer: refused, never overrun.
        {"Error in IntToString()", [&] { IntToString(in.rec(), &in.pools, 1, 1, -5000, 1); }},
        {"Error in RealToString()", [&] { RealToString(in.rec(), &in.pools, 1, 0, 60, 1); }},
        {"Error in BooleanToString()", [&] { BooleanToString(in.rec(), &in.pools, 0, 0, 50); }},
        {"Error in RealToStringFormat", [&] { RealToStringFormat(in.rec(), &in.pools, 1, "120f"); }},
        // Specifications that are not one conversion of a double never reach printf.
        {"Error in RealToStringFormat", [&] { RealToStringFormat(in.rec(), &in.pools, 1, "s"); }},
        {"Error in RealToStringFormat", [&] { RealToStringFormat(in.rec(), &in.pools, 1, "f%n"); }},
        {"Error in RealToStringFormat", [&] { RealToStringFormat(in.rec(), &in.pools, 1, "*.*f"); }},
        {"Error in RealToStringFormat", [&] { RealToStringFormat(in.rec(), &in.pools, 1, "d"); }},
    };
    for (const Refusal& r : refusals) {
        EXPECT_TRUE(in.Fails(r.call)) << r.message;
        EXPECT_NE(in.NewestMessage().find(r.message), std::string::npos) << in.NewestMessage();
    }
    // When the check returns, the cut text is handed back within its bound.
    in.record->assertsActive = 0;
    // The same call as the one refused above. Now the width of 5000 must come back as at most 111
    // characters.
    const char* wide = IntToString(in.rec(), &in.pools, 1, 1, -5000, 1);
    EXPECT_LT(std::strlen(wide), 112u);
}

TEST(TextFormat, TraceLines) {
    Instance in;
    // The count 3 includes the format itself, so %1 is "3" and %2 is "4". With the flag 1 after it
    // the text follows "step" without a blank; with 0, as in the next call, the strings are
    // separated by blanks.
    Trace(1, in.rec(), "model", "0.5", "step", 3, 1, "x=%1 y=%2", "3", "4");
    EXPECT_TRUE(in.LogHas("model 0.5s: stepx=3 y=4"));
    Trace(1, in.rec(), "m", "1", "c", 2, 0, "alpha", "beta");
    EXPECT_TRUE(in.LogHas("m 1s: c alpha beta"));
    // Without placeholders the strings are simply joined.
    Trace(1, in.rec(), "m", "1", "c", 3, 1, "values:", "a", "b");
    EXPECT_TRUE(in.LogHas("m 1s: cvalues:ab"));
    // Switched off, Trace returns 1 before it looks at the text, so the invalid %9 is not
    // reported.
    EXPECT_EQ(Trace(0, in.rec(), "m", "1", "c", 1, 1, "%9"), 1);
    EXPECT_TRUE(in.Fails([&] { Trace(1, in.rec(), "m", "1", "c", 2, 1, "%3", "one"); }));
    EXPECT_NE(in.NewestMessage().find("Trace: Argument number not valid! "), std::string::npos);
    const std::string huge(10000, 'f');
    EXPECT_TRUE(in.Fails([&] { Trace(1, in.rec(), "m", "1", "c", 1, 1, huge.c_str()); }));
    EXPECT_NE(in.NewestMessage().find("Trace: Size of 1. argument is too big! "), std::string::npos);
    // A line beyond its capacity is cut, never written past its buffer.
    const std::string long9999(9999, 'g');
    // Two texts of 9999 characters go into one line as model name and time, which do not count as
    // arguments, so the line is cut and the call still succeeds.
    EXPECT_EQ(Trace(1, in.rec(), long9999.c_str(), long9999.c_str(), "c", 0, 0), 1);
}

TEST(TextFormat, ArraysAsText) {
    Instance in;
    ArrayDescriptor m = IntArrayNew(&in.pools, 2, 2, 2);
    // Elements are stored row by row: 1 and 2 form the first row, 3 and 4 the second.
    for (int i = 0; i < 4; ++i) m.intValues[i] = i + 1;
    EXPECT_STREQ(ArrayToString(nullptr, &in.pools, &m), "\n[1,2;\n3,4]\n");
    ArrayDescriptor r = RealArrayFromValues(&in.pools, 2, 0.5, 2.0);
    char* slot = nullptr;
    // The text is returned and also left in the slot.
    EXPECT_STREQ(ArrayValuesToString(r, &slot, &in.pools), "0.5,2");
    EXPECT_STREQ(slot, "0.5,2");
    ArrayDescriptor none{};
    // The type is set but there are no elements. Both functions answer with a text instead of
    // reading through the null pointer.
    none.valueType = VEK_ARRAY_REAL;
    EXPECT_STREQ(ArrayToString(nullptr, &in.pools, &none), "Error: arr.realValues is NULL");
    EXPECT_STREQ(ArrayValuesToString(none, &slot, &in.pools), "NULL");
    // Many elements, and many small matrices: the texts stay inside their 1024 characters.
    ArrayDescriptor big = RealArrayFill(&in.pools, 1.0 / 3.0, 1, 500);
    // 500 elements would need 2000 characters even at four each, so the text has to be cut.
    EXPECT_LT(std::strlen(ArrayToString(nullptr, &in.pools, &big)), 1024u);
    EXPECT_LT(std::strlen(ArrayValuesToString(big, &slot, &in.pools)), 1024u);
    // 400 matrices of one element each: here brackets and line feeds, more than digits, use up the
    // space.
    ArrayDescriptor cubes = IntArrayFill(&in.pools, 1, 3, 400, 1, 1);
    EXPECT_LT(std::strlen(ArrayToString(nullptr, &in.pools, &cubes)), 1024u);
    const int values[3] = {1, -2, 3};
    EXPECT_STREQ(IntValuesToString(values, 3, &slot, &in.pools), "1,-2,3");
}

} // namespace
