// The variables of the oil pump: value reference, name, kind and start value. The model's start values
// and its model description both come from these tables.
#pragma once

#include <array>

#include "model_variables.h"

namespace oil_pump {

// Value references of the Reals.
constexpr RealReference kTime = kTimeReference;
// The model's only continuous state. It is also the first variable with a pre-value, so the
// pre-value block starts with it.
constexpr RealReference kPressureLag{1};
// The library dimensions use this and kTorque as the ends of the exit-copy and restore ranges.
// References 2 to 10, the blended torque, the six slices, the power and the shaft torque, must
// therefore stay together.
constexpr RealReference kDragTorque{2};
// The blend receives the address of the first slice, so the six must be consecutive and in node
// order. They take references 3 to 8, directly before the power.
constexpr RealReference kFirstSlice{3};       // slice[1] to slice[6], one per viscosity node
constexpr RealReference kPower{9};
constexpr RealReference kTorque{10};
// First of the three inputs, references 11 to 13, which the library dimensions give as a range.
// Its start value 1.0 lies far above the upper node 6.59e-5, which is why the upper relation
// starts at 1.
constexpr RealReference kViscosity{11};
// Reaches the maps only through the lag: the equations use it for the derivative of the state,
// never as a table argument.
constexpr RealReference kPressureInput{12};
// Held in rad/s, while the maps' rows are in rpm, so each evaluation converts it first; 100 rad/s
// is about 955 rpm.
constexpr RealReference kSpeed{13};
// Held as Reals, references 14 to 19, which is why the update event checks that each is integer
// valued before it lets the simulation go on.
constexpr RealReference kFirstTableId{14};    // the table numbers of the six maps
constexpr RealReference kInitialEventFlag{20};
// Named in the library dimensions as the slot of the failed table. The update event stores k from
// 1 to 6 here, and tableIdErrorMessage picks its text by such a number.
constexpr RealReference kTableIdErrorNumber{21};
// The relations are stored as 0.0 or 1.0 and select the first or the last map. Both cannot be 1
// after updateRelations, since the lower node is below the upper one.
constexpr RealReference kRelationUpper{22};
constexpr RealReference kRelationLower{23};
// The four inner nodes are passed to the blend as the address of this one, so they must stay
// consecutive and in this order; a static_assert in the model checks that.
constexpr RealReference kNode2{24};
constexpr RealReference kNode3{25};
constexpr RealReference kNode4{26};
constexpr RealReference kNode5{27};
// Follows the 23 evaluated variables and the 4 parameters: 1 + 23 + 4 = 28. A variable added
// before it moves this and all later blocks, and the static_asserts of the library dimensions
// compare them with the counts.
constexpr RealReference kPressureDerivative{28};
constexpr RealReference kFirstPreValue{29};   // pre-values of value references 1 to 23
// The 23 pre-values from 29 end at 51, so the two indicators take 52 and 53 and close the table of
// Reals.
constexpr RealReference kFirstIndicator{52};
// One past the 54 table entries, references 0 to 53, so it has no row there and no name or start
// value from it.
constexpr RealReference kAuxiliaryReal{54};
constexpr StringReference kRecordingFileName{55};
// Sizes the maps, the error texts and the loops over them. Another map would also need room in the
// references, since the slices at 3 to 8 and the table numbers at 14 to 19 have fixed neighbours.
constexpr int kTableCount = 6;

// The maps, one per viscosity node, k from 1 to kTableCount: the value of map k and its table number.
constexpr RealReference slice(int k) { return positions::Member(kFirstSlice, k - 1); }
// Here k counts from 1: tableId(1) is 14 and tableId(6) is 19. A k of 7 would mean reference 20,
// the initial event flag.
constexpr RealReference tableId(int k) { return positions::Member(kFirstTableId, k - 1); }

// The pre-value of an evaluated variable, in the variables' order.
constexpr RealReference preValueOf(RealReference variable) {
    // Reference 1 maps to 29, kSpeed at 13 to 41 and kRelationLower at 23 to 51. Only references 1
    // to 23 have a pre-value; the first parameter, 24, would already fall on the first indicator.
    return positions::Member(kFirstPreValue, positions::Distance(kFirstVariable, variable));
}

// The indicators of the two relations, and the Real that holds each.
constexpr Indicator kUpperIndicator = kFirstRelation;                    // viscosity minus the upper node
// Both differences are formed so that the indicator is positive where its relation holds. At a
// viscosity of 5e-6 this one is 1.7e-6 and the upper one is negative.
constexpr Indicator kLowerIndicator = positions::Member(kFirstRelation, 1);  // lower node minus the viscosity
// Gives 52 for the upper and 53 for the lower indicator, the references under which the variable
// table lists them.
constexpr RealReference indicatorReal(Indicator indicator) {
    return positions::Member(kFirstIndicator, positions::Distance(kFirstRelation, indicator));
}

// Integer value references: the first of each block of the relation bookkeeping (relationInteger reaches
// one relation's).
constexpr IntegerReference kRelationStates = kFirstInteger;
// Each block holds one integer per relation, so the blocks start two apart. A third relation would
// shift every block after the first.
constexpr IntegerReference kPreviousStates{2};
constexpr IntegerReference kEdgeModes{4};
// Holds the references of the Reals with the relations, 22 and 23, so that the bookkeeping can
// find a relation's value by number.
constexpr IntegerReference kRelationIndices{6};
constexpr IntegerReference kSignModes{8};

// Slice 6 at the start inputs: 1 rad/s is 9.549 rpm and the lagged pressure is 0, so the map gives
// 1.2 + 3.6 · 9.549 / 7000 = 1.20491. The start viscosity selects this last map, so the blended
// torque is the same, and so is the power at w = 1.
constexpr double kStartDragTorque = 1.2049110668154064;

constexpr auto L = Causality::Local;
constexpr auto C = Variability::Continuous;
// Given to the table numbers, the flag, the error number, the relations and the pre-values, none
// of which the continuous equations write.
constexpr auto D = Variability::Discrete;

// Value references 0 to 28 carry the model's start values; pre-values and indicators start at zero.
inline constexpr std::array<RealVariable, 54> kRealVariables{{
    {kTime, "time", Causality::Independent, C, Initial::None, 0.0, kNoReal, "Simulation time"},
    {kPressureLag, "lag.p", L, C, Initial::Exact, 0.0, kNoReal, "Lagged pressure"},
    {kDragTorque, "dragTorque", L, C, Initial::Approx, kStartDragTorque, kNoReal, "Drag torque blended over the viscosity"},
    {slice(1), "slice[1]", L, C, Initial::Approx, 0.3036833001115549, kNoReal, "Drag torque of the map at viscosity node 1"},
    {slice(2), "slice[2]", L, C, Initial::Approx, 0.3036833001115549, kNoReal, "Drag torque of the map at viscosity node 2"},
    {slice(3), "slice[3]", L, C, Initial::Approx, 0.6034104630662546, kNoReal, "Drag torque of the map at viscosity node 3"},
    {slice(4), "slice[4]", L, C, Initial::Approx, 0.8035468815889047, kNoReal, "Drag torque of the map at viscosity node 4"},
    {slice(5), "slice[5]", L, C, Initial::Approx, 1.0039561371568553, kNoReal, "Drag torque of the map at viscosity node 5"},
    {slice(6), "slice[6]", L, C, Initial::Approx, kStartDragTorque, kNoReal, "Drag torque of the map at viscosity node 6"},
    {kPower, "power", Causality::Output, C, Initial::Approx, kStartDragTorque, kNoReal, "Power drawn by the drag"},
    {kTorque, "torque", Causality::Output, C, Initial::Approx, -1.2049110618483927, kNoReal, "Drag torque on the pump shaft"},
    {kViscosity, "viscosity", Causality::Input, C, Initial::None, 1.0, kNoReal, "Kinematic viscosity of the oil"},
    {kPressureInput, "pressure", Causality::Input, C, Initial::None, 1.0, kNoReal, "Pressure input"},
    {kSpeed, "w", Causality::Input, C, Initial::None, 1.0, kNoReal, "Angular speed of the pump"},
    {tableId(1), "Main.Quorrel2.combiTable3D.combiTable2D1[1].tableID", L, D, Initial::Approx, 1.0, kNoReal, "Table number of the map at viscosity node 1"},
    {tableId(2), "Main.Quorrel2.combiTable3D.combiTable2D1[2].tableID", L, D, Initial::Approx, 2.0, kNoReal, "Table number of the map at viscosity node 2"},
    {tableId(3), "Main.Quorrel2.combiTable3D.combiTable2D1[3].tableID", L, D, Initial::Approx, 3.0, kNoReal, "Table number of the map at viscosity node 3"},
    {tableId(4), "Main.Quorrel2.combiTable3D.combiTable2D1[4].tableID", L, D, Initial::Approx, 4.0, kNoReal, "Table number of the map at viscosity node 4"},
    {tableId(5), "Main.Quorrel2.combiTable3D.combiTable2D1[5].tableID", L, D, Initial::Approx, 5.0, kNoReal, "Table number of the map at viscosity node 5"},
    {tableId(6), "Main.Quorrel2.combiTable3D.combiTable2D1[6].tableID", L, D, Initial::Approx, 6.0, kNoReal, "Table number of the map at viscosity node 6"},
    {kInitialEventFlag, "initialEventFlag", L, D, Initial::Approx, 1.0, kNoReal, "1 until the first event iteration has checked the table numbers"},
    {kTableIdErrorNumber, "tableIdErrorNumber", L, D, Initial::Approx, 0.0, kNoReal, "First table number found not integer valued; 0 for none"},
    {kRelationUpper, "relation[1]", L, D, Initial::Approx, 1.0, kNoReal, "viscosity at or above the upper node, as 0 or 1"},
    {kRelationLower, "relation[2]", L, D, Initial::Approx, 0.0, kNoReal, "viscosity below the lower node, as 0 or 1"},
    {kNode2, "viscosityNode[2]", Causality::Parameter, Variability::Fixed, Initial::Exact, 8.2e-6, kNoReal, "Viscosity node 2"},
    {kNode3, "viscosityNode[3]", Causality::Parameter, Variability::Fixed, Initial::Exact, 1.02e-5, kNoReal, "Viscosity node 3"},
    {kNode4, "viscosityNode[4]", Causality::Parameter, Variability::Fixed, Initial::Exact, 1.69e-5, kNoReal, "Viscosity node 4"},
    {kNode5, "viscosityNode[5]", Causality::Parameter, Variability::Fixed, Initial::Exact, 3.12e-5, kNoReal, "Viscosity node 5"},
    {kPressureDerivative, "der(lag.p)", L, C, Initial::Approx, 0.0, kPressureLag, nullptr},
    {preValueOf(kPressureLag), "pre(lag.p)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kDragTorque), "pre(dragTorque)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(slice(1)), "pre(slice[1])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(slice(2)), "pre(slice[2])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(slice(3)), "pre(slice[3])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(slice(4)), "pre(slice[4])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(slice(5)), "pre(slice[5])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(slice(6)), "pre(slice[6])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kPower), "pre(power)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kTorque), "pre(torque)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kViscosity), "pre(viscosity)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kPressureInput), "pre(pressure)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kSpeed), "pre(w)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(tableId(1)), "pre(Main.Quorrel2.combiTable3D.combiTable2D1[1].tableID)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(tableId(2)), "pre(Main.Quorrel2.combiTable3D.combiTable2D1[2].tableID)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(tableId(3)), "pre(Main.Quorrel2.combiTable3D.combiTable2D1[3].tableID)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(tableId(4)), "pre(Main.Quorrel2.combiTable3D.combiTable2D1[4].tableID)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(tableId(5)), "pre(Main.Quorrel2.combiTable3D.combiTable2D1[5].tableID)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(tableId(6)), "pre(Main.Quorrel2.combiTable3D.combiTable2D1[6].tableID)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kInitialEventFlag), "pre(initialEventFlag)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kTableIdErrorNumber), "pre(tableIdErrorNumber)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kRelationUpper), "pre(relation[1])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kRelationLower), "pre(relation[2])", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {indicatorReal(kUpperIndicator), "eventIndicator[1]", L, C, Initial::Approx, 0.0, kNoReal, "viscosity minus the upper node"},
    {indicatorReal(kLowerIndicator), "eventIndicator[2]", L, C, Initial::Approx, 0.0, kNoReal, "lower node minus the viscosity"},
}};

