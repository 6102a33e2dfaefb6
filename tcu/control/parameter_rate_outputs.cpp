// The block outputs that depend on calibration parameters alone; the host asks for them at the
// parameter rate, and the step reads them.
#include "stages.h"

namespace tcu::control {

namespace {
constexpr float kPerMilli = 1000.0f;
}  // namespace

void computeParameterRateOutputs(const TcuCalibration& cal, TcuRtb& rtb) {
    rtb.reverseRatio = cal.gearRatios[kReverseSlot];
    rtb.pedalOffThreshold = cal.pedalOnThreshold - cal.pedalHysteresis;
    rtb.torqueOffThreshold = cal.torqueOnThreshold - cal.torqueHysteresis;
    rtb.vehicleInertia = (cal.wheelRadius * cal.vehicleMass) * cal.wheelRadius;
    rtb.actuatorStepUp = (cal.stepPeriodMs * cal.actuatorRateUp) / kPerMilli;
    rtb.actuatorStepDown = (cal.stepPeriodMs * cal.actuatorRateDown) / kPerMilli;
}

}  // namespace tcu::control
