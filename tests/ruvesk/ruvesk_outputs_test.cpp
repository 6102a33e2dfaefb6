// The plant's output hook on full variable vectors with the shipped catalogue: what every call writes, the
// loss powers and shaft torques against a second computation, the direction factors and the table ids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "cosim_instance.h"
#include "model_hooks.h"
#include "output_blocks.h"
#include "plant_layout.h"
#include "plant_names.h"
#include "table_lookup.h"
#include "taper_pair_reference.h"
#include "value_references.h"

using plant::outputs::OutputScratch;

namespace {

// Checks the output hook computeOutputs and its blocks on complete variable vectors. Plant owns
// the vectors of one instance, operating fills them reproducibly from a seed, and compute runs the
// hook, which reads states and evaluated variables and writes the output range. The expected loss
// powers and torques come from a separate summation, in which termsOf does the table lookups
// shared by firstLossPower, outputSideTorque and engineSideTorque. Those helpers read the same
// vector as the hook, so inputs must be set before compute and left alone until the comparison.
// The last two tests call single blocks on a hand-filled OutputScratch.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRpm = 9.54929658551372;

// One instance's vectors at their start values, the table ids assigned by the initial event.
struct Plant {
    std::vector<double> reals = std::vector<double>(plant::kRealCount, 0.0);
    std::vector<std::int64_t> integers = std::vector<std::int64_t>(plant::kIntegerCount, 0);
    // The instance keeps raw pointers into the two vectors. Returning a Plant by value is fine,
    // since moving a vector keeps its buffer, but resizing one would leave the instance with stale
    // pointers. The unique_ptr also rules out copying a Plant.
    std::unique_ptr<CoSimInstance> instance = std::make_unique<CoSimInstance>();

    Plant() {
        // The instance must point at the vectors before setStartValues, which gets nothing but the
        // instance to work with.
        instance->reals = reals.data();
        instance->integers = integers.data();
        setStartValues(instance.get());
        // Runs after the start values are in place and assigns the table ids, without which the
        // table lookups of the outputs have nothing to select.
        handleDiscreteEvent(plant::kEventIterationPass, 0.0, x(), {&vector()[plant::kFirstPreValue]});
    }
    // Access by value reference goes through this view and not through reals[r], so the tests
    // assume nothing about how references map to positions in the buffer.
    RealVector vector() { return {reals.data()}; }
    ModelVector x() { return {&vector()[plant::kFirstState]}; }
    double& operator[](RealReference r) { return vector()[r]; }
    void compute() { computeOutputs((*this)[plant::kTime], x(), {&vector()[plant::kFirstDerivative]}); }
};

// A plant somewhere in its operating range: every state and evaluated variable drawn at random (the loss
// factors not below 0 when asked), speeds, viscosity, seal-ring state and mesh forces inside the tables.
Plant operating(unsigned seed, bool nonNegativeFactors = false) {
    // The same seed gives the same plant, which the tests that build two equal plants rely on. The
    // draws share one generator, so adding or reordering one changes the later values of every
    // seed.
    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    Plant p;
    // This blanket draw must come first; the lines below replace the entries that need another
    // range.
    for (const RealReference r : fromTo(plant::kFirstState, plant::kLastAlgebraic)) p[r] = uniform(nonNegativeFactors ? 0.0 : -2.0, 2.0);
    for (RealReference r : {plant::var::inputShaft1W, plant::var::inputShaft2W, plant::var::gear::needleSpeed(plant::kGear3),
                  plant::var::gear::needleSpeed(plant::kGear6), plant::var::gear::needleSpeed(plant::kGear7),
                  plant::var::gear::needleSpeed(plant::kGear8), plant::var::gear::needleSpeed(plant::kGearLower1),
                  plant::var::gear::needleSpeed(plant::kGearLower2), plant::var::gear::needleSpeed(plant::kGearLower4),
                  plant::var::gear::needleSpeed(plant::kGearLower5),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGear3),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGear6),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGear7),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGear8),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4),
                  plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)})
        p[r] = uniform(-300.0, 300.0);
    // termsOf multiplies this by 0.001 before the seal-ring lookup, so the table sees 0 to 2000.
    p[plant::var::sealRingInputLag] = uniform(0.0, 2e6);
    for (RealReference r : {plant::var::gear_wLoss9::tangentialForce, plant::var::gear_wLoss10::tangentialForce})
        p[r] = uniform(100.0, 6000.0);
    // Radial and axial forces may take either sign, unlike the tangential ones above.
    for (RealReference r : {plant::var::gear_wLoss9::radialForce, plant::var::gear_wLoss9::axialForce,
                  plant::var::gear_wLoss10::radialForce, plant::var::gear_wLoss10::axialForce})
        p[r] = uniform(-3000.0, 3000.0);
    p[plant::kOutputSideSpeedRate] = uniform(-100.0, 100.0);
    p[plant::kEngineSideSpeedRate] = uniform(-100.0, 100.0);
    p[plant::var::preloadInput] = uniform(0.0, 100.0);
    p[plant::kViscosity] = uniform(6.7e-6, 6.59e-5);
    // 300 rad/s is about 2865 rpm, well inside the oil-seal axis, which ends at 7001. Running past
    // that end is left to the block test.
    p[plant::kOutputSideSpeed] = uniform(-300.0, 300.0);
    p[plant::kEngineSideSpeed] = uniform(-300.0, 300.0);
    return p;
}

