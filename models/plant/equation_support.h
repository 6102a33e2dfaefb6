// What the plant's equations share: the vector addressed by value reference, the scratch record of one
// evaluation, the table lookups through table-id reals, and the few ways the equations form magnitudes and
// directions.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "plant_geometry.h"
#include "record_members.h"
#include "plant_layout.h"
#include "plant_names.h"
#include "table_lookup.h"
#include "unit_factors.h"

namespace plant {

// Carries values from one step of an evaluation to the next; local to one evaluation, every value written
// before it is read. Only values that vary from one evaluation to the next: constants have their own names.
struct EquationScratch {
    // The stirring of the lower gears (stirringOfLower1 to stirringOfLower5) for the needle bearing of
    // gear_Subsystem_Lower1: the speeds of that gear and of the lower output shaft, rad/s.
    double lowerGear1Speed;
    double lowerShaftSpeed;
    // The clutch slips inputShaft1.w − engineSideSpeed and inputShaft2.w − engineSideSpeed (clutchDirection,
    // clutch2StirringDirection), rad/s, for the clutch stirring maps and bRG_ThrustNeedle2.
    double clutch1Slip;
    double clutch2Slip;
    // The viscosity as the last mesh block of a shaft read it (meshOfSubsystem7, meshOfSubsystem8,
    // meshOfLower5), for the drag maps.
    double heldViscosity;
    // outputSideSpeed as the blocks before a shaft's loads and losses read it (meshOfSubsystem7,
    // meshOfSubsystem8, inputShaft2Acceleration).
    double heldOutputSideSpeed;
    // engineSideSpeed as the clutch and clutch-stirring steps read it.
    double heldEngineSideSpeed;
    // The thrust and radial needle drags between the two input shafts (needlesBetweenTheShafts) and on the
    // clutch-2 shaft (thrustNeedle2Drag, angular2Drag): |rpm · (inputShaft1.w − inputShaft2.w)|, that
    // difference in rad/s, and the viscosity their maps read.
    double shaftRelativeRpm;
    double shaftSpeedDifference;
    double dragViscosity;
    // preloadInput as the lower taper pair read it (lowerTaperPairAxialLoads), for the angular pair
    // (angular1AxialLoad).
    double heldPreloadInput;
    // The input shafts' speeds in rpm, formed in the loss assembly for the bearing drags and loss maps.
    double inputShaft1Rpm;
    double inputShaft2Rpm;
    // The squared radial loads, tested before the evaluation takes their square roots.
    double taper1SquaredLoad;
    double taper2SquaredLoad;
    double taper3SquaredLoad;
    double taper4SquaredLoad;
    double angular1SquaredLoad;
    double angular2SquaredLoad;
    // The output-shaft gear losses' forces as the taper pairs' shares read them (taper1ShareOfGearWLoss9 for
    // the upper pair, taper4ShareOfGearWLoss10 and taper3Shares for the lower pair): the arm term of the axial
    // force, the squared tangential force and the in-plane parts of the shares.
    double armTermLoss9;
    double loss9TangentialSquared;
    double taper1Loss9InPlane;
    double armTermLoss10;
    double loss10TangentialSquared;
    double taper4Loss10InPlane;
    double taper3Loss10InPlane;
    // The upper taper pair (taper1SquaredLoad for taper2SquaredLoad): the arm terms of the upper gears' axial
    // forces.
    double armTermSubsystem6;
    double armTermSubsystem3;
    double armTermSubsystem7;
    // The lower taper pair (taper4SharesOfLowerGears to taper3SquaredLoad): the arm terms of
    // the lower gears' axial forces, their squared tangential forces (read by the angular pair too),
    // bRG_Taper4's group sum and bRG_Taper3's radial terms.
    double armTermLower1;
    double armTermLower2;
    double armTermLower4;
    double armTermLower5;
    double tangentialSquaredLower1;
    double tangentialSquaredLower2;
    double tangentialSquaredLower4;
    double tangentialSquaredLower5;
    double taper4GroupSum;
    double taper3RadialLower1;
    double taper3RadialLower2;
    double taper3RadialLower4;
    double taper3RadialLower5;
    // The angular pair (angular1Shares to angular2SquaredLoad): its speed in rpm, the arm
    // terms and each bearing's radial terms of the gears, the squared tangential forces of the upper gears,
    // and the terms of the last shares.
    double angularSpeedRpm;
    double angularArmLower1;
    double angularArmLower2;
    double angularArmSubsystem3;
    double angularArmLower4;
    double angularArmLower5;
    double angularArmSubsystem6;
    double angularArmSubsystem7;
    double angular1RadialLower1;
    double angular1RadialLower2;
    double angular1RadialSubsystem3;
    double angular1RadialLower4;
    double angular1RadialLower5;
    double angular1RadialSubsystem6;
    double angular1RadialSubsystem7;
    double angular1SquaredShareSubsystem7;
    double tangentialSquaredSubsystem3;
    double tangentialSquaredSubsystem6;
    double tangentialSquaredSubsystem7;
    double angular2RadialLower1;
    double angular2RadialLower2;
    double angular2RadialSubsystem3;
    double angular2RadialLower4;
    double angular2RadialLower5;
    double angular2LowerReciprocal;


