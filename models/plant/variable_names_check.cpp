// Holds the plant's names unique, and every ratio of plant_geometry.h against the decimal value the equations
// were built with: two variables of one name, two roles at one slot or of one name, or a fraction that rounds
// elsewhere stops the build. (Two named variables at one value reference already stop the variable table.)
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "plant_geometry.h"
#include "plant_names.h"
#include "plant_variables.h"

namespace plant {
namespace {

// Sorted by the hash of each name, so that only names of equal hash are compared: sorting the names
// themselves, with their long common prefixes, costs more than the compiler allows a constant expression.
template <std::size_t N>
constexpr bool allDifferent(const std::array<std::string_view, N>& names) {
    std::array<std::pair<std::uint64_t, std::size_t>, N> order{};
    for (std::size_t k = 0; k < N; ++k) order[k] = {nameHash(names[k]), k};
    std::sort(order.begin(), order.end());
    return std::adjacent_find(order.begin(), order.end(), [&names](const auto& a, const auto& b) {
               return a.first == b.first && names[a.second] == names[b.second];
           }) == order.end();
}

constexpr std::array<std::string_view, kRealCount> realNames() {
    std::array<std::string_view, kRealCount> names{};
    for (int r = 0; r < kRealCount; ++r) names[r] = kPlantReals[r].name.text;
    return names;
}
static_assert(allDifferent(realNames()), "two Reals of one name");

constexpr int kRoleCount = static_cast<int>(std::size(var::kAlgebraicRoles));

constexpr std::array<std::string_view, kRoleCount> roleNames() {
    std::array<std::string_view, kRoleCount> names{};
    for (int k = 0; k < kRoleCount; ++k) names[k] = var::kAlgebraicRoles[k].name;
    return names;
}
static_assert(allDifferent(roleNames()), "two roles of one name");

// In slot order, each inside the algebraic variables and clear of the slots its predecessor spans.
constexpr bool rolesApart() {
    RealReference next = kFirstAlgebraic;
    for (const var::AlgebraicRole& r : var::kAlgebraicRoles) {
        const RealReference slot{r.slot};
        if (slot < next || r.span < 1) return false;
        next = Member(slot, r.span);
    }
    return next <= Member(kLastAlgebraic, 1);
}
static_assert(rolesApart(), "two roles at one slot");

// The gear subsystems' blocks span what their families reach.
static_assert(var::gear::first(kGear3) == var::gear::kFirstUpper &&
              Member(var::gear::last(kGear8), 1) == Member(var::gear::kFirstUpper, var::kGearBlocksUpper));
static_assert(var::gear::first(kGearLower1) == var::gear::kFirstLower &&
              Member(var::gear::last(kGearLower5), 1) == Member(var::gear::kFirstLower, var::kGearBlocksLower));

// The algebraic variables given a start value or a description are algebraic.
constexpr bool startsAlgebraic() {
    for (const variable_data::AlgebraicStart& a : variable_data::kAlgebraicStarts)
        if (a.valueReference < kFirstAlgebraic || a.valueReference > kLastAlgebraic) return false;
    return true;
}
static_assert(startsAlgebraic());

}  // namespace

namespace geometry {
static_assert(kGearRatio[kGear3] == 0.3442622950819672);
static_assert(kGearRatio[kGear6] == 0.8604651162790697);
static_assert(kGearRatio[kGear7] == 1.0681818181818181);
static_assert(kGearRatio[kGear8] == 0.32275132275132273);
static_assert(kGearRatio[kGearLower1] == 0.25925925925925924);
static_assert(kGearRatio[kGearLower2] == 0.4117647058823529);
static_assert(kGearRatio[kGearLower4] == 0.8409090909090909);
static_assert(kGearRatio[kGearLower5] == 1.146341463414634);
static_assert(kGearRatioInverse[kGear3] == 2.9047619047619047);
static_assert(kGearRatioInverse[kGear6] == 1.162162162162162);
static_assert(kGearRatioInverse[kGear7] == 0.9361702127659575);
static_assert(kGearRatioInverse[kGear8] == 3.098360655737705);
static_assert(kGearRatioInverse[kGearLower1] == 3.857142857142857);
static_assert(kGearRatioInverse[kGearLower2] == 2.4285714285714284);
static_assert(kGearRatioInverse[kGearLower4] == 1.1891891891891893);
static_assert(kGearRatioInverse[kGearLower5] == 0.8723404255319149);
static_assert(kUpperShaftRatio == 2.3846153846153846);
static_assert(kLowerShaftRatio == 4.133333333333334);
static_assert(angular_pair::kInducedFactor == 0.6578947368421053);
}  // namespace geometry
}  // namespace plant
