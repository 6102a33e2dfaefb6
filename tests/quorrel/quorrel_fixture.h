// Fixture for tests that drive Quorrel through its FMI functions, with the GUID read from its model description.
#pragma once

#include <cmath>

#include "compact_fixture.h"

namespace quorrel {
// Real value references.
constexpr fmi2ValueReference kTime = 0, kPressureLag = 1, kDragTorque = 2, kSlice1 = 3, kSlice6 = 8, kPower = 9,
                             kTorque = 10, kViscosity = 11, kPressureInput = 12, kSpeed = 13, kTableId1 = 14,
                             kInitialEventFlag = 20, kTableIdErrorNumber = 21, kRelationUpper = 22,
                             kRelationLower = 23, kNode2 = 24, kNode3 = 25, kPressureDerivative = 28,
                             kIndicator1 = 52, kIndicator2 = 53;
constexpr double kRpmPerRadianPerSecond = 9.54929658551372;
}  // namespace quorrel

class QuorrelTest : public CompactInstanceTest {
protected:
    QuorrelTest() : CompactInstanceTest(QUORREL_LIBRARY, guid_.c_str()) {}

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
        for (fmi2ValueReference r = quorrel::kSlice1; r <= quorrel::kSlice6; ++r) values.push_back(real(c, r));
        return values;
    }

private:
    static inline const std::string guid_ = guidIn(QUORREL_MODEL_DESCRIPTION);
};
