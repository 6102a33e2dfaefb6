// Pellidar's start values, consistent start, table values and outputs, and the failures of its
// initialization and equations, read and set by value reference.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "pellidar_instance.h"

namespace pellidar_test {
namespace {

constexpr double kStartTemperature = 298.15;
constexpr double kEngineSide = 288.15;

// Up to initialization mode with the inputs at their start values; the test then sets what it needs.
void EnterWithInputStarts(Instance& instance) {
    ASSERT_NE(instance.component, nullptr);
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.SetInputStarts(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
}

void Initialize(Instance& instance) {
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Exit(), fmi2OK);
}

std::string Assert(const std::string& message, const std::string& condition, const char* time = "0") {
    return std::string("Time: ") + time + " s: In Pellidar assert failed: " + message + " assert(" + condition + ")";
}

TEST(PellidarValues, ConsistentStartWithTheDefaults) {
    Instance instance;
    Initialize(instance);
    for (int32_t i = 0; i < kStates; ++i)
        EXPECT_EQ(instance.Get(State(StateAt(i))), kStartTemperature) << "state " << i;
    const double sdToEngine = (kStartTemperature - kEngineSide) / 8.4e-05;
    EXPECT_NEAR(instance.Get(Local(var::sdEngineQ)), sdToEngine, 1e-9 * sdToEngine);
    EXPECT_NEAR(instance.Get(Output(kQfOutSDtoEN)), sdToEngine, 1e-9 * sdToEngine);
    EXPECT_NEAR(instance.Get(Local(var::chEngineQ)), (kStartTemperature - kEngineSide) / 8.2e-05, 1e-3);
    EXPECT_EQ(instance.Get(Output(kToutOil)), kStartTemperature);
    EXPECT_EQ(instance.Get(Output(kToutSDtoCH)), kStartTemperature);
    // The remembered derivative of the case-housing temperature is the initial one.
    EXPECT_EQ(instance.Get(Local(RememberedSolution(Equation::derCaseHousing))), instance.Get(Derivative(kCaseHousing)));
    // Both sides of the engine lose heat: the case housing at (ΔT/R2 + ΔT/R_air) over its capacity.
    const double chLoss = 10.0 / 8.2e-05 + 10.0 / 0.0072;
    EXPECT_NEAR(instance.Get(Derivative(kCaseHousing)), -chLoss / 18000, 1e-9);
    // No flow through the cooler: no heat to the 0 K coolant side.
    EXPECT_EQ(instance.Get(Output(kQfOutOCtoTS)), 0.0);
}

// A master that leaves the inputs alone gets the start values of the model description, and so the same
// consistent start as one that sets them.
TEST(PellidarValues, UnsetInputsHoldTheirStartValues) {
    Instance instance;
    ASSERT_NE(instance.component, nullptr);
    ASSERT_EQ(instance.Setup(), fmi2OK);
    ASSERT_EQ(instance.Enter(), fmi2OK);
    for (int32_t i = 0; i < kRealInputs; ++i)
        EXPECT_EQ(instance.Get(Input(InputAt(i))), kInputStarts[i]) << "input " << i;
    ASSERT_EQ(instance.Exit(), fmi2OK);
    const double sdToEngine = (kStartTemperature - kEngineSide) / 8.4e-05;
    EXPECT_NEAR(instance.Get(Local(var::sdEngineQ)), sdToEngine, 1e-9 * sdToEngine);
}

TEST(PellidarValues, StartValueConstants) {
    Instance instance;
    EnterWithInputStarts(instance);
    // Triples (0, 288.15, 300): nominal values and minima of the states among them; unnamed start-value slots
    // of the model, which the model description does not list.
    for (RealVar i : {var::chTNominal, var::gearTNominal, var::oilTNominal, var::sdTNominal})
        EXPECT_EQ(instance.Get(Local(i)), 300.0) << positions::Index(i);
    for (RealVar i : {var::chTMinimum, var::gearTMinimum, var::oilTMinimum, var::sdTMinimum})
        EXPECT_EQ(instance.Get(Local(i)), 0.0) << positions::Index(i);
    EXPECT_EQ(instance.Get(Local(positions::Member(var::temperatureAttributes.front(), 1))), 288.15);
    EXPECT_EQ(instance.Get(Local(var::commonConstants)), 1e-05);
    EXPECT_EQ(instance.Get(Local(positions::Member(var::commonConstants, 2))), 1e-12);
    EXPECT_EQ(instance.Get(Local(positions::Member(var::QfOutOCtoOilGain, 1))), 1.0);
    for (RealVar i : {var::speedTableRead, var::etaTableRead, var::nuTableRead})
        EXPECT_EQ(instance.Get(Local(i)), 1.0) << positions::Index(i);
    fmi2Integer column = 0;
    const fmi2ValueReference columnVariable = IntLocal(kTableColumnVariable);
    EXPECT_EQ(instance.fmi.fmi2GetInteger(instance.component, &columnVariable, 1, &column), fmi2OK);
    EXPECT_EQ(column, kTableColumn);
}

struct AirCase {
    double speed; // m/s
    double resistance;
};

class PellidarAirResistance : public testing::TestWithParam<AirCase> {};

TEST_P(PellidarAirResistance, FollowsTheSpeedTable) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Set(Input(kVCaseHousing), GetParam().speed), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    EXPECT_NEAR(instance.Get(Local(var::speedTableY)), GetParam().resistance, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PellidarAirResistance,
                         testing::Values(AirCase{0.0, 0.0072}, AirCase{50.0 / 3.6, 0.0077},
                                         AirCase{160.0 / 3.6, 0.0089},
                                         AirCase{200.0 / 3.6, 0.0089 + 0.0002 * 4.0}));

struct OilCase {
    double temperature; // K
    double nu;          // m²/s
    double eta;
};

class PellidarOilProperties : public testing::TestWithParam<OilCase> {};

TEST_P(PellidarOilProperties, FollowTheOilTables) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Set(Parameter(param::T3), GetParam().temperature), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    EXPECT_NEAR(instance.Get(Output(kNuOil)), GetParam().nu, 1e-18);
    EXPECT_NEAR(instance.Get(Output(kEtaOil)), GetParam().eta, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Temperatures, PellidarOilProperties,
                         testing::Values(OilCase{313.15, 4e-05, 40.0}, OilCase{273.15 + 70.0, 18e-06, 18.0},
                                         OilCase{273.15 + 150.0, 7.5e-06, 7.5}, OilCase{273.15 - 40.0, 70e-06, 70.0}));

TEST(PellidarValues, GainScalesEveryOutput) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Set(Parameter(param::kDammy), 2.0), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK);
    EXPECT_EQ(instance.Get(Output(kToutGeartoCH)), 2.0 * kStartTemperature);
    EXPECT_NEAR(instance.Get(Output(kQfOutSDtoEN)), 2.0 * instance.Get(Local(var::sdEngineQ)), 1e-6);
    EXPECT_EQ(instance.Get(Output(kQfOutOCtoOil)), -instance.Get(Output(kQfOutOCtoTS)));
}

