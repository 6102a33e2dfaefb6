// Calvorin's start values and initial states: the values written at enter-initialization, before the
// initialization section computes the parameter-dependent ones.
#include <span>

#include "calvorin_functions.h"
#include "calvorin_model.h"
#include "model_template.h"
#include "vek_text_format.h"

namespace calvorin {

namespace {

// Base coefficient of the normalised first-order low-pass filter, and the gear-ratio table column.
constexpr double kFilterBaseCoefficient = 1.0023772930076005;
constexpr int32_t kRatioColumn = 2;

// Start values of the real variables, by value; every other real keeps the 0 that the frame cleared it to.
// The nine common constants come first (vek_model::writeCommonConstants), the entries after the gains next.
constexpr int32_t kOneNext = 1;
constexpr int32_t kEnergyStart[] = {var::clutchEnergyStart};
constexpr int32_t kNamedZeros[] = {var::strevonInertiaAngleStart,      var::strevonAdaptorAngleStart,
                                   var::finalDriveAdaptorAngleStart,   var::gearBoxOutputAdaptorAngleStart,
                                   var::clutchEnergyMinimum,           var::inertia1AngleStart,
                                   var::inertia2AngleStart,            var::inputAdaptorAngleStart,
                                   var::gearBoxInputAdaptorAngleStart, var::gearBoxInertiaAngleStart};

struct RealStart {
    double value;
    std::span<const int32_t> variables;
};
constexpr RealStart kRealStarts[] = {
    {1.0, var::oneConstants},          {1e-4, var::smallNominals},     {100000.0, var::largeNominals},
    {288.15, var::ambientTemperatures}, {300.0, var::warmTemperatures}, {1e10, kEnergyStart},
    {0.0, var::zeroConstants},         {0.0, kNamedZeros},
};

// Start values of the integer variables, by value.
using ivar::Range;
constexpr Range kClutchModeStart[] = {{ivar::clutchModeStart, ivar::clutchModeStart}};
constexpr Range kNamedZeroStarts[] = {{ivar::backwardStartStart, ivar::backwardStartStart},
                                      {ivar::forwardStartStart, ivar::forwardStartStart}};
constexpr int32_t kClutchModeStartValue = 3;

struct IntegerStart {
    int32_t value;
    std::span<const Range> ranges;
};
constexpr IntegerStart kIntegerStarts[] = {
    {1, ivar::oneRanges},           {0, ivar::zeroRanges},      {0, kNamedZeroStarts},
    {param::kGears, ivar::gearCountRanges}, {param::kViscosityPoints, ivar::viscosityPointRanges},
    {3, ivar::threeRanges},         {kClutchModeStartValue, kClutchModeStart}, {-1, ivar::minusOneRanges},
};

// Steps of the initial states that set variables to constants, in their order: the filter rates and the
// filters' base coefficients, the rates of the equations, and variables of the equations without a name.
struct Assignment {
    int32_t variable;
    double value;
};
constexpr Assignment kRateStarts[] = {
    {var::inertiaFilterRate, 0.0},
    {var::inertiaFilterCoefficient, kFilterBaseCoefficient},
    {var::gearFilterRate, 0.0},
    {var::gearFilterCoefficient, kFilterBaseCoefficient},
    {var::gearBoxInputAcceleration, 0.0},
    {var::inputAdaptorAcceleration, 0.0},
    {var::gearRatioRate, 0.0},
    {var::gearBoxInputAdaptorAcceleration, 0.0},
    {var::gearBoxOutputAdaptorAcceleration, 0.0},
    {var::strevonAdaptorAcceleration, 0.0},
    {var::finalDriveAdaptorAcceleration, 0.0},
    {var::initialOne, 1.0},
};
constexpr int32_t kUnitGains[] = {var::initialUnitGainA, var::initialUnitGainB};

// The angles of the flanges start at their start values, the angle states from them.
void StartAngles(ModelContext* sd) {
    double* v = sd->realVars;
    double* x = sd->x;
    v[var::strevonInertiaAngle] = v[var::strevonInertiaAngleStart];
    x[kGearBoxInertiaAngle] = v[var::gearBoxInertiaAngleStart];
    v[var::inertia1Angle] = v[var::inertia1AngleStart];
    v[var::inertia2Angle] = v[var::inertia2AngleStart];
    x[kStrevonAdaptorAngle] = v[var::strevonAdaptorAngleStart];
    x[kFinalDriveAdaptorAngle] = v[var::finalDriveAdaptorAngleStart];
    x[kGearBoxOutputAdaptorAngle] = v[var::gearBoxOutputAdaptorAngleStart];
    v[var::inputAdaptorAngle] = v[var::inputAdaptorAngleStart];
    x[kGearBoxInputAdaptorAngle] = v[var::gearBoxInputAdaptorAngleStart];
    for (int32_t gain : kUnitGains) v[gain] = 1.0;
    // The relative angles are the differences of the flanges they join.
    x[kOutputSpringRelativeAngle] = x[kGearBoxInputAdaptorAngle] - v[var::inertia2Angle];
    x[kClutchRelativeAngle] = v[var::inertia2Angle] - v[var::inertia1Angle];
    x[kInputSpringRelativeAngle] = v[var::inertia1Angle] - v[var::inputAdaptorAngle];
    x[kSpringDamperDSRelativeAngle] = x[kStrevonAdaptorAngle] - v[var::strevonInertiaAngle];
}

int32_t WriteStartValues(ModelContext* sd) {
    vek_model::writeCommonConstants(sd, var::commonConstants);
    for (int32_t gain : var::gainsBeforeOne) sd->realVars[gain + kOneNext] = 1.0;
    for (const RealStart& run : kRealStarts)
        for (int32_t index : run.variables) sd->realVars[index] = run.value;
    for (const IntegerStart& run : kIntegerStarts)
        for (const Range& range : run.ranges)
            for (int32_t index = range.first; index <= range.last; ++index) sd->intVars[index] = run.value;
    const char* zero = IntToString(&sd->runtime, &sd->evalPools, 0, 0, 0, 1);
    sd->intVars[ivar::formattedLength] = stringLength(sd, zero);
    WorkspacePoolsReset(&sd->callPools);
    return 0;
}

int32_t WriteInitialStates(ModelContext* sd) {
    ArrayDescriptor* arrays = sd->arrayVars;
    arrays[kTableMatrix].dims[0] = kTableMatrixRows;
    arrays[kEmptyVector].dims[0] = 0;
    sd->realVars[var::filterBaseCoefficient] = kFilterBaseCoefficient;
    sd->intVars[ivar::ratioColumn] = kRatioColumn;
    sd->x[kClutchDissipatedEnergy] = sd->realVars[var::clutchEnergyStart];
    for (const Assignment& a : kRateStarts) sd->realVars[a.variable] = a.value;
    for (int32_t variable : var::initiallyCleared) sd->realVars[variable] = 0.0;
    StartAngles(sd);
    sd->discreteIntsPre[kClutchMode] = sd->intVars[ivar::clutchModeStart];
    sd->discreteIntsPre[kBackwardStart] = sd->intVars[ivar::backwardStartStart];
    sd->discreteIntsPre[kForwardStart] = sd->intVars[ivar::forwardStartStart];
    return 0;
}

} // namespace

int32_t startValues(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_START_VALUES, [sd] { return WriteStartValues(sd); });
}

int32_t initialStates(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_START_VALUES, [sd] { return WriteInitialStates(sd); });
}

} // namespace calvorin
