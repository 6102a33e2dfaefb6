#include "fmi2_units.h"

namespace fmi2_description {

namespace {

constexpr double kMega = 1e6;

// Every spelling that a variable table uses; the common runtime's tables write "Nm" where the compact ones
// write "N.m".
constexpr UnitDefinition kUnits[] = {
    // A value whose unit the table leaves open; declared without a relation to SI.
    {"-", false, {}},
    {"s", true, {.s = 1}},
    {"Hz", true, {.s = -1}},
    {"K", true, {.K = 1}},
    {"rad", true, {.rad = 1}},
    {"rad/s", true, {.s = -1, .rad = 1}},
    {"rad/s2", true, {.s = -2, .rad = 1}},
    {"m2/s", true, {.m = 2, .s = -1}},
    {"Pa", true, {.kg = 1, .m = -1, .s = -2}},
    {"W", true, {.kg = 1, .m = 2, .s = -3}},
    {"MJ", true, {.kg = 1, .m = 2, .s = -2, .factor = kMega}},
    {"J/K", true, {.kg = 1, .m = 2, .s = -2, .K = -1}},
    {"K/W", true, {.kg = -1, .m = -2, .s = 3, .K = 1}},
    {"N.m", true, {.kg = 1, .m = 2, .s = -2}},
    {"Nm", true, {.kg = 1, .m = 2, .s = -2}},
    {"N.m/rad", true, {.kg = 1, .m = 2, .s = -2, .rad = -1}},
    {"Nm/rad", true, {.kg = 1, .m = 2, .s = -2, .rad = -1}},
    {"N.m.s/rad", true, {.kg = 1, .m = 2, .s = -1, .rad = -1}},
    {"Nms/rad", true, {.kg = 1, .m = 2, .s = -1, .rad = -1}},
    {"kg.m2", true, {.kg = 1, .m = 2}},
    {"kgm2", true, {.kg = 1, .m = 2}},
};

}  // namespace

const UnitDefinition* unitDefinition(std::string_view name) {
    for (const UnitDefinition& unit : kUnits)
        if (unit.name == name) return &unit;
    return nullptr;
}

}  // namespace fmi2_description
