// The plant's variables: one row per Real {value reference, name, causality, variability, start, unit,
// description} and the ten Integers of the relation bookkeeping. The start values, the model description and
// the tests all read these tables. Apart from the 265 table ids the plant names nothing itself; the names
// here are the library's own. Derivatives and pre-values take their names from their variables.
#pragma once

#include <array>

#include "evaluated_start_values.h"
#include "model_variables.h"
#include "plant_layout.h"
#include "plant_names.h"
#include "table_blocks.h"

namespace plant {

// Builds, while compiling, a table with one row per Real value reference and cuts the other Real
// tables from it. The lists in variable_data hold the hand-written rows; buildRealTable places
// them by value reference and generates rows for the numbered algebraics, derivatives, pre-values
// and trailing Reals. A reference used twice or left empty stops the build. kRealVariables and
// kStartValues both derive from the finished kPlantReals, so a start value is edited in its list
// alone. The capacity here includes the terminating zero, which leaves 127 characters for a name.
constexpr int kNameCapacity = 128;

// A variable name built at compile time; too long a name stops the build.
struct VariableName {
    // Zeroed in full, so the text is terminated after each append without a terminator being
    // written.
    char text[kNameCapacity]{};
    // Characters used, without the terminating zero; also the place where the next one goes.
    int length = 0;

