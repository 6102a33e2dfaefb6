// The friction clutch's torque limit, relations, start flags and lock (see calvorin_clutch.h).
#include "calvorin_clutch.h"

#include "calvorin_block_loop.h"
#include "calvorin_identity.h"
#include "calvorin_vectors.h"
#include "model_template.h"
#include "vek_builtins.h"
#include "vek_runtime_record.h"

namespace calvorin {

using positions::Member;

double ScalarEquation(ModelContext* sd, double a, double b, double fallback, int32_t index, const char* condition,
                      const char* message) {
    return vek_model::solveScalarEquation(
        a, b, fallback, [&] { ModelAssert(0, condition, message, &sd->runtime, 0, index, sd->time, kModelName); });
}

// Must run before ClutchRelations in an evaluation, because that function reads the torque limit
// and the free flag set here.
void ClutchNormalForce(ModelContext* sd) {
    const auto v = Reals(sd);
    // The selector counts from 1, so 1 becomes offset 0 in the drag group.
    v[var::dragTorqueSelected] = v[Member(var::dragGroupLosses, Integers(sd)[ivar::dragMapSelector] - 1)];
    v[var::clutchTorqueCommand] = RealMax(RealInputs(sd)[kTauCapIn], v[var::dragTorqueSelected]);
    // The limit scales linearly with the command: 50 against a capacity of 200 gives a share of
    // 0.25, hence a quarter of clutchMaxTorque.
    v[var::clutchCapacityShare] = v[var::clutchTorqueCommand] / v[var::maxTorqueCapacity];
    v[var::clutchTorqueLimit] = v[var::clutchMaxTorque] * v[var::clutchCapacityShare];
    EvaluateRelation(sd, v[var::clutchTorqueLimit], 0.0, kClutchFreeRelation);
    // A limit of exactly zero also counts as free.
    Integers(sd)[ivar::clutchFree] = Sign(sd, kClutchFreeRelation) <= 0 ? 1 : 0;
}

ClutchAction ClutchRelations(ModelContext* sd, BlockRecord* block, double sa, bool initial) {
    const auto d = DiscreteInts(sd);
    const auto pre = PreValues(sd);
    // Mode and start flags come from the pre values, so the flags written below cannot change
    // which relations this call evaluates.
    const int32_t pm = pre[kClutchMode], pb = pre[kBackwardStart], pf = pre[kForwardStart];
    const double limit = Reals(sd)[var::clutchTorqueLimit];
    const double w = States(sd)[kClutchRelativeSpeed];

    if (pm == kStuck) {
        EvaluateBlockRelation(sd, block, sa, -limit, kBackwardStick);
        EvaluateBlockRelation(sd, block, sa, limit, kForwardStick);
    } else {
        SkipRelation(sd, kBackwardStick);
        SkipRelation(sd, kForwardStick);
    }
    // Repeats the stick comparison under its own relation to keep a start already under way; it
    // needs the stick sign from just above.
    if (pm == kStuck && Sign(sd, kBackwardStick) >= 0 && pb)
        EvaluateBlockRelation(sd, block, sa, -limit, kBackwardHeld);
    else
        SkipRelation(sd, kBackwardHeld);
    if (pm == kStuck && Sign(sd, kForwardStick) <= 0 && pf)
        EvaluateBlockRelation(sd, block, sa, limit, kForwardHeld);
    else
        SkipRelation(sd, kForwardHeld);
    if (pm == kForward)
        EvaluateBlockRelation(sd, block, w, -kSpeedLimit, kForwardSlipEnd);
    else
        SkipRelation(sd, kForwardSlipEnd);
    if (pm == kBackward)
        EvaluateBlockRelation(sd, block, w, kSpeedLimit, kBackwardSlipEnd);
    else
        SkipRelation(sd, kBackwardSlipEnd);

    // Without a refresh, the flags and the lock keep their earlier values and the action is built
    // from those.
    if (BlockRefreshAllowed(sd, block)) {
        d[kBackwardStart] = (pm == kStuck && (Sign(sd, kBackwardStick) < 0 || (pb && Sign(sd, kBackwardHeld) < 0))) ||
                            (pm == kForward && Sign(sd, kForwardSlipEnd) < 0) || (initial && w < 0.0);
        d[kForwardStart] = (pm == kStuck && (Sign(sd, kForwardStick) > 0 || (pf && Sign(sd, kForwardHeld) > 0))) ||
                           (pm == kBackward && Sign(sd, kBackwardSlipEnd) > 0) || (initial && w > 0.0);
        // Needs both start flags already updated. A pre mode of kFree does not prevent locking by
        // itself; clutchFree does.
        Integers(sd)[ivar::clutchLocked] = !(Integers(sd)[ivar::clutchFree] || pm == kForward || d[kForwardStart] ||
                                            pm == kBackward || d[kBackwardStart]);
    }
    ClutchAction action;
    action.locked = Integers(sd)[ivar::clutchLocked] != 0;
    action.free = Integers(sd)[ivar::clutchFree] != 0;
    // A forward start wins over everything, and a backward start overrides forward sliding. A
    // stuck clutch with no start also yields -1, so read the direction only when it slides.
    action.direction = d[kForwardStart] ? 1.0 : (!d[kBackwardStart] && pm == kForward ? 1.0 : -1.0);
    return action;
}

} // namespace calvorin
