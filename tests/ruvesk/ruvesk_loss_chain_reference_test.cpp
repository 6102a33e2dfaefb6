// Positions 40 to 69 written out a second time, statement by statement in the order the equations give
// them, and compared bit for bit with the blocks and steps over every real and derivative they may write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "loss_chain_blocks.h"
#include "plant_names.h"
#include "plant_vector.h"
#include "vector_interpolation.h"

using namespace ruvesk_test;

namespace {

struct Written {
    double* R;  // reals, indexed by value reference
    double* D;  // derivatives
    double S[30];

    double id(int k) const { return R[k]; }
    double L1(int tableIdVar, double u) const { return tableLookup1D(tableIdFromReal(R[tableIdVar]), 2, u, 0); }
    double L2(int tableIdVar, double u1, double u2) const {
        return tableLookup2D(tableIdFromReal(R[tableIdVar]), u1, u2, 0, 0);
    }
    static double ab(double v) { return v >= 0 ? v : -v; }
    static double lim(double v, double a, double b) {
        if (v > b) return b;
        if (a > v) return a;
        return v;
    }
    double reduce(int first, bool constantNodes) {
        if (R[plant::kRelationLowerValue] == 1.0) return R[first];
        if (R[plant::kRelationUpperValue] == 1.0) return R[first + 5];
        double nodes[6] = {6.7e-6, 8.2e-6, 1.12e-5, 1.69e-5, 3.12e-5, 6.59e-5};
        if (!constantNodes) {
            nodes[1] = R[plant::kFirstViscosityNode];
            nodes[2] = R[plant::kFirstViscosityNode + 1];
            nodes[3] = R[plant::kFirstViscosityNode + 2];
            nodes[4] = R[plant::kFirstViscosityNode + 3];
        }
        return ModelicaMathVectorsInterpolate(nodes, R + first, R[plant::kViscosity], 1);
    }
    void slices(int firstId, int firstOut, double u1, double u2) {
        for (int j = 0; j < 6; ++j) R[firstOut + j] = L2(firstId + j, u1, u2);
    }

