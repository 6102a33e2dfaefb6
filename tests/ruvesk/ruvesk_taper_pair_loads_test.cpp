// Loads of the tapered bearing pair bRG_Taper6/bRG_Taper5 on the kernel: the worked examples, the exact case
// values of the load rule, a second computation of the formulas, and the step that feeds the outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model_hooks.h"
#include "taper_pair_reference.h"
#include "tapered_bearing_loads.h"

using plant::outputs::MeshForces;
using plant::outputs::TaperPairLoads;

namespace {


TaperPairLoads loadsOf(const double f[6], double u) {
    return plant::outputs::taperPairLoads(MeshForces{f[0], f[1], f[2], f[3], f[4], f[5]}, u);
}

void expectSameBits(const TaperPairLoads& a, const TaperPairLoads& b, const char* what) {
    EXPECT_EQ(a.fr6, b.fr6) << what;
    EXPECT_EQ(a.fa6, b.fa6) << what;
    EXPECT_EQ(a.fr5, b.fr5) << what;
    EXPECT_EQ(a.fa5, b.fa5) << what;
}

constexpr double kInduced = 0.3526093088857546;
constexpr double kPreload = 19568.3591;
constexpr double kPreloadPerInput = 52.914;
double preloaded(double load, double u) { return (load - kPreloadPerInput * u) + kPreload; }

// A vector with the mesh forces and the preload input where the step reads them, table ids as assigned.
// The table-id real of bRG_Taper6's load map.
constexpr RealReference kTaper6LoadMapId = plant::outputs::table_id::kTaper6LoadMap;
struct LoadVector {
    std::vector<double> values = std::vector<double>(plant::kRealCount, 0.0);
    RealVector reals{values.data()};
    LoadVector(const double f[6], double u) {
        using namespace plant::var;
        reals[gear_wLoss9::tangentialForce] = f[0], reals[gear_wLoss9::radialForce] = f[1];
        reals[gear_wLoss9::axialForce] = f[2];
        reals[gear_wLoss10::tangentialForce] = f[3], reals[gear_wLoss10::radialForce] = f[4];
        reals[gear_wLoss10::axialForce] = f[5];
        reals[preloadInput] = u;
        reals[kTaper6LoadMapId] = 29.0;
    }
    plant::outputs::OutputScratch step() {
        plant::outputs::OutputScratch work;
        work.fill(-1234.5);
        plant::outputs::taperBearingLoadStep(plant::Reals{&reals[plant::kFirstState]}, work);
        return work;
    }
};

}  // namespace

TEST(RuveskTaperPairLoads, WorkedExamples) {
    struct Case {
        double f[6];
        double fr6, fa6, fr5, fa5;
    };
    const Case cases[] = {
        {{2359, 1098, 1066, 4045, 2015, 1847}, 2380.6189, 16174.6675, 5231.1318, 19087.6675},
        {{2359, 1098, -1066, 4045, 2015, -1847}, 3787.9941, 19509.4390, 3576.7630, 16596.4390},
    };
    for (const Case& c : cases) {
        const TaperPairLoads l = loadsOf(c.f, 80.0);
        EXPECT_NEAR(l.fr6, c.fr6, 5e-5);
        EXPECT_NEAR(l.fa6, c.fa6, 5e-5);
        EXPECT_NEAR(l.fr5, c.fr5, 5e-5);
        EXPECT_NEAR(l.fa5, c.fa5, 5e-5);
        expectSameBits(l, taper_reference::loads(c.f, 80.0), "worked example");
    }
}

TEST(RuveskTaperPairLoads, AgreeBitForBitWithASecondComputation) {
    const double forceSets[][6] = {
        {2359, 1098, 1066, 4045, 2015, 1847}, {12.5, -3.25, 0.0, 7000, 2900, -2400}, {0.001, 0.001, 0.001, 0.001, 0.001, 0.001},
        {-500, 20000, 3.5, 800, -100, 7.25},  {9000, 0, -9000, 9000, 0, 9000},     {1, 2, 3, 4, 5, 6},
        {3e4, 1.2e4, -1.1e4, 2.5e4, -9e3, 1e4}};
    for (const auto& f : forceSets)
        for (double u : {0.0, 1.0, 80.0, 369.8, 500.0, -250.0}) expectSameBits(loadsOf(f, u), taper_reference::loads(f, u), "set");
}

