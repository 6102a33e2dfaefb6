/*
 * Holds the compile-time table that describes the saved fields of TcuStates, so that code can walk
 * them as raw bytes instead of naming members. One macro derives each row's key, offset and size
 * from the member itself, and savedStateFields() hands out the finished array. No instance data
 * lives here: a field is reached by adding the row's offset to the address of a TcuStates.
 */
#include "tcu_state_table.h"

namespace tcu {
namespace {

// The key is the member's spelling, so renaming a member of TcuStates also renames its key in the
// saved state. Offset and size follow the member by themselves, but the type and the data-map
// index are written by hand: changing a member's type means changing its row too.
#define TCU_STATE(path, member, type, dataMapIndex) \
    {path, #member, StateType::type, offsetof(TcuStates, member), sizeof(TcuStates::member), dataMapIndex}

// Row order is the saved order, grouped as Single, Int16, Boolean and then the two markers, and
// differs from data-map order. The indices 0 to 35 each occur once. Within a block they follow the
// names as text, not as numbers: cUnitDelay10 of ShiftScheduleControl has 11, right after
// cUnitDelay1 with 10, while cUnitDelay2 has 17. A row beyond kSavedFieldCount does not compile,
// but a missing one leaves a zeroed last entry with a null path and index 0, so change the count
// and the rows together.
constexpr std::array<StateFieldInfo, kSavedFieldCount> kSavedFields = {{
    TCU_STATE("ShiftScheduleControl/cUnitDelay10", shiftSchedule_cUnitDelay10, Single, 11),
    TCU_STATE("ShiftScheduleControl/cUnitDelay12", shiftSchedule_cUnitDelay12, Single, 13),
    TCU_STATE("ShiftScheduleControl/cUnitDelay3", shiftSchedule_cUnitDelay3, Single, 18),
    TCU_STATE("ShiftScheduleControl/cUnitDelay1", shiftSchedule_cUnitDelay1, Single, 10),
    TCU_STATE("TCU_Main/cUnitDelay5", main_cUnitDelay5, Single, 4),
    TCU_STATE("ShiftScheduleControl/cUnitDelay8", shiftSchedule_cUnitDelay8, Single, 23),
    TCU_STATE("ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay2", shiftInertiaTorq_cUnitDelay2, Single, 27),
    TCU_STATE("ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay3", shiftInertiaTorq_cUnitDelay3, Single, 28),
    TCU_STATE("ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay1", shiftInertiaTorq_cUnitDelay1, Single, 26),
    TCU_STATE("TCU_Main/cUnitDelay6", main_cUnitDelay6, Single, 5),
    TCU_STATE("ClutchControl/cUnitDelay3", clutchControl_cUnitDelay3, Single, 9),
    TCU_STATE("ClutchControl/cUnitDelay1", clutchControl_cUnitDelay1, Single, 8),
    TCU_STATE("ClutchControl/TCU_Shift_Inertia_Torq/cUnitDelay4", shiftInertiaTorq_cUnitDelay4, Single, 29),
    TCU_STATE("TCU_Main/cUnitDelay3", main_cUnitDelay3, Single, 2),
    TCU_STATE("StartingDeviceControl/TCU_Slip_Control/cUnitDelay1", slipControl_cUnitDelay1, Single, 33),
    TCU_STATE("StartingDeviceControl/TCU_Slip_Control/cUnitDelay2", slipControl_cUnitDelay2, Single, 34),
    TCU_STATE("ShiftScheduleControl/cUnitDelay14", shiftSchedule_cUnitDelay14, Single, 15),
    TCU_STATE("ShiftScheduleControl/cUnitDelay7", shiftSchedule_cUnitDelay7, Int16, 22),
    TCU_STATE("ShiftScheduleControl/cUnitDelay13", shiftSchedule_cUnitDelay13, Int16, 14),
    TCU_STATE("ShiftScheduleControl/TCU_Gear_Target/cUnitDelay2", gearTarget_cUnitDelay2, Int16, 32),
    TCU_STATE("ShiftScheduleControl/cUnitDelay2", shiftSchedule_cUnitDelay2, Int16, 17),
    TCU_STATE("ShiftScheduleControl/cUnitDelay15", shiftSchedule_cUnitDelay15, Int16, 16),
    TCU_STATE("ShiftScheduleControl/TCU_Gear_Shift_Type/cUnitDelay2", gearShiftType_cUnitDelay2, Int16, 31),
    TCU_STATE("TCU_Main/cUnitDelay1", main_cUnitDelay1, Int16, 0),
    TCU_STATE("ClutchControl/TCU_Gear_Clutch_Control/cUnitDelay2", gearClutchControl_cUnitDelay2, Int16, 25),
    TCU_STATE("TCU_Main/cUnitDelay4", main_cUnitDelay4, Int16, 3),
    TCU_STATE("ShiftScheduleControl/Unit Delay3", shiftSchedule_UnitDelay3, Int16, 7),
    TCU_STATE("ShiftScheduleControl/Unit Delay2", shiftSchedule_UnitDelay2, Int16, 6),
    TCU_STATE("ShiftScheduleControl/TCU_Gear_Target/calc_gear_target/for_Outer_loop/Unit Delay", outerLoop_UnitDelay,
              Int16, 35),
    TCU_STATE("ShiftScheduleControl/cUnitDelay11", shiftSchedule_cUnitDelay11, Boolean, 12),
    TCU_STATE("ShiftScheduleControl/cUnitDelay5", shiftSchedule_cUnitDelay5, Boolean, 20),
    TCU_STATE("ShiftScheduleControl/cUnitDelay4", shiftSchedule_cUnitDelay4, Boolean, 19),
    TCU_STATE("ShiftScheduleControl/cUnitDelay9", shiftSchedule_cUnitDelay9, Boolean, 24),
    TCU_STATE("TCU_Main/cUnitDelay2", main_cUnitDelay2, Boolean, 1),
    TCU_STATE("GearControl/TCU_Up_Shift_Torque_Reduction/cUnitDelay2", upShiftTorqueReduction_cUnitDelay2, Boolean, 30),
    TCU_STATE("ShiftScheduleControl/cUnitDelay6", shiftSchedule_cUnitDelay6, Boolean, 21),
    TCU_STATE("outerLoopRanMarker", outerLoopRanMarker, Int8, -1),
    TCU_STATE("outerLoopStarted", outerLoopStarted, Boolean, -1),
}};

#undef TCU_STATE

}  // namespace

// The reference stays valid for the whole program, and the table is a constant, so it can be read
// even during static initialization.
const std::array<StateFieldInfo, kSavedFieldCount>& savedStateFields() { return kSavedFields; }

}  // namespace tcu
