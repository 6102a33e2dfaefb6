// The instance part of the data map through which the host reaches the unit's states.
#pragma once

#include <cstdint>

#include "tcu_records.h"

namespace tcu {

constexpr int kOuterLoopSystem = 79;

// Builds the instance tables on a zero-filled model record whose topTaskIds are set.
void initDataMap(TcuModelRecord& model, TcuStates& rtdw, std::uintptr_t rootRanMarker, std::int32_t rootTaskId);

}  // namespace tcu
