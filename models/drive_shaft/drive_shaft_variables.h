// The variables of the drive shaft: value reference, name, kind and start value. The model's start values
// and its model description both come from this table.
#pragma once

#include <array>

#include "model_variables.h"

namespace drive_shaft {

// Value references.
constexpr RealReference kTime = kTimeReference;
constexpr RealReference kSpeed{1};             // w, speed of the inertia
constexpr RealReference kInputAngle{2};        // theta, angle of the input side
constexpr RealReference kTwist{3};             // phi, input-side angle minus inertia angle
constexpr RealReference kAcceleration{4};      // der(w)
constexpr RealReference kRelativeSpeed{5};     // w_rel = w_in - w
constexpr RealReference kRelativeAcceleration{6};  // estimated time derivative of w_rel
constexpr RealReference kShaftTorque{7};
constexpr RealReference kExternalTorque{8};
constexpr RealReference kInputSpeed{9};
constexpr RealReference kInertia{10};
constexpr RealReference kStiffness{11};
constexpr RealReference kDamping{12};
constexpr RealReference kFirstDerivative{13};  // der(w), der(theta), der(phi)
constexpr RealReference kFirstPreValue{16};    // pre-values of value references 1 to 9
constexpr RealReference kHistoryTime1{25};
constexpr RealReference kHistoryValue1{26};
constexpr RealReference kHistoryTime2{27};
constexpr RealReference kHistoryValue2{28};
constexpr RealReference kAuxiliaryReal{29};
constexpr StringReference kRecordingFileName{30};

// The derivative of a state, and the pre-value of an evaluated variable: each block in its variables' order.
constexpr RealReference derivativeOf(RealReference state) {
    return positions::Member(kFirstDerivative, positions::Distance(kFirstVariable, state));
}
constexpr RealReference preValueOf(RealReference variable) {
    return positions::Member(kFirstPreValue, positions::Distance(kFirstVariable, variable));
}

// Start values: at rest, with the acceleration that the external torque gives the inertia.
constexpr double kStartSpeed = 1.0;
constexpr double kStartExternalTorque = -1.6023255864700545;
constexpr double kStartAcceleration = -160.23255864700545;
constexpr double kStartRelativeAcceleration = 160.23255864700548;
constexpr double kStartInertia = 0.01;
constexpr double kStartStiffness = 1e4;
constexpr double kStartDamping = 1e3;

constexpr auto L = Causality::Local;
constexpr auto C = Variability::Continuous;
constexpr auto D = Variability::Discrete;

// Value references 0 to kLastStartValue carry the model's start values; the rest start at zero.
inline constexpr std::array<RealVariable, 30> kRealVariables{{
    {kTime, "time", Causality::Independent, C, Initial::None, 0.0, kNoReal, "Simulation time"},
    {kSpeed, "inertia.w", L, C, Initial::Exact, kStartSpeed, kNoReal, "Speed of the inertia"},
    {kInputAngle, "inputSide.phi", L, C, Initial::Exact, 0.0, kNoReal, "Angle of the input side"},
    {kTwist, "springDamper.phi_rel", L, C, Initial::Exact, 0.0, kNoReal, "Twist of the shaft"},
    {kAcceleration, "inertia.a", L, C, Initial::Approx, kStartAcceleration, kNoReal, "Acceleration of the inertia"},
    {kRelativeSpeed, "springDamper.w_rel", L, C, Initial::Approx, 0.0, kNoReal, "Input-side speed minus inertia speed"},
    {kRelativeAcceleration, "springDamper.a_rel", L, C, Initial::Approx, kStartRelativeAcceleration, kNoReal,
     "Estimated time derivative of the relative speed"},
    {kShaftTorque, "tau_shaft", Causality::Output, C, Initial::Approx, -0.0, kNoReal, "Shaft torque at the input side"},
    {kExternalTorque, "tau_ext", Causality::Input, C, Initial::None, kStartExternalTorque, kNoReal,
     "External torque on the inertia"},
    {kInputSpeed, "w_in", Causality::Input, C, Initial::None, kStartSpeed, kNoReal, "Speed of the input side"},
    {kInertia, "J", Causality::Parameter, Variability::Fixed, Initial::Exact, kStartInertia, kNoReal, "Inertia"},
    {kStiffness, "c", Causality::Parameter, Variability::Fixed, Initial::Exact, kStartStiffness, kNoReal,
     "Torsional stiffness"},
    {kDamping, "d", Causality::Parameter, Variability::Fixed, Initial::Exact, kStartDamping, kNoReal, "Torsional damping"},
    {derivativeOf(kSpeed), "der(inertia.w)", L, C, Initial::Approx, 0.0, kSpeed, nullptr},
    {derivativeOf(kInputAngle), "der(inputSide.phi)", L, C, Initial::Approx, 0.0, kInputAngle, nullptr},
    {derivativeOf(kTwist), "der(springDamper.phi_rel)", L, C, Initial::Approx, 0.0, kTwist, nullptr},
    {preValueOf(kSpeed), "pre(inertia.w)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kInputAngle), "pre(inputSide.phi)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kTwist), "pre(springDamper.phi_rel)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kAcceleration), "pre(inertia.a)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kRelativeSpeed), "pre(springDamper.w_rel)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kRelativeAcceleration), "pre(springDamper.a_rel)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kShaftTorque), "pre(tau_shaft)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kExternalTorque), "pre(tau_ext)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {preValueOf(kInputSpeed), "pre(w_in)", L, D, Initial::Approx, 0.0, kNoReal, nullptr},
    {kHistoryTime1, "estimator.t1", L, D, Initial::Approx, 0.0, kNoReal, "Time of the newest history point"},
    {kHistoryValue1, "estimator.y1", L, D, Initial::Approx, 0.0, kNoReal, "Relative speed at t1"},
    {kHistoryTime2, "estimator.t2", L, D, Initial::Approx, 0.0, kNoReal, "Time of the history point before t1"},
    {kHistoryValue2, "estimator.y2", L, D, Initial::Approx, 0.0, kNoReal, "Relative speed at t2"},
    {kAuxiliaryReal, "auxiliaryReal", L, D, Initial::Exact, 0.025, kNoReal, "Spare real"},
}};

