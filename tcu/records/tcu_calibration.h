// The 219 tunable calibration parameters of the control unit. They are process-wide: every block of the
// unit in one process reads the same values, and a fetch by any block changes them for all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tcu {

// Also the fixed extent of the span from calibrationEntries; valid indices run from 0 to 218.
constexpr int kCalibrationEntryCount = 219;

// Entries in index order (the comment gives the index). Gear-slot matrices hold (a, b) at 11 * a + b;
// gearTorqueBreakpoints and gearTorqueCurve hold (point p, slot g) at 12 * p + g; the maps hold (j1, j2)
// at j1 + stride * j2.
struct TcuCalibration {
    // 12 rows of 11 columns; gear 3, actuator 2 is element 11 * 3 + 2 = 35. The side-gear stage
    // only tests whether an entry is above 0, so its size does not change the command.
    std::array<double, 132> gearActuatorTable;  // 0
    float openPedalThreshold;  // 1
    float pedalOnThreshold;  // 2
    float pedalHysteresis;  // 3
    float vehicleMass;  // 4
    float ratioScale;  // 5
    float actuatorRateDown;  // 6
    // Ceiling of the upward ramp: with a ceiling of 1 and a step of 0.3 a command runs 0.3, 0.6,
    // 0.9, 1.
    float actuatorEngagedCommand;  // 7
    float actuatorRateUp;  // 8
    float shiftInertia;  // 9
    float engineInertia;  // 10
    float upshiftReductionFactor;  // 11
    float syncBandOther;  // 12
    float syncBandFromNeutral;  // 13
    float syncBandLoadedDown;  // 14
    float syncBandUpshift;  // 15
    float actuatorSpeedTolerance;  // 16
    float wheelRadius;  // 17
    float minimumClutchTorque;  // 18
    float closedClutchTorqueMargin;  // 19
    float minOncomingTorque;  // 20
    float loadedDownshiftTorque;  // 21
    float torqueOnThreshold;  // 22
    float torqueHysteresis;  // 23
    float fromNeutralShiftTorque;  // 24
    float toReverseShiftTorque;  // 25
    float syncCheckDelay;  // 26
    float shiftEndDelay;  // 27
    float downshiftDelay;  // 28
    // In km/h; below it the starting device opens whatever the pedal or gear, while at exactly
    // this speed the condition no longer holds.
    float openVehicleSpeed;  // 29
    // Taken off the preselect hold timer in each step that does not reload it, so it must equal
    // the real call interval: a hold time of 500 with a period of 10 lasts 50 steps.
    float stepPeriodMs;  // 30
    std::array<float, 132> clutchTorqueFactors;  // 31
    std::array<float, 12> gearFactors;  // 32
    std::array<float, 12> gearRatios;  // 33
    float piValue;  // 34
    std::array<float, 6> engineSpeedBreakpoints;  // 35
    std::array<float, 6> engineSpeedIndex;  // 36
    std::array<float, 9> slipSpeedBreakpointsDefault;  // 37
    // Serves as output of the breakpoint lookup and as axis of the map. With breakpoints 1000 and
    // 2000 at index 3 and 4, a speed of 1500 becomes 3.5, halfway between map positions 3 and 4.
    std::array<float, 9> slipSpeedIndexDefault;  // 38
    // Reverse uses the gear 1 arrays too, so tuning them for gear 1 also changes reverse.
    std::array<float, 9> slipSpeedBreakpointsGear1;  // 39
    std::array<float, 9> slipSpeedIndexGear1;  // 40
    std::array<float, 9> slipSpeedBreakpointsGear2;  // 41
    std::array<float, 9> slipSpeedIndexGear2;  // 42
    std::array<float, 9> slipSpeedBreakpointsGear3;  // 43
    std::array<float, 9> slipSpeedIndexGear3;  // 44
    std::array<float, 9> slipSpeedBreakpointsGear4;  // 45
    std::array<float, 9> slipSpeedIndexGear4;  // 46
    std::array<float, 9> slipSpeedBreakpointsGear5;  // 47
    std::array<float, 9> slipSpeedIndexGear5;  // 48
    std::array<float, 9> slipSpeedBreakpointsGear6;  // 49
    std::array<float, 9> slipSpeedIndexGear6;  // 50
    std::array<float, 9> slipSpeedBreakpointsGear7;  // 51
    std::array<float, 9> slipSpeedIndexGear7;  // 52
    std::array<float, 9> slipSpeedBreakpointsGear8;  // 53
    std::array<float, 9> slipSpeedIndexGear8;  // 54
    std::array<float, 9> slipSpeedBreakpointsGear9;  // 55
    std::array<float, 9> slipSpeedIndexGear9;  // 56
    std::array<float, 5> temperatureBreakpoints;  // 57
    std::array<float, 5> temperatureIndex;  // 58
    // Looked up with the signed engine torque, so negative breakpoints describe overrun.
    std::array<float, 9> slipTorqueBreakpointsDefault;  // 59
    std::array<float, 9> slipTorqueIndexDefault;  // 60
    std::array<float, 9> slipTorqueBreakpointsGear1;  // 61
    std::array<float, 9> slipTorqueIndexGear1;  // 62
    std::array<float, 9> slipTorqueBreakpointsGear2;  // 63
    std::array<float, 9> slipTorqueIndexGear2;  // 64
    std::array<float, 9> slipTorqueBreakpointsGear3;  // 65
    std::array<float, 9> slipTorqueIndexGear3;  // 66
    std::array<float, 9> slipTorqueBreakpointsGear4;  // 67
    std::array<float, 9> slipTorqueIndexGear4;  // 68
    std::array<float, 9> slipTorqueBreakpointsGear5;  // 69
    std::array<float, 9> slipTorqueIndexGear5;  // 70
    std::array<float, 9> slipTorqueBreakpointsGear6;  // 71
    std::array<float, 9> slipTorqueIndexGear6;  // 72
    std::array<float, 9> slipTorqueBreakpointsGear7;  // 73
    std::array<float, 9> slipTorqueIndexGear7;  // 74
    std::array<float, 9> slipTorqueBreakpointsGear8;  // 75
    std::array<float, 9> slipTorqueIndexGear8;  // 76
    std::array<float, 9> slipTorqueBreakpointsGear9;  // 77
    std::array<float, 9> slipTorqueIndexGear9;  // 78
    // Synchronous speed divided by target engine speed. It passes 1 when the slip target is
    // negative: 2000 / 1950 is about 1.026.
    std::array<float, 21> capacitySpeedRatioBreakpoints;  // 79
    // Torque per (1000 rpm) squared: a factor of 40 at 2000 rpm gives 40 * 4000000 / 1000000 =
    // 160.
    std::array<float, 21> capacityFactor;  // 80
    std::array<float, 21> speedRatioBreakpoints;  // 81
    std::array<float, 21> torqueRatio;  // 82
    // Here the gear slot runs fastest, unlike in the matrices: point 2 of slot 3 is element 12 * 2
    // + 3 = 27. One gear's eight points are therefore not adjacent and cannot be passed on as a
    // plain pointer into this array.
    std::array<float, 96> gearTorqueBreakpoints;  // 83
    std::array<float, 96> gearTorqueCurve;  // 84
    std::array<float, 8> tempCurveBBreakpoints;  // 85
    std::array<float, 8> tempCurveB;  // 86
    std::array<float, 8> tempCurveABreakpoints;  // 87
    std::array<float, 8> tempCurveA;  // 88
    // Looked up with actual slip minus target slip, so a positive error means the engine runs
    // faster than intended.
    std::array<float, 5> slipErrorBreakpoints;  // 89
    std::array<float, 5> slipCorrection;  // 90
    std::array<float, 5> reductionWindowBreakpoints12;  // 91
    std::array<float, 5> reductionWindow12;  // 92
    std::array<float, 5> reductionWindowBreakpoints23;  // 93
    std::array<float, 5> reductionWindow23;  // 94
    std::array<float, 5> reductionWindowBreakpoints34;  // 95
    std::array<float, 5> reductionWindow34;  // 96
    std::array<float, 5> reductionWindowBreakpoints45;  // 97
    std::array<float, 5> reductionWindow45;  // 98
    std::array<float, 5> reductionWindowBreakpoints56;  // 99
    std::array<float, 5> reductionWindow56;  // 100
    std::array<float, 5> reductionWindowBreakpoints67;  // 101
    std::array<float, 5> reductionWindow67;  // 102
    std::array<float, 5> reductionWindowBreakpoints78;  // 103
    std::array<float, 5> reductionWindow78;  // 104
    std::array<float, 5> reductionWindowBreakpoints89;  // 105
    std::array<float, 5> reductionWindow89;  // 106
    std::array<float, 5> reductionWindowBreakpointsOther;  // 107
    std::array<float, 5> reductionWindowOther;  // 108
    std::array<float, 5> durationBreakpointsUnloadedDown;  // 109
    std::array<float, 5> durationUnloadedDown;  // 110
    std::array<float, 5> durationBreakpointsLoadedDown;  // 111
    std::array<float, 5> durationLoadedDown;  // 112
    std::array<float, 5> durationBreakpointsUpshift;  // 113
    std::array<float, 5> durationUpshift;  // 114
    // Pedal and speed arrays of a line match point by point. They have the same type, so the
    // compiler does not notice a line built from two arrays that do not belong together.
    std::array<float, 10> upLine2Pedal;  // 115
    std::array<float, 10> upLine2Speed;  // 116
    std::array<float, 10> downLine2Pedal;  // 117
    std::array<float, 10> downLine2Speed;  // 118
    std::array<float, 10> upLine3Pedal;  // 119
    std::array<float, 10> upLine3Speed;  // 120
    std::array<float, 10> downLine3Pedal;  // 121
    std::array<float, 10> downLine3Speed;  // 122
    std::array<float, 10> upLine4Pedal;  // 123
    std::array<float, 10> upLine4Speed;  // 124
    std::array<float, 10> downLine4Pedal;  // 125
    std::array<float, 10> downLine4Speed;  // 126
    std::array<float, 10> upLine5Pedal;  // 127
    std::array<float, 10> upLine5Speed;  // 128
    std::array<float, 10> downLine5Pedal;  // 129
    std::array<float, 10> downLine5Speed;  // 130
    std::array<float, 10> upLine6Pedal;  // 131
    std::array<float, 10> upLine6Speed;  // 132
    std::array<float, 10> downLine6Pedal;  // 133
    std::array<float, 10> downLine6Speed;  // 134
    std::array<float, 10> upLine7Pedal;  // 135
    std::array<float, 10> upLine7Speed;  // 136
    std::array<float, 10> downLine7Pedal;  // 137
    std::array<float, 10> downLine7Speed;  // 138
    std::array<float, 10> upLine8Pedal;  // 139
    std::array<float, 10> upLine8Speed;  // 140
    std::array<float, 10> downLine8Pedal;  // 141
    std::array<float, 10> downLine8Speed;  // 142
    std::array<float, 10> upLine9Pedal;  // 143
    std::array<float, 10> upLine9Speed;  // 144
    std::array<float, 10> downLine9Pedal;  // 145
    std::array<float, 10> downLine9Speed;  // 146
    std::array<float, 10> upLine10Pedal;  // 147
    std::array<float, 10> upLine10Speed;  // 148
    std::array<float, 10> downLine10Pedal;  // 149
    std::array<float, 10> downLine10Speed;  // 150
    // The number in a preselect line is the target gear, not the gear preselected: this one lets
    // the odd side pick gear 9 while 10 is the target.
    std::array<float, 10> preDownLine10Pedal;  // 151
    std::array<float, 10> preDownLine10Speed;  // 152
    std::array<float, 10> preUpLine10Pedal;  // 153
    std::array<float, 10> preUpLine10Speed;  // 154
    // With gear 1 as target there is no lower even gear, so falling below this line puts the even
    // side in 0.
    std::array<float, 10> preDownLine1Pedal;  // 155
    std::array<float, 10> preDownLine1Speed;  // 156
    std::array<float, 10> preUpLine1Pedal;  // 157
    std::array<float, 10> preUpLine1Speed;  // 158
    std::array<float, 10> preDownLine2Pedal;  // 159
    std::array<float, 10> preDownLine2Speed;  // 160
    // Tested before the down line, and the gap between both lines keeps the held gear. With target
    // 2, up line at 30 and down line at 20, the odd side takes 3 at 35 km/h, keeps it at 25 and
    // drops to 1 at 18.
    std::array<float, 10> preUpLine2Pedal;  // 161
    std::array<float, 10> preUpLine2Speed;  // 162
    std::array<float, 10> preDownLine3Pedal;  // 163
    std::array<float, 10> preDownLine3Speed;  // 164
    std::array<float, 10> preUpLine3Pedal;  // 165
    std::array<float, 10> preUpLine3Speed;  // 166
    std::array<float, 10> preDownLine4Pedal;  // 167
    std::array<float, 10> preDownLine4Speed;  // 168
    std::array<float, 10> preUpLine4Pedal;  // 169
    std::array<float, 10> preUpLine4Speed;  // 170
    std::array<float, 10> preDownLine5Pedal;  // 171
    std::array<float, 10> preDownLine5Speed;  // 172
    std::array<float, 10> preUpLine5Pedal;  // 173
    std::array<float, 10> preUpLine5Speed;  // 174
    std::array<float, 10> preDownLine6Pedal;  // 175
    std::array<float, 10> preDownLine6Speed;  // 176
    std::array<float, 10> preUpLine6Pedal;  // 177
    std::array<float, 10> preUpLine6Speed;  // 178
    std::array<float, 10> preDownLine7Pedal;  // 179
    std::array<float, 10> preDownLine7Speed;  // 180
    std::array<float, 10> preUpLine7Pedal;  // 181
    std::array<float, 10> preUpLine7Speed;  // 182
    std::array<float, 10> preDownLine8Pedal;  // 183
    std::array<float, 10> preDownLine8Speed;  // 184
    std::array<float, 10> preUpLine8Pedal;  // 185
    std::array<float, 10> preUpLine8Speed;  // 186
    std::array<float, 10> preDownLine9Pedal;  // 187
    std::array<float, 10> preDownLine9Speed;  // 188
    std::array<float, 10> preUpLine9Pedal;  // 189
    std::array<float, 10> preUpLine9Speed;  // 190
    std::array<float, 30> tempSpeedMap;  // 191
    std::array<float, 81> slipMapGear1;  // 192
    std::array<float, 81> slipMapDefault;  // 193
    std::array<float, 81> slipMapGear2;  // 194
    std::array<float, 81> slipMapGear3;  // 195
    std::array<float, 81> slipMapGear4;  // 196
    std::array<float, 81> slipMapGear5;  // 197
    std::array<float, 81> slipMapGear6;  // 198
    std::array<float, 81> slipMapGear7;  // 199
    std::array<float, 81> slipMapGear8;  // 200
    std::array<float, 81> slipMapGear9;  // 201
    // Outside reverse, a pedal below it reloads the hold timer in every step, so the off side
    // keeps its gear; from this value up the timer can run out.
    int16_t preselectPedalThreshold;  // 202
    int16_t maxDownshiftSpan;  // 203
    int16_t minTorqueBasis;  // 204
    int16_t maxShiftTime;  // 205
    int16_t minShiftTime;  // 206
    int16_t clutchPhaseDurationOther;  // 207
    int16_t clutchPhaseDurationFromNeutral;  // 208
    int16_t clutchPhaseDurationToReverse;  // 209
    int16_t clutchPhaseDurationLoadedDown;  // 210
    int16_t clutchPhaseDurationUpshift;  // 211
    int16_t directGear;  // 212
    // In ms, by target gear slot 0 to 10. A target above 10 would read past the end, so the index
    // is capped at 10, and reverse returns 0 before the read.
    std::array<int16_t, 11> preselectHoldTime;  // 213
    int16_t shiftTypeUnloadedDown;  // 214
    int16_t shiftTypeFromNeutral;  // 215
    int16_t shiftTypeToReverse;  // 216
    int16_t shiftTypeLoadedDown;  // 217
    // The preselect hold timer treats the shift flag as set only when its byte equals this one;
    // comparing as bool would lose the difference between nonzero bytes.
    bool onValue;  // 218
};

