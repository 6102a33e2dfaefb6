// A bare model context with an initialization section that evaluates a small homotopy system given by the
// test, for driving the homotopy directly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vek_homotopy.h"
#include "vek_solver_instance.h"

// One homotopy system: H(x) = 0 in x = (lambda, y).
struct HomotopySystem {
    int32_t n = 2; // variables, lambda first
    int32_t m = 1; // residuals
    std::vector<double> start;                                   // y at lambda = 0
    void (*residuals)(const double* x, const int32_t* discrete, double* r) = nullptr;
    bool switching = false;       // zero function y - 1; the discrete value d = (y > 1) changes in event mode
    bool failAtStart = false;     // the section fails with homotopyPhase 1
    bool failAtStop = false;      // the section fails with homotopyPhase 0
    bool trapAbove = false;       // a division by zero once lambda passes 0.5
    double lowerBound = 0.0;      // a minimum of y (variable 1) when hasLowerBound
    bool hasLowerBound = false;
};

// One unknown besides lambda, starting at y0.
inline HomotopySystem ScalarSystem(void (*residuals)(const double*, const int32_t*, double*), double y0) {
    HomotopySystem s;
    s.start = {y0};
    s.residuals = residuals;
    return s;
}

struct HomotopyBench {
    explicit HomotopyBench(const HomotopySystem& system);
    ~HomotopyBench();
    HomotopyBench(const HomotopyBench&) = delete;
    HomotopyBench& operator=(const HomotopyBench&) = delete;

    // InitHomotopy with the default tolerances of the settings; 0 on success.
    int32_t Init();
    // The savedReals as the initialization driver leaves them, then SolveHomotopy.
    int32_t Solve();
    // Texts in the message ring, oldest first.
    std::vector<std::string> Ring() const;

    double Lambda() const { return kept[0]; }
    double Y(int32_t i = 0) const { return kept[1 + i]; }

    HomotopySystem system;
    std::unique_ptr<ModelContext> sd;
    std::vector<double> kept, zeros;
    std::vector<int32_t> discrete, discretePre;
    ModelFunctionTable table{};
    const ModelFunctionTable* tablePointer = &table;
    HomotopyWork work{};
    HomotopyOptions options{};
    bool initialized = false;
    int32_t evaluations = 0;
    int32_t firstPhase = -1, firstStartFlag = -1;
};
