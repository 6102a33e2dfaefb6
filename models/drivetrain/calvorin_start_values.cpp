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
constexpr int32_t kStartTolerance5[] = {16, 21};
constexpr int32_t kStartTenth[] = {17};
constexpr int32_t kStartTolerance12[] = {18};
constexpr int32_t kStartTolerance8[] = {19};
constexpr int32_t kStartMilli[] = {20};
constexpr int32_t kStartOne[] = {23,  31,  33,  36,  63,  66,  68,  79,  81,  83,  85,  87,  89,
                                 99,  101, 103, 105, 149, 152, 175, 196, 198, 200, 203, 209, 216};
constexpr int32_t kStartNominalSmall[] = {57, 141, 179, 242, 253};
constexpr int32_t kStartNominalLarge[] = {50, 134, 235, 246};
constexpr int32_t kStartAmbient[] = {166, 170, 183, 193};
constexpr int32_t kStartWarm[] = {167, 171, 184, 190, 194};
constexpr int32_t kStartEnergy[] = {var::clutchEnergyStart};
constexpr int32_t kStartZero[] = {22,  24,  35,  38,  41,  49,  52,  53,  56,  58,  70,  126, 133, 136, 137,
                                  140, 142, 165, 169, 174, 177, 178, 180, 182, 188, 192, 202, 205, 208, 211,
                                  222, 228, 234, 237, 238, 241, 243, 245, 248, 249, 252, 254, 257};

struct RealStart {
    double value;
    std::span<const int32_t> variables;
};
constexpr RealStart kRealStarts[] = {
    {1e-5, kStartTolerance5}, {0.1, kStartTenth},          {1e-12, kStartTolerance12},
    {1e-8, kStartTolerance8}, {0.001, kStartMilli},        {1.0, kStartOne},
    {1e-4, kStartNominalSmall}, {100000.0, kStartNominalLarge}, {288.15, kStartAmbient},
    {300.0, kStartWarm},      {1e10, kStartEnergy},        {0.0, kStartZero},
};

// Start values of the integer variables, by value, in ranges of consecutive variables.
struct IndexRange {
    int32_t first, last;
};
constexpr IndexRange kIntStartOne[] = {{0, 0},   {2, 7},   {10, 12}, {14, 17}, {20, 22}, {24, 24},
                                       {29, 29}, {37, 37}, {39, 39}, {41, 41}, {44, 50}};
constexpr IndexRange kIntStartZero[] = {{1, 1},     {8, 9},     {13, 13},   {18, 19},   {23, 23},   {33, 33},
                                        {38, 38},   {40, 40},   {123, 126}, {148, 252}, {274, 383}, {387, 401}};
constexpr IndexRange kIntStartGears[] = {{26, 26}, {28, 28}};
constexpr IndexRange kIntStartViscosityPoints[] = {{30, 30}, {127, 147}, {253, 273}, {384, 386}};
constexpr IndexRange kIntStartThree[] = {{35, 36}, {43, 43}};
constexpr IndexRange kIntStartMinusOne[] = {{34, 34}};

struct IntegerStart {
    int32_t value;
    std::span<const IndexRange> ranges;
};
constexpr IntegerStart kIntegerStarts[] = {
    {1, kIntStartOne},          {0, kIntStartZero},  {21, kIntStartGears},
    {5, kIntStartViscosityPoints}, {3, kIntStartThree}, {-1, kIntStartMinusOne},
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
    {146, 0.0}, {255, 0.0}, {256, 0.0}, {var::initialOne, 1.0},
    {43, 0.0}, {64, 0.0}, {72, 0.0}, {109, 0.0}, {128, 0.0}, {224, 0.0}, {230, 0.0},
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
    for (const RealStart& run : kRealStarts)
        for (int32_t index : run.variables) sd->realVars[index] = run.value;
    for (const IntegerStart& run : kIntegerStarts)
        for (const IndexRange& range : run.ranges)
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
