/*
 * Translates causality, variability and initial to their keywords and back, and tells which pairs
 * of causality and variability exist. One keyword table per enum serves both directions through a
 * shared pair of templates, so writing and reading cannot disagree on a spelling. A further table
 * has a row for each permitted pair; combinationOf searches it and effectiveInitial takes the
 * default from the row found. The tables are constant and the lookups keep no state, so calls may
 * come in any order.
 */
#include "fmi2_terms.h"

namespace fmi2_description {

namespace {

template <typename Value>
struct Keyword {
    std::string_view text;
    Value value;
};

constexpr Keyword<Causality> kCausalities[] = {
    {"parameter", Causality::Parameter}, {"calculatedParameter", Causality::CalculatedParameter},
    {"input", Causality::Input},         {"output", Causality::Output},
    {"local", Causality::Local},         {"independent", Causality::Independent}};
constexpr Keyword<Variability> kVariabilities[] = {
    {"constant", Variability::Constant}, {"fixed", Variability::Fixed},          {"tunable", Variability::Tunable},
    {"discrete", Variability::Discrete}, {"continuous", Variability::Continuous}};
// Initial::None has no row: textOf falls through to "" for it, and initialNamed cannot return it.
constexpr Keyword<Initial> kInitials[] = {
    {"exact", Initial::Exact}, {"approx", Initial::Approx}, {"calculated", Initial::Calculated}};

// Masks built from the enum values: Exact is 1, so its bit is 2, Approx gives 4 and Calculated 8;
// kExact | kApprox is 6. The bit of None (1) is in no row, so an absent attribute has to be
// handled before testing a mask.
constexpr unsigned kExact = allowedInitialBit(Initial::Exact);
constexpr unsigned kApprox = allowedInitialBit(Initial::Approx);
constexpr unsigned kCalculated = allowedInitialBit(Initial::Calculated);
constexpr unsigned kNoInitial = 0;

// A pair has at most one row, and a pair without a row is forbidden, such as Parameter with
// Continuous. Where a default is given, its bit is also in the row's mask; keep that when editing
// a row.
constexpr Combination kCombinations[] = {
    {Causality::Parameter, Variability::Fixed, Initial::Exact, kExact | kApprox},
    {Causality::Parameter, Variability::Tunable, Initial::Exact, kExact | kApprox},
    {Causality::CalculatedParameter, Variability::Fixed, Initial::Calculated, kApprox | kCalculated},
    {Causality::CalculatedParameter, Variability::Tunable, Initial::Calculated, kApprox | kCalculated},
    {Causality::Input, Variability::Discrete, Initial::None, kNoInitial},
    {Causality::Input, Variability::Continuous, Initial::None, kNoInitial},
    {Causality::Output, Variability::Constant, Initial::Exact, kExact},
    {Causality::Output, Variability::Discrete, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Output, Variability::Continuous, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Local, Variability::Constant, Initial::Exact, kExact},
    {Causality::Local, Variability::Fixed, Initial::Calculated, kApprox | kCalculated},
    {Causality::Local, Variability::Tunable, Initial::Calculated, kApprox | kCalculated},
    {Causality::Local, Variability::Discrete, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Local, Variability::Continuous, Initial::Calculated, kExact | kApprox | kCalculated},
    {Causality::Independent, Variability::Continuous, Initial::None, kNoInitial},
};

template <typename Value, std::size_t N>
std::string_view text(const Keyword<Value> (&table)[N], Value value) {
    for (const Keyword<Value>& entry : table)
        if (entry.value == value) return entry.text;
    return "";
}

// Matches the whole text, case included: "Input" or "input " gives nullopt.
template <typename Value, std::size_t N>
std::optional<Value> named(const Keyword<Value> (&table)[N], std::string_view text) {
    for (const Keyword<Value>& entry : table)
        if (entry.text == text) return entry.value;
    return std::nullopt;
}

}  // namespace

std::string_view textOf(Causality causality) { return text(kCausalities, causality); }
std::string_view textOf(Variability variability) { return text(kVariabilities, variability); }
std::string_view textOf(Initial initial) { return text(kInitials, initial); }

std::optional<Causality> causalityNamed(std::string_view text) { return named(kCausalities, text); }
std::optional<Variability> variabilityNamed(std::string_view text) { return named(kVariabilities, text); }
std::optional<Initial> initialNamed(std::string_view text) { return named(kInitials, text); }

// The result points into the constant table, so it stays valid and is not the caller's to free.
const Combination* combinationOf(Causality causality, Variability variability) {
    for (const Combination& c : kCombinations)
        if (c.causality == causality && c.variability == variability) return &c;
    return nullptr;
}

// A given value is returned as it stands, without a look at allowedInitials. Output with
// Continuous and None gives Calculated; None comes back for an input as well as for a forbidden
// pair, which only combinationOf tells apart.
Initial effectiveInitial(Causality causality, Variability variability, Initial given) {
    if (given != Initial::None) return given;
    const Combination* combination = combinationOf(causality, variability);
    return combination ? combination->defaultInitial : Initial::None;
}

}  // namespace fmi2_description
