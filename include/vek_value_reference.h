// Value references of the common runtime's libraries: the variable's category in bits 28 to 31 and its
// index within that category's vector in bits 0 to 19. The frame decodes them, the model-description
// writers, tests and benchmarks encode them; all of them use this one definition.
#ifndef VEK_VALUE_REFERENCE_H
#define VEK_VALUE_REFERENCE_H

#include <stdint.h>

#include "typed_positions.h"

namespace vek {

// The categories, each naming a vector of the model context (or the settings).
inline constexpr uint32_t kLocalReal = 0, kDiscreteState = 1, kContinuousInput = 2, kDiscreteInput = 3,
                          kContinuousOutput = 4, kDiscreteOutput = 5, kFixedParameter = 6, kTunableParameter = 7,
                          kState = 8, kDerivative = 9, kSolverSetting = 10, kDiscreteLocal = 11;

constexpr uint32_t kCategoryShift = 28;
constexpr uint32_t kIndexMask = 0xFFFFF;

struct DecodedReference {
    uint32_t category;
    int32_t index;
};

constexpr uint32_t EncodeValueReference(uint32_t category, uint32_t index) {
    return (category << kCategoryShift) | (index & kIndexMask);
}

// The value reference of a named position (of its model's variable table) in its category's vector.
template <positions::Position P>
constexpr uint32_t EncodeValueReference(uint32_t category, P position) {
    return EncodeValueReference(category, static_cast<uint32_t>(positions::Index(position)));
}

constexpr DecodedReference DecodeValueReference(uint32_t vr) {
    return {vr >> kCategoryShift, static_cast<int32_t>(vr & kIndexMask)};
}

} // namespace vek

#endif
