// The map stretches of the continuous equations: every table of the four loss maps evaluated at the current
// operating point at every call, and each group of five blended over the oil viscosity (the oil pump's group
// is blended in the outputs). Nothing is cached between calls.
#include <algorithm>
#include <span>

#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "calvorin_map_layout.h"

namespace calvorin {

namespace {

// A map's variables: table value of slot n = value + n at (u1, u2), slot n = 5G + table number − 1; group G
// blends over the viscosity with its grid reals axis + 5G, its arrays firstArray + 2G (abscissa, ordinate)
// and its relations firstRelation + 3G ..., into groupLoss + G.
struct LossMapVariables {
    const int32_t (*handles)[kTablesPerGroup];  // by group and table
    int32_t groups;
    int32_t value, u1, u2;
    int32_t viscosity, axis, firstArray, firstRelation, groupLoss;
};
constexpr LossMapVariables kDragMap = {
    kDragHandles,             kDragGroups,          var::dragTableValues,        var::inertia1SpeedRpm,
    var::clutchSlipRpm,       var::dragMapViscosity, var::dragGroupViscosityAxes, arr::dragBlends,
    kDragFirstRelation,       var::dragGroupLosses};
constexpr LossMapVariables kSpeedLossMap = {
    kSpeedLossHandles,        kGearGroups,           var::speedLossTableValues,   var::gearBoxSpeedRpm,
    var::gearLossPressure,    var::gearLossViscosity, var::speedLossViscosityAxes, arr::speedLossBlends,
    kSpeedLossFirstRelation,  var::speedLossGroupLosses};
constexpr LossMapVariables kTorqueLossMap = {
    kTorqueLossHandles,        kGearGroups,           var::torqueLossTableValues,   var::gearBoxSpeedRpm,
    var::gearBoxTorqueMagnitude, var::gearLossViscosity, var::torqueLossViscosityAxes, arr::torqueLossBlends,
    kTorqueLossFirstRelation,  var::torqueLossGroupLosses};

void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

// Slot n's table at the operating point (u1, u2) into value + n. A slot without an object raises the table
// layer's error. The tables of a map, evaluated one after the other at one point, share the grid search
// where their grids are bit-identical (one search per map and call).
void EvaluateSlot(ModelContext* sd, int32_t handle, int32_t value, double u1, double u2,
                  modelica_tables::GridSearch2D& search) {
    sd->realVars[value] = vek_model::combiTable2DValueSearched(sd, sd->externalObjects[handle], u1, u2, search);
    ResetCallPools(sd);
}

// Groups from the last down, each with its tables from number 5 down and then its blend.
void EvaluateLossMap(ModelContext* sd, const LossMapVariables& map) {
    double* v = sd->realVars;
    modelica_tables::GridSearch2D search;
    for (int32_t g = map.groups - 1; g >= 0; --g) {
        for (int32_t k = kTablesPerGroup - 1; k >= 0; --k) {
            const int32_t n = kTablesPerGroup * g + k;
            EvaluateSlot(sd, map.handles[g][k], map.value + n, v[map.u1], v[map.u2], search);
        }
        v[map.groupLoss + g] =
            BlendOverViscosity(sd, v[map.viscosity], &v[map.axis + kTablesPerGroup * g],
                               &v[map.value + kTablesPerGroup * g], map.firstArray + 2 * g,
                               map.firstRelation + kRelationsPerGroup * g);
    }
}

} // namespace

void FillVector(ModelContext* sd, int32_t array, const double* values) {
    ArrayDescriptor& a = sd->arrayVars[array];
    std::copy_n(values, kTablesPerGroup, a.realValues);
    a.dims[0] = kTablesPerGroup;
}

double BlendOverViscosity(ModelContext* sd, double nu, const double* grid, const double* values, int32_t firstArray,
                          int32_t firstRelation) {
    const int32_t below = firstRelation + kBelowTheGrid, above = firstRelation + kAtOrAboveTheEnd,
                  held = firstRelation + kWhichEndHolds;
    const std::span<const double, kTablesPerGroup> points(grid, kTablesPerGroup), slices(values, kTablesPerGroup);
    const double first = points.front(), last = points.back();
    // A sign of 0 (nu exactly on a grid end) is not negative.
    EvaluateRelation(sd, nu, first, below);
    if (Sign(sd, below) >= 0)
        EvaluateRelation(sd, nu, last, above);
    else
        SkipRelation(sd, above);
    const bool inside = Sign(sd, below) >= 0 && Sign(sd, above) < 0;
    if (inside)
        SkipRelation(sd, held);
    else
        EvaluateRelation(sd, nu, first, held);
    FillVector(sd, firstArray, grid);
    FillVector(sd, firstArray + 1, values);
    double loss;
    if (inside) {
        int32_t unused = 0;
        loss = interpolate(sd, &sd->arrayVars[firstArray], &sd->arrayVars[firstArray + 1], nu, 1, &unused);
    } else {
        loss = Sign(sd, held) < 0 ? slices.front() : slices.back();
    }
    ResetCallPools(sd);
    return loss;
}

void DragTorqueMap(ModelContext* sd) { EvaluateLossMap(sd, kDragMap); }

void PumpMap(ModelContext* sd) {
    const double* v = sd->realVars;
    modelica_tables::GridSearch2D search;
    for (int32_t n = kTablesPerGroup - 1; n >= 0; --n)
        EvaluateSlot(sd, kPumpHandles[n], var::pumpTableValues + n, v[var::pumpSpeedRpm], v[var::pumpPressure], search);
}

void GearLossMaps(ModelContext* sd) {
    EvaluateLossMap(sd, kSpeedLossMap);
    sd->realVars[var::gearBoxTorqueMagnitude] = Magnitude(sd->realVars[var::gearBoxDriveTorque]);
    EvaluateLossMap(sd, kTorqueLossMap);
}

} // namespace calvorin