    void run() {
        const double n = 9.54929658551372;
        // 17: block 35, synchronizer 1 drag.
        D[plant::at(plant::var::clutch1Capacity)] =
            S[2] * (R[plant::var::clutch1::capacityCommandLimited] - R[plant::var::clutch1Capacity]);
        S[0] = 2.3846153846153846 * S[0];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear3)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)] =
            S[0] - 0.3442622950819672 * R[plant::var::inputShaft2W];
        D[plant::at(plant::var::clutch2Capacity)] =
            S[2] * (R[plant::var::clutch2::capacityCommandLimited] - R[plant::var::clutch2Capacity]);
        D[plant::at(plant::var::inputShaft1Phi)] = R[plant::var::inputShaft1W];
        D[plant::at(plant::var::inputShaft2Phi)] = R[plant::var::inputShaft2W];
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)];
        slices(722, 223, R[plant::var::gear::synchronizerSpeedRpm(plant::kGear3)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGear3)] =
            reduce(223, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear3)];
        // 18: block 36.
        R[plant::var::gear::synchronizerDirection(plant::kGear3)] =
            L1(663, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear3)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear3)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear3)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear3)];
        S[0] = 2.3846153846153846 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear6)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)] =
            S[0] - 0.8604651162790697 * R[plant::var::inputShaft1W];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGear3))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGear3)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGear3)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGear3))] =
            S[0] *
            (R[plant::var::gear_Subsystem3SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear3)]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)];
        slices(728, 257, R[plant::var::gear::synchronizerSpeedRpm(plant::kGear6)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGear6)] =
            reduce(257, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear6)];
        // 19: block 37.
        R[plant::var::gear::synchronizerDirection(plant::kGear6)] =
            L1(669, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear6)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear6)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear6)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear6)];
        S[0] = 2.3846153846153846 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear7)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)] =
            S[0] - 1.0681818181818181 * R[plant::var::inputShaft2W];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGear6))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGear6)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGear6)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGear6))] =
            S[0] *
            (R[plant::var::gear_Subsystem6SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear6)]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)];
        slices(734, 291, R[plant::var::gear::synchronizerSpeedRpm(plant::kGear7)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGear7)] =
            reduce(291, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear7)];
        // 20: block 38.
        R[plant::var::gear::synchronizerDirection(plant::kGear7)] =
            L1(675, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear7)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear7)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear7)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear7)];
        S[0] = 2.3846153846153846 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGear8)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)] =
            S[0] + 0.32275132275132273 * R[plant::var::inputShaft1W];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGear7))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGear7)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGear7)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGear7))] =
            S[0] *
            (R[plant::var::gear_Subsystem7SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear7)]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)];
        slices(740, 324, R[plant::var::gear::synchronizerSpeedRpm(plant::kGear8)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGear8)] =
            reduce(324, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGear8)];
        // 21: block 39.
        R[plant::var::gear::synchronizerDirection(plant::kGear8)] =
            L1(681, R[plant::var::gear::synchronizerSpeedDifference(plant::kGear8)]);
        R[plant::var::gear::synchronizerTorque(plant::kGear8)] =
            R[plant::var::gear::synchronizerDrag(plant::kGear8)] *
            R[plant::var::gear::synchronizerDirection(plant::kGear8)];
        S[0] = R[plant::kOutputSideSpeed];
        R[plant::var::gear_wLoss10::shaftRpm] = ab(39.470425886790046 * S[0]);
        // 22: block 40.
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGear8))] =
            100 * (R[plant::var::gear::synchronizerTorque(plant::kGear8)] -
                   R[plant::var::gearSynchronizerTorqueLag(plant::kGear8)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGear8))] =
            100 *
            (R[plant::var::gear_Subsystem8SynchronizerInput] - R[plant::var::gearSynchronizerInputLag(plant::kGear8)]);
        R[plant::var::gear_wLoss10::limitedSpeed] = lim(R[plant::var::gear_wLoss10::shaftRpm], 1e-6, 10000);
        R[plant::var::gear_wLoss10::torqueMagnitude] = ab(R[plant::var::gear_wLoss10::meshTorque]);
        // 23: block 41.
        R[plant::var::gear_wLoss10::direction] = -39.470425886790046 * S[0] / R[plant::var::gear_wLoss10::limitedSpeed];
        slices(746, 488, R[plant::var::gear_wLoss10::torqueMagnitude], R[plant::var::gear_wLoss10::shaftRpm]);
        R[plant::var::gear_wLoss10::reduced] = reduce(488, false);
        R[plant::var::gear_wLoss10::limitedLoss] = lim(R[plant::var::gear_wLoss10::reduced], 0, 1000);
        R[plant::var::gear_wLoss10::lossTorque] =
            R[plant::var::gear_wLoss10::direction] * R[plant::var::gear_wLoss10::limitedLoss];
        // 24, 25.
        S[0] = R[plant::kEngineSideSpeed];
        R[plant::var::gear_wLoss11::shaftRpm] = ab(n * S[0]);
        S[1] = 100;
        D[plant::at(plant::var::gear_wLoss10LossLag)] =
            S[1] * (R[plant::var::gear_wLoss10::lossTorque] - R[plant::var::gear_wLoss10LossLag]);
        R[plant::var::gear_wLoss11::limitedSpeed] = lim(R[plant::var::gear_wLoss11::shaftRpm], 1e-6, 10000);
        R[plant::var::gear_wLoss11::meshTorque] = -(R[plant::kInputSideTorque] + R[plant::var::gear_wLoss11LossLag]);
        R[plant::var::gear_wLoss11::direction] = -n * S[0] / R[plant::var::gear_wLoss11::limitedSpeed];
        R[plant::var::gear_wLoss11::torqueMagnitude] = ab(R[plant::var::gear_wLoss11::meshTorque]);
        // 26: block 42.
        slices(752, 504, R[plant::var::gear_wLoss11::torqueMagnitude], R[plant::var::gear_wLoss11::shaftRpm]);
        R[plant::var::gear_wLoss11::reduced] = reduce(504, false);
        R[plant::var::gear_wLoss11::limitedLoss] = lim(R[plant::var::gear_wLoss11::reduced], 0, 1000);
        R[plant::var::gear_wLoss11::lossTorque] =
            R[plant::var::gear_wLoss11::direction] * R[plant::var::gear_wLoss11::limitedLoss];
        // 27, 28.
        S[0] = R[plant::kOutputSideSpeed];
        R[plant::var::gear_wLoss9::shaftRpm] = ab(22.77139955007118 * S[0]);
        S[1] = 100;
        D[plant::at(plant::var::gear_wLoss11LossLag)] =
            S[1] * (R[plant::var::gear_wLoss11::lossTorque] - R[plant::var::gear_wLoss11LossLag]);
        R[plant::var::gear_wLoss9::limitedSpeed] = lim(R[plant::var::gear_wLoss9::shaftRpm], 1e-6, 10000);
        R[plant::var::gear_wLoss9::torqueMagnitude] = ab(R[plant::var::gear_wLoss9::meshTorque]);
        // 29: block 43.
        R[plant::var::gear_wLoss9::direction] = -22.77139955007118 * S[0] / R[plant::var::gear_wLoss9::limitedSpeed];
        slices(758, 517, R[plant::var::gear_wLoss9::torqueMagnitude], R[plant::var::gear_wLoss9::shaftRpm]);
        R[plant::var::gear_wLoss9::reduced] = reduce(517, false);
        R[plant::var::gear_wLoss9::limitedLoss] = lim(R[plant::var::gear_wLoss9::reduced], 0, 1000);
        // 30: block 44.
        R[plant::var::gear_wLoss9::lossTorque] =
            R[plant::var::gear_wLoss9::direction] * R[plant::var::gear_wLoss9::limitedLoss];
        S[0] = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower1)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)] =
            S[0] - 0.25925925925925924 * R[plant::var::inputShaft2W];
        D[plant::at(plant::var::gear_wLoss9LossLag)] =
            100 * (R[plant::var::gear_wLoss9::lossTorque] - R[plant::var::gear_wLoss9LossLag]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)];
        slices(764, 362, R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower1)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower1)] =
            reduce(362, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower1)];
        // 31: block 46.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower1)] =
            L1(697, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower1)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower1)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower1)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower1)];
        S[0] = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower2)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2)] =
            S[0] - 0.4117647058823529 * R[plant::var::inputShaft1W];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGearLower1))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGearLower1)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower1)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGearLower1))] =
            S[0] * (R[plant::var::gear_Subsystem_Lower1SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower1)]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2)];
        slices(770, 400, R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower2)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower2)] =
            reduce(400, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower2)];
        // 32: block 47.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower2)] =
            L1(705, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower2)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower2)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower2)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower2)];
        S[0] = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower4)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4)] =
            S[0] - 0.8409090909090909 * R[plant::var::inputShaft1W];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGearLower2))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGearLower2)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower2)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGearLower2))] =
            S[0] * (R[plant::var::gear_Subsystem_Lower2SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower2)]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4)];
        slices(776, 438, R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower4)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower4)] =
            reduce(438, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower4)];
        // 33: block 48.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower4)] =
            L1(713, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower4)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower4)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower4)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower4)];
        S[0] = 4.133333333333334 * R[plant::kOutputSideSpeed];
        R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower5)] = n * std::fabs(S[0]);
        R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)] =
            S[0] - 1.146341463414634 * R[plant::var::inputShaft2W];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGearLower4))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGearLower4)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower4)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGearLower4))] =
            S[0] * (R[plant::var::gear_Subsystem_Lower4SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower4)]);
        S[0] = n * R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)];
        slices(782, 476, R[plant::var::gear::synchronizerSpeedRpm(plant::kGearLower5)], S[0]);
        R[plant::var::gear::synchronizerDrag(plant::kGearLower5)] =
            reduce(476, true) + 5 * R[plant::var::gearSynchronizerInputLag(plant::kGearLower5)];
        // 34: block 49.
        R[plant::var::gear::synchronizerDirection(plant::kGearLower5)] =
            L1(721, R[plant::var::gear::synchronizerSpeedDifference(plant::kGearLower5)]);
        R[plant::var::gear::synchronizerTorque(plant::kGearLower5)] =
            R[plant::var::gear::synchronizerDrag(plant::kGearLower5)] *
            R[plant::var::gear::synchronizerDirection(plant::kGearLower5)];
        R[plant::var::gear::lossShaftRpm(plant::kGear3)] = S[29];
        S[0] = 100;
        D[plant::at(plant::var::gearSynchronizerTorqueLag(plant::kGearLower5))] =
            S[0] * (R[plant::var::gear::synchronizerTorque(plant::kGearLower5)] -
                    R[plant::var::gearSynchronizerTorqueLag(plant::kGearLower5)]);
        D[plant::at(plant::var::gearSynchronizerInputLag(plant::kGearLower5))] =
            S[0] * (R[plant::var::gear_Subsystem_Lower5SynchronizerInput] -
                    R[plant::var::gearSynchronizerInputLag(plant::kGearLower5)]);
        // 35: the eight gear subsystems' mesh losses.
        R[plant::var::gear::lossLimitedSpeed(plant::kGear3)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear3)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear3)] = ab(R[plant::var::gear::meshTorque(plant::kGear3)]);
        R[plant::var::gear::lossDirection(plant::kGear3)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear3)];
        slices(788, 210, R[plant::var::gear::lossTorqueMagnitude(plant::kGear3)],
               R[plant::var::gear::lossShaftRpm(plant::kGear3)]);
        R[plant::var::gearLossReduced(plant::kGear3)] = reduce(210, false);
        R[plant::var::gear::limitedLoss(plant::kGear3)] = lim(R[plant::var::gearLossReduced(plant::kGear3)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear3)] =
            R[plant::var::gear::lossDirection(plant::kGear3)] * R[plant::var::gear::limitedLoss(plant::kGear3)];
        R[plant::var::gear::lossShaftRpm(plant::kGear6)] = S[28];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGear3))] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear3)] - R[plant::var::gearMeshLossLag(plant::kGear3)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGear6)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear6)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear6)] = ab(R[plant::var::gear::meshTorque(plant::kGear6)]);
        R[plant::var::gear::lossDirection(plant::kGear6)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear6)];
        slices(794, 244, R[plant::var::gear::lossTorqueMagnitude(plant::kGear6)],
               R[plant::var::gear::lossShaftRpm(plant::kGear6)]);
        R[plant::var::gearLossReduced(plant::kGear6)] = reduce(244, false);
        R[plant::var::gear::limitedLoss(plant::kGear6)] = lim(R[plant::var::gearLossReduced(plant::kGear6)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear6)] =
            R[plant::var::gear::lossDirection(plant::kGear6)] * R[plant::var::gear::limitedLoss(plant::kGear6)];
        R[plant::var::gear::lossShaftRpm(plant::kGear7)] = S[29];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGear6))] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear6)] - R[plant::var::gearMeshLossLag(plant::kGear6)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGear7)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear7)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear7)] = ab(R[plant::var::gear::meshTorque(plant::kGear7)]);
        R[plant::var::gear::lossDirection(plant::kGear7)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear7)];
        slices(800, 278, R[plant::var::gear::lossTorqueMagnitude(plant::kGear7)],
               R[plant::var::gear::lossShaftRpm(plant::kGear7)]);
        R[plant::var::gearLossReduced(plant::kGear7)] = reduce(278, false);
        R[plant::var::gear::limitedLoss(plant::kGear7)] = lim(R[plant::var::gearLossReduced(plant::kGear7)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear7)] =
            R[plant::var::gear::lossDirection(plant::kGear7)] * R[plant::var::gear::limitedLoss(plant::kGear7)];
        R[plant::var::gear::lossShaftRpm(plant::kGear8)] = S[28];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGear7))] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear7)] - R[plant::var::gearMeshLossLag(plant::kGear7)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGear8)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGear8)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGear8)] = ab(R[plant::var::gear::meshTorque(plant::kGear8)]);
        R[plant::var::gear::lossDirection(plant::kGear8)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGear8)];
        slices(806, 312, R[plant::var::gear::lossTorqueMagnitude(plant::kGear8)],
               R[plant::var::gear::lossShaftRpm(plant::kGear8)]);
        R[plant::var::gearLossReduced(plant::kGear8)] = reduce(312, false);
        R[plant::var::gear::limitedLoss(plant::kGear8)] = lim(R[plant::var::gearLossReduced(plant::kGear8)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGear8)] =
            R[plant::var::gear::lossDirection(plant::kGear8)] * R[plant::var::gear::limitedLoss(plant::kGear8)];
        R[plant::var::gear::lossShaftRpm(plant::kGearLower1)] = S[29];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGear8))] =
            100 * (R[plant::var::gear::lossTorque(plant::kGear8)] - R[plant::var::gearMeshLossLag(plant::kGear8)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower1)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower1)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower1)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower1)]);
        R[plant::var::gear::lossDirection(plant::kGearLower1)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower1)];
        slices(812, 345, R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower1)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower1)]);
        R[plant::var::gearLossReduced(plant::kGearLower1)] = reduce(345, false);
        R[plant::var::gear::limitedLoss(plant::kGearLower1)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower1)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower1)] = R[plant::var::gear::lossDirection(plant::kGearLower1)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower1)];
        R[plant::var::gear::lossShaftRpm(plant::kGearLower2)] = S[28];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGearLower1))] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower1)] - R[plant::var::gearMeshLossLag(plant::kGearLower1)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower2)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower2)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower2)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower2)]);
        R[plant::var::gear::lossDirection(plant::kGearLower2)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower2)];
        slices(818, 383, R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower2)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower2)]);
        R[plant::var::gearLossReduced(plant::kGearLower2)] = reduce(383, false);
        R[plant::var::gear::limitedLoss(plant::kGearLower2)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower2)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower2)] = R[plant::var::gear::lossDirection(plant::kGearLower2)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower2)];
        R[plant::var::gear::lossShaftRpm(plant::kGearLower4)] = S[28];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGearLower2))] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower2)] - R[plant::var::gearMeshLossLag(plant::kGearLower2)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower4)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower4)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower4)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower4)]);
        R[plant::var::gear::lossDirection(plant::kGearLower4)] =
            -n * R[plant::var::inputShaft1W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower4)];
        slices(824, 421, R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower4)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower4)]);
        R[plant::var::gearLossReduced(plant::kGearLower4)] = reduce(421, false);
        R[plant::var::gear::limitedLoss(plant::kGearLower4)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower4)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower4)] = R[plant::var::gear::lossDirection(plant::kGearLower4)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower4)];
        R[plant::var::gear::lossShaftRpm(plant::kGearLower5)] = S[29];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGearLower4))] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower4)] - R[plant::var::gearMeshLossLag(plant::kGearLower4)]);

        R[plant::var::gear::lossLimitedSpeed(plant::kGearLower5)] =
            lim(R[plant::var::gear::lossShaftRpm(plant::kGearLower5)], 1e-6, 10000);
        R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower5)] =
            ab(R[plant::var::gear::meshTorque(plant::kGearLower5)]);
        R[plant::var::gear::lossDirection(plant::kGearLower5)] =
            -n * R[plant::var::inputShaft2W] / R[plant::var::gear::lossLimitedSpeed(plant::kGearLower5)];
        slices(830, 459, R[plant::var::gear::lossTorqueMagnitude(plant::kGearLower5)],
               R[plant::var::gear::lossShaftRpm(plant::kGearLower5)]);
        R[plant::var::gearLossReduced(plant::kGearLower5)] = reduce(459, false);
        R[plant::var::gear::limitedLoss(plant::kGearLower5)] =
            lim(R[plant::var::gearLossReduced(plant::kGearLower5)], 0, 1000);
        R[plant::var::gear::lossTorque(plant::kGearLower5)] = R[plant::var::gear::lossDirection(plant::kGearLower5)] *
                                                              R[plant::var::gear::limitedLoss(plant::kGearLower5)];
        D[plant::at(plant::var::gearMeshLossLag(plant::kGearLower5))] =
            100 *
            (R[plant::var::gear::lossTorque(plant::kGearLower5)] - R[plant::var::gearMeshLossLag(plant::kGearLower5)]);
    }
};