// Stricter than ==: it tells 0.0 from −0.0 and accepts two NaNs with the same bits.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- second computation of the outputs' sums, written from the components and their speeds ----
double mag(double v) { return std::fabs(v); }
double L1(int table, double u) { return tableLookup1D(table, 2, u, 0); }
double L2(int table, double u1, double u2) { return tableLookup2D(table, u1, u2, 0, 0); }

// The factor that opposes a rotation: +1 at or below −0.01, −1 at or above 0.01, linear in between.
double against(double u) { return u <= -0.01 ? 1.0 : u >= 0.01 ? -1.0 : -100.0 * u; }

// The sums are grouped by the direction factor they take in the shaft torques, one factor per
// field. The first loss power needs no direction and multiplies them by the size of the speed.
struct Terms {
    double shaft1Plain;    // stirringDF, oilSeal3, oilSeal2: direction from the speed itself
    double shaft1Tapers;   // bRG_Taper6 and bRG_Taper5, speed and load maps: direction from rpm
    double shaft2Plain;    // stirringIP1, oilSeal1, both seal rings, bRG_ThrustNeedle1
    double shaft2Needle;   // bRG_RadialNeedle1: direction from rpm
};

// Looks the losses up with literal table numbers, not with the id variables in the vector, so it
// fits only plants whose ids are as the initial event set them. Shaft 1 here is the output side
// and shaft 2 the engine side.
Terms termsOf(Plant& p) {
    const double nu = p[plant::kViscosity], rpm1 = mag(kRpm * p[plant::kOutputSideSpeed]),
                 rpm2 = mag(kRpm * p[plant::kEngineSideSpeed]);
    const double f[6] = {p[plant::var::gear_wLoss9::tangentialForce], p[plant::var::gear_wLoss9::radialForce],
                         p[plant::var::gear_wLoss9::axialForce],      p[plant::var::gear_wLoss10::tangentialForce],
                         p[plant::var::gear_wLoss10::radialForce],    p[plant::var::gear_wLoss10::axialForce]};
    const auto loads = taper_reference::loads(f, p[plant::var::preloadInput]);
    const double ring = 0.001 * p[plant::var::sealRingInputLag];
    Terms t{};
    // The two axes are not in the same order in every table: table 45 takes rpm first and
    // viscosity second, tables 28 and 26 the other way round. Both oil seals read table 2, hence
    // the repeated term.
    t.shaft1Plain = L2(45, rpm1, nu) + L1(2, rpm1) + L1(2, rpm1);
    t.shaft1Tapers = L2(28, nu, rpm1) + L2(29, mag(loads.fr6), mag(loads.fa6)) + L2(26, nu, rpm1) +
                     L2(27, mag(loads.fr5), mag(loads.fa5));
    // The two seal rings share table 3 and the same inputs. The thrust needle's load map is read
    // at the fixed point 1000, 1000, so that term is a constant.
    t.shaft2Plain = L2(46, rpm2, nu) + L1(2, rpm2) + L2(3, ring, rpm2) + L2(3, ring, rpm2) + L2(31, 1000, 1000) +
                    L2(30, nu, rpm2);
    t.shaft2Needle = L2(9, 1000, 1000) + L2(8, nu, rpm2);
    return t;
}

