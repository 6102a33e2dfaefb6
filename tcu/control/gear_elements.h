// Compiled-in shift-element map of the gearbox: which clutch column carries which gear slot.
//
// Column 0 (odd side) carries slots 1, 3, 5 and 7; column 1 (even side) carries 2, 4, 6 and 11
// (reverse). Slots 0 and 8 to 10 use no element. The map is fixed by the hardware, not tunable.
#pragma once

#include <cstdint>

#include "tcu_records.h"

namespace tcu::control {

inline constexpr int kElementColumns = 11;
inline constexpr double kElementInUse = 2.0;
inline constexpr int16_t kElementCodeInUse = 2;

inline constexpr bool gearUsesOddColumn(int slot) {
    return slot == 1 || slot == 3 || slot == 5 || slot == 7;
}
inline constexpr bool gearUsesEvenColumn(int slot) {
    return slot == 2 || slot == 4 || slot == 6 || slot == 11;
}

template <typename T>
struct GearElementTable {
    T entry[kGearSlots][kElementColumns];
};

template <typename T>
constexpr GearElementTable<T> buildGearElementTable(T inUse) {
    GearElementTable<T> table{};
    for (int slot = 0; slot < kGearSlots; ++slot) {
        if (gearUsesOddColumn(slot)) table.entry[slot][0] = inUse;
        if (gearUsesEvenColumn(slot)) table.entry[slot][1] = inUse;
    }
    return table;
}

// Row = gear slot, column = shift element; the doubles are compared as doubles where the step does so.
inline constexpr GearElementTable<double> gearElementMap = buildGearElementTable<double>(kElementInUse);
inline constexpr GearElementTable<int16_t> gearElementCodes = buildGearElementTable<int16_t>(kElementCodeInUse);

// The shift elements that the gear in toRow uses and the gear in fromRow does not: how many, and the
// highest of them (-1 for none). Rows are gear slots already clamped to the table.
struct ElementsTakenUp {
    int count;
    int16_t highest;
};

inline constexpr ElementsTakenUp elementsTakenUp(int16_t fromRow, int16_t toRow) {
    ElementsTakenUp taken{0, -1};
    for (int c = 0; c < kElementColumns; ++c) {
        if (gearElementMap.entry[fromRow][c] == 0.0 && gearElementMap.entry[toRow][c] > 0.0) {
            ++taken.count;
            taken.highest = static_cast<int16_t>(c);
        }
    }
    return taken;
}

// Column of the gear actuator table that belongs to gear actuator i.
inline constexpr int16_t actuatorColumns[8] = {0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace tcu::control
