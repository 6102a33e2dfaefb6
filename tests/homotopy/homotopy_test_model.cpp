// A model whose initialization section solves y^3 - 2y + c = 0 by plain Newton from the start value of y,
// and which declares a homotopy: lambda F(y) + (1 - lambda) y = 0, starting at y = 0. With c = 2 Newton from
// y = 0 cycles between 0 and 1, so the initialization needs the homotopy; the section's own Newton then
// finishes at lambda = 1 from the point the homotopy reached. One state x' = -x keeps the integrator busy.
#include <math.h>

#include "homotopy_model.h"
#include "vek_solver_instance.h"

namespace {

using namespace homotopy_model;

constexpr int32_t kLambda = 0; // homotopyVariables: lambda, then y
constexpr int32_t kHomotopyY = 1;
constexpr int kNewtonSteps = 20;
constexpr double kNewtonTolerance = 1e-12;

double F(const ModelContext* sd, double y) { return y * y * y - 2.0 * y + sd->realParams.raw[kConstantParam]; }

// Plain Newton from the current y; false when it does not converge.
bool Newton(ModelContext* sd) {
    double y = sd->homotopyVariables.raw[kHomotopyY];
    bool converged = false;
    for (int k = 0; k < kNewtonSteps && !converged; ++k) {
        const double f = F(sd, y);
        converged = fabs(f) < kNewtonTolerance;
        if (!converged) y -= f / (3.0 * y * y - 2.0);
    }
    sd->homotopyVariables.raw[kHomotopyY] = y;
    return converged;
}

int32_t InitializationSection(ModelContext* sd) {
    double* h = sd->homotopyVariables.raw;
    const int32_t phase = sd->runtime.homotopyPhase;
    const bool homotopyMode = sd->homotopyResiduals != nullptr;
    int32_t result = 0;
    if (homotopyMode) sd->realVars.raw[kHomotopyEvaluations] += 1.0;
    if (!homotopyMode || phase == 0) {
        // The real problem (also at the end of the curve).
        result = Newton(sd) ? 0 : 1;
    } else if (phase == 1 && sd->homotopyStartFlag == 1) {
        if (sd->intParams.raw[kFailStartParam]) result = 1;
        h[kHomotopyY] = 0.0;
    }
    const double y = h[kHomotopyY];
    if (homotopyMode) sd->homotopyResiduals[0] = h[kLambda] * F(sd, y) + (1.0 - h[kLambda]) * y;
    sd->realVars.raw[kY] = y;
    return result;
}

int32_t Residuals(ModelContext* sd) {
    sd->xdot.raw[0] = -sd->x.raw[0];
    return 0;
}

int32_t Outputs(ModelContext* sd) {
    sd->realOutputs.raw[0] = sd->realVars.raw[kY];
    return 0;
}

int32_t StartValues(ModelContext* sd) {
    sd->x.raw[0] = 1.0;
    sd->homotopyVariables.raw[kHomotopyY] = 0.0; // start value of y
    return 0;
}

void Sizes(ModelAllocator, ModelSizes* s) {
    s->states = 1;
    s->keptReals = 2;
    s->keptRealsFirstSaved = 2;
    s->homotopyIndex = kLambda;
    s->homotopyKept = 2;
    s->homotopySize = 1;
    s->realVariables = 2;
    s->realOutputs = 1;
    s->realParams = 1;
    s->intParams = 1;
    s->partitions = 1;
}

void Functions(ModelFunctionTable* t) {
    t->residuals = Residuals;
    t->outputs = Outputs;
    t->startValues = StartValues;
    t->initializationSection = InitializationSection;
}

const ParameterInfo kParameters[] = {
    {"failStart", "the start point of the homotopy cannot be computed", 0.0, "", "", 0, VEK_PARAMETER_INTEGER},
    {"c", "constant of the cubic", 2.0, "", "", 0, VEK_PARAMETER_REAL},
};

} // namespace

extern "C" const ModelBinding vekModelBinding = {
    kGuid, kModelName, Sizes, Functions, nullptr, nullptr, nullptr, nullptr, nullptr, kParameters, nullptr, nullptr,
};