// Once every switch is saturated (|K| >= 20, |D| >= 30, |A ± k·D| >= 20) the axial loads are exactly the
// case values of the load rule.
TEST(RuveskTaperPairLoads, SaturatedSwitchesGiveExactlyTheCaseValues) {
    enum class Rule { PushTowards5, PushTowards6, Induced5Wins, Induced6Wins };
    struct Case {
        double f[6];
        Rule rule;
    };
    const Case cases[] = {
        {{2359, 1098, 1066, 4045, 2015, 1847}, Rule::PushTowards5},    // K > 0 above k·|D|
        {{2359, 1098, -1066, 4045, 2015, -1847}, Rule::PushTowards6},  // K < 0 above k·|D| in size
        {{2359, 1098, 10, 4045, 2015, 15}, Rule::Induced5Wins},        // K > 0, k·(Fr5 − Fr6) above A
        {{2359, 1098, -3000, 4045, 200, 2970}, Rule::Induced6Wins},    // K < 0, k·(Fr6 − Fr5) above A
    };
    const double u = 80.0;
    for (const Case& c : cases) {
        const TaperPairLoads l = loadsOf(c.f, u);
        const double net = c.f[2] + c.f[5];
        const double a = std::fabs(net), d = l.fr6 - l.fr5;
        ASSERT_GE(a, 20.0);
        ASSERT_GE(std::fabs(d), 30.0);
        ASSERT_GE(std::fabs(a + kInduced * d), 20.0);
        ASSERT_GE(std::fabs(-a + kInduced * d), 20.0);
        switch (c.rule) {
            case Rule::PushTowards5:
                ASSERT_TRUE(net > 0 && a > kInduced * std::fabs(d));
                EXPECT_EQ(l.fa6, preloaded(kInduced * l.fr6, u));
                EXPECT_EQ(l.fa5, preloaded(a + kInduced * l.fr6, u));
                break;
            case Rule::PushTowards6:
                ASSERT_TRUE(net < 0 && a > kInduced * std::fabs(d));
                EXPECT_EQ(l.fa6, preloaded(a + kInduced * l.fr5, u));
                EXPECT_EQ(l.fa5, preloaded(kInduced * l.fr5, u));
                break;
            case Rule::Induced5Wins:
                ASSERT_TRUE(net > 0 && l.fr5 > l.fr6 && kInduced * -d > a);
                EXPECT_EQ(l.fa6, preloaded(kInduced * l.fr5 - a, u));
                EXPECT_EQ(l.fa5, preloaded(kInduced * l.fr5, u));
                break;
            case Rule::Induced6Wins:
                ASSERT_TRUE(net < 0 && l.fr6 > l.fr5 && kInduced * d > a);
                EXPECT_EQ(l.fa6, preloaded(kInduced * l.fr6, u));
                EXPECT_EQ(l.fa5, preloaded(kInduced * l.fr6 - a, u));
                break;
        }
    }
}

TEST(RuveskTaperPairLoads, NetAxialForceZeroTakesTheMeanOfBothBranches) {
    // Fa9 + Fa10 = 0: σ = 0, A = 0, each axial load the mean of its two bracketed branches.
    const double f[6] = {2359, 1098, 700, 4045, 2015, -700};
    const TaperPairLoads l = loadsOf(f, 1.0);
    const double d = l.fr6 - l.fr5;
    const double tau = std::tanh(0.7052186177715092 * d), h = std::tanh(kInduced * d);
    const double w1 = 0.25 * (tau + 1) * (h + 1), w2 = 0.25 * (1 - tau) * (1 - h);
    const double p6 = preloaded(kInduced * l.fr6, 1.0), p5 = preloaded(kInduced * l.fr5, 1.0);
    EXPECT_NEAR(l.fa6, 0.5 * ((1 - w1) * p5 + w1 * p6) + 0.5 * ((1 - w2) * p6 + w2 * p5), 1e-9);
    EXPECT_NEAR(l.fa5, 0.5 * ((1 - w1) * p5 + w1 * p6) + 0.5 * ((1 - w2) * p6 + w2 * p5), 1e-9);
}