    // Every member set to `value`; kEquationScratchMembers below lists them.
    void fill(double value);
    bool operator==(const EquationScratch&) const = default;
};

// Every member of EquationScratch, once: fill runs over this list, and the check below refuses a list that
// misses a member or names one twice.
inline constexpr double EquationScratch::* kEquationScratchMembers[] = {
    &EquationScratch::lowerGear1Speed,
    &EquationScratch::lowerShaftSpeed,
    &EquationScratch::clutch1Slip,
    &EquationScratch::clutch2Slip,
    &EquationScratch::heldViscosity,
    &EquationScratch::heldOutputSideSpeed,
    &EquationScratch::heldEngineSideSpeed,
    &EquationScratch::shaftRelativeRpm,
    &EquationScratch::shaftSpeedDifference,
    &EquationScratch::dragViscosity,
    &EquationScratch::heldPreloadInput,
    &EquationScratch::inputShaft1Rpm,
    &EquationScratch::inputShaft2Rpm,
    &EquationScratch::taper1SquaredLoad,
    &EquationScratch::taper2SquaredLoad,
    &EquationScratch::taper3SquaredLoad,
    &EquationScratch::taper4SquaredLoad,
    &EquationScratch::angular1SquaredLoad,
    &EquationScratch::angular2SquaredLoad,
    &EquationScratch::armTermLoss9,
    &EquationScratch::loss9TangentialSquared,
    &EquationScratch::taper1Loss9InPlane,
    &EquationScratch::armTermLoss10,
    &EquationScratch::loss10TangentialSquared,
    &EquationScratch::taper4Loss10InPlane,
    &EquationScratch::taper3Loss10InPlane,
    &EquationScratch::armTermSubsystem6,
    &EquationScratch::armTermSubsystem3,
    &EquationScratch::armTermSubsystem7,
    &EquationScratch::armTermLower1,
    &EquationScratch::armTermLower2,
    &EquationScratch::armTermLower4,
    &EquationScratch::armTermLower5,
    &EquationScratch::tangentialSquaredLower1,
    &EquationScratch::tangentialSquaredLower2,
    &EquationScratch::tangentialSquaredLower4,
    &EquationScratch::tangentialSquaredLower5,
    &EquationScratch::taper4GroupSum,
    &EquationScratch::taper3RadialLower1,
    &EquationScratch::taper3RadialLower2,
    &EquationScratch::taper3RadialLower4,
    &EquationScratch::taper3RadialLower5,
    &EquationScratch::angularSpeedRpm,
    &EquationScratch::angularArmLower1,
    &EquationScratch::angularArmLower2,
    &EquationScratch::angularArmSubsystem3,
    &EquationScratch::angularArmLower4,
    &EquationScratch::angularArmLower5,
    &EquationScratch::angularArmSubsystem6,
    &EquationScratch::angularArmSubsystem7,
    &EquationScratch::angular1RadialLower1,
    &EquationScratch::angular1RadialLower2,
    &EquationScratch::angular1RadialSubsystem3,
    &EquationScratch::angular1RadialLower4,
    &EquationScratch::angular1RadialLower5,
    &EquationScratch::angular1RadialSubsystem6,
    &EquationScratch::angular1RadialSubsystem7,
    &EquationScratch::angular1SquaredShareSubsystem7,
    &EquationScratch::tangentialSquaredSubsystem3,
    &EquationScratch::tangentialSquaredSubsystem6,
    &EquationScratch::tangentialSquaredSubsystem7,
    &EquationScratch::angular2RadialLower1,
    &EquationScratch::angular2RadialLower2,
    &EquationScratch::angular2RadialSubsystem3,
    &EquationScratch::angular2RadialLower4,
    &EquationScratch::angular2RadialLower5,
    &EquationScratch::angular2LowerReciprocal,
};
static_assert(namesEveryMemberOnce(kEquationScratchMembers), "kEquationScratchMembers must list every member once");

inline void EquationScratch::fill(double value) {
    for (double EquationScratch::* member : kEquationScratchMembers) this->*member = value;
}

// What a failed evaluation leaves in the first state derivative: the default quiet NaN, positive, only the
// highest fraction bit set.
inline constexpr double kFailedEvaluation = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});

// The vector the equations work on, addressed by value reference: x of the model hooks, from the first state on.
using Reals = ModelVector;

// Column 2 of the one-input table, and the two-input table, named by the table-id real at `tableId`.
inline double lookup1D(Reals r, RealReference tableId, double u) {
    return tableLookup1D(tableIdFromReal(r[tableId]), 2, u, 0);
}
inline double lookup2D(Reals r, RealReference tableId, double u1, double u2) {
    return tableLookup2D(tableIdFromReal(r[tableId]), u1, u2, 0, 0);
}

