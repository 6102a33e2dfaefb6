// The friction clutch between the starting device's two inertias, as both clutch blocks and the continuous
// equations see it: its torque limit, its relations inside a block, its start flags and lock, and the unit
// constants that the equations share.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <array>

#include "calvorin_variables.h"
#include "unit_factors.h"
#include "vek_block_record.h"
#include "vek_solver_instance.h"

namespace calvorin {

inline constexpr double kRpmPerRadPerSecond = units::kRpmPerRadPerSecondByDoublePi;
inline constexpr double kViscosityScale = 1e6;   // nuIn in m^2/s to the maps' mm^2/s
inline constexpr double kPressureScale = 0.001;  // P1In to the maps' second axis
inline constexpr double kRatioGuard = 1e-10;
inline constexpr double kRatioRounding = 1.000000000000001;
inline constexpr double kEnergyScale = -1e-6;    // clutch power in W to the energy state's MJ per second

// |value| as the equations form it: a NaN compares as negative and keeps its NaN.
inline double Magnitude(double value) { return value * (value >= 0.0 ? 1.0 : -1.0); }

// The clutch's relations inside a block, in the order they are evaluated and tracked.
inline constexpr std::array<Relation, 6> kClutchBlockRelations = {kBackwardStick, kForwardStick,  kBackwardHeld,
                                                                  kForwardHeld,   kForwardSlipEnd, kBackwardSlipEnd};
// Clutch modes.
inline constexpr int32_t kStuck = 0, kForward = 1, kBackward = -1, kFree = 2;
// Slip speeds beyond which a sliding clutch ends sliding (never reached in practice).
inline constexpr double kSpeedLimit = 1e10;

// Clamped to lo .. hi in 64 bits, so that extreme inputs cannot wrap.
inline int32_t Clamped(int64_t value, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, lo), hi));
}

// Asserts of the singular scalar equations: the initial ones of the filters in steady state and of the two
// inertias, then the running ones of the two inertias.
inline constexpr int32_t kGearFilterStartAssert = 232, kInertiaFilterStartAssert = 233,
                         kGearBoxInertiaStartAssert = 234, kStrevonInertiaStartAssert = 235,
                         kGearBoxInertiaAssert = 236, kStrevonInertiaAssert = 237;

// A scalar equation a * x = b: b / a; a zero a with a non-zero b fails the assert. The fallback otherwise.
double ScalarEquation(ModelContext* sd, double a, double b, double fallback, int32_t index, const char* condition,
                      const char* message);

// The clutch torque limit from the selected drag torque and tauCapIn, its relation and whether the clutch is free.
void ClutchNormalForce(ModelContext* sd);

// How the clutch acts at this block evaluation.
struct ClutchAction {
    bool locked;
    bool free;
    double direction; // of sliding: 1 forward, -1 backward
};

// The clutch's relations at the slip sa, and under the block's refresh condition its start flags and lock.
// initial: the start speeds decide a start.
ClutchAction ClutchRelations(ModelContext* sd, BlockRecord* block, double sa, bool initial);

} // namespace calvorin