// Adds three kinds of power: loss torque times the size of a speed, the table terms of termsOf
// times their shaft speed, and lagged torques whose whole product with the speed is taken by size.
// A negative loss torque therefore lowers the first kind but not the last.
double firstLossPower(Plant& p) {
    const double w1 = p[plant::kOutputSideSpeed], w2 = p[plant::kEngineSideSpeed];
    const Terms t = termsOf(p);
    // Loss torque × speed of the meshes, lower-gear stirring and bearings.
    struct Loss {
        // The torque is a reference looked up in the summing loop, while the speed is already a
        // value, because some speeds are scaled or are differences of two shafts.
        RealReference torque;
        double speed;
    };
    namespace var = plant::var;
    namespace gear = plant::var::gear;
    // Needle bearings turn at their gear's relative speed, while stirring and the tapers use a
    // shaft speed times a gear ratio. The ratios are written as fractions: 7/27 is the 0.259259…
    // and 62/15 the 4.13333… that appear as literals elsewhere.
    const Loss losses[] = {{gear::needleLoss(plant::kGear3), p[gear::needleSpeed(plant::kGear3)]},
                           {gear::needleLoss(plant::kGear6), p[gear::needleSpeed(plant::kGear6)]},
                           {gear::needleLoss(plant::kGear7), p[gear::needleSpeed(plant::kGear7)]},
                           {gear::needleLoss(plant::kGear8), p[gear::needleSpeed(plant::kGear8)]},
                           {gear::needleLoss(plant::kGearLower1), p[gear::needleSpeed(plant::kGearLower1)]},
                           {gear::needleLoss(plant::kGearLower2), p[gear::needleSpeed(plant::kGearLower2)]},
                           {gear::needleLoss(plant::kGearLower4), p[gear::needleSpeed(plant::kGearLower4)]},
                           {gear::needleLoss(plant::kGearLower5), p[gear::needleSpeed(plant::kGearLower5)]},
                           {var::bRG_Angular2::loss, p[var::inputShaft2W]},
                           {gear::stirringDrag(plant::kGearLower1), 7.0 / 27 * p[var::inputShaft2W]},
                           {gear::stirringDrag(plant::kGearLower2), 7.0 / 17 * p[var::inputShaft1W]},
                           {gear::stirringDrag(plant::kGearLower4), 37.0 / 44 * p[var::inputShaft1W]},
                           {gear::stirringDrag(plant::kGearLower5), 47.0 / 41 * p[var::inputShaft2W]},
                           {var::bRG_Angular1::loss, p[var::inputShaft1W]},
                           {var::bRG_RadialNeedle6::loss, p[var::inputShaft1W]},
                           {var::bRG_RadialNeedle7::loss, p[var::inputShaft1W]},
                           {var::bRG_RadialNeedle8::loss, p[var::inputShaft1W] - p[var::inputShaft2W]},
                           {var::bRG_RadialNeedle9::loss, p[var::inputShaft1W] - p[var::inputShaft2W]},
                           {var::bRG_Taper3::loss, 62.0 / 15 * w1},
                           {var::bRG_Taper4::loss, 62.0 / 15 * w1},
                           {var::bRG_Taper1::loss, 31.0 / 13 * w1},
                           {var::bRG_Taper2::loss, 31.0 / 13 * w1}};
    double sum = 0;
    for (const Loss& l : losses) sum += p[l.torque] * mag(l.speed);
    sum += (t.shaft1Plain + t.shaft1Tapers) * mag(w1) + (t.shaft2Plain + t.shaft2Needle) * mag(w2);
    // Lagged torques whose power enters by size.
    struct Product {
        RealReference torque, speed;
    };
    // Mesh lags pair with the shaft that carries the gear, shaft 1 for gears 6, 8, lower 2 and
    // lower 4 and shaft 2 for the rest. Synchronizer lags pair with the speed difference of their
    // own gear.
    const Product products[] = {
        {var::gearMeshLossLag(plant::kGearLower1), var::inputShaft2W},
        {var::gearMeshLossLag(plant::kGear8), var::inputShaft1W},
        {var::gearMeshLossLag(plant::kGear7), var::inputShaft2W},
        {var::gearMeshLossLag(plant::kGear6), var::inputShaft1W},
        {var::gearMeshLossLag(plant::kGear3), var::inputShaft2W},
        {var::gearSynchronizerTorqueLag(plant::kGearLower5), gear::synchronizerSpeedDifference(plant::kGearLower5)},
        {var::gearSynchronizerTorqueLag(plant::kGearLower4), gear::synchronizerSpeedDifference(plant::kGearLower4)},
        {var::gearSynchronizerTorqueLag(plant::kGearLower2), gear::synchronizerSpeedDifference(plant::kGearLower2)},
        {var::gearMeshLossLag(plant::kGearLower2), var::inputShaft1W},
        {var::gearSynchronizerTorqueLag(plant::kGearLower1), gear::synchronizerSpeedDifference(plant::kGearLower1)},
        {var::gearSynchronizerTorqueLag(plant::kGear8), gear::synchronizerSpeedDifference(plant::kGear8)},
        {var::gearSynchronizerTorqueLag(plant::kGear7), gear::synchronizerSpeedDifference(plant::kGear7)},
        {var::gearSynchronizerTorqueLag(plant::kGear6), gear::synchronizerSpeedDifference(plant::kGear6)},
        {var::gearSynchronizerTorqueLag(plant::kGear3), gear::synchronizerSpeedDifference(plant::kGear3)},
        {var::gearMeshLossLag(plant::kGearLower5), var::inputShaft2W},
        {var::gearMeshLossLag(plant::kGearLower4), var::inputShaft1W}};
    // The size is taken of the product, so a torque of −2 at speed 10 still adds 20.
    for (const Product& pr : products) sum += mag(p[pr.torque] * p[pr.speed]);
    return sum + mag(62.0 / 15 * p[plant::var::gear_wLoss10LossLag] * w1) +
           mag(p[plant::var::gear_wLoss11LossLag] * w2) + mag(31.0 / 13 * p[plant::var::gear_wLoss9LossLag] * w1);
}

