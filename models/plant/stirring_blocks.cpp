// The needle-bearing speed of gear_Subsystem3 and the oil-stirring drag of the four lower gears, each from
// its map over gear speed (rpm) and viscosity and its direction factor at the signed gear speed.
#include "equation_blocks.h"

namespace plant {

namespace {

struct StirringGear {
    int speedRpm;     // |rpm factor · shaft speed|, set before the block
    int mapId;
    int directionId;
    int drag;
    int factor;
    int torque;
    double ratio;     // gear speed over the speed state `shaft`
    int shaft;
};

constexpr StirringGear kLower1{357, 682, 696, 358, 359, 360, 0.25925925925925924, 42};
constexpr StirringGear kLower2{395, 683, 704, 396, 397, 398, 0.4117647058823529, 40};
constexpr StirringGear kLower4{433, 684, 712, 434, 435, 436, 0.8409090909090909, 40};
constexpr StirringGear kLower5{471, 685, 720, 472, 473, 474, 1.146341463414634, 42};

// Drag and direction factor; returns the gear speed (rad/s). The signed torque is left to the caller.
double dragAndDirection(const StirringGear& gear, Reals r, const EquationScratch& scratch) {
    r[gear.drag] = lookup2D(r, gear.mapId, r[gear.speedRpm], scratch[1]);
    const double speed = gear.ratio * r[gear.shaft];
    r[gear.factor] = lookup1D(r, gear.directionId, speed);
    return speed;
}

void signedTorque(const StirringGear& gear, Reals r) { r[gear.torque] = r[gear.drag] * r[gear.factor]; }

}  // namespace

void equationBlock1(double* x) {
    Reals r{x};
    r[var::gear::needleSpeed(kGear3)] = (-0.3442622950819672) * r[var::inputShaft2W] + 2.3846153846153846 * r[569];
}

void equationBlock5(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch[2] = dragAndDirection(kLower1, r, scratch);
    signedTorque(kLower1, r);
}

void equationBlock6(double* x, EquationScratch& scratch) {
    Reals r{x};
    scratch[3] = dragAndDirection(kLower2, r, scratch);
    signedTorque(kLower2, r);
}

void equationBlock7(double* x, EquationScratch& scratch) {
    Reals r{x};
    dragAndDirection(kLower4, r, scratch);
    signedTorque(kLower4, r);
}

// Also the needle-bearing speed of gear_Subsystem_Lower1: 62/15 · reals[569] − 7/27 · reals[42].
void equationBlock8(double* x, EquationScratch& scratch) {
    Reals r{x};
    dragAndDirection(kLower5, r, scratch);
    scratch[0] = kLowerShaftRatio * scratch[0];
    r[var::gear::needleSpeed(kGearLower1)] = scratch[0] - scratch[2];
    signedTorque(kLower5, r);
}

}  // namespace plant
