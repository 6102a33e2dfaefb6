/*
 * Describes the model's saved states to the host, so that they can be found by index along with
 * their block path, type, dimensions and current address. The descriptive part is constant and
 * shared by all instances through kStaticMap, while the addresses belong to one instance.
 * initDataMap ties the two together: it fills the address and system tables inside the model
 * record and points the mapping record at them. Because these are raw pointers into the model
 * record and its TcuStates, both must stay where they are while the mapping is in use, and
 * topTaskIds must be filled beforehand.
 */
#include "tcu_data_map.h"

#include "tcu_state_table.h"

namespace tcu {
namespace {

// The values are positions in kDataTypes, so the order there and here must change together.
enum DataTypeIndex : std::uint16_t { kTypeInt16 = 0, kTypeBoolean = 1, kTypeSingle = 2 };
// Positions in kDimensions, under the same rule. State 8 is the one record that uses the vector
// entry.
enum DimensionIndex : std::uint16_t { kDimsScalar = 0, kDimsVector = 1 };

constexpr std::int32_t kNone = -1;
constexpr std::uint8_t kFixedPointScalingCode = 2;
// Identifies the model to the host; a different value from the simulation-state checksum.
constexpr std::uint32_t kModelChecksum[4] = {0x71B3E20Au, 0x0C94D6F5u, 0xA8E15B37u, 0x3F2067C9u};

// Takes what differs between states and fixes the remaining members for all of them. The index
// repeats the record's position in kStateRecords and has to match dataMapIndex in the state table,
// since initStateAddressMap places the addresses by that number.
constexpr TcuStateRecord stateRecord(std::uint32_t index, const char* blockPath, DataTypeIndex type,
                                     DimensionIndex dims) {
    return {index, kNone, blockPath, "", "", 0, type, dims, 0, {0, 0}, kNone, 0};
}

// In data-map index order.
constexpr TcuStateRecord kStateRecords[kStateCount] = {
    stateRecord(0, "QORVA_DCT_AT/TCU_Main/cUnitDelay1/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(1, "QORVA_DCT_AT/TCU_Main/cUnitDelay2/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(2, "QORVA_DCT_AT/TCU_Main/cUnitDelay3/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(3, "QORVA_DCT_AT/TCU_Main/cUnitDelay4/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(4, "QORVA_DCT_AT/TCU_Main/cUnitDelay5/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(5, "QORVA_DCT_AT/TCU_Main/cUnitDelay6/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(6, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(7, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/Unit Delay3", kTypeInt16, kDimsScalar),
    stateRecord(8, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/cUnitDelay1/Unit Delay2", kTypeSingle, kDimsVector),
    stateRecord(9, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/cUnitDelay3/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(10, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay1/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(11, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay10/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(12, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay11/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(13, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay12/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(14, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay13/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(15, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay14/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(16, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay15/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(17, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay2/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(18, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay3/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(19, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay4/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(20, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay5/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(21, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay6/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(22, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay7/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(23, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay8/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(24, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/cUnitDelay9/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(25, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Gear_Clutch_Control/cUnitDelay2/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(26, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay1/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(27, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay2/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(28, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay3/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(29, "QORVA_DCT_AT/TCU_Main/ClutchControl/ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay4/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(30, "QORVA_DCT_AT/TCU_Main/GearControl/GearControl/TCU_Up_Shift_Torque_Reduction/cUnitDelay2/Unit Delay2", kTypeBoolean, kDimsScalar),
    stateRecord(31, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/TCU_Gear_Shift_Type/cUnitDelay2/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(32, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/TCU_Gear_Target/cUnitDelay2/Unit Delay2", kTypeInt16, kDimsScalar),
    stateRecord(33, "QORVA_DCT_AT/TCU_Main/StartingDeviceControl/StartingDeviceControl/TCU_Slip_Control/cUnitDelay1/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(34, "QORVA_DCT_AT/TCU_Main/StartingDeviceControl/StartingDeviceControl/TCU_Slip_Control/cUnitDelay2/Unit Delay2", kTypeSingle, kDimsScalar),
    stateRecord(35, "QORVA_DCT_AT/TCU_Main/ShiftScheduleControl/ShiftScheduleControl/TCU_Gear_Target/calc_gear_target/for_Outer_loop/Unit Delay", kTypeInt16, kDimsScalar),
};

constexpr TcuDataTypeRecord kDataTypes[3] = {
    {"short", "int16_T", 0, 0, 2, 4, 0},
    {"unsigned char", "boolean_T", 0, 0, 1, 8, 0},
    {"float", "real32_T", 0, 0, 4, 1, 0},
};

// The second and third members select a run in kDimensionArray: where it starts and how many
// entries it has. The vector entry starts at 2 and takes 2, which reads 8 and 1; the scalar entry
// starts at 0 and reads 1 and 1. Inserting sizes in the array shifts the starts of the entries
// behind them.
constexpr TcuDimensionRecord kDimensions[2] = {
    {TcuOrientation::Scalar, 0, 2, 0},  // 1 x 1
    {TcuOrientation::Vector, 2, 2, 0},  // 8 x 1
};
constexpr std::uint32_t kDimensionArray[4] = {1, 1, 8, 1};

constexpr TcuFixedPointRecord kFixedPoint = {nullptr, nullptr, kFixedPointScalingCode, 0, 0, 0};
constexpr TcuElementRecord kElement = {nullptr, 0, 0, 0, 0};

// Named constants and not literals in the record, because kSampleTime stores their addresses and
// needs objects that live as long as the program.
constexpr double kSamplePeriod = 0.01;
constexpr double kSampleOffset = 0.0;
constexpr TcuSampleTimeRecord kSampleTime = {&kSamplePeriod, &kSampleOffset, 0, 0};

// Systems 78 and 79 run in the context of system 79, the downshift search loop; all others in the
// root's. The same for every instance, so it is fixed once for the process.
constexpr std::array<std::int32_t, kSystemCount> kContextSystems = [] {
    // Zero-initialised, so a system without an entry of its own belongs to system 0, the root.
    std::array<std::int32_t, kSystemCount> table{};
    table[kOuterLoopContextEntry] = kOuterLoopSystem;
    table[kOuterLoopSystem] = kOuterLoopSystem;
    return table;
}();

constexpr TcuSystemInfoRecord kSystemInfo = {nullptr, "", 0, 0};
constexpr TcuLoggingInfoRecord kLoggingInfo = {kSystemCount, kContextSystems.data(), &kSystemInfo};

// Gives the signal slot of the static map a valid address although its count is 0; C++ has no
// zero-length arrays.
constexpr std::uint64_t kNoSignals[1] = {0};

// Initialised by position, so the order must follow the declaration of TcuStaticMap. The five
// leading pointer and count pairs are empty, and the states are the first pair with content. The
// checksum is listed element by element because an array cannot initialise an array member.
constexpr TcuStaticMap kStaticMap = {
    kNoSignals, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
    kStateRecords, kStateCount, kDataTypes, kDimensions, &kFixedPoint, &kElement, &kSampleTime,
    kDimensionArray, "float",
    {kModelChecksum[0], kModelChecksum[1], kModelChecksum[2], kModelChecksum[3]},
    &kLoggingInfo,
};

}  // namespace

// Hands out the same object that initDataMap stores in the mapping, so both routes lead to one
// address.
const TcuStaticMap& staticMap() { return kStaticMap; }

// Points to kSystemCount entries shared by the whole process; callers can only read them.
const std::int32_t* contextSystemTable() { return kContextSystems.data(); }

// Turns byte offsets from the state table into addresses inside this instance's rtdw. A field with
// offset 12 and index 3, for example, puts rtdw's address plus 12 bytes into slot 3. The slots are
// not cleared first, so an index missing from the table keeps its old content.
void initStateAddressMap(std::array<void*, kStateCount>& stateAddressMap, TcuStates& rtdw) {
    // Offsets count bytes, hence the byte pointer; adding them to a TcuStates pointer would step
    // by whole structures.
    auto* states = reinterpret_cast<unsigned char*>(&rtdw);
    for (const StateFieldInfo& field : savedStateFields()) {
        // A negative index marks a field that is saved with the simulation state but has no entry
        // in the data map. The other indexes must be below kStateCount, as the array access does
        // not check them.
        if (field.dataMapIndex >= 0) stateAddressMap[static_cast<std::size_t>(field.dataMapIndex)] = states + field.offset;
    }
}

// Writes slot 0 alone; the remaining slots keep what they held, unlike the logging slots, which
// are all cleared.
void initVarDimsAddressMap(std::array<void*, kStateCount>& varDimsAddressMap) { varDimsAddressMap[0] = nullptr; }

void initLoggingFunctionSlots(std::array<void*, kStateCount>& loggingFunctionSlots) {
    loggingFunctionSlots.fill(nullptr);
}

// Fills both tables with a default and then overwrites the exceptions, so the fills have to come
// first. With topTaskIds[0] at 5 and rootTaskId at 1, entry 0 of the task ids becomes 1 and the
// others 5.
void initSystemTables(TcuModelRecord& model, std::array<void*, kSystemCount>& systemRanMarkers, TcuStates& rtdw,
                      std::array<std::int32_t, kSystemCount>& systemTaskIds, std::uintptr_t rootRanMarker,
                      std::int32_t rootTaskId) {
    systemRanMarkers.fill(nullptr);
    // The caller passes the root's marker as an integer that carries an address; the cast turns it
    // back into a pointer.
    systemRanMarkers[0] = reinterpret_cast<void*>(rootRanMarker);
    // Points at the live marker in the instance's states, so later changes to it are visible
    // through the table without another call.
    systemRanMarkers[kOuterLoopSystem] = &rtdw.outerLoopRanMarker;
    // The id is copied at this moment, so a later change to topTaskIds does not reach these
    // entries.
    systemTaskIds.fill(model.topTaskIds[0]);
    systemTaskIds[0] = rootTaskId;
}

// Builds the complete mapping for one instance. Copying the model record afterwards does not give
// a usable second mapping, since the copied pointers still lead into the first record; call this
// again for the new one.
void initDataMap(TcuModelRecord& model, TcuStates& rtdw, std::uintptr_t rootRanMarker, std::int32_t rootTaskId) {
    TcuMappingRecord& mapping = model.mapping;
    mapping.version = 1;
    mapping.staticMap = &kStaticMap;
    initStateAddressMap(model.stateAddressMap, rtdw);
    mapping.stateAddresses = model.stateAddressMap.data();
    initVarDimsAddressMap(model.varDimsAddressMap);
    mapping.varDimsAddresses = model.varDimsAddressMap.data();
    mapping.path = nullptr;
    mapping.fullPath = nullptr;
    initLoggingFunctionSlots(model.loggingFunctionSlots);
    mapping.loggingFunctions = model.loggingFunctionSlots.data();
    // Only the address is stored here, so it does not matter that taskTables gets its content
    // further down.
    mapping.taskTables = &model.taskTables;
    mapping.childMappingRecords = nullptr;
    mapping.childCount = 0;
    mapping.index = 0;
    initSystemTables(model, model.systemRanMarkers, rtdw, model.systemTaskIds, rootRanMarker, rootTaskId);
    // Joins the two tables filled just above with the top-level ids, in the member order of the
    // task table record.
    model.taskTables = {model.systemRanMarkers.data(), model.systemTaskIds.data(), model.topTaskIds.data()};
}

}  // namespace tcu
