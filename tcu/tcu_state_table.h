// Where each saved state field of the instance lies, in saved order, with its data-map index.
#pragma once

#include <array>
#include <cstddef>

#include "tcu_records.h"

namespace tcu {

enum class StateType { Single, Int16, Boolean, Int8 };

struct StateFieldInfo {
    const char* blockPath;  // below TCU_Main
    const char* key;        // field name in the saved simulation state
    StateType type;
    std::size_t offset;  // in TcuStates
    std::size_t byteSize;
    int dataMapIndex;  // -1 for the two loop markers, which are not in the data map
};

const std::array<StateFieldInfo, kSavedFieldCount>& savedStateFields();

}  // namespace tcu
