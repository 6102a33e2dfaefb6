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

const std::set<int> kIterationVariables{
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
    for (int k = plant::kFirstAlgebraic; k <= plant::kLastAlgebraic; ++k)
        if (!kIterationVariables.contains(k)) p[k] = kSentinel;
    for (int k = 0; k < plant::kStateCount; ++k) p.der()[k] = kSentinel;
}

std::vector<int> changed(const std::vector<double>& before, const std::vector<double>& after) {
    std::vector<int> references;
    for (size_t k = 0; k < before.size(); ++k)
        if (bitsOf(before[k]) != bitsOf(after[k])) references.push_back(int(k));
    return references;
}

}  // namespace

TEST(RuveskEvaluation, ASuccessfulEvaluationWritesEveryEvaluatedValueAndDerivativeAndNoOther) {
    for (PlantVector p : {atRest(), driven()}) {
        fillEvaluated(p);
        const std::vector<double> before = p.reals;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        for (int k = plant::kFirstAlgebraic; k <= plant::kLastAlgebraic; ++k) {
            if (!kIterationVariables.contains(k)) {
                EXPECT_NE(p[k], kSentinel) << k;
            }
        }
        for (int k = plant::kFirstDerivative; k < plant::kEndOfDerivatives; ++k) EXPECT_NE(p[k], kSentinel) << k;
        for (int k : changed(before, p.reals)) {
            const bool evaluated = k >= plant::kFirstAlgebraic && k <= plant::kLastAlgebraic;
            EXPECT_TRUE(evaluated || (k >= plant::kFirstDerivative && k < plant::kEndOfDerivatives)) << k;
        }
    }
}

TEST(RuveskEvaluation, AFailedFirstLoopWritesOnlyWhatCameBeforeIt) {
    // The direction table of the first bearing read through ids that name no table: the factor is NaN.
    for (double id : {-0.9, 0.0, 215.5 + 1, kNaN, kInf, -kInf, 1e300, -1e300}) {
        PlantVector p = driven();
        fillEvaluated(p);
        p[plant::table_id::gear_Subsystem3BRG_RadialNeedleCombiTable1Ds2] = id;
        const std::vector<double> before = p.reals;
        p.evaluate();
        EXPECT_TRUE(p.failed()) << id;
        EXPECT_EQ(bitsOf(p[plant::kFirstDerivative]), 0x7FF8000000000000u) << id;
        for (int k : changed(before, p.reals)) {
            namespace gear = plant::var::gear;
            const bool allowed = k == gear::needleSpeed(plant::kGear3) || k == gear::needleSpeedRpm(plant::kGear3) ||
                                 k == gear::tangentialIterate(plant::kGear3) ||
                                 k == gear::radialIterate(plant::kGear3) ||
                                 k == gear::needleDirection(plant::kGear3) || k == plant::kFirstDerivative;
            EXPECT_TRUE(allowed) << id << " wrote " << k;
        }
        for (int k = plant::kFirstDerivative + 1; k < plant::kEndOfDerivatives; ++k) EXPECT_EQ(p[k], kSentinel) << k;
    }
}

TEST(RuveskEvaluation, ATableIdIsTruncatedTowardZero) {
    struct Case {
        int valueReference;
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
        EXPECT_EQ(changed(whole.reals, fraction.reals), std::vector<int>{c.valueReference}) << c.fraction;
    }
}

TEST(RuveskEvaluation, ANaNFromAnInvalidTableFailsTheNextLoopOrGuard) {
    struct Case {
        int valueReference;  // its lookup gives NaN
        int lastWritten;     // by the block before the failure
        int notWritten;      // by the block after it
        bool lagsWritten;    // derivatives of bearingLoadLag1 to bearingLoadLag4, by the upper taper pair's blocks
    };
    namespace id = plant::table_id;
    namespace gear = plant::var::gear;
    namespace taper1 = plant::var::bRG_Taper1;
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
        p[c.valueReference] = -0.9;
        p.evaluate();
        EXPECT_TRUE(p.failed()) << c.valueReference;
        EXPECT_NE(p[c.lastWritten], kSentinel) << c.valueReference;
        EXPECT_EQ(p[c.notWritten], kSentinel) << c.valueReference;
        for (int k = plant::kFirstDerivative + 1; k < plant::kEndOfDerivatives; ++k) {
            const bool lag = k >= plant::kFirstDerivative + plant::at(plant::var::bearingLoadLag1) &&
                             k <= plant::kFirstDerivative + plant::at(plant::var::bearingLoadLag4);
            EXPECT_EQ(p[k] != kSentinel, lag && c.lagsWritten) << c.valueReference << " " << k;
        }
    }
}