// The scratch as position 39 leaves it.
plant::EquationScratch entryScratch(PlantVector& p) {
    plant::EquationScratch s;
    s.fill(kSentinel);
    s.heldOutputSideSpeed = p[plant::kOutputSideSpeed];
    s.shaftTorqueGain = 100.0;
    s.inputShaft1Rpm = std::fabs(9.54929658551372 * p[plant::var::inputShaft1W]);
    s.inputShaft2Rpm = std::fabs(9.54929658551372 * p[plant::var::inputShaft2W]);
    return s;
}

// Operating points: the speeds and the values positions 1 to 39 leave, varied over signs, the clamp ranges
// and the three ways of reducing a map.
std::vector<PlantVector> operatingPoints() {
    std::vector<PlantVector> points;
    int variant = 0;
    for (PlantVector base : {atRest(), driven()}) {
        for (double scale : {1.0, -0.7, 1e-9, 90.0}) {
            for (int relations = 0; relations < 3; ++relations) {
                PlantVector p = base;
                p[plant::kOutputSideSpeed] *= scale;
                p[plant::kEngineSideSpeed] *= -scale;
                p[plant::var::inputShaft1W] *= scale;
                p[plant::var::inputShaft2W] = scale * (variant % 2 == 0 ? 61.5 : -3.25);
                p[plant::var::gear_wLoss9LossLag] = 1.5;
                p[plant::kRelationUpperValue] = relations == 1 ? 1.0 : 0.0;
                p[plant::kRelationLowerValue] = relations == 2 ? 1.0 : 0.0;
                p[plant::kViscosity] = variant % 3 == 0 ? 1.3e-5 : variant % 3 == 1 ? 7e-5 : 2e-6;
                for (int k = 1; k <= 44; ++k) p[k] = 0.37 * ((k * 7 + variant) % 11) - 1.5;
                for (int k : {plant::var::gear::meshTorque(plant::kGear3), plant::var::gear::meshTorque(plant::kGear6),
                              plant::var::gear::meshTorque(plant::kGear7), plant::var::gear::meshTorque(plant::kGear8),
                              plant::var::gear::meshTorque(plant::kGearLower1),
                              plant::var::gear::meshTorque(plant::kGearLower2),
                              plant::var::gear::meshTorque(plant::kGearLower4),
                              plant::var::gear::meshTorque(plant::kGearLower5), plant::var::gear_wLoss10::meshTorque,
                              plant::var::gear_wLoss9::meshTorque})
                    p[k] = 35.0 * ((k + variant) % 9) - 120.0;
                p[plant::var::clutch1::capacityCommandLimited] = 12.5 * variant;
                p[plant::var::clutch2::capacityCommandLimited] = 480.0;
                p[plant::var::gear_Subsystem8SynchronizerInput] = 1.0;
                p[plant::var::gear_Subsystem_Lower1SynchronizerInput] = 0.5 * (variant % 3);
                p[plant::kInputSideTorque] = 7.5 - variant;
                points.push_back(p);
                ++variant;
            }
        }
    }
    return points;
}

}  // namespace

