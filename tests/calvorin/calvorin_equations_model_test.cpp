// Calvorin's continuous equations at model level: the running clutch block and the clutch mode after it on the
// clutch's own inputs, the singular gearbox inertia, and a fault at the block's start point.
#include <float.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_equations.h"
#include "calvorin_model_instance.h"
#include "calvorin_variables.h"
#include "vek_block_solver.h"

namespace calvorin_test {
namespace {

struct ModeCase {
    const char* what;
    double limit;
    int32_t preMode;
    double w;
    bool blockRelations; // 126 .. 131 reached
    bool forwardSliding, backwardSliding; // 132, 133 reached
    int32_t mode;
};

// J1 = 0.01 on both inertias; the clutch's normal force from tauCapIn (no drag), L = 350 (tauCapIn / 350).
TEST(CalvorinEquationsModel, ClutchModeAfterTheBlock) {
    const ModeCase cases[] = {
        // Free before the event: the block's relations rest, the sliding relations decide from the speed.
        {"free before, w > 0", 10.0, 2, 1.0, false, true, false, 1},
        {"free before, w < 0", 10.0, 2, -1.0, false, true, true, -1},
        {"free before, w = 0", 10.0, 2, 0.0, false, true, true, 0},
        // Stuck before: the block's relations are reached; no start flag, so no sliding relation either.
        {"stuck", 10.0, 0, 0.0, true, false, false, 0},
        // No capacity: the clutch is free whatever it was.
        {"no capacity", 0.0, 0, 1.0, true, false, false, 2},
    };
    for (const ModeCase& c : cases) {
        Running m;
        ModelContext* sd = m.sd;
        calvorin::RealInputs(sd)[calvorin::kTauCapIn] = c.limit;
        calvorin::PreValues(sd)[calvorin::kClutchMode] = c.preMode;
        calvorin::PreValues(sd)[calvorin::kBackwardStart] = 0;
        calvorin::PreValues(sd)[calvorin::kForwardStart] = 0;
        calvorin::States(sd)[calvorin::kClutchRelativeSpeed] = c.w;
        for (int32_t k = 0; k <= positions::Distance(calvorin::kForwardStick, calvorin::kBackwardSliding); ++k)
            calvorin::RelationsActive(sd)[Member(calvorin::kForwardStick, k)] = 0;
        bool solved = false;
        m.Run([&](ModelContext* context) {
            calvorin::ClutchNormalForce(context);
            solved = calvorin::SolveRunningClutch(context);
            calvorin::ClutchModeAfterBlock(context);
        });
        ASSERT_TRUE(solved) << c.what;
        EXPECT_NEAR(calvorin::Reals(sd)[calvorin::var::clutchTorqueLimit], c.limit, 1e-12) << c.what;
        for (calvorin::Relation k : {calvorin::kForwardStick, calvorin::kBackwardStick})
            EXPECT_EQ(calvorin::RelationsActive(sd)[k], c.blockRelations ? 1 : 0)
                << c.what << " " << positions::Index(k);
        for (calvorin::Relation k : {calvorin::kForwardHeld, calvorin::kBackwardSlipEnd, calvorin::kBackwardHeld,
                                     calvorin::kForwardSlipEnd})
            EXPECT_EQ(calvorin::RelationsActive(sd)[k], 0) << c.what << " " << positions::Index(k);
        EXPECT_EQ(calvorin::RelationsActive(sd)[calvorin::kForwardSliding], c.forwardSliding ? 1 : 0) << c.what;
        EXPECT_EQ(calvorin::RelationsActive(sd)[calvorin::kBackwardSliding], c.backwardSliding ? 1 : 0) << c.what;
        EXPECT_EQ(calvorin::DiscreteInts(sd)[calvorin::kClutchMode], c.mode) << c.what;
        if (c.mode == 2) {
            EXPECT_EQ(calvorin::Integers(sd)[calvorin::ivar::clutchFree], 1) << c.what;
            EXPECT_NEAR(calvorin::Reals(sd)[calvorin::var::clutchTorque], 0.0, 1e-12) << c.what;
            EXPECT_NEAR(sd->blocks[kRunningClutchBlock].residual[1], 0.0, 1e-12) << c.what;
        }
    }
}

// The stuck clutch holds the spring torques: locked, its torque is the slip variable; a sliding one carries L.
TEST(CalvorinEquationsModel, RunningClutchTorques) {
    const struct {
        const char* what;
        int32_t preMode, backward, forward;
        double w, torque;
    } cases[] = {
        // Locked: der(w1) = der(w2) = (tOut + tIn) / (2 J1) = 150; torque = tOut - J1 150 = 0.5.
        {"stuck", 0, 0, 0, 0.0, 0.5},
        {"sliding forward", 1, 0, 0, 1.0, 10.0},
        {"sliding backward", -1, 0, 0, -1.0, -10.0},
    };
    for (const auto& c : cases) {
        Running m;
        ModelContext* sd = m.sd;
        sd->runtime.eventMode = 0;
        sd->zeroSignsTarget.raw = sd->zeroSignsPre;
        const auto v = calvorin::Reals(sd);
        v[calvorin::var::clutchTorqueLimit] = 10.0;
        v[calvorin::var::inputSpringTorque] = 1.0;
        v[calvorin::var::outputSpringTorque] = 2.0;
        calvorin::Integers(sd)[calvorin::ivar::clutchFree] = 0;
        calvorin::Integers(sd)[calvorin::ivar::clutchLocked] = c.preMode == 0 ? 1 : 0;
        calvorin::PreValues(sd)[calvorin::kClutchMode] = c.preMode;
        calvorin::DiscreteInts(sd)[calvorin::kBackwardStart] = c.backward;
        calvorin::DiscreteInts(sd)[calvorin::kForwardStart] = c.forward;
        calvorin::States(sd)[calvorin::kClutchRelativeSpeed] = c.w;
        bool solved = false;
        m.Run([&](ModelContext* context) { solved = calvorin::SolveRunningClutch(context); });
        ASSERT_TRUE(solved) << c.what;
        EXPECT_NEAR(v[calvorin::var::clutchTorque], c.torque, 1e-9) << c.what;
        // Newton's law on inertia1: J1 der(w1) = tau + tIn.
        EXPECT_NEAR(0.01 * calvorin::BlockValues(sd)[calvorin::kInertia1Acceleration], c.torque + 1.0, 1e-9) << c.what;
    }
}

// A later pass of the event iteration in which a forward slip vanished: stuck before the pass, the start flags
// and the lock still those of the sliding pass, the iterate the forward-sliding solution. With J1 = 0.01 on both
// inertias, spring torques 1 and 2 and L = 10 the relative acceleration is 100 (1 - 2 tau): sliding forward
// (tau = L) it is -1900 and sliding backward 2100, each against its direction; locked, tau = 0.5 within L.
TEST(CalvorinEquationsModel, TheClutchSticksBetweenItsTwoContradictorySlidingSolutions) {
    Running m;
    ModelContext* sd = m.sd;
    const auto v = calvorin::Reals(sd);
    sd->runtime.firstEventRound = 0;
    v[calvorin::var::clutchTorqueLimit] = 10.0;
    v[calvorin::var::inputSpringTorque] = 1.0;
    v[calvorin::var::outputSpringTorque] = 2.0;
    calvorin::Integers(sd)[calvorin::ivar::clutchFree] = 0;
    calvorin::Integers(sd)[calvorin::ivar::clutchLocked] = 0;
    for (calvorin::DiscreteInt k : {calvorin::kClutchMode, calvorin::kBackwardStart, calvorin::kForwardStart}) {
        calvorin::PreValues(sd)[k] = 0;
        calvorin::DiscreteInts(sd)[k] = 0;
    }
    calvorin::States(sd)[calvorin::kClutchRelativeSpeed] = 0.0;
    calvorin::BlockValues(sd)[calvorin::kClutchSlip] = -1900.0 + 10.0;
    calvorin::BlockValues(sd)[calvorin::kInertia1Acceleration] = (10.0 + 1.0) / 0.01;
    for (calvorin::Relation k : calvorin::kClutchBlockRelations) calvorin::RelationsActive(sd)[k] = 0;
    const int32_t unsettled = sd->blocks[kRunningClutchBlock].relationCounters[calvorin::kUnsettledSolves];
    bool solved = false;
    m.Run([&](ModelContext* context) {
        solved = calvorin::SolveRunningClutch(context);
        calvorin::ClutchModeAfterBlock(context);
    });
    ASSERT_TRUE(solved);
    EXPECT_EQ(sd->blocks[kRunningClutchBlock].relationCounters[calvorin::kUnsettledSolves], unsettled);
    EXPECT_EQ(calvorin::Integers(sd)[calvorin::ivar::clutchLocked], 1);
    EXPECT_NEAR(v[calvorin::var::clutchTorque], 0.5, 1e-9);
    EXPECT_EQ(calvorin::DiscreteInts(sd)[calvorin::kBackwardStart], 0);
    EXPECT_EQ(calvorin::DiscreteInts(sd)[calvorin::kForwardStart], 0);
    EXPECT_EQ(calvorin::DiscreteInts(sd)[calvorin::kClutchMode], 0);
}

// Start flags that change at every check after a solve: the block gives up after its 26 passes with the last
// iterate (here the solution of its linear residuals) and counts the unsettled solve.
TEST(CalvorinEquationsModel, UnsettledRelationsEndTheBlockAfterItsPassLimit) {
    static int32_t checks = 0;
    checks = 0;
    const calvorin::BlockEquations flipping = {
        kRunningClutchBlock,
        {calvorin::kInertia1Acceleration, calvorin::kClutchSlip},
        calvorin::kClutchBlockRelations,
        [](ModelContext* sd, BlockRecord* block, bool withJacobian) {
            const auto y = calvorin::BlockValues(sd);
            block->residual[0] = y[calvorin::kInertia1Acceleration] - 3.0;
            block->residual[1] = y[calvorin::kClutchSlip] - 4.0;
            if (withJacobian) {
                const double identity[4] = {1.0, 0.0, 0.0, 1.0};
                std::copy_n(identity, 4, block->jacobian);
            }
            if (block->state == VEK_BLOCK_EVENT_A || block->state == VEK_BLOCK_EVENT_B) {
                calvorin::DiscreteInts(sd)[calvorin::kForwardStart] ^= 1;
                ++checks;
            }
        },
    };
    Running m;
    ModelContext* sd = m.sd;
    const int32_t unsettled = sd->blocks[kRunningClutchBlock].relationCounters[calvorin::kUnsettledSolves];
    calvorin::BlockResult result = calvorin::BlockResult::kSolved;
    m.Run([&](ModelContext* context) { result = calvorin::SolveClutchBlock(context, flipping); });
    EXPECT_EQ(result, calvorin::BlockResult::kUnsettled);
    EXPECT_LE(checks, calvorin::kBlockPasses);
    EXPECT_EQ(sd->blocks[kRunningClutchBlock].relationCounters[calvorin::kUnsettledSolves], unsettled + 1);
    EXPECT_NEAR(calvorin::BlockValues(sd)[calvorin::kInertia1Acceleration], 3.0, 1e-9);
    EXPECT_NEAR(calvorin::BlockValues(sd)[calvorin::kClutchSlip], 4.0, 1e-9);
}

// A zero gearbox inertia: no assert while nothing drives it (the kept acceleration stands), an error assert
// that fails the evaluation once a torque does.
TEST(CalvorinEquationsModel, SingularGearboxInertia) {
    Running m;
    calvorin::States(m.sd)[calvorin::kInertiaFilterState] = 0.0;
    calvorin::Reals(m.sd)[calvorin::var::keptGearBoxInertiaAcceleration] = 7.0;
    ASSERT_EQ(m.Residuals(), 0);
    EXPECT_EQ(calvorin::Reals(m.sd)[calvorin::var::gearBoxInertiaAcceleration], 7.0);
    EXPECT_FALSE(m.RingHas("***Assert***"));
    calvorin::States(m.sd)[calvorin::kShaftKRelativeAngle] = 0.01;
    EXPECT_EQ(m.Residuals(), 1);
    EXPECT_TRUE(m.RingHas("***Assert***"));
    EXPECT_TRUE(m.RingHas("Singular inconsistent scalar system for der(gearBox1.ineartia.w) assert(_b__185==0.)"));
}

// An overflow in the block's evaluation at its start point ends the call with 1 and the trap's text.
TEST(CalvorinEquationsModel, AFaultAtTheBlocksStartFailsTheEvaluation) {
    Running m;
    calvorin::BlockValues(m.sd)[calvorin::kInertia1Acceleration] = DBL_MAX;
    calvorin::BlockValues(m.sd)[calvorin::kClutchSlip] = DBL_MAX;
    EXPECT_EQ(m.Residuals(), 1);
    EXPECT_TRUE(m.RingHas("***Overflow***"));
}

} // namespace
} // namespace calvorin_test