// The units of the Reals that have one; pre-values and history samples take their variable's.
inline constexpr RealUnit kRealUnits[] = {
    {kTime, "s"}, {kSpeed, "rad/s"}, {kInputAngle, "rad"}, {kTwist, "rad"}, {kAcceleration, "rad/s2"},
    {kRelativeSpeed, "rad/s"}, {kRelativeAcceleration, "rad/s2"}, {kShaftTorque, "N.m"}, {kExternalTorque, "N.m"},
    {kInputSpeed, "rad/s"}, {kInertia, "kg.m2"}, {kStiffness, "N.m/rad"}, {kDamping, "N.m.s/rad"},
    {derivativeOf(kSpeed), "rad/s2"}, {derivativeOf(kInputAngle), "rad/s"}, {derivativeOf(kTwist), "rad/s"},
    {preValueOf(kSpeed), "rad/s"}, {preValueOf(kInputAngle), "rad"}, {preValueOf(kTwist), "rad"},
    {preValueOf(kAcceleration), "rad/s2"}, {preValueOf(kRelativeSpeed), "rad/s"},
    {preValueOf(kRelativeAcceleration), "rad/s2"}, {preValueOf(kShaftTorque), "N.m"},
    {preValueOf(kExternalTorque), "N.m"}, {preValueOf(kInputSpeed), "rad/s"},
    {kHistoryTime1, "s"}, {kHistoryValue1, "rad/s"}, {kHistoryTime2, "s"}, {kHistoryValue2, "rad/s"},
};

// Value references 0 to this take the start values.
inline constexpr RealReference kLastStartValue = derivativeOf(kTwist);

}  // namespace drive_shaft
