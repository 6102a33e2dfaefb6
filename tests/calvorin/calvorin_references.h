// Value references of the variables Calvorin's tests read and set, each from a position of its own vector in
// the model's variable table: a bare number does not compile.
#pragma once

#include <stdint.h>

#include "calvorin_variables.h"
#include "fmi2/fmi2.h"
#include "typed_positions.h"
#include "vek_value_reference.h"

namespace calvorin_test {

using positions::Member;
using positions::View;
namespace var = calvorin::var;
namespace ivar = calvorin::ivar;
namespace str = calvorin::str;
namespace param = calvorin::param;

template <positions::Position P>
constexpr fmi2ValueReference Ref(uint32_t category, P position) {
    return vek::EncodeValueReference(category, position);
}
constexpr fmi2ValueReference Local(calvorin::RealVar v) { return Ref(vek::kLocalReal, v); }
constexpr fmi2ValueReference IntLocal(calvorin::IntVar v) { return Ref(vek::kDiscreteLocal, v); }
constexpr fmi2ValueReference Parameter(calvorin::RealParam p) { return Ref(vek::kFixedParameter, p); }
constexpr fmi2ValueReference Parameter(calvorin::IntParam p) { return Ref(vek::kFixedParameter, p); }
constexpr fmi2ValueReference Parameter(calvorin::StrParam p) { return Ref(vek::kFixedParameter, p); }
constexpr fmi2ValueReference State(calvorin::State x) { return Ref(vek::kState, x); }
constexpr fmi2ValueReference RealInput(calvorin::RealInput u) { return Ref(vek::kContinuousInput, u); }
constexpr fmi2ValueReference IntInput(calvorin::IntInput u) { return Ref(vek::kDiscreteInput, u); }
constexpr fmi2ValueReference ClutchMode() { return Ref(vek::kDiscreteState, calvorin::kClutchMode); }

} // namespace calvorin_test
