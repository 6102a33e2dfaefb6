// Temperature, speed and torque lookups: outputs 5, 6, 4 and 2, and the shaft speeds, their ratio
// and the input torque for the later stages.
#include "stages.h"

namespace tcu::control {

namespace {

constexpr float kKelvinOffset = 273.15F;
// Applied together with kPerMinute to both temperature curves: a table value of 6000 becomes 6000
// * 0.001 / 60 = 0.1.
constexpr float kPerMille = 0.001F;
constexpr float kPerMinute = 0.016666668F;  // 1/60
constexpr float kMinimumEngineSpeedForRatio = 100.0F;
constexpr float kGearTorqueScale = 1000.0F;
constexpr int kGearTorquePoints = 8;
// Last index per axis, so five temperature points by six engine speed points; the stride is the
// length of the temperature axis.
constexpr uint32_t kTempSpeedMapMaxIndex[2] = {4, 5};
constexpr uint32_t kTempSpeedMapStride = 5;

// Copies the slot's eight points into contiguous arrays, since the interpolation takes plain
// pointers and the last index, here 7.
float gearTorqueCurveAt(const TcuCalibration& cal, int slot, float torque) {
    float breakpoints[kGearTorquePoints];
    float values[kGearTorquePoints];
    for (int p = 0; p < kGearTorquePoints; ++p) {
        breakpoints[p] = gearTorqueBreakpoint(cal, p, slot);
        values[p] = gearTorqueCurveValue(cal, p, slot);
    }
    float result = 0.0F;
    interp1DVariable(&result, values, torque, breakpoints, kGearTorquePoints - 1);
    return result;
}

}  // namespace

// Needs targetGear from the shift schedule. The shift phase uses the input speed computed here,
// and the inertia stage the input torque.
void computeOutputLookups(StepContext& ctx) {
    const TcuCalibration& cal = ctx.cal;
    const InputValues& in = ctx.in;
    const TcuStepOutputs& out = ctx.out;
    StepValues& v = ctx.values;

    const float temperatureC = in.temperature - kKelvinOffset;
    *out.tempCurveAOutput =
        lookup1DClip(temperatureC, cal.tempCurveABreakpoints.data(), cal.tempCurveA.data(), 7) * kPerMille * kPerMinute;
    *out.tempCurveBOutput =
        lookup1DClip(temperatureC, cal.tempCurveBBreakpoints.data(), cal.tempCurveB.data(), 7) * kPerMille * kPerMinute;

    v.engineSpeedRpm = kRadPerSecToRpm * in.engineSpeed;
    // The map is read in two steps: the measured value is first turned into an index value, which
    // then serves as the coordinate on the map's own index axis.
    const float engineSpeedIndex =
        lookup1DClipEnd(v.engineSpeedRpm, cal.engineSpeedBreakpoints.data(), cal.engineSpeedIndex.data(), 5);
    const float temperatureIndex =
        lookup1DClipEnd(temperatureC, cal.temperatureBreakpoints.data(), cal.temperatureIndex.data(), 4);
    *out.tempSpeedMapOutput =
        lookup2D(temperatureIndex, engineSpeedIndex, cal.temperatureIndex.data(), cal.engineSpeedIndex.data(),
                 cal.tempSpeedMap.data(), kTempSpeedMapMaxIndex, kTempSpeedMapStride);

    v.inputSpeedRpm = kRadPerSecToRpm * in.inputShaftSpeed;
    // At 100 rpm or less the ratio is forced to 0, which keeps a standing engine from causing a
    // division by zero. Otherwise 1500 rpm in and 2000 rpm at the engine give 0.75.
    v.speedRatio = kMinimumEngineSpeedForRatio >= v.engineSpeedRpm ? 0.0F : v.inputSpeedRpm / v.engineSpeedRpm;
    v.inputTorque =
        in.engineTorque * lookup1DClip(v.speedRatio, cal.speedRatioBreakpoints.data(), cal.torqueRatio.data(), 20);

    *out.gearTorqueCurveOutput = kGearTorqueScale * gearTorqueCurveAt(cal, targetGearRow(ctx.rtb), v.inputTorque);
}

}  // namespace tcu::control