// Collects the losses driven by slip: each clutch and its stirring see their input shaft against
// the engine side, and thrust needle 3 sees the two input shafts against each other. Clutch
// torques count by size, so −5 at a slip of 20 adds 100.
double secondLossPower(Plant& p) {
    const double w2 = p[plant::kEngineSideSpeed];
    return p[plant::var::Stirring3DCL1::reduced] * mag(p[plant::var::inputShaft1W] - w2) +
           p[plant::var::bRG_ThrustNeedle3::loss] * mag(p[plant::var::inputShaft1W] - p[plant::var::inputShaft2W]) +
           (p[plant::var::Stirring3DCL2::reduced] + p[plant::var::bRG_ThrustNeedle2::loss]) *
               mag(p[plant::var::inputShaft2W] - w2) +
           mag(p[plant::var::clutch2::torque]) * mag(p[plant::var::inputShaft2W] - w2) +
           mag(p[plant::var::clutch1::torque]) * mag(p[plant::var::inputShaft1W] - w2);
}

// The shaft torques with the direction factors given: of the speed, and of the speed in rpm.
double outputSideTorque(Plant& p, double d, double dRpm) {
    const Terms t = termsOf(p);
    // Mesh and lag torques keep their own sign and are only scaled by the gear ratio; just the
    // drag sums take a direction factor. The last term is 0.01 times the speed rate, so a rate of
    // 100 takes off 1.
    return 31.0 / 13 * (p[plant::var::gear_wLoss9::meshTorque] + p[plant::var::gear_wLoss9LossLag]) +
           62.0 / 15 * (p[plant::var::gear_wLoss10::meshTorque] + p[plant::var::gear_wLoss10LossLag]) +
           d * t.shaft1Plain + dRpm * t.shaft1Tapers - 0.01 * p[plant::kOutputSideSpeedRate];
}
double engineSideTorque(Plant& p, double d, double dRpm) {
    const Terms t = termsOf(p);
    // Unlike the output side, no gear ratio appears, and the bearing, mesh and input-shaft torques
    // are all subtracted.
    return d * t.shaft2Plain + dRpm * t.shaft2Needle - p[plant::var::bRG_Angular1::torque] -
           p[plant::var::bRG_RadialNeedle6::torque] - p[plant::var::bRG_RadialNeedle7::torque] -
           p[plant::var::gear_wLoss11::meshTorque] - p[plant::var::inputShaft1TorqueSum] -
           p[plant::var::inputShaft2ClutchSideTorque] - 0.01 * p[plant::kEngineSideSpeedRate];
}
// ---- end of the second computation ----

void expectClose(double actual, double expected, const char* what, unsigned seed) {
    // The bound is absolute near zero and relative for large values: at an expected 1000 it is
    // about 1e-9. Bit equality can't be asked for here, as the second computation adds its terms
    // in an order of its own.
    EXPECT_NEAR(actual, expected, 1e-12 * (1 + std::fabs(expected))) << what << ", seed " << seed;
}

}  // namespace

