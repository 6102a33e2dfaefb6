// Where everything of the dual-clutch plant lives: the value references of its Reals and Integers (the index
// of a Real in the variable vector is its value reference) and the fixed numbers of its relations and
// initial event. The runtime's dimensions, the variable table and the model hooks all read these.
#pragma once

#include "model_positions.h"

namespace plant {

using positions::Distance;
using positions::Member;

// Reals, in vector order.
constexpr RealReference kTime = kTimeReference;
constexpr RealReference kFirstState{1};
constexpr int kStateCount = 44;
constexpr RealReference kLastState{44};
constexpr RealReference kFirstAlgebraic{45};
constexpr RealReference kLastAlgebraic{535};
constexpr RealReference kFirstOutput{536};
constexpr RealReference kLastOutput{552};
constexpr RealReference kOutputSideSpeedRate{553};  // estimated time derivative of kOutputSideSpeed
constexpr RealReference kEngineSideSpeedRate{554};  // estimated time derivative of kEngineSideSpeed
constexpr RealReference kFirstInput{555};
constexpr RealReference kViscosity{564};            // oil kinematic viscosity, the variable of both relations
constexpr RealReference kInputSideTorque{568};
constexpr RealReference kOutputSideSpeed{569};
constexpr RealReference kEngineSideSpeed{570};
constexpr RealReference kLastInput{570};
constexpr RealReference kFirstTableId{571};
constexpr RealReference kLastTableId{835};
constexpr RealReference kInitialEventFlag{836};     // 1.0 until an initial event has assigned and checked the table ids
constexpr RealReference kTableIdErrorNumber{837};   // check number of the first table id found not integer valued
constexpr RealReference kRelationUpperValue{838};   // relation 1 as 0.0 or 1.0: viscosity at or above the upper node
constexpr RealReference kRelationLowerValue{839};   // relation 2 as 0.0 or 1.0: viscosity below the lower node
constexpr RealReference kLastEvaluated{839};
constexpr RealReference kFirstViscosityNode{840};   // parameters: the inner nodes 2 to 5 of the viscosity axis
constexpr int kParameterCount = 4;
constexpr RealReference kLastParameter = Member(kFirstViscosityNode, kParameterCount - 1);
constexpr RealReference kFirstDerivative{844};      // the derivatives of the states, in the states' order
constexpr RealReference kLastDerivative = Member(kFirstDerivative, kStateCount - 1);
constexpr RealReference kEndOfDerivatives = Member(kLastDerivative, 1);  // one past the last derivative
constexpr RealReference kFirstPreValue{888};        // the pre-values of the evaluated variables, in their order
constexpr RealReference kLastPreValue{1726};
constexpr RealReference kFirstIndicator{1727};      // z0 (relation 1) and z1 (relation 2)
constexpr int kIndicatorCount = 2;
constexpr RealReference kFirstHistory{1729};        // input-derivative estimator: two samples of time and both speeds
constexpr RealReference kFirstTrailing{1735};       // reached only by value reference
constexpr RealReference kLastTrailing{1737};
constexpr int kRealCount = 1738;
constexpr RealReference kAuxiliaryReal{1738};       // follows the vector
constexpr StringReference kRecordingFileName{1739};

constexpr int kTableIdCount = Distance(kFirstTableId, kLastTableId) + 1;
constexpr int kTableCount = 215;
constexpr int kInputCount = Distance(kFirstInput, kLastInput) + 1;
constexpr int kOutputCount = Distance(kFirstOutput, kLastOutput) + 1;
constexpr int kEvaluatedCount = Distance(kFirstState, kLastEvaluated) + 1;
static_assert(kLastPreValue == Member(kFirstPreValue, kEvaluatedCount - 1) &&
              Member(kLastPreValue, 1) == kFirstIndicator);
static_assert(kLastTrailing == Member(kTime, kRealCount - 1));
constexpr RealReference kLastStartValue = kLastDerivative;  // setStartValues writes 0 to this

// The derivative of a state, and the pre-value of an evaluated variable.
constexpr RealReference derivativeOf(RealReference state) {
    return Member(kFirstDerivative, Distance(kFirstState, state));
}
constexpr RealReference preValueOf(RealReference variable) {
    return Member(kFirstPreValue, Distance(kFirstState, variable));
}

// Integers: the relation bookkeeping, five blocks of one entry per relation (relationInteger reaches one).
constexpr IntegerReference kRelationStates = kFirstInteger;
constexpr IntegerReference kPreviousRelations{2};
constexpr IntegerReference kEdgeModes{4};
constexpr IntegerReference kRelationIndices{6};
constexpr IntegerReference kSignModes{8};
constexpr int kIntegerCount = 10;

// The relations' indicators, in the order the event search takes them (stored from kFirstIndicator on).
constexpr Indicator kUpperIndicator = kFirstRelation;             // viscosity minus the upper node
constexpr Indicator kLowerIndicator = Member(kFirstRelation, 1);  // lower node minus the viscosity
// The Real that holds an indicator.
constexpr RealReference indicatorReal(Indicator indicator) {
    return Member(kFirstIndicator, Distance(kFirstRelation, indicator));
}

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

}  // namespace plant