// |c·v| as the equations form it: the product when it is not negative, else the product with −c.
inline double magnitudeOfProduct(double c, double v) {
    const double product = c * v;
    return product >= 0 ? product : (-c) * v;
}

// Turns rad/s into revolutions per minute: the double nearest to 30/π, not 30/π computed in double.
inline constexpr double kRpmPerRadPerSecond = units::kRpmPerRadPerSecondNearest;

using geometry::kLowerShaftRatio;
using geometry::kLowerShaftRpm;
using geometry::kUpperShaftRatio;
using geometry::kUpperShaftRpm;

// The bearings whose load maps see no computed loads read them at this point on both axes.
inline constexpr double kFixedBearingLoad = 1000;

// Gain of the speed derivatives of both input shafts on their torque sums, 1/(kg·m²).
inline constexpr double kShaftTorqueGain = 100;

// Rates of the plant's first-order lags, 1/s, each the reciprocal of the lag's time constant: the taper
// pairs' radial and axial loads; the synchronizers' torques and inputs and the gear losses; the seal-ring
// input.
inline constexpr double kBearingLoadLagRate = 20;
inline constexpr double kLossLagRate = 100;
inline constexpr double kSealRingInputLagRate = 100;

// Slices of a three-dimensional loss map, one per node of its viscosity axis.
inline constexpr int kSliceCount = 6;

// A squared load that may go under the square root: NaN is refused like a negative value, so that no
// undefined load reaches the states.
inline bool usableSquare(double v) { return v >= 0; }

// The positions of one gear's mesh forces.
struct GearForces {
    RealReference radial, axial, tangential;
};
consteval GearForces forcesOf(int gear) {
    return {var::gear::radialForce(gear), var::gear::axialForce(gear), var::gear::tangentialForce(gear)};
}

// Magnitude of a bearing's share of a mesh, sqrt(p² + c²·Ft²), from its in-plane part p, the bearing's
// c² and the squared tangential force.
inline double shareMagnitude(double inPlane, double cSquared, double ftSquared) {
    return std::sqrt(inPlane * inPlane + cSquared * ftSquared);
}

// Arcsine of a ratio that can only leave −1..1 by rounding; NaN stays NaN.
inline double boundedAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }

// Direction of one share of a bearing load, asin(inPlane / magnitude). A share of magnitude 0 has no
// direction; 0 keeps the law of cosines exact for it.
inline double shareDirection(double inPlane, double magnitude) {
    if (magnitude == 0) return 0.0;
    return boundedAsin(inPlane / magnitude);
}

// Direction of a group of shares, asin(inPlane · (1 / magnitude)) with the reciprocal formed first. A group
// whose magnitudes sum to 0 has no direction (0 · ∞); 0 keeps the law of cosines exact.
inline double groupDirection(double inPlane, double reciprocal, double magnitude) {
    if (magnitude == 0) return 0.0;
    return boundedAsin(inPlane * reciprocal);
}

// Squared radial load of a bearing from the share m of a shaft's gear and the group sum M of the other
// shares, by the law of cosines at the two directions plus the shaft's angle constant.
inline double squaredTaperLoad(double share, double group, double groupDirection, double shareDirection,
                               double angle) {
    return (share * share + group * group) -
           ((2 * group) * share) * std::cos((groupDirection + shareDirection) + angle);
}

// A taper bearing's drag: a load map over the magnitudes of its lagged radial and axial loads, plus a drag map
// over viscosity and the bearing's speed in rpm.
struct TaperBearingDrag {
    RealReference speedRpm;
    RealReference radialLoadMagnitude;
    RealReference axialLoadMagnitude;
    RealReference load;
    RealReference loss;
    RealReference radialLoadLag;
    RealReference axialLoadLag;
    RealReference loadMapId;
    RealReference dragMapId;
};

inline void taperBearingDrag(const TaperBearingDrag& b, Reals r, double speedRpm, double viscosity) {
    r[b.speedRpm] = speedRpm;
    r[b.radialLoadMagnitude] = std::fabs(r[b.radialLoadLag]);
    r[b.axialLoadMagnitude] = std::fabs(r[b.axialLoadLag]);
    r[b.load] = lookup2D(r, b.loadMapId, r[b.radialLoadMagnitude], r[b.axialLoadMagnitude]);
    r[b.loss] = lookup2D(r, b.dragMapId, viscosity, r[b.speedRpm]) + r[b.load];
}

// lim(v, low, high): high above it, low below it, else v; NaN passes unchanged.
inline double limit(double v, double low, double high) {
    if (v > high) return high;
    if (low > v) return low;
    return v;
}

// v when it is not negative, else −v: the comparison picks the branch, so −0.0 stays −0.0 as the
// equations store it.
inline double magnitude(double v) { return v >= 0 ? v : -v; }

}  // namespace plant
