// Pellidar's way into the simulation and out of it: start values, initial states, the initialization section
// (parameters into the component variables, start temperatures, consistent initial values, table objects)
// and the release of the table objects.
#include <string.h>

#include <initializer_list>
#include <span>
#include <string>

#include "model_template.h"
#include "pellidar_identity.h"
#include "pellidar_model.h"
#include "pellidar_network.h"
#include "pellidar_vectors.h"
#include "tables_and_strings.h"

namespace pellidar {

namespace {

using positions::Member;
using vek_model::Guarded;
using vek_model::Resolved;

// Start values: the triple of every temperature (minimum, start, nominal), the integer constants by value.
constexpr double kTemperatureAttributes[] = {0.0, 288.15, 300.0};
constexpr RealVar kStateMinima[] = {var::chTMinimum, var::gearTMinimum, var::oilTMinimum, var::sdTMinimum};
struct IntegerStart {
    int32_t value;
    std::span<const IntVar> variables;
};
// kTableColumnVariable is absent from these lists because InitialStatesBody writes it.
constexpr IntegerStart kIntegerStarts[] = {{1, ivar::stateFlags}, {1, ivar::otherOnes}, {0, ivar::otherZeros}};

// The integer start values give every integer variable but the tables' column one value each.
constexpr bool EachIntegerOnce() {
    // Counts the writes per variable at compile time. A variable listed twice ends at 2 and a
    // forgotten one at 0, where 1 is required; the column variable must end at 0.
    int32_t written[kIntVariables] = {};
    for (const IntegerStart& start : kIntegerStarts)
        for (IntVar i : start.variables) ++written[positions::Index(i)];
    for (int32_t i = 0; i < kIntVariables; ++i)
        if (written[i] != (i == positions::Index(kTableColumnVariable) ? 0 : 1)) return false;
    return true;
}
static_assert(EachIntegerOnce());
// The entry after each output's gain holds 1.0.
constexpr int32_t kGainNeighbour = 1;

// The read flags of the three 1-D tables.
constexpr RealVar kReadFlags[] = {var::speedTableRead, var::etaTableRead, var::nuTableRead};

constexpr const char* kNoName = "NoName";
constexpr const char* kNoTableNameCondition = "strcmp(_oilCooler_QfToWaterTable_tableName, \"NoName\")!=0";
constexpr const char* kNoTableNameMessage = "tableOnFile = true and no table name given";
constexpr int32_t kNoTableNameAssert = 0;
constexpr int32_t kSmoothness = 1; // linear segments

// Scalar parameters: parameter -> component copy -> the variable that the equations read.
struct Propagation {
    RealParam parameter;
    RealVar copy;
    RealVar target;
};
constexpr Propagation kScalarPropagation[] = {
    {param::R1, var::sdR1, var::sdEngineR},       {param::c1, var::sdC1, var::sdCapacity},
    {param::R7, var::oilR7, var::oilGearR},       {param::R6, var::oilR6, var::oilSdR},
};
constexpr Propagation kMatrixPropagation[] = {
    {param::Nutable1, var::oilNutable1, var::nuTable},
    {param::EtaTable1, var::oilEtaTable1, var::etaTable},
};
constexpr Propagation kLaterPropagation[] = {
    {param::c4, var::oilC4, var::oilCapacity}, {param::c3, var::gearC3, var::gearCapacity},
};
// The copies of the last four rows, chT1, gearT2, oilT3 and sdT0, later become the start values of
// the four states.
constexpr Propagation kCaseHousingPropagation[] = {
    {param::R5, var::chR5, var::chOilR},   {param::R4, var::chR4, var::chGearR}, {param::R3, var::chR3, var::chSdR},
    {param::R2, var::chR2, var::chEngineR}, {param::c2, var::chC2, var::chCapacity},
    {param::T1, var::chT1, var::chTStart},  {param::T2, var::gearT2, var::gearTStart},
    {param::T3, var::oilT3, var::oilTStart}, {param::T0, var::sdT0, var::sdTStart},
};

// Copies a run of consecutive elements per row, so a matrix takes one row and its element count.
// The target is filled from the copy, which must therefore be written first.
void Propagate(ModelContext* sd, const Propagation* rows, size_t count, int32_t elements) {
    const auto v = Reals(sd);
    const auto p = RealParams(sd);
    for (size_t r = 0; r < count; ++r)
        for (int32_t k = 0; k < elements; ++k) {
            v[Member(rows[r].copy, k)] = p[Member(rows[r].parameter, k)];
            v[Member(rows[r].target, k)] = v[Member(rows[r].copy, k)];
        }
}

template <size_t N>
void Propagate(ModelContext* sd, const Propagation (&rows)[N], int32_t elements = 1) {
    Propagate(sd, rows, N, elements);
}

void PropagateParameters(ModelContext* sd) {
    const auto v = Reals(sd);
    Propagate(sd, kScalarPropagation);
    Propagate(sd, kMatrixPropagation, kOilTableElements);
    Propagate(sd, kLaterPropagation);
    // One parameter sets every gain. ComputeOutputVariable multiplies by these, so no output may
    // be computed before this loop has run.
    for (int32_t k = var::kGains - 1; k >= 0; --k)
        v[Member(var::firstGain, k, var::kGainStride)] = RealParams(sd)[param::kDammy];
    const Propagation speedTable = {param::table1, var::chTable1, var::speedTable};
    Propagate(sd, &speedTable, 1, kSpeedTableElements);
    Propagate(sd, kCaseHousingPropagation);
}

// A heat path's temperature difference, its flow at port a from its equation, and its flow at port b.
void SolvePath(ModelContext* sd, HeatPath path, Equation flow) {
    // The equation reads the stored difference, and the flow at port b follows the solved one at
    // port a, so the three calls keep this order. The path's resistance must be in place already.
    ComputeTemperatureDifference(sd, path);
    SolveInitialEquation(sd, flow);
    ComputeFlowAtPortB(sd, path);
}

void ComputeOutputs(ModelContext* sd, std::initializer_list<Output> outputs) {
    for (Output output : outputs) ComputeOutputVariable(sd, output);
}

// (Re)creates a 1-D table object from the matrix at first (rows x 2) and looks it up at u.
double BuildAndLookup1D(ModelContext* sd, TableHandle handle, ArrayVariable matrix, RealVar first, int32_t rows,
                        double u) {
    const auto objects = TableObjects(sd);
    // Frees the object of an earlier initialization before its pointer in the slot is overwritten.
    vek_model::releaseCombiTable1D(sd, &objects[handle]);
    ArrayDescriptor& table = Arrays(sd)[matrix];
    ArrayDescriptor& columns = Arrays(sd)[kColumnList];
    // Both sides are laid out row by row: with two columns, k = 5 is the second column of the
    // third row.
    for (int32_t k = 0; k < rows * kTableColumns; ++k) table.realValues[k] = Reals(sd)[Member(first, k)];
    // The list names the one column to look up. InitialStatesBody must have set the variable, as
    // the start values leave it out.
    columns.intValues[kListedColumnElement] = Integers(sd)[kTableColumnVariable];
    table.dims[0] = rows;
    table.dims[1] = kTableColumns;
    columns.dims[0] = 1;
    objects[handle] = vek_model::combiTable1DConstructor(sd, kNoName, kNoName, &table, &columns, kSmoothness);
    WorkspacePoolsReset(&sd->callPools);
    return Lookup1D(sd, handle, u);
}

// The cooler table's file argument: "NoName" for a name without text, else the resolved path.
std::string CoolerFileArgument(ModelContext* sd) {
    const std::string resolved = Resolved(sd, StringVariable(sd, str::coolerFileName));
    // A name without text reaches the table constructor as the text NoName, not as an empty string
    // or a resolved path.
    if (resolved == kNoName || vek_model::stringIsEmpty(sd, resolved.c_str())) return kNoName;
    return resolved;
}

// Expects coolerTableName, coolerFileName, coolerU1 and coolerU2 to be set. The old object is
// released first, then the new one is built, read and looked up, in that order.
void BuildCoolerTable(ModelContext* sd) {
    const auto v = Reals(sd);
    void** slot = &TableObjects(sd)[kCoolerTableHandle];
    vek_model::releaseCombiTable2D(sd, slot);
    const std::string file = CoolerFileArgument(sd);
    *slot = vek_model::combiTable2DConstructor(sd, StringVariable(sd, str::coolerTableName), file.c_str(),
                                               &Arrays(sd)[kCoolerMatrix], kSmoothness);
    WorkspacePoolsReset(&sd->callPools);
    // The flags of the 1-D tables are simply set to 1.0 by InitialStatesBody, whereas this flag is
    // the result of the read call.
    v[var::coolerTableRead] = vek_model::combiTable2DRead(sd, *slot, 0, 1);
    WorkspacePoolsReset(&sd->callPools);
    v[var::coolerTableY] = CoolerConductance(sd);
}

int32_t StartValuesBody(ModelContext* sd) {
    const auto v = Reals(sd);
    // Each temperature takes three neighbouring entries: first holds 0.0, the next one 288.15 and
    // the one after that 300.0, in kelvin.
    for (RealVar first : var::temperatureAttributes) {
        int32_t k = 0;
        for (double value : kTemperatureAttributes) v[Member(first, k++)] = value;
    }
    for (RealVar i : var::zeroConstants) v[i] = 0.0;
    for (RealVar i : kStateMinima) v[i] = 0.0;
    vek_model::writeCommonConstants(v, var::commonConstants);
    // Writes the entry after each gain, not the gain itself, which PropagateParameters fills from
    // a parameter.
    for (int32_t k = 0; k < var::kGains; ++k) {
        const RealVar gain = Member(var::firstGain, k, var::kGainStride);
        v[Member(gain, kGainNeighbour)] = 1.0;
    }
    for (const IntegerStart& start : kIntegerStarts)
        for (IntVar i : start.variables) Integers(sd)[i] = start.value;
    return 0;
}

// Sets the table column and the read flags but no node temperature; those come from the parameters
// in InitializationSectionBody.
int32_t InitialStatesBody(ModelContext* sd) {
    Integers(sd)[kTableColumnVariable] = kTableColumn;
    for (RealVar i : var::initiallyCleared) Reals(sd)[i] = 0.0;
    for (RealVar i : kReadFlags) Reals(sd)[i] = 1.0;
    return 0;
}

// Runs in dependency order: names and parameters, start temperatures, the flows that need no
// table, then each table with the values that wait for it. initialNumber follows this order, from
// sdEngineQ as 1 to derOil as 12. A step moved up would read variables that are not yet computed.
int32_t InitializationSectionBody(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    const auto u = Inputs(sd);
    // The name goes from the parameter through tableName to coolerTableName, which
    // BuildCoolerTable hands to the constructor.
    AssignString(sd, str::tableName, StringParams(sd)[param::tableName1]);
    AssignString(sd, str::coolerTableName, StringVariable(sd, str::tableName));
    if (strcmp(StringVariable(sd, str::coolerTableName), kNoName) == 0)
        ModelAssert(0, kNoTableNameCondition, kNoTableNameMessage, &sd->runtime, 0, kNoTableNameAssert, sd->time,
                    kModelName);
    PropagateParameters(sd);
    // The states are seeded from the component copies, so this must follow PropagateParameters and
    // precede the temperature differences below.
    x[kCaseHousing] = v[var::chT1];
    x[kGear] = v[var::gearT2];
    x[kOil] = v[var::oilT3];
    x[kStartDevice] = v[var::sdT0];

    SolvePath(sd, HeatPath::sdEngine, Equation::sdEngineQ);
    v[var::coolerU2] = u[kVIdot2OilCooler] * kLitrePerMinPerCubicMetrePerSecond;
    v[var::coolerU1] = u[kVIdot1OilCooler] * kLitrePerMinPerCubicMetrePerSecond;
    // Only the cooler's temperature difference is formed here; its heat flow waits for the
    // conductance from the table built near the end.
    ComputeTemperatureDifference(sd, HeatPath::cooler);
    v[var::oilTDegC] = x[kOil] - kZeroCelsius;
    SolvePath(sd, HeatPath::oilSd, Equation::oilSdQ);
    SolvePath(sd, HeatPath::oilGear, Equation::oilGearQ);
    // These outputs depend on node temperatures and on the three flows solved so far, so they can
    // be computed at this point.
    ComputeOutputs(sd, {kToutOiltoOC, kToutOil, kQfOutSDtoEN, kToutGeartoCH, kQfOiltoGear, kToutGeartoOil,
                        kToutOiltoCH, kToutSDtoCH, kQfOutOiltoSD, kToutSDtoOil});
    // For the air path only the difference is ready: its resistance comes from the speed table,
    // which is built further down, so chAirQ is solved there.
    ComputeTemperatureDifference(sd, HeatPath::chAir);
    v[var::speedTableU] = u[kVCaseHousing] * kKmhPerMs;
    SolvePath(sd, HeatPath::chSd, Equation::chSdQ);
    v[var::sdNetFlow] = NetFlowIntoStartDevice(sd);
    SolveInitialEquation(sd, Equation::derStartDevice);
    ComputeOutputs(sd, {kQfOutCHtoSD});
    SolvePath(sd, HeatPath::chOil, Equation::chOilQ);
    ComputeOutputs(sd, {kQfoutCHtoOil});
    SolvePath(sd, HeatPath::chGear, Equation::chGearQ);
    v[var::gearNetFlow] = NetFlowIntoGear(sd);
    SolveInitialEquation(sd, Equation::derGear);
    ComputeOutputs(sd, {kQfOutCHtoGear});
    SolvePath(sd, HeatPath::chEngine, Equation::chEngineQ);
    ComputeOutputs(sd, {kQfOutCHtoEN});

    // The file name takes a route like that of the table name, with the path resolved at each
    // step. Both assignments must be done before BuildCoolerTable reads coolerFileName.
    AssignString(sd, str::fileName, Resolved(sd, StringParams(sd)[param::fileName1]).c_str());
    AssignString(sd, str::coolerFileName, Resolved(sd, StringVariable(sd, str::fileName)).c_str());

    v[var::speedTableY] =
        BuildAndLookup1D(sd, kSpeedTableHandle, kSpeedMatrix, var::speedTable, kSpeedTableRows, v[var::speedTableU]);
    SolveInitialEquation(sd, Equation::chAirQ);
    ComputeFlowAtPortB(sd, HeatPath::chAir);
    ComputeOutputs(sd, {kQfOutCHtoAir});
    // Held back until the flow to the air, the last of the housing's five, is solved.
    v[var::chNetFlow] = NetFlowIntoCaseHousing(sd);
    SolveInitialEquation(sd, Equation::derCaseHousing);
    v[var::etaTableY] = BuildAndLookup1D(sd, kEtaTableHandle, kEtaMatrix, var::etaTable, kOilTableRows, v[var::oilTDegC]);
    ComputeOutputs(sd, {kEtaOil});
    v[var::nuTableY] = BuildAndLookup1D(sd, kNuTableHandle, kNuMatrix, var::nuTable, kOilTableRows, v[var::oilTDegC]);
    v[var::oilNu] = v[var::nuTableY] * kSquareMetrePerSquareMillimetre;
    ComputeOutputs(sd, {kNuOil});
    BuildCoolerTable(sd);
    v[var::coolerQ] = CoolerHeatFlow(v[var::coolerDT], v[var::coolerTableY]);
    ComputeFlowAtPortB(sd, HeatPath::cooler);
    ComputeOutputs(sd, {kQfOutOCtoOil, kQfOutOCtoTS});
    // The oil's balance comes last because the cooler's heat flow is known only after its table is
    // built.
    v[var::oilNetFlow] = NetFlowIntoOil(sd);
    SolveInitialEquation(sd, Equation::derOil);
    return 0;
}

int32_t FreeExternalObjectsBody(ModelContext* sd) {
    const auto handles = TableObjects(sd);
    vek_model::releaseCombiTable1D(sd, &handles[kSpeedTableHandle]);
    vek_model::releaseCombiTable1D(sd, &handles[kEtaTableHandle]);
    vek_model::releaseCombiTable1D(sd, &handles[kNuTableHandle]);
    vek_model::releaseCombiTable2D(sd, &handles[kCoolerTableHandle]);
    return 0;
}

} // namespace

int32_t startValues(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_START_VALUES, [sd] { return StartValuesBody(sd); });
}

// Must run before initializationSection, which reads the table column set here when it builds the
// 1-D tables.
int32_t initialStates(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_START_VALUES, [sd] { return InitialStatesBody(sd); });
}

int32_t initializationSection(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return InitializationSectionBody(sd); });
}

int32_t freeExternalObjects(ModelContext* sd) {
    return Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return FreeExternalObjectsBody(sd); });
}

} // namespace pellidar
