#include "tcu_data_map.h"

#include "tcu_state_table.h"

namespace tcu {

// The constant part of the map (state records, data types, dimensions, checksum) is not wired yet: the
// static-map field stays null.
void initDataMap(TcuModelRecord& model, TcuStates& rtdw, std::uintptr_t rootRanMarker, std::int32_t rootTaskId) {
    auto* states = reinterpret_cast<unsigned char*>(&rtdw);
    for (const StateFieldInfo& field : savedStateFields()) {
        if (field.dataMapIndex >= 0)
            model.stateAddressMap[static_cast<std::size_t>(field.dataMapIndex)] = states + field.offset;
    }
    model.varDimsAddressMap[0] = nullptr;
    model.loggingFunctionSlots.fill(nullptr);

    model.systemRanMarkers.fill(nullptr);
    model.systemRanMarkers[0] = reinterpret_cast<void*>(rootRanMarker);
    model.systemRanMarkers[kOuterLoopSystem] = &rtdw.outerLoopRanMarker;
    model.systemTaskIds.fill(model.topTaskIds[0]);
    model.systemTaskIds[0] = rootTaskId;
    model.taskTables = {model.systemRanMarkers.data(), model.systemTaskIds.data(), model.topTaskIds.data()};

    TcuMappingRecord& mapping = model.mapping;
    mapping.version = 1;
    mapping.stateAddresses = model.stateAddressMap.data();
    mapping.varDimsAddresses = model.varDimsAddressMap.data();
    mapping.path = nullptr;
    mapping.fullPath = nullptr;
    mapping.loggingFunctions = model.loggingFunctionSlots.data();
    mapping.taskTables = &model.taskTables;
    mapping.childMappingRecords = nullptr;
    mapping.childCount = 0;
    mapping.index = 0;
}

}  // namespace tcu