// A get given one array as its references and its values, as a master may: each reference is read before its
// value is written over it, and a refused reference is named as the array held it when it was read.
struct OverlappingGet {
    const char* name;
    fmi2Status (*get)(const Fmi2Library&, fmi2Component, const fmi2ValueReference*, size_t, void*);
    const char* function; // as the message of an invalid reference names it
    const char* reason;
    // The first reference and the one the call refuses, read where the first value was written.
    fmi2ValueReference first;
    fmi2ValueReference refused;
    // The first value's bytes as the call must leave them.
    std::uint64_t firstValue;
    size_t valueSize;
};

constexpr fmi2ValueReference kMethod = vek::EncodeValueReference(vek::kSolverSetting, vek::SolverInteger::kMethod);
constexpr fmi2ValueReference kRelTol =
    vek::EncodeValueReference(vek::kSolverSetting, vek::SolverReal::kRelativeTolerance);
// An output's category with an index past every vector.
constexpr fmi2ValueReference kNowhere = 0x400FFFFF;
// The integration method's default: BDF.
constexpr int kBdf = 1;
constexpr double kRelativeTolerance = 1e-4;
// Written over two references, the tolerance's high word (on a little-endian machine) is the second one read:
// a discrete input's category with an index past every vector.
constexpr auto kToleranceBits = std::bit_cast<std::uint64_t>(kRelativeTolerance);
constexpr auto kToleranceHighWord = static_cast<fmi2ValueReference>(kToleranceBits >> 32);

