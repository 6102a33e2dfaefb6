// Layout of Calvorin's variable vectors: the model's counts, the positions that its callbacks read and write,
// each of the position type of its vector (an enum class, see typed_positions.h) so that only these names reach
// the vectors, and the constant tables. The positions are part of the outside interface (value references); the
// model description, the tests and the code all take them from here.
#pragma once

#include <stdint.h>

#include <array>
#include <span>

#include "typed_positions.h"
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

// Real inputs, by position in the real-input vector.
enum class RealInput : int32_t {
    kWInSD = 0,
    kWInDS = 1,
    kNuIn = 2,
    kTauCapIn = 3,
    kP1In = 4,
    kEopActV1 = 5,
    kEopI1 = 6,
    kEActuatorI1 = 7
};
using enum RealInput;

// Integer inputs, by position in the integer-input vector.
enum class IntInput : int32_t { kNGear = 0, kShift = 1, kU = 2 };
using enum IntInput;

// Outputs, by position in the output vector.
enum class Output : int32_t {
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
using enum Output;

// States, by position in the state vector.
enum class State : int32_t {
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
using enum State;

// Discrete integers (their pre values start from integer variables, see var::).
enum class DiscreteInt : int32_t { kClutchMode = 0, kBackwardStart = 1, kForwardStart = 2 };
using enum DiscreteInt;

// Positions in the real-variable vector.
enum class RealVar : int32_t {};
namespace var {
// Output copies.
inline constexpr RealVar GearRatioOut{0}, QfActuator{1}, QfEop{2}, QfGB{3}, QfQuorrel{4}, QfSD{5}, tauFtoD{6},
                         tauGtoF{7}, tauOutDS{8}, tauOutEop{9}, tauOutSD{10}, tauOutToFW{11}, tauStoG{12},
                         wDtoF{13}, wFtoG{14}, wGtoS{15};
// Angles of the flanges between the states, and their start values.
inline constexpr RealVar strevonInertiaAngle{37}, strevonInertiaAngleStart{38};
inline constexpr RealVar strevonAdaptorAngleStart{41}, finalDriveAdaptorAngleStart{70},
                         gearBoxOutputAdaptorAngleStart{126}, gearBoxInputAdaptorAngleStart{228},
                         gearBoxInertiaAngleStart{257};
inline constexpr RealVar inertia1Angle{204}, inertia1AngleStart{205}, inertia2Angle{210},
                         inertia2AngleStart{211}, inputAdaptorAngle{221}, inputAdaptorAngleStart{222};
// The clutch's dissipated energy: its lower bound, its start value and its nominal value.
inline constexpr RealVar clutchEnergyMinimum{188}, clutchEnergyStart{189}, clutchEnergyNominal{190};
// The start values of the relative motions of the spring-dampers, the shaft and the clutch, and the nominal
// values of their relative angles.
inline constexpr RealVar springDamperDSRelativeAngleStart{56}, springDamperDSRelativeAngleNominal{57},
                         springDamperDSRelativeSpeedStart{58}, shaftKRelativeAngleStart{140},
                         shaftKRelativeAngleNominal{141}, shaftKRelativeSpeedStart{142},
                         clutchRelativeAngleStart{178}, clutchRelativeAngleNominal{179},
                         clutchRelativeSpeedStart{180}, inputSpringRelativeAngleStart{241},
                         inputSpringRelativeAngleNominal{242}, inputSpringRelativeSpeedStart{243},
                         outputSpringRelativeAngleStart{252}, outputSpringRelativeAngleNominal{253},
                         outputSpringRelativeSpeedStart{254};
// Named variables of the drivetrain.
inline constexpr RealVar gearRatioGuarded{108}, gearBoxDriveTorque{113}, shaftKTorque{143},
                         springDamperDSTorque{45}, clutchTorqueLimit{172}, clutchTorque{181},
                         inputSpringTorque{226}, outputSpringTorque{232};
inline constexpr RealVar strevonInertiaSpeed{1095}, strevonInertiaAcceleration{1096},
                         gearBoxInputSpeed{1100}, gearBoxInertiaSpeed{1101}, gearBoxInertiaAcceleration{1102},
                         inertia1Speed{1106}, inertia2Speed{1107}, inputAdaptorSpeed{1108};
// Rates the continuous equations compute: the filters' state derivatives, the adaptors' accelerations and the
// rates of the gearbox input speed and of the gear ratio.
inline constexpr RealVar gearFilterRate{1093}, inertiaFilterRate{1094}, strevonAdaptorAcceleration{1097},
                         finalDriveAdaptorAcceleration{1098}, gearBoxOutputAdaptorAcceleration{1103},
                         inputAdaptorAcceleration{1109}, gearBoxInputAdaptorAcceleration{1110},
                         gearBoxInputAcceleration{1113}, gearRatioRate{1114};
// Values kept from the last accepted step for the two singular scalar equations.
inline constexpr RealVar keptGearBoxInertiaAcceleration{1129}, keptStrevonInertiaAcceleration{1132};
// Base coefficient of the two low-pass filters and its per-filter copies.
inline constexpr RealVar filterBaseCoefficient{1133}, gearFilterCoefficient{258}, inertiaFilterCoefficient{260};

// The five adaptor filters: cut-off frequency (fAdaptor) and angular frequency 2*pi*f.
inline constexpr RealVar strevonAdaptorCutOff{40}, strevonAdaptorOmega{42}, finalDriveAdaptorCutOff{69},
                         finalDriveAdaptorOmega{71}, gearBoxOutputAdaptorCutOff{125},
                         gearBoxOutputAdaptorOmega{127}, inputAdaptorCutOff{220}, inputAdaptorOmega{223},
                         gearBoxInputAdaptorCutOff{227}, gearBoxInputAdaptorOmega{229};

// Starting device: its parameters (J1, c1, d1, kDummy1, tauMaxCap1, wIn0, wOut0) and their copies in the
// components that use them.
inline constexpr RealVar startingDeviceJ{158}, inertia1J{201}, inertia2J{207};
inline constexpr RealVar startingDeviceStiffness{159}, inputSpringStiffness{233}, outputSpringStiffness{244};
inline constexpr RealVar startingDeviceDamping{160}, inputSpringDamping{236}, outputSpringDamping{247};
inline constexpr RealVar startingDeviceGain{161}, gearBoxDriveTorqueGain{199}, clutchHeatGain{197},
                         tauOutSDGain{195};
inline constexpr RealVar startingDeviceMaxTorque{162}, maxTorqueCapacity{215}, clutchMaxTorque{173};
inline constexpr RealVar inertia1SpeedParameter{163}, inertia2SpeedParameter{164}, inertia1SpeedStart{206},
                         inertia2SpeedStart{212};
// The two spring-dampers: stiffness and damping parts of their torques, and the torques on their far flanges.
inline constexpr RealVar inputSpringStiffnessTorque{239}, inputSpringDampingTorque{240},
                         outputSpringStiffnessTorque{250}, outputSpringDampingTorque{251},
                         inputSpringReaction{225}, outputSpringReaction{231};
// Operating point of the drag-torque map: both inertias' speeds in rpm, the slip in rpm, the viscosity.
inline constexpr RealVar inertia1SpeedRpm{185}, clutchSlipRpm{186}, dragMapViscosity{187},
                         inertia2SpeedRpm{219};
// The clutch: the selected drag torque, the commanded torque (tauCapIn or the drag torque), its share of the
// capacity, the friction power and its heat, the torque on inertia1, the relative acceleration (derivative of
// clutchRelativeSpeed), the lock as 1/0 and its complement, and the energy rate.
inline constexpr RealVar dragTorqueSelected{214}, clutchTorqueCommand{217}, clutchCapacityShare{218},
                         clutchFrictionPower{168}, clutchFrictionHeat{191}, clutchReaction{213},
                         clutchRelativeAcceleration{1104}, clutchLockedFactor{1117},
                         clutchSlidingFactor{1118}, clutchEnergyRate{1105};
inline constexpr RealVar inputSpringRelativeAcceleration{1116}, outputSpringRelativeAcceleration{1115};

// Gearbox: kDummy2 and its gains, the filters' cut-offs (f_cut1, f_cut2) and poles, w0, the shaft's c2 and d2.
inline constexpr RealVar gearBoxGain{94}, gearRatioOutGain{98}, gearBoxSpeedGain{100}, gearBoxTorqueGain{102},
                         gearBoxHeatGain{104};
inline constexpr RealVar inertiaFilterCutOffParameter{92}, gearFilterCutOffParameter{93},
                         gearFilterCutOff{106}, inertiaFilterCutOff{114}, gearFilterPole{259},
                         inertiaFilterPole{261};
inline constexpr RealVar gearBoxSpeedParameter{95}, gearBoxInertiaSpeedStart{112};
inline constexpr RealVar shaftKStiffnessParameter{90}, shaftKDampingParameter{91}, shaftKStiffness{132},
                         shaftKDamping{135}, shaftKStiffnessTorque{138}, shaftKDampingTorque{139};
// Speeds and angle at the gearbox's flanges, the engaged gear (Shift) as a real, and the gear tables' values.
inline constexpr RealVar gearBoxInputFlangeSpeed{96}, gearBoxOutputFlangeSpeed{97}, gearBoxInputAngle{107},
                         gearNumber{115}, gearRatioTableValue{492}, gearInertiaTableValue{494};
// Operating point of the gearbox loss maps: |speed| and its rpm, |drive torque|, viscosity, pressure.
inline constexpr RealVar gearBoxSpeedMagnitude{124}, gearBoxSpeedRpm{118}, gearBoxTorqueMagnitude{119},
                         gearLossViscosity{120}, gearLossPressure{123};
// The torques through the gearbox: the engaged gear's two losses, their sum, the net torque at the input, the
// output torque, and the torques on the far flanges; the loss power.
inline constexpr RealVar torqueLossTorque{144}, speedLossTorque{145}, gearLossTorque{121}, gearLossReaction{122},
                         gearBoxNetTorque{110}, gearBoxOutputTorque{130}, gearBoxOutputReaction{129},
                         gearBoxDriveReaction{131}, gearBoxLossPower{117};
inline constexpr RealVar shaftKRelativeAcceleration{1112};
// The gear tables table1 and table2 (9 x 2, row by row): the parameters' copies and the tables built from them.
inline constexpr RealVar ratioTableParameters{1037}, ratioTable{996}, inertiaTableParameters{1055},
                         inertiaTable{1014};

// Final drive: ratio1 and kDummy3 with their copies; its speeds, angle and torques.
inline constexpr RealVar finalDriveRatioParameter{60}, finalDriveRatio{62}, finalDriveGain{59},
                         finalDriveSpeedGain{67}, finalDriveTorqueGain{65};
inline constexpr RealVar finalDriveInputSpeed{1099}, finalDriveInputAngle{76}, gearBoxToFinalDriveTorque{75},
                         gearBoxToFinalDriveReaction{77}, finalDriveOutputTorque{74},
                         finalDriveOutputReaction{73}, finalDriveToStrevonTorque{46},
                         finalDriveToStrevonReaction{47};

// Drive shaft (strevon1): J2, c3, d3, kDummy4 and w1 with their copies; its speed toward the final drive.
inline constexpr RealVar strevonJParameter{25}, strevonInertiaJ{34}, springDamperDSStiffnessParameter{26},
                         springDamperDSStiffness{48}, springDamperDSDampingParameter{27},
                         springDamperDSDamping{51}, strevonGain{28}, strevonSpeedGain{32},
                         strevonTorqueGain{30}, strevonSpeedParameter{29}, strevonInertiaSpeedStart{39};
inline constexpr RealVar springDamperDSStiffnessTorque{54}, springDamperDSDampingTorque{55},
                         springDamperDSReaction{44}, strevonOutputSpeed{61},
                         springDamperDSRelativeAcceleration{1111};

// Gains of the outputs (kDummyAll).
inline constexpr RealVar tauStoGGain{78}, tauGtoFGain{80}, tauFtoDGain{82}, wGtoSGain{84}, wFtoGGain{86},
                         wDtoFGain{88};

// Oil pump (quorrel1): kDummy1's copy and its gains, the map's operating point, its torque, power and heat.
inline constexpr RealVar pumpGain{147}, pumpTorqueGain{148}, pumpHeatGain{151}, pumpSpeedRpm{153},
                         pumpPressure{154}, pumpTorque{155}, pumpPower{156}, pumpViscosity{157},
                         pumpReaction{150};

// Scalar equations a * x = b, by their a and b: the running ones of the two inertias, and the initial ones of
// the filters in steady state and of the two inertias.
inline constexpr RealVar gearBoxInertiaCoefficient{1127}, gearBoxInertiaTorqueSum{1128},
                         strevonInertiaCoefficient{1130}, strevonInertiaTorqueSum{1131};
inline constexpr RealVar gearFilterStartCoefficient{1119}, gearFilterStartRightSide{1120},
                         inertiaFilterStartCoefficient{1121}, inertiaFilterStartRightSide{1122},
                         gearBoxInertiaStartCoefficient{1123}, gearBoxInertiaStartTorqueSum{1124},
                         strevonInertiaStartCoefficient{1125}, strevonInertiaStartTorqueSum{1126};

// Set to 1 at the initial states and read by nothing else.
inline constexpr RealVar initialOne{176}, initialUnitGainA{116}, initialUnitGainB{111};

// Families: a first position, consecutive values (viscosity points, tables of a map in slot order, one result
// per group). A group of a map owns five consecutive values from its first.
inline constexpr RealVar startingDeviceViscosityPoints{1083}, dragMapViscosityPoints{1088},
                         dragGroupViscosityAxes{981}, dragTableValues{963}, dragTableReads{477},
                         dragGroupLosses{978};
inline constexpr RealVar gearBoxViscosityPoints{1032}, speedLossViscosityPoints{1078},
                         torqueLossViscosityPoints{1073}, speedLossViscosityAxes{853},
                         torqueLossViscosityAxes{622};
inline constexpr RealVar speedLossTableValues{727}, speedLossTableReads{367}, speedLossGroupLosses{832},
                         torqueLossTableValues{496}, torqueLossTableReads{262}, torqueLossGroupLosses{601};
inline constexpr RealVar pumpTableValues{958}, pumpTableReads{472};

// Start-value constants: entries that only startValues writes and no equation computes with (besides the
// named start values above). The model's nine common constants (vek_model::kCommonConstants) from here on.
inline constexpr RealVar commonConstants{16};
// The gains whose next entry holds 1.0.
inline constexpr RealVar gainsBeforeOne[] = {
    strevonTorqueGain, strevonSpeedGain, finalDriveTorqueGain, finalDriveSpeedGain, tauStoGGain,
    tauGtoFGain,       tauFtoDGain,      wGtoSGain,            wFtoGGain,           wDtoFGain,
    gearRatioOutGain,  gearBoxSpeedGain, gearBoxTorqueGain,    gearBoxHeatGain,     pumpTorqueGain,
    pumpHeatGain,      tauOutSDGain,     clutchHeatGain,       gearBoxDriveTorqueGain};
// The attributes of parameter copies: the entry after a spring-damper's stiffness or damping, an inertia's
// moment of inertia or the clutch's maximum torque holds the parameter's minimum and the one after that its
// start value; the entry after the final drive's ratio and after the torque capacity their start value.
inline constexpr int32_t kMinimumAfterParameter = 1, kStartAfterParameter = 2, kStartAfterRatio = 1;
// Each temperature of the drivetrain has its minimum, start and nominal value in three consecutive entries from
// these first ones.
inline constexpr auto temperatureAttributes = positions::Listed<RealVar>({165, 169, 182, 192});
// A start-value constant (0) that nothing names.
inline constexpr RealVar unnamedZero{177};
// Entries without a name that the initial states clear.
inline constexpr auto initiallyCleared = positions::Listed<RealVar>({43, 64, 72, 109, 128, 146, 224, 230, 255, 256});
} // namespace var

// Parameters, by position in their vectors.
enum class RealParam : int32_t {};
enum class IntParam : int32_t {};
enum class StrParam : int32_t {};
namespace param {
// Real parameters; table1/table2 are 9 x 2 row by row, nu1/nu2 five points each.
inline constexpr RealParam fAdaptor{0}, nu1{1}, tauMaxCap1{6}, J1{7}, wIn0{8}, wOut0{9}, c1{10}, d1{11}, kDummy1{12},
    c2{13}, d2{14}, table1{15}, table2{33}, w0{51}, nu2{52}, f_cut1{57}, f_cut2{58}, kDummy2{59}, ratio1{60},
    kDummy3{61}, J2{62}, w1{63}, c3{64}, d3{65}, kDummy4{66}, kDummyAll{67};
inline constexpr int32_t kTableElements = 18, kViscosityPoints = 5;
// Integer parameters: the gear numbers of the loss maps.
inline constexpr IntParam nGears1{0};
inline constexpr int32_t kGears = 21;
// String parameters.
inline constexpr StrParam fileName1{0}, tableName1{1}, fileName2{2}, tableName2{3}, fileName3{4}, tableName3{5},
    fileName4{6}, tableName4{7};
} // namespace param

// Positions in the string-variable vector.
enum class StrVar : int32_t {};
namespace str {
// Families: the table names of every slot, their group base names, the file names of every slot, and the
// per-gear scratch names and group file names of the gear-loss maps.
inline constexpr StrVar torqueLossTableNames{16}, speedLossTableNames{121}, pumpTableNames{226},
                        dragTableNames{231};
inline constexpr StrVar torqueLossNameBases{513}, speedLossNameBases{576}, dragNameBases{600};
inline constexpr StrVar torqueLossTableFiles{246}, speedLossTableFiles{351}, dragTableFiles{456};
inline constexpr StrVar torqueLossGearFiles{492}, speedLossGearFiles{555}, torqueLossGroupFiles{471},
                        speedLossGroupFiles{534};
inline constexpr StrVar torqueLossFile{0}, speedLossFile{1}, torqueLossName{2}, speedLossName{3},
                        torqueLossFileResolved{4}, torqueLossNameCopy{5}, speedLossFileResolved{6},
                        speedLossNameCopy{7}, pumpFile{8}, pumpName{9}, pumpFileResolved{10},
                        pumpNameBase{11}, dragFile{12}, dragName{13}, dragFileResolved{14},
                        dragNameCopy{15};
// Drag-map file name around its group digit, and the three group file names.
inline constexpr StrVar dragGroupFiles{597}, dragFilePrefix{603}, dragFileSuffix{604};
// Resolved oil-pump file name of each of its five tables.
inline constexpr StrVar pumpTableFiles{605};
} // namespace str

// Positions in the integer-variable vector.
enum class IntVar : int32_t {};
namespace ivar {
inline constexpr IntVar lossMapGearIndexTau{25}, lossMapGearIndexW{27}, clutchFree{31}, dragMapSelector{42};
// Start values of the pre values of the discrete integers.
inline constexpr IntVar clutchModeStart{36}, backwardStartStart{38}, forwardStartStart{40};
// Length of the text of a formatted integer, and the table column of the gear ratio.
inline constexpr IntVar formattedLength{509}, ratioColumn{512};
// The clutch is locked; the position of the last "0" in the drag-map file path, and the path's length.
inline constexpr IntVar clutchLocked{32}, dragDigitPosition{510}, dragPathLength{511};
// The gear numbers nGears1 (21 each): their copy, the gear arrays' sources of both loss maps, and the gear
// numbers of the file names with the loops' counters.
inline constexpr IntVar gearNumbers{444}, speedLossGears{423}, torqueLossGears{402},
                        speedLossFileGears{488}, torqueLossFileGears{466}, speedLossFileLoop{487},
                        torqueLossFileLoop{465};
// Counters of the release loops (group, table) and the index vectors they run over (groups, tables).
inline constexpr IntVar torqueLossReleaseGroup{51}, torqueLossReleaseTable{52}, speedLossReleaseGroup{53},
                        speedLossReleaseTable{54}, pumpReleaseTable{55}, dragReleaseGroup{56},
                        dragReleaseTable{57};
inline constexpr IntVar torqueLossReleaseGroups{58}, torqueLossReleaseTables{79}, speedLossReleaseGroups{84},
                        speedLossReleaseTables{105}, pumpReleaseTables{110}, dragReleaseGroups{115},
                        dragReleaseTables{118};
// The integer variables holding 1 that the StateInfo table names for the states that start from their start
// values.
inline constexpr IntVar strevonAdaptorAngleFlag{5}, finalDriveAdaptorAngleFlag{6}, gearBoxInertiaAngleFlag{15},
                        gearBoxOutputAdaptorAngleFlag{29}, clutchEnergyFlag{44}, gearBoxInputAdaptorAngleFlag{50};
// Start-value constants that the model gives no name, by value, in ranges of consecutive variables (first,
// last; the table lists them by number).
struct Range {
    IntVar first, last;
    constexpr Range(IntVar from, IntVar to) : first(from), last(to) {}
    constexpr Range(int32_t from, int32_t to) : first{from}, last{to} {}
};
inline constexpr Range oneRanges[] = {{0, 0},   {2, 4},   {7, 7},   {10, 12}, {14, 14}, {16, 17},
                                      {20, 22}, {24, 24}, {37, 37}, {39, 39}, {41, 41}, {45, 49}};
inline constexpr Range zeroRanges[] = {{1, 1},   {8, 9},   {13, 13},   {18, 19},   {23, 23},
                                       {33, 33}, {123, 126}, {148, 252}, {274, 383}, {387, 401}};
inline constexpr Range gearCountRanges[] = {{26, 26}, {28, 28}};                                // 21
inline constexpr Range viscosityPointRanges[] = {{30, 30}, {127, 147}, {253, 273}, {384, 386}}; // 5
inline constexpr Range threeRanges[] = {{35, 35}, {43, 43}};
inline constexpr Range minusOneRanges[] = {{34, 34}};
} // namespace ivar

// The loss maps' layout: the drag map's groups, the gear positions of the two gearbox loss maps (one group each)
// and the tables of a group.
inline constexpr int32_t kDragGroups = 3, kGearPositions = param::kGears, kTablesPerGroup = param::kViscosityPoints;
inline constexpr int32_t kGearGroups = kGearPositions;

// External objects: the handle slots of the tables of the four loss maps, by group and table number, and of
// the two 1-D gear tables (the table lists them by number).
enum class TableHandle : int32_t {};
template <int32_t Groups>
using HandleTable = std::array<std::array<TableHandle, kTablesPerGroup>, Groups>;
template <int32_t Groups>
constexpr HandleTable<Groups> HandleSlots(const int32_t (&numbers)[Groups][kTablesPerGroup]) {
    HandleTable<Groups> table{};
    for (int32_t g = 0; g < Groups; ++g) table[g] = positions::Listed<TableHandle>(numbers[g]);
    return table;
}
inline constexpr HandleTable<kDragGroups> kDragHandles = HandleSlots<kDragGroups>({
    {5, 2, 6, 16, 14}, {12, 10, 8, 7, 15}, {17, 18, 13, 11, 9}});
inline constexpr HandleTable<kGearGroups> kTorqueLossHandles = HandleSlots<kGearGroups>({
    {24, 26, 28, 30, 23},    {25, 31, 37, 42, 49},    {56, 62, 68, 73, 79},      {3, 0, 47, 54, 61},
    {67, 72, 77, 35, 40},    {45, 52, 59, 65, 71},    {76, 34, 39, 44, 51},      {58, 64, 70, 75, 33},
    {38, 43, 50, 57, 63},    {69, 74, 32, 80, 81},    {82, 83, 84, 85, 78},      {86, 87, 46, 53, 60},
    {66, 88, 89, 90, 91},    {92, 93, 94, 95, 96},    {97, 36, 41, 48, 55},      {98, 99, 100, 101, 102},
    {103, 104, 105, 106, 107}, {108, 22, 109, 110, 111}, {112, 113, 114, 115, 116}, {4, 117, 118, 119, 120},
    {122, 123, 124, 126, 1}});
inline constexpr HandleTable<kGearGroups> kSpeedLossHandles = HandleSlots<kGearGroups>({
    {128, 130, 131, 132, 133}, {134, 135, 136, 137, 138}, {139, 140, 141, 129, 142}, {143, 19, 144, 145, 146},
    {127, 147, 148, 149, 150}, {151, 152, 153, 154, 155}, {156, 157, 158, 159, 160}, {161, 162, 163, 164, 165},
    {166, 167, 168, 169, 170}, {171, 172, 173, 174, 175}, {176, 177, 178, 179, 180}, {181, 182, 183, 184, 185},
    {186, 187, 188, 189, 190}, {191, 192, 193, 194, 195}, {196, 197, 198, 199, 200}, {201, 202, 203, 204, 205},
    {206, 207, 208, 209, 210}, {211, 212, 213, 214, 215}, {216, 217, 27, 29, 218},   {219, 220, 221, 222, 223},
    {224, 225, 226, 227, 228}});
inline constexpr std::array<TableHandle, kTablesPerGroup> kPumpHandles =
    positions::Listed<TableHandle>({125, 229, 230, 121, 231});
inline constexpr TableHandle kGearRatioHandle{20}, kGearInertiaHandle{21};

// Zero functions (the relations the root finder watches), by position: the clutch's relations (sticking limits,
// the limits held at a start, the ends of sliding, the sliding directions after the block, and the limit
// itself), and the first relation of each map's blends (group G owns three from first + 3G).
enum class Relation : int32_t {
    kForwardStick = 126,
    kForwardHeld = 127,
    kBackwardSlipEnd = 128,
    kBackwardStick = 129,
    kBackwardHeld = 130,
    kForwardSlipEnd = 131,
    kForwardSliding = 132,
    kBackwardSliding = 133,
    kClutchFreeRelation = 134
};
using enum Relation;
inline constexpr Relation kTorqueLossFirstRelation{0}, kSpeedLossFirstRelation{63}, kDragFirstRelation{135};
// A group's three relations from its first: below the grid, at or above its end, which end holds.
inline constexpr int32_t kRelationsPerGroup = 3;
enum BlendRelation : int32_t { kBelowTheGrid = 0, kAtOrAboveTheEnd = 1, kWhichEndHolds = 2 };

// Array variables.
enum class ArrayVariable : int32_t { kTableMatrix = 0, kEmptyVector = 1 };
using enum ArrayVariable;
inline constexpr int32_t kTableMatrixRows = 2;
namespace arr {
// Grid and values of each group's blend over the viscosity: group G at first + 2G and the one after it.
inline constexpr int32_t kArraysPerGroup = 2;
inline constexpr ArrayVariable dragBlends{4}, torqueLossBlends{18}, speedLossBlends{62}, pumpGrid{106},
                               pumpValues{107};
// The filter design: the base coefficient, the real poles of each filter, the complex pairs' parts.
inline constexpr ArrayVariable filterCoefficients{10}, inertiaFilterPoles{108}, gearFilterPoles{109},
                               pairReal{110}, pairImaginary{111}, pairGain{112};
// The gear numbers of the two loss maps, and the 1-D gear tables with their column.
inline constexpr ArrayVariable speedLossGearArray{11}, torqueLossGearArray{12}, ratioTableMatrix{13},
                               gearTableColumn{14}, inertiaTableMatrix{15};
// The integer arrays that the table functions of each map take as trailing argument and ignore: the read
// calls' at first and the value calls' at the one after it (the oil pump's hold one integer, the others two).
// The model passes none; they keep their storage.
inline constexpr ArrayVariable dragTrailingArrays{2}, torqueLossTrailingArrays{16}, speedLossTrailingArrays{60},
                               pumpTrailingArrays{104};
// Elements: the filter design's one coefficient, the base coefficient, and the one column the gear tables read.
inline constexpr int32_t baseCoefficientElement = 0, gearColumnElement = 0;
} // namespace arr

// Implicit blocks and their iteration variables in the block-value vector.
enum class BlockValue : int32_t { kInertia2Acceleration = 0, kClutchSlip = 1, kInertia1Acceleration = 2 };
using enum BlockValue;
// The two blocks by their number: the clutch at the initial states and the clutch while running. Each solves
// two equations in two iteration variables.
inline constexpr int32_t kInitialClutchBlock = 0, kRunningClutchBlock = 1;
inline constexpr int32_t kBlockVariables = 2;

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
extern const std::array<int32_t, kStateInfoWords * kStateInfos> kStateInfo;
extern const int32_t kNumericColumnLists[kBlocks];
extern const NamedVariable kStateVariables[kStates];
std::span<const NamedVariable> NamedLocals();

} // namespace calvorin
