// The log categories each library's model description declares, as a master offers them to its user: every
// one is a name fmi2SetDebugLogging takes, and switched on alone it lets the messages of its category through.
// (That every category a library logs under in its tests is declared, the FMI test fixtures of each library
// check on every message: declared_log_categories.h.)
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "declared_log_categories.h"
#include "model_fmu_test.h"

namespace {

using namespace model_fmus;

constexpr fmi2ValueReference kNoSuchVariable = 0xFFFFFFF0u;

// Calls that make an instance log whatever it can be made to log by FMI calls alone, the one that may put it
// into its error state last: the compact runtime's trace of a value read, a warning of an unsupported call, a
// discarded status query and an error of a refused call; the common runtime's warning of an unsupported call
// and error of an unknown value reference. (Its OK-status debug messages come of the model's equations and
// table files only.)
void Provoke(const Fmi2Library& fmi, fmi2Component c, fmi2ValueReference someReal) {
    double value = 0.0;
    fmi.fmi2GetReal(c, &someReal, 1, &value);
    const fmi2Integer order = 1;
    fmi.fmi2GetRealOutputDerivatives(c, &someReal, 1, &order, &value);
    fmi2Status status = fmi2OK;
    fmi.fmi2GetStatus(c, fmi2PendingStatus, &status);
    fmi.fmi2CancelStep(c);
    fmi.fmi2GetReal(c, &kNoSuchVariable, 1, &value);
}

class LogCategories : public ModelFmuTest {
protected:
    // The categories of the messages Provoke draws from an instance whose logging was switched off entirely
    // and then, when `category` is given, switched on for that one category alone.
    std::set<std::string> CategoriesPassing(const char* category) const {
        Instance instance(*copy, model);
        std::set<std::string> passing;
        const Fmi2Library& fmi = instance.fmi;
        fmi2Component c = instance.component;
        if (!c) return passing;
        EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2False, 0, nullptr), fmi2OK);
        if (category) {
            EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 1, &category), fmi2OK);
        }
        instance.log->Clear();
        Provoke(fmi, c, fmu_copies::RealOutputs(model).front());
        for (const LoggedMessage& m : instance.log->messages) passing.insert(m.category);
        return passing;
    }
};

// In the common runtime a category switched on alone passes its own messages (logAll those of every category)
// and no other; in the compact runtime naming any category switches its trace on, and its warnings, errors and
// discards always pass.
TEST_P(LogCategories, EachDeclaredCategorySwitchedOnAlonePassesItsMessages) {
    const bool common = OnCommonRuntime();
    const std::set<std::string> declared = DeclaredLogCategories((copy->folder / "modelDescription.xml").string());
    const std::set<std::string> expected =
        common ? std::set<std::string>{"logStatusWarning", "logStatusOKDebug", "logStatusError", "logAll"}
               : std::set<std::string>{"log", "warning", "error", "discard"};
    EXPECT_EQ(declared, expected);
    const std::set<std::string> provoked = common ? std::set<std::string>{"logStatusWarning", "logStatusError"}
                                                  : std::set<std::string>{"log", "warning", "error", "discard"};
    const std::set<std::string> silenced = CategoriesPassing(nullptr);
    const std::set<std::string> alwaysPassing =
        common ? std::set<std::string>{} : std::set<std::string>{"warning", "error", "discard"};
    EXPECT_EQ(silenced, alwaysPassing);
    for (const std::string& category : declared) {
        SCOPED_TRACE(category);
        std::set<std::string> passes;
        if (!common || category == "logAll")
            passes = provoked;
        else if (provoked.count(category))
            passes = {category};
        EXPECT_EQ(CategoriesPassing(category.c_str()), passes);
    }
}

INSTANTIATE_TEST_SUITE_P(ModelFmus, LogCategories, testing::ValuesIn(fmu_copies::ModelFmus()), NameOf);

}  // namespace
