// Logging of the common runtime's instances and the resource location given at instantiation.
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "frame_instance.h"

namespace {

// Compared to the letter against captured stdout in the first test, so this has to match the
// runtime's text exactly, spelling included.
constexpr const char* kCancel = "fmi2CancelStep: The call is only allowed for asynchronuous fmi2DoStep calls.";

// Covers both ways of having no logger: a callbacks structure whose members are null, and a null
// callbacks pointer. In each case the text has to end up on stdout in one fixed layout.
TEST(FrameLogging, DefaultConsoleLoggerPrintsStatusInstanceCategoryAndText) {
    const fmi2CallbackFunctions noLogger{nullptr, nullptr, nullptr, nullptr, nullptr};
    const Fmi2Library& fmi = TestModel();
    testing::internal::CaptureStdout();
    EXPECT_EQ(fmi.fmi2Instantiate("console", fmi2ModelExchange, kTestModelGuid, kTestResources, &noLogger, fmi2False,
                                  fmi2True),
              nullptr);
    // With neither a name nor callbacks there is still one line to print: the missing name shows
    // up as "?" in the expected output.
    EXPECT_EQ(fmi.fmi2Instantiate(nullptr, fmi2ModelExchange, kTestModelGuid, kTestResources, nullptr, fmi2False,
                                  fmi2True),
              nullptr);
    // Same arguments as the first call except for the type. Co-simulation matches the FMU, so this
    // one yields an instance, and only now can the warning and the error be provoked.
    fmi2Component component =
        fmi.fmi2Instantiate("console", fmi2CoSimulation, kTestModelGuid, kTestResources, &noLogger, fmi2False, fmi2True);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(fmi.fmi2CancelStep(component), fmi2Warning);
    EXPECT_EQ(fmi.fmi2GetDirectionalDerivative(component, nullptr, 0, nullptr, 0, nullptr, nullptr), fmi2Error);
    fmi.fmi2FreeInstance(component);
    fflush(stdout);
    const std::string wrongType =
        "This FMU is a fmi2 for Co-Simulation! fmi2Instantiate was called with a wrong fmi2Type argument.\n";
    // The order of the lines is the order of the calls above. Whole-string equality also proves
    // that the successful instantiation and fmi2FreeInstance print nothing, although logging is
    // on.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FATAL console (Error): " + wrongType + "FATAL ? (Error): " + wrongType +
                  "WARNING console (logStatusWarning): " + kCancel + "\n" +
                  "ERROR console (logStatusError): fmi2GetDirectionalDerivative: Function is not supported\n");
}

// One row of switches with the three outcomes they should give. The switches act in two stages:
// loggingOn at instantiation, then optionally one fmi2SetDebugLogging call on top of it.
struct SwitchCase {
    const char* name;
    bool loggingOn;
    std::vector<const char*> categories; // set on with fmi2SetDebugLogging (empty: none called)
    bool debugLoggingOn;
    // While this is false, debugLoggingOn and categories have no effect, as in the first two rows.
    bool callSetDebugLogging;
    bool warningPasses;
    bool errorPasses;
    bool unknownPasses;
};

// Each case produces a warning (cancel), an error (directional derivative, last) and a message of an unknown
// runtime type, and counts which of them reach the master.
TEST(FrameLogging, SwitchesDecideWhichCategoriesPass) {
    // Errors pass by default: with logging off, or with only logStatusWarning on, the error still
    // arrives. It disappears only when switched off, either by an "off" call with no categories or
    // by naming logStatusError. The Unknown category has no row of its own name, so it passes only
    // where logging is on as a whole or logAll is named.
    const SwitchCase cases[] = {
        {"logging on switches logAll on", true, {}, true, false, true, true, true},
        {"logging off passes errors", false, {}, true, false, false, true, false},
        {"all off silences errors too", true, {}, false, true, false, false, false},
        {"logAll passes every category", false, {"logAll"}, true, true, true, true, true},
        {"single warning category", false, {"logStatusWarning"}, true, true, true, true, false},
        {"unknown names are ignored", false, {"noSuchCategory"}, true, true, false, true, false},
        {"error switched off by name", false, {"logStatusError"}, false, true, false, false, false},
    };
    const Fmi2Library& fmi = TestModel();
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstance instance("outputs:unknownType", c.loggingOn);
        ASSERT_NE(instance.component, nullptr);
        if (c.callSetDebugLogging) {
            // An empty category list and the unknown name "noSuchCategory" must both be answered
            // with fmi2OK.
            EXPECT_EQ(fmi.fmi2SetDebugLogging(instance.component, c.debugLoggingOn ? fmi2True : fmi2False,
                                              c.categories.size(), c.categories.data()),
                      fmi2OK);
        }
        ASSERT_TRUE(instance.Initialize());
        ASSERT_EQ(instance.Step(0.0), fmi2OK); // outputs report a message of type 7
        EXPECT_EQ(fmi.fmi2CancelStep(instance.component), fmi2Warning);
        // The status is left unchecked here because the first test already covers it; only the
        // message matters.
        fmi.fmi2GetDirectionalDerivative(instance.component, nullptr, 0, nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(instance.log->Has(kCancel), c.warningPasses);
        EXPECT_EQ(instance.log->Has("Function is not supported"), c.errorPasses);
        const bool unknown = instance.log->Has("odd: category");
        EXPECT_EQ(unknown, c.unknownPasses);
        if (unknown) {
            // A message type without a category of its own has to be filed under "Unknown" and
            // carry the status of a warning.
            for (const LoggedMessage& m : instance.log->messages)
                if (m.message == "odd: category") {
                    EXPECT_EQ(m.category, "Unknown");
                    EXPECT_EQ(m.status, fmi2Warning);
                }
        }
    }
}