TEST(RuveskEvaluation, LiteralConstantsAreUsedAsWritten) {
    PlantVector p;
    p[plant::kOutputSideSpeed] = 1.0;
    p[plant::var::inputShaft1W] = 1.0;
    p[plant::var::inputShaft2W] = 1.0;
    p.evaluate();
    ASSERT_FALSE(p.failed());
    PlantVector q;
    q[plant::kOutputSideSpeed] = 1.0;
    q[plant::var::inputShaft2W] = 0.0;
    q.evaluate();
    EXPECT_EQ(q[plant::var::gear::needleSpeed(plant::kGear3)], 2.3846153846153846);
    EXPECT_EQ(q[plant::var::gear::needleSpeedRpm(plant::kGear3)],
              22.771399550071177);                                      // 9.54929658551372 · |needle speed|
    EXPECT_EQ(p[plant::var::bRG_Taper1::speedRpm], 22.77139955007118);  // the literal, one unit in the last place above
    EXPECT_EQ(p[plant::var::bRG_Taper2::speedRpm], 22.77139955007118);
    EXPECT_EQ(p[plant::var::bRG_Taper4::speedRpm], 39.470425886790046);
    EXPECT_EQ(p[plant::var::bRG_Taper3::speedRpm], 39.470425886790046);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower1)], 2.475743559207261);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower2)], 3.9320632999174143);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower4)], 8.030090310545628);
    EXPECT_EQ(p[plant::var::gear::stirringSpeedRpm(plant::kGearLower5)], 10.946754622418167);
    // Speeds of the lower needle bearings from 62/15 and the gear ratios as doubles.
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower1)], 4.133333333333334 - 0.25925925925925924);
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower2)], 4.133333333333334 - 0.4117647058823529);
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower4)], 4.133333333333334 - 0.8409090909090909);
    EXPECT_EQ(p[plant::var::gear::needleSpeed(plant::kGearLower5)], 4.133333333333334 - 1.146341463414634);
}

TEST(RuveskEvaluation, ReadsOnlyTheStageCopyAndWritesOnlyEvaluatedVariables) {
    // An integrator stage holds the value references from kFirstState up to the derivatives, and its own
    // derivatives.
    PlantVector p = driven();
    std::vector<double> stage(p.reals.begin() + plant::kFirstState, p.reals.begin() + plant::kFirstDerivative);
    std::vector<double> derivatives(plant::kStateCount, kSentinel);
    const std::vector<double> before = stage;
    plant::evaluatePlantEquations(stage.data(), derivatives.data());
    ASSERT_TRUE(std::isfinite(plant::failureSignal(derivatives.data())));
    for (int k = 0; k < plant::kFirstDerivative - 1; ++k) {
        const int reference = k + 1;
        if (reference < plant::kFirstAlgebraic || reference > plant::kLastAlgebraic) {
            EXPECT_EQ(bitsOf(stage[k]), bitsOf(before[k])) << reference;
        }
    }
    // The same results as on the instance's vector.
    p.evaluate();
    for (std::size_t k = 0; k < stage.size(); ++k) EXPECT_EQ(bitsOf(stage[k]), bitsOf(p.x()[k])) << k + plant::kFirstState;
    for (int k = 0; k < plant::kStateCount; ++k) EXPECT_EQ(bitsOf(derivatives[k]), bitsOf(p.der()[k])) << k;
}

TEST(RuveskEvaluation, InterleavedVectorsDoNotAffectEachOther) {
    PlantVector alone = driven();
    alone.evaluate();
    alone.evaluate();
    PlantVector first = driven();
    PlantVector other = atRest();
    first.evaluate();
    other.evaluate();
    first.evaluate();
    EXPECT_TRUE(changed(alone.reals, first.reals).empty());
}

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
            EXPECT_NEAR(p[loop.tangential], std::fabs(p[loop.tangentialForce]), 1e-7 * (1 + p[loop.tangential])) << k;
            EXPECT_NEAR(p[loop.radial], std::fabs(p[loop.radialForce]), 1e-7 * (1 + p[loop.radial])) << k;
        }
    }
}
