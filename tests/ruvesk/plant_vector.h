// A plant's full variable vector for tests of its equations: start values, every table id holding its
// table (as after the initial event), and ways to put the plant at an operating point.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "cosim_instance.h"
#include "equation_support.h"
#include "evaluate_equations.h"
#include "model_hooks.h"
#include "plant_names.h"
#include "table_blocks.h"
#include "value_references.h"

namespace ruvesk_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kSentinel = -4321.5;

// The gear subsystems' lags that the tests load, from the first mesh loss lag up to the last gear's
// synchronizer torque lag (its synchronizer input lag stays as it is).
inline constexpr RealReference kFirstLoadedGearLag = plant::var::kFirstGearLag;
inline constexpr RealReference kLastLoadedGearLag = plant::var::gearSynchronizerTorqueLag(plant::kGearLower5);

inline std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// The Real at place k of a whole variable vector, for the comparisons of whole vectors.
inline RealReference realAt(std::size_t k) { return positions::Member(plant::kTime, static_cast<int>(k)); }

struct PlantVector {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    PlantVector() {
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
        for (const plant::TableBlock& b : plant::kTableBlocks) (*this)[b.tableId()] = b.table;
        (*this)[plant::kInitialEventFlag] = 0.0;
    }
    PlantVector(const PlantVector& other) : PlantVector() { reals = other.reals; }
    PlantVector& operator=(const PlantVector& other) {
        reals = other.reals;
        return *this;
    }

    RealVector vector() { return {reals.data()}; }
    double& operator[](RealReference r) { return vector()[r]; }
    plant::Reals x() { return {&vector()[plant::kFirstState]}; }
    ModelVector der() { return {&vector()[plant::kFirstDerivative]}; }
    // The derivative of the state `state`.
    double& derivativeOf(RealReference state) { return der()[state]; }
    void evaluate(plant::LoopIterations* iterations = nullptr) { plant::evaluatePlantEquations(x(), der(), iterations); }
    bool failed() { return bitsOf(derivativeOf(plant::kFirstState)) == bitsOf(plant::kFailedEvaluation); }
};

// At rest: both speed inputs and every state 0; the other inputs at their start values.
inline PlantVector atRest() {
    PlantVector p;
    p[plant::kOutputSideSpeed] = 0.0;
    p[plant::kEngineSideSpeed] = 0.0;
    return p;
}

// Open clutches, third gear synchronised, with lagged loads and torques off zero.
inline PlantVector driven() {
    PlantVector p;
    p[plant::kViscosity] = 3e-5;
    p[plant::kOutputSideSpeed] = 20.0;
    p[plant::kEngineSideSpeed] = 138.53479853479854;
    p[plant::var::inputShaft1W] = 138.53479853479854;
    p[plant::var::inputShaft2W] = 61.5;
    p[plant::var::bearingLoadLag1] = 2100.0;
    p[plant::var::sealRingInputLag] = 1.0;
    p[plant::var::bearingLoadLag2] = 1900.0;
    p[plant::var::bearingLoadLag3] = 26000.0;
    p[plant::var::bearingLoadLag4] = 27500.0;
    p[plant::var::bearingLoadLag5] = 25000.0;
    p[plant::var::bearingLoadLag6] = 3100.0;
    p[plant::var::bearingLoadLag7] = 24000.0;
    p[plant::var::bearingLoadLag8] = 2900.0;
    for (const RealReference r : fromTo(kFirstLoadedGearLag, kLastLoadedGearLag))
        p[r] = 0.05 * (positions::Index(r) % 7) - 0.1;
    return p;
}

}  // namespace ruvesk_test
