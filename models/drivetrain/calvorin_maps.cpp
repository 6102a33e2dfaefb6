// The map stretches of the continuous equations: every table of the four loss maps evaluated at the current
// operating point at every call, and each group of five blended over the oil viscosity (the oil pump's group
// is blended in the outputs). Nothing is cached between calls.
#include <algorithm>
#include <array>
#include <span>

#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_functions.h"
#include "calvorin_map_layout.h"
#include "calvorin_vectors.h"

namespace calvorin {

namespace {

using positions::Member;

// A map's variables: table value of slot n = value + n at (u1, u2), slot n = 5G + table number − 1; group G
// blends over the viscosity with its grid reals axis + 5G, its arrays firstArray + 2G (abscissa, ordinate)
// and its relations firstRelation + 3G ..., into groupLoss + G.
struct LossMapVariables {
    const std::array<TableHandle, kTablesPerGroup>* handles; // by group and table
    int32_t groups;
    RealVar value, u1, u2;
    RealVar viscosity, axis;
    ArrayVariable firstArray;
    Relation firstRelation;
    RealVar groupLoss;
};
constexpr LossMapVariables kDragMap = {
    kDragHandles.data(),      kDragGroups,          var::dragTableValues,        var::inertia1SpeedRpm,
    var::clutchSlipRpm,       var::dragMapViscosity, var::dragGroupViscosityAxes, arr::dragBlends,
    kDragFirstRelation,       var::dragGroupLosses};
constexpr LossMapVariables kSpeedLossMap = {
    kSpeedLossHandles.data(), kGearGroups,           var::speedLossTableValues,   var::gearBoxSpeedRpm,
    var::gearLossPressure,    var::gearLossViscosity, var::speedLossViscosityAxes, arr::speedLossBlends,
    kSpeedLossFirstRelation,  var::speedLossGroupLosses};
constexpr LossMapVariables kTorqueLossMap = {
    kTorqueLossHandles.data(), kGearGroups,           var::torqueLossTableValues,   var::gearBoxSpeedRpm,
    var::gearBoxTorqueMagnitude, var::gearLossViscosity, var::torqueLossViscosityAxes, arr::torqueLossBlends,
    kTorqueLossFirstRelation,  var::torqueLossGroupLosses};

void ResetCallPools(ModelContext* sd) { WorkspacePoolsReset(&sd->callPools); }

// Slot n's table at the operating point (u1, u2) into value + n. A slot without an object raises the table
// layer's error. The tables of a map, evaluated one after the other at one point, share the grid search
// where their grids are bit-identical (one search per map and call).
void EvaluateSlot(ModelContext* sd, TableHandle handle, RealVar value, double u1, double u2,
                  modelica_tables::GridSearch2D& search) {
    Reals(sd)[value] = vek_model::combiTable2DValueSearched(sd, TableObjects(sd)[handle], u1, u2, search);
    ResetCallPools(sd);
}

// Groups from the last down, each with its tables from number 5 down and then its blend.
void EvaluateLossMap(ModelContext* sd, const LossMapVariables& map) {
    const auto v = Reals(sd);
    modelica_tables::GridSearch2D search;
    for (int32_t g = map.groups - 1; g >= 0; --g) {
        for (int32_t k = kTablesPerGroup - 1; k >= 0; --k) {
            const int32_t n = kTablesPerGroup * g + k;
            EvaluateSlot(sd, map.handles[g][k], Member(map.value, n), v[map.u1], v[map.u2], search);
        }
        v[Member(map.groupLoss, g)] =
            BlendOverViscosity(sd, v[map.viscosity], Group(v, Member(map.axis, g, kTablesPerGroup)),
                               Group(v, Member(map.value, g, kTablesPerGroup)),
                               Member(map.firstArray, g, arr::kArraysPerGroup),
                               Member(map.firstRelation, kRelationsPerGroup * g));
    }
}

} // namespace

void FillVector(ModelContext* sd, ArrayVariable array, GroupValues values) {
    ArrayDescriptor& a = Arrays(sd)[array];
    std::copy(values.begin(), values.end(), a.realValues);
    a.dims[0] = kTablesPerGroup;
}

double BlendOverViscosity(ModelContext* sd, double nu, GroupValues grid, GroupValues values,
                          ArrayVariable firstArray, Relation firstRelation) {
    const Relation below = Member(firstRelation, kBelowTheGrid), above = Member(firstRelation, kAtOrAboveTheEnd),
                   held = Member(firstRelation, kWhichEndHolds);
    const double first = grid.front(), last = grid.back();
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
    const ArrayVariable gridArray = firstArray, valuesArray = Member(firstArray, 1);
    FillVector(sd, gridArray, grid);
    FillVector(sd, valuesArray, values);
    double loss;
    if (inside) {
        int32_t unused = 0;
        loss = interpolate(sd, &Arrays(sd)[gridArray], &Arrays(sd)[valuesArray], nu, 1, &unused);
    } else {
        loss = Sign(sd, held) < 0 ? values.front() : values.back();
    }
    ResetCallPools(sd);
    return loss;
}

void DragTorqueMap(ModelContext* sd) { EvaluateLossMap(sd, kDragMap); }

void PumpMap(ModelContext* sd) {
    const auto v = Reals(sd);
    modelica_tables::GridSearch2D search;
    for (int32_t n = kTablesPerGroup - 1; n >= 0; --n)
        EvaluateSlot(sd, kPumpHandles[n], Member(var::pumpTableValues, n), v[var::pumpSpeedRpm], v[var::pumpPressure],
                     search);
}

void GearLossMaps(ModelContext* sd) {
    EvaluateLossMap(sd, kSpeedLossMap);
    Reals(sd)[var::gearBoxTorqueMagnitude] = Magnitude(Reals(sd)[var::gearBoxDriveTorque]);
    EvaluateLossMap(sd, kTorqueLossMap);
}

} // namespace calvorin
