// Calvorin's initialization pieces at model level: the release of the table objects, the block-solving loop
// driven with a synthetic block (faults injected into its evaluations), the initial clutch system's cases and
// the clutch's friction mode.
#include <fenv.h>
#include <math.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_model_instance.h"
#include "calvorin_section.h"
#include "calvorin_variables.h"

namespace calvorin_test {
namespace {

using calvorin::BlockEquations;
using calvorin::BlockResult;

TEST(CalvorinInitializationModel, ReleaseClosesEveryObjectOnce) {
    Started m;
    ASSERT_EQ(m.Section(), 0);
    EXPECT_EQ(m.Handles(), calvorin::kExternalObjects);
    ASSERT_EQ(m.Section(), 0); // a re-run replaces the objects
    EXPECT_EQ(m.Handles(), calvorin::kExternalObjects);
    ASSERT_EQ(m.Release(), 0);
    EXPECT_EQ(m.Handles(), 0);
    // The release loops' counters end one past their ranges: 21 gears, 5 tables, 3 drag groups.
    using namespace calvorin::ivar;
    const std::pair<calvorin::IntVar, int32_t> counters[] = {
        {torqueLossReleaseGroup, 22}, {torqueLossReleaseTable, 6}, {speedLossReleaseGroup, 22},
        {speedLossReleaseTable, 6},   {pumpReleaseTable, 6},       {dragReleaseGroup, 4},
        {dragReleaseTable, 6}};
    for (const auto& [counter, value] : counters)
        EXPECT_EQ(calvorin::Integers(m.sd)[counter], value) << "integer " << positions::Index(counter);
    EXPECT_EQ(m.Release(), 0); // nothing left to close
}

// The caller's traps and rounding come back on both ways out of the section.
TEST(CalvorinInitializationModel, SectionRestoresTheFloatingPointEnvironment) {
    Started m;
    fesetround(FE_UPWARD);
    const int traps = fegetexcept();
    EXPECT_EQ(m.Table().initializationSection(m.sd), 0);
    EXPECT_EQ(fegetexcept(), traps);
    EXPECT_EQ(fegetround(), FE_UPWARD);
    calvorin::RealParams(m.sd)[calvorin::param::f_cut1] = 0.0; // the cut-off assert ends the section
    EXPECT_EQ(m.Table().initializationSection(m.sd), 1);
    EXPECT_EQ(fegetexcept(), traps);
    EXPECT_EQ(fegetround(), FE_UPWARD);
    fesetround(FE_TONEAREST);
    EXPECT_EQ(m.Release(), 0);
}

// A section that failed half-way leaves the earlier objects in their slots; the release closes them.
TEST(CalvorinInitializationModel, AFailedSectionLeavesItsObjectsToTheRelease) {
    Started m;
    // nGears1[6] below the file names' gear number: no lossTorque0.txt.
    calvorin::IntParams(m.sd)[positions::Member(calvorin::param::nGears1, 5)] = 0;
    calvorin::IntParams(m.sd)[calvorin::param::nGears1] = 0;
    EXPECT_EQ(m.Section(), 1);
    EXPECT_GT(m.Handles(), 0);
    EXPECT_LT(m.Handles(), calvorin::kExternalObjects);
    EXPECT_EQ(m.Release(), 0);
    EXPECT_EQ(m.Handles(), 0);
}

// Synthetic block: F = (y0 - 1, y1 - 2) with the identity Jacobian; a fault injected at one evaluation.
// A block of two independent equations y = (1, 2) on the clutch block's two positions.
constexpr calvorin::BlockValue kFirst = calvorin::kInertia2Acceleration, kSecond = calvorin::kClutchSlip;
struct Synthetic {
    static int& Evaluations() {
        static int n = 0;
        return n;
    }
    static int& FaultAt() {
        static int n = 0;
        return n;
    }
    static bool& OtherKind() {
        static bool other = false;
        return other;
    }
    static void Evaluate(ModelContext* sd, BlockRecord* block, bool withJacobian) {
        const int n = ++Evaluations();
        if (n == FaultAt()) {
            if (OtherKind()) throw std::logic_error("not a runtime fault");
            volatile double zero = 0.0;
            calvorin::Reals(sd)[calvorin::var::GearRatioOut] = 1.0 / zero;
        }
        const auto y = calvorin::BlockValues(sd);
        if (withJacobian) {
            block->jacobian[0] = 1.0;
            block->jacobian[1] = 0.0;
            block->jacobian[2] = 0.0;
            block->jacobian[3] = 1.0;
        }
        block->residual[0] = y[kFirst] - 1.0;
        block->residual[1] = y[kSecond] - 2.0;
    }
};

constexpr BlockEquations kSynthetic = {kInitialClutchBlock, {kFirst, kSecond}, calvorin::kClutchBlockRelations,
                                       Synthetic::Evaluate};

BlockResult SolveSynthetic(Started& m, int faultAt, bool otherKind = false) {
    Synthetic::Evaluations() = 0;
    Synthetic::FaultAt() = faultAt;
    Synthetic::OtherKind() = otherKind;
    calvorin::BlockValues(m.sd)[kFirst] = 0.0;
    calvorin::BlockValues(m.sd)[kSecond] = 0.0;
    BlockResult result = BlockResult::kFailed;
    m.Run([&](ModelContext* sd) { result = calvorin::SolveClutchBlock(sd, kSynthetic); });
    return result;
}

TEST(CalvorinInitializationModel, BlockLoopSolvesAndSurvivesALaterFault) {
    Started plain;
    EXPECT_EQ(SolveSynthetic(plain, 0), BlockResult::kSolved);
    EXPECT_NEAR(calvorin::BlockValues(plain.sd)[kFirst], 1.0, 1e-9);
    EXPECT_NEAR(calvorin::BlockValues(plain.sd)[kSecond], 2.0, 1e-9);

    Started faulty;
    EXPECT_EQ(SolveSynthetic(faulty, 2), BlockResult::kSolved);
    EXPECT_TRUE(faulty.RingHas("***Divide by zero***"));
    EXPECT_NEAR(calvorin::BlockValues(faulty.sd)[kFirst], 1.0, 1e-9);
    EXPECT_NEAR(calvorin::BlockValues(faulty.sd)[kSecond], 2.0, 1e-9);

    Started first;
    EXPECT_EQ(SolveSynthetic(first, 1), BlockResult::kFirstCallFailed);
}

TEST(CalvorinInitializationModel, BlockLoopLetsOtherExceptionsPass) {
    Started m;
    Synthetic::Evaluations() = 0;
    Synthetic::FaultAt() = 2;
    Synthetic::OtherKind() = true;
    EXPECT_THROW(calvorin::SolveClutchBlock(m.sd, kSynthetic), std::logic_error);
}

// The initial clutch system's cases, on the clutch's own inputs: normal force L = clutchTorqueLimit, the two spring
// torques, the pre mode and the clutch's relative speed.
struct ClutchCase {
    const char* what;
    double limit;
    int32_t free, preMode;
    double w, inputSpringTorque, outputSpringTorque;
    int32_t backward, forward, locked;
    double torque, relativeAcceleration;
};

TEST(CalvorinInitializationModel, InitialClutchCases) {
    // J1 = 0.01 on both inertias; residuals F0 = J1 (y1 - a) - (tau + tIn), F1 = -(tau + J1 y1 - tOut).
    const ClutchCase cases[] = {
        // Free: no torque, the relative acceleration is the slip variable: y1 = tOut / J1, y3 = tIn / J1.
        {"free", 0.0, 1, 3, 0.0, 1.0, 2.0, 0, 0, 0, 0.0, 200.0 - 100.0},
        // Stuck, at rest, |y2| <= L: locked, torque = y2 = tOut - J1 y1 with y1 = y3 = (tOut + tIn) / (2 J1).
        {"locked", 10.0, 0, 0, 0.0, 1.0, 2.0, 0, 0, 1, 2.0 - 0.01 * 150.0, 0.0},
        // A start speed difference alone sets the start flag: sliding with L in its direction.
        {"forward", 10.0, 0, 3, 1.0, 0.0, 0.0, 0, 1, 0, 10.0, -2000.0},
        {"backward", 10.0, 0, 3, -1.0, 0.0, 0.0, 1, 0, 0, -10.0, 2000.0},
    };
    for (const ClutchCase& c : cases) {
        Started m;
        ModelContext* sd = m.sd;
        const auto v = calvorin::Reals(sd);
        v[calvorin::var::inertia1J] = v[calvorin::var::inertia2J] = 0.01;
        v[calvorin::var::clutchTorqueLimit] = c.limit;
        v[calvorin::var::inputSpringTorque] = c.inputSpringTorque;
        v[calvorin::var::outputSpringTorque] = c.outputSpringTorque;
        calvorin::Integers(sd)[calvorin::ivar::clutchFree] = c.free;
        calvorin::PreValues(sd)[calvorin::kClutchMode] = c.preMode;
        calvorin::PreValues(sd)[calvorin::kBackwardStart] = 0;
        calvorin::PreValues(sd)[calvorin::kForwardStart] = 0;
        calvorin::States(sd)[calvorin::kClutchRelativeSpeed] = c.w;
        bool solved = false;
        m.Run([&](ModelContext* context) { solved = calvorin::SolveInitialClutch(context); });
        ASSERT_TRUE(solved) << c.what;
        EXPECT_EQ(calvorin::DiscreteInts(sd)[calvorin::kBackwardStart], c.backward) << c.what;
        EXPECT_EQ(calvorin::DiscreteInts(sd)[calvorin::kForwardStart], c.forward) << c.what;
        if (!c.free) {
            EXPECT_EQ(calvorin::Integers(sd)[calvorin::ivar::clutchLocked], c.locked) << c.what;
        }
        EXPECT_NEAR(v[calvorin::var::clutchTorque], c.torque, 1e-9) << c.what;
        EXPECT_NEAR(v[calvorin::var::clutchRelativeAcceleration], c.relativeAcceleration, 1e-6) << c.what;
    }
}

TEST(CalvorinInitializationModel, FrictionModeFollowsTheFlagsAndTheSpeed) {
    const struct {
        int32_t open, pre, backward, forward;
        double w;
        int32_t mode;
    } cases[] = {
        {1, 0, 1, 1, 5.0, 2},  {0, 0, 0, 0, 5.0, 0},   {0, 0, 0, 0, -5.0, 0}, {0, 2, 0, 0, 1.0, 1},
        {0, 2, 0, 0, -1.0, -1}, {0, 2, 0, 0, 0.0, 0},  {0, 1, 0, 0, -1.0, 0}, {0, 1, 0, 0, 1.0, 1},
        {0, -1, 0, 0, -1.0, -1}, {0, 0, 0, 1, 1.0, 1}, {0, 0, 1, 0, -1.0, -1},
    };
    Started m;
    for (const auto& c : cases) {
        calvorin::Integers(m.sd)[calvorin::ivar::clutchFree] = c.open;
        calvorin::PreValues(m.sd)[calvorin::kClutchMode] = c.pre;
        calvorin::DiscreteInts(m.sd)[calvorin::kBackwardStart] = c.backward;
        calvorin::DiscreteInts(m.sd)[calvorin::kForwardStart] = c.forward;
        calvorin::States(m.sd)[calvorin::kClutchRelativeSpeed] = c.w;
        EXPECT_EQ(calvorin::ClutchFrictionMode(m.sd), c.mode) << c.open << c.pre << c.backward << c.forward << c.w;
    }
}

} // namespace
} // namespace calvorin_test
