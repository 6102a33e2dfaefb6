// Pellidar's constant tables: inputs, outputs, parameters with their defaults, array variables and state
// attributes.
#include "model_tables.h"
#include "pellidar_variables.h"

namespace pellidar {

using positions::Index;

namespace {

// Holds the constant rows that describe the model to the runtime, and checks during compilation
// that the named parameter positions used elsewhere agree with them. Input and output rows carry
// their own vector position. Parameter rows do not: their position follows from how many rows of
// the same type precede them, so moving a row silently renumbers those after it. The helpers after
// the parameter table walk it at compile time, and the static_asserts stop the build when a named
// position and its row drift apart. The state attributes are written with typed positions and then
// flattened into plain integers for the function table.
constexpr int32_t kInputFlags = 0x10000;
// The inputs share three texts by role: four boundary temperatures, three control signals (the two
// cooler flows and the vehicle speed) and three external heat flows. Editing one text changes the
// description of each input in its group.
constexpr const char* kTemperatureInput = "Temperatue Signal Input";
constexpr const char* kControlInput = "Control Signal Input";
constexpr const char* kExternalInput = "External Signal Input";
// In the output table each of these three texts goes with one unit: heat flows with W, external
// signals with "-" and temperatures with K. A new output row should keep text and unit paired in
// the same way.
constexpr const char* kHeatFlowOutput = "Heat Flow Rate Signal Output";
constexpr const char* kExternalOutput = "External Signal Output";
constexpr const char* kTemperatureOutput = "Temperature Signal Output";
// One text serves all 34 elements of the speed table, 17 rows by 2 columns, because each matrix
// element is a parameter of its own. The element is told apart by its name, such as table1[3,2],
// which is row 3 and the second column.
constexpr const char* kSpeedTableDescription =
    "Table(e.g., table={velocity,thermalResistance}) (thermalRVsVehicleVTable) (caseHousing)";
// The nu and eta tables are separate sets of 16 parameters, even though their defaults are equal.
// Mind their order: the nu elements come first among the parameters (from 48, with eta from 64),
// while in the real-variable vector and in the array variables eta precedes nu. A copy of both
// tables as one run of 32 values would swap them.
constexpr const char* kNuTableDescription = "Table(e.g., {Temperature,Kinematic Viscosity}) (nuTable) (oil)";
constexpr const char* kEtaTableDescription = "Table (e.g., table=[0,2]) (etaTable) (oil)";

} // namespace

// Rows stand in the order of the Input enum, and the last field repeats that position, so row and
// field have to move together: vCaseHousing is row 9 and Index(kVCaseHousing) is 9. The third
// field is the start value, in kelvin for the temperatures. The extern declaration in
// pellidar_variables.h gives this const array external linkage, which the binding in the other
// source file needs; a const at namespace scope would otherwise be private to this file.
const InputInfo kInputInfo[kRealInputs] = {
    {"TinENtoCH", kTemperatureInput, 288.15, kInputFlags, "", VEK_PARAMETER_REAL, Index(kTinENtoCH)},
    {"TinENtoSD", kTemperatureInput, 288.15, kInputFlags, "", VEK_PARAMETER_REAL, Index(kTinENtoSD)},
    {"TinTStoOC", kTemperatureInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kTinTStoOC)},
    {"TinAirtoCH", kTemperatureInput, 288.15, kInputFlags, "", VEK_PARAMETER_REAL, Index(kTinAirtoCH)},
    {"VIdot1OilCooler", kControlInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kVIdot1OilCooler)},
    {"VIdot2OilCooler", kControlInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kVIdot2OilCooler)},
    {"QfGear", kExternalInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kQfGear)},
    {"QfOil", kExternalInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kQfOil)},
    {"QfStartDevice", kExternalInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kQfStartDevice)},
    {"vCaseHousing", kControlInput, 0.0, kInputFlags, "", VEK_PARAMETER_REAL, Index(kVCaseHousing)},
};

