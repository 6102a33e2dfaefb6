// The evaluation frame of the plant on full variable vectors with the plant's catalogue: what an evaluation
// writes, the failure signal, table ids and the literal constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "plant_names.h"
#include "plant_vector.h"

using namespace ruvesk_test;

namespace {

// The two iterates of each of the eight mesh loops. An evaluation reads them as its starting point
// before writing them, so they must keep usable numbers while the other evaluated variables are
// overwritten with the sentinel. A new loop has to be entered here as well.
const std::set<RealReference> kIterationVariables{
    plant::var::gear::tangentialIterate(plant::kGear3),      plant::var::gear::radialIterate(plant::kGear3),
    plant::var::gear::tangentialIterate(plant::kGear6),      plant::var::gear::radialIterate(plant::kGear6),
    plant::var::gear::tangentialIterate(plant::kGear7),      plant::var::gear::radialIterate(plant::kGear7),
    plant::var::gear::tangentialIterate(plant::kGear8),      plant::var::gear::radialIterate(plant::kGear8),
    plant::var::gear::tangentialIterate(plant::kGearLower1), plant::var::gear::radialIterate(plant::kGearLower1),
    plant::var::gear::tangentialIterate(plant::kGearLower2), plant::var::gear::radialIterate(plant::kGearLower2),
    plant::var::gear::tangentialIterate(plant::kGearLower4), plant::var::gear::radialIterate(plant::kGearLower4),
    plant::var::gear::tangentialIterate(plant::kGearLower5), plant::var::gear::radialIterate(plant::kGearLower5)};

// Every evaluated variable at the sentinel except the iteration variables, which are read.
void fillEvaluated(PlantVector& p) {
    for (const RealReference k : fromTo(plant::kFirstAlgebraic, plant::kLastAlgebraic))
        if (!kIterationVariables.contains(k)) p[k] = kSentinel;
    for (const RealReference state : fromTo(plant::kFirstState, plant::kLastState)) p.derivativeOf(state) = kSentinel;
}

// Compares bits, so a NaN that stays the same is not reported while a change from 0.0 to -0.0 is.
// The second vector must be at least as long as the first. A write that stores the same bits goes
// unnoticed, which is why the callers put sentinels in first.
std::vector<RealReference> changed(const std::vector<double>& before, const std::vector<double>& after) {
    std::vector<RealReference> references;
    for (size_t k = 0; k < before.size(); ++k)
        if (bitsOf(before[k]) != bitsOf(after[k])) references.push_back(realAt(k));
    return references;
}

}  // namespace

// Shows both directions at two operating points: no sentinel is left among the values an
// evaluation must produce, and nothing outside the algebraic and derivative ranges has changed.
TEST(RuveskEvaluation, ASuccessfulEvaluationWritesEveryEvaluatedValueAndDerivativeAndNoOther) {
    for (PlantVector p : {atRest(), driven()}) {
        fillEvaluated(p);
        // Taken after the sentinels are in place, so the differences found later stem from the
        // evaluation alone.
        const std::vector<double> before = p.reals;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        for (const RealReference k : fromTo(plant::kFirstAlgebraic, plant::kLastAlgebraic)) {
            if (!kIterationVariables.contains(k)) {
                EXPECT_NE(p[k], kSentinel) << k;
            }
        }
        for (const RealReference k : fromTo(plant::kFirstDerivative, plant::kLastDerivative)) EXPECT_NE(p[k], kSentinel) << k;
        for (const RealReference k : changed(before, p.reals)) {
            const bool evaluated = k >= plant::kFirstAlgebraic && k <= plant::kLastAlgebraic;
            EXPECT_TRUE(evaluated || (k >= plant::kFirstDerivative && k <= plant::kLastDerivative)) << k;
        }
    }
}

