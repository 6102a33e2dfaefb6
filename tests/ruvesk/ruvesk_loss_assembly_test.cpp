// The loss assembly through the input shafts on full variable vectors with the plant's catalogue: the values the
// evaluation forms between the blocks, the reduction of the clutch stirring maps over the viscosity, the
// clutch input limits and the load guards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "plant_names.h"
#include "plant_vector.h"
#include "simulation_status.h"

using namespace ruvesk_test;

namespace {

constexpr double kRpm = 9.54929658551372;
constexpr double kNodes[6] = {6.7e-6, 8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5, 6.59e-5};

// Shaft speeds apart and away from the input speed, so that both clutches slip and every magnitude below
// has a negative argument somewhere.
PlantVector slipping() {
    PlantVector p = driven();
    p[plant::var::inputShaft1W] = -100.0;
    p[plant::var::inputShaft2W] = 50.0;
    return p;
}

// The straight line through two (node, value) points, at v.
double line(double x1, double y1, double x2, double y2, double v) { return y1 + (y2 - y1) * (v - x1) / (x2 - x1); }

class RuveskLossAssembly : public ::testing::Test {
protected:
    void SetUp() override { clearSimulationStatus(); }
};

}  // namespace

TEST_F(RuveskLossAssembly, MagnitudesHandedToTheBlocks) {
    PlantVector p = slipping();
    p.evaluate();
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(p[plant::var::bRG_Angular1::radialLoadMagnitude], std::fabs(p[plant::var::bRG_Angular1::radialLoad]));
    EXPECT_EQ(p[plant::var::bRG_Angular1::axialLoadMagnitude], std::fabs(p[plant::var::bRG_Angular1::axialLoad]));
    EXPECT_EQ(p[plant::var::bRG_Angular2::radialLoadMagnitude], std::fabs(p[plant::var::bRG_Angular2::radialLoad]));
    EXPECT_EQ(p[plant::var::bRG_Angular2::axialLoadMagnitude], std::fabs(p[plant::var::bRG_Angular2::axialLoad]));
    EXPECT_EQ(p[plant::var::bRG_Angular1::speedRpm], kRpm * 100.0);
    EXPECT_EQ(p[plant::var::Stirring3DCL1::speedRpm], kRpm * p[plant::kEngineSideSpeed])
        << "the clutch stirring takes the engine-side speed the evaluation holds";
    EXPECT_EQ(p[plant::var::Stirring3DCL2::speedRpm], kRpm * p[plant::kEngineSideSpeed]);
    EXPECT_EQ(p[plant::var::bRG_ThrustNeedle3::speedRpm], kRpm * 150.0);
    EXPECT_EQ(p[plant::var::bRG_RadialNeedle8::speedRpm], kRpm * 150.0);
    EXPECT_EQ(p[plant::var::bRG_ThrustNeedle2::speedRpm], std::fabs(kRpm * (50.0 - p[plant::kEngineSideSpeed])));
    EXPECT_EQ(p[plant::var::bRG_Angular2::speedRpm], kRpm * 50.0);
    EXPECT_EQ(p[plant::var::Stirring3DCL1::direction], 1.0) << "clutch1 slips backwards";
    EXPECT_EQ(p[plant::var::Stirring3DCL2::direction], 1.0);
    EXPECT_EQ(p.derivativeOf(plant::var::engineSidePhi), p[plant::kEngineSideSpeed])
        << "the engine side's angle follows the engine-side speed";
    EXPECT_EQ(p.derivativeOf(plant::var::outputSidePhi), p[plant::kOutputSideSpeed]);
    EXPECT_EQ(p.derivativeOf(plant::var::inputShaft2W),
              100.0 * (p[plant::var::inputShaft2ClutchSideTorque] + p[plant::var::inputShaft2GearSideTorque]));
}

