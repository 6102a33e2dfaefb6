// The variables of the oil pump: value reference, name, kind and start value. The model's start values
// and its model description both come from these tables.
#pragma once

#include <array>

#include "model_variables.h"

namespace oil_pump {

// Value references of the Reals.
constexpr int kTime = 0;
constexpr int kPressureLag = 1;
constexpr int kDragTorque = 2;
constexpr int kSlice1 = 3;
constexpr int kSlice2 = 4;
constexpr int kSlice3 = 5;
constexpr int kSlice4 = 6;
constexpr int kSlice5 = 7;
constexpr int kSlice6 = 8;
constexpr int kPower = 9;
constexpr int kTorque = 10;
constexpr int kViscosity = 11;
constexpr int kPressureInput = 12;
constexpr int kSpeed = 13;
constexpr int kTableId1 = 14;
constexpr int kTableId2 = 15;
constexpr int kTableId3 = 16;
constexpr int kTableId4 = 17;
constexpr int kTableId5 = 18;
constexpr int kTableId6 = 19;
constexpr int kInitialEventFlag = 20;
constexpr int kTableIdErrorNumber = 21;
constexpr int kRelationUpper = 22;
constexpr int kRelationLower = 23;
constexpr int kNode2 = 24;
constexpr int kNode3 = 25;
constexpr int kNode4 = 26;
constexpr int kNode5 = 27;
constexpr int kPressureDerivative = 28;
constexpr int kFirstPreValue = 29;
constexpr int kFirstIndicator = 52;
constexpr int kUpperIndicator = kFirstIndicator;      // viscosity minus the upper node
constexpr int kLowerIndicator = kFirstIndicator + 1;  // lower node minus the viscosity
constexpr int kAuxiliaryReal = 54;
constexpr int kRecordingFileName = 55;
constexpr int kTableCount = 6;

// Integer value references of the relation bookkeeping (indicator 1 first in each block).
constexpr int kRelationStates = 0, kPreviousStates = 2, kEdgeModes = 4, kRelationIndices = 6, kSignModes = 8;

constexpr double kStartDragTorque = 1.2049110668154064;

constexpr auto L = Causality::Local;
constexpr auto C = Variability::Continuous;
constexpr auto D = Variability::Discrete;

// Value references 0 to 28 carry the model's start values; pre-values and indicators start at zero.
inline constexpr std::array<RealVariable, 54> kRealVariables{{
    {kTime, "time", Causality::Independent, C, Initial::None, 0.0, -1, "Simulation time"},
    {kPressureLag, "lag.p", L, C, Initial::Exact, 0.0, -1, "Lagged pressure"},
    {kDragTorque, "dragTorque", L, C, Initial::Approx, kStartDragTorque, -1, "Drag torque blended over the viscosity"},
    {kSlice1, "slice[1]", L, C, Initial::Approx, 0.3036833001115549, -1, "Drag torque of the map at viscosity node 1"},
    {kSlice2, "slice[2]", L, C, Initial::Approx, 0.3036833001115549, -1, "Drag torque of the map at viscosity node 2"},
    {kSlice3, "slice[3]", L, C, Initial::Approx, 0.6034104630662546, -1, "Drag torque of the map at viscosity node 3"},
    {kSlice4, "slice[4]", L, C, Initial::Approx, 0.8035468815889047, -1, "Drag torque of the map at viscosity node 4"},
    {kSlice5, "slice[5]", L, C, Initial::Approx, 1.0039561371568553, -1, "Drag torque of the map at viscosity node 5"},
    {kSlice6, "slice[6]", L, C, Initial::Approx, kStartDragTorque, -1, "Drag torque of the map at viscosity node 6"},
    {kPower, "power", Causality::Output, C, Initial::Approx, kStartDragTorque, -1, "Power drawn by the drag"},
    {kTorque, "torque", Causality::Output, C, Initial::Approx, -1.2049110618483927, -1, "Drag torque on the pump shaft"},
    {kViscosity, "viscosity", Causality::Input, C, Initial::None, 1.0, -1, "Kinematic viscosity of the oil"},
    {kPressureInput, "pressure", Causality::Input, C, Initial::None, 1.0, -1, "Pressure input"},
    {kSpeed, "w", Causality::Input, C, Initial::None, 1.0, -1, "Angular speed of the pump"},
    {kTableId1, "Main.Quorrel2.combiTable3D.combiTable2D1[1].tableID", L, D, Initial::Approx, 1.0, -1, "Table number of the map at viscosity node 1"},
    {kTableId2, "Main.Quorrel2.combiTable3D.combiTable2D1[2].tableID", L, D, Initial::Approx, 2.0, -1, "Table number of the map at viscosity node 2"},
    {kTableId3, "Main.Quorrel2.combiTable3D.combiTable2D1[3].tableID", L, D, Initial::Approx, 3.0, -1, "Table number of the map at viscosity node 3"},
    {kTableId4, "Main.Quorrel2.combiTable3D.combiTable2D1[4].tableID", L, D, Initial::Approx, 4.0, -1, "Table number of the map at viscosity node 4"},
    {kTableId5, "Main.Quorrel2.combiTable3D.combiTable2D1[5].tableID", L, D, Initial::Approx, 5.0, -1, "Table number of the map at viscosity node 5"},
    {kTableId6, "Main.Quorrel2.combiTable3D.combiTable2D1[6].tableID", L, D, Initial::Approx, 6.0, -1, "Table number of the map at viscosity node 6"},
    {kInitialEventFlag, "initialEventFlag", L, D, Initial::Approx, 1.0, -1, "1 until the first event iteration has checked the table numbers"},
    {kTableIdErrorNumber, "tableIdErrorNumber", L, D, Initial::Approx, 0.0, -1, "First table number found not integer valued; 0 for none"},
    {kRelationUpper, "relation[1]", L, D, Initial::Approx, 1.0, -1, "viscosity at or above the upper node, as 0 or 1"},
    {kRelationLower, "relation[2]", L, D, Initial::Approx, 0.0, -1, "viscosity below the lower node, as 0 or 1"},
    {kNode2, "viscosityNode[2]", Causality::Parameter, Variability::Fixed, Initial::Exact, 8.2e-6, -1, "Viscosity node 2"},
    {kNode3, "viscosityNode[3]", Causality::Parameter, Variability::Fixed, Initial::Exact, 1.02e-5, -1, "Viscosity node 3"},
    {kNode4, "viscosityNode[4]", Causality::Parameter, Variability::Fixed, Initial::Exact, 1.69e-5, -1, "Viscosity node 4"},
    {kNode5, "viscosityNode[5]", Causality::Parameter, Variability::Fixed, Initial::Exact, 3.12e-5, -1, "Viscosity node 5"},
    {kPressureDerivative, "der(lag.p)", L, C, Initial::Approx, 0.0, kPressureLag, nullptr},
    {29, "pre(lag.p)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {30, "pre(dragTorque)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {31, "pre(slice[1])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {32, "pre(slice[2])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {33, "pre(slice[3])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {34, "pre(slice[4])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {35, "pre(slice[5])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {36, "pre(slice[6])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {37, "pre(power)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {38, "pre(torque)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {39, "pre(viscosity)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {40, "pre(pressure)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {41, "pre(w)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {42, "pre(Main.Quorrel2.combiTable3D.combiTable2D1[1].tableID)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {43, "pre(Main.Quorrel2.combiTable3D.combiTable2D1[2].tableID)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {44, "pre(Main.Quorrel2.combiTable3D.combiTable2D1[3].tableID)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {45, "pre(Main.Quorrel2.combiTable3D.combiTable2D1[4].tableID)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {46, "pre(Main.Quorrel2.combiTable3D.combiTable2D1[5].tableID)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {47, "pre(Main.Quorrel2.combiTable3D.combiTable2D1[6].tableID)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {48, "pre(initialEventFlag)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {49, "pre(tableIdErrorNumber)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {50, "pre(relation[1])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {51, "pre(relation[2])", L, D, Initial::Approx, 0.0, -1, nullptr},
    {kUpperIndicator, "eventIndicator[1]", L, C, Initial::Approx, 0.0, -1, "viscosity minus the upper node"},
    {kLowerIndicator, "eventIndicator[2]", L, C, Initial::Approx, 0.0, -1, "lower node minus the viscosity"},
}};

// The units of the Reals that have one (the pressure input's scale is the maps' own); pre-values take their
// variable's, the indicators the viscosity's.
inline constexpr RealUnit kRealUnits[] = {
    {kTime, "s"}, {kDragTorque, "N.m"}, {kSlice1, "N.m"}, {kSlice2, "N.m"}, {kSlice3, "N.m"}, {kSlice4, "N.m"},
    {kSlice5, "N.m"}, {kSlice6, "N.m"}, {kPower, "W"}, {kTorque, "N.m"}, {kViscosity, "m2/s"}, {kSpeed, "rad/s"},
    {kNode2, "m2/s"}, {kNode3, "m2/s"}, {kNode4, "m2/s"}, {kNode5, "m2/s"},
    // pre-values of dragTorque, slice[1] to slice[6], power, torque, viscosity and w
    {30, "N.m"}, {31, "N.m"}, {32, "N.m"}, {33, "N.m"}, {34, "N.m"}, {35, "N.m"}, {36, "N.m"}, {37, "W"},
    {38, "N.m"}, {39, "m2/s"}, {41, "rad/s"},
    {kUpperIndicator, "m2/s"}, {kLowerIndicator, "m2/s"},
};

inline constexpr int kLastStartValue = kPressureDerivative;  // value references 0 to this take the start values

// Positions in the vectors of the model hooks: x starts at value reference 1, so x[at(r)] holds value
// reference r; der[at(s)] holds the derivative of the state with value reference s; z starts at the first
// event indicator, so z[indicatorAt(r)] holds indicator r.
constexpr int at(int valueReference) { return valueReference - 1; }
constexpr int indicatorAt(int valueReference) { return valueReference - kFirstIndicator; }

inline constexpr std::array<IntegerVariable, 10> kIntegerVariables{{
    {0, "relations.relation[1]", 1, "State of relation 1"},
    {1, "relations.relation[2]", 0, "State of relation 2"},
    {2, "relations.previousRelation[1]", 0, "Previous state of relation 1"},
    {3, "relations.previousRelation[2]", 0, "Previous state of relation 2"},
    {4, "relations.edgeMode[1]", 0, "Edge mode of relation 1"},
    {5, "relations.edgeMode[2]", 0, "Edge mode of relation 2"},
    {6, "relations.relationIndex[1]", kRelationUpper, "Value reference of the Real holding relation 1"},
    {7, "relations.relationIndex[2]", kRelationLower, "Value reference of the Real holding relation 2"},
    {8, "relations.signMode[1]", 0, "Sign mode of relation 1"},
    {9, "relations.signMode[2]", 0, "Sign mode of relation 2"},
}};

}  // namespace oil_pump