const OverlappingGet kOverlappingGets[] = {
    {"Integer",
     [](const Fmi2Library& f, fmi2Component c, const fmi2ValueReference* vr, size_t n, void* v) {
         return f.fmi2GetInteger(c, vr, n, static_cast<fmi2Integer*>(v));
     },
     "fmi2GetInteger", "Invalid valueReference!", kMethod, kNowhere, kBdf, sizeof(fmi2Integer)},
    {"Boolean",
     [](const Fmi2Library& f, fmi2Component c, const fmi2ValueReference* vr, size_t n, void* v) {
         return f.fmi2GetBoolean(c, vr, n, static_cast<fmi2Boolean*>(v));
     },
     "fmi2GetInteger", "Invalid valueReference!", kMethod, kNowhere, kBdf, sizeof(fmi2Boolean)},
    {"Real",
     [](const Fmi2Library& f, fmi2Component c, const fmi2ValueReference* vr, size_t n, void* v) {
         return f.fmi2GetReal(c, vr, n, static_cast<fmi2Real*>(v));
     },
     "fmi2GetReal", " Invalid valueReference!", kRelTol, kToleranceHighWord, kToleranceBits, sizeof(fmi2Real)},
};

TEST(PellidarValues, GetIntoItsOwnReferencesNamesTheReferenceItRefuses) {
    static_assert(kToleranceHighWord >> vek::kCategoryShift == vek::kDiscreteInput);
    for (const OverlappingGet& g : kOverlappingGets) {
        SCOPED_TRACE(g.name);
        Instance instance;
        EnterWithInputStarts(instance);
        ASSERT_EQ(instance.fmi.fmi2SetReal(instance.component, &kRelTol, 1, &kRelativeTolerance), fmi2OK);
        // Room for two Reals; the second reference is written over before it is read whenever a value is wider.
        std::uint64_t shared[2] = {};
        const fmi2ValueReference refs[2] = {g.first, g.valueSize == sizeof(fmi2Real) ? kMethod : g.refused};
        std::memcpy(shared, refs, sizeof refs);
        instance.log->Clear();
        EXPECT_EQ(g.get(instance.fmi, instance.component, reinterpret_cast<const fmi2ValueReference*>(shared), 2,
                        shared),
                  fmi2Error);
        ASSERT_EQ(instance.log->messages.size(), 1u);
        EXPECT_EQ(instance.log->messages[0].message, std::string("Error in ") + g.function + "():" + g.reason +
                                                         " fmi2ValueReference = " + std::to_string(g.refused));
        std::uint64_t firstValue = 0;
        std::memcpy(&firstValue, shared, g.valueSize);
        EXPECT_EQ(firstValue, g.firstValue);
        // The refusal put the instance in its error state.
        EXPECT_EQ(instance.Exit(), fmi2Error);
    }
}

TEST(PellidarFailures, NoNameAsTableNameFailsTheInitialization) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.SetText(Parameter(param::tableName1), "NoName"), fmi2OK);
    EXPECT_EQ(instance.Exit(), fmi2Error);
    EXPECT_TRUE(instance.log->Has(Assert("tableOnFile = true and no table name given",
                                         "strcmp(_oilCooler_QfToWaterTable_tableName, \"NoName\")!=0")));
}

struct SingularCase {
    RealParam parameter;
    std::string message;
    std::string condition;
};

class PellidarSingularInitialization : public testing::TestWithParam<SingularCase> {};

TEST_P(PellidarSingularInitialization, FailsWithTheAssertOfItsEquation) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Set(Parameter(GetParam().parameter), 0.0), fmi2OK);
    EXPECT_EQ(instance.Exit(), fmi2Error);
    EXPECT_TRUE(instance.log->Has(Assert(GetParam().message, GetParam().condition)));
    EXPECT_TRUE(instance.log->Has("Computation of consistent initial values failed."));
}

