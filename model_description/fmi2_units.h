// The units that the suite's variable tables name, each with its meaning in SI base units: what a model
// description's UnitDefinitions declare for the units its variables use.
#pragma once

#include <string_view>

namespace fmi2_description {

// Exponents of the SI base units (and of the radian), and the factor from the unit to them.
struct BaseUnit {
    int kg = 0, m = 0, s = 0, A = 0, K = 0, mol = 0, cd = 0, rad = 0;
    double factor = 1.0;
};

struct UnitDefinition {
    std::string_view name;
    bool related;  // false: the unit has no stated relation to SI (no BaseUnit)
    BaseUnit base;
};

// Null for a unit that the table does not know.
const UnitDefinition* unitDefinition(std::string_view name);

}  // namespace fmi2_description
