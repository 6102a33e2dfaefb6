// Where everything of the dual-clutch plant lives: the value references of its Reals and Integers (the index
// of a Real in the variable vector is its value reference) and the fixed numbers of its relations and
// initial event. The runtime's dimensions, the variable table and the model hooks all read these.
#pragma once

namespace plant {

// Reals, in vector order.
constexpr int kTime = 0;
constexpr int kFirstState = 1;
constexpr int kStateCount = 44;
constexpr int kFirstAlgebraic = 45;
constexpr int kLastAlgebraic = 535;
constexpr int kFirstOutput = 536;
constexpr int kLastOutput = 552;
constexpr int kOutputSideSpeedRate = 553;  // estimated time derivative of kOutputSideSpeed
constexpr int kEngineSideSpeedRate = 554;  // estimated time derivative of kEngineSideSpeed
constexpr int kFirstInput = 555;
constexpr int kViscosity = 564;            // oil kinematic viscosity, the variable of both relations
constexpr int kInputSideTorque = 568;
constexpr int kOutputSideSpeed = 569;
constexpr int kEngineSideSpeed = 570;
constexpr int kLastInput = 570;
constexpr int kFirstTableId = 571;
constexpr int kLastTableId = 835;
constexpr int kInitialEventFlag = 836;     // 1.0 until an initial event has assigned and checked the table ids
constexpr int kTableIdErrorNumber = 837;   // check number of the first table id found not integer valued
constexpr int kRelationUpperValue = 838;   // relation 1 as 0.0 or 1.0: viscosity at or above the upper node
constexpr int kRelationLowerValue = 839;   // relation 2 as 0.0 or 1.0: viscosity below the lower node
constexpr int kLastEvaluated = 839;
constexpr int kFirstViscosityNode = 840;   // parameters: the inner nodes 2 to 5 of the viscosity axis
constexpr int kParameterCount = 4;
constexpr int kFirstDerivative = 844;      // der of state k at kFirstDerivative + k - 1
constexpr int kEndOfDerivatives = kFirstDerivative + kStateCount;  // one past the last derivative
constexpr int kFirstPreValue = 888;        // pre-value of evaluated variable k at kFirstPreValue + k - 1
constexpr int kFirstIndicator = 1727;      // z0 (relation 1) and z1 (relation 2)
constexpr int kIndicatorCount = 2;
constexpr int kFirstHistory = 1729;        // input-derivative estimator: two samples of time and both speeds
constexpr int kFirstTrailing = 1735;       // reached only by value reference
constexpr int kRealCount = 1738;           // also the value reference of the auxiliary real
constexpr int kRecordingFileName = 1739;

constexpr int kTableIdCount = kLastTableId - kFirstTableId + 1;
constexpr int kTableCount = 215;
constexpr int kInputCount = kLastInput - kFirstInput + 1;
constexpr int kOutputCount = kLastOutput - kFirstOutput + 1;
constexpr int kEvaluatedCount = kLastEvaluated;
constexpr int kLastStartValue = kFirstDerivative + kStateCount - 1;  // setStartValues writes 0 to this

// Integers: the relation bookkeeping, five blocks of one entry per relation.
constexpr int kRelationStates = 0;
constexpr int kPreviousRelations = 2;
constexpr int kEdgeModes = 4;
constexpr int kRelationIndices = 6;
constexpr int kSignModes = 8;
constexpr int kIntegerCount = 10;

// The relations' indicators, in the order the event search takes them (stored from kFirstIndicator on).
constexpr int kUpperIndicator = 0;  // viscosity minus the upper node
constexpr int kLowerIndicator = 1;  // lower node minus the viscosity

// The viscosity axis of the six-slice tables: its outer nodes are the thresholds of the two relations.
constexpr double kUpperViscosityNode = 6.59e-5;
constexpr double kLowerViscosityNode = 6.7e-6;
// The inner nodes' defaults, which are also the fixed inner nodes of the synchronizer maps.
constexpr double kDefaultViscosityNodes[kParameterCount] = {8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5};

// A table id starts at its table number plus this, so that the initial event visibly assigns it.
constexpr double kTableIdStartOffset = 6.0;

// Kinds of discrete event the runtime hands to handleDiscreteEvent.
constexpr int kUpperRelationChanged = 1;
constexpr int kLowerRelationChanged = 2;
constexpr int kEventIterationPass = 3;

// x, the vector the model hooks receive, starts at value reference 1.
constexpr int at(int valueReference) { return valueReference - 1; }

}  // namespace plant
