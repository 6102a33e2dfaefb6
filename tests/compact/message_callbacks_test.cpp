// Message assembly of model code: markers, limits, conversions and indexed warnings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "message_callbacks.h"
#include "simulation_status.h"

namespace {

class MessageCallbacks : public ::testing::Test {
protected:
    // The message functions leave their result in the status behind currentStatus(), which
    // outlives a test, so each test starts from a cleared one.
    void SetUp() override { clearSimulationStatus(); }

    // Takes ownership of the text a conversion returns and releases it with std::free. A null
    // result becomes "<null>", so it fails the comparison instead of crashing the string
    // constructor.
    static std::string converted(char* text) {
        std::string copy = text ? text : "<null>";
        std::free(text);
        return copy;
    }

    static std::string message() { return currentStatus().message; }
};

}  // namespace

TEST_F(MessageCallbacks, MarkersAreReplacedByTheirArguments) {
    const MessageCallbackTable& m = *messageCallbacks;
    // The number in a marker picks the argument, counted from 1, so the order in the template is
    // free.
    m.formatAssertMessage("%2 before %1", m.copyText("a"), m.copyText("b"));
    EXPECT_EQ(message(), "b before a");
    EXPECT_EQ(currentStatus().code, kStatusError);
    // A minus sign before the digits is accepted and changes nothing, and one argument may be
    // inserted several times.
    m.formatAssertMessage("%-1 and %1", m.copyText("x"));
    EXPECT_EQ(message(), "x and x");
    m.formatAssertMessage("%1%2", m.copyText("a"));  // the '%' right behind the digits is text
    EXPECT_EQ(message(), "a%2");
    // "%%": the first '%' is text, the second begins a marker without digits, which names no text.
    m.formatAssertMessage("100%% sure %1% and %", m.realToText(0.1));
    // Traced: "100%%" leaves "100%", "%1" becomes 0.100000, the '%' behind it stays as text, and
    // the last '%' has no digits and disappears, leaving the trailing space.
    EXPECT_EQ(message(), "100% sure 0.100000% and ");
    m.formatAssertMessage("gear %1 is %2 at %3", m.integerToText(3), m.booleanToText(0), m.realToText(-2.5));
    EXPECT_EQ(message(), "gear 3 is false at -2.500000");
}

TEST_F(MessageCallbacks, TheInterpolationTemplateIsCopiedUnchanged) {
    // The quotes, the tilde and the '<' must survive as they are. Without a '%' the template needs
    // no arguments.
    const char* text = "Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
                       "Abscissa table vector values must be increasing";
    messageCallbacks->formatAssertMessage(text);
    EXPECT_EQ(message(), text);
    EXPECT_EQ(currentStatus().code, kStatusError);
}

TEST_F(MessageCallbacks, LongMessagesAreReplaced) {
    // A text of exactly kAssertMessageLimit characters still fits. One more and the whole message
    // is replaced by the fixed text, not cut off.
    const std::string limit(kAssertMessageLimit, 'y');
    formatAssertMessage(limit.c_str());
    EXPECT_EQ(message(), limit);
    formatAssertMessage((limit + "y").c_str());
    EXPECT_EQ(message(), "message string is too long");
    // The limit applies to the assembled message: this template has two characters, and only its
    // argument is too long.
    formatAssertMessage("%1", copyText((limit + "z").c_str()));
    EXPECT_EQ(message(), "message string is too long");
    EXPECT_EQ(currentStatus().code, kStatusError);
}

TEST_F(MessageCallbacks, MarkersOutsideTheArgumentRangeInsertNothing) {
    // Only one argument is passed, so %0 and %23 must vanish without an argument being read for
    // them.
    formatAssertMessage("[%0] [%23] [%1]", copyText("one"));
    EXPECT_EQ(message(), "[] [] [one]");
}

TEST_F(MessageCallbacks, Conversions) {
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be a plain negated literal.
    EXPECT_EQ(converted(integerToText(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(converted(realToText(0.1)), "0.100000");
    EXPECT_EQ(converted(realToText(-2.5)), "-2.500000");
    EXPECT_EQ(converted(realToText(-1.5e300)), "-1.5e+300");  // too long for six decimals: still bounded
    EXPECT_EQ(converted(booleanToText(0)), "false");
    EXPECT_EQ(converted(booleanToText(1)), "true");
    // Any nonzero value counts as true, not just 1.
    EXPECT_EQ(converted(booleanToText(-1)), "true");
    EXPECT_EQ(converted(copyText("gear")), "gear");
}

TEST_F(MessageCallbacks, IndexedWarning) {
    reportIndexedWarning(3, "gear", "too hot");
    EXPECT_EQ(message(), "gear[3]: too hot\n");
    EXPECT_EQ(currentStatus().code, kStatusWarning);
    // Name and text are each twice the buffer size. Unlike an assert message, an oversized warning
    // is truncated, to one character less than the buffer so that the terminating zero fits.
    const std::string huge(2 * kMessageBufferSize, 'n');
    reportIndexedWarning(1, huge.c_str(), huge.c_str());
    EXPECT_EQ(message().size(), size_t(kMessageBufferSize - 1));
}
