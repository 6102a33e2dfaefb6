// The record of what an instance's initialization was computed from (see vek_initial_values.h).
#include "vek_initial_values.h"

#include <algorithm>
#include <utility>

#include "vek_string_store.h"

namespace vek {
namespace {

// A null pointer or a count of zero or less gives an empty vector, so absent arrays need no
// special case in the callers.
template <typename T>
std::vector<T> Copy(const T* data, int32_t count) {
    return count > 0 && data ? std::vector<T>(data, data + count) : std::vector<T>();
}

std::vector<double> VectorValues(N_Vector v) { return Copy(NV_DATA_S(v), NV_LENGTH_S(v)); }

template <typename T>
bool Fits(const std::vector<T>& values, int32_t count) {
    // A negative count is taken as zero, as Copy does, so values taken from a slave without such
    // variables fit it again.
    return values.size() == static_cast<size_t>(count > 0 ? count : 0);
}

} // namespace

ValueSet CurrentValues(const SlaveRecord& slave) {
    const ModelContext& sd = slave.solver->sd;
    const ModelSizes& s = sd.size;
    ValueSet values;
    values.realParams = Copy(sd.realParams.raw, s.realParams);
    values.intParams = Copy(sd.intParams.raw, s.intParams);
    // A null text is recorded as an empty one, because a std::string must not be built from null.
    for (int32_t i = 0; i < s.stringParams; ++i) values.stringParams.emplace_back(sd.stringParams.raw[i] ? sd.stringParams.raw[i] : "");
    values.inputs[0] = VectorValues(slave.inputValues);
    values.inputs[1] = VectorValues(slave.inputFirstDerivatives);
    values.inputs[2] = VectorValues(slave.inputSecondDerivatives);
    values.intInputs = Copy(sd.intInputs.raw, s.intInputs);
    return values;
}

bool ApplyValues(SlaveRecord& slave, const ValueSet& values) {
    ModelContext& sd = slave.solver->sd;
    const ModelSizes& s = sd.size;
    const N_Vector vectors[3] = {slave.inputValues, slave.inputFirstDerivatives, slave.inputSecondDerivatives};
    // The sizes are compared before the first write, so a set from a model of another shape is
    // refused with the slave unchanged.
    bool fits = Fits(values.realParams, s.realParams) && Fits(values.intParams, s.intParams) &&
                Fits(values.stringParams, s.stringParams) && Fits(values.intInputs, s.intInputs);
    for (int k = 0; k < 3; ++k) fits = fits && Fits(values.inputs[k], NV_LENGTH_S(vectors[k]));
    if (!fits) return false;
    std::copy(values.realParams.begin(), values.realParams.end(), sd.realParams.raw);
    std::copy(values.intParams.begin(), values.intParams.end(), sd.intParams.raw);
    std::copy(values.intInputs.begin(), values.intInputs.end(), sd.intInputs.raw);
    for (int k = 0; k < 3; ++k) std::copy(values.inputs[k].begin(), values.inputs[k].end(), NV_DATA_S(vectors[k]));
    // Storing a text can fail. A false from here, unlike one from the size check, comes after the
    // numbers were written, so it does not mean an unchanged slave.
    for (int32_t i = 0; i < s.stringParams; ++i)
        if (AssignStringParameter(&sd, values.stringParams[static_cast<size_t>(i)].c_str(), i, nullptr) != 0)
            return false;
    // Whatever was computed from the former parameters and inputs no longer counts.
    slave.outputsValid = 0;
    slave.extrapolationValid = 0;
    return true;
}

InitialValues& InitialValuesOf(SlaveRecord& slave) {
    if (!slave.initialValues) slave.initialValues = new InitialValues();
    return *static_cast<InitialValues*>(slave.initialValues);
}

bool InitialValuesEqual(const SlaveRecord& slave, const InitialValues& values) {
    if (!slave.initialValues) return !values.entered && !values.evaluated; // equal to an empty record
    // A set is compared only when its flag is up, so leftover values under a lowered flag do not
    // matter. Reals compare with ==, so a NaN among them makes a record unequal even to itself.
    const InitialValues& own = *static_cast<const InitialValues*>(slave.initialValues);
    return own.entered == values.entered && own.evaluated == values.evaluated &&
           (!own.entered || own.atEntry == values.atEntry) && (!own.evaluated || own.atSection == values.atSection);
}

} // namespace vek

extern "C" {

// The values are copied before the record changes: a copy that runs out of memory leaves the record as it was,
// never marked as holding values it does not hold.
void RecordEnteredValues(SlaveRecord* slave) {
    vek::InitialValues& record = vek::InitialValuesOf(*slave);
    vek::ValueSet values = vek::CurrentValues(*slave);
    record.atEntry = std::move(values);
    record.entered = true;
    // A new entry makes the section values of an earlier initialization stale, so they are dropped
    // together with their flag.
    record.evaluated = false;
    record.atSection = {};
}

void RecordSectionValues(SlaveRecord* slave) {
    vek::InitialValues& record = vek::InitialValuesOf(*slave);
    vek::ValueSet values = vek::CurrentValues(*slave);
    record.atSection = std::move(values);
    record.evaluated = true;
}

void FreeInitialValues(SlaveRecord* slave) {
    // The cast names the real type, so that delete runs the destructors of the vectors and
    // strings. A slave without a record holds null, which delete ignores.
    delete static_cast<vek::InitialValues*>(slave->initialValues);
    slave->initialValues = nullptr;
}

} // extern "C"
