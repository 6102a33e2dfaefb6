/*
 * Maps a table number to the shape and breakpoints that its stored content must have. A number is
 * first sorted into a kind by a chain of range tests, and the kind then selects one or two axes
 * from the constant lists, from which the row and column counts follow. Layouts point at these
 * shared lists rather than holding copies, so one edit to an axis reshapes every table of the
 * kinds that use it. Force tables have a second lookup, which derives the force component from the
 * position within a triple.
 */
#include "table_layout.h"

#include <stdexcept>
#include <string>

namespace ruvesk_catalogue {
namespace {

using Axis = std::vector<double>;

// Appends first, first + step, ..., last (whole numbers, so the sums are exact).
void appendSteps(Axis& axis, double first, double last, double step) {
    // The end is included only when a step lands on it exactly; a fractional step could drift past
    // it and drop the last breakpoint.
    for (double v = first; v <= last; v += step) axis.push_back(v);
}

// Keeps the parts in the order given, without sorting or removing duplicates, so each part must
// begin above the end of the one before it.
Axis joined(std::initializer_list<Axis> parts) {
    Axis axis;
    for (const Axis& part : parts) axis.insert(axis.end(), part.begin(), part.end());
    return axis;
}

Axis steps(double first, double last, double step) {
    Axis axis;
    appendSteps(axis, first, last, step);
    return axis;
}

// directionTable takes its zero from index 2, so both direction axes need 0 as the third
// breakpoint.
const Axis kDirectionAxis{-1, -0.01, 0, 0.01, 1};
const Axis kSynchronizerDirectionAxis{-1, -0.1, 0, 0.1, 1};
// Serves as the row axis of table 2 and also as the column axis of table 3.
const Axis kOilSealSpeed = joined({{-1}, steps(0, 500, 100), steps(1000, 7000, 500), {7001}});
const Axis kSealRingRows = joined({{-1, 0, 200, 400, 600, 700}, steps(800, 2000, 200), {2001}});
// setCells looks up breakpoints such as 6.7e-6 and 6.59e-5 by exact equality and throws if one is
// absent, so these literals must match those in the drag map code.
const Axis kBearingViscosity{-1, 0, 6.7e-6, 1.02e-5, 1.69e-5, 3.12e-5, 6.59e-5, 1.64e-4, 2e-4};
const Axis kBearingSpeed{-1, 0, 100, 500, 1000, 3000, 5000, 10000, 20000, 20001};
const Axis kAngularRadial{-1, 0, 300, 500, 1000, 3000, 5000, 7000, 10000, 10001};
const Axis kAngularAxial{-1, 0, 300, 500, 2000, 5000, 7000, 10000, 20000, 20001};
const Axis kTaperRadial{-1, 0, 300, 500, 2000, 5000, 10000, 30000, 50000, 50001};
// taperLoadMap27 pairs its ten listed values with these breakpoints by position, so the count and
// order must stay in step.
const Axis kTaperAxial{-1, 0, 300, 500, 2000, 5000, 10000, 20000, 30000, 30001};
const Axis kNeedleLoad{-1, 0, 50, 100, 300, 500, 1000, 2000, 5000, 5001};
// forceTable reads its span from the second-last breakpoint, here 1300, and clamps to it, so rows
// 1300 and 1301 hold the same value.
const Axis kForceLong = joined({{-1301}, steps(-1300, -100, 100), {-50, -20, 0, 20, 50}, steps(100, 1300, 100), {1301}});
const Axis kForceShort = joined({{-301}, steps(-300, 300, 20), {301}});
const Axis kStirringSpeed = joined({{-1}, steps(0, 10000, 250), {10001}});
const Axis kStirringViscosity{0, 6.7e-6, 8.2e-6, 1.02e-5, 1.69e-5, 3.12e-5, 6.59e-5, 6.6e-5};
const Axis kStirringIPViscosity{0, 6.7e-6, 8.2e-6, 1e-5, 1.7e-5, 3.1e-5, 6.6e-5, 1e-4};
const Axis kSliceSpeed = joined({{-1}, steps(0, 3000, 500), {5000, 6200, 10000, 10001}});
const Axis kClutchSlip{-10001, -10000, -2000, -1000, -500, -400, -300, -200, -100, -50, 0,
                       50,     100,    200,   300,   400,  500,  1000, 2000, 10000, 10001};
// synchronizerSlice divides the slip by 1000 in whole numbers, so breakpoints inside the range
// must be multiples of 1000; 1500 would count as 1.
const Axis kSynchronizerSlip = joined({{-10001}, steps(-10000, 10000, 1000), {10001}});
// The second-last breakpoints, 4000 here and 10000 for speed, equal the torqueEnd and speedEnd at
// which gearLossSlice clamps.
const Axis kGearLossLongTorque = joined({{-1, 0, 5, 10, 20, 50, 100, 200}, steps(300, 1500, 100),
                                         steps(2000, 4000, 500), {4001}});
const Axis kGearLossLongSpeed = joined({{-1, 0, 5, 10, 50, 100, 250, 500}, steps(1000, 7000, 1000),
                                        steps(7500, 10000, 500), {10001}});
const Axis kGear11Torque{-1, 0, 5, 10, 15, 20, 40, 41};
const Axis kGear11Speed = joined({{-1, 0, 5, 10, 15, 20, 30, 50, 100, 200, 300, 500}, steps(1000, 5000, 1000), {5001}});
const Axis kGearLossShortTorque = joined({{-1, 0, 5, 10, 15}, steps(20, 300, 20), steps(400, 1000, 100), {1001}});
const Axis kGearLossShortSpeed = joined({{-1, 0, 5, 10, 15, 20, 30, 50, 100, 200, 300, 500}, steps(1000, 6000, 1000),
                                         steps(6500, 10000, 500), {10001}});

bool between(int table, int first, int last) { return table >= first && table <= last; }

// The order of the tests matters: single numbers are picked out before the wider ranges that
// contain them. The last return accepts anything left over, so the caller must check the range
// first.
TableKind kindOf(int table) {
    if (table == 1) return TableKind::Direction;
    if (table == 2) return TableKind::OilSeal;
    if (table == 3) return TableKind::SealRing;
    if (table == 5 || table == 7) return TableKind::AngularLoad;
    // Tables 5 and 7 are already gone; of the rest, even numbers are drag maps and odd ones load
    // maps, so 18 is BearingDrag, 19 TaperLoad and 17 NeedleLoad.
    if (table >= 4 && table <= 35) {
        if (table % 2 == 0) return TableKind::BearingDrag;
        return between(table, 19, 29) ? TableKind::TaperLoad : TableKind::NeedleLoad;
    }
    if (between(table, 36, 44) || between(table, 77, 79)) return TableKind::ForceLong;
    if (table == 45 || table == 85 || table == 89 || table == 95 || table == 101) return TableKind::Stirring;
    if (table == 46) return TableKind::StirringIP;
    if (between(table, 47, 58)) return TableKind::ClutchStirring;
    if (table == 64) return TableKind::SynchronizerDirection;
    if (table == 59 || table == 65 || table == 70 || table == 75 || table == 80 || table == 90 || table == 96)
        return TableKind::BearingDrag;
    if (table == 60 || table == 66 || table == 71 || table == 76 || table == 81 || table == 91 || table == 97)
        return TableKind::NeedleLoad;
    // Must follow the tests for 64 to 66, 70, 77 to 79 and the other exceptions, which would
    // otherwise be taken for force tables.
    if (between(table, 61, 100)) return TableKind::ForceShort;  // what is left of 61 .. 100
    if (between(table, 102, 125) || between(table, 144, 167)) return TableKind::SynchronizerSlice;
    if (between(table, 126, 131) || between(table, 138, 143) || between(table, 186, 191)) return TableKind::GearLossLong;
    if (between(table, 132, 137)) return TableKind::GearLossGear11;
    return TableKind::GearLossShort;  // 168 .. 185, 192 .. 215
}

// Two columns: the abscissa and its ordinate. The null column axis is what marks a one-input table
// for isTwoInput.
TableLayout oneInput(TableKind kind, const Axis& axis) {
    return {kind, &axis, nullptr, static_cast<int>(axis.size()), 2};
}

// The extra row and column hold the stored axes, so 9 viscosities by 10 speeds give a bearing drag
// table of 10 x 11.
TableLayout twoInput(TableKind kind, const Axis& rows, const Axis& columns) {
    return {kind, &rows, &columns, static_cast<int>(rows.size()) + 1, static_cast<int>(columns.size()) + 1};
}

}  // namespace

bool isTwoInput(const TableLayout& layout) { return layout.columnAxis != nullptr; }

TableLayout tableLayout(int table) {
    if (table < kFirstTable || table > kTableCount) throw std::out_of_range("no table " + std::to_string(table));
    const TableKind kind = kindOf(table);
    switch (kind) {
        case TableKind::Direction: return oneInput(kind, kDirectionAxis);
        case TableKind::SynchronizerDirection: return oneInput(kind, kSynchronizerDirectionAxis);
        case TableKind::OilSeal: return oneInput(kind, kOilSealSpeed);
        case TableKind::SealRing: return twoInput(kind, kSealRingRows, kOilSealSpeed);
        case TableKind::BearingDrag: return twoInput(kind, kBearingViscosity, kBearingSpeed);
        case TableKind::AngularLoad: return twoInput(kind, kAngularRadial, kAngularAxial);
        case TableKind::TaperLoad: return twoInput(kind, kTaperRadial, kTaperAxial);
        case TableKind::NeedleLoad: return twoInput(kind, kNeedleLoad, kNeedleLoad);
        case TableKind::ForceLong: return oneInput(kind, kForceLong);
        case TableKind::ForceShort: return oneInput(kind, kForceShort);
        case TableKind::Stirring: return twoInput(kind, kStirringSpeed, kStirringViscosity);
        case TableKind::StirringIP: return twoInput(kind, kStirringSpeed, kStirringIPViscosity);
        case TableKind::ClutchStirring: return twoInput(kind, kSliceSpeed, kClutchSlip);
        case TableKind::SynchronizerSlice: return twoInput(kind, kSliceSpeed, kSynchronizerSlip);
        case TableKind::GearLossLong: return twoInput(kind, kGearLossLongTorque, kGearLossLongSpeed);
        case TableKind::GearLossGear11: return twoInput(kind, kGear11Torque, kGear11Speed);
        case TableKind::GearLossShort: return twoInput(kind, kGearLossShortTorque, kGearLossShortSpeed);
    }
    throw std::logic_error("unknown table kind");
}

// Meant for force table numbers only; others are not rejected. Adjoining triples share one start
// because the remainder repeats every three: 43 gives (43 - 36) % 3 = 1, Radial.
ForceComponent forceComponent(int table) {
    // Every triple starts with Ka: 36, 39, 42, 61, 67, 72, 77, 82, 86, 92, 98.
    const int first = table <= 44 ? 36 : table <= 63 ? 61 : table <= 69 ? 67 : table <= 74 ? 72 : table <= 79 ? 77
                      : table <= 84 ? 82 : table <= 88 ? 86 : table <= 94 ? 92 : 98;
    switch ((table - first) % 3) {
        case 0: return ForceComponent::Axial;
        case 1: return ForceComponent::Radial;
        default: return ForceComponent::Tangential;
    }
}

}  // namespace ruvesk_catalogue