TEST(RuveskEvaluation, AFailedFirstLoopWritesOnlyWhatCameBeforeIt) {
    // The direction table of the first bearing read through ids that name no table: the factor is NaN.
    for (double id : {-0.9, 0.0, 215.5 + 1, kNaN, kInf, -kInf, 1e300, -1e300}) {
        PlantVector p = driven();
        fillEvaluated(p);
        p[plant::table_id::gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2] = id;
        // The snapshot already holds the changed id, so the id does not show up among the writes
        // of the evaluation.
        const std::vector<double> before = p.reals;
        p.evaluate();
        EXPECT_TRUE(p.failed()) << id;
        // The failure signal is a quiet NaN in the first derivative. It is compared by bits
        // because a NaN equals nothing, not even itself.
        EXPECT_EQ(bitsOf(p[plant::kFirstDerivative]), 0x7FF8000000000000u) << id;
        for (const RealReference k : changed(before, p.reals)) {
            namespace gear = plant::var::gear;
            // These are the speeds and the direction computed ahead of the loop, the loop's own
            // two iterates and the failure signal. Moving an equation in front of the first loop
            // means extending this list.
            const bool allowed = k == gear::needleSpeed(plant::kGear3) || k == gear::needleSpeedRpm(plant::kGear3) ||
                                 k == gear::tangentialIterate(plant::kGear3) ||
                                 k == gear::radialIterate(plant::kGear3) ||
                                 k == gear::needleDirection(plant::kGear3) || k == plant::kFirstDerivative;
            EXPECT_TRUE(allowed) << id << " wrote " << k;
        }
        // Starts one past the first derivative, which holds the failure signal. The others must
        // still be sentinels, since the evaluation stops before computing them.
        for (const RealReference k : fromTo(positions::Member(plant::kFirstDerivative, 1), plant::kLastDerivative))
            EXPECT_EQ(p[k], kSentinel) << k;
    }
}

// Evaluates the same point twice, once with the ids as they are and once with a fraction added to
// one of them, and expects the same table to be read. An id of 60.9 has to act as 60; rounding to
// nearest would select 61.
TEST(RuveskEvaluation, ATableIdIsTruncatedTowardZero) {
    struct Case {
        RealReference valueReference;
        double fraction;
    };
    // Load map, drag map and Kt of loops 1, 5 and 8; the taper drag of lowerTaperPairDrags.
    namespace id = plant::table_id;
    for (const Case c : {Case{id::gear_Subsystem3BRG_RadialNeedleCombiTable2D2, 60.9},
                         Case{id::gear_Subsystem_Lower1BRG_RadialNeedleCombiTable2D1, 80.5},
                         Case{id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Kt, 100.999},
                         Case{id::bRG_Taper3CombiTable2D1, 22.25}}) {
        PlantVector whole = driven();
        PlantVector fraction = driven();
        fraction[c.valueReference] = c.fraction;
        whole.evaluate();
        fraction.evaluate();
        ASSERT_FALSE(whole.failed());
        // The one difference allowed is the id that was altered. Every other value, derivatives
        // included, must agree bit for bit.
        EXPECT_EQ(changed(whole.reals, fraction.reals), std::vector<RealReference>{c.valueReference}) << c.fraction;
    }
}