// Above an input of 369.8 the preload is negative; the step hands on the size of a negative axial load.
TEST(RuveskTaperPairLoads, ANegativeAxialLoadIsHandedOnAsItsSize) {
    const double f[6] = {2359, 1098, 1066, 4045, 2015, 1847};
    for (double u : {600.0, 1000.0}) {
        const TaperPairLoads l = loadsOf(f, u);
        LoadVector v(f, u);
        const auto work = v.step();
        ASSERT_LT(l.fa5, 0.0) << u;
        ASSERT_LT(l.fa6, 0.0) << u;
        EXPECT_EQ(work.taper5AxialMagnitude, -l.fa5) << u;
        EXPECT_EQ(work.taper5RadialMagnitude, l.fr5) << u;
        EXPECT_GT(work.taper6LoadTerm, 0.0) << "looked up at the size of the axial load, " << u;
    }
}

// Table 29 depends on the axial load alone: about 7.3715e-5 per unit up to 30000, then 2.21145742.
TEST(RuveskTaperPairLoads, TheStepLooksUpBearing6AtItsLoadSizes) {
    const double example[6] = {2359, 1098, 1066, 4045, 2015, 1847};
    LoadVector v(example, 80.0);
    auto work = v.step();
    EXPECT_NEAR(work.taper6LoadTerm, 1.19232, 5e-6);
    EXPECT_NEAR(work.taper5RadialMagnitude, 5231.1318, 5e-5);
    EXPECT_NEAR(work.taper5AxialMagnitude, 19087.6675, 5e-5);

    // Axial loads of 30000 and more, whatever the radial load.
    for (double u : {-200.0, -1000.0}) {
        LoadVector big(example, u);
        EXPECT_NEAR(big.step().taper6LoadTerm, 2.21145742, 1e-10) << u;  // extrapolated from two equal values, rounding
    }
    // All forces 0 with the preload cancelled: every load is 0, and so is the lookup.
    const double none[6] = {0, 0, 0, 0, 0, 0};
    const double cancelling = kPreload / kPreloadPerInput;
    ASSERT_EQ(kPreloadPerInput * cancelling, kPreload);
    LoadVector zero(none, cancelling);
    work = zero.step();
    EXPECT_EQ(work.taper6LoadTerm, 0.0);
    EXPECT_EQ(work.taper5RadialMagnitude, 0.0);
    EXPECT_EQ(work.taper5AxialMagnitude, 0.0);

    // An identifier that selects no table gives NaN; the loads of bearing 5 are unaffected.
    LoadVector noTable(example, 80.0);
    noTable.reals[kTaper6LoadMapId] = 216.0;
    work = noTable.step();
    EXPECT_TRUE(std::isnan(work.taper6LoadTerm));
    EXPECT_NEAR(work.taper5RadialMagnitude, 5231.1318, 5e-5);
}

// A share with no in-plane force and no tangential force has size 0: its direction is taken as 0 instead of
// 0/0, which leaves the resultant exact (the share adds nothing). A quotient that rounds beyond ±1 is held
// at ±1 instead of making the loads NaN.
TEST(RuveskTaperPairLoads, AShareOfSizeZeroOrARoundedQuotientGivesFiniteLoads) {
    const double gear10Idle[6] = {2359, 1098, 1066, 0, 0, 0};
    const TaperPairLoads l = loadsOf(gear10Idle, 80.0);
    for (double v : {l.fr6, l.fa6, l.fr5, l.fa5}) EXPECT_TRUE(std::isfinite(v));
    const double p9 = -0.80829 * 1066 + 0.373351 * 1098;
    EXPECT_NEAR(l.fr6, std::sqrt(p9 * p9 + 0.139390969201 * 2359 * 2359), 1e-9);
    expectSameBits(l, taper_reference::loads(gear10Idle, 80.0), "gear 10 idle");

    // p = 0.373351e-160 squares into the subnormal range: sqrt(p·p) comes out below p.
    const double tiny[6] = {0, 1e-160, 0, 4045, 2015, 1847};
    const TaperPairLoads t = loadsOf(tiny, 80.0);
    for (double v : {t.fr6, t.fa6, t.fr5, t.fa5}) EXPECT_TRUE(std::isfinite(v));
    expectSameBits(t, taper_reference::loads(tiny, 80.0), "rounded quotient");

    // Undefined forces still pass through as NaN.
    const double undefined[6] = {std::nan(""), 1098, 1066, 4045, 2015, 1847};
    const TaperPairLoads n = loadsOf(undefined, 80.0);
    EXPECT_TRUE(std::isnan(n.fr6));
    EXPECT_TRUE(std::isnan(n.fa5));
}