TEST(RuveskOutputs, EveryCallWritesTheOutputsAloneAndTheSameForTheSameVector) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Plant p = operating(seed);
        // Lies outside the range of the speeds and differs from 0, so the five outputs compared by
        // bits below can match only if the call wrote them.
        for (const RealReference r : fromTo(plant::kFirstOutput, plant::kLastOutput)) p[r] = -4321.5;
        const std::vector<double> before = p.reals;
        p.compute();
        // Everything from the time to the last trailing variable, apart from the outputs, must
        // keep its bits, so the hook may not change its own inputs.
        for (RealReference r : fromTo(plant::kTime, plant::kLastTrailing))
            if (r < plant::kFirstOutput || r > plant::kLastOutput) {
                ASSERT_TRUE(sameBits(p[r], ConstRealVector{before.data()}[r])) << r;
            }
        for (const RealReference r : fromTo(plant::kFirstOutput, plant::kLastOutput))
            EXPECT_TRUE(std::isfinite(p[r])) << r << ", seed " << seed;
        EXPECT_TRUE(sameBits(p[plant::var::spareOutput1], 0.0));
        EXPECT_TRUE(sameBits(p[plant::var::spareOutput2], 0.0));
        EXPECT_TRUE(sameBits(p[plant::var::engineSideSpeedOut1], p[plant::kEngineSideSpeed]));
        EXPECT_TRUE(sameBits(p[plant::var::engineSideSpeedOut2], p[plant::kEngineSideSpeed]));
        EXPECT_TRUE(sameBits(p[plant::var::outputSideSpeedOut], p[plant::kOutputSideSpeed]));
        const std::vector<double> first = p.reals;
        // The second call starts with the first call's results in the output range. Equal bits
        // show that neither those results nor anything kept between calls affects the outcome.
        p.compute();
        EXPECT_EQ(std::memcmp(first.data(), p.reals.data(), first.size() * sizeof(double)), 0) << seed;
    }
}

// Each is ratio × shaft state − factor × output-side speed, both products rounded once.
TEST(RuveskOutputs, NeedleBearingSpeedsAreRatioTimesStateMinusFactorTimesSpeed) {
    struct Case {
        RealReference output;
        double ratio;
        RealReference state;
        double factor;
    };
    namespace var = plant::var;
    // Gears 3, 6, 7 and 8 use the factor 2.3846… and the lower gears 4.1333…; gear 8 alone has a
    // negative ratio. For the first row, a state of 270 and an output-side speed of 10 give 70 −
    // 41.33 = 28.67.
    const Case cases[] = {
        {var::needleBearingSpeed1, 0.25925925925925924, var::inputShaft2W, 4.133333333333334},
        {var::needleBearingSpeed2, 0.4117647058823529, var::inputShaft1W, 4.133333333333334},
        {var::needleBearingSpeed3, 0.3442622950819672, var::inputShaft2W, 2.3846153846153846},
        {var::needleBearingSpeed4, 0.8409090909090909, var::inputShaft1W, 4.133333333333334},
        {var::needleBearingSpeed5, 1.146341463414634, var::inputShaft2W, 4.133333333333334},
        {var::needleBearingSpeed6, 0.8604651162790697, var::inputShaft1W, 2.3846153846153846},
        {var::needleBearingSpeed7, 1.0681818181818181, var::inputShaft2W, 2.3846153846153846},
        {var::needleBearingSpeed8, -0.32275132275132273, var::inputShaft1W, 2.3846153846153846},
    };
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Plant p = operating(seed);
        p.compute();
        for (const Case& c : cases)
            EXPECT_TRUE(sameBits(p[c.output], c.ratio * p[c.state] - c.factor * p[plant::kOutputSideSpeed]))
                << c.output << ", seed " << seed;
    }
}

TEST(RuveskOutputs, LossPowersAndShaftTorquesAgreeWithASecondComputation) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Plant p = operating(seed);
        p.compute();
        expectClose(p[plant::var::lossPower1], firstLossPower(p), "lossPower[1]", seed);
        expectClose(p[plant::var::lossPower2], secondLossPower(p), "lossPower[2]", seed);
        // Two factors are passed because the ramp is applied once to the speed in rad/s and once
        // to the speed in rpm. Speeds drawn from ±300 seldom fall within the ramp, which the next
        // test covers.
        expectClose(p[plant::var::outputSideTorque],
                    outputSideTorque(p, against(p[plant::kOutputSideSpeed]), against(kRpm * p[plant::kOutputSideSpeed])),
                    "outputSideTorque", seed);
        expectClose(p[plant::var::engineSideTorque],
                    engineSideTorque(p, against(p[plant::kEngineSideSpeed]), against(kRpm * p[plant::kEngineSideSpeed])),
                    "engineSideTorque", seed);
    }
}

