// The calibration as compiled into the unit, checked entry by entry against an independent
// transcription (element type, shape, byte size and a 64-bit FNV-1a checksum of the little-endian bytes),
// and the fetch that refreshes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tcu_calibration.h"

namespace {

using namespace tcu;

struct ExpectedEntry {
    int index;
    const char* name;
    CalType type;
    int rows;
    int cols;
    std::size_t byteSize;
    std::uint64_t checksum;
};

// clang-format off
const ExpectedEntry kExpected[kCalibrationEntryCount] = {
    {0, "gearActuatorTable", CalType::Double, 12, 11, 1056, 0xfcf0584c76a398c5u},
    {1, "openPedalThreshold", CalType::Single, 1, 1, 4, 0x4d25b67f9dce80b5u},
    {2, "pedalOnThreshold", CalType::Single, 1, 1, 4, 0x4cb8757f9d714062u},
    {3, "pedalHysteresis", CalType::Single, 1, 1, 4, 0x4b05767f9bffad95u},
    {4, "vehicleMass", CalType::Single, 1, 1, 4, 0x571a507c3d0358eeu},
    {5, "ratioScale", CalType::Single, 1, 1, 4, 0x4b72477f9c5c2f98u},
    {6, "actuatorRateDown", CalType::Single, 1, 1, 4, 0x4c016e7f9cd62a23u},
    {7, "actuatorEngagedCommand", CalType::Single, 1, 1, 4, 0x4a7d847f9b8c2bc7u},
    {8, "actuatorRateUp", CalType::Single, 1, 1, 4, 0x4c016e7f9cd62a23u},
    {9, "shiftInertia", CalType::Single, 1, 1, 4, 0x863d6adce3b1a68au},
    {10, "engineInertia", CalType::Single, 1, 1, 4, 0x848a6adce240120au},
    {11, "upshiftReductionFactor", CalType::Single, 1, 1, 4, 0x863d6bdce3b1a83du},
    {12, "syncBandOther", CalType::Single, 1, 1, 4, 0x4a62557f9b751432u},
    {13, "syncBandFromNeutral", CalType::Single, 1, 1, 4, 0x4a62557f9b751432u},
    {14, "syncBandLoadedDown", CalType::Single, 1, 1, 4, 0x4a62557f9b751432u},
    {15, "syncBandUpshift", CalType::Single, 1, 1, 4, 0x4a62557f9b751432u},
    {16, "actuatorSpeedTolerance", CalType::Single, 1, 1, 4, 0x4cb8757f9d714062u},
    {17, "wheelRadius", CalType::Single, 1, 1, 4, 0x83d06f2ce92a4bcfu},
    {18, "minimumClutchTorque", CalType::Single, 1, 1, 4, 0x4c4bb67f9d14dcf5u},
    {19, "closedClutchTorqueMargin", CalType::Single, 1, 1, 4, 0x4cb8757f9d714062u},
    {20, "minOncomingTorque", CalType::Single, 1, 1, 4, 0x4cb8757f9d714062u},
    {21, "loadedDownshiftTorque", CalType::Single, 1, 1, 4, 0x4c30847f9cfdc047u},
    {22, "torqueOnThreshold", CalType::Single, 1, 1, 4, 0x4b05757f9bffabe2u},
    {23, "torqueHysteresis", CalType::Single, 1, 1, 4, 0x4b05767f9bffad95u},
    {24, "fromNeutralShiftTorque", CalType::Single, 1, 1, 4, 0x4d25767f9dce13f5u},
    {25, "toReverseShiftTorque", CalType::Single, 1, 1, 4, 0x4d25767f9dce13f5u},
    {26, "syncCheckDelay", CalType::Single, 1, 1, 4, 0x4ba24b7f9c855a26u},
    {27, "shiftEndDelay", CalType::Single, 1, 1, 4, 0x4a62557f9b751432u},
    {28, "downshiftDelay", CalType::Single, 1, 1, 4, 0x4d554b7f9df6eea6u},
    {29, "openVehicleSpeed", CalType::Single, 1, 1, 4, 0x4d25767f9dce13f5u},
    {30, "stepPeriodMs", CalType::Single, 1, 1, 4, 0x4cb8757f9d714062u},
    {31, "clutchTorqueFactors", CalType::Single, 12, 11, 528, 0xd63a822bd29374a5u},
    {32, "gearFactors", CalType::Single, 12, 1, 48, 0xf427cea02e8ee29cu},
    {33, "gearRatios", CalType::Single, 12, 1, 48, 0x17dbf220fd6c5111u},
    {34, "piValue", CalType::Single, 1, 1, 4, 0x52120e8860b22dd9u},
    {35, "engineSpeedBreakpoints", CalType::Single, 6, 1, 24, 0x7c4f5e6dfc22b613u},
    {36, "engineSpeedIndex", CalType::Single, 6, 1, 24, 0xae84d8b16310b1a8u},
    {37, "slipSpeedBreakpointsDefault", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {38, "slipSpeedIndexDefault", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {39, "slipSpeedBreakpointsGear1", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {40, "slipSpeedIndexGear1", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {41, "slipSpeedBreakpointsGear2", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {42, "slipSpeedIndexGear2", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {43, "slipSpeedBreakpointsGear3", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {44, "slipSpeedIndexGear3", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {45, "slipSpeedBreakpointsGear4", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {46, "slipSpeedIndexGear4", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {47, "slipSpeedBreakpointsGear5", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {48, "slipSpeedIndexGear5", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {49, "slipSpeedBreakpointsGear6", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {50, "slipSpeedIndexGear6", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {51, "slipSpeedBreakpointsGear7", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {52, "slipSpeedIndexGear7", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {53, "slipSpeedBreakpointsGear8", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {54, "slipSpeedIndexGear8", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {55, "slipSpeedBreakpointsGear9", CalType::Single, 9, 1, 36, 0x236007ffbb5fffa1u},
    {56, "slipSpeedIndexGear9", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {57, "temperatureBreakpoints", CalType::Single, 5, 1, 20, 0xca3b504d430d119du},
    {58, "temperatureIndex", CalType::Single, 5, 1, 20, 0x1a89eb0811ab7548u},
    {59, "slipTorqueBreakpointsDefault", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {60, "slipTorqueIndexDefault", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {61, "slipTorqueBreakpointsGear1", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {62, "slipTorqueIndexGear1", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {63, "slipTorqueBreakpointsGear2", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {64, "slipTorqueIndexGear2", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {65, "slipTorqueBreakpointsGear3", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {66, "slipTorqueIndexGear3", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {67, "slipTorqueBreakpointsGear4", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {68, "slipTorqueIndexGear4", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {69, "slipTorqueBreakpointsGear5", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {70, "slipTorqueIndexGear5", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {71, "slipTorqueBreakpointsGear6", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {72, "slipTorqueIndexGear6", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {73, "slipTorqueBreakpointsGear7", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {74, "slipTorqueIndexGear7", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {75, "slipTorqueBreakpointsGear8", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {76, "slipTorqueIndexGear8", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {77, "slipTorqueBreakpointsGear9", CalType::Single, 9, 1, 36, 0xb0a7610d414cf9d9u},
    {78, "slipTorqueIndexGear9", CalType::Single, 9, 1, 36, 0x02d4fc3ca80d157bu},
    {79, "capacitySpeedRatioBreakpoints", CalType::Single, 21, 1, 84, 0x74388ec52cbd686au},
    {80, "capacityFactor", CalType::Single, 21, 1, 84, 0x6975f1271857fe35u},
    {81, "speedRatioBreakpoints", CalType::Single, 21, 1, 84, 0x74388ec52cbd686au},
    {82, "torqueRatio", CalType::Single, 21, 1, 84, 0x8b6f4761089d3b78u},
    {83, "gearTorqueBreakpoints", CalType::Single, 8, 12, 384, 0x5b337824357fa9adu},
    {84, "gearTorqueCurve", CalType::Single, 8, 12, 384, 0x26630d1b16828255u},
    {85, "tempCurveBBreakpoints", CalType::Single, 8, 1, 32, 0x10cd3c37e2bbd465u},
    {86, "tempCurveB", CalType::Single, 8, 1, 32, 0xcc5e739039a3d953u},
    {87, "tempCurveABreakpoints", CalType::Single, 8, 1, 32, 0x10cd3c37e2bbd465u},
    {88, "tempCurveA", CalType::Single, 8, 1, 32, 0xeb6ecb546fdaf38du},
    {89, "slipErrorBreakpoints", CalType::Single, 5, 1, 20, 0x57e213ec4ca35a41u},
    {90, "slipCorrection", CalType::Single, 5, 1, 20, 0x8998ec9725ade1c5u},
    {91, "reductionWindowBreakpoints12", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {92, "reductionWindow12", CalType::Single, 5, 1, 20, 0xcca38f36c76ae434u},
    {93, "reductionWindowBreakpoints23", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {94, "reductionWindow23", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {95, "reductionWindowBreakpoints34", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {96, "reductionWindow34", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {97, "reductionWindowBreakpoints45", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {98, "reductionWindow45", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {99, "reductionWindowBreakpoints56", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {100, "reductionWindow56", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {101, "reductionWindowBreakpoints67", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {102, "reductionWindow67", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {103, "reductionWindowBreakpoints78", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {104, "reductionWindow78", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {105, "reductionWindowBreakpoints89", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {106, "reductionWindow89", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {107, "reductionWindowBreakpointsOther", CalType::Single, 5, 1, 20, 0xf1eaefd229fd8d16u},
    {108, "reductionWindowOther", CalType::Single, 5, 1, 20, 0x08342560df390427u},
    {109, "durationBreakpointsUnloadedDown", CalType::Single, 5, 1, 20, 0x60c08b99e03852e4u},
    {110, "durationUnloadedDown", CalType::Single, 5, 1, 20, 0x21fa81e20bae88b4u},
    {111, "durationBreakpointsLoadedDown", CalType::Single, 5, 1, 20, 0x60c08b99e03852e4u},
    {112, "durationLoadedDown", CalType::Single, 5, 1, 20, 0xbaa3795c5d69891eu},
    {113, "durationBreakpointsUpshift", CalType::Single, 5, 1, 20, 0x60c08b99e03852e4u},
    {114, "durationUpshift", CalType::Single, 5, 1, 20, 0xbd855242bf7c419au},
    {115, "upLine2Pedal", CalType::Single, 10, 1, 40, 0x1f6216d92aedf8ecu},
    {116, "upLine2Speed", CalType::Single, 10, 1, 40, 0x23451baf3b2e2495u},
    {117, "downLine2Pedal", CalType::Single, 10, 1, 40, 0xb71f902e20fc13a3u},
    {118, "downLine2Speed", CalType::Single, 10, 1, 40, 0x5d04516eab9ab465u},
    {119, "upLine3Pedal", CalType::Single, 10, 1, 40, 0x35bb757124caeeceu},
    {120, "upLine3Speed", CalType::Single, 10, 1, 40, 0x96a6e40310cde496u},
    {121, "downLine3Pedal", CalType::Single, 10, 1, 40, 0xd40ec9803901998eu},
    {122, "downLine3Speed", CalType::Single, 10, 1, 40, 0x79fe50dca1f2d48du},
    {123, "upLine4Pedal", CalType::Single, 10, 1, 40, 0x0995d48177367710u},
    {124, "upLine4Speed", CalType::Single, 10, 1, 40, 0xbe769add43acbe53u},
    {125, "downLine4Pedal", CalType::Single, 10, 1, 40, 0xd40ec9803901998eu},
    {126, "downLine4Speed", CalType::Single, 10, 1, 40, 0xbd9324314acbe991u},
    {127, "upLine5Pedal", CalType::Single, 10, 1, 40, 0x114b2b660b74a6a3u},
    {128, "upLine5Speed", CalType::Single, 10, 1, 40, 0x49f9bcc893647071u},
    {129, "downLine5Pedal", CalType::Single, 10, 1, 40, 0x2002d78a0797ea90u},
    {130, "downLine5Speed", CalType::Single, 10, 1, 40, 0xde64e43a06211f1du},
    {131, "upLine6Pedal", CalType::Single, 10, 1, 40, 0x364b3b7e7dccc698u},
    {132, "upLine6Speed", CalType::Single, 10, 1, 40, 0x2e84a6a59bbb5de4u},
    {133, "downLine6Pedal", CalType::Single, 10, 1, 40, 0x2002d78a0797ea90u},
    {134, "downLine6Speed", CalType::Single, 10, 1, 40, 0x847279ebb8bc65d6u},
    {135, "upLine7Pedal", CalType::Single, 10, 1, 40, 0x61b34435d243df65u},
    {136, "upLine7Speed", CalType::Single, 10, 1, 40, 0xb5c5a1c1a051c609u},
    {137, "downLine7Pedal", CalType::Single, 10, 1, 40, 0x6c47c2cff122a34fu},
    {138, "downLine7Speed", CalType::Single, 10, 1, 40, 0x9cdf8802afc63fa1u},
    {139, "upLine8Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {140, "upLine8Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {141, "downLine8Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {142, "downLine8Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {143, "upLine9Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {144, "upLine9Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {145, "downLine9Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {146, "downLine9Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {147, "upLine10Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {148, "upLine10Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {149, "downLine10Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {150, "downLine10Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {151, "preDownLine10Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {152, "preDownLine10Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {153, "preUpLine10Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {154, "preUpLine10Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {155, "preDownLine1Pedal", CalType::Single, 10, 1, 40, 0xe9a723544cc9c1dau},
    {156, "preDownLine1Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {157, "preUpLine1Pedal", CalType::Single, 10, 1, 40, 0xe9a723544cc9c1dau},
    {158, "preUpLine1Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {159, "preDownLine2Pedal", CalType::Single, 10, 1, 40, 0xd40ec9803901998eu},
    {160, "preDownLine2Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {161, "preUpLine2Pedal", CalType::Single, 10, 1, 40, 0x1f6216d92aedf8ecu},
    {162, "preUpLine2Speed", CalType::Single, 10, 1, 40, 0xdb2fd8317af8a6f5u},
    {163, "preDownLine3Pedal", CalType::Single, 10, 1, 40, 0xd40ec9803901998eu},
    {164, "preDownLine3Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {165, "preUpLine3Pedal", CalType::Single, 10, 1, 40, 0x0419ba08229ce975u},
    {166, "preUpLine3Speed", CalType::Single, 10, 1, 40, 0xdb2fd8317af8a6f5u},
    {167, "preDownLine4Pedal", CalType::Single, 10, 1, 40, 0x2002d78a0797ea90u},
    {168, "preDownLine4Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {169, "preUpLine4Pedal", CalType::Single, 10, 1, 40, 0x0995d48177367710u},
    {170, "preUpLine4Speed", CalType::Single, 10, 1, 40, 0xdb2fd8317af8a6f5u},
    {171, "preDownLine5Pedal", CalType::Single, 10, 1, 40, 0x2002d78a0797ea90u},
    {172, "preDownLine5Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {173, "preUpLine5Pedal", CalType::Single, 10, 1, 40, 0x8f71ead58a0e7820u},
    {174, "preUpLine5Speed", CalType::Single, 10, 1, 40, 0xdb2fd8317af8a6f5u},
    {175, "preDownLine6Pedal", CalType::Single, 10, 1, 40, 0x6c47c2cff122a34fu},
    {176, "preDownLine6Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {177, "preUpLine6Pedal", CalType::Single, 10, 1, 40, 0x3a68f138fd32387au},
    {178, "preUpLine6Speed", CalType::Single, 10, 1, 40, 0xdb2fd8317af8a6f5u},
    {179, "preDownLine7Pedal", CalType::Single, 10, 1, 40, 0x61b34435d243df65u},
    {180, "preDownLine7Speed", CalType::Single, 10, 1, 40, 0x40d69e0cf0f65c45u},
    {181, "preUpLine7Pedal", CalType::Single, 10, 1, 40, 0x61b34435d243df65u},
    {182, "preUpLine7Speed", CalType::Single, 10, 1, 40, 0xdb2fd8317af8a6f5u},
    {183, "preDownLine8Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {184, "preDownLine8Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {185, "preUpLine8Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {186, "preUpLine8Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {187, "preDownLine9Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {188, "preDownLine9Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {189, "preUpLine9Pedal", CalType::Single, 10, 1, 40, 0x420d19ab6a4855c4u},
    {190, "preUpLine9Speed", CalType::Single, 10, 1, 40, 0x54b8d76186b1ac31u},
    {191, "tempSpeedMap", CalType::Single, 5, 6, 120, 0xde9fa0da6fc22a85u},
    {192, "slipMapGear1", CalType::Single, 9, 9, 324, 0xe25f064b225205ddu},
    {193, "slipMapDefault", CalType::Single, 9, 9, 324, 0x1fa293e2c6269cf5u},
    {194, "slipMapGear2", CalType::Single, 9, 9, 324, 0x99ecae78bbf9a4a8u},
    {195, "slipMapGear3", CalType::Single, 9, 9, 324, 0xd1b71c440524d425u},
    {196, "slipMapGear4", CalType::Single, 9, 9, 324, 0x628f4bdea864d585u},
    {197, "slipMapGear5", CalType::Single, 9, 9, 324, 0x4da08b6332dc3202u},
    {198, "slipMapGear6", CalType::Single, 9, 9, 324, 0xb473ec10f2fe22fdu},
    {199, "slipMapGear7", CalType::Single, 9, 9, 324, 0x5a18ebda1524e59du},
    {200, "slipMapGear8", CalType::Single, 9, 9, 324, 0xe25f064b225205ddu},
    {201, "slipMapGear9", CalType::Single, 9, 9, 324, 0x1fa293e2c6269cf5u},
    {202, "preselectPedalThreshold", CalType::Int16, 1, 1, 2, 0x085b5007b50e15d9u},
    {203, "maxDownshiftSpan", CalType::Int16, 1, 1, 2, 0x0835ee07b4ee5316u},
    {204, "minTorqueBasis", CalType::Int16, 1, 1, 2, 0x087d4c07b52af573u},
    {205, "maxShiftTime", CalType::Int16, 1, 1, 2, 0x0af56107b743f558u},
    {206, "minShiftTime", CalType::Int16, 1, 1, 2, 0x0891b007b53c4869u},
    {207, "clutchPhaseDurationOther", CalType::Int16, 1, 1, 2, 0x0802f407b4c303afu},
    {208, "clutchPhaseDurationFromNeutral", CalType::Int16, 1, 1, 2, 0x07d35f07b49a95beu},
    {209, "clutchPhaseDurationToReverse", CalType::Int16, 1, 1, 2, 0x07d35f07b49a95beu},
    {210, "clutchPhaseDurationLoadedDown", CalType::Int16, 1, 1, 2, 0x0a151c07b68570abu},
    {211, "clutchPhaseDurationUpshift", CalType::Int16, 1, 1, 2, 0x0a151c07b68570abu},
    {212, "directGear", CalType::Int16, 1, 1, 2, 0x08328807b4eb6fedu},
    {213, "preselectHoldTime", CalType::Int16, 11, 1, 22, 0x87cc4bcdc4c0eadeu},
    {214, "shiftTypeUnloadedDown", CalType::Int16, 1, 1, 2, 0x08395407b4f1363fu},
    {215, "shiftTypeFromNeutral", CalType::Int16, 1, 1, 2, 0x0824f007b4dfe349u},
    {216, "shiftTypeToReverse", CalType::Int16, 1, 1, 2, 0x08218a07b4dd0020u},
    {217, "shiftTypeLoadedDown", CalType::Int16, 1, 1, 2, 0x0835ee07b4ee5316u},
    {218, "onValue", CalType::Boolean, 1, 1, 1, 0xaf63bc4c8601b62cu},
};
// clang-format on

std::uint64_t fnv1a(const unsigned char* bytes, std::size_t count) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3u;
    return hash;
}

const unsigned char* entryBytes(const TcuCalibration& values, const CalibrationEntryInfo& entry) {
    return reinterpret_cast<const unsigned char*>(&values) + entry.offset;
}

std::size_t elementWidth(CalType type) {
    switch (type) {
    case CalType::Double: return 8;
    case CalType::Single: return 4;
    case CalType::Int16: return 2;
    case CalType::Boolean: return 1;
    }
    return 0;
}

CalType typeByIndex(int index) {
    if (index == 0) return CalType::Double;
    if (index <= 201) return CalType::Single;
    if (index <= 217) return CalType::Int16;
    return CalType::Boolean;
}

TEST(TcuCalibration, EveryEntryMatchesItsTranscription) {
    const auto entries = calibrationEntries();
    ASSERT_EQ(entries.size(), 219u);
    std::size_t totalBytes = 0;
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        const CalibrationEntryInfo& entry = entries[static_cast<std::size_t>(i)];
        const ExpectedEntry& expected = kExpected[i];
        SCOPED_TRACE(std::to_string(i) + " " + expected.name);
        ASSERT_EQ(expected.index, i);
        EXPECT_STREQ(entry.name, expected.name);
        EXPECT_EQ(entry.type, expected.type);
        EXPECT_EQ(entry.type, typeByIndex(i));
        EXPECT_EQ(entry.rows, expected.rows);
        EXPECT_EQ(entry.cols, expected.cols);
        EXPECT_EQ(entry.byteSize, expected.byteSize);
        EXPECT_EQ(entry.byteSize, static_cast<std::size_t>(entry.rows) * entry.cols * elementWidth(entry.type));
        EXPECT_EQ(fnv1a(entryBytes(kCompiledCalibration, entry), entry.byteSize), expected.checksum);
        totalBytes += entry.byteSize;
    }
    // 132 doubles; singles: 31 scalars, 76 x 10, 2 x 12, 132, 4 x 21, 28 x 5, 30, 2 x 6, 4 x 8, 2 x 96, 40 x 9,
    // 10 x 81; int16: 15 scalars and 11; one boolean.
    const std::size_t singles = 31 + 76 * 10 + 2 * 12 + 132 + 4 * 21 + 28 * 5 + 30 + 2 * 6 + 4 * 8 + 2 * 96 + 40 * 9 + 10 * 81;
    EXPECT_EQ(totalBytes, 8u * 132u + 4u * singles + 2u * 26u + 1u);
}

TEST(TcuCalibration, SpotValues) {
    const TcuCalibration& c = kCompiledCalibration;
    EXPECT_EQ(c.gearActuatorTable[11 * 11 + 10], 1.0);
    EXPECT_EQ(c.gearActuatorTable[11 * 7 + 7], 1.0);
    EXPECT_EQ(c.gearActuatorTable[11 * 7 + 6], 0.0);
    EXPECT_EQ(c.clutchTorqueFactors[11 * 5 + 1], 1.0f);
    EXPECT_EQ(c.clutchTorqueFactors[11 * 5 + 2], 0.0f);
    EXPECT_EQ(c.gearRatios[11], -12.806557f);
    EXPECT_EQ(c.gearRatios[1], 15.942857f);
    EXPECT_EQ(c.piValue, 3.141592f);
    EXPECT_NE(c.piValue, 3.1415927f);
    EXPECT_EQ(c.wheelRadius, 0.31f);
    EXPECT_EQ(c.gearTorqueCurve[12 * 7 + 3], 2663.92f);
    EXPECT_EQ(c.gearTorqueBreakpoints[12 * 3 + 11], 150.0f);
    EXPECT_EQ(c.slipMapGear1[8 + 9 * 5], 1891.14f);
    EXPECT_EQ(c.slipMapGear1[8 + 9 * 4], 189.14f);
    EXPECT_EQ(c.slipMapGear1[5 + 9 * 0], 847.285f);
    EXPECT_EQ(c.slipMapGear2[6 + 9 * 6], 90.0f);
    EXPECT_EQ(c.slipMapGear2[6 + 9 * 3], 294.57f);
    EXPECT_EQ(c.slipMapGear7[3 + 9 * 8], -16.0f);
    EXPECT_EQ(c.upLine5Pedal[1], 1.9f);
    EXPECT_EQ(c.preUpLine3Pedal[0], 10.0f);
    EXPECT_EQ(c.preselectHoldTime[7], 700);
    EXPECT_EQ(c.preselectHoldTime[10], 100);
    EXPECT_EQ(c.shiftTypeLoadedDown, 3);
    EXPECT_EQ(c.maxShiftTime, 2000);
    EXPECT_TRUE(c.onValue);

    const int allZero[] = {24, 25, 29, 80, 156, 158, 160, 164, 168, 172, 176, 180, 191, 193, 201, 212};
    for (int index : allZero) {
        const CalibrationEntryInfo& entry = calibrationEntries()[static_cast<std::size_t>(index)];
        const std::vector<unsigned char> zeros(entry.byteSize, 0);
        EXPECT_EQ(std::memcmp(entryBytes(kCompiledCalibration, entry), zeros.data(), entry.byteSize), 0) << index;
    }
}

// A host copy of the calibration: one buffer per entry, answered by index.
struct FakeHost {
    std::vector<std::vector<unsigned char>> values;
    std::vector<bool> deliver;
    int refuseFrom = kCalibrationEntryCount;
    int sizeOffset = 0;  // added to every stated size

    static bool fetch(void* context, int index, const void** data, std::uint64_t* byteSize) {
        auto* host = static_cast<FakeHost*>(context);
        if (index >= host->refuseFrom) return false;
        if (host->deliver[static_cast<std::size_t>(index)]) {
            const auto& value = host->values[static_cast<std::size_t>(index)];
            *data = value.data();
            *byteSize = value.size() + static_cast<std::uint64_t>(static_cast<std::int64_t>(host->sizeOffset));
        }
        return true;
    }
};

// Every byte of every entry different from the compiled one (booleans: 0).
FakeHost changedHost() {
    FakeHost host;
    for (const CalibrationEntryInfo& entry : calibrationEntries()) {
        std::vector<unsigned char> value(entryBytes(kCompiledCalibration, entry), entryBytes(kCompiledCalibration, entry) + entry.byteSize);
        for (unsigned char& byte : value) byte = static_cast<unsigned char>(byte ^ 0x5A);
        if (entry.type == CalType::Boolean) value = {0};
        host.values.push_back(value);
    }
    host.deliver.assign(kCalibrationEntryCount, true);
    return host;
}

void restoreCompiled() {
    FakeHost host;
    for (const CalibrationEntryInfo& entry : calibrationEntries())
        host.values.emplace_back(entryBytes(kCompiledCalibration, entry), entryBytes(kCompiledCalibration, entry) + entry.byteSize);
    host.deliver.assign(kCalibrationEntryCount, true);
    processParameters({FakeHost::fetch, &host});
    ASSERT_EQ(std::memcmp(&calibration(), &kCompiledCalibration, sizeof(TcuCalibration)), 0);
}

bool entryEquals(const CalibrationEntryInfo& entry, const unsigned char* bytes) {
    return std::memcmp(entryBytes(calibration(), entry), bytes, entry.byteSize) == 0;
}

class TcuCalibrationFetch : public ::testing::Test {
protected:
    void TearDown() override { restoreCompiled(); }
};

TEST_F(TcuCalibrationFetch, RefusalKeepsTheRestFromThatIndexOn) {
    FakeHost host = changedHost();
    host.refuseFrom = 100;
    processParameters({FakeHost::fetch, &host});
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        const CalibrationEntryInfo& entry = calibrationEntries()[static_cast<std::size_t>(i)];
        const unsigned char* expected = i < 100 ? host.values[static_cast<std::size_t>(i)].data() : entryBytes(kCompiledCalibration, entry);
        EXPECT_TRUE(entryEquals(entry, expected)) << i;
    }
}

TEST_F(TcuCalibrationFetch, NullValuesAndWrongSizesKeepTheCurrentValues) {
    FakeHost host = changedHost();
    host.deliver.assign(kCalibrationEntryCount, false);
    processParameters({FakeHost::fetch, &host});
    EXPECT_EQ(std::memcmp(&calibration(), &kCompiledCalibration, sizeof(TcuCalibration)), 0);
    host.deliver.assign(kCalibrationEntryCount, true);
    for (int offset : {-1, 1}) {
        host.sizeOffset = offset;
        processParameters({FakeHost::fetch, &host});
        EXPECT_EQ(std::memcmp(&calibration(), &kCompiledCalibration, sizeof(TcuCalibration)), 0) << offset;
    }
}

TEST_F(TcuCalibrationFetch, SecondFetchWinsAndBooleanTakesOneByte) {
    FakeHost first = changedHost();
    processParameters({FakeHost::fetch, &first});
    FakeHost second = changedHost();
    second.deliver.assign(kCalibrationEntryCount, false);
    second.deliver[2] = true;
    second.values[2] = {0, 0, 0xA0, 0x41};  // 20.0f
    second.deliver[218] = true;
    second.values[218] = {2};
    processParameters({FakeHost::fetch, &second});
    EXPECT_EQ(calibration().pedalOnThreshold, 20.0f);
    EXPECT_TRUE(entryEquals(calibrationEntries()[3], first.values[3].data()));
    unsigned char stored = 0xFF;
    std::memcpy(&stored, &calibration().onValue, 1);
    EXPECT_EQ(stored, 1u);  // any nonzero byte is stored as true
}

}  // namespace
