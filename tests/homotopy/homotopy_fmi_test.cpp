// The homotopy behind fmi2ExitInitializationMode, on a test model loaded as a master loads it.
#include <math.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "counting_logger.h"
#include "fmi2_library.h"
#include "homotopy_model.h"

namespace {

using namespace homotopy_model;

Fmi2Library& Library() {
    // The static is initialised on the first call, so every Instance shares one loaded library. If
    // loading throws, the static stays uninitialised and the next call tries again.
    static Fmi2Library library = [] {
        Fmi2Library loaded;
        std::string error;
        if (!loadFmi2Library(HOMOTOPY_TEST_MODEL_PATH, loaded, error)) throw std::runtime_error(error);
        return loaded;
    }();
    return library;
}

struct Instance {
    Instance() : fmi(Library()), log(std::make_unique<MessageLog>()), callbacks(CountingCallbacks(*log)) {
        component = fmi.fmi2Instantiate("homotopy", fmi2CoSimulation, kGuid, "file:///srv/homotopy/resources",
                                        &callbacks, fmi2False, fmi2True);
    }
    ~Instance() {
        if (component) fmi.fmi2FreeInstance(component);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    double Real(uint32_t vr) {
        // The status of the read is ignored; if nothing is written, this value comes back and
        // matches no expected result.
        double value = -12345.0;
        fmi.fmi2GetReal(component, &vr, 1, &value);
        return value;
    }
    // Both parameters are set before initialization mode is entered. A failing set-up call gives
    // fmi2Fatal, so it cannot pass for the fmi2Error that a test expects from the homotopy itself.
    fmi2Status Initialize(double c, int failStart) {
        const fmi2Integer fail = failStart;
        if (fmi.fmi2SetupExperiment(component, fmi2False, 0.0, 0.0, fmi2True, 1.0) != fmi2OK ||
            fmi.fmi2SetReal(component, &kVrConstant, 1, &c) != fmi2OK ||
            fmi.fmi2SetInteger(component, &kVrFailStart, 1, &fail) != fmi2OK ||
            fmi.fmi2EnterInitializationMode(component) != fmi2OK)
            return fmi2Fatal;
        return fmi.fmi2ExitInitializationMode(component);
    }

    // Members are initialised in this order, and callbacks is built from *log, so log must stay
    // declared before it. The destructor body frees the component while both still exist.
    Fmi2Library& fmi;
    std::unique_ptr<MessageLog> log;
    fmi2CallbackFunctions callbacks;
    fmi2Component component = nullptr;
};

// The real root of y^3 - 2y + c by Cardano's formula (for c^2 / 4 > 8 / 27, where it is the only one).
double CubicRoot(double c) {
    // For c = 2, root = sqrt(1 - 8/27) = 0.8389, and the cube roots of -0.1611 and -1.8389 add up
    // to -1.7693. cbrt accepts these negative arguments, where pow with 1/3 would give NaN.
    const double root = sqrt(c * c / 4.0 - 8.0 / 27.0);
    return cbrt(-c / 2.0 + root) + cbrt(-c / 2.0 - root);
}

TEST(HomotopyFmi, InitializationThatNewtonCannotSolveSucceedsByHomotopy) {
    Instance model;
    ASSERT_NE(model.component, nullptr);
    // With c = 2, Newton from 0 steps to 0 - 2 / (-2) = 1 and from there back to 1 - 1 / 1 = 0, so
    // it never settles.
    ASSERT_EQ(model.Initialize(2.0, 0), fmi2OK);
    EXPECT_NEAR(model.Real(kVrY), CubicRoot(2.0), 1e-11);
    EXPECT_EQ(model.Real(kVrOutputY), model.Real(kVrY));
    EXPECT_GT(model.Real(kVrHomotopyEvaluations), 0.0);
    EXPECT_FALSE(model.log->Has("Computation of consistent initial values failed."));
    // The instance goes on as any other.
    EXPECT_EQ(model.fmi.fmi2DoStep(model.component, 0.0, 0.5, fmi2True), fmi2OK);
    EXPECT_NEAR(model.Real(kVrY), CubicRoot(2.0), 1e-11);
}

TEST(HomotopyFmi, ASectionThatSucceedsNeverStartsTheHomotopy) {
    Instance model;
    // CubicRoot cannot supply the expected value here: c^2 / 4 = 0.25 lies below 8 / 27, so its
    // square root would be NaN.
    ASSERT_EQ(model.Initialize(1.0, 0), fmi2OK); // Newton from 0 converges for c = 1
    // y^3 - 2y + 1 = (y - 1)(y^2 + y - 1): Newton from 0 reaches the root (sqrt 5 - 1) / 2.
    EXPECT_NEAR(model.Real(kVrY), (sqrt(5.0) - 1.0) / 2.0, 1e-11);
    EXPECT_EQ(model.Real(kVrHomotopyEvaluations), 0.0);
}

TEST(HomotopyFmi, AFailedHomotopyReportsItsReasonAndTheInitializationFails) {
    Instance model;
    // c = 2 is needed again, since the start point is computed only when the homotopy is reached.
    EXPECT_EQ(model.Initialize(2.0, 1), fmi2Error);
    const std::string reason =
        "Error: Cannot compute consistent initial values of the start point of the curve for lambdaHomotopy=0.0.\n";
    EXPECT_EQ(model.log->Count(reason), 1u);
    EXPECT_EQ(model.log->Count("Computation of consistent initial values failed."), 1u);
    // The reason comes before the driver's own error.
    size_t reasonAt = 0, errorAt = 0;
    // If the driver's error were not found, errorAt would stay 0 and the strict comparison below
    // would fail.
    for (size_t k = 0; k < model.log->messages.size(); ++k) {
        if (model.log->messages[k].message.find(reason) != std::string::npos) reasonAt = k;
        if (model.log->messages[k].message.find("Computation of consistent") != std::string::npos) errorAt = k;
    }
    EXPECT_LT(reasonAt, errorAt);
}

} // namespace
