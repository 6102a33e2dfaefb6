// Fixture for tests that drive the plant's library, Ruvesk, through the FMI
// functions, as a master does.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "compact_fixture.h"
#include "cosim_instance.h"
#include "library_dimensions.h"

class RuveskTest : public CompactInstanceTest {
protected:
    explicit RuveskTest(const char* library = RUVESK_LIBRARY) : CompactInstanceTest(library, kRuveskGuid) {
        logCategories = DeclaredLogCategories(RUVESK_MODEL_DESCRIPTION);
    }

    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    // Instantiated, set up at t = 0 and in initialisation mode.
    fmi2Component initializing(const char* name = "plant") {
        fmi2Component c = instantiate(name);
        EXPECT_NE(c, nullptr) << allLogged();
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        return c;
    }

    static std::int32_t stateOf(fmi2Component c) { return static_cast<CoSimInstance*>(c)->state; }

    static std::string tableIdText(const std::string& path) {
        return "variable `Main.TransMission.dct_ds.ruv_esk." + path + ".tableID`(t) must be integer valued\n";
    }

    // The lines logged with the given category, in order.
    static std::vector<std::string> linesOf(const std::string& category) {
        std::vector<std::string> lines;
        for (const LoggedLine& line : loggedLines())
            if (line.category == category) lines.push_back(line.text);
        return lines;
    }
};
