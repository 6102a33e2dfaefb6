// The two clutches, each coupling one input shaft to the engine side. A clutch's capacity (a state) follows
// its capacity command, limited to [0, 500], through a first-order lag; its torque is the capacity times a
// direction factor over the slip, input-shaft speed minus engine-side speed. The torque enters the torque
// sum of its input shaft.
#pragma once

#include "equation_support.h"

namespace plant {

struct Clutch {
    RealReference capacityCommand;         // the input
    RealReference capacityCommandLimited;  // the command limited to [0, kCapacityCommandLimit]
    RealReference capacity;                // the lagged capacity, a state
    RealReference inputShaftSpeed;         // the speed state of the shaft the clutch drives
    RealReference directionTableId;        // direction factor over the slip in rad/s
    RealReference direction;
    RealReference torque;
    double EquationScratch::*slip;  // where the slip is handed on to the clutch's stirring map
};

inline constexpr Clutch kClutch1{var::clutch1CapacityCommand, var::clutch1::capacityCommandLimited,
                                 var::clutch1Capacity,        var::inputShaft1W,
                                 table_id::clutch1CombiTable1Ds1, var::clutch1::direction,
                                 var::clutch1::torque,        &EquationScratch::clutch1Slip};
inline constexpr Clutch kClutch2{var::clutch2CapacityCommand, var::clutch2::capacityCommandLimited,
                                 var::clutch2Capacity,        var::inputShaft2W,
                                 table_id::clutch2CombiTable1Ds1, var::clutch2::direction,
                                 var::clutch2::torque,        &EquationScratch::clutch2Slip};

// The largest capacity command a clutch follows.
inline constexpr double kCapacityCommandLimit = 500;

// Rate of the capacity lag, 1/s: the capacity follows its command with a time constant of 0.01 s.
inline constexpr double kCapacityLagRate = 100;

// The command limited to [0, kCapacityCommandLimit].
void limitCapacityCommand(const Clutch& clutch, Reals r);

// The derivative of the capacity state towards the limited command.
void capacityLag(const Clutch& clutch, Reals r, ModelVector der);

// The slip against the engine-side speed held in the scratch record, handed on there, and the direction
// factor over it.
void clutchDirection(const Clutch& clutch, Reals r, EquationScratch& scratch);

// The clutch torque: capacity times direction factor.
void clutchTorque(const Clutch& clutch, Reals r);

}  // namespace plant