// An invalid table does not stop the evaluation where it is read. The NaN travels through the
// equations until a loop or a guard meets it, so each case names one variable written before that
// point and one that comes after it.
TEST(RuveskEvaluation, ANaNFromAnInvalidTableFailsTheNextLoopOrGuard) {
    struct Case {
        RealReference valueReference;  // its lookup gives NaN
        RealReference lastWritten;     // by the block before the failure
        RealReference notWritten;      // by the block after it
        bool lagsWritten;    // derivatives of bearingLoadLag1 to bearingLoadLag4, by the upper taper pair's blocks
    };
    namespace id = plant::table_id;
    namespace gear = plant::var::gear;
    namespace taper1 = plant::var::bRG_Taper1;
    // The cases differ in how far the evaluation gets. The first one fails late, after the lag
    // derivatives have been written, and the other three fail before them.
    const Case cases[] = {
        // drag map of the sixth loop: it fails after meshOfLower1
        {id::gear_Subsystem_Lower2BRG_RadialNeedleCombiTable2D1, gear::meshTorque(plant::kGearLower1),
         gear::meshTorque(plant::kGearLower2), true},
        // direction table of the second loop
        {id::gear_Subsystem6BRG_RadialNeedleCombiTable1Ds2, taper1::shareSubsystem3, gear::meshTorque(plant::kGear6),
         false},
        // Ka of gear_Subsystem3: a NaN squared load of bRG_Taper1 fails at its guard
        {id::gear_Subsystem3Gear_wLossCombiTable1D_Ka, taper1::groupDirection, taper1::radialLoad, false},
        // Ka of gear_wLoss9: likewise
        {id::gear_wLoss9CombiTable1D_Ka, taper1::shareLoss9, taper1::radialLoad, false},
    };
    for (const Case& c : cases) {
        PlantVector p = driven();
        fillEvaluated(p);
        // Truncates to 0, which names no table, so the lookup yields NaN.
        p[c.valueReference] = -0.9;
        p.evaluate();
        EXPECT_TRUE(p.failed()) << c.valueReference;
        EXPECT_NE(p[c.lastWritten], kSentinel) << c.valueReference;
        EXPECT_EQ(p[c.notWritten], kSentinel) << c.valueReference;
        for (const RealReference k : fromTo(positions::Member(plant::kFirstDerivative, 1), plant::kLastDerivative)) {
            const bool lag = k >= plant::derivativeOf(plant::var::bearingLoadLag1) &&
                             k <= plant::derivativeOf(plant::var::bearingLoadLag4);
            // One comparison covers both directions: a derivative must be written if it belongs to
            // the four lags and the case got that far, and must still be the sentinel otherwise.
            // The loop leaves out the first derivative because it carries the failure signal.
            EXPECT_EQ(p[k] != kSentinel, lag && c.lagsWritten) << c.valueReference << " " << k;
        }
    }
}

// Uses inputs of 1 so that a speed comes out as little more than a constant of the equations. The
// comparisons are exact, so a constant that is recomputed or rounded differently shows up in the
// last digit.
TEST(RuveskEvaluation, LiteralConstantsAreUsedAsWritten) {
    PlantVector p;
    p[plant::kOutputSideSpeed] = 1.0;
    p[plant::var::inputShaft1W] = 1.0;
    p[plant::var::inputShaft2W] = 1.0;
    p.evaluate();
    ASSERT_FALSE(p.failed());
    PlantVector q;
    q[plant::kOutputSideSpeed] = 1.0;
    // With this shaft at rest the needle speed is the contribution of the output side speed alone.
    q[plant::var::inputShaft2W] = 0.0;
    q.evaluate();
    EXPECT_EQ(q[plant::var::gear::needleSpeed(plant::kGear3)], 2.3846153846153846);
    EXPECT_EQ(q[plant::var::gear::needleSpeedRpm(plant::kGear3)],
              22.771399550071177);                                      // 9.54929658551372 · |needle speed|
    EXPECT_EQ(p[plant::var::bRG_Taper1::speedRpm], 22.77139955007118);  // the literal, one unit in the last place above
    EXPECT_EQ(p[plant::var::bRG_Taper2::speedRpm], 22.77139955007118);
    // About 9.54929658551372 * 62 / 15, the speed 62/15 converted to revolutions per minute.
    EXPECT_EQ(p[plant::var::bRG_Taper4::speedRpm], 39.470425886790046);
    EXPECT_EQ(p[plant::var::bRG_Taper3::speedRpm], 39.470425886790046);
    // Each stirring speed is the gear ratio times 9.54929658551372. For the first gear
    // 0.25925925925925924 gives 2.4757, and for the second 0.4117647058823529 gives 3.9321; the
    // same ratios are subtracted in the needle speeds below.
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower1)], 2.475743559207261);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower2)], 3.9320632999174143);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower4)], 8.030090310545628);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower5)], 10.946754622418167);
    // Speeds of the lower needle bearings from 62/15 and the gear ratios as doubles.
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower1)], 4.133333333333334 - 0.25925925925925924);
    // Written as a difference so that the test rounds in the same way as the equation does. A
    // decimal worked out beforehand could be off in the last place.
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower2)], 4.133333333333334 - 0.4117647058823529);
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower4)], 4.133333333333334 - 0.8409090909090909);
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower5)], 4.133333333333334 - 1.146341463414634);
}

