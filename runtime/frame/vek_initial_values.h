// What an instance's initialization was computed from: the parameters and inputs as they stood when
// initialization mode was entered and when the initialization section last ran. An FMU state carries them,
// so that an instance that did not initialize the same way can be brought to the state exactly.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vek_fmi2_component.h"

namespace vek {

// Parameters and inputs of a slave at one moment.
struct ValueSet {
    std::vector<double> realParams;
    std::vector<int32_t> intParams;
    std::vector<std::string> stringParams;
    std::vector<double> inputs[3]; // real inputs: values, first and second derivatives
    std::vector<int32_t> intInputs;

    bool operator==(const ValueSet&) const = default;
};

struct InitialValues {
    bool entered = false; // atEntry holds the values initialization mode was entered with
    ValueSet atEntry;
    bool evaluated = false; // atSection holds the values the initialization section last ran with
    ValueSet atSection;
};

// The slave's values now, sized by its model.
ValueSet CurrentValues(const SlaveRecord& slave);
// Gives the slave these values (sizes checked before); false when a text cannot be stored.
bool ApplyValues(SlaveRecord& slave, const ValueSet& values);
// The slave's record, made empty on first use.
InitialValues& InitialValuesOf(SlaveRecord& slave);
// Whether the slave has a record that equals values (an absent record equals an empty one).
bool InitialValuesEqual(const SlaveRecord& slave, const InitialValues& values);

} // namespace vek
