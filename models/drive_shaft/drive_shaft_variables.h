// The variables of the drive shaft: value reference, name, kind and start value. The model's start values
// and its model description both come from this table.
#pragma once

#include <array>

#include "model_variables.h"

namespace drive_shaft {

// Value references.
constexpr int kTime = 0;
constexpr int kSpeed = 1;             // w, speed of the inertia
constexpr int kInputAngle = 2;        // theta, angle of the input side
constexpr int kTwist = 3;             // phi, input-side angle minus inertia angle
constexpr int kAcceleration = 4;      // der(w)
constexpr int kRelativeSpeed = 5;     // w_rel = w_in - w
constexpr int kRelativeAcceleration = 6;  // estimated time derivative of w_rel
constexpr int kShaftTorque = 7;
constexpr int kExternalTorque = 8;
constexpr int kInputSpeed = 9;
constexpr int kInertia = 10;
constexpr int kStiffness = 11;
constexpr int kDamping = 12;
constexpr int kFirstDerivative = 13;
constexpr int kHistoryTime1 = 25;
constexpr int kHistoryValue1 = 26;
constexpr int kHistoryTime2 = 27;
constexpr int kHistoryValue2 = 28;
constexpr int kAuxiliaryReal = 29;
constexpr int kRecordingFileName = 30;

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

// Value references 0 to 15 carry the model's start values; the rest start at zero.
inline constexpr std::array<RealVariable, 30> kRealVariables{{
    {kTime, "time", Causality::Independent, C, Initial::None, 0.0, -1, "Simulation time"},
    {kSpeed, "inertia.w", L, C, Initial::Exact, kStartSpeed, -1, "Speed of the inertia"},
    {kInputAngle, "inputSide.phi", L, C, Initial::Exact, 0.0, -1, "Angle of the input side"},
    {kTwist, "springDamper.phi_rel", L, C, Initial::Exact, 0.0, -1, "Twist of the shaft"},
    {kAcceleration, "inertia.a", L, C, Initial::Approx, kStartAcceleration, -1, "Acceleration of the inertia"},
    {kRelativeSpeed, "springDamper.w_rel", L, C, Initial::Approx, 0.0, -1, "Input-side speed minus inertia speed"},
    {kRelativeAcceleration, "springDamper.a_rel", L, C, Initial::Approx, kStartRelativeAcceleration, -1,
     "Estimated time derivative of the relative speed"},
    {kShaftTorque, "tau_shaft", Causality::Output, C, Initial::Approx, -0.0, -1, "Shaft torque at the input side"},
    {kExternalTorque, "tau_ext", Causality::Input, C, Initial::None, kStartExternalTorque, -1,
     "External torque on the inertia"},
    {kInputSpeed, "w_in", Causality::Input, C, Initial::None, kStartSpeed, -1, "Speed of the input side"},
    {kInertia, "J", Causality::Parameter, Variability::Fixed, Initial::Exact, kStartInertia, -1, "Inertia"},
    {kStiffness, "c", Causality::Parameter, Variability::Fixed, Initial::Exact, kStartStiffness, -1,
     "Torsional stiffness"},
    {kDamping, "d", Causality::Parameter, Variability::Fixed, Initial::Exact, kStartDamping, -1, "Torsional damping"},
    {13, "der(inertia.w)", L, C, Initial::Approx, 0.0, kSpeed, nullptr},
    {14, "der(inputSide.phi)", L, C, Initial::Approx, 0.0, kInputAngle, nullptr},
    {15, "der(springDamper.phi_rel)", L, C, Initial::Approx, 0.0, kTwist, nullptr},
    {16, "pre(inertia.w)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {17, "pre(inputSide.phi)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {18, "pre(springDamper.phi_rel)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {19, "pre(inertia.a)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {20, "pre(springDamper.w_rel)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {21, "pre(springDamper.a_rel)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {22, "pre(tau_shaft)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {23, "pre(tau_ext)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {24, "pre(w_in)", L, D, Initial::Approx, 0.0, -1, nullptr},
    {kHistoryTime1, "estimator.t1", L, D, Initial::Approx, 0.0, -1, "Time of the newest history point"},
    {kHistoryValue1, "estimator.y1", L, D, Initial::Approx, 0.0, -1, "Relative speed at t1"},
    {kHistoryTime2, "estimator.t2", L, D, Initial::Approx, 0.0, -1, "Time of the history point before t1"},
    {kHistoryValue2, "estimator.y2", L, D, Initial::Approx, 0.0, -1, "Relative speed at t2"},
    {kAuxiliaryReal, "auxiliaryReal", L, D, Initial::Exact, 0.025, -1, "Spare real"},
}};

// The units of the Reals that have one; pre-values and history samples take their variable's.
inline constexpr RealUnit kRealUnits[] = {
    {kTime, "s"}, {kSpeed, "rad/s"}, {kInputAngle, "rad"}, {kTwist, "rad"}, {kAcceleration, "rad/s2"},
    {kRelativeSpeed, "rad/s"}, {kRelativeAcceleration, "rad/s2"}, {kShaftTorque, "N.m"}, {kExternalTorque, "N.m"},
    {kInputSpeed, "rad/s"}, {kInertia, "kg.m2"}, {kStiffness, "N.m/rad"}, {kDamping, "N.m.s/rad"},
    // der(w), der(theta), der(phi)
    {13, "rad/s2"}, {14, "rad/s"}, {15, "rad/s"},
    // pre-values of value references 1 to 9
    {16, "rad/s"}, {17, "rad"}, {18, "rad"}, {19, "rad/s2"}, {20, "rad/s"}, {21, "rad/s2"}, {22, "N.m"},
    {23, "N.m"}, {24, "rad/s"},
    {kHistoryTime1, "s"}, {kHistoryValue1, "rad/s"}, {kHistoryTime2, "s"}, {kHistoryValue2, "rad/s"},
};

inline constexpr int kLastStartValue = kDamping;  // value references 0 to this take the start values

// Positions in the vectors of the model hooks: x starts at value reference 1, so x[at(r)] holds value
// reference r; der[at(s)] holds the derivative of the state with value reference s.
constexpr int at(int valueReference) { return valueReference - 1; }

}  // namespace drive_shaft