TEST(RuveskLossChainReference, EveryRealAndDerivativeBitForBit) {
    for (PlantVector& p : operatingPoints()) {
        PlantVector blocks = p;
        PlantVector written = p;
        plant::EquationScratch s = entryScratch(blocks);
        plant::evaluateSynchronizersAndGearLosses(blocks.x(), blocks.der(), s);
        Written w{written.reals.data(), written.der(), {}};
        const plant::EquationScratch entry = entryScratch(written);
        std::fill(std::begin(w.S), std::end(w.S), kSentinel);
        w.S[0] = entry.heldOutputSideSpeed;
        w.S[2] = entry.shaftTorqueGain;
        w.S[28] = entry.inputShaft1Rpm;
        w.S[29] = entry.inputShaft2Rpm;
        w.run();
        for (int k = 0; k < plant::kRealCount; ++k)
            ASSERT_EQ(bitsOf(blocks[k]), bitsOf(written[k]))
                << "reals[" << k << "] at 569 = " << p[plant::kOutputSideSpeed];
        // The synchronizers and the lags keep their speeds, slips and gains as locals, so elements 0 and 1
        // are no longer handed on.
        EXPECT_EQ(bitsOf(s.shaftTorqueGain), bitsOf(w.S[2]));
        EXPECT_EQ(bitsOf(s.inputShaft1Rpm), bitsOf(w.S[28]));
        EXPECT_EQ(bitsOf(s.inputShaft2Rpm), bitsOf(w.S[29]));
    }
}