// The units of the Reals that have one (the pressure input's scale is the maps' own); pre-values take their
// variable's, the indicators the viscosity's.
inline constexpr RealUnit kRealUnits[] = {
    {kTime, "s"}, {kDragTorque, "N.m"}, {slice(1), "N.m"}, {slice(2), "N.m"}, {slice(3), "N.m"}, {slice(4), "N.m"},
    {slice(5), "N.m"}, {slice(6), "N.m"}, {kPower, "W"}, {kTorque, "N.m"}, {kViscosity, "m2/s"}, {kSpeed, "rad/s"},
    {kNode2, "m2/s"}, {kNode3, "m2/s"}, {kNode4, "m2/s"}, {kNode5, "m2/s"},
    {preValueOf(kDragTorque), "N.m"}, {preValueOf(slice(1)), "N.m"}, {preValueOf(slice(2)), "N.m"},
    {preValueOf(slice(3)), "N.m"}, {preValueOf(slice(4)), "N.m"}, {preValueOf(slice(5)), "N.m"},
    {preValueOf(slice(6)), "N.m"}, {preValueOf(kPower), "W"}, {preValueOf(kTorque), "N.m"},
    {preValueOf(kViscosity), "m2/s"}, {preValueOf(kSpeed), "rad/s"},
    {indicatorReal(kUpperIndicator), "m2/s"}, {indicatorReal(kLowerIndicator), "m2/s"},
};

