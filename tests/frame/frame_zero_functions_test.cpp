// Zero functions of relations with hysteresis, and the discrete-change test of the event iteration.
#include <vector>

#include <gtest/gtest.h>

#include "vek_simulation_settings.h"
#include "vek_solver_instance.h"
#include "vek_zero_functions.h"

namespace {

// A model context with n zero functions and some discrete values, backed by vectors.
struct ZeroContext {
    explicit ZeroContext(int32_t n, int32_t kind = 2) : sd{} {
        SimulationSettingsDefaults(&settings);
        sd.settings = &settings;
        sd.size.zeroFunctions = n;
        values.assign(n, 0.0), saved.assign(n, 0.0), epsilon.assign(n, 0.0), left.assign(n, 0.0), right.assign(n, 0.0);
        signs.assign(n, 0), pre.assign(n, 0), kinds.assign(n, kind), counts.assign(n, 0);
        active.assign(n, 0), evaluated.assign(n, 0);
        sd.zeroValues.raw = values.data();
        sd.zeroValuesSaved = saved.data();
        sd.hysteresisEpsilon = epsilon.data();
        sd.relationLeft = left.data();
        sd.relationRight = right.data();
        sd.zeroSigns = signs.data();
        sd.zeroSignsTarget.raw = signs.data();
        sd.zeroSignsPre = pre.data();
        sd.relationKinds = kinds.data();
        sd.crossingCounts = counts.data();
        sd.zeroActive.raw = active.data();
        sd.zeroEvaluated.raw = evaluated.data();
        sd.size.discreteReals = 1;
        sd.discreteReals = &real;
        sd.discreteRealsPre = &realPre;
    }
    // The relation a > b as model code evaluates it.
    bool Relation(double a, double b, int32_t i = 0) {
        SetZeroFunction(a, b, i, &sd);
        evaluated[i] = active[i] = 1;
        return sd.zeroSignsTarget.raw[i] > 0;
    }

    ModelContext sd;
    SimulationSettings settings{};
    std::vector<double> values, saved, epsilon, left, right;
    std::vector<int32_t> signs, pre, kinds, counts;
    std::vector<uint8_t> active, evaluated;
    double real = 0.0, realPre = 0.0;
};

TEST(ZeroFunctions, RelationKindsFromTheModelTable) {
    const struct {
        int32_t code, eventFlag, kind;
    } cases[] = {{0, 1, -2}, {1, 1, -1}, {2, 1, 2}, {3, 1, 1}, {4, 1, 0}, {5, 1, 0}, {9, 1, 0}, {2, 0, 3}};
    for (const auto& c : cases) {
        const ZeroFunctionInfo info{"", 0, 0, "", c.code, c.eventFlag};
        EXPECT_EQ(RelationKindOf(&info), c.kind) << c.code << " " << c.eventFlag;
    }
}

TEST(ZeroFunctions, SignOfAZeroValueFollowsTheKind) {
    const struct {
        int32_t kind, sign;
    } cases[] = {{1, 1}, {-2, 1}, {2, -1}, {-1, -1}, {0, 0}, {3, 0}};
    for (const auto& c : cases) {
        ZeroContext z(1, c.kind);
        EXPECT_EQ(ZeroSign(&z.sd, 0), c.sign) << c.kind;
        z.pre[0] = 1;
        z.epsilon[0] = 1e-10; // a value of exactly 0 with an offset keeps the pre sign
        EXPECT_EQ(ZeroSign(&z.sd, 0), 1) << c.kind;
    }
}

TEST(ZeroFunctions, HysteresisOffsetByKindScaleAndCrossings) {
    ZeroContext z(1, 2);
    z.sd.hysteresisActive = 1;
    z.pre[0] = 1;
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 1e-10);
    z.pre[0] = 0; // kinds -1 and 2 need a positive pre sign for +1
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], -1e-10);
    z.kinds[0] = 1; // kinds -2 and 1 take a zero pre sign as +1
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 1e-10);
    z.left[0] = -40.0;
    z.right[0] = 3.0;
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 1e-10 * 40.0);
    z.counts[0] = 7; // two crossings beyond the threshold 5, adapted only in event mode
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 1e-10 * 40.0);
    z.sd.runtime.eventMode = 1;
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 1e-10 * 10.0 * 10.0 * 40.0);
    z.kinds[0] = 3;
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 0.0);
    z.settings.hysteresis = 0;
    z.kinds[0] = 2;
    HysteresisEpsilon(&z.sd, 0);
    EXPECT_EQ(z.epsilon[0], 0.0);
}

TEST(ZeroFunctions, ChatterWithinEpsilonMakesNoEventOnceHysteresisIsActive) {
    ZeroContext z(1, 2);
    z.sd.hysteresisActive = 1;
    EXPECT_TRUE(z.Relation(0.5 + 1e-9, 0.5)); // a > b: sign +1, offset +1e-10 from now on
    SyncZeroSigns(&z.sd);
    UpdateHysteresis(&z.sd);
    for (double d : {-5e-11, 3e-11, -9e-11, 1e-11, -2e-11}) {
        z.Relation(0.5 + d, 0.5);
        EXPECT_EQ(ZeroCrossingsChanged(&z.sd), 0) << d;
    }
    z.Relation(0.5 - 2e-10, 0.5); // beyond the offset
    EXPECT_EQ(ZeroCrossingsChanged(&z.sd), 1);
    EXPECT_EQ(z.counts[0], 1);
    // Without hysteresis the relation switches exactly at a = b.
    ZeroContext exact(1, 2);
    exact.settings.hysteresis = 0;
    exact.sd.hysteresisActive = 1;
    exact.Relation(0.5 + 1e-9, 0.5);
    SyncZeroSigns(&exact.sd);
    exact.Relation(0.5 - 1e-15, 0.5);
    EXPECT_EQ(ZeroCrossingsChanged(&exact.sd), 1);
}

TEST(ZeroFunctions, DiscreteRealsChangeBeyondTheMixedTolerance) {
    ZeroContext z(0);
    z.realPre = 1.0;
    z.real = 1.0 + 1e-6;
    EXPECT_EQ(DiscreteChanged(&z.sd, 1e-5, 1e-5), 0);
    z.real = 1.0 + 1e-4;
    EXPECT_EQ(DiscreteChanged(&z.sd, 1e-5, 1e-5), 1);
    EXPECT_EQ(DiscreteChanged(nullptr, 1e-5, 1e-5), 0);
}

} // namespace