INSTANTIATE_TEST_SUITE_P(
    ZeroResistanceOrCapacity, PellidarSingularInitialization,
    testing::Values(
        SingularCase{param::R1, "Singular inconsistent scalar system for startDevice.RtoEngine.port_a.Q_flow",
                     "_b__2==0."},
        SingularCase{param::R2, "Singular inconsistent scalar system for caseHousing.RtoEngine.port_a.Q_flow",
                     "_b__18==0."},
        SingularCase{param::c1, "Singular inconsistent scalar system for der(startDevice.startDeviceHeatCapacity.T)",
                     "_b__10==0."},
        SingularCase{param::c2,
                     "Singular inconsistent scalar system for der(caseHousing.caseHousingHeatCapacity.T)",
                     "_b__22==0."}));

TEST(PellidarFailures, ZeroResistanceFailsTheStepOnceTemperaturesDiffer) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Set(Parameter(param::R1), 0.0), fmi2OK);
    ASSERT_EQ(instance.Set(Parameter(param::T0), kEngineSide), fmi2OK);
    ASSERT_EQ(instance.Exit(), fmi2OK); // equal temperatures at both ends: no assert
    EXPECT_EQ(instance.Get(Local(var::sdEngineQ)), 0.0);
    ASSERT_EQ(instance.Set(Input(kTinENtoSD), 300.0), fmi2OK);
    EXPECT_EQ(instance.Step(0.0, 0.1), fmi2Error);
    EXPECT_TRUE(instance.log->Has(
        "In Pellidar assert failed: Singular inconsistent scalar system for startDevice.RtoEngine.port_a.Q_flow "
        "assert(_b__26==0.)"));
}

TEST(PellidarFailures, OverflowEndsTheInitializationWithAWarning) {
    Instance instance;
    ASSERT_EQ(instance.fmi.fmi2SetDebugLogging(instance.component, fmi2True, 0, nullptr), fmi2OK); // warnings too
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.Set(Input(kVCaseHousing), 1e308), fmi2OK); // km/h overflows
    EXPECT_EQ(instance.Exit(), fmi2Error);
    EXPECT_TRUE(instance.log->Has("***Floating Point exception!***"));
    EXPECT_TRUE(instance.log->Has("***Overflow***"));
    EXPECT_TRUE(instance.log->Has("Computation of consistent initial values failed."));
}

struct NameCase {
    StrParam parameter;
    const char* text;
    std::string expected; // part of the error text of the tables
};

class PellidarTableNames : public testing::TestWithParam<NameCase> {};

// Names without text reach the tables as the text they are ("" or "NoName"), never as a null pointer.
TEST_P(PellidarTableNames, NamesWithoutTextAreRefusedByTheTables) {
    Instance instance;
    EnterWithInputStarts(instance);
    ASSERT_EQ(instance.SetText(Parameter(GetParam().parameter), GetParam().text), fmi2OK);
    EXPECT_EQ(instance.Exit(), fmi2Error);
    EXPECT_TRUE(instance.log->Has(GetParam().expected));
}

const std::string kNoFile = "No file is given for table \"thResistanceOilColler1\"";

INSTANTIATE_TEST_SUITE_P(
    Names, PellidarTableNames,
    testing::Values(NameCase{param::fileName1, "   ", kNoFile}, NameCase{param::fileName1, "", kNoFile},
                    NameCase{param::tableName1, "",
                             "No table name is given for the table on file \"" + std::string(PELLIDAR_RESOURCES_DIR) +
                                 "/thResistanceOilColler1.txt\""}));

TEST(PellidarFailures, PathWithoutResourcePrefixReachesTheTablesUnchanged) {
    const std::string absolute = std::string(PELLIDAR_RESOURCES_DIR) + "/thResistanceOilColler1.txt";
    for (const std::string& path : {absolute, std::string("relative/none.txt")}) {
        Instance instance;
        EnterWithInputStarts(instance);
        ASSERT_EQ(instance.SetText(Parameter(param::fileName1), path.c_str()), fmi2OK);
        const bool exists = path == absolute;
        EXPECT_EQ(instance.Exit(), exists ? fmi2OK : fmi2Error) << path;
        if (!exists) {
            EXPECT_TRUE(instance.log->Has("Not possible to open file \"relative/none.txt\""));
        }
    }
}

} // namespace
} // namespace pellidar_test
