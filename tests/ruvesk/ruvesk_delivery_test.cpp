// Ruvesk as delivered: its model description against the library, the animation frames and the recording
// file, the fixed parameters after initialisation, and inputs that are not finite.
#include <dlfcn.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "plant_names.h"
#include "plant_variables.h"
#include "ruvesk_fixture.h"

using namespace plant;

namespace {

// Copies the whole file through its stream buffer. If the file cannot be opened nothing is copied
// and the result is an empty string, so a caller has to test for that before counting tags in it.
std::string modelDescription() {
    std::ifstream file(RUVESK_MODEL_DESCRIPTION);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping matches count too. It compares
// plain text without parsing XML: a pattern such as "<Real" has to keep its bracket to leave
// attribute text out of the count.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The start attribute of every Real by value reference.
std::map<int, double> realStarts(const std::string& xml) {
    std::map<int, double> starts;
    for (size_t at = xml.find("<ScalarVariable"); at != std::string::npos; at = xml.find("<ScalarVariable", at + 1)) {
        const size_t end = xml.find("</ScalarVariable>", at);
        const std::string variable = xml.substr(at, end - at);
        const size_t real = variable.find("<Real");
        // Searching from the Real element onwards leaves out a start text that precedes it. A
        // variable without a Real element gives npos for both searches and is skipped below.
        const size_t start = variable.find(" start=\"", real);
        if (real == std::string::npos || start == std::string::npos) continue;
        // The 16 is the length of valueReference=" and the 8 on the next line that of start=" with
        // its leading space. Both conversions stop at the closing quote.
        const int vr = std::stoi(variable.substr(variable.find("valueReference=\"") + 16));
        starts[vr] = std::strtod(variable.c_str() + start + 8, nullptr);
    }
    return starts;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST_F(RuveskTest, TheModelDescriptionDescribesTheLibrary) {
    const std::string xml = modelDescription();
    ASSERT_FALSE(xml.empty()) << RUVESK_MODEL_DESCRIPTION;
    EXPECT_EQ(guidIn(RUVESK_MODEL_DESCRIPTION), kRuveskGuid);
    EXPECT_EQ(count(xml, "<Real"), 1738u);
    EXPECT_EQ(count(xml, "<Integer"), 10u);
    EXPECT_EQ(count(xml, "<String"), 1u);
    EXPECT_NE(xml.find("valueReference=\"1739\""), std::string::npos);
    EXPECT_NE(xml.find("numberOfEventIndicators=\"2\""), std::string::npos);
    EXPECT_EQ(count(xml, "causality=\"input\""), size_t(kInputCount));
    EXPECT_EQ(count(xml, "causality=\"output\""), size_t(kOutputCount));
    EXPECT_EQ(count(xml, "causality=\"parameter\""), size_t(kParameterCount) + 1);

    // Every start value is the one the library starts with.
    const std::map<int, double> starts = realStarts(xml);
    // The map is keyed by value reference, so two Reals sharing one would also lower this number.
    EXPECT_EQ(starts.size(), 1737u) << "every Real but time";
    fmi2Component c = instantiate();
    for (const auto& [vr, start] : starts) {
        const double value = real(c, Member(kTime, vr));
        // NaN compares unequal to itself, so a start value of NaN needs its own branch to match a
        // library value of NaN.
        EXPECT_TRUE(value == start || (std::isnan(value) && std::isnan(start))) << vr << ": " << value << " " << start;
    }
}

// Apart from the given ones, the evaluated variables start where the evaluation at initialisation, at the
// start point, puts them.
TEST_F(RuveskTest, EvaluatedVariablesStartWhereInitialisationPutsThem) {
    std::set<RealReference> given;
    for (const auto& a : variable_data::kAlgebraicStarts) given.insert(a.valueReference);
    // This instance is left as instantiated, so reading it gives the start values; the other one
    // goes through initialisation and gives the evaluated ones.
    fmi2Component started = instantiate("started");
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    for (const RealReference vr : fromTo(kFirstAlgebraic, kLastAlgebraic)) {
        if (given.contains(vr)) continue;
        const double value = real(c, vr);
        // Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 count as
        // different, while a NaN matches a NaN with the same bits.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(real(started, vr)),
                  std::bit_cast<std::uint64_t>(value))
            << vr << ": " << value;
    }
}

TEST_F(RuveskTest, FramesAndTheRecordingFileCarryThePlantsVectors) {
    using FrameFunction = fmi2Status (*)(fmi2Component, double*);
    // The function is looked up by name in the loaded library. The cast is unchecked, so the alias
    // above has to agree with the exported signature.
    const auto frame = reinterpret_cast<FrameFunction>(dlsym(fmi.handle, "getBrindlexVideoData"));
    ASSERT_NE(frame, nullptr);
    const std::string path = std::string(RUVESK_RECORDING_DIR) + "/ruvesk_recording.rec";
    // A recording left by an earlier run would falsify the size check at the end. The result is
    // ignored because the file need not exist.
    std::remove(path.c_str());
    fmi2Component c = instantiate("recorded");
    const fmi2ValueReference name = valueReference(kRecordingFileName);
    const fmi2String text = path.c_str();
    ASSERT_EQ(fmi.fmi2SetString(c, &name, 1, &text), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    // The fill of -1.0 differs from the header values and from time 0, so a frame call that wrote
    // nothing would be noticed.
    std::vector<double> data(kEvaluatedCount + 1, -1.0);  // time and the evaluated variables
    // Called during initialisation mode, the function delivers the six header values; the same
    // call after the mode has ended delivers the variables instead.
    ASSERT_EQ(frame(c, data.data()), fmi2OK);
    const std::vector<double> header{839, 4, 8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5};
    EXPECT_EQ(std::vector<double>(data.begin(), data.begin() + header.size()), header);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    ASSERT_EQ(frame(c, data.data()), fmi2OK);
    // This is a view of the buffer, not a copy, so the later frame call shows through it without
    // building a new one.
    const RealVector step{data.data()};  // the head of the variable vector
    EXPECT_EQ(step[kTime], 0.0) << "time";
    EXPECT_EQ(step[plant::kRelationLowerValue], real(c, plant::kRelationLowerValue));
    ASSERT_EQ(run(c, 0.0, 0.01, 3), fmi2OK) << allLogged();
    ASSERT_EQ(frame(c, data.data()), fmi2OK);
    EXPECT_EQ(step[kTime], 0.03);
    EXPECT_EQ(step[plant::var::inputShaft1W], real(c, plant::var::inputShaft1W));
    // The instance is released before the file is measured, so that the size checked is that of a
    // finished recording.
    release(c);
    // Opening at the end makes tellg return the size in bytes. The expected size is 6 + 4 * 840 =
    // 3366 doubles, with one row of 840 for initialisation and one for each of the three steps. A
    // failed open gives -1, which becomes a huge size_t and fails the comparison.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(size_t(file.tellg()), sizeof(double) * (6 + 4 * 840)) << "the header, then initialisation and 3 steps";
}

// Writing the value the parameter already has is accepted, while a different one is refused with a
// logged text. The final read shows that the refused write left the old value in place.
TEST_F(RuveskTest, AViscosityNodeIsFixedAfterInitialisation) {
    fmi2Component c = initializing();
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
    EXPECT_EQ(setReal(c, kFirstViscosityNode, 8.2e-6), fmi2OK) << "the same value";
    EXPECT_EQ(setReal(c, kFirstViscosityNode, 9e-6), fmi2Error);
    EXPECT_NE(allLogged().find("fmi2SetReal: attempt to change fixed parameter after initialization."),
              std::string::npos)
        << allLogged();
    EXPECT_EQ(real(c, kFirstViscosityNode), 8.2e-6);
}

// A speed, viscosity or control input that is not finite ends the step with an error and a text.
TEST_F(RuveskTest, InputsThatAreNotFiniteEndTheStepWithAnError) {
    for (RealReference input : {kViscosity, kOutputSideSpeed, kEngineSideSpeed, var::preloadInput, var::sealRingInput}) {
        for (double value : {kNaN, kInf, -kInf}) {
            SCOPED_TRACE(std::to_string(positions::Index(input)) + " = " + std::to_string(value));
            // Each pair of input and value gets a fresh instance, so the error of one case cannot
            // carry over into the next.
            fmi2Component c = initializing("inputs");
            ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
            ASSERT_EQ(run(c, 0.0, 0.01, 2), fmi2OK) << allLogged();
            // Clearing the log after the two good steps ties the error lines found below to the
            // failing step.
            loggedLines().clear();
            // Setting the value succeeds; it is the following step, from 0.02, that reports the
            // error.
            ASSERT_EQ(setReal(c, input, value), fmi2OK);
            EXPECT_EQ(fmi.fmi2DoStep(c, 0.02, 0.01, fmi2True), fmi2Error);
            EXPECT_FALSE(linesOf("error").empty()) << allLogged();
            release(c);
        }
    }
}