// The direction factors at the speeds where they ramp: the shaft-1 factors of the speed and of rpm differ.
TEST(RuveskOutputs, DirectionFactorsOpposeTheRotationAndRampNearZero) {
    struct Case {
        double outputSide, engineSide;
        // Expected factors: d1 and d1Rpm for the output side, d2 and d2Rpm for the engine side,
        // each pair from the speed and from its rpm value.
        double d1, d1Rpm, d2, d2Rpm;
    };
    // In the third row 0.0005 gives −100 · 0.0005 = −0.05, while its 0.00477 rpm gives −0.477. In
    // the last row −0.001 gives 0.1 and its −0.00955 rpm gives 0.955, both still on the ramp.
    const Case cases[] = {
        {0.005, 200.0, -0.5, -1.0, -1.0, -1.0},   // 0.005 rad/s is 0.0477 rpm
        {-0.005, -0.02, 0.5, 1.0, 1.0, 1.0},      // all six shaft-2 factors +1
        {150.0, 0.0005, -1.0, -1.0, -0.05, -0.477464829275686},
        {-0.001, 0.0, 0.1, 0.954929658551372, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Plant p = operating(7);
        // Both speeds must be replaced before compute, since the expected torques are worked out
        // from the speeds in the vector.
        p[plant::kOutputSideSpeed] = c.outputSide;
        p[plant::kEngineSideSpeed] = c.engineSide;
        p.compute();
        EXPECT_NEAR(p[plant::var::outputSideTorque], outputSideTorque(p, c.d1, c.d1Rpm),
                    1e-12 * (1 + std::fabs(p[plant::var::outputSideTorque])))
            << c.outputSide;
        EXPECT_NEAR(p[plant::var::engineSideTorque], engineSideTorque(p, c.d2, c.d2Rpm),
                    1e-12 * (1 + std::fabs(p[plant::var::engineSideTorque])))
            << c.engineSide;
    }
}

TEST(RuveskOutputs, AtRestOnTheOutputSideOnlyTheGearTorquesAndTheRateRemain) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Plant p = operating(seed);
        // At zero speed both direction factors are zero, so each drag term adds a zero and leaves
        // the bits of the sum alone. The expected expression must keep its order of additions for
        // the bits to agree.
        p[plant::kOutputSideSpeed] = 0.0;
        p.compute();
        EXPECT_TRUE(sameBits(
            p[plant::var::outputSideTorque],
            2.3846153846153846 * (p[plant::var::gear_wLoss9::meshTorque] + p[plant::var::gear_wLoss9LossLag]) +
                4.133333333333334 * (p[plant::var::gear_wLoss10::meshTorque] + p[plant::var::gear_wLoss10LossLag]) -
                0.01 * p[plant::kOutputSideSpeedRate]))
            << seed;
        EXPECT_TRUE(sameBits(p[plant::var::outputSideSpeedOut], 0.0));
        // With no output-side speed the subtracted product is zero, so the plain ratio product
        // remains exactly.
        EXPECT_TRUE(sameBits(p[plant::var::needleBearingSpeed1], 0.25925925925925924 * p[plant::var::inputShaft2W]));
        EXPECT_TRUE(sameBits(p[plant::var::needleBearingSpeed3], 0.3442622950819672 * p[plant::var::inputShaft2W]));
    }
}

// A table id is truncated toward zero; one that selects no table makes the outputs that use it NaN.
TEST(RuveskOutputs, TableIdsAreTruncatedAndOnesOutsideTheCatalogueGiveNaN) {
    struct Case {
        RealReference tableId;
        double value;
        double sameAs;  // NaN: selects no table
    };
    const RealReference taper5SpeedMap = plant::table_id::bRG_Taper5CombiTable2D1;
    // Truncation takes 26.9 to 26, and both −0.7 and 0.4 to 0, which selects no table. 215.5 still
    // counts as 215, while 216 is out. 1e10 is beyond a 32-bit integer and NaN converts to no
    // integer at all. Tables 26 and 29 are the ones termsOf reads for the same two maps.
    const Case cases[] = {{taper5SpeedMap, 26.9, 26.0},
                          {taper5SpeedMap, 215.5, 215.0},
                          {taper5SpeedMap, -0.7, kNaN},
                          {taper5SpeedMap, 0.4, kNaN},
                          {taper5SpeedMap, 216.0, kNaN},
                          {taper5SpeedMap, kNaN, kNaN},
                          {taper5SpeedMap, 1e10, kNaN},
                          {plant::table_id::bRG_Taper6CombiTable2D2, 29.99, 29.0}};
    for (const Case& c : cases) {
        // Equal seeds make p and q identical, so after the change they differ in one table id
        // only.
        Plant p = operating(3), q = operating(3);
        p[c.tableId] = c.value;
        p.compute();
        if (std::isnan(c.sameAs)) {
            // The taper 5 speed map enters the output-side drag and the first loss power. The
            // other power and the engine-side torque don't use it and must stay free of NaN.
            EXPECT_TRUE(std::isnan(p[plant::var::lossPower1])) << c.value;
            EXPECT_TRUE(std::isnan(p[plant::var::outputSideTorque])) << c.value;
            EXPECT_FALSE(std::isnan(p[plant::var::lossPower2])) << c.value;
            EXPECT_FALSE(std::isnan(p[plant::var::engineSideTorque])) << c.value;
        } else {
            q[c.tableId] = c.sameAs;
            q.compute();
            for (const RealReference r : fromTo(plant::kFirstOutput, plant::kLastOutput))
                EXPECT_TRUE(sameBits(p[r], q[r])) << c.value << " at " << r;
        }
    }
}

