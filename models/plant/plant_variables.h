// The plant's variables: one row per Real {value reference, name, causality, variability, start, unit,
// description} and the ten Integers of the relation bookkeeping. The start values, the model description and
// the tests all read these tables. Apart from the 265 table ids the plant names nothing itself; the names
// here are the library's own. Derivatives and pre-values take their names from their variables.
#pragma once

#include <array>

#include "evaluated_start_values.h"
#include "model_variables.h"
#include "plant_layout.h"
#include "table_blocks.h"

namespace plant {

constexpr int kNameCapacity = 128;

// A variable name built at compile time; too long a name stops the build.
struct VariableName {
    char text[kNameCapacity]{};
    int length = 0;

    constexpr VariableName& add(const char* s) {
        while (*s != '\0') append(*s++);
        return *this;
    }
    constexpr VariableName& add(int number) {
        char digits[12]{};
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (n > 0) append(digits[--n]);
        return *this;
    }

private:
    constexpr void append(char c) {
        if (length + 1 >= kNameCapacity) throw "variable name too long";
        text[length++] = c;
    }
};

constexpr VariableName named(const char* text) { return VariableName{}.add(text); }
constexpr VariableName indexed(const char* base, int k) { return VariableName{}.add(base).add("[").add(k).add("]"); }

struct PlantReal {
    int valueReference = -1;
    VariableName name;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::Approx;
    double start = 0.0;
    int derivativeOf = -1;  // value reference of the state whose derivative this is
    const char* unit = nullptr;
    const char* description = nullptr;
};

namespace variable_data {

struct Described {
    const char* name;
    const char* unit;
    const char* description;
};

struct Started {
    int valueReference;
    const char* name;
    double start;
    const char* unit;
    const char* description;
};

struct AlgebraicStart {
    int valueReference;
    double start;
    const char* description;
};

// The eight gear subsystems in the order of their lag states 12 to 35.
inline constexpr const char* kGearSubsystems[8] = {
    "gear_Subsystem3",       "gear_Subsystem6",       "gear_Subsystem7",       "gear_Subsystem8",
    "gear_Subsystem_Lower1", "gear_Subsystem_Lower2", "gear_Subsystem_Lower4", "gear_Subsystem_Lower5"};

// States 1 to 11 and 36 to 44; states 12 to 35 are three lags per gear subsystem.
inline constexpr Described kLeadingStates[11] = {
    {"clutch1.capacity", nullptr, "Clutch-1 capacity command lagged at rate 100"},
    {"clutch2.capacity", nullptr, "Clutch-2 capacity command lagged at rate 100"},
    {"bearingLoadLag[1]", nullptr, "Resultant bearing load at 186 lagged at rate 20"},
    {"sealRingInputLag", nullptr, "Input 565 lagged at rate 100"},
    {"bearingLoadLag[2]", nullptr, "Resultant bearing load at 187 lagged at rate 20"},
    {"bearingLoadLag[3]", nullptr, "Preloaded bearing pair share at 188 lagged at rate 20"},
    {"bearingLoadLag[4]", nullptr, "Preloaded bearing pair share at 189 lagged at rate 20"},
    {"bearingLoadLag[5]", nullptr, "Second bearing pair share at 190 lagged at rate 20"},
    {"bearingLoadLag[6]", nullptr, "Resultant bearing load at 191 lagged at rate 20"},
    {"bearingLoadLag[7]", nullptr, "Second bearing pair share at 192 lagged at rate 20"},
    {"bearingLoadLag[8]", nullptr, "Resultant bearing load at 193 lagged at rate 20"},
};
inline constexpr const char* kGearLagSuffixes[3] = {".meshLossLag", ".synchronizerTorqueLag", ".synchronizerInputLag"};
inline constexpr const char* kGearLagDescriptions[3] = {"Mesh loss torque lagged at rate 100",
                                                         "Synchronizer torque lagged at rate 100",
                                                         "Synchronizer input lagged at rate 100"};
inline constexpr Described kTrailingStates[9] = {
    {"gear_wLoss10.lossLag", nullptr, "Loss torque of gear_wLoss10 lagged at rate 100"},
    {"gear_wLoss11.lossLag", nullptr, "Loss torque of gear_wLoss11 lagged at rate 100"},
    {"gear_wLoss9.lossLag", nullptr, "Loss torque of gear_wLoss9 lagged at rate 100"},
    {"inputShaft1.phi", "rad", "Angle of the input shaft behind clutch1"},
    {"inputShaft1.w", "rad/s", "Speed of the input shaft behind clutch1"},
    {"inputShaft2.phi", "rad", "Angle of the input shaft behind clutch2"},
    {"inputShaft2.w", "rad/s", "Speed of the input shaft behind clutch2"},
    {"engineSide.phi", "rad", "Angle on the engine side"},
    {"outputSide.phi", "rad", "Angle on the output side"},
};

// Algebraic variables with a given start value or a role worth naming. The others start at the value one
// evaluation at the start point gives them (evaluated_start_values.h, generated).
inline constexpr AlgebraicStart kAlgebraicStarts[] = {
    {47, 6.404456149000001e-10, "Gear loss of gear_Subsystem3 from its six-slice map"},
    {183, 0.0, "Clutch-1 torque"},
    {185, 0.0, "Clutch-2 torque"},
    {199, 2.3846153846153846, "Relative speed of the gear_Subsystem3 needle bearing"},
    {202, 22.771399550071177, "Relative speed of the gear_Subsystem3 needle bearing in revolutions per minute"},
    {203, 0.0010010407218357692, "gear_Subsystem3 load loop: first load magnitude"},
    {204, 0.0010005237907328793, "gear_Subsystem3 load loop: second load magnitude"},
    {215, 6.404456149000001e-10, "Sixth slice of the gear_Subsystem3 gear loss map"},
    {228, 0.0007514561851523489, "Sixth slice of the gear_Subsystem3 synchronizer map"},
    {229, 0.0007514561851523489, "Drag of the gear_Subsystem3 synchronizer from its six-slice map"},
    {237, 0.0, "gear_Subsystem6 load loop: first load magnitude"},
    {238, 0.0010005005008229594, "gear_Subsystem6 load loop: second load magnitude"},
    {271, 0.0, "gear_Subsystem7 load loop: first load magnitude"},
    {272, 0.0, "gear_Subsystem7 load loop: second load magnitude"},
    {305, 0.0, "gear_Subsystem8 load loop: first load magnitude"},
    {306, 0.0009995211923280092, "gear_Subsystem8 load loop: second load magnitude"},
    {338, 0.0, "gear_Subsystem_Lower1 load loop: first load magnitude"},
    {339, 2.483201658948e-08, "gear_Subsystem_Lower1 load loop: second load magnitude"},
    {376, 0.0010007486305615187, "gear_Subsystem_Lower2 load loop: first load magnitude"},
    {377, 0.0010003103288261385, "gear_Subsystem_Lower2 load loop: second load magnitude"},
    {414, 0.0010022112731198035, "gear_Subsystem_Lower4 load loop: first load magnitude"},
    {415, 0.0010010503518296035, "gear_Subsystem_Lower4 load loop: second load magnitude"},
    {452, 0.333, "gear_Subsystem_Lower5 load loop: first load magnitude"},
    {453, 0.182, "gear_Subsystem_Lower5 load loop: second load magnitude"},
    {534, 1.0, "Clutch-1 capacity command limited to [0, 500]"},
    {535, 1.0, "Clutch-2 capacity command limited to [0, 500]"},
};

inline constexpr Started kOutputs[kOutputCount] = {
    {536, "lossPower[1]", 3.204651172940109, nullptr, "First loss power"},
    {537, "lossPower[2]", 0.0, nullptr, "Second loss power"},
    {538, "outputSideTorque", -1.6023255864700545, nullptr, "Torque balance at the output-side speed input"},
    {539, "engineSideTorque", -0.024390243902439025, nullptr, "Torque balance at the engine-side speed input"},
    {540, "engineSideSpeedOut[1]", 0.0, "rad/s", "Engine-side speed"},
    {541, "engineSideSpeedOut[2]", 0.0, "rad/s", "Engine-side speed"},
    {542, "outputSideSpeedOut", 1.0, "rad/s", "Output-side speed"},
    {543, "spareOutput[1]", 0.0, nullptr, "Always 0"},
    {544, "needleBearingSpeed[1]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {545, "needleBearingSpeed[2]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {546, "needleBearingSpeed[3]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
    {547, "needleBearingSpeed[4]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {548, "needleBearingSpeed[5]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {549, "needleBearingSpeed[6]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
    {550, "needleBearingSpeed[7]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
    {551, "spareOutput[2]", 0.0, nullptr, "Always 0"},
    {552, "needleBearingSpeed[8]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
};

inline constexpr Started kEstimates[2] = {
    {kOutputSideSpeedRate, "outputSideSpeedRate", -160.23255864700548, "rad/s2",
     "Estimated time derivative of the output-side speed"},
    {kEngineSideSpeedRate, "engineSideSpeedRate", 2.4390243902439024, "rad/s2",
     "Estimated time derivative of the engine-side speed"},
};

inline constexpr Started kInputs[kInputCount] = {
    {555, "preloadInput", 1.0, nullptr, "Enters the preloads of the bearing load-sharing rules linearly"},
    {556, "gear_Subsystem8.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem8"},
    {557, "gear_Subsystem_Lower1.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower1"},
    {558, "gear_Subsystem_Lower2.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower2"},
    {559, "gear_Subsystem3.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem3"},
    {560, "gear_Subsystem_Lower4.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower4"},
    {561, "gear_Subsystem_Lower5.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower5"},
    {562, "gear_Subsystem6.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem6"},
    {563, "gear_Subsystem7.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem7"},
    {kViscosity, "oilViscosity", 1.0, "m2/s", "Oil kinematic viscosity"},
    {565, "sealRingInput", 1.0, nullptr, "Followed by a lag state whose thousandth is an axis of the seal-ring maps"},
    {566, "clutch2.capacityCommand", 1.0, nullptr, "Clutch-2 capacity command"},
    {567, "clutch1.capacityCommand", 1.0, nullptr, "Clutch-1 capacity command"},
    {kInputSideTorque, "inputSideTorque", -0.0, nullptr, "Torque entering the input-side torque balance"},
    {kOutputSideSpeed, "outputSideSpeed", 1.0, "rad/s", "Output-side speed"},
    {kEngineSideSpeed, "engineSideSpeed", 0.0, "rad/s", "Engine-side speed"},
};

inline constexpr Started kEventVariables[4] = {
    {kInitialEventFlag, "initialEventFlag", 1.0, nullptr, "1 until an initial event has assigned and checked the table ids"},
    {kTableIdErrorNumber, "tableIdErrorNumber", 0.0, nullptr, "Check number of the first table id found not integer valued; 0 for none"},
    {kRelationUpperValue, "relation[1]", 1.0, nullptr, "Viscosity at or above the upper node, as 0 or 1"},
    {kRelationLowerValue, "relation[2]", 0.0, nullptr, "Viscosity below the lower node, as 0 or 1"},
};

inline constexpr const char* kHistoryNames[6] = {
    "inputHistory.newest.time", "inputHistory.newest.outputSideSpeed", "inputHistory.newest.engineSideSpeed",
    "inputHistory.older.time",  "inputHistory.older.outputSideSpeed",  "inputHistory.older.engineSideSpeed"};

}  // namespace variable_data

constexpr std::array<PlantReal, kRealCount> buildRealTable() {
    using namespace variable_data;
    std::array<PlantReal, kRealCount> t{};
    auto put = [&t](int r, VariableName name, Causality c, Variability v, Initial i, double start, const char* unit,
                    const char* description) {
        t[r] = PlantReal{r, name, c, v, i, start, -1, unit, description};
    };
    constexpr auto L = Causality::Local;
    constexpr auto C = Variability::Continuous;
    constexpr auto D = Variability::Discrete;

    t[kTime] = PlantReal{kTime, named("time"), Causality::Independent, C, Initial::None, 0.0, -1, "s", "Simulation time"};
    for (int k = 0; k < 11; ++k)
        put(kFirstState + k, named(kLeadingStates[k].name), L, C, Initial::Exact, 0.0, kLeadingStates[k].unit,
            kLeadingStates[k].description);
    for (int g = 0; g < 8; ++g)
        for (int j = 0; j < 3; ++j)
            put(12 + 3 * g + j, named(kGearSubsystems[g]).add(kGearLagSuffixes[j]), L, C, Initial::Exact, 0.0, nullptr,
                kGearLagDescriptions[j]);
    for (int k = 0; k < 9; ++k)
        put(36 + k, named(kTrailingStates[k].name), L, C, Initial::Exact, 0.0, kTrailingStates[k].unit,
            kTrailingStates[k].description);
    for (int r = kFirstAlgebraic; r <= kLastAlgebraic; ++r)
        put(r, indexed("algebraic", r), L, C, Initial::Approx, 0.0, nullptr, "Algebraic variable of the plant equations");
    for (const EvaluatedStart& e : kEvaluatedStarts) t[e.valueReference].start = e.start;
    for (const AlgebraicStart& a : kAlgebraicStarts) {
        t[a.valueReference].start = a.start;
        t[a.valueReference].description = a.description;
    }
    for (const Started& o : kOutputs)
        put(o.valueReference, named(o.name), Causality::Output, C, Initial::Approx, o.start, o.unit, o.description);
    for (const Started& e : kEstimates)
        put(e.valueReference, named(e.name), L, C, Initial::Approx, e.start, e.unit, e.description);
    for (const Started& u : kInputs)
        put(u.valueReference, named(u.name), Causality::Input, C, Initial::None, u.start, u.unit, u.description);
    for (const TableBlock& b : kTableBlocks)
        put(b.valueReference, named(b.name), L, D, Initial::Approx, b.table + kTableIdStartOffset, nullptr,
            "Catalog number of the table its block reads");
    for (const Started& e : kEventVariables)
        put(e.valueReference, named(e.name), L, D, Initial::Approx, e.start, e.unit, e.description);
    for (int k = 0; k < kParameterCount; ++k)
        put(kFirstViscosityNode + k, indexed("viscosityNode", k + 2), Causality::Parameter, Variability::Fixed,
            Initial::Exact, kDefaultViscosityNodes[k], "m2/s", "Inner node of the viscosity axis of the six-slice maps");
    for (int k = 0; k < kStateCount; ++k) {
        const int state = kFirstState + k;
        put(kFirstDerivative + k, named("der(").add(t[state].name.text).add(")"), L, C, Initial::Approx, 0.0, nullptr,
            nullptr);
        t[kFirstDerivative + k].derivativeOf = state;
    }
    for (int r = 1; r <= kLastEvaluated; ++r)
        put(kFirstPreValue + r - 1, named("pre(").add(t[r].name.text).add(")"), L, D, Initial::Approx, 0.0, nullptr,
            nullptr);
    // The indicators start as the start state derives them from the start viscosity.
    put(kFirstIndicator, named("eventIndicator[1]"), L, C, Initial::Approx,
        t[kViscosity].start - kUpperViscosityNode, nullptr, "Viscosity minus the upper node");
    put(kFirstIndicator + 1, named("eventIndicator[2]"), L, C, Initial::Approx,
        -t[kViscosity].start + kLowerViscosityNode, nullptr, "Lower node minus the viscosity");
    for (int k = 0; k < 6; ++k)
        put(kFirstHistory + k, named(kHistoryNames[k]), L, D, Initial::Approx, 0.0, nullptr,
            "Sample of the input-derivative estimator");
    for (int k = 0; k < kRealCount - kFirstTrailing; ++k)
        put(kFirstTrailing + k, indexed("trailingReal", k + 1), L, D, Initial::Approx, 0.0, nullptr,
            "Reached only by value reference");
    return t;
}

inline constexpr std::array<PlantReal, kRealCount> kPlantReals = buildRealTable();

constexpr bool everyRowInPlace(const std::array<PlantReal, kRealCount>& t) {
    for (int r = 0; r < kRealCount; ++r)
        if (t[r].valueReference != r || t[r].name.length == 0) return false;
    return true;
}
static_assert(everyRowInPlace(kPlantReals), "one row per value reference, each named");

// The same rows as the runtime's model-description writer takes them.
constexpr std::array<RealVariable, kRealCount> asRealVariables(const std::array<PlantReal, kRealCount>& t) {
    std::array<RealVariable, kRealCount> v{};
    for (int r = 0; r < kRealCount; ++r)
        v[r] = RealVariable{r, t[r].name.text, t[r].causality, t[r].variability, t[r].initial, t[r].start,
                            t[r].derivativeOf, t[r].description};
    return v;
}
inline constexpr std::array<RealVariable, kRealCount> kRealVariables = asRealVariables(kPlantReals);

// What setStartValues writes, value references 0 to kLastStartValue in order.
constexpr std::array<double, kLastStartValue + 1> startValuesOf(const std::array<PlantReal, kRealCount>& t) {
    std::array<double, kLastStartValue + 1> starts{};
    for (int r = 0; r <= kLastStartValue; ++r) starts[r] = t[r].start;
    return starts;
}
inline constexpr std::array<double, kLastStartValue + 1> kStartValues = startValuesOf(kPlantReals);

inline constexpr std::array<IntegerVariable, kIntegerCount> kIntegerVariables{{
    {kRelationStates, "relations.relation[1]", 1, "State of relation 1"},
    {kRelationStates + 1, "relations.relation[2]", 0, "State of relation 2"},
    {kPreviousRelations, "relations.previousRelation[1]", 0, "Previous state of relation 1"},
    {kPreviousRelations + 1, "relations.previousRelation[2]", 0, "Previous state of relation 2"},
    {kEdgeModes, "relations.edgeMode[1]", 0, "Edge mode of relation 1"},
    {kEdgeModes + 1, "relations.edgeMode[2]", 0, "Edge mode of relation 2"},
    {kRelationIndices, "relations.relationIndex[1]", kRelationUpperValue, "Value reference of the Real holding relation 1"},
    {kRelationIndices + 1, "relations.relationIndex[2]", kRelationLowerValue, "Value reference of the Real holding relation 2"},
    {kSignModes, "relations.signMode[1]", 0, "Sign mode of relation 1"},
    {kSignModes + 1, "relations.signMode[2]", 0, "Sign mode of relation 2"},
}};

}  // namespace plant
