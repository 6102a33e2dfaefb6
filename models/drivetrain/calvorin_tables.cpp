// Calvorin's constant tables: inputs, outputs, parameters with their defaults, zero functions, array
// variables, implicit blocks, state attributes, and the names of the variables that the model description lists
// besides them.
#include <iterator>

#include "calvorin_variables.h"
#include "model_tables.h"

namespace calvorin {

using positions::Index;

namespace {

// The same value fills the fourth column of all eleven input rows, so no input differs from
// another there. An input that needs a different value must get its own constant, not a change to
// this one.
constexpr int32_t kInputFlags = 0x10000;
// Description texts of the input and output rows. Several rows share one text: two inputs use the
// speed text, six the control text and three the integer text. Editing a constant therefore
// changes every row that uses it.
constexpr const char* kSpeedInput = "Rot. Velocity Signal Input";
constexpr const char* kControlInput = "Control Signal Input";
// The single quotes belong to the text itself and appear in the description of nGear, Shift and u.
constexpr const char* kIntegerInput = "'input Integer' as connector";
constexpr const char* kTorqueOutput = "Torque Signal Output";
constexpr const char* kSpeedOutput = "Rot. Velocity Signal Output";
constexpr const char* kControlOutput = "Control Signal Output";
// Used by the five Qf outputs, which have no physical unit and carry "-" instead.
constexpr const char* kExternalOutput = "External Signal Output";
// An array parameter is listed as one row per element, and all its elements share one description.
// This text thus stands on nu1[1] to nu1[5].
constexpr const char* kNu1Description = "Kinematic Viscosity(dragTorqueMap) (startingDevices1)";
// nu2 starts with the same five points as nu1 (7.5, 13, 23, 40 and 70), but they are separate
// parameters: changing a default in one array leaves the other as it was.
constexpr const char* kNu2Description = "Kinematic Viscosity(lossTauDependent) (gearBox1)";
// The defaults of nGears1[1] to nGears1[21] count from 1.0 to 21.0. They are written as reals
// because the default column serves parameters of every kind; VEK_PARAMETER_INTEGER is what marks
// the rows as integers.
constexpr const char* kNGearsDescription = "numbers of Shift Gears (lossTauDependent) (gearBox1)";
// The matrix is flattened row by row: [1,1], [1,2], [2,1] and so on. Column 1 holds the gear
// number and column 2 its ratio, so table1[3,1] = 1.0 and table1[3,2] = 3.857 together say that
// gear 1 has ratio 3.857. The pairs must stay next to each other and sorted by gear, from -1 to 7,
// if the present layout is to be kept.
constexpr const char* kTable1Description = "Table (e.g. {GearNumber,GearRatio}) (gearRatioTable) (gearBox1)";
// Same layout as table1, with nine gear rows of two columns: table2[5,1] = 3.0 and table2[5,2] =
// 0.007 give gear 3 an inertia of 0.007.
constexpr const char* kTable2Description = "Table (e.g. {GearNumber,Inertia})  (intertiaTable) (gearBox1)";

// Type codes for the input, output and array tables. Parameter rows don't use them; they carry a
// VEK_PARAMETER_ constant instead. Because integer is 0, an array row that no run fills would read
// as an integer array with no dimensions and no elements.
constexpr int32_t kIntegerType = 0, kRealType = 1;

// Zero functions: the relations of the clutch, and the interval switches of the three map families, whose
// every third row (row mod 3 = 1) carries relation code 3.
constexpr const char* kTorqueLossMap = "gearBox1.lossTauDependent.combiTable3D1";
// Component text for the second run of map rows, which ends directly before the first clutch row.
constexpr const char* kSpeedLossMap = "gearBox1.lossWDependent.combiTable3D1";
constexpr const char* kClutch = "startingDevices1.clutch";
// Component text for the last run, which reaches from the row after the clutch to the end of the
// table.
constexpr const char* kDragMap = "startingDevices1.dragTorqueMap.combiTable3D1";
// Both ends are inclusive and come from the enumerators, so the clutch rows move along when
// relations are added before them. Any new clutch relation has to lie between these two
// enumerators, or the bounds must be renamed.
constexpr int32_t kClutchFirstRow = Index(kForwardStick), kClutchLastRow = Index(kClutchFreeRelation);
// One code per clutch row, in row order: the code of a row sits at row - kClutchFirstRow. The
// first clutch row gets 2, the fourth (offset 3) gets 0 and the ninth (offset 8) gets 1.
// Reordering the clutch enumerators means reordering this list too, and the assertion below can't
// notice that, since it compares only the counts.
constexpr int32_t kClutchRelationCodes[] = {2, 2, 2, 0, 0, 0, 2, 0, 1};
// Given to one row in three of the map runs; the other two get 0. The clutch rows never use it, as
// their codes come from the list above.
constexpr int32_t kMapRelationCode = 3;

// A block of neighbouring zero functions that belong to one component. Describing blocks instead
// of single rows keeps the table short and lets its bounds follow the enumerators.
struct ZeroFunctionRun {
    // Both ends are inclusive, hence the "- 1" wherever a run ends in front of the next one's
    // first row.
    int32_t first, last;
    const char* component;
    // Chooses where the code comes from, and also becomes the row's last field as 1 or 0. True
    // takes the code from kClutchRelationCodes; false derives it from the row number. The map runs
    // are false even though a third of their rows carry a nonzero code.
    bool relation;
};
// The runs must follow one another without gap or overlap. A row in a gap would keep its
// zero-initialized entry, without a component and even without its own row number, and a row in
// two runs would keep what the later run wrote. The first two runs end where the next begins by
// construction, since their ends are computed from the next start.
constexpr ZeroFunctionRun kZeroFunctionRuns[] = {
    {Index(kTorqueLossFirstRelation), Index(kSpeedLossFirstRelation) - 1, kTorqueLossMap, false},
    {Index(kSpeedLossFirstRelation), kClutchFirstRow - 1, kSpeedLossMap, false},
    {kClutchFirstRow, kClutchLastRow, kClutch, true},
    {Index(kDragFirstRelation), kZeroFunctions - 1, kDragMap, false},
};
// The end of the clutch run has its own enumerator and isn't computed from the start of the drag
// run, so the join is checked here. The second condition ties the code list to the run: with a
// tenth clutch relation the row count would be 10 against 9 codes, and the build stops instead of
// letting the lookup run past the list.
static_assert(kClutchLastRow + 1 == Index(kDragFirstRelation) &&
              std::size(kClutchRelationCodes) == kClutchLastRow - kClutchFirstRow + 1);

// Expands the runs into one entry per zero function, placed at its own row number, so that a
// reader can index the result directly by the enumerator.
constexpr std::array<ZeroFunctionInfo, kZeroFunctions> ZeroFunctions() {
    // The braces zero every entry first, so a row that no run covers has defined contents.
    std::array<ZeroFunctionInfo, kZeroFunctions> rows{};
    for (const ZeroFunctionRun& run : kZeroFunctionRuns)
        for (int32_t row = run.first; row <= run.last; ++row) {
            // The modulus is taken of the row number in the whole table, not of the position in
            // the run: rows 1, 4 and 7 of a map get 3, rows 0, 2 and 3 get 0. Each map's pattern
            // therefore depends on how many rows precede it. The nine clutch rows keep the drag
            // map in step; a tenth would move its code 3 to a different member of each group of
            // three, unless this rule is adapted.
            const int32_t code = run.relation ? kClutchRelationCodes[row - kClutchFirstRow]
                                              : (row % 3 == 1 ? kMapRelationCode : 0);
            // The entry repeats its own row number in the second field, so it still identifies its
            // zero function when read apart from the table.
            rows[static_cast<size_t>(row)] = {"", row, 0, run.component, code, run.relation ? 1 : 0};
        }
    return rows;
}

// Array variables, in runs of equal rows: {first, last, number of dimensions, elements, value type}.
struct ArrayRun {
    // The ends are inclusive, and a run of one row has first equal to last. The element count
    // covers the whole array, not one dimension: row 13 has two dimensions and 18 elements.
    int32_t first, last, ndims, elements, valueType;
};
// The runs cover rows 0 to 112 without a gap, 113 in all, and have to stay in step with
// kArrayVariables. Inserting an array shifts the bounds of all later runs, as these are plain
// numbers and don't follow any enumerator. An element count of 0 occurs in rows 0, 1 and 110 to
// 112.
constexpr ArrayRun kArrayRuns[] = {
    {0, 0, 2, 0, kRealType},       // matrix handed to every table constructor (the data come from files)
    {1, 1, 1, 0, kRealType},
    {2, 3, 1, 2, kIntegerType},
    {4, 9, 1, 5, kRealType},
    {10, 10, 1, 1, kRealType},
    {11, 12, 1, 21, kIntegerType},
    {13, 13, 2, 18, kRealType},
    {14, 14, 1, 1, kIntegerType},
    {15, 15, 2, 18, kRealType},
    {16, 17, 1, 2, kIntegerType},
    {18, 59, 1, 5, kRealType},
    {60, 61, 1, 2, kIntegerType},
    {62, 103, 1, 5, kRealType},
    {104, 105, 1, 1, kIntegerType},
    {106, 107, 1, 5, kRealType},   // abscissa and ordinate of the oil-pump blend over the viscosity
    {108, 109, 1, 1, kRealType},
    {110, 112, 1, 0, kRealType},
};

// Flattens the runs into one sequence of integers with kArrayInfoWords words per array, so an
// array's data are found by multiplication and not through a struct.
constexpr std::array<int32_t, kArrayInfoWords * kArrayVariables> ArrayVariables() {
    // Zeroing matters here because the loop writes only three words per array; any further word of
    // a record stays 0.
    std::array<int32_t, kArrayInfoWords * kArrayVariables> words{};
    for (const ArrayRun& run : kArrayRuns)
        for (int32_t row = run.first; row <= run.last; ++row) {
            // Start of this array's record. Row 4, for example, starts at 4 * kArrayInfoWords and
            // receives 1, 5, 1: one dimension, five elements, real. The three writes below need
            // kArrayInfoWords to be at least 3, or they would run into the next record.
            const size_t at = static_cast<size_t>(kArrayInfoWords * row);
            // The order of these three words is the layout of the record, so it must match what
            // readers of kArrayVariableInfo expect.
            words[at] = run.ndims;
            words[at + 1] = run.elements;
            words[at + 2] = run.valueType;
        }
    return words;
}

} // namespace

// Each row names its variable through the index in the last column, which must agree with the name
// in the first. All inputs default to 0.0. The three inputs with the integer description also
// carry kIntegerType; text and type have to be changed together. A row too many fails to compile,
// but a missing one is silently filled with zeros, so kInputRows must match the list.
const InputInfo kInputInfo[kInputRows] = {
    {"wInSD", kSpeedInput, 0.0, kInputFlags, "", kRealType, Index(kWInSD)},
    {"wInDS", kSpeedInput, 0.0, kInputFlags, "", kRealType, Index(kWInDS)},
    {"nuIn", kControlInput, 0.0, kInputFlags, "", kRealType, Index(kNuIn)},
    {"tauCapIn", kControlInput, 0.0, kInputFlags, "", kRealType, Index(kTauCapIn)},
    {"nGear", kIntegerInput, 0.0, kInputFlags, "", kIntegerType, Index(kNGear)},
    {"Shift", kIntegerInput, 0.0, kInputFlags, "", kIntegerType, Index(kShift)},
    {"u", kIntegerInput, 0.0, kInputFlags, "", kIntegerType, Index(kU)},
    {"P1In", kControlInput, 0.0, kInputFlags, "", kRealType, Index(kP1In)},
    {"EopActV1", kControlInput, 0.0, kInputFlags, "", kRealType, Index(kEopActV1)},
    {"EopI1", kControlInput, 0.0, kInputFlags, "", kRealType, Index(kEopI1)},
    {"EActuatorI1", kControlInput, 0.0, kInputFlags, "", kRealType, Index(kEActuatorI1)},
};

// All sixteen outputs are real, including those without a unit. The unit goes with the kind of
// quantity: Nm for the seven torques, rad/s for the three speeds and "-" for the gear ratio and
// the Qf values. As with the inputs, the last column ties the name to its variable.
const OutputInfo kOutputInfo[kRealOutputs] = {
    {"tauOutToFW", kTorqueOutput, "Nm", "", kRealType, Index(kTauOutToFW)},
    {"tauOutDS", kTorqueOutput, "Nm", "", kRealType, Index(kTauOutDS)},
    {"tauOutSD", kTorqueOutput, "Nm", "", kRealType, Index(kTauOutSD)},
    {"tauStoG", kTorqueOutput, "Nm", "", kRealType, Index(kTauStoG)},
    {"tauFtoD", kTorqueOutput, "Nm", "", kRealType, Index(kTauFtoD)},
    {"tauGtoF", kTorqueOutput, "Nm", "", kRealType, Index(kTauGtoF)},
    {"tauOutEop", kTorqueOutput, "Nm", "", kRealType, Index(kTauOutEop)},
    {"wGtoS", kSpeedOutput, "rad/s", "", kRealType, Index(kWGtoS)},
    {"wFtoG", kSpeedOutput, "rad/s", "", kRealType, Index(kWFtoG)},
    {"wDtoF", kSpeedOutput, "rad/s", "", kRealType, Index(kWDtoF)},
    {"GearRatioOut", kControlOutput, "-", "", kRealType, Index(kGearRatioOut)},
    {"QfSD", kExternalOutput, "-", "", kRealType, Index(kQfSD)},
    {"QfGB", kExternalOutput, "-", "", kRealType, Index(kQfGB)},
    {"QfQuorrel", kExternalOutput, "-", "", kRealType, Index(kQfQuorrel)},
    {"QfEop", kExternalOutput, "-", "", kRealType, Index(kQfEop)},
    {"QfActuator", kExternalOutput, "-", "", kRealType, Index(kQfActuator)},
};

// Integer, real and string rows go to their own parameter vectors, each in table order (a string row holds its
// default text in the unit field).
const ParameterInfo kParameterInfo[kParameterRows] = {
    {"fAdaptor", "TauOut_32adaptor_s_32cutoff_32freq__0", 1000.0, "Hz", "", 0, VEK_PARAMETER_REAL},
    {"fileName1", "FileName(dragTorqueMap) (startingDevices1)", 0.0, "fmu://resources/lossClutchDrag0.txt", "", 0, VEK_PARAMETER_STRING},
    {"tableName1", "TableName (dragTorqueMap) (startingDevices1)", 0.0, "lossClutchDrag", "", 0, VEK_PARAMETER_STRING},
    {"nu1[1]", kNu1Description, 7.5, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu1[2]", kNu1Description, 13.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu1[3]", kNu1Description, 23.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu1[4]", kNu1Description, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu1[5]", kNu1Description, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"tauMaxCap1", "Max Torque Capacity (maxTorqueCapacity) (startingDevices1)", 350.0, "Nm", "", 0, VEK_PARAMETER_REAL},
    {"J1", "Inertia (startingDevices1)", 0.01, "kgm2", "", 0, VEK_PARAMETER_REAL},
    {"wIn0", "Initial Speed(clutchSpeedInput) (startingDevices1)", 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"wOut0", "Initial Speed(clutchSpeedOutput) (startingDevices1)", 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"c1", "Stiffness (startingDevices1)", 4000.0, "Nm/rad", "", 0, VEK_PARAMETER_REAL},
    {"d1", "damping (startingDevices1)", 18.0, "Nms/rad", "", 0, VEK_PARAMETER_REAL},
    {"kDummy1", "Dummy Gain(Do not change) (startingDevices1)", 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"fileName2", "FileName(lossTauDependent) (gearBox1)", 0.0, "fmu://resources/lossTorque1.txt", "", 0, VEK_PARAMETER_STRING},
    {"tableName2", "TableName(lossTauDependent) (gearBox1)", 0.0, "lossTorque", "", 0, VEK_PARAMETER_STRING},
    {"fileName3", "FileName(lossWDependent) (gearBox1)", 0.0, "fmu://resources/lossRevolution1.txt", "", 0, VEK_PARAMETER_STRING},
    {"tableName3", "TableName(lossWDependent) (gearBox1)", 0.0, "lossRevolution", "", 0, VEK_PARAMETER_STRING},
    {"nGears1[1]", kNGearsDescription, 1.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[2]", kNGearsDescription, 2.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[3]", kNGearsDescription, 3.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[4]", kNGearsDescription, 4.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[5]", kNGearsDescription, 5.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[6]", kNGearsDescription, 6.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[7]", kNGearsDescription, 7.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[8]", kNGearsDescription, 8.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[9]", kNGearsDescription, 9.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[10]", kNGearsDescription, 10.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[11]", kNGearsDescription, 11.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[12]", kNGearsDescription, 12.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[13]", kNGearsDescription, 13.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[14]", kNGearsDescription, 14.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[15]", kNGearsDescription, 15.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[16]", kNGearsDescription, 16.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[17]", kNGearsDescription, 17.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[18]", kNGearsDescription, 18.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[19]", kNGearsDescription, 19.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[20]", kNGearsDescription, 20.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"nGears1[21]", kNGearsDescription, 21.0, "-", "", 0, VEK_PARAMETER_INTEGER},
    {"c2", "Spring constant (shaftK) (gearBox1)", 350.0, "Nm/rad", "", 0, VEK_PARAMETER_REAL},
    {"d2", "Damping constant (shaftK) (gearBox1)", 0.34, "Nms/rad", "", 0, VEK_PARAMETER_REAL},
    {"table1[1,1]", kTable1Description, -1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[1,2]", kTable1Description, -3.857, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[2,1]", kTable1Description, 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[2,2]", kTable1Description, 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[3,1]", kTable1Description, 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[3,2]", kTable1Description, 3.857, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[4,1]", kTable1Description, 2.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[4,2]", kTable1Description, 2.429, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[5,1]", kTable1Description, 3.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[5,2]", kTable1Description, 1.676, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[6,1]", kTable1Description, 4.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[6,2]", kTable1Description, 1.189, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[7,1]", kTable1Description, 5.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[7,2]", kTable1Description, 0.872, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[8,1]", kTable1Description, 6.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[8,2]", kTable1Description, 0.671, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[9,1]", kTable1Description, 7.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table1[9,2]", kTable1Description, 0.54, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[1,1]", kTable2Description, -1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[1,2]", kTable2Description, -0.003, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[2,1]", kTable2Description, 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[2,2]", kTable2Description, 0.001, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[3,1]", kTable2Description, 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[3,2]", kTable2Description, 0.003, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[4,1]", kTable2Description, 2.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[4,2]", kTable2Description, 0.005, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[5,1]", kTable2Description, 3.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[5,2]", kTable2Description, 0.007, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[6,1]", kTable2Description, 4.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[6,2]", kTable2Description, 0.009, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[7,1]", kTable2Description, 5.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[7,2]", kTable2Description, 0.011, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[8,1]", kTable2Description, 6.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[8,2]", kTable2Description, 0.013, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[9,1]", kTable2Description, 7.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"table2[9,2]", kTable2Description, 0.015, "-", "", 0, VEK_PARAMETER_REAL},
    {"w0", "Initial Speed(ineartia) (gearBox1)", 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu2[1]", kNu2Description, 7.5, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu2[2]", kNu2Description, 13.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu2[3]", kNu2Description, 23.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu2[4]", kNu2Description, 40.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"nu2[5]", kNu2Description, 70.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"f_cut1", "Cut-off frequency (inertiaFilter) (gearBox1)", 1.0, "Hz", "", 0, VEK_PARAMETER_REAL},
    {"f_cut2", "Cut-off frequency (gearFilter) (gearBox1)", 1.0, "Hz", "", 0, VEK_PARAMETER_REAL},
    {"kDummy2", "Dummy(Do not change) (gearBox1)", 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"ratio1", "Gear Ratio(finalDrive) (finalDrive1)", 4.3, "-", "", 0, VEK_PARAMETER_REAL},
    {"kDummy3", "Dummy(Do not change) (finalDrive1)", 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"J2", "Inertia(inertiaDS) (strevon1)", 0.1, "kgm2", "", 0, VEK_PARAMETER_REAL},
    {"w1", "Initial Speed(inertiaDS) (strevon1)", 0.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"c3", "Spring constant (springDamperDS) (strevon1)", 10000.0, "Nm/rad", "", 0, VEK_PARAMETER_REAL},
    {"d3", "Damping constant (springDamperDS) (strevon1)", 0.063, "Nms/rad", "", 0, VEK_PARAMETER_REAL},
    {"kDummy4", "Dummy(Do not change) (strevon1)", 1.0, "-", "", 0, VEK_PARAMETER_REAL},
    {"fileName4", "FileName (lossQuorrelTable)", 0.0, "fmu://resources/lossQuorrel1.txt", "", 0, VEK_PARAMETER_STRING},
    {"tableName4", "TableName (lossQuorrelTable)", 0.0, "lossQuorrel", "", 0, VEK_PARAMETER_STRING},
    {"kDummyAll", "Dummy(Fo not Change)", 1.0, "-", "", 0, VEK_PARAMETER_REAL},
};

// Holds one entry for each zero function, in row order. Changes belong in the run table or the
// clutch codes, not here.
const std::array<ZeroFunctionInfo, kZeroFunctions> kZeroFunctionInfo = ZeroFunctions();

// To find the record of array n, start at kArrayInfoWords * n; its first three words are the
// dimensions, the elements and the value type.
const std::array<int32_t, kArrayInfoWords * kArrayVariables> kArrayVariableInfo = ArrayVariables();

// Both blocks: two equations in two iteration variables, two kept relation values (the clutch's start flags),
// six zero functions, no index pair, no restart after a failed final check.
const int32_t kBlockInfo[kBlockInfoWords * kBlocks] = {
    2, 2, 0, 2, 0, 6, -1, 0,
    2, 2, 0, 2, 0, 6, -1, 0,
};

namespace {
using vek_model::kNone;
// Per state: its start, minimum and nominal variables and the integer variable holding 1. The only bound is the
// minimum of the clutch's dissipated energy.
constexpr vek_model::StateAttributes<State, RealVar, IntVar> kStateAttributes[kStateInfos] = {
    {kStrevonAdaptorAngle, var::strevonAdaptorAngleStart, kNone, kNone, ivar::strevonAdaptorAngleFlag, kNone},
    {kSpringDamperDSRelativeAngle, var::springDamperDSRelativeAngleStart, kNone, kNone, kNone,
     var::springDamperDSRelativeAngleNominal},
    {kSpringDamperDSRelativeSpeed, var::springDamperDSRelativeSpeedStart, kNone, kNone, kNone, kNone},
    {kFinalDriveAdaptorAngle, var::finalDriveAdaptorAngleStart, kNone, kNone, ivar::finalDriveAdaptorAngleFlag, kNone},
    {kGearBoxOutputAdaptorAngle, var::gearBoxOutputAdaptorAngleStart, kNone, kNone, ivar::gearBoxOutputAdaptorAngleFlag,
     kNone},
    {kShaftKRelativeAngle, var::shaftKRelativeAngleStart, kNone, kNone, kNone, var::shaftKRelativeAngleNominal},
    {kShaftKRelativeSpeed, var::shaftKRelativeSpeedStart, kNone, kNone, kNone, kNone},
    {kClutchRelativeAngle, var::clutchRelativeAngleStart, kNone, kNone, kNone, var::clutchRelativeAngleNominal},
    {kClutchRelativeSpeed, var::clutchRelativeSpeedStart, kNone, kNone, kNone, kNone},
    {kClutchDissipatedEnergy, var::clutchEnergyStart, var::clutchEnergyMinimum, kNone, ivar::clutchEnergyFlag,
     var::clutchEnergyNominal},
    {kGearBoxInputAdaptorAngle, var::gearBoxInputAdaptorAngleStart, kNone, kNone, ivar::gearBoxInputAdaptorAngleFlag,
     kNone},
    {kInputSpringRelativeAngle, var::inputSpringRelativeAngleStart, kNone, kNone, kNone,
     var::inputSpringRelativeAngleNominal},
    {kInputSpringRelativeSpeed, var::inputSpringRelativeSpeedStart, kNone, kNone, kNone, kNone},
    {kOutputSpringRelativeAngle, var::outputSpringRelativeAngleStart, kNone, kNone, kNone,
     var::outputSpringRelativeAngleNominal},
    {kOutputSpringRelativeSpeed, var::outputSpringRelativeSpeedStart, kNone, kNone, kNone, kNone},
    {kGearBoxInertiaAngle, kNone, kNone, kNone, ivar::gearBoxInertiaAngleFlag, kNone},
};
// The exported array below is sized with this model's own constant, while the rows are flattened
// by the shared helper with its constant. The two must agree on the record width, and this check
// reports a difference by name.
static_assert(kStateInfoWords == vek_model::kStateInfoWords);
} // namespace

// Turns the typed rows into plain integers. Sixteen of the 22 states have a row; the four adaptor
// speeds and the two filter states have none. A position in this table is therefore not a state
// number: the state is named by the first column of its row.
const std::array<int32_t, kStateInfoWords * kStateInfos> kStateInfo = vek_model::StateInfoWords(kStateAttributes);

// No block forms a Jacobian column by differences: a zero count per block.
const int32_t kNumericColumnLists[kBlocks] = {0, 0};

// One row per state, so the length is kStates. The rows needn't follow the numbering of the
// states, because each carries its own index. The name and description must be moved together with
// that index, or a value would be shown under another state's name. The two filter states have an
// empty unit.
const NamedVariable kStateVariables[kStates] = {
    {vek::kState, Index(kStrevonAdaptorSpeed), "strevonAdaptorSpeed", "Speed of the drive shaft's input adaptor", "rad/s"},
    {vek::kState, Index(kFinalDriveAdaptorSpeed), "finalDriveAdaptorSpeed", "Speed of the final drive's adaptor", "rad/s"},
    {vek::kState, Index(kGearBoxOutputAdaptorSpeed), "gearBoxOutputAdaptorSpeed", "Speed of the gearbox's output adaptor", "rad/s"},
    {vek::kState, Index(kClutchRelativeSpeed), "clutchRelativeSpeed", "Speed of inertia2 minus speed of inertia1", "rad/s"},
    {vek::kState, Index(kGearBoxInputAdaptorSpeed), "gearBoxInputAdaptorSpeed", "Speed of the gearbox's input adaptor", "rad/s"},
    {vek::kState, Index(kInputSpringRelativeSpeed), "inputSpringRelativeSpeed", "Relative speed of the input spring-damper", "rad/s"},
    {vek::kState, Index(kOutputSpringRelativeSpeed), "outputSpringRelativeSpeed", "Relative speed of the output spring-damper", "rad/s"},
    {vek::kState, Index(kShaftKRelativeSpeed), "shaftKRelativeSpeed", "Relative speed of the gearbox shaft", "rad/s"},
    {vek::kState, Index(kSpringDamperDSRelativeSpeed), "springDamperDSRelativeSpeed", "Relative speed of the drive shaft's spring-damper", "rad/s"},
    {vek::kState, Index(kGearFilterState), "gearBox1.gearFilter.x[1]", "State of the gear-ratio filter", ""},
    {vek::kState, Index(kInertiaFilterState), "gearBox1.inertiaFilter.x[1]", "State of the gear-inertia filter", ""},
    {vek::kState, Index(kStrevonAdaptorAngle), "strevonAdaptorAngle", "Angle of the drive shaft's input adaptor", "rad"},
    {vek::kState, Index(kSpringDamperDSRelativeAngle), "springDamperDSRelativeAngle", "Relative angle of the drive shaft's spring-damper", "rad"},
    {vek::kState, Index(kFinalDriveAdaptorAngle), "finalDriveAdaptorAngle", "Angle of the final drive's adaptor", "rad"},
    {vek::kState, Index(kGearBoxInertiaAngle), "gearBox1.ineartia.phi", "Angle of the gearbox inertia", "rad"},
    {vek::kState, Index(kGearBoxOutputAdaptorAngle), "gearBoxOutputAdaptorAngle", "Angle of the gearbox's output adaptor", "rad"},
    {vek::kState, Index(kShaftKRelativeAngle), "shaftKRelativeAngle", "Relative angle of the gearbox shaft", "rad"},
    {vek::kState, Index(kClutchRelativeAngle), "clutchRelativeAngle", "Relative angle of the clutch", "rad"},
    {vek::kState, Index(kClutchDissipatedEnergy), "clutchDissipatedEnergy", "Energy dissipated in the clutch", "MJ"},
    {vek::kState, Index(kGearBoxInputAdaptorAngle), "gearBoxInputAdaptorAngle", "Angle of the gearbox's input adaptor", "rad"},
    {vek::kState, Index(kInputSpringRelativeAngle), "inputSpringRelativeAngle", "Relative angle of the input spring-damper", "rad"},
    {vek::kState, Index(kOutputSpringRelativeAngle), "outputSpringRelativeAngle", "Relative angle of the output spring-damper", "rad"},
};

namespace {

// The first column says which set of variables the index counts in: kLocalReal goes with var::,
// kDiscreteLocal with ivar::, and kDiscreteState with the discrete state enumerators. The same
// number means different variables in different sets, so kind and index must be changed as a pair.
// The array has no stated size, so a new row needs no count to be adjusted.
constexpr NamedVariable kNamedLocals[] = {
    {vek::kLocalReal, Index(var::inertia2Speed), "startingDevices1.inertia2.w", "Speed of the clutch's output inertia", "rad/s"},
    {vek::kLocalReal, Index(var::inertia1Speed), "startingDevices1.inertia1.w", "Speed of the clutch's input inertia", "rad/s"},
    {vek::kLocalReal, Index(var::inputAdaptorSpeed), "inputAdaptorSpeed", "Filtered input speed wInSD", "rad/s"},
    {vek::kLocalReal, Index(var::strevonInertiaSpeed), "strevon1.inertiaDS.w", "Speed of the drive shaft's inertia", "rad/s"},
    {vek::kLocalReal, Index(var::gearRatioGuarded), "gearRatioGuarded", "Filtered gear ratio, kept away from 0", "-"},
    {vek::kLocalReal, Index(var::gearBoxInputSpeed), "gearBoxInputSpeed", "Speed at the gearbox input", "rad/s"},
    {vek::kLocalReal, Index(var::gearBoxInertiaSpeed), "gearBox1.ineartia.w", "Speed of the gearbox inertia", "rad/s"},
    {vek::kLocalReal, Index(var::outputSpringTorque), "outputSpringTorque", "Torque of the output spring-damper", "Nm"},
    {vek::kLocalReal, Index(var::inputSpringTorque), "inputSpringTorque", "Torque of the input spring-damper", "Nm"},
    {vek::kLocalReal, Index(var::gearBoxDriveTorque), "gearBoxDriveTorque", "Torque driving the gearbox", "Nm"},
    {vek::kLocalReal, Index(var::shaftKTorque), "shaftKTorque", "Torque of the gearbox shaft", "Nm"},
    {vek::kLocalReal, Index(var::springDamperDSTorque), "springDamperDSTorque", "Torque of the drive shaft's spring-damper", "Nm"},
    {vek::kLocalReal, Index(var::clutchTorqueLimit), "clutchTorqueLimit", "Torque the clutch can transmit", "Nm"},
    {vek::kLocalReal, Index(var::clutchTorque), "clutchTorque", "Friction torque of the clutch", "Nm"},
    {vek::kLocalReal, Index(var::gearBoxInertiaAcceleration), "gearBox1.ineartia.a", "Angular acceleration of the gearbox inertia", "rad/s2"},
    {vek::kLocalReal, Index(var::strevonInertiaAcceleration), "strevon1.inertiaDS.a", "Angular acceleration of the drive shaft's inertia", "rad/s2"},
    {vek::kDiscreteState, Index(kClutchMode), "clutchMode", "Clutch mode: 2 free, 1 forward sliding, 0 stuck, -1 backward sliding", ""},
    {vek::kDiscreteState, Index(kBackwardStart), "backwardStart", "1 when the clutch starts sliding backward", ""},
    {vek::kDiscreteState, Index(kForwardStart), "forwardStart", "1 when the clutch starts sliding forward", ""},
    {vek::kDiscreteLocal, Index(ivar::clutchFree), "clutchFree", "1 when the clutch is free", ""},
    {vek::kDiscreteLocal, Index(ivar::dragMapSelector), "dragMapSelector", "Group of the drag-torque map in use", ""},
    {vek::kDiscreteLocal, Index(ivar::lossMapGearIndexW), "lossMapGearIndexW", "Gear position of the speed-dependent loss map", ""},
    {vek::kDiscreteLocal, Index(ivar::lossMapGearIndexTau), "lossMapGearIndexTau", "Gear position of the torque-dependent loss map", ""},
};

} // namespace

// The list is private to this source file, and this function is how others reach it. The span
// takes its length from the array, so callers follow added rows without a separate constant. It
// refers to static storage and stays valid for the whole run of the program.
std::span<const NamedVariable> NamedLocals() { return kNamedLocals; }

} // namespace calvorin