TEST(RuveskOutputs, StirringIP1WithoutATableMakesOnlyItsSumsNaN) {
    Plant p = operating(5);
    // Id 0 selects no table. The drag it feeds acts on the engine side, so this is the mirror
    // image of the taper case: the engine-side torque is lost and the output-side torque stays.
    p[plant::table_id::stirringIP1CombiTable2D1] = 0.0;
    p.compute();
    EXPECT_TRUE(std::isnan(p[plant::var::lossPower1]));
    EXPECT_TRUE(std::isnan(p[plant::var::engineSideTorque]));
    EXPECT_TRUE(std::isfinite(p[plant::var::lossPower2]));
    EXPECT_TRUE(std::isfinite(p[plant::var::outputSideTorque]));
    for (RealReference r : fromTo(plant::var::engineSideSpeedOut1, plant::kLastOutput)) EXPECT_TRUE(std::isfinite(p[r])) << r;
}

// With the loss factors held, the second loss power depends on the speed differences by size only.
TEST(RuveskOutputs, ReversingBothShaftsAndTheEngineSideLeavesTheSecondLossPower) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Plant p = operating(seed);
        p.compute();
        const double forward = p[plant::var::lossPower2];
        // Negating both operands negates a difference exactly, so its size keeps the same bits.
        // The loss factors are read from the vector as they stand and do not follow the reversed
        // speeds.
        for (RealReference r : {plant::var::inputShaft1W, plant::var::inputShaft2W, plant::kEngineSideSpeed}) p[r] = -p[r];
        p.compute();
        EXPECT_TRUE(sameBits(p[plant::var::lossPower2], forward)) << seed;
    }
}

TEST(RuveskOutputs, LossPowersAreNotNegativeWithLossFactorsThatAreNot) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // The flag matters because the first loss power multiplies many torques by the size of a
        // speed without taking the size of the torque, so factors down to −2 could pull the sum
        // below zero.
        Plant p = operating(seed, true);
        p.compute();
        EXPECT_GE(p[plant::var::lossPower1], 0.0) << seed;
        EXPECT_GE(p[plant::var::lossPower2], 0.0) << seed;
    }
}

// The blocks on a hand-filled work record.
TEST(RuveskOutputBlocks, SealTermsBeyondTheSpeedAxisAndTheTwoSealRings) {
    Plant p = operating(2);
    OutputScratch work;
    // A field that a block reads without its being set first carries NaN into the result, and the
    // checks below then fail.
    work.fill(kNaN);
    work.heldViscosity = 2e-5;
    work.outputSideRpm = 8000.0;  // beyond the oil-seal axis ending at 7001
    plant::outputs::outputSideDrags(p.x(), work), plant::outputs::heldInputs(p.x(), work);
    // The end segment's linear formula, w·y + (1 − w)·y with w = −999, rounds in the last digits.
    EXPECT_NEAR(work.oilSeal3Loss, 0.03, 1e-14);
    // With y = 0.03 the two products are near −29.97 and 30, where neighbouring doubles are about
    // 3.6e-15 apart. A tolerance of 1e-14 therefore allows only a few roundings.
    EXPECT_NEAR(work.oilSeal2Loss, 0.03, 1e-14);
    EXPECT_TRUE(sameBits(work.engineSideSpeed, p[plant::kEngineSideSpeed]));

    work.engineSideRpm = 8000.0;
    plant::outputs::engineSideDrags(p.x(), work);
    EXPECT_NEAR(work.oilSeal1Loss, 0.03, 1e-14);
    // The needle load terms do not move with the plant.
    Plant other = operating(9);
    // Copying the record keeps the speed and viscosity equal, so only the plant differs between
    // the two calls.
    OutputScratch otherWork = work;
    plant::outputs::engineSideDrags(other.x(), otherWork);
    // NaN is unequal to itself, so this also shows that the block filled the term in.
    EXPECT_EQ(otherWork.thrustNeedle1LoadTerm, work.thrustNeedle1LoadTerm);
    EXPECT_EQ(otherWork.radialNeedle1LoadTerm, work.radialNeedle1LoadTerm);

    for (double rpm2 : {0.0, 1234.5, 6999.0}) {
        work.engineSideRpm = rpm2;
        work.heldViscosity = 2e-5;
        work.taper5RadialMagnitude = 3000.0;
        work.taper5AxialMagnitude = 12000.0;
        plant::outputs::sealRingLosses(p.x(), work);
        // Two equal NaNs would pass this bit comparison, which is why the finite check follows.
        EXPECT_TRUE(sameBits(work.sealRing2Loss, work.sealRing1Loss)) << rpm2;
        EXPECT_TRUE(std::isfinite(work.sealRing2Loss)) << rpm2;
    }
}

