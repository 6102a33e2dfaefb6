// The floor of a one-value get: an exported getter with fmi2GetReal's signature in a library of its own, called
// through a pointer from the loader as the model libraries' getters are, that does the least such a getter must:
// read the master's MXCSR and x87 control word, compare them with the models' controls, copy one value.
#include "floor_getter.h"
#include "master_fp_environment.h"

extern "C" __attribute__((visibility("default"))) fmi2Status floorGetReal(fmi2Component c,
                                                                        const fmi2ValueReference vr[], size_t nvr,
                                                                        fmi2Real value[]) {
    namespace r = qorva::fp::registers;
    const auto* component = static_cast<const FloorComponent*>(c);
    if (!component || nvr != 1 || !vr || !value || vr[0] >= component->count) return fmi2Error;
    const unsigned mxcsr = r::Mxcsr();
    const unsigned short x87 = r::X87Control();
    if ((mxcsr & ~r::kFlags) != r::kDefaultMxcsr || (x87 & r::kX87ModelBits) != r::kX87DefaultBits) return fmi2Error;
    value[0] = component->reals[vr[0]];
    return fmi2OK;
}
