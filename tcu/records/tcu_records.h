// The control unit's per-block memory: block outputs, states and the host wiring. The host allocates it
// as the block's only data-work element; the unit never allocates, copies or frees it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tcu_calibration.h"

namespace tcu {

constexpr int kGearSlots = 12;
constexpr int kGearActuators = 8;
constexpr int kStateCount = 36;  // unit-delay states
constexpr int kSavedFieldCount = 38;
constexpr int kSystemCount = 165;
constexpr float kEngineTorqueLowerLimitStart = -1000.0f;
constexpr std::int16_t kOuterLoopMemoryInitial = -1;
inline constexpr const char* kModelName = "QORVA_DCT_AT";

// Block outputs. Fields marked parameter rate are written only by the parameter-rate outputs.
struct TcuBlockOutputs {
    float reverseRatio;  // parameter rate
    float downshiftDelayTimer;
    float pedalOffThreshold;   // parameter rate
    float torqueOffThreshold;  // parameter rate
    float shiftEndCountdown;
    float targetSyncSpeed;
    float shiftSpeedDelta;
    float shiftDuration;
    float shiftInertiaTorque;
    float clutchPhaseTimer;
    float clutchPhaseProgress;
    float downshiftInertiaTorque;
    float vehicleInertia;  // parameter rate
    float converterTorque;
    float slipCorrectionTorque;
    float actuatorStepUp;    // parameter rate
    float actuatorStepDown;  // parameter rate
    float preselectHoldTimer;
    float shiftTimer;
    std::int16_t scheduleGear;
    std::int16_t targetGear;
    std::int16_t prevTargetGear;
    std::int16_t sourceGear;
    std::int16_t shiftType;
    std::int16_t actuatedGear;
    std::int16_t oddSideGear;
    std::int16_t evenSideGear;
    std::int16_t searchGear;
    bool pedalActive;
    bool torqueActive;
    bool loadActive;
    bool syncReached;
    bool flag_shift;
    bool torqueReductionActive;
};
static_assert(sizeof(TcuBlockOutputs) == 100, "the block outputs are saved as 100 bytes without gaps");
constexpr int kBlockOutputSingles = 19;

// Logging handles, the 36 unit-delay states (in saved order) and the two markers of the downshift search
// loop. Names follow the block paths below TCU_Main.
struct TcuStates {
    void* gearRatioQueue;
    void* gearRatioAccessor;
    void* flagShiftQueue;
    void* flagShiftAccessor;
    float shiftSchedule_cUnitDelay10;
    float shiftSchedule_cUnitDelay12;
    float shiftSchedule_cUnitDelay3;
    float shiftSchedule_cUnitDelay1;
    float main_cUnitDelay5;
    float shiftSchedule_cUnitDelay8;
    float shiftInertiaTorq_cUnitDelay2;
    float shiftInertiaTorq_cUnitDelay3;
    float shiftInertiaTorq_cUnitDelay1;
    float main_cUnitDelay6;
    float clutchControl_cUnitDelay3;
    float clutchControl_cUnitDelay1[kGearActuators];
    float shiftInertiaTorq_cUnitDelay4;
    float main_cUnitDelay3;
    float slipControl_cUnitDelay1;
    float slipControl_cUnitDelay2;
    float shiftSchedule_cUnitDelay14;
    std::int16_t shiftSchedule_cUnitDelay7;
    std::int16_t shiftSchedule_cUnitDelay13;
    std::int16_t gearTarget_cUnitDelay2;
    std::int16_t shiftSchedule_cUnitDelay2;
    std::int16_t shiftSchedule_cUnitDelay15;
    std::int16_t gearShiftType_cUnitDelay2;
    std::int16_t main_cUnitDelay1;
    std::int16_t gearClutchControl_cUnitDelay2;
    std::int16_t main_cUnitDelay4;
    std::int16_t shiftSchedule_UnitDelay3;
    std::int16_t shiftSchedule_UnitDelay2;
    std::int16_t outerLoop_UnitDelay;  // memory of the downshift search loop
    bool shiftSchedule_cUnitDelay11;
    bool shiftSchedule_cUnitDelay5;
    bool shiftSchedule_cUnitDelay4;
    bool shiftSchedule_cUnitDelay9;
    bool main_cUnitDelay2;
    bool upShiftTorqueReduction_cUnitDelay2;
    bool shiftSchedule_cUnitDelay6;
    std::int8_t outerLoopRanMarker;
    bool outerLoopStarted;
};
constexpr int kStateSingles = 24;  // 17 single states, one of them a vector of 8

struct TcuStaticMap;

struct TcuTaskTables {
    void** systemRanMarkers;
    std::int32_t* systemTaskIds;
    std::int32_t* topTaskIds;
};

// The data-map record that the host reads in place: pointers 8 bytes, fields aligned to their size.
struct TcuMappingRecord {
    std::uint8_t version;
    const TcuStaticMap* staticMap;
    const char* path;
    const char* fullPath;  // the host may fill it
    void* const* stateAddresses;
    void* const* childMappingRecords;
    std::uint32_t childCount;
    std::int32_t index;
    const TcuTaskTables* taskTables;
    void* const* varDimsAddresses;
    void* reserved;
    void* const* loggingFunctions;
};

// The signals that the step logs, and its way to log them: `value` points at the single just written
// to output 11 (gearRatio) or at the flag_shift byte of the block outputs (flagShift). A null `write`
// logs nothing.
enum class TcuLoggedSignal : int { gearRatio = 0, flagShift = 1 };
// Ways from the step to its host; null members are services without a host.
struct TcuSignalLogHook {
    void* context;
    void (*write)(void* context, TcuLoggedSignal signal, const void* value);
    void (*raiseStateResetFlag)(void* context);  // the downshift search cleared its loop memory
};

struct TcuModelRecord {
    void* block;  // the block's SimStruct
    TcuMappingRecord mapping;
    TcuTaskTables taskTables;
    std::array<void*, kStateCount> stateAddressMap;
    std::array<void*, kStateCount> varDimsAddressMap;
    std::array<void*, kStateCount> loggingFunctionSlots;
    std::array<void*, kSystemCount> systemRanMarkers;
    std::array<std::int32_t, kSystemCount> systemTaskIds;
    std::array<std::int32_t, 2> topTaskIds;
    TcuSignalLogHook signalLog;  // set by the host adapter once the instance is initialised
};

struct TcuInstance {
    TcuBlockOutputs rtb;
    TcuStates rtdw;
    TcuModelRecord model;
    // The block's own calibration: the compiled values from the set-up of run-time resources on, then what
    // the host delivers for this block. Blocks in one process never see each other's values.
    TcuCalibration calibration;
};

}  // namespace tcu