// The shaft torques (shaftTorques) in isolation: terms that are powers of two add exactly in
// any order.
TEST(RuveskOutputBlocks, ShaftTorquesTakeEachTermWithItsDirection) {
    struct Case {
        double outputSide, engineSide;
        double outputSideTorque, engineSideTorque;
    };
    // Shaft-1 terms: stirringDF and oil seals 3 and 2 by the speed (2, 4, 8); the taper6 and taper5 speed +
    // load terms by rpm (16 + 32, 64 + 128). Shaft-2 terms: stirringIP1, oil seal 1, seal rings 2 and 1 and
    // the thrust-needle load + speed terms by the speed (1, 2, 4, 8, 16 + 32); the radial-needle ones by rpm
    // (64 + 128).
    const Case cases[] = {
        {0.005, -0.02, -0.5 * 14 - 240, 63 + 192},
        {0.0, 0.0, 0.0, 0.0},
        {-1.0, 0.001, 14 + 240, -0.1 * 63 - 0.954929658551372 * 192},
    };
    // In the first row 0.005 gives the factor −0.5 for the sum 2 + 4 + 8 = 14, and its rpm value
    // gives −1 for 240. The engine side at −0.02 takes +1 for both, 63 + 192 = 255.
    for (const Case& c : cases) {
        Plant p;
        // Clears the gear, bearing and input-shaft torques and both speed rates, so that the two
        // outputs consist of drag terms alone.
        for (RealReference r : {plant::var::gear_wLoss9::meshTorque, plant::var::gear_wLoss9LossLag,
                      plant::var::gear_wLoss10::meshTorque, plant::var::gear_wLoss10LossLag, plant::kOutputSideSpeedRate,
                      plant::var::bRG_Angular1::torque, plant::var::bRG_RadialNeedle6::torque,
                      plant::var::bRG_RadialNeedle7::torque, plant::var::gear_wLoss11::meshTorque,
                      plant::var::inputShaft1TorqueSum, plant::var::inputShaft2ClutchSideTorque,
                      plant::kEngineSideSpeedRate})
            p[r] = 0.0;
        OutputScratch work;
        work.fill(kNaN);
        // Only the signed speeds are given. The rpm fields stay NaN, so the block has to form the
        // rpm direction from the speed itself.
        work.outputSideSpeed = c.outputSide;
        work.engineSideSpeed = c.engineSide;
        // Distinct powers of two make each subset of terms add up to a different sum: leaving out
        // the 4 would turn 14 into 10, and no other omission gives the same.
        work.stirringDFLoss = 2, work.oilSeal3Loss = 4, work.oilSeal2Loss = 8;
        work.taper6SpeedTerm = 16, work.taper6LoadTerm = 32, work.taper5SpeedTerm = 64, work.taper5LoadTerm = 128;
        work.stirringIP1Loss = 1, work.oilSeal1Loss = 2, work.sealRing2Loss = 4, work.sealRing1Loss = 8;
        work.thrustNeedle1LoadTerm = 16, work.thrustNeedle1SpeedTerm = 32;
        work.radialNeedle1LoadTerm = 64, work.radialNeedle1SpeedTerm = 128;
        plant::outputs::shaftTorques(p.x(), work);
        EXPECT_NEAR(p[plant::var::outputSideTorque], c.outputSideTorque, 1e-12) << c.outputSide;
        EXPECT_NEAR(p[plant::var::engineSideTorque], c.engineSideTorque, 1e-12) << c.engineSide;
        // Ties the shared constants to the literals that this file writes out, so a changed ratio
        // is reported here by name.
        EXPECT_EQ(plant::geometry::kGearRatio[plant::kGearLower2], 0.4117647058823529)
            << "the second needle-bearing speed starts with 7/17";
        EXPECT_EQ(plant::kUpperShaftRatio, 2.3846153846153846);
    }
}