// Gives the base against which the relative location is expected to resolve. If getcwd fails, for
// instance because the path exceeds the 4096 bytes, the result is empty and the expected folder
// becomes "/plain/relative/".
std::string WorkingDirectory() {
    char here[4096];
    return getcwd(here, sizeof here) ? here : "";
}

// A location paired with the folder it should become. A refused location has no folder, so an
// empty directory selects the failure checks in the loop.
struct LocationCase {
    std::string location;
    std::string directory; // empty: refused
    // A std::string cannot hold a null pointer, so this flag makes the loop pass nullptr and
    // ignore location.
    bool nullLocation = false;
};

TEST(FrameLogging, ResourceLocationBecomesAFolderWithTrailingSlashOrIsRefused) {
    // One slash and 1021 letters make 1022 characters, and the added slash makes 1023. The row
    // with one more "b" would need 1024 and is refused, which pins the limit from both sides.
    const std::string longest = "/" + std::string(1021, 'b'); // with its trailing slash: 1023 characters
    // Accepted are file URLs with an empty host, with localhost or with no host part, and plain
    // paths. Escapes are decoded, so "%2F" turns into a real slash. Refused are other hosts and
    // schemes, a relative path after "file:", a cut-off or non-hexadecimal escape, and an escaped
    // NUL, which would end the C string early.
    const LocationCase cases[] = {
        {"file:///srv/res", "/srv/res/"},
        {"file:///srv/res/", "/srv/res/"},
        {"file:/srv/res", "/srv/res/"},
        {"file://localhost/srv/res", "/srv/res/"},
        {"file:///srv/with%20space%2Fx", "/srv/with space/x/"},
        {"/plain/path", "/plain/path/"},
        {"plain/relative", WorkingDirectory() + "/plain/relative/"},
        {"file://" + longest, longest + "/"},
        {"", "", true},
        {"", ""},
        {"file://otherhost/srv/res", ""},
        {"http://example/res", ""},
        {"file:relative/res", ""},
        {"file:///bad%2", ""},
        {"file:///bad%zz", ""},
        {"file:///nul%00", ""},
        {"file://" + longest + "b", ""},
        {"file:///" + std::string(5000, 'a'), ""},
    };
    for (const LocationCase& c : cases) {
        // Cut to 60 characters so that the rows with very long locations do not flood a failure
        // report.
        SCOPED_TRACE(c.nullLocation ? "null" : c.location.substr(0, 60));
        TestInstance instance("startValues:resources", true, c.nullLocation ? nullptr : c.location.c_str());
        if (c.directory.empty()) {
            EXPECT_EQ(instance.component, nullptr);
            // ASSERT rather than EXPECT, since the next lines index the first message.
            ASSERT_EQ(instance.log->messages.size(), 1u);
            EXPECT_EQ(instance.log->messages[0].status, fmi2Fatal);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(instance.log->messages[0].message.rfind("fmi2Instantiate: ", 0), 0u);
            // The bound holds for the location of over 5000 characters too, so a refusal cannot
            // quote it in full.
            EXPECT_LT(instance.log->messages[0].message.size(), 400u);
            continue;
        }
        ASSERT_NE(instance.component, nullptr);
        EXPECT_EQ(instance.Enter(), fmi2OK);
        EXPECT_TRUE(instance.log->Has("Info: resources=" + c.directory));
    }
}

// Percent signs in a model's own text must arrive unchanged. "formatted 7" is the counterpart,
// showing that a message meant to be formatted still is.
TEST(FrameLogging, MessagesOfModelTextAreNeverFormatted) {
    TestInstance instance("outputs:messages");
    ASSERT_TRUE(instance.Initialize());
    instance.log->Clear();
    ASSERT_EQ(instance.Step(0.0), fmi2OK);
    EXPECT_TRUE(instance.log->Has("Info: 100%d literal"));
    EXPECT_TRUE(instance.log->Has("Info: formatted 7"));
    EXPECT_TRUE(instance.log->Has(": Warning: 50%s warning"));
}

TEST(FrameLogging, InformationIsDroppedWhileMessagesAreDisabled) {
    TestInstance instance("rhs:messages"); // the integrator's evaluations: messages disabled
    ASSERT_TRUE(instance.Initialize());
    // Drops what instantiation and initialization logged. An "Info:" left over from there would
    // fail the check below, which is about the step alone.
    instance.log->Clear();
    ASSERT_EQ(instance.Step(0.0), fmi2OK);
    EXPECT_FALSE(instance.log->Has("Info:"));
    EXPECT_TRUE(instance.log->Has(": Warning: 50%s warning"));
}

} // namespace