// Rows follow the Output enum, which is the order of the output vector and not that of the output
// variables in the real-variable vector. QfOiltoGear, for example, is output 15 but real variable
// 0, so the Index values here must come from Output and not from var. As with the inputs, the
// position is part of the outside interface, and reordering rows or enumerators changes what a
// caller reads.
const OutputInfo kOutputInfo[kRealOutputs] = {
    {"QfOutCHtoEN", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutCHtoEN)},
    {"QfOutSDtoEN", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutSDtoEN)},
    {"QfOutOCtoTS", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutOCtoTS)},
    {"nuOil", kExternalOutput, "-", "", VEK_PARAMETER_REAL, Index(kNuOil)},
    {"etaOil", kExternalOutput, "-", "", VEK_PARAMETER_REAL, Index(kEtaOil)},
    {"ToutOil", kExternalOutput, "-", "", VEK_PARAMETER_REAL, Index(kToutOil)},
    {"QfOutCHtoAir", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutCHtoAir)},
    {"ToutOiltoOC", kTemperatureOutput, "K", "", VEK_PARAMETER_REAL, Index(kToutOiltoOC)},
    {"QfOutOCtoOil", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutOCtoOil)},
    {"ToutSDtoOil", kTemperatureOutput, "K", "", VEK_PARAMETER_REAL, Index(kToutSDtoOil)},
    {"QfOutOiltoSD", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutOiltoSD)},
    {"ToutSDtoCH", kTemperatureOutput, "K", "", VEK_PARAMETER_REAL, Index(kToutSDtoCH)},
    {"QfOutCHtoSD", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutCHtoSD)},
    {"ToutOiltoCH", kTemperatureOutput, "K", "", VEK_PARAMETER_REAL, Index(kToutOiltoCH)},
    {"QfoutCHtoOil", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfoutCHtoOil)},
    {"QfOiltoGear", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOiltoGear)},
    {"ToutGeartoOil", kTemperatureOutput, "K", "", VEK_PARAMETER_REAL, Index(kToutGeartoOil)},
    {"ToutGeartoCH", kTemperatureOutput, "K", "", VEK_PARAMETER_REAL, Index(kToutGeartoCH)},
    {"QfOutCHtoGear", kHeatFlowOutput, "W", "", VEK_PARAMETER_REAL, Index(kQfOutCHtoGear)},
};

