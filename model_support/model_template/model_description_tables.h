// The model description of a common-runtime model, from the tables through which the frame binds it: its
// parameters, inputs and outputs, then its states with their derivatives. A model's writer program adds
// what only it names (its locals) and writes the list.
#pragma once

#include <stdint.h>

#include <span>
#include <string>
#include <vector>

#include "fmi2_description_writer.h"
#include "vek_model_interface.h"

namespace vek_model {

using fmi2_description::DescribedVariable;

// A state in the order of the state vector.
struct DescribedState {
    int32_t index;
    std::string name;
    std::string description;  // "" for none
    std::string unit;         // "" for none
};

// The variables every common-runtime model lists first, in this order: its parameters (each type taking the
// next position of its own parameter vector), inputs and outputs as the frame binds them, then its states and
// their derivatives in state order.
std::vector<DescribedVariable> describedInterface(std::span<const ParameterInfo> parameters,
                                                  std::span<const InputInfo> inputs,
                                                  std::span<const OutputInfo> outputs,
                                                  std::span<const DescribedState> states);

// A local that the model computes: Real and continuous in the real vectors, Integer and discrete otherwise.
DescribedVariable calculatedLocal(uint32_t category, int32_t index, std::string name, std::string description = "",
                                  std::string unit = "");

// What every common-runtime model declares of itself.
fmi2_description::DescriptionHeader commonRuntimeHeader(const char* modelName, const char* description,
                                                         const char* guid, int eventIndicators);

}  // namespace vek_model
