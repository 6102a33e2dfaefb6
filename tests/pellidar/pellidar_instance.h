// Test helpers: Pellidar loaded as a master loads it, instances with their own message log, value references
// and the network's numbers.
#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "counting_logger.h"
#include "declared_log_categories.h"
#include "fmi2_library.h"
#include "pellidar_identity.h"
#include "pellidar_variables.h"
#include "vek_value_reference.h"

namespace pellidar_test {

// Indices and names of inputs, outputs, states, parameters and variables come from the model's own table.
using namespace pellidar;

inline constexpr const char* kGuid = pellidar::kGuid;
inline const std::string kResources = std::string("file://") + PELLIDAR_RESOURCES_DIR;

// Value references, each from a position of its own vector.
constexpr fmi2ValueReference Local(RealVar v) { return vek::EncodeValueReference(vek::kLocalReal, v); }
constexpr fmi2ValueReference IntLocal(IntVar v) { return vek::EncodeValueReference(vek::kDiscreteLocal, v); }
constexpr fmi2ValueReference Input(pellidar::Input u) { return vek::EncodeValueReference(vek::kContinuousInput, u); }
constexpr fmi2ValueReference Output(pellidar::Output y) { return vek::EncodeValueReference(vek::kContinuousOutput, y); }
constexpr fmi2ValueReference Parameter(RealParam p) { return vek::EncodeValueReference(vek::kFixedParameter, p); }
constexpr fmi2ValueReference Parameter(StrParam p) { return vek::EncodeValueReference(vek::kFixedParameter, p); }
constexpr fmi2ValueReference State(pellidar::State x) { return vek::EncodeValueReference(vek::kState, x); }
constexpr fmi2ValueReference Derivative(pellidar::State x) { return vek::EncodeValueReference(vek::kDerivative, x); }
// The k-th input, output and state, for reading or setting a whole vector.
constexpr pellidar::Input InputAt(int32_t k) { return positions::Member(kTinENtoCH, k); }
constexpr pellidar::Output OutputAt(int32_t k) { return positions::Member(kQfOutCHtoEN, k); }
constexpr pellidar::State StateAt(int32_t k) { return positions::Member(kCaseHousing, k); }

// Start values of the inputs, as the model description gives them.
inline constexpr double kInputStarts[kRealInputs] = {288.15, 288.15, 0.0, 288.15, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// Pellidar's library, loaded once per process.
inline Fmi2Library& Library() {
    static Fmi2Library library = [] {
        Fmi2Library loaded;
        std::string error;
        if (!loadFmi2Library(PELLIDAR_LIBRARY_PATH, loaded, error)) throw std::runtime_error(error);
        return loaded;
    }();
    return library;
}

// One instance with its own message log; freed with the object.
struct Instance {
    explicit Instance(const std::string& resources = kResources, const std::string& name = "pellidar")
        : fmi(Library()), log(std::make_unique<MessageLog>()), callbacks(CountingCallbacks(*log)) {
        component = fmi.fmi2Instantiate(name.c_str(), fmi2CoSimulation, kGuid, resources.c_str(), &callbacks,
                                        fmi2False, fmi2False);
    }
    ~Instance() {
        if (!component) return;
        fmi.fmi2FreeInstance(component);
        static const std::set<std::string> declared = DeclaredLogCategories(PELLIDAR_MODEL_DESCRIPTION);
        for (const LoggedMessage& m : log->messages) ExpectDeclaredCategory(declared, m.category, m.message);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    fmi2Status Setup(double stop = 1000.0) { return fmi.fmi2SetupExperiment(component, fmi2False, 0.0, 0.0, fmi2True, stop); }
    fmi2Status Enter() { return fmi.fmi2EnterInitializationMode(component); }
    fmi2Status Exit() { return fmi.fmi2ExitInitializationMode(component); }
    fmi2Status Step(double from, double size) { return fmi.fmi2DoStep(component, from, size, fmi2True); }
    fmi2Status Terminate() { return fmi.fmi2Terminate(component); }

    fmi2Status Set(fmi2ValueReference vr, double value) { return fmi.fmi2SetReal(component, &vr, 1, &value); }
    fmi2Status SetText(fmi2ValueReference vr, const char* text) { return fmi.fmi2SetString(component, &vr, 1, &text); }
    // The value, or NaN when it cannot be read.
    double Get(fmi2ValueReference vr) {
        double value = NAN;
        return fmi.fmi2GetReal(component, &vr, 1, &value) == fmi2OK ? value : NAN;
    }
    // Sets every input to its start value, as a master does from the model description.
    fmi2Status SetInputStarts() {
        for (int32_t i = 0; i < kRealInputs; ++i)
            if (fmi2Status s = Set(Input(InputAt(i)), kInputStarts[i]); s != fmi2OK) return s;
        return fmi2OK;
    }

    Fmi2Library& fmi;
    std::unique_ptr<MessageLog> log;
    fmi2CallbackFunctions callbacks;
    fmi2Component component = nullptr;
};

// The default parameters of the network.
struct Network {
    double R1 = 8.4e-05, R2 = 8.2e-05, R3 = 8.3e-05, R4 = 8.6e-05, R5 = 0.00088, R6 = 0.00085, R7 = 0.00087;
    double c1 = 4000, c2 = 18000, c3 = 12000, c4 = 3000;
};

// Boundary conditions of a run: the inputs as they act on the network.
struct Boundary {
    double engineCH, engineSD, coolant, air;
    double airResistance;     // K/W
    double coolerConductance; // W/K
    double gear, oil, startDevice;
};

// Steady state of the network (T_CH, T_gear, T_oil, T_SD), from its heat balances solved by Gaussian
// elimination with partial pivoting.
inline std::vector<double> SteadyState(const Network& n, const Boundary& b) {
    const double g1 = 1 / n.R1, g2 = 1 / n.R2, g3 = 1 / n.R3, g4 = 1 / n.R4, g5 = 1 / n.R5, g6 = 1 / n.R6,
                 g7 = 1 / n.R7, ga = 1 / b.airResistance, gc = b.coolerConductance;
    // Rows: balances of case housing, gear set, oil, starting device; columns: their temperatures; last: rhs.
    double m[4][5] = {
        {g2 + g3 + g4 + g5 + ga, -g4, -g5, -g3, g2 * b.engineCH + ga * b.air},
        {-g4, g4 + g7, -g7, 0.0, b.gear},
        {-g5, -g7, g5 + g7 + g6 + gc, -g6, b.oil + gc * b.coolant},
        {-g3, 0.0, -g6, g3 + g6 + g1, b.startDevice + g1 * b.engineSD},
    };
    for (int k = 0; k < 4; ++k) {
        int pivot = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(m[i][k]) > std::fabs(m[pivot][k])) pivot = i;
        for (int j = 0; j < 5; ++j) std::swap(m[k][j], m[pivot][j]);
        for (int i = k + 1; i < 4; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int j = k; j < 5; ++j) m[i][j] -= f * m[k][j];
        }
    }
    std::vector<double> t(4);
    for (int i = 3; i >= 0; --i) {
        double s = m[i][4];
        for (int j = i + 1; j < 4; ++j) s -= m[i][j] * t[j];
        t[i] = s / m[i][i];
    }
    return t;
}

// Value of the default cooler table at one of its grid points (oil flow u1, coolant flow u2 in l/min), read
// from the table file; NaN when the point is not on the grid.
double CoolerTableAt(double u1, double u2);

} // namespace pellidar_test