// Value references 0 to this take the start values.
inline constexpr RealReference kLastStartValue = kPressureDerivative;

// Rows must stand in the order of their references, because setStartValues uses a reference as the
// row position: reference 6 has to find relationIndex[1]. The start state 1 of the upper relation
// and 0 of the lower one agree with the start viscosity and with the Reals relation[1] and
// relation[2].
inline constexpr std::array<IntegerVariable, 10> kIntegerVariables{{
    {relationInteger(kRelationStates, kUpperIndicator), "relations.relation[1]", 1, "State of relation 1"},
    {relationInteger(kRelationStates, kLowerIndicator), "relations.relation[2]", 0, "State of relation 2"},
    {relationInteger(kPreviousStates, kUpperIndicator), "relations.previousRelation[1]", 0, "Previous state of relation 1"},
    {relationInteger(kPreviousStates, kLowerIndicator), "relations.previousRelation[2]", 0, "Previous state of relation 2"},
    {relationInteger(kEdgeModes, kUpperIndicator), "relations.edgeMode[1]", 0, "Edge mode of relation 1"},
    {relationInteger(kEdgeModes, kLowerIndicator), "relations.edgeMode[2]", 0, "Edge mode of relation 2"},
    {relationInteger(kRelationIndices, kUpperIndicator), "relations.relationIndex[1]", positions::Index(kRelationUpper),
     "Value reference of the Real holding relation 1"},
    {relationInteger(kRelationIndices, kLowerIndicator), "relations.relationIndex[2]", positions::Index(kRelationLower),
     "Value reference of the Real holding relation 2"},
    {relationInteger(kSignModes, kUpperIndicator), "relations.signMode[1]", 0, "Sign mode of relation 1"},
    {relationInteger(kSignModes, kLowerIndicator), "relations.signMode[2]", 0, "Sign mode of relation 2"},
}};

}  // namespace oil_pump
