/*
 * Turns a model's binding tables into the flat variable list and the header that the description
 * writer takes. describedInterface appends parameters, inputs, outputs, states and derivatives to
 * one list, and the place of an entry in it matters, because a derivative names its state by
 * position. The value references come from a category and an index, so they do not depend on that
 * place. Start values are turned into text here, and a bad Integer start ends the build with an
 * exception.
 */
#include "model_description_tables.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "vek_log_categories.h"
#include "vek_value_reference.h"

namespace vek_model {

namespace {

using fmi2_description::Causality;
using fmi2_description::Initial;
using fmi2_description::realText;
using fmi2_description::Variability;
using fmi2_description::VariableType;

uint32_t valueReference(uint32_t category, int32_t index) {
    return vek::EncodeValueReferenceAt(category, static_cast<uint32_t>(index));
}

// An Integer's value in a table of doubles; anything but a whole 32-bit number is a fault of the table.
std::string integerText(double value) {
    // The range is tested before the cast below, since converting a double outside int32_t is
    // undefined. NaN fails every comparison and so is rejected too; 3.0 passes as "3", while 2.5
    // and 3e9 throw.
    const bool whole = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max() &&
                       value == std::trunc(value);
    if (!whole) throw std::runtime_error("an Integer start value " + realText(value) + " is no 32-bit integer");
    return std::to_string(static_cast<int32_t>(value));
}

// Table strings may be null; std::string cannot be built from a null pointer, so null becomes "".
std::string text(const char* s) { return s ? s : ""; }

bool isReal(uint32_t category) {
    return category == vek::kLocalReal || category == vek::kState || category == vek::kDerivative;
}

}  // namespace

// The category alone decides type and variability. A unit passed for a non-real category is
// dropped, as only a Real carries one, and derivativeOf keeps its default 0 until addStates sets
// it.
DescribedVariable calculatedLocal(uint32_t category, int32_t index, std::string name, std::string description,
                                  std::string unit) {
    const bool real = isReal(category);
    return {std::move(name), std::move(description), valueReference(category, index),
            real ? VariableType::Real : VariableType::Integer, Causality::Local,
            real ? Variability::Continuous : Variability::Discrete, Initial::Calculated, std::nullopt,
            real ? std::move(unit) : std::string()};
}

namespace {

void addParameters(std::vector<DescribedVariable>& list, std::span<const ParameterInfo> parameters) {
    // Indexed by p.type, which must therefore be 0, 1 or 2. Parameters typed real, integer, real
    // get positions 0, 0, 1. The category is the same for all three types, so a Real and an
    // Integer can share a value reference; FMI 2.0 tells them apart by type.
    int32_t position[3] = {0, 0, 0};  // next index in the integer, real and string parameter vectors
    for (const ParameterInfo& p : parameters) {
        // Filled as a Real first; the branches below replace what differs for the other two types.
        DescribedVariable v{text(p.name), text(p.description), valueReference(vek::kFixedParameter, position[p.type]++),
                            VariableType::Real, Causality::Parameter, Variability::Fixed, Initial::Exact,
                            realText(p.value), text(p.unitOrString)};
        if (p.type == VEK_PARAMETER_INTEGER) {
            v.type = VariableType::Integer;
            v.start = integerText(p.value);
            v.unit.clear();
        } else if (p.type == VEK_PARAMETER_STRING) {
            v.type = VariableType::String;
            // For a string parameter unitOrString holds the start text, so the unit copied from it
            // above has to be cleared.
            v.start = text(p.unitOrString);
            v.unit.clear();
        }
        list.push_back(std::move(v));
    }
}

void addInputs(std::vector<DescribedVariable>& list, std::span<const InputInfo> inputs) {
    for (const InputInfo& in : inputs) {
        const bool real = in.type == VEK_PARAMETER_REAL;
        // An input has a start value but no initial attribute, matching the Input rows of the
        // combination table.
        list.push_back({text(in.name), text(in.description),
                        valueReference(real ? vek::kContinuousInput : vek::kDiscreteInput, in.index),
                        real ? VariableType::Real : VariableType::Integer, Causality::Input,
                        real ? Variability::Continuous : Variability::Discrete, Initial::None,
                        real ? realText(in.start) : integerText(in.start), real ? text(in.unit) : ""});
    }
}

// A calculated output must not carry a start value in FMI 2.0, hence nullopt.
void addOutputs(std::vector<DescribedVariable>& list, std::span<const OutputInfo> outputs) {
    for (const OutputInfo& out : outputs)
        list.push_back({text(out.name), text(out.description), valueReference(vek::kContinuousOutput, out.index),
                        VariableType::Real, Causality::Output, Variability::Continuous, Initial::Calculated,
                        std::nullopt, text(out.unit)});
}

void addStates(std::vector<DescribedVariable>& list, std::span<const DescribedState> states) {
    // Taken before anything is appended, and counted from 1. With 10 entries already listed and 3
    // states, the states take 11 to 13, the derivatives 14 to 16, and the first derivative refers
    // to 11.
    const int firstState = static_cast<int>(list.size()) + 1;
    for (const DescribedState& s : states)
        list.push_back(calculatedLocal(vek::kState, s.index, s.name, s.description, s.unit));
    // A second loop, so that all states precede all derivatives and state k stays at firstState +
    // k.
    for (size_t k = 0; k < states.size(); ++k) {
        const DescribedState& s = states[k];
        DescribedVariable derivative =
            calculatedLocal(vek::kDerivative, s.index, "der(" + s.name + ")", "Derivative of " + s.name);
        derivative.derivativeOf = firstState + static_cast<int>(k);
        list.push_back(std::move(derivative));
    }
}

}  // namespace

// The positions stored by addStates count from the start of this list: append further variables at
// the end, because an insertion before the states would make the derivatives refer to the wrong
// entries.
std::vector<DescribedVariable> describedInterface(std::span<const ParameterInfo> parameters,
                                                  std::span<const InputInfo> inputs,
                                                  std::span<const OutputInfo> outputs,
                                                  std::span<const DescribedState> states) {
    std::vector<DescribedVariable> list;
    addParameters(list, parameters);
    addInputs(list, inputs);
    addOutputs(list, outputs);
    addStates(list, states);
    return list;
}

fmi2_description::DescriptionHeader commonRuntimeHeader(const char* modelName, const char* description,
                                                         const char* guid, int eventIndicators) {
    // Static because the returned header holds only a span of it; a local vector would be gone
    // when the caller reads the categories. It is built once, on the first call.
    static const std::vector<fmi2_description::LogCategory> categories = [] {
        std::vector<fmi2_description::LogCategory> declared;
        for (const vek::LogCategory& c : vek::kLogCategories)
            if (c.declared) declared.push_back({c.name, c.description});
        return declared;
    }();
    return {modelName, description, guid, true, eventIndicators, true, std::nullopt, categories};
}

}  // namespace vek_model