enum class CalType : std::uint8_t { Double, Single, Int16, Boolean };

// Describes where an entry lies in TcuCalibration, so values can be copied by index without naming
// the member.
struct CalibrationEntryInfo {
    const char* name;
    CalType type;
    std::uint16_t rows;  // a vector of n is n x 1, a scalar 1 x 1
    std::uint16_t cols;
    // Depends on the struct layout: inserting or reordering members can move it even when the
    // index stays.
    std::size_t offset;  // in TcuCalibration
    // Covers the whole entry, not one element: nine singles are 36 bytes, preselectHoldTime is 11
    // * 2 = 22.
    std::size_t byteSize;
};

// The values compiled into the unit.
extern const TcuCalibration kCompiledCalibration;

std::span<const CalibrationEntryInfo, kCalibrationEntryCount> calibrationEntries();

// Asks a source for the current value of each entry, in index order. The source answers false to stop
// the fetch (that entry and all later ones keep their values); on true it may point data at a value of
// byteSize bytes, which replaces the entry when the size is the entry's size.
struct CalibrationSource {
    bool (*fetch)(void* context, int index, const void** data, std::uint64_t* byteSize);
    void* context;
};
// Updates the calibration entry by entry, so a stop halfway leaves a mix: false at index 5 keeps
// the fetched values of 0 to 4 and the old ones of 5 to 218. Entries that belong together, such as
// breakpoints and their curve, can then disagree.
void processParameters(const CalibrationSource& source, TcuCalibration& calibration);

}  // namespace tcu