TEST(RuveskEvaluation, ReadsOnlyTheStageCopyAndWritesOnlyEvaluatedVariables) {
    // An integrator stage holds the value references from kFirstState up to the derivatives, and its own
    // derivatives.
    PlantVector p = driven();
    // Copies the half-open range from the first state up to, but not including, the first
    // derivative. This relies on the value references in between lying next to each other in
    // memory.
    std::vector<double> stageValues(&p[plant::kFirstState], &p[plant::kFirstDerivative]);
    // The derivatives go into a separate block with one entry per state, indexed by the state and
    // not by the derivative's own reference.
    std::vector<double> derivativeValues(plant::kStateCount, kSentinel);
    const plant::Reals stage{stageValues.data()};
    const ModelVector derivatives{derivativeValues.data()};
    const std::vector<double> before = stageValues;
    // A view of the copy with the same indexing as the stage, so both can be read with one
    // reference in the comparison below.
    const ConstModelVector unchanged{before.data()};
    plant::evaluatePlantEquations(stage, derivatives);
    // The failure signal is NaN after a failed evaluation, so a finite value means that it ran to
    // its end.
    ASSERT_TRUE(std::isfinite(derivatives[kFailureSignal]));
    for (const RealReference r : fromTo(plant::kFirstState, plant::kLastParameter)) {
        // States, inputs and parameters share the stage with the evaluated variables and have to
        // come through unchanged.
        if (r < plant::kFirstAlgebraic || r > plant::kLastAlgebraic) {
            EXPECT_EQ(bitsOf(stage[r]), bitsOf(unchanged[r])) << r;
        }
    }
    // The same results as on the instance's vector.
    p.evaluate();
    for (const RealReference r : fromTo(plant::kFirstState, plant::kLastParameter))
        EXPECT_EQ(bitsOf(stage[r]), bitsOf(p[r])) << r;
    for (const RealReference state : fromTo(plant::kFirstState, plant::kLastState))
        EXPECT_EQ(bitsOf(derivatives[state]), bitsOf(p.derivativeOf(state))) << state;
}

// Evaluates another vector between two evaluations of the first and compares with a vector that
// was left alone.
TEST(RuveskEvaluation, InterleavedVectorsDoNotAffectEachOther) {
    PlantVector alone = driven();
    alone.evaluate();
    // The second evaluation is needed because the iterates move on with each one. Both vectors
    // must have been evaluated equally often to be comparable bit for bit.
    alone.evaluate();
    PlantVector first = driven();
    PlantVector other = atRest();
    first.evaluate();
    other.evaluate();
    first.evaluate();
    EXPECT_TRUE(changed(alone.reals, first.reals).empty());
}

// Evaluates each operating point twice. The first evaluation must iterate in every loop, and the
// second, starting from the iterates already found, must need two iterations at most.
TEST(RuveskEvaluation, TheLoopsConvergeFromTheStartValuesAndStayConverged) {
    for (PlantVector p : {atRest(), driven()}) {
        plant::LoopIterations iterations{};
        p.evaluate(&iterations);
        ASSERT_FALSE(p.failed());
        for (int n : iterations) EXPECT_GE(n, 1);
        // The next evaluation starts at the last iterate, one damped step beyond the accepted residual.
        p.evaluate(&iterations);
        for (int n : iterations) EXPECT_LE(n, 2);
        for (int k = 0; k < plant::kMeshLoopCount; ++k) {
            const plant::MeshLoop& loop = plant::kMeshLoops[k];
            // The tolerance is absolute near zero and relative for large values: 1e-7 for an
            // iterate of 0 and about 1e-4 for one of 1000. The forces are signed, so their
            // magnitude is compared.
            EXPECT_NEAR(p[loop.tangential], std::fabs(p[loop.tangentialForce]), 1e-7 * (1 + p[loop.tangential])) << k;
            EXPECT_NEAR(p[loop.radial], std::fabs(p[loop.radialForce]), 1e-7 * (1 + p[loop.radial])) << k;
        }
    }
}
