// Shapes and axes of Ruvesk's 215 compiled-in tables: what every data set, ours or the user's, must keep.
#pragma once

#include <vector>

namespace ruvesk_catalogue {

constexpr int kTableCount = 215;
constexpr int kFirstTable = 1;  // tables are numbered from 1 (table_N)

// Tables that serve one kind of block share one shape and one pair of axes.
enum class TableKind {
    Direction,              // 1
    SynchronizerDirection,  // 64
    OilSeal,                // 2
    SealRing,               // 3
    BearingDrag,            // bearing drag maps over viscosity and speed
    AngularLoad,            // 5, 7
    TaperLoad,              // 19 .. 29 odd
    NeedleLoad,             // radial and thrust needle bearings' load maps
    ForceLong,              // mesh force tables over -1301 .. 1301
    ForceShort,             // mesh force tables over -301 .. 301
    Stirring,               // 45, 85, 89, 95, 101
    StirringIP,             // 46 (its own viscosity axis)
    ClutchStirring,         // 47 .. 58
    SynchronizerSlice,      // 102 .. 125, 144 .. 167
    GearLossLong,           // 126 .. 131, 138 .. 143, 186 .. 191
    GearLossGear11,         // 132 .. 137
    GearLossShort,          // 168 .. 185, 192 .. 215
};

// Which mesh force a force table gives (the tables come in triples Ka, Kr, Kt).
enum class ForceComponent { Axial, Radial, Tangential };

struct TableLayout {
    TableKind kind;
    const std::vector<double>* rowAxis;     // abscissae of a one-input table
    const std::vector<double>* columnAxis;  // null for a one-input table
    int rows;                               // as stored, the axis row of a two-input table included
    int columns;                            // as stored, the axis column of a two-input table included
};

bool isTwoInput(const TableLayout& layout);

// Layout of table 1 .. kTableCount.
TableLayout tableLayout(int table);

ForceComponent forceComponent(int table);  // only for ForceLong and ForceShort tables

}  // namespace ruvesk_catalogue
