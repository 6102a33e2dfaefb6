// Layout of Pellidar's variable vectors: the sizes of the model and the positions of the entries that its
// callbacks read and write, each of the position type of its vector (an enum class, see typed_positions.h), so
// that only these names reach the vectors. The positions are part of the outside interface (value references).
#pragma once

#include <stdint.h>

#include <array>

#include "typed_positions.h"
#include "vek_model_interface.h"

namespace pellidar {

// Counts.
inline constexpr int32_t kStates = 4;
inline constexpr int32_t kRealOutputs = 19;
inline constexpr int32_t kRealParams = 82;
inline constexpr int32_t kStringParams = 2;
inline constexpr int32_t kParameterRows = kRealParams + kStringParams;
inline constexpr int32_t kRealInputs = 10;
inline constexpr int32_t kIntVariables = 15;
inline constexpr int32_t kRealVariables = 569;
inline constexpr int32_t kStringVariables = 4;
inline constexpr int32_t kExternalObjects = 4;
inline constexpr int32_t kArrayVariables = 5;
inline constexpr int32_t kAsserts = 25;
inline constexpr int32_t kStateInfos = 4;
inline constexpr int32_t kStateInfoWords = 12;

// States, in the order of the state vector.
enum class State : int32_t { kCaseHousing = 0, kGear = 1, kOil = 2, kStartDevice = 3 };
using enum State;

// Real inputs.
enum class Input : int32_t {
    kTinENtoCH = 0,
    kTinENtoSD = 1,
    kTinTStoOC = 2,
    kTinAirtoCH = 3,
    kVIdot1OilCooler = 4,
    kVIdot2OilCooler = 5,
    kQfGear = 6,
    kQfOil = 7,
    kQfStartDevice = 8,
    kVCaseHousing = 9
};
using enum Input;

// Real outputs, by position in the output vector.
enum class Output : int32_t {
    kQfOutCHtoEN = 0,
    kQfOutSDtoEN = 1,
    kQfOutOCtoTS = 2,
    kNuOil = 3,
    kEtaOil = 4,
    kToutOil = 5,
    kQfOutCHtoAir = 6,
    kToutOiltoOC = 7,
    kQfOutOCtoOil = 8,
    kToutSDtoOil = 9,
    kQfOutOiltoSD = 10,
    kToutSDtoCH = 11,
    kQfOutCHtoSD = 12,
    kToutOiltoCH = 13,
    kQfoutCHtoOil = 14,
    kQfOiltoGear = 15,
    kToutGeartoOil = 16,
    kToutGeartoCH = 17,
    kQfOutCHtoGear = 18
};
using enum Output;

// Positions in the real- and string-parameter vectors.
enum class RealParam : int32_t {};
enum class StrParam : int32_t {};
namespace param {
inline constexpr RealParam c1{0}, T0{1}, R1{2}, T1{3}, R2{4}, R3{5}, R4{6}, R5{7}, table1{8}, c3{42}, T2{43}, T3{44},
    c4{45}, R6{46}, R7{47}, Nutable1{48}, EtaTable1{64}, kDammy{80}, c2{81};
inline constexpr StrParam fileName1{0}, tableName1{1};
} // namespace param

// Positions in the real-variable vector.
enum class RealVar : int32_t {};
namespace var {
// Output variables.
inline constexpr RealVar QfOiltoGear{0}, QfOutCHtoAir{1}, QfOutCHtoEN{2}, QfOutCHtoGear{3}, QfOutCHtoSD{4},
                         QfOutOCtoOil{5}, QfOutOCtoTS{6}, QfOutOiltoSD{7}, QfOutSDtoEN{8}, QfoutCHtoOil{9},
                         ToutGeartoCH{14}, ToutGeartoOil{15}, ToutOil{16}, ToutOiltoCH{17}, ToutOiltoOC{18},
                         ToutSDtoCH{19}, ToutSDtoOil{20}, etaOil{21}, nuOil{22};
// Case housing.
inline constexpr RealVar chC2{32}, chR2{33}, chR3{34}, chR4{35}, chR5{36}, chT1{37};
inline constexpr RealVar chEngineR{39}, chEngineDT{40}, chEngineQ{41};
inline constexpr RealVar chGearR{48}, chGearDT{49}, chGearQ{50};
inline constexpr RealVar chOilR{57}, chOilDT{58}, chOilQ{59};
inline constexpr RealVar chSdR{66}, chSdDT{67}, chSdQ{68};
inline constexpr RealVar chCapacity{75}, chTStart{77}, chNetFlow{78};
inline constexpr RealVar chEngineQb{119}, chAirQ{129}, chAirQb{142}, chDTAir{143}, speedTableRead{150};
// The gain of each output (every second entry from 151 to 187, all copies of kDammy), named by its output.
inline constexpr RealVar QfOutCHtoENGain{151}, ToutSDtoOilGain{153}, QfOutOiltoSDGain{155},
                         ToutSDtoCHGain{157}, QfOutCHtoSDGain{159}, QfoutCHtoOilGain{161},
                         ToutOiltoCHGain{163}, ToutGeartoOilGain{165}, QfOiltoGearGain{167},
                         QfOutCHtoGearGain{169}, ToutGeartoCHGain{171}, QfOutSDtoENGain{173},
                         QfOutOCtoTSGain{175}, nuOilGain{177}, ToutOilGain{179}, etaOilGain{181},
                         QfOutCHtoAirGain{183}, ToutOiltoOCGain{185}, QfOutOCtoOilGain{187};
inline constexpr RealVar firstGain = QfOutCHtoENGain;
inline constexpr int32_t kGains = kRealOutputs, kGainStride = 2;
// Gear set.
inline constexpr RealVar gearC3{189}, gearT2{190}, gearCapacity{195}, gearTStart{197}, gearNetFlow{198};
inline constexpr RealVar chGearQb{200}, oilGearQb{211};
// Oil.
inline constexpr RealVar oilC4{222}, oilR6{223}, oilR7{224}, oilT3{225}, etaTableY{227}, oilNu{228};
inline constexpr RealVar oilGearR{232}, oilGearDT{233}, oilGearQ{234};
inline constexpr RealVar oilSdR{241}, oilSdDT{242}, oilSdQ{243};
inline constexpr RealVar etaTableRead{250}, nuTableRead{251}, oilCapacity{252}, oilTStart{254},
                         oilNetFlow{255};
inline constexpr RealVar chOilQb{285};
// Oil cooler.
inline constexpr RealVar coolerQb{299}, coolerTableRead{307}, coolerTableY{308}, coolerDT{309}, coolerQ{310},
                         coolerU1{311}, coolerU2{312};
// Starting device.
inline constexpr RealVar sdC1{313}, sdR1{314}, sdT0{315}, sdEngineR{320}, sdEngineDT{321}, sdEngineQ{322},
                         sdCapacity{329}, sdTStart{331}, sdNetFlow{332}, sdEngineQb{337}, chSdQb{347},
                         oilSdQb{358};
// Tables and conversions.
inline constexpr RealVar speedTableU{369}, speedTableY{370}, nuTableY{371}, oilTDegC{372};
inline constexpr RealVar speedTable{373}, etaTable{407}, nuTable{423}, chTable1{439}, oilEtaTable1{473},
                         oilNutable1{489};
// State derivatives and the work slots of the scalar equations.
inline constexpr RealVar derivatives{505}, initialScalarWork{509}, scalarWork{533};

// Start-value constants: entries that only startValues writes, and that nothing computes with.
// The minimum and nominal value of each state's temperature (the StateInfo table names them).
inline constexpr RealVar chTMinimum{76}, gearTMinimum{196}, oilTMinimum{253}, sdTMinimum{330};
inline constexpr RealVar chTNominal{44}, gearTNominal{194}, oilTNominal{231}, sdTNominal{319};
// The model's nine common constants (see vek_model::kCommonConstants), from this entry on.
inline constexpr RealVar commonConstants{23};
// Each temperature of the network has its minimum, start and nominal value in three consecutive entries
// from these first ones; the states' nominal values are among them.
inline constexpr auto temperatureAttributes = positions::Listed<RealVar>({
    42,  45,  51,  54,  60,  63,  69,  72,  80,  83,  86,  89,  92,  95,  98,  101, 104, 107,
    110, 113, 116, 120, 123, 126, 130, 133, 136, 139, 144, 147, 192, 201, 204, 208, 212, 215,
    219, 229, 235, 238, 244, 247, 258, 261, 264, 267, 270, 273, 276, 279, 282, 286, 289, 293,
    296, 300, 304, 317, 323, 326, 334, 338, 341, 344, 348, 351, 355, 359, 362, 366});
// Start-value constants 0.0 besides the states' minima.
inline constexpr auto zeroConstants = positions::Listed<RealVar>({10, 11, 12, 13, 38, 79, 191, 199, 226, 256, 316, 333});
// Entries without a name that initialStates clears.
inline constexpr auto initiallyCleared = positions::Listed<RealVar>({207, 218, 257, 292, 303, 354, 365});
static_assert(positions::Member(firstGain, kGains - 1, kGainStride) == QfOutOCtoOilGain);
} // namespace var

// The twelve scalar linear equations a x = b, named by the variable each solves, in the order of the
// continuous equations. The continuous equations keep (a, b, remembered x) of each in three work slots; the
// initialization solves them in its own order, keeps (a, b) in two slots and starts each from 0.
enum class Equation : int32_t {
    sdEngineQ,      // startDevice.RtoEngine.port_a.Q_flow
    oilSdQ,         // oil.RtoStartingDevice.port_a.Q_flow
    oilGearQ,       // oil.RtoGear.port_a.Q_flow
    chAirQ,         // caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow
    chSdQ,          // caseHousing.RtoStartingDevice.port_a.Q_flow
    derStartDevice, // der(startDevice.startDeviceHeatCapacity.T)
    chOilQ,         // caseHousing.RtoOil.port_a.Q_flow
    derOil,         // der(oil.oilHeatCapacity.T)
    chGearQ,        // caseHousing.RtoGear.port_a.Q_flow
    derGear,        // der(gear.gearHeatCapacity.T)
    chEngineQ,      // caseHousing.RtoEngine.port_a.Q_flow
    derCaseHousing, // der(caseHousing.caseHousingHeatCapacity.T)
};
inline constexpr int32_t kScalarEquations = 12;
// Work slots per equation: (a, b) in the initialization, (a, b, remembered x) in the continuous equations.
inline constexpr int32_t kInitialSlots = 2, kSlots = 3, kCoefficient = 0, kRightSide = 1, kRemembered = 2;
// The first work slot of an equation in the continuous equations, and the real variable there that remembers
// its last accepted solution.
constexpr RealVar WorkSlots(Equation equation) {
    return positions::Member(var::scalarWork, static_cast<int32_t>(equation), kSlots);
}
constexpr RealVar RememberedSolution(Equation equation) {
    return positions::Member(WorkSlots(equation), kRemembered);
}

// Sizes of the three table matrices (rows x 2, row-major).
inline constexpr int32_t kSpeedTableRows = 17, kOilTableRows = 8, kTableColumns = 2;
inline constexpr int32_t kSpeedTableElements = kSpeedTableRows * kTableColumns;
inline constexpr int32_t kOilTableElements = kOilTableRows * kTableColumns;

// Positions in the integer-variable vector.
enum class IntVar : int32_t {};
// Integer variable holding the column that the 1-D tables read, and its value.
inline constexpr IntVar kTableColumnVariable{14};
inline constexpr int32_t kTableColumn = 2;
// Integer variables: the start-value constants, which only startValues writes and nothing reads. The StateInfo
// table names one of them, holding 1, for each state; the model gives the others no name of their own.
namespace ivar {
inline constexpr IntVar chTFlag{3}, gearTFlag{6}, oilTFlag{11}, sdTFlag{13};
inline constexpr IntVar stateFlags[] = {chTFlag, gearTFlag, oilTFlag, sdTFlag};
inline constexpr auto otherOnes = positions::Listed<IntVar>({0, 2, 5, 8, 10});
inline constexpr auto otherZeros = positions::Listed<IntVar>({1, 4, 7, 9, 12});
} // namespace ivar

// Positions in the string-variable vector.
enum class StrVar : int32_t {};
namespace str {
inline constexpr StrVar fileName{0}, tableName{1}, coolerFileName{2}, coolerTableName{3};
} // namespace str

// External objects (table handles) and array variables.
enum class TableHandle : int32_t { kSpeedTableHandle = 0, kEtaTableHandle = 1, kNuTableHandle = 2,
                                   kCoolerTableHandle = 3 };
using enum TableHandle;
enum class ArrayVariable : int32_t { kCoolerMatrix = 0, kSpeedMatrix = 1, kColumnList = 2, kEtaMatrix = 3,
                                     kNuMatrix = 4 };
using enum ArrayVariable;
// The column list's one element: the column the 1-D tables read.
inline constexpr int32_t kListedColumnElement = 0;

// The variables the model description names beyond the inputs, outputs and parameters (which come from the
// interface tables below): the states, their derivatives, named local reals and the table matrices. All of
// them are local, continuous and calculated by the model, without start value, unit or description.
inline constexpr const char* kStateNames[kStates] = {"caseHousing.caseHousingHeatCapacity.T", "gear.gearHeatCapacity.T",
                                                     "oil.oilHeatCapacity.T", "startDevice.startDeviceHeatCapacity.T"};

struct NamedLocal {
    RealVar variable;
    const char* name;
};

// In the order of the model description. The copies of the outputs and the state derivatives in the
// real-variable vector are not listed: the description names them as outputs and derivatives.
inline constexpr NamedLocal kNamedLocals[] = {
    {var::chC2, "caseHousing.c2"}, {var::chR2, "caseHousing.R2"}, {var::chR3, "caseHousing.R3"},
    {var::chR4, "caseHousing.R4"}, {var::chR5, "caseHousing.R5"}, {var::chT1, "caseHousing.T1"},
    {var::chEngineR, "caseHousing.RtoEngine.R"}, {var::chEngineDT, "caseHousing.RtoEngine.dT"},
    {var::chEngineQ, "caseHousing.RtoEngine.port_a.Q_flow"},
    {var::chGearR, "caseHousing.RtoGear.R"}, {var::chGearDT, "caseHousing.RtoGear.dT"},
    {var::chGearQ, "caseHousing.RtoGear.port_a.Q_flow"},
    {var::chOilR, "caseHousing.RtoOil.R"}, {var::chOilDT, "caseHousing.RtoOil.dT"},
    {var::chOilQ, "caseHousing.RtoOil.port_a.Q_flow"},
    {var::chSdR, "caseHousing.RtoStartingDevice.R"}, {var::chSdDT, "caseHousing.RtoStartingDevice.dT"},
    {var::chSdQ, "caseHousing.RtoStartingDevice.port_a.Q_flow"},
    {var::chCapacity, "caseHousing.caseHousingHeatCapacity.C"},
    {var::chTStart, "caseHousing.caseHousingHeatCapacity.T_start"},
    {var::chNetFlow, "caseHousing.caseHousingHeatCapacity.port.Q_flow"},
    {var::chEngineQb, "caseHousing.RtoEngine.port_b.Q_flow"},
    {var::chAirQ, "caseHousing.thQfOut9.heatFlowSensor4.port_a.Q_flow"},
    {var::chAirQb, "caseHousing.thQfOut9.heatFlowSensor4.port_b.Q_flow"},
    {var::chDTAir, "caseHousing.dTAir"}, {var::speedTableRead, "caseHousing.thermalRVsVehicleVTable.tableOnFileRead"},
    {var::gearC3, "gear.c3"}, {var::gearT2, "gear.T2"}, {var::gearCapacity, "gear.gearHeatCapacity.C"},
    {var::gearTStart, "gear.gearHeatCapacity.T_start"}, {var::gearNetFlow, "gear.gearHeatCapacity.port.Q_flow"},
    {var::chGearQb, "caseHousing.RtoGear.port_b.Q_flow"}, {var::oilGearQb, "oil.RtoGear.port_b.Q_flow"},
    {var::oilC4, "oil.c4"}, {var::oilR6, "oil.R6"}, {var::oilR7, "oil.R7"}, {var::oilT3, "oil.T3"},
    {var::etaTableY, "oil.etaTable.y"}, {var::oilNu, "oil.nu"},
    {var::oilGearR, "oil.RtoGear.R"}, {var::oilGearDT, "oil.RtoGear.dT"}, {var::oilGearQ, "oil.RtoGear.port_a.Q_flow"},
    {var::oilSdR, "oil.RtoStartingDevice.R"}, {var::oilSdDT, "oil.RtoStartingDevice.dT"},
    {var::oilSdQ, "oil.RtoStartingDevice.port_a.Q_flow"},
    {var::etaTableRead, "oil.etaTable.tableOnFileRead"}, {var::nuTableRead, "oil.nuTable.tableOnFileRead"},
    {var::oilCapacity, "oil.oilHeatCapacity.C"}, {var::oilTStart, "oil.oilHeatCapacity.T_start"},
    {var::oilNetFlow, "oil.oilHeatCapacity.port.Q_flow"},
    {var::chOilQb, "caseHousing.RtoOil.port_b.Q_flow"}, {var::coolerQb, "oilCooler.port_b.Q_flow"},
    {var::coolerTableRead, "oilCooler.QfToWaterTable.tableOnFileRead"}, {var::coolerTableY, "oilCooler.QfToWaterTable.y"},
    {var::coolerDT, "oilCooler.dT"}, {var::coolerQ, "oilCooler.port_a.Q_flow"},
    {var::coolerU1, "oilCooler.QfToWaterTable.u1"}, {var::coolerU2, "oilCooler.QfToWaterTable.u2"},
    {var::sdC1, "startDevice.c1"}, {var::sdR1, "startDevice.R1"}, {var::sdT0, "startDevice.T0"},
    {var::sdEngineR, "startDevice.RtoEngine.R"}, {var::sdEngineDT, "startDevice.RtoEngine.dT"},
    {var::sdEngineQ, "startDevice.RtoEngine.port_a.Q_flow"},
    {var::sdCapacity, "startDevice.startDeviceHeatCapacity.C"},
    {var::sdTStart, "startDevice.startDeviceHeatCapacity.T_start"},
    {var::sdNetFlow, "startDevice.startDeviceHeatCapacity.port.Q_flow"},
    {var::sdEngineQb, "startDevice.RtoEngine.port_b.Q_flow"},
    {var::chSdQb, "caseHousing.RtoStartingDevice.port_b.Q_flow"}, {var::oilSdQb, "oil.RtoStartingDevice.port_b.Q_flow"},
    {var::speedTableU, "caseHousing.thermalRVsVehicleVTable.u"}, {var::speedTableY, "caseHousing.thermalRVsVehicleVTable.y"},
    {var::nuTableY, "oil.nuTable.y"}, {var::oilTDegC, "oil.T_degC"},
};

// Table matrices in the real-variable vector: rows x kTableColumns, row-major, named element by element.
struct NamedMatrix {
    RealVar first;
    int32_t rows;
    const char* name;
};

inline constexpr NamedMatrix kNamedMatrices[] = {
    {var::speedTable, kSpeedTableRows, "caseHousing.thermalRVsVehicleVTable.table"},
    {var::etaTable, kOilTableRows, "oil.etaTable.table"},
    {var::nuTable, kOilTableRows, "oil.nuTable.table"},
    {var::chTable1, kSpeedTableRows, "caseHousing.table1"},
    {var::oilEtaTable1, kOilTableRows, "oil.EtaTable1"},
    {var::oilNutable1, kOilTableRows, "oil.Nutable1"},
};

// The model's constant tables (pellidar_tables.cpp).
extern const InputInfo kInputInfo[kRealInputs];
extern const OutputInfo kOutputInfo[kRealOutputs];
extern const ParameterInfo kParameterInfo[kParameterRows];
extern const int32_t kArrayVariableInfo[3 * kArrayVariables];
extern const std::array<int32_t, kStateInfos * kStateInfoWords> kStateInfo;

} // namespace pellidar