    // Appends to what is already there and returns the object itself, so that names are put
    // together by chained calls, as in "der(" + state name + ")".
    constexpr VariableName& add(const char* s) {
        while (*s != '\0') append(*s++);
        return *this;
    }
    // Appends a number in decimal. The digits come out lowest first and are appended backwards:
    // 105 is stored as 5, 0, 1 and read back as 1, 0, 5. The number must not be negative, since
    // the remainder would then not map to a digit character.
    constexpr VariableName& add(int number) {
        char digits[12]{};
        int n = 0;
        // The body runs once even for 0, which therefore gives "0" and not an empty text.
        do {
            digits[n++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (n > 0) append(digits[--n]);
        return *this;
    }

private:
    constexpr void append(char c) {
        // Keeps the last character of the array zero: at length 126 one more fits, at 127 the
        // throw is reached. A throw reached while a constexpr table is being built is a compile
        // error, which is how the length limit is enforced.
        if (length + 1 >= kNameCapacity) throw "variable name too long";
        text[length++] = c;
    }
};

// add returns a reference to the temporary; returning by value copies it before the temporary
// ends.
constexpr VariableName named(const char* text) { return VariableName{}.add(text); }
// Forms names such as "viscosityNode[2]"; k is printed as given, so the caller chooses whether
// counting starts at 0, 1 or elsewhere.
constexpr VariableName indexed(const char* base, int k) { return VariableName{}.add(base).add("[").add(k).add("]"); }

// One row of the master table. It owns its name as characters, because most names are composed
// during the build and have no literal to point to; unit and description point to literals and may
// be null.
struct PlantReal {
    // kNoReal marks a row not yet filled. Both the duplicate check in put and the completeness
    // check in everyRowInPlace depend on this default.
    RealReference valueReference = kNoReal;
    VariableName name;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::Approx;
    double start = 0.0;
    RealReference derivativeOf = kNoReal;  // the state whose derivative this is
    // Kept in this table only: asRealVariables does not hand the unit on to the runtime's rows.
    const char* unit = nullptr;
    const char* description = nullptr;
};

namespace variable_data {

// A list row for variables whose start is the same for the whole list; buildRealTable gives the
// states listed this way a start of 0.
struct Described {
    RealReference valueReference;
    const char* name;
    const char* unit;
    const char* description;
};

// A list row that carries its own start value, used for outputs, estimates, inputs and event
// variables.
struct Started {
    RealReference valueReference;
    const char* name;
    double start;
    const char* unit;
    const char* description;
};

// Has no name or unit, because it amends a row that exists already: the variable stays
// "algebraic[n]" and only start and description change. Starts of related rows have to agree, as
// with the gear_Subsystem3 needle speed: 2.3846 rad/s times 60/(2π) gives the 22.771 revolutions
// per minute listed beside it.
struct AlgebraicStart {
    RealReference valueReference;
    double start;
    const char* description;
};

// The eight gear subsystems in the order of their lag states 12 to 35.
inline constexpr const char* kGearSubsystems[8] = {
    "gear_Subsystem3",       "gear_Subsystem6",       "gear_Subsystem7",       "gear_Subsystem8",
    "gear_Subsystem_Lower1", "gear_Subsystem_Lower2", "gear_Subsystem_Lower4", "gear_Subsystem_Lower5"};

// States 1 to 11 and 36 to 44; states 12 to 35 are three lags per gear subsystem.
inline constexpr Described kLeadingStates[11] = {
    {var::clutch1Capacity, "clutch1.capacity", nullptr, "Clutch-1 capacity command lagged at rate 100"},
    {var::clutch2Capacity, "clutch2.capacity", nullptr, "Clutch-2 capacity command lagged at rate 100"},
    {var::bearingLoadLag1, "bearingLoadLag[1]", nullptr, "Resultant bearing load at 186 lagged at rate 20"},
    {var::sealRingInputLag, "sealRingInputLag", nullptr, "Input 565 lagged at rate 100"},
    {var::bearingLoadLag2, "bearingLoadLag[2]", nullptr, "Resultant bearing load at 187 lagged at rate 20"},
    {var::bearingLoadLag3, "bearingLoadLag[3]", nullptr, "Preloaded bearing pair share at 188 lagged at rate 20"},
    {var::bearingLoadLag4, "bearingLoadLag[4]", nullptr, "Preloaded bearing pair share at 189 lagged at rate 20"},
    {var::bearingLoadLag5, "bearingLoadLag[5]", nullptr, "Second bearing pair share at 190 lagged at rate 20"},
    {var::bearingLoadLag6, "bearingLoadLag[6]", nullptr, "Resultant bearing load at 191 lagged at rate 20"},
    {var::bearingLoadLag7, "bearingLoadLag[7]", nullptr, "Second bearing pair share at 192 lagged at rate 20"},
    {var::bearingLoadLag8, "bearingLoadLag[8]", nullptr, "Resultant bearing load at 193 lagged at rate 20"},
};
// Indexed by a lag's offset within its gear subsystem, so the order must match the layout of the
// three lag states; the descriptions below run in the same order.
inline constexpr const char* kGearLagSuffixes[3] = {".meshLossLag", ".synchronizerTorqueLag", ".synchronizerInputLag"};
inline constexpr const char* kGearLagDescriptions[3] = {"Mesh loss torque lagged at rate 100",
                                                         "Synchronizer torque lagged at rate 100",
                                                         "Synchronizer input lagged at rate 100"};
// The input shafts appear with angle and speed, the engine and output sides with the angle alone,
// since those two speeds are inputs of the plant (kInputs) and not states.
inline constexpr Described kTrailingStates[9] = {
    {var::gear_wLoss10LossLag, "gear_wLoss10.lossLag", nullptr, "Loss torque of gear_wLoss10 lagged at rate 100"},
    {var::gear_wLoss11LossLag, "gear_wLoss11.lossLag", nullptr, "Loss torque of gear_wLoss11 lagged at rate 100"},
    {var::gear_wLoss9LossLag, "gear_wLoss9.lossLag", nullptr, "Loss torque of gear_wLoss9 lagged at rate 100"},
    {var::inputShaft1Phi, "inputShaft1.phi", "rad", "Angle of the input shaft behind clutch1"},
    {var::inputShaft1W, "inputShaft1.w", "rad/s", "Speed of the input shaft behind clutch1"},
    {var::inputShaft2Phi, "inputShaft2.phi", "rad", "Angle of the input shaft behind clutch2"},
    {var::inputShaft2W, "inputShaft2.w", "rad/s", "Speed of the input shaft behind clutch2"},
    {var::engineSidePhi, "engineSide.phi", "rad", "Angle on the engine side"},
    {var::outputSidePhi, "outputSide.phi", "rad", "Angle on the output side"},
};

// Algebraic variables with a given start value or a role worth naming. The others start at the value one
// evaluation at the start point gives them (evaluated_start_values.h, generated).
inline constexpr AlgebraicStart kAlgebraicStarts[] = {
    {var::gearLossReduced(kGear3), 6.404456149000001e-10, "Gear loss of gear_Subsystem3 from its six-slice map"},
    {var::clutch1::torque, 0.0, "Clutch-1 torque"},
    {var::clutch2::torque, 0.0, "Clutch-2 torque"},
    {var::gear::needleSpeed(kGear3), 2.3846153846153846, "Relative speed of the gear_Subsystem3 needle bearing"},
    {var::gear::needleSpeedRpm(kGear3), 22.771399550071177, "Relative speed of the gear_Subsystem3 needle bearing in revolutions per minute"},
    {var::gear::tangentialIterate(kGear3), 0.0010010407218357692, "gear_Subsystem3 load loop: first load magnitude"},
    {var::gear::radialIterate(kGear3), 0.0010005237907328793, "gear_Subsystem3 load loop: second load magnitude"},
    {Member(var::gear::firstLossSlice(kGear3), 5), 6.404456149000001e-10, "Sixth slice of the gear_Subsystem3 gear loss map"},
    {Member(var::gear::firstSynchronizerSlice(kGear3), 5), 0.0007514561851523489, "Sixth slice of the gear_Subsystem3 synchronizer map"},
    {var::gear::synchronizerDrag(kGear3), 0.0007514561851523489, "Drag of the gear_Subsystem3 synchronizer from its six-slice map"},
    {var::gear::tangentialIterate(kGear6), 0.0, "gear_Subsystem6 load loop: first load magnitude"},
    {var::gear::radialIterate(kGear6), 0.0010005005008229594, "gear_Subsystem6 load loop: second load magnitude"},
    {var::gear::tangentialIterate(kGear7), 0.0, "gear_Subsystem7 load loop: first load magnitude"},
    {var::gear::radialIterate(kGear7), 0.0, "gear_Subsystem7 load loop: second load magnitude"},
    {var::gear::tangentialIterate(kGear8), 0.0, "gear_Subsystem8 load loop: first load magnitude"},
    {var::gear::radialIterate(kGear8), 0.0009995211923280092, "gear_Subsystem8 load loop: second load magnitude"},
    {var::gear::tangentialIterate(kGearLower1), 0.0, "gear_Subsystem_Lower1 load loop: first load magnitude"},
    {var::gear::radialIterate(kGearLower1), 2.483201658948e-08, "gear_Subsystem_Lower1 load loop: second load magnitude"},
    {var::gear::tangentialIterate(kGearLower2), 0.0010007486305615187, "gear_Subsystem_Lower2 load loop: first load magnitude"},
    {var::gear::radialIterate(kGearLower2), 0.0010003103288261385, "gear_Subsystem_Lower2 load loop: second load magnitude"},
    {var::gear::tangentialIterate(kGearLower4), 0.0010022112731198035, "gear_Subsystem_Lower4 load loop: first load magnitude"},
    {var::gear::radialIterate(kGearLower4), 0.0010010503518296035, "gear_Subsystem_Lower4 load loop: second load magnitude"},
    {var::gear::tangentialIterate(kGearLower5), 0.333, "gear_Subsystem_Lower5 load loop: first load magnitude"},
    {var::gear::radialIterate(kGearLower5), 0.182, "gear_Subsystem_Lower5 load loop: second load magnitude"},
    {var::clutch1::capacityCommandLimited, 1.0, "Clutch-1 capacity command limited to [0, 500]"},
    {var::clutch2::capacityCommandLimited, 1.0, "Clutch-2 capacity command limited to [0, 500]"},
};

// Rows are placed by value reference, so their order here is free. The array size is fixed by
// kOutputCount: a row too many does not compile, and a row too few leaves a null name, which named
// cannot read in a constant expression, so that stops the build as well.
inline constexpr Started kOutputs[kOutputCount] = {
    {var::lossPower1, "lossPower[1]", 3.204651172940109, nullptr, "First loss power"},
    {var::lossPower2, "lossPower[2]", 0.0, nullptr, "Second loss power"},
    {var::outputSideTorque, "outputSideTorque", -1.6023255864700545, nullptr, "Torque balance at the output-side speed input"},
    {var::engineSideTorque, "engineSideTorque", -0.024390243902439025, nullptr, "Torque balance at the engine-side speed input"},
    {var::engineSideSpeedOut1, "engineSideSpeedOut[1]", 0.0, "rad/s", "Engine-side speed"},
    {var::engineSideSpeedOut2, "engineSideSpeedOut[2]", 0.0, "rad/s", "Engine-side speed"},
    {var::outputSideSpeedOut, "outputSideSpeedOut", 1.0, "rad/s", "Output-side speed"},
    {var::spareOutput1, "spareOutput[1]", 0.0, nullptr, "Always 0"},
    {var::needleBearingSpeed1, "needleBearingSpeed[1]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {var::needleBearingSpeed2, "needleBearingSpeed[2]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {var::needleBearingSpeed3, "needleBearingSpeed[3]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
    {var::needleBearingSpeed4, "needleBearingSpeed[4]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {var::needleBearingSpeed5, "needleBearingSpeed[5]", -4.133333333333334, "rad/s", "Relative speed of a needle bearing"},
    {var::needleBearingSpeed6, "needleBearingSpeed[6]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
    {var::needleBearingSpeed7, "needleBearingSpeed[7]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
    {var::spareOutput2, "spareOutput[2]", 0.0, nullptr, "Always 0"},
    {var::needleBearingSpeed8, "needleBearingSpeed[8]", -2.3846153846153846, "rad/s", "Relative speed of a needle bearing"},
};

// The two speeds are inputs, so their rates are not derivatives of states; they are entered as
// local variables and get no derivativeOf link.
inline constexpr Started kEstimates[2] = {
    {kOutputSideSpeedRate, "outputSideSpeedRate", -160.23255864700548, "rad/s2",
     "Estimated time derivative of the output-side speed"},
    {kEngineSideSpeedRate, "engineSideSpeedRate", 2.4390243902439024, "rad/s2",
     "Estimated time derivative of the engine-side speed"},
};

// The viscosity start is also read by buildRealTable to derive the starts of both event
// indicators. Changing it may call for other relation starts in kEventVariables and
// kIntegerVariables, which are written by hand.
inline constexpr Started kInputs[kInputCount] = {
    {var::preloadInput, "preloadInput", 1.0, nullptr, "Enters the preloads of the bearing load-sharing rules linearly"},
    {var::gear_Subsystem8SynchronizerInput, "gear_Subsystem8.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem8"},
    {var::gear_Subsystem_Lower1SynchronizerInput, "gear_Subsystem_Lower1.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower1"},
    {var::gear_Subsystem_Lower2SynchronizerInput, "gear_Subsystem_Lower2.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower2"},
    {var::gear_Subsystem3SynchronizerInput, "gear_Subsystem3.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem3"},
    {var::gear_Subsystem_Lower4SynchronizerInput, "gear_Subsystem_Lower4.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower4"},
    {var::gear_Subsystem_Lower5SynchronizerInput, "gear_Subsystem_Lower5.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem_Lower5"},
    {var::gear_Subsystem6SynchronizerInput, "gear_Subsystem6.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem6"},
    {var::gear_Subsystem7SynchronizerInput, "gear_Subsystem7.synchronizerInput", 1.0, nullptr, "Synchronizer input of gear_Subsystem7"},
    {kViscosity, "oilViscosity", 1.0, "m2/s", "Oil kinematic viscosity"},
    {var::sealRingInput, "sealRingInput", 1.0, nullptr, "Followed by a lag state whose thousandth is an axis of the seal-ring maps"},
    {var::clutch2CapacityCommand, "clutch2.capacityCommand", 1.0, nullptr, "Clutch-2 capacity command"},
    {var::clutch1CapacityCommand, "clutch1.capacityCommand", 1.0, nullptr, "Clutch-1 capacity command"},
    {kInputSideTorque, "inputSideTorque", -0.0, nullptr, "Torque entering the input-side torque balance"},
    {kOutputSideSpeed, "outputSideSpeed", 1.0, "rad/s", "Output-side speed"},
    {kEngineSideSpeed, "engineSideSpeed", 0.0, "rad/s", "Engine-side speed"},
};

// The relation starts hold for the start viscosity of 1.0: at or above the upper node gives 1,
// below the lower node gives 0. The relation states in kIntegerVariables repeat the same 1 and 0.
inline constexpr Started kEventVariables[4] = {
    {kInitialEventFlag, "initialEventFlag", 1.0, nullptr, "1 until an initial event has assigned and checked the table ids"},
    {kTableIdErrorNumber, "tableIdErrorNumber", 0.0, nullptr, "Check number of the first table id found not integer valued; 0 for none"},
    {kRelationUpperValue, "relation[1]", 1.0, nullptr, "Viscosity at or above the upper node, as 0 or 1"},
    {kRelationLowerValue, "relation[2]", 0.0, nullptr, "Viscosity below the lower node, as 0 or 1"},
};

// The order is the storage order: name k belongs to the Real k places after kFirstHistory, the
// newest sample's three values first and then the older sample's.
inline constexpr const char* kHistoryNames[6] = {
    "inputHistory.newest.time", "inputHistory.newest.outputSideSpeed", "inputHistory.newest.engineSideSpeed",
    "inputHistory.older.time",  "inputHistory.older.outputSideSpeed",  "inputHistory.older.engineSideSpeed"};

}  // namespace variable_data

// Fills the table in steps whose order matters. Algebraic rows come before the start values that
// amend them, named variables before the derivatives and pre-values that borrow their names, and
// inputs before the indicators that read the viscosity start.
constexpr std::array<PlantReal, kRealCount> buildRealTable() {
    using namespace variable_data;
    // Each row begins with kNoReal and an empty name, so a reference that no step below fills is
    // caught by everyRowInPlace.
    std::array<PlantReal, kRealCount> t{};
    // Gives the row itself, not a copy, so that later steps can amend single fields of a row
    // already placed.
    auto row = [&t](RealReference r) -> PlantReal& { return t[positions::Index(r)]; };
    // Writes a whole row and clears derivativeOf. Anything set in a row before its put would be
    // lost, so amendments have to follow it.
    auto put = [&row](RealReference r, VariableName name, Causality c, Variability v, Initial i, double start,
                      const char* unit, const char* description) {
        // Since the table is built at compile time, reaching this throw breaks the build; it
        // catches a reference listed twice as well as two ranges that overlap.
        if (row(r).valueReference != kNoReal) throw "two variables at one value reference";
        row(r) = PlantReal{r, name, c, v, i, start, kNoReal, unit, description};
    };
    constexpr auto L = Causality::Local;
    constexpr auto C = Variability::Continuous;
    constexpr auto D = Variability::Discrete;

    // Written without put, but the filled reference still makes a later put at the same place
    // fail.
    row(kTime) = PlantReal{kTime, named("time"), Causality::Independent, C, Initial::None, 0.0, kNoReal, "s",
                           "Simulation time"};
    // States start at exactly 0. The list's order does not matter here, as each row brings its own
    // value reference.
    for (const Described& s : kLeadingStates)
        put(s.valueReference, named(s.name), L, C, Initial::Exact, 0.0, s.unit, s.description);
    // The lags lie in consecutive triples, one per gear index, so kGearSubsystems must follow the
    // gear numbering. For g = 4 and j = 2 the state is 12 + 3·4 + 2 = 26, named
    // "gear_Subsystem_Lower1.synchronizerInputLag".
    for (int g = 0; g < kGearCount; ++g)
        for (int j = 0; j < var::kGearLagStride; ++j)
            put(Member(var::gearMeshLossLag(g), j), named(kGearSubsystems[g]).add(kGearLagSuffixes[j]), L, C,
                Initial::Exact, 0.0, nullptr, kGearLagDescriptions[j]);
    for (const Described& s : kTrailingStates)
        put(s.valueReference, named(s.name), L, C, Initial::Exact, 0.0, s.unit, s.description);
    // The bound is inclusive because Distance gives the offset of the last algebraic variable, not
    // a count. The number in the name is the value reference and not k, so a row can be found from
    // its name.
    for (int k = 0; k <= Distance(kFirstAlgebraic, kLastAlgebraic); ++k) {
        const RealReference r = Member(kFirstAlgebraic, k);
        put(r, indexed("algebraic", positions::Index(r)), L, C, Initial::Approx, 0.0, nullptr,
            "Algebraic variable of the plant equations");
    }
    // Has to follow the loop above, whose put would reset these starts to 0. Only the start is
    // replaced.
    for (const EvaluatedStart& e : kEvaluatedStarts) t[e.valueReference].start = e.start;
    // Runs after the generated starts, so where a variable is in both lists the value from
    // kAlgebraicStarts wins.
    for (const AlgebraicStart& a : kAlgebraicStarts) {
        row(a.valueReference).start = a.start;
        row(a.valueReference).description = a.description;
    }
    for (const Started& o : kOutputs)
        put(o.valueReference, named(o.name), Causality::Output, C, Initial::Approx, o.start, o.unit, o.description);
    for (const Started& e : kEstimates)
        put(e.valueReference, named(e.name), L, C, Initial::Approx, e.start, e.unit, e.description);
    // Inputs have no initial attribute but do have a start. They must be in place before the
    // indicator rows, which would otherwise be computed from a viscosity of 0.
    for (const Started& u : kInputs)
        put(u.valueReference, named(u.name), Causality::Input, C, Initial::None, u.start, u.unit, u.description);
    // The id's start is computed from the block's table number plus a fixed offset, so a block
    // that is given another table in kTableBlocks gets its new start here without a second edit.
    for (const TableBlock& b : kTableBlocks)
        put(b.tableId(), named(b.name), L, D, Initial::Approx, b.table + kTableIdStartOffset, nullptr,
            "Catalog number of the table its block reads");
    for (const Started& e : kEventVariables)
        put(e.valueReference, named(e.name), L, D, Initial::Approx, e.start, e.unit, e.description);
    // Naming starts at 2 because these are inner nodes of the axis: k = 0 becomes
    // "viscosityNode[2]", and the axis's first node is not among the parameters.
    for (int k = 0; k < kParameterCount; ++k)
        put(Member(kFirstViscosityNode, k), indexed("viscosityNode", k + 2), Causality::Parameter, Variability::Fixed,
            Initial::Exact, kDefaultViscosityNodes[k], "m2/s", "Inner node of the viscosity axis of the six-slice maps");
    // Takes each name from the state's finished row, giving for instance "der(inputShaft1.w)", so
    // all the state loops must have run.
    for (int k = 0; k < kStateCount; ++k) {
        const RealReference state = Member(kFirstState, k);
        put(derivativeOf(state), named("der(").add(row(state).name.text).add(")"), L, C, Initial::Approx, 0.0, nullptr,
            nullptr);
        // Set after put, which resets this link to kNoReal.
        row(derivativeOf(state)).derivativeOf = state;
    }
    // Covers kEvaluatedCount consecutive Reals from the first state on, so "clutch1.capacity"
    // yields "pre(clutch1.capacity)". Each row in that range must be filled by now: an empty one
    // would give "pre()", which the later check for empty names would accept.
    for (int k = 0; k < kEvaluatedCount; ++k) {
        const RealReference r = Member(kFirstState, k);
        put(preValueOf(r), named("pre(").add(row(r).name.text).add(")"), L, D, Initial::Approx, 0.0, nullptr, nullptr);
    }
    // The indicators start as the start state derives them from the start viscosity.
    put(indicatorReal(kUpperIndicator), named("eventIndicator[1]"), L, C, Initial::Approx,
        row(kViscosity).start - kUpperViscosityNode, nullptr, "Viscosity minus the upper node");
    // Signed the other way round from the first indicator: this one grows as the viscosity falls
    // and is positive below the lower node, in line with relation[2]. With the start viscosity of
    // 1.0 it starts at the lower node minus 1.
    put(indicatorReal(kLowerIndicator), named("eventIndicator[2]"), L, C, Initial::Approx,
        -row(kViscosity).start + kLowerViscosityNode, nullptr, "Lower node minus the viscosity");
    for (int k = 0; k < 6; ++k)
        put(Member(kFirstHistory, k), named(kHistoryNames[k]), L, D, Initial::Approx, 0.0, nullptr,
            "Sample of the input-derivative estimator");
    // Fills what remains up to kRealCount, so that the completeness check holds for the whole
    // table; the names count from 1.
    for (int k = 0; k < kRealCount - positions::Index(kFirstTrailing); ++k)
        put(Member(kFirstTrailing, k), indexed("trailingReal", k + 1), L, D, Initial::Approx, 0.0, nullptr,
            "Reached only by value reference");
    return t;
}

// Being constexpr, it forces the build function to run in the compiler, which turns its throws
// into build errors. It also gives the name texts the static storage that kRealVariables points
// into.
inline constexpr std::array<PlantReal, kRealCount> kPlantReals = buildRealTable();

// Complements the duplicate check in put by finding gaps: row k must hold the reference k places
// after kTime and have a name. This is what lets realRow and startValuesOf use a value reference
// as an array index.
constexpr bool everyRowInPlace(const std::array<PlantReal, kRealCount>& t) {
    for (int k = 0; k < kRealCount; ++k)
        if (t[k].valueReference != Member(kTime, k) || t[k].name.length == 0) return false;
    return true;
}
static_assert(everyRowInPlace(kPlantReals), "one row per value reference, each named");

// The same rows as the runtime's model-description writer takes them.
constexpr std::array<RealVariable, kRealCount> asRealVariables(const std::array<PlantReal, kRealCount>& t) {
    std::array<RealVariable, kRealCount> v{};
    // The name is passed as a pointer into t, not copied, so t must be a table with static storage
    // such as kPlantReals; pointers into a local table would not outlive it.
    for (int k = 0; k < kRealCount; ++k)
        v[k] = RealVariable{t[k].valueReference, t[k].name.text, t[k].causality, t[k].variability, t[k].initial,
                            t[k].start, t[k].derivativeOf, t[k].description};
    return v;
}
inline constexpr std::array<RealVariable, kRealCount> kRealVariables = asRealVariables(kPlantReals);

// The row of a Real, by its value reference.
constexpr const RealVariable& realRow(RealReference r) { return kRealVariables[positions::Index(r)]; }

// What setStartValues writes, value references 0 to kLastStartValue in order.
constexpr int kStartValueCount = positions::Index(kLastStartValue) + 1;
// Copies the starts up to and including kLastStartValue. Position k is value reference k, as
// everyRowInPlace has established for the table passed in.
constexpr std::array<double, kStartValueCount> startValuesOf(const std::array<PlantReal, kRealCount>& t) {
    std::array<double, kStartValueCount> starts{};
    for (int k = 0; k < kStartValueCount; ++k) starts[k] = t[k].start;
    return starts;
}
inline constexpr std::array<double, kStartValueCount> kStartValues = startValuesOf(kPlantReals);

// Two rows, upper then lower relation, for each of the five groups. The relationIndex rows start
// at the value references of the Reals that hold the relation values, taken from the layout
// constants so that they follow a change of layout. Unlike the Real rows these are written out by
// hand, so a new relation needs a row in each group.
inline constexpr std::array<IntegerVariable, kIntegerCount> kIntegerVariables{{
    {relationInteger(kRelationStates, kUpperIndicator), "relations.relation[1]", 1, "State of relation 1"},
    {relationInteger(kRelationStates, kLowerIndicator), "relations.relation[2]", 0, "State of relation 2"},
    {relationInteger(kPreviousRelations, kUpperIndicator), "relations.previousRelation[1]", 0, "Previous state of relation 1"},
    {relationInteger(kPreviousRelations, kLowerIndicator), "relations.previousRelation[2]", 0, "Previous state of relation 2"},
    {relationInteger(kEdgeModes, kUpperIndicator), "relations.edgeMode[1]", 0, "Edge mode of relation 1"},
    {relationInteger(kEdgeModes, kLowerIndicator), "relations.edgeMode[2]", 0, "Edge mode of relation 2"},
    {relationInteger(kRelationIndices, kUpperIndicator), "relations.relationIndex[1]", positions::Index(kRelationUpperValue),
     "Value reference of the Real holding relation 1"},
    {relationInteger(kRelationIndices, kLowerIndicator), "relations.relationIndex[2]", positions::Index(kRelationLowerValue),
     "Value reference of the Real holding relation 2"},
    {relationInteger(kSignModes, kUpperIndicator), "relations.signMode[1]", 0, "Sign mode of relation 1"},
    {relationInteger(kSignModes, kLowerIndicator), "relations.signMode[2]", 0, "Sign mode of relation 2"},
}};

}  // namespace plant
