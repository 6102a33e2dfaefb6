// The keywords of an FMI 2.0 model description that both its writers and its readers use: causality,
// variability and initial, each with its text.
#pragma once

#include <optional>
#include <string_view>

namespace fmi2_description {

enum class Causality { Parameter, CalculatedParameter, Input, Output, Local, Independent };
enum class Variability { Constant, Fixed, Tunable, Discrete, Continuous };
// None: the attribute is absent (the combination's default applies).
enum class Initial { None, Exact, Approx, Calculated };

std::string_view textOf(Causality causality);
std::string_view textOf(Variability variability);
std::string_view textOf(Initial initial);  // "" for None

std::optional<Causality> causalityNamed(std::string_view text);
std::optional<Variability> variabilityNamed(std::string_view text);
std::optional<Initial> initialNamed(std::string_view text);  // exact, approx or calculated

// The causality/variability pairs FMI 2.0 allows, with the initial each takes when none is given and the
// initial values it accepts (a set of bits of allowedInitialBit); none allowed: the attribute must be absent.
struct Combination {
    Causality causality;
    Variability variability;
    Initial defaultInitial;
    unsigned allowedInitials;
};

constexpr unsigned allowedInitialBit(Initial initial) { return 1u << static_cast<unsigned>(initial); }

// Null for a pair FMI 2.0 forbids.
const Combination* combinationOf(Causality causality, Variability variability);

// The initial a variable has: the given one, else its combination's default (None for a forbidden pair).
Initial effectiveInitial(Causality causality, Variability variability, Initial given);

}  // namespace fmi2_description
