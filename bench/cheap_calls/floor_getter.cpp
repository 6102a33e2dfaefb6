// The floor of a one-value get: an exported getter with fmi2GetReal's signature in a library of its own, called
// through a pointer from the loader as the model libraries' getters are, that does the least such a getter must:
// check its arguments and copy one value by its value reference. A get of a value already computed needs no
// floating-point environment, so the floor reads no register.
#include "floor_getter.h"

extern "C" __attribute__((visibility("default"))) fmi2Status floorGetReal(fmi2Component c,
                                                                        const fmi2ValueReference vr[], size_t nvr,
                                                                        fmi2Real value[]) {
    const auto* component = static_cast<const FloorComponent*>(c);
    if (!component || nvr != 1 || !vr || !value || vr[0] >= component->count) return fmi2Error;
    value[0] = component->reals[vr[0]];
    return fmi2OK;
}