// Real rows go to the real-parameter vector and string rows (text in the unit field) to the string-parameter
// vector, each in table order.
constexpr ParameterInfo kParameterInfo[kParameterRows] = {
    {"c1", "Heat capacity(startDeviceHeatCapacity) (startDevice)", 4000.0, "J/K", "", 0, VEK_PARAMETER_REAL},
    {"T0", "Initial Temperature(startDeviceHeatCapacity) (startDevice)", 298.15, "K", "", 0, VEK_PARAMETER_REAL},
    {"R1", "Thermal resistance to/from Engine(RtoEngine) (startDevice)", 8.4e-05, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"T1", "Initial Temperature(caseHousingHeatCapacity) (caseHousing)", 298.15, "K", "", 0, VEK_PARAMETER_REAL},
    {"R2", "Thermal resistance to/from Engine(RtoEngine) (caseHousing)", 8.2e-05, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"R3", "Thermal resistance to/from StartingDevice(RtoStartingDevice) (caseHousing)", 8.3e-05, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"R4", "Thermal resistance to/from Gear(RtoGear) (caseHousing)", 8.6e-05, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"R5", "Thermal resistance to/from Oil(RtoOil) (caseHousing)", 0.00088, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"table1[1,1]", kSpeedTableDescription, 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[1,2]", kSpeedTableDescription, 0.0072, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[2,1]", kSpeedTableDescription, 10.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[2,2]", kSpeedTableDescription, 0.0073, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[3,1]", kSpeedTableDescription, 20.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[3,2]", kSpeedTableDescription, 0.0074, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[4,1]", kSpeedTableDescription, 30.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[4,2]", kSpeedTableDescription, 0.0075, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[5,1]", kSpeedTableDescription, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[5,2]", kSpeedTableDescription, 0.0076, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[6,1]", kSpeedTableDescription, 50.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[6,2]", kSpeedTableDescription, 0.0077, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[7,1]", kSpeedTableDescription, 60.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[7,2]", kSpeedTableDescription, 0.0078, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[8,1]", kSpeedTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[8,2]", kSpeedTableDescription, 0.0079, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[9,1]", kSpeedTableDescription, 80.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[9,2]", kSpeedTableDescription, 0.008, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[10,1]", kSpeedTableDescription, 90.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[10,2]", kSpeedTableDescription, 0.0081, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[11,1]", kSpeedTableDescription, 100.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[11,2]", kSpeedTableDescription, 0.0082, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[12,1]", kSpeedTableDescription, 110.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[12,2]", kSpeedTableDescription, 0.0083, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[13,1]", kSpeedTableDescription, 120.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[13,2]", kSpeedTableDescription, 0.0084, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[14,1]", kSpeedTableDescription, 130.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[14,2]", kSpeedTableDescription, 0.0085, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[15,1]", kSpeedTableDescription, 140.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[15,2]", kSpeedTableDescription, 0.0086, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[16,1]", kSpeedTableDescription, 150.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[16,2]", kSpeedTableDescription, 0.0087, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[17,1]", kSpeedTableDescription, 160.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[17,2]", kSpeedTableDescription, 0.0089, "-", "", 0, VEK_PARAMETER_REAL},
    {"c3", "Heat capacity(gearHeatCapacity) (gear)", 12000.0, "J/K", "", 0, VEK_PARAMETER_REAL},
    {"T2", "Initial Temperature(gearHeatCapacity) (gear)", 298.15, "K", "", 0, VEK_PARAMETER_REAL},
    {"fileName1", "FileName(QfToWaterTable) (oilCooler)", 0.0, "fmu://resources/thResistanceOilColler1.txt", "", 0, VEK_PARAMETER_STRING},
    {"tableName1", "TableName(QfToWaterTable) (oilCooler)", 0.0, "thResistanceOilColler1", "", 0, VEK_PARAMETER_STRING},
    {"T3", "Initial Temperature (oil)", 298.15, "K", "", 0, VEK_PARAMETER_REAL},
    {"c4", "Heat capacity(oilHeatCapacity) (oil)", 3000.0, "J/K", "", 0, VEK_PARAMETER_REAL},
    {"R6", "Thermal resistance to/from StartingDevice(RtoStartingDevice) (oil)", 0.00085, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"R7", "Thermal resistance to/from Gear(RtoGear) (oil)", 0.00087, "K/W", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[1,1]", kNuTableDescription, -30.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[1,2]", kNuTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[2,1]", kNuTableDescription, 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[2,2]", kNuTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[3,1]", kNuTableDescription, 20.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[3,2]", kNuTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[4,1]", kNuTableDescription, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[4,2]", kNuTableDescription, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[5,1]", kNuTableDescription, 60.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[5,2]", kNuTableDescription, 23.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[6,1]", kNuTableDescription, 80.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[6,2]", kNuTableDescription, 13.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[7,1]", kNuTableDescription, 100.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[7,2]", kNuTableDescription, 7.5, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[8,1]", kNuTableDescription, 120.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"Nutable1[8,2]", kNuTableDescription, 7.5, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[1,1]", kEtaTableDescription, -30.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[1,2]", kEtaTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[2,1]", kEtaTableDescription, 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[2,2]", kEtaTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[3,1]", kEtaTableDescription, 20.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[3,2]", kEtaTableDescription, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[4,1]", kEtaTableDescription, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[4,2]", kEtaTableDescription, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[5,1]", kEtaTableDescription, 60.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[5,2]", kEtaTableDescription, 23.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[6,1]", kEtaTableDescription, 80.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[6,2]", kEtaTableDescription, 13.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[7,1]", kEtaTableDescription, 100.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[7,2]", kEtaTableDescription, 7.5, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[8,1]", kEtaTableDescription, 120.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"EtaTable1[8,2]", kEtaTableDescription, 7.5, "-", "", 0, VEK_PARAMETER_REAL},
    {"kDammy", "Parameter", 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"c2", "Heat capacity(caseHousingHeatCapacity) (caseHousing)", 18000.0, "J/K", "", 0, VEK_PARAMETER_REAL},
};

namespace {

// Compares two texts character by character in a form that can run inside a static_assert. The
// loop stops at the first difference or at the end of a, and since it goes on just while both
// characters are equal, it cannot run past the end of b either. Both pointers must be non-null.
constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    // Equal here means that both texts ended together. For "T1" against "T10" the loop stops after
    // two characters with a terminator on one side and '0' on the other, so a mere prefix does not
    // count as a match.
    return *a == *b;
}

// Name of the parameter at a position of the real- or string-parameter vector, which take the rows of their
// type in table order.
constexpr const char* ParameterName(int32_t type, int32_t position) {
    // The type test comes first, and && evaluates position-- just for rows that pass it, so rows
    // of the other type are not counted. Real position 44 therefore gives T3 although T3 is row 46
    // of the table: the two string rows fileName1 and tableName1, rows 44 and 45, are skipped.
    // Swapping the two conditions would count all rows and break this numbering.
    for (const ParameterInfo& p : kParameterInfo)
        if (p.type == type && position-- == 0) return p.name;
    // Reached when the table has no row of that type at the position. It returns a text instead of
    // failing, so that the count check below can ask about the position one past the last real
    // parameter.
    return "";
}

// Tells whether a named real position falls on the row with the given name. Taking a RealParam
// instead of a plain integer keeps a string position from being looked up among the real rows by
// mistake.
constexpr bool RealParameterIs(RealParam position, const char* name) {
    return SameText(ParameterName(VEK_PARAMETER_REAL, Index(position)), name);
}

// The same test for the string parameters, whose positions are counted separately from 0.
constexpr bool StringParameterIs(StrParam position, const char* name) {
    return SameText(ParameterName(VEK_PARAMETER_STRING, Index(position)), name);
}

// The named positions that the model's code uses must be the rows of those names.
static_assert(RealParameterIs(param::c1, "c1") && RealParameterIs(param::T0, "T0") && RealParameterIs(param::R1, "R1") &&
              RealParameterIs(param::T1, "T1") && RealParameterIs(param::R2, "R2") && RealParameterIs(param::R3, "R3") &&
              RealParameterIs(param::R4, "R4") && RealParameterIs(param::R5, "R5") &&
              RealParameterIs(param::table1, "table1[1,1]") && RealParameterIs(param::c3, "c3") &&
              RealParameterIs(param::T2, "T2") && RealParameterIs(param::T3, "T3") && RealParameterIs(param::c4, "c4") &&
              RealParameterIs(param::R6, "R6") && RealParameterIs(param::R7, "R7") &&
              RealParameterIs(param::Nutable1, "Nutable1[1,1]") && RealParameterIs(param::EtaTable1, "EtaTable1[1,1]") &&
              RealParameterIs(param::kDammy, "kDammy") && RealParameterIs(param::c2, "c2"));
// The string positions are 0 and 1, even though the rows lie at 44 and 45 of the mixed table. A
// string row inserted before them would shift both and fail here, while the real positions would
// stay as they are.
static_assert(StringParameterIs(param::fileName1, "fileName1") && StringParameterIs(param::tableName1, "tableName1"));
// Pins the number of real rows to kRealParams from both sides: position 81 must have a name (c2)
// and position 82 must have none. The array bound alone would not show this, because it fixes the
// total of 84 rows and not how they divide into real and string. When adding a parameter, raise
// the matching count in pellidar_variables.h and move the named positions that follow the new row.
static_assert(ParameterName(VEK_PARAMETER_REAL, kRealParams - 1)[0] != '\0' &&
              ParameterName(VEK_PARAMETER_REAL, kRealParams)[0] == '\0');

} // namespace

