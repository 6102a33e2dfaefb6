// Fixture for tests that drive Quorrel through its FMI functions, with the GUID read from its model description.
#pragma once

#include <cmath>

#include "compact_fixture.h"
#include "oil_pump_variables.h"

namespace quorrel {
// The value references, by their names in the library's variable tables.
using namespace oil_pump;
constexpr double kRpmPerRadianPerSecond = 9.54929658551372;
}  // namespace quorrel

class QuorrelTest : public CompactInstanceTest {
protected:
    QuorrelTest() : CompactInstanceTest(QUORREL_LIBRARY, guid_.c_str()) {
        logCategories = DeclaredLogCategories(QUORREL_MODEL_DESCRIPTION);
    }

    // Instantiated, set up, the given inputs set in initialisation mode, initialised.
    fmi2Component initializedWith(double viscosity, double pressure, double speed) {
        fmi2Component c = instantiate("pump");
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(setReal(c, quorrel::kViscosity, viscosity), fmi2OK);
        EXPECT_EQ(setReal(c, quorrel::kPressureInput, pressure), fmi2OK);
        EXPECT_EQ(setReal(c, quorrel::kSpeed, speed), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK) << allLogged();
        return c;
    }

    std::vector<double> slices(fmi2Component c) {
        std::vector<double> values;
        for (int k = 1; k <= quorrel::kTableCount; ++k) values.push_back(real(c, quorrel::slice(k)));
        return values;
    }

private:
    static inline const std::string guid_ = guidIn(QUORREL_MODEL_DESCRIPTION);
};
