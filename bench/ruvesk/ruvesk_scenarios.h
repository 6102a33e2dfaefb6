// Fixed scenarios of Ruvesk in 0.01 s communication steps, each a whole run from instantiation, driven through
// the FMI functions of a library (loaded from Ruvesk.fmu, or linked in with the library's objects).
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "fmi2_library.h"
#include "library_dimensions.h"
#include "plant_names.h"

namespace ruvesk_bench {

constexpr double kCommunicationStep = 0.01;

struct Scenario {
    std::vector<std::pair<RealReference, double>> inputs;
    int steps;
};

// Value references of Ruvesk's inputs.
constexpr RealReference kPreload = plant::var::preloadInput,
                        kThirdGearSynchronizer = plant::var::gear_Subsystem3SynchronizerInput,
                        kOilViscosity = plant::kViscosity, kSealRing = plant::var::sealRingInput,
                        kClutch2Command = plant::var::clutch2CapacityCommand,
                        kClutch1Command = plant::var::clutch1CapacityCommand,
                        kInputSideTorque = plant::kInputSideTorque, kOutputSideSpeed = plant::kOutputSideSpeed,
                        kEngineSideSpeed = plant::kEngineSideSpeed;

// Open clutch 1, the output side at 20 rad/s, every synchronizer but third gear's at 0.
inline std::vector<std::pair<RealReference, double>> thirdGearInputs(double synchronizerInput,
                                                                    double engineSideSpeed, double clutch2Command) {
    std::vector<std::pair<RealReference, double>> inputs{
        {kOilViscosity, 3e-5}, {kOutputSideSpeed, 20.0}, {kEngineSideSpeed, engineSideSpeed},
        {kClutch2Command, clutch2Command}, {kClutch1Command, 0.0}, {kSealRing, 1.0}, {kPreload, 1.0},
        {kInputSideTorque, 10.0}};
    for (const RealReference sync : plant::var::kGearSynchronizerInput)
        inputs.emplace_back(sync, sync == kThirdGearSynchronizer ? synchronizerInput : 0.0);
    return inputs;
}

// Third gear's speed on input shaft 2 for the output side at 20 rad/s: 31/13 · 61/21 · 20 rad/s.
constexpr double kThirdGearShaftSpeed = 1891.0 / 273.0 * 20.0;

// The start values, both speed inputs 0; 10 s.
inline const Scenario kRest{{{kOutputSideSpeed, 0.0}, {kEngineSideSpeed, 0.0}}, 1000};
// Clutches open, the engine side at third gear's speed and third gear's synchronizer at 1 (5 Nm), too weak to
// hold input shaft 2 against its losses: the shaft runs free below the gear's speed; 10 s.
inline const Scenario kSynchronizerFree{thirdGearInputs(1.0, kThirdGearShaftSpeed, 0.0), 1000};
// The demo's first second held for 10 s: clutches open, the engine side at 150 rad/s, third gear's synchronizer
// at 100 holding input shaft 2 at the gear's speed.
inline const Scenario kThirdGearHeld{thirdGearInputs(100.0, 150.0, 0.0), 1000};
// The synchronizer-free inputs with clutch 2 closed on its shaft (command 50), stiff; 2 s.
inline const Scenario kClutchClosed{thirdGearInputs(1.0, kThirdGearShaftSpeed, 50.0), 200};
// Clutches open, every synchronizer at 0, the output side at 20 rad/s and the engine side at rest: nothing turns
// the input shafts, and the preloaded angular bearings hold them inside the ±0.01 rpm band of their drag's
// direction factor, stiff; 2 s.
inline const Scenario kEngineSideAtRest{thirdGearInputs(0.0, 0.0, 0.0), 200};
// The same with the engine side at 150 rad/s: the open clutches' drag turns both shafts; 10 s.
inline const Scenario kEngineSideTurning{thirdGearInputs(0.0, 150.0, 0.0), 1000};

struct NamedScenario {
    const char* name;
    const Scenario* scenario;
};
inline const NamedScenario kScenarios[] = {
    {"restScenario", &kRest},
    {"synchronizerFreeScenario", &kSynchronizerFree},
    {"thirdGearHeldScenario", &kThirdGearHeld},
    {"clutchClosedScenario", &kClutchClosed},
    {"engineSideAtRestScenario", &kEngineSideAtRest},
    {"engineSideTurningScenario", &kEngineSideTurning},
};

inline void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// One whole run: instantiation, the inputs set in initialization mode, every step, freeing. beforeSteps sees
// the component once its initialization has ended. False when a step did not answer fmi2OK.
template <typename BeforeSteps>
bool simulate(const Fmi2Library& fmi, const Scenario& scenario, BeforeSteps beforeSteps) {
    static const fmi2CallbackFunctions callbacks = {quietLogger, std::calloc, std::free, nullptr, nullptr};
    fmi2Component c =
        fmi.fmi2Instantiate("bench", fmi2CoSimulation, kRuveskGuid, nullptr, &callbacks, fmi2False, fmi2False);
    fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmi.fmi2EnterInitializationMode(c);
    for (const auto& [r, value] : scenario.inputs) {
        const fmi2ValueReference vr = positions::Index(r);
        fmi.fmi2SetReal(c, &vr, 1, &value);
    }
    fmi.fmi2ExitInitializationMode(c);
    beforeSteps(c);
    bool ok = true;
    for (int k = 0; k < scenario.steps && ok; ++k)
        ok = fmi.fmi2DoStep(c, k * kCommunicationStep, kCommunicationStep, fmi2True) == fmi2OK;
    fmi.fmi2FreeInstance(c);
    return ok;
}

inline double simulatedSeconds(const Scenario& scenario) { return scenario.steps * kCommunicationStep; }

}  // namespace ruvesk_bench
