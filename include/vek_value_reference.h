// Value references of the common runtime's libraries: the variable's category in bits 28 to 31 and its
// index within that category's vector in bits 0 to 19. The frame decodes them, the model-description
// writers, tests and benchmarks encode them; all of them use this one definition. Code that names a variable
// encodes its reference from a position of the model's variable table (a bare number does not compile);
// generic code that computes indices (the frame's tables, a loop over a whole vector) encodes from the index.
#ifndef VEK_VALUE_REFERENCE_H
#define VEK_VALUE_REFERENCE_H

#include <stdint.h>

#include "typed_positions.h"

namespace vek {

// The categories, each naming a vector of the model context (or the settings).
inline constexpr uint32_t kLocalReal = 0, kDiscreteState = 1, kContinuousInput = 2, kDiscreteInput = 3,
                          kContinuousOutput = 4, kDiscreteOutput = 5, kFixedParameter = 6, kTunableParameter = 7,
                          kState = 8, kDerivative = 9, kSolverSetting = 10, kDiscreteLocal = 11;

// The solver settings a master reaches in category kSolverSetting, by their positions among the real and the
// integer settings.
enum class SolverReal : uint32_t { kMinimumStep = 0, kMaximumStep = 1, kAbsoluteTolerance = 2, kRelativeTolerance = 3 };
enum class SolverInteger : uint32_t { kMethod = 0, kMaximumOrder = 1 };

constexpr uint32_t kCategoryShift = 28;
constexpr uint32_t kIndexMask = 0xFFFFF;

struct DecodedReference {
    uint32_t category;
    int32_t index;
};

// The value reference of the entry at index of a category's vector.
constexpr uint32_t EncodeValueReferenceAt(uint32_t category, uint32_t index) {
    return (category << kCategoryShift) | (index & kIndexMask);
}

// The value reference of a named position (of its model's variable table) in its category's vector.
template <positions::Position P>
constexpr uint32_t EncodeValueReference(uint32_t category, P position) {
    return EncodeValueReferenceAt(category, static_cast<uint32_t>(positions::Index(position)));
}

constexpr DecodedReference DecodeValueReference(uint32_t vr) {
    return {vr >> kCategoryShift, static_cast<int32_t>(vr & kIndexMask)};
}

} // namespace vek

#endif