// {number of dimensions, number of elements, value type} per array variable.
const int32_t kArrayVariableInfo[3 * kArrayVariables] = {
    2, 0, 1,  // matrix of the cooler table (empty: the table comes from its file)
    2, 34, 1, // matrix of the speed table
    1, 1, 0,  // column list of the three 1-D tables
    2, 16, 1, // matrix of the eta table
    2, 16, 1, // matrix of the nu table
};

// Per state: its start, minimum and nominal variables and the integer variable holding 1; no maximum.
namespace {
using vek_model::kNone;
// One row per state, in the order of the State enum. kNone fills the place of the maximum, so the
// flag and the nominal variable keep their places behind it; leaving it out would shift them. The
// oil row, for example, names real variables 254 (start), 253 (minimum) and 231 (nominal) and
// integer variable 11. These are positions and not values, so a variable that moves in the layout
// is followed here through its name.
constexpr vek_model::StateAttributes<State, RealVar, IntVar> kStateAttributes[kStateInfos] = {
    {kCaseHousing, var::chTStart, var::chTMinimum, kNone, ivar::chTFlag, var::chTNominal},
    {kGear, var::gearTStart, var::gearTMinimum, kNone, ivar::gearTFlag, var::gearTNominal},
    {kOil, var::oilTStart, var::oilTMinimum, kNone, ivar::oilTFlag, var::oilTNominal},
    {kStartDevice, var::sdTStart, var::sdTMinimum, kNone, ivar::sdTFlag, var::sdTNominal},
};
// The unqualified name is this model's own constant, 12, which the header uses to size kStateInfo,
// and the qualified one is the runtime's. If the runtime changed its record length, the build
// would stop here instead of the two sides disagreeing about where each state's record begins.
static_assert(kStateInfoWords == vek_model::kStateInfoWords);
} // namespace

// Flattens the typed rows into 4 * 12 = 48 integers, since modelFunctions passes this table on as
// a bare pointer from data(), which carries no length or position types. It stands outside the
// unnamed namespace because the header declares it extern for that use.
const std::array<int32_t, kStateInfos * kStateInfoWords> kStateInfo = vek_model::StateInfoWords(kStateAttributes);

} // namespace pellidar
