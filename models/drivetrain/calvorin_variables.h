// Layout of Calvorin's variable vectors: the model's counts, the indices that its callbacks read and write, and
// the constant tables. The indices are part of the outside interface (value references); the model
// description, the tests and the code all take them from here.
#pragma once

#include <stdint.h>

#include <array>
#include <span>

#include "vek_model_interface.h"
#include "vek_value_reference.h"

namespace calvorin {

// Counts.
inline constexpr int32_t kStates = 22;
inline constexpr int32_t kBlockValues = 3;
inline constexpr int32_t kAuxiliaryCount = 2; // read by nothing
inline constexpr int32_t kRealOutputs = 16;
inline constexpr int32_t kIntParams = 21;
inline constexpr int32_t kRealParams = 68;
inline constexpr int32_t kStringParams = 8;
inline constexpr int32_t kParameterRows = kIntParams + kRealParams + kStringParams;
inline constexpr int32_t kIntInputs = 3;
inline constexpr int32_t kRealInputs = 8;
inline constexpr int32_t kInputRows = kIntInputs + kRealInputs;
inline constexpr int32_t kDiscreteInts = 3;
inline constexpr int32_t kIntVariables = 513;
inline constexpr int32_t kRealVariables = 1134;
inline constexpr int32_t kStringVariables = 610;
inline constexpr int32_t kZeroFunctions = 144;
inline constexpr int32_t kExternalObjects = 232;
inline constexpr int32_t kArrayVariables = 113;
inline constexpr int32_t kAsserts = 241;
inline constexpr int32_t kBlocks = 2;
inline constexpr int32_t kStateInfos = 16;
inline constexpr int32_t kFirstSavedBlockValue = 1;
inline constexpr int32_t kNoHomotopy = -1;
inline constexpr int32_t kPartitions = 1;

inline constexpr int32_t kArrayInfoWords = 3;
inline constexpr int32_t kBlockInfoWords = 8;
inline constexpr int32_t kStateInfoWords = 12;

// Real inputs, by index in the real-input vector.
enum RealInput : int32_t {
    kWInSD = 0,
    kWInDS = 1,
    kNuIn = 2,
    kTauCapIn = 3,
    kP1In = 4,
    kEopActV1 = 5,
    kEopI1 = 6,
    kEActuatorI1 = 7
};

// Integer inputs, by index in the integer-input vector.
enum IntInput : int32_t { kNGear = 0, kShift = 1, kU = 2 };

// Outputs, by index in the output vector.
enum Output : int32_t {
    kTauOutToFW = 0,
    kTauOutDS,
    kTauOutSD,
    kTauStoG,
    kTauFtoD,
    kTauGtoF,
    kTauOutEop,
    kWGtoS,
    kWFtoG,
    kWDtoF,
    kGearRatioOut,
    kQfSD,
    kQfGB,
    kQfQuorrel,
    kQfEop,
    kQfActuator
};

// States, by index in the state vector.
enum State : int32_t {
    kStrevonAdaptorSpeed = 0,
    kFinalDriveAdaptorSpeed = 1,
    kGearBoxOutputAdaptorSpeed = 2,
    kClutchRelativeSpeed = 3,
    kGearBoxInputAdaptorSpeed = 4,
    kInputSpringRelativeSpeed = 5,
    kOutputSpringRelativeSpeed = 6,
    kShaftKRelativeSpeed = 7,
    kSpringDamperDSRelativeSpeed = 8,
    kGearFilterState = 9,
    kInertiaFilterState = 10,
    kStrevonAdaptorAngle = 11,
    kSpringDamperDSRelativeAngle = 12,
    kFinalDriveAdaptorAngle = 13,
    kGearBoxInertiaAngle = 14,
    kGearBoxOutputAdaptorAngle = 15,
    kShaftKRelativeAngle = 16,
    kClutchRelativeAngle = 17,
    kClutchDissipatedEnergy = 18,
    kGearBoxInputAdaptorAngle = 19,
    kInputSpringRelativeAngle = 20,
    kOutputSpringRelativeAngle = 21
};

// Discrete integers (their pre values start from integer variables, see var::).
enum DiscreteInt : int32_t { kClutchMode = 0, kBackwardStart = 1, kForwardStart = 2 };

// Real variables.
namespace var {
// Output copies.
inline constexpr int32_t GearRatioOut = 0, QfActuator = 1, QfEop = 2, QfGB = 3, QfQuorrel = 4, QfSD = 5, tauFtoD = 6,
                         tauGtoF = 7, tauOutDS = 8, tauOutEop = 9, tauOutSD = 10, tauOutToFW = 11, tauStoG = 12,
                         wDtoF = 13, wFtoG = 14, wGtoS = 15;
// Angles of the flanges between the states, and their start values.
inline constexpr int32_t strevonInertiaAngle = 37, strevonInertiaAngleStart = 38;
inline constexpr int32_t strevonAdaptorAngleStart = 41, finalDriveAdaptorAngleStart = 70,
                         gearBoxOutputAdaptorAngleStart = 126, gearBoxInputAdaptorAngleStart = 228,
                         gearBoxInertiaAngleStart = 257;
inline constexpr int32_t inertia1Angle = 204, inertia1AngleStart = 205, inertia2Angle = 210,
                         inertia2AngleStart = 211, inputAdaptorAngle = 221, inputAdaptorAngleStart = 222;
// The clutch's dissipated energy: its lower bound and its start value.
inline constexpr int32_t clutchEnergyMinimum = 188, clutchEnergyStart = 189;
// Named variables of the drivetrain.
inline constexpr int32_t gearRatioGuarded = 108, gearBoxDriveTorque = 113, shaftKTorque = 143,
                         springDamperDSTorque = 45, clutchTorqueLimit = 172, clutchTorque = 181,
                         inputSpringTorque = 226, outputSpringTorque = 232;
inline constexpr int32_t strevonInertiaSpeed = 1095, strevonInertiaAcceleration = 1096,
                         gearBoxInputSpeed = 1100, gearBoxInertiaSpeed = 1101, gearBoxInertiaAcceleration = 1102,
                         inertia1Speed = 1106, inertia2Speed = 1107, inputAdaptorSpeed = 1108;
// Rates the continuous equations compute: the filters' state derivatives, the adaptors' accelerations and the
// rates of the gearbox input speed and of the gear ratio.
inline constexpr int32_t gearFilterRate = 1093, inertiaFilterRate = 1094, strevonAdaptorAcceleration = 1097,
                         finalDriveAdaptorAcceleration = 1098, gearBoxOutputAdaptorAcceleration = 1103,
                         inputAdaptorAcceleration = 1109, gearBoxInputAdaptorAcceleration = 1110,
                         gearBoxInputAcceleration = 1113, gearRatioRate = 1114;
// Values kept from the last accepted step for the two singular scalar equations.
inline constexpr int32_t keptGearBoxInertiaAcceleration = 1129, keptStrevonInertiaAcceleration = 1132;
// Base coefficient of the two low-pass filters and its per-filter copies.
inline constexpr int32_t filterBaseCoefficient = 1133, gearFilterCoefficient = 258, inertiaFilterCoefficient = 260;
} // namespace var

// Parameters, by index in their vectors.
namespace param {
// Real parameters; table1/table2 are 9 x 2 row by row, nu1/nu2 five points each.
inline constexpr int32_t fAdaptor = 0, nu1 = 1, tauMaxCap1 = 6, J1 = 7, wIn0 = 8, wOut0 = 9, c1 = 10, d1 = 11,
                         kDummy1 = 12, c2 = 13, d2 = 14, table1 = 15, table2 = 33, w0 = 51, nu2 = 52, f_cut1 = 57,
                         f_cut2 = 58, kDummy2 = 59, ratio1 = 60, kDummy3 = 61, J2 = 62, w1 = 63, c3 = 64, d3 = 65,
                         kDummy4 = 66, kDummyAll = 67;
inline constexpr int32_t kTableElements = 18, kViscosityPoints = 5;
// Integer parameters: the gear numbers of the loss maps.
inline constexpr int32_t nGears1 = 0, kGears = 21;
// String parameters.
inline constexpr int32_t fileName1 = 0, tableName1 = 1, fileName2 = 2, tableName2 = 3, fileName3 = 4, tableName3 = 5,
                         fileName4 = 6, tableName4 = 7;
} // namespace param

// String variables.
namespace str {
inline constexpr int32_t torqueLossFile = 0, speedLossFile = 1, torqueLossName = 2, speedLossName = 3,
                         torqueLossFileResolved = 4, torqueLossNameCopy = 5, speedLossFileResolved = 6,
                         speedLossNameCopy = 7, pumpFile = 8, pumpName = 9, pumpFileResolved = 10,
                         pumpNameBase = 11, dragFile = 12, dragName = 13, dragFileResolved = 14,
                         dragNameCopy = 15;
// Drag-map file name around its group digit, and the three group file names.
inline constexpr int32_t dragGroupFiles = 597, dragFilePrefix = 603, dragFileSuffix = 604;
// Resolved oil-pump file name of each of its five tables.
inline constexpr int32_t pumpTableFiles = 605;
} // namespace str

// Integer variables.
namespace ivar {
inline constexpr int32_t lossMapGearIndexTau = 25, lossMapGearIndexW = 27, clutchFree = 31, dragMapSelector = 42;
// Start values of the pre values of the discrete integers.
inline constexpr int32_t clutchModeStart = 36, backwardStartStart = 38, forwardStartStart = 40;
// Length of the text of a formatted integer, and the table column of the gear ratio.
inline constexpr int32_t formattedLength = 509, ratioColumn = 512;
// The clutch is locked; the position of the last "0" in the drag-map file path, and the path's length.
inline constexpr int32_t clutchLocked = 32, dragDigitPosition = 510, dragPathLength = 511;
} // namespace ivar

// Array variables.
enum ArrayVariable : int32_t { kTableMatrix = 0, kEmptyVector = 1 };
inline constexpr int32_t kTableMatrixRows = 2;

// Implicit blocks and their iteration variables in the block-value vector.
enum BlockValue : int32_t { kInertia2Acceleration = 0, kClutchSlip = 1, kInertia1Acceleration = 2 };

// A variable of the model description that none of the frame's tables describes (states, derivatives, named
// locals and the discrete integers). The category gives the vector and the type: reals are local continuous,
// integers local discrete, and both calculated.
struct NamedVariable {
    uint32_t category;
    int32_t index;
    const char* name;
    const char* description;
    const char* unit; // "" for none
};

// The model's constant tables (calvorin_tables.cpp).
extern const InputInfo kInputInfo[kInputRows];
extern const OutputInfo kOutputInfo[kRealOutputs];
extern const ParameterInfo kParameterInfo[kParameterRows];
extern const std::array<ZeroFunctionInfo, kZeroFunctions> kZeroFunctionInfo;
extern const std::array<int32_t, kArrayInfoWords * kArrayVariables> kArrayVariableInfo;
extern const int32_t kBlockInfo[kBlockInfoWords * kBlocks];
extern const int32_t kStateInfo[kStateInfoWords * kStateInfos];
extern const int32_t kNumericColumnLists[kBlocks];
extern const NamedVariable kStateVariables[kStates];
std::span<const NamedVariable> NamedLocals();

} // namespace calvorin
