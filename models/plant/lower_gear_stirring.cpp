// The needle-bearing speed of gear_Subsystem3 and the oil-stirring drag of the four lower gears, each from
// its map over gear speed (rpm) and viscosity and its direction factor at the signed gear speed.
#include "equation_blocks.h"

namespace plant {

namespace {

struct StirringGear {
    RealReference speedRpm;     // |rpm factor · shaft speed|, set before the block
    RealReference mapId;
    RealReference directionId;
    RealReference drag;
    RealReference factor;
    RealReference torque;
    double ratio;     // gear speed over the speed state `shaft`
    RealReference shaft;
    double rpmPerShaftSpeed;  // the gear's speed in rpm per speed of its shaft
};

// A lower gear's stirring from its block of variables, its ratio, its shaft and its table ids.
consteval StirringGear stirringGear(int gear, RealReference mapId, RealReference directionId) {
    using namespace var::gear;
    return {stirringSpeedRpm(gear),
            mapId,
            directionId,
            stirringDrag(gear),
            stirringDirection(gear),
            stirringTorque(gear),
            geometry::kGearRatio[gear],
            var::kGearShaft[gear],
            geometry::kLowerGearRpm[gear]};
}

constexpr StirringGear kLower1 = stirringGear(kGearLower1, table_id::gear_Subsystem_Lower1Stirring2DCombiTable2D1,
                                              table_id::gear_Subsystem_Lower1Stirring2DCombiTable1Ds2);
constexpr StirringGear kLower2 = stirringGear(kGearLower2, table_id::gear_Subsystem_Lower2Stirring2DCombiTable2D1,
                                              table_id::gear_Subsystem_Lower2Stirring2DCombiTable1Ds2);
constexpr StirringGear kLower4 = stirringGear(kGearLower4, table_id::gear_Subsystem_Lower4Stirring2DCombiTable2D1,
                                              table_id::gear_Subsystem_Lower4Stirring2DCombiTable1Ds2);
constexpr StirringGear kLower5 = stirringGear(kGearLower5, table_id::gear_Subsystem_Lower5Stirring2DCombiTable2D1,
                                              table_id::gear_Subsystem_Lower5Stirring2DCombiTable1Ds2);

// Drag and direction factor; returns the gear speed (rad/s). The signed torque is left to the caller.
double dragOf(const StirringGear& gear, Reals r, const EquationScratch& scratch) {
    r[gear.drag] = lookup2D(r, gear.mapId, r[gear.speedRpm], scratch.heldViscosity);
    const double speed = gear.ratio * r[gear.shaft];
    r[gear.factor] = lookup1D(r, gear.directionId, speed);
    return speed;
}

void signedTorque(const StirringGear& gear, Reals r) { r[gear.torque] = r[gear.drag] * r[gear.factor]; }

// The map's speed argument, |gear speed| in rpm from the speed of the gear's shaft.
void speedOf(const StirringGear& gear, Reals r) {
    r[gear.speedRpm] = magnitudeOfProduct(gear.rpmPerShaftSpeed, r[gear.shaft]);
}

}  // namespace

void stirringOfLower1(Reals r, EquationScratch& scratch) {
    scratch.lowerGear1Speed = dragOf(kLower1, r, scratch);
    signedTorque(kLower1, r);
}

void stirringOfLower2(Reals r, EquationScratch& scratch) {
    dragOf(kLower2, r, scratch);
    signedTorque(kLower2, r);
}

void stirringOfLower4(Reals r, EquationScratch& scratch) {
    dragOf(kLower4, r, scratch);
    signedTorque(kLower4, r);
}

// Also the needle-bearing speed of gear_Subsystem_Lower1: 62/15 · outputSideSpeed − 7/27 · inputShaft2.w, from
// the speeds the stirring formed.
void stirringOfLower5(Reals r, EquationScratch& scratch) {
    dragOf(kLower5, r, scratch);
    scratch.lowerShaftSpeed = kLowerShaftRatio * scratch.heldOutputSideSpeed;
    r[var::gear::needleSpeed(kGearLower1)] = scratch.lowerShaftSpeed - scratch.lowerGear1Speed;
    signedTorque(kLower5, r);
}

void lowerGearStirring(Reals r, EquationScratch& scratch) {
    speedOf(kLower1, r);
    stirringOfLower1(r, scratch);
    speedOf(kLower2, r);
    stirringOfLower2(r, scratch);
    speedOf(kLower4, r);
    stirringOfLower4(r, scratch);
    speedOf(kLower5, r);
    stirringOfLower5(r, scratch);
}

}  // namespace plant
