// Indices and value references of the homotopy test model (homotopy_test_model.cpp), shared with its tests.
#pragma once

#include <stdint.h>
#include "vek_value_reference.h"

namespace homotopy_model {

inline constexpr const char* kGuid = "{5d1f8b2a-7c43-4e9a-b6d0-2e8f41a7c935}";
inline constexpr const char* kModelName = "HomotopyTestModel";

// realVars
inline constexpr int32_t kY = 0;                   // the solution of y^3 - 2y + c = 0
inline constexpr int32_t kHomotopyEvaluations = 1; // calls of the section in homotopy mode
// realParams
inline constexpr int32_t kConstantParam = 0;      // c
// intParams
inline constexpr int32_t kFailStartParam = 0;     // nonzero: the start point of the curve cannot be computed

constexpr uint32_t Vr(uint32_t category, uint32_t index) { return vek::EncodeValueReferenceAt(category, index); }

inline constexpr uint32_t kVrY = Vr(0, kY);
inline constexpr uint32_t kVrHomotopyEvaluations = Vr(0, kHomotopyEvaluations);
inline constexpr uint32_t kVrOutputY = Vr(4, 0);
inline constexpr uint32_t kVrConstant = Vr(6, kConstantParam);
inline constexpr uint32_t kVrFailStart = Vr(6, kFailStartParam);

} // namespace homotopy_model