TEST_F(RuveskLossAssembly, ClutchInputsAreLimitedToTheirRange) {
    struct Case {
        double input, limited;
    };
    for (const Case c : {Case{650.0, 500.0}, Case{-3.0, 0.0}, Case{250.0, 250.0}, Case{500.0, 500.0}}) {
        PlantVector p = slipping();
        p[plant::var::clutch1CapacityCommand] = c.input;
        p[plant::var::clutch2CapacityCommand] = c.input;
        p.evaluate();
        EXPECT_EQ(p[plant::var::clutch1::capacityCommandLimited], c.limited) << c.input;
        EXPECT_EQ(p[plant::var::clutch2::capacityCommandLimited], c.limited) << c.input;
    }
}

TEST_F(RuveskLossAssembly, TheRelationsPickASliceOrTheInterpolation) {
    struct Case {
        double viscosity, lower, upper;  // the viscosity and the lower and upper relation values
        int slice;                       // 0: the interpolation
    };
    const Case cases[] = {
        {3e-5, 1.0, 1.0, 1},   {1e-6, 1.0, 0.0, 1},   {3e-5, 0.0, 1.0, 6},   {6.59e-5, 0.0, 1.0, 6},
        {3e-5, kNaN, kNaN, 0}, {3e-5, 0.5, 2.0, 0},   {5e-6, 0.0, 0.0, 0},   {6.59e-5, 0.0, 0.0, 0},
        {1e-5, 0.0, 0.0, 0},   {8.2e-6, 0.0, 0.0, 0}, {1e-4, 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        PlantVector p = slipping();
        p[plant::kViscosity] = c.viscosity;
        p[plant::kRelationLowerValue] = c.lower;
        p[plant::kRelationUpperValue] = c.upper;
        p.evaluate();
        ASSERT_FALSE(p.failed());
        struct Map {
            RealReference reduced, firstSlice;
        };
        for (const Map& map : {Map{plant::var::Stirring3DCL1::reduced, plant::var::Stirring3DCL1::firstSlice},
                               Map{plant::var::Stirring3DCL2::reduced, plant::var::Stirring3DCL2::firstSlice}}) {
            const RealReference reduced = map.reduced;
            const double* y = &p[map.firstSlice];
            if (c.slice != 0) {
                EXPECT_EQ(p[reduced], p[positions::Member(map.firstSlice, c.slice - 1)])
                    << c.viscosity << " " << c.lower << " " << c.upper;
                continue;
            }
            // The interval where the viscosity lies, the end intervals continued straight.
            int i = 0;
            while (i < 4 && c.viscosity >= kNodes[i + 1]) ++i;
            const double expected = line(kNodes[i], y[i], kNodes[i + 1], y[i + 1], c.viscosity);
            EXPECT_NEAR(p[reduced], expected, 1e-14 * std::fabs(expected)) << c.viscosity << " map " << reduced;
        }
        EXPECT_EQ(currentStatus().code, kStatusOk);
    }
}

TEST_F(RuveskLossAssembly, TheSlicesDifferSoThatTheReductionIsSeen) {
    PlantVector p = slipping();
    p.evaluate();
    for (RealReference first : {plant::var::Stirring3DCL1::firstSlice, plant::var::Stirring3DCL2::firstSlice}) {
        EXPECT_NE(p[first], p[positions::Member(first, 5)]) << first;
        EXPECT_NE(p[positions::Member(first, 3)], p[positions::Member(first, 4)]) << first;
    }
}

TEST_F(RuveskLossAssembly, TheInnerNodesAreTheParameters) {
    PlantVector p = slipping();
    p[plant::kViscosity] = 1.5e-5;
    p[plant::kRelationUpperValue] = p[plant::kRelationLowerValue] = 0.0;
    p.evaluate();
    const double atDefaults = p[plant::var::Stirring3DCL1::reduced];
    p[positions::Member(plant::kFirstViscosityNode, 1)] = 1.4e-5;
    p.evaluate();
    EXPECT_NE(p[plant::var::Stirring3DCL1::reduced], atDefaults);
    EXPECT_NEAR(p[plant::var::Stirring3DCL1::reduced],
                line(1.4e-5, p[positions::Member(plant::var::Stirring3DCL1::firstSlice, 2)], 1.69e-5,
                     p[positions::Member(plant::var::Stirring3DCL1::firstSlice, 3)], 1.5e-5),
                1e-14 * std::fabs(p[plant::var::Stirring3DCL1::reduced]));
}

TEST_F(RuveskLossAssembly, NodesOutOfOrderWhereTheViscosityFallsRaiseTheAssertion) {
    // The search only lands on a pair that is not increasing at an end of the axis, so the viscosity lies
    // beyond an end node while the relation that would select a slice has not been flipped yet.
    struct Case {
        RealReference node;
        double value, viscosity;
    };
    for (const Case c : {Case{plant::kFirstViscosityNode, 6e-6, 5e-6}, Case{plant::kLastParameter, 7e-5, 8e-5}}) {
        clearSimulationStatus();
        PlantVector p = slipping();
        p[c.node] = c.value;
        p[plant::kViscosity] = c.viscosity;
        p[plant::kRelationUpperValue] = p[plant::kRelationLowerValue] = 0.0;
        p.evaluate();
        EXPECT_FALSE(p.failed());
        EXPECT_EQ(p[plant::var::Stirring3DCL1::reduced], 0.0);
        EXPECT_EQ(p[plant::var::Stirring3DCL2::reduced], 0.0);
        EXPECT_EQ(currentStatus().code, kStatusError);
        EXPECT_EQ(std::string(currentStatus().message),
                  "Modelica assertion (x1 < x2) failed in `Modelica.Math.Vectors.'interpolate~iNew'`: "
                  "Abscissa table vector values must be increasing");
    }
    // Out of order inside the axis: the search passes over the pair.
    clearSimulationStatus();
    PlantVector p = slipping();
    p[positions::Member(plant::kFirstViscosityNode, 1)] = 2e-5;
    p[plant::kViscosity] = 3e-5;
    p[plant::kRelationUpperValue] = p[plant::kRelationLowerValue] = 0.0;
    p.evaluate();
    EXPECT_EQ(currentStatus().code, kStatusOk);
    EXPECT_NE(p[plant::var::Stirring3DCL1::reduced], 0.0);
}

TEST_F(RuveskLossAssembly, ANaNLoadFailsAtItsGuardBeforeItsSquareRoot) {
    // An axial force table of a lower gear that names no table: bRG_Taper4's squared load is NaN.
    struct Case {
        RealReference tableId;
        RealReference share;  // bRG_Taper3's share of that gear, NaN too
    };
    for (const Case c :
         {Case{plant::table_id::gear_Subsystem_Lower1Gear_wLossCombiTable1D_Ka, plant::var::bRG_Taper3::shareLower1},
          Case{plant::table_id::gear_Subsystem_Lower5Gear_wLossCombiTable1D_Ka, plant::var::bRG_Taper3::shareLower5}}) {
        PlantVector p = slipping();
        p.evaluate();  // the loops' iterates where they converge
        for (const RealReference k : fromTo(plant::kFirstAlgebraic, plant::var::gear::needleSpeed(plant::kGear3)))
            p[k] = kSentinel;
        for (const RealReference state : fromTo(plant::kFirstState, plant::kLastState)) p.derivativeOf(state) = kSentinel;
        p[c.tableId] = -0.9;
        p.evaluate();
        EXPECT_TRUE(p.failed()) << c.tableId;
        EXPECT_TRUE(std::isnan(p[c.share])) << c.tableId;
        EXPECT_EQ(p[plant::var::bRG_Taper4::radialLoad], kSentinel) << "no square root of the NaN";
        const RealReference afterUpperLags = positions::Member(plant::derivativeOf(plant::var::bearingLoadLag4), 1);
        for (const RealReference k : fromTo(afterUpperLags, plant::kLastDerivative))
            EXPECT_EQ(p[k], kSentinel) << k;
        EXPECT_NE(p[plant::var::bRG_Taper1::axialLoad], kSentinel) << "the blocks before the lower shaft ran";
    }
}
