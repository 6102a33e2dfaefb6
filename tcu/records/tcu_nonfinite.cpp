#include "tcu_nonfinite.h"

#include <bit>
#include <cstdint>

namespace tcu {
namespace {

NonFiniteConstants constants{};

double doubleFromWords(std::uint32_t high, std::uint32_t low) {
    return std::bit_cast<double>((static_cast<std::uint64_t>(high) << 32) | low);
}

}  // namespace

const NonFiniteConstants& nonFiniteConstants() { return constants; }

void initNonFiniteConstants() {
    constants.nanDouble = nanDouble();
    constants.nanSingle = nanSingle();
    constants.infDouble = infDouble();
    constants.infSingle = infSingle();
    constants.minusInfDouble = minusInfDouble();
    constants.minusInfSingle = minusInfSingle();
}

double nanDouble() { return doubleFromWords(0xFFF80000u, 0u); }
float nanSingle() { return std::bit_cast<float>(0xFFC00000u); }
double infDouble() { return doubleFromWords(0x7FF00000u, 0u); }
float infSingle() { return std::bit_cast<float>(0x7F800000u); }
double minusInfDouble() { return doubleFromWords(0xFFF00000u, 0u); }
float minusInfSingle() { return std::bit_cast<float>(0xFF800000u); }

bool isNaNDouble(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto high = static_cast<std::uint32_t>(bits >> 32);
    const auto low = static_cast<std::uint32_t>(bits);
    return (high & 0x7FF00000u) == 0x7FF00000u && ((high & 0x000FFFFFu) != 0 || low != 0);
}

bool isNaNSingle(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

bool isInfDouble(double x) { return x == constants.infDouble || x == constants.minusInfDouble; }

bool isInfSingle(float x) { return x == constants.infSingle || x == constants.minusInfSingle; }

}  // namespace tcu
