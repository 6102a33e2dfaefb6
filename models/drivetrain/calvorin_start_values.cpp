// Calvorin's start values and initial states: the values written at enter-initialization, before the
// initialization section computes the parameter-dependent ones.
#include <array>
#include <iterator>
#include <span>

#include "calvorin_functions.h"
#include "calvorin_model.h"
#include "calvorin_vectors.h"
#include "model_template.h"
#include "vek_text_format.h"

namespace calvorin {

namespace {

using positions::Index;
using positions::Member;

// Base coefficient of the normalised first-order low-pass filter, and the gear-ratio table column.
constexpr double kFilterBaseCoefficient = 1.0023772930076005;
constexpr int32_t kRatioColumn = 2;

// Start values of the real variables; every other real keeps the 0 that the frame cleared it to. The nine
// common constants come first (vek_model::writeCommonConstants), the entries after the gains next.
constexpr int32_t kOneNext = 1;
constexpr double kRelativeAngleNominal = 1e-4, kClutchEnergyStart = 1e10, kClutchEnergyNominal = 300.0;
constexpr RealVar kRelativeAngleNominals[] = {var::springDamperDSRelativeAngleNominal, var::shaftKRelativeAngleNominal,
                                              var::clutchRelativeAngleNominal, var::inputSpringRelativeAngleNominal,
                                              var::outputSpringRelativeAngleNominal};
// An array of one, because RealStart takes a span of variables; the same holds for the nominal
// value below.
constexpr RealVar kClutchEnergyStarts[] = {var::clutchEnergyStart};
constexpr RealVar kClutchEnergyNominals[] = {var::clutchEnergyNominal};
// These zeros repeat what the cleared frame holds, but listing them makes the start-value pass
// write them itself and puts them under the EachRealOnce check.
constexpr RealVar kZeroStarts[] = {
    var::springDamperDSRelativeAngleStart, var::springDamperDSRelativeSpeedStart, var::shaftKRelativeAngleStart,
    var::shaftKRelativeSpeedStart,         var::clutchRelativeAngleStart,         var::clutchRelativeSpeedStart,
    var::inputSpringRelativeAngleStart,    var::inputSpringRelativeSpeedStart,    var::outputSpringRelativeAngleStart,
    var::outputSpringRelativeSpeedStart,   var::strevonInertiaAngleStart,         var::strevonAdaptorAngleStart,
    var::finalDriveAdaptorAngleStart,      var::gearBoxOutputAdaptorAngleStart,   var::clutchEnergyMinimum,
    var::inertia1AngleStart,               var::inertia2AngleStart,               var::inputAdaptorAngleStart,
    var::gearBoxInputAdaptorAngleStart,    var::gearBoxInertiaAngleStart,         var::unnamedZero};

// The span only refers to its variables, so a run must name an array with static storage, as the
// constants above have; a temporary list would be gone before WriteStartValues reads it.
struct RealStart {
    double value;
    std::span<const RealVar> variables;
};
constexpr RealStart kRealStarts[] = {
    {kRelativeAngleNominal, kRelativeAngleNominals},
    {kClutchEnergyStart, kClutchEnergyStarts},
    {kClutchEnergyNominal, kClutchEnergyNominals},
    {0.0, kZeroStarts},
};

// The minimum and start value after each parameter copy that has both, and the start value after the ratios.
struct ParameterAttributes {
    // The attributes sit at fixed distances behind the parameter. The parameter's own value is not
    // written through this table.
    double minimum, start;
    std::span<const RealVar> parameters;
};
constexpr RealVar kStiffnesses[] = {var::springDamperDSStiffness, var::shaftKStiffness, var::inputSpringStiffness,
                                    var::outputSpringStiffness};
constexpr RealVar kDampings[] = {var::springDamperDSDamping, var::shaftKDamping, var::inputSpringDamping,
                                 var::outputSpringDamping};
constexpr RealVar kInertiasAndTorqueLimit[] = {var::strevonInertiaJ, var::inertia1J, var::inertia2J,
                                               var::clutchMaxTorque};
constexpr ParameterAttributes kParameterAttributes[] = {
    {0.0, 1e5, kStiffnesses},
    {0.0, 0.0, kDampings},
    {0.0, 1.0, kInertiasAndTorqueLimit},
};
constexpr double kRatioStart = 1.0;
// These two have a start value but get no minimum here, and their start value lies at its own
// distance, kStartAfterRatio, so they cannot join kParameterAttributes.
constexpr RealVar kRatios[] = {var::finalDriveRatio, var::maxTorqueCapacity};

// Each temperature's minimum, start and nominal value.
constexpr double kTemperatureAttributes[] = {0.0, 288.15, 300.0};

// Start values of the integer variables, by value.
using ivar::Range;
constexpr Range kClutchModeStart[] = {{ivar::clutchModeStart, ivar::clutchModeStart}};
constexpr Range kNamedZeroStarts[] = {{ivar::backwardStartStart, ivar::backwardStartStart},
                                      {ivar::forwardStartStart, ivar::forwardStartStart}};
constexpr Range kStateFlags[] = {
    {ivar::strevonAdaptorAngleFlag, ivar::strevonAdaptorAngleFlag},
    {ivar::finalDriveAdaptorAngleFlag, ivar::finalDriveAdaptorAngleFlag},
    {ivar::gearBoxInertiaAngleFlag, ivar::gearBoxInertiaAngleFlag},
    {ivar::gearBoxOutputAdaptorAngleFlag, ivar::gearBoxOutputAdaptorAngleFlag},
    {ivar::clutchEnergyFlag, ivar::clutchEnergyFlag},
    {ivar::gearBoxInputAdaptorAngleFlag, ivar::gearBoxInputAdaptorAngleFlag}};
// This reaches the clutch through clutchModeStart: WriteInitialStates copies it into the pre value
// of the mode, which ClutchModeAfterBlock compares with its named modes.
constexpr int32_t kClutchModeStartValue = 3;

struct IntegerStart {
    int32_t value;
    std::span<const Range> ranges;
};
// The order of the rows has no effect as long as the ranges stay disjoint, which EachIntegerOnce
// checks when the file is compiled.
constexpr IntegerStart kIntegerStarts[] = {
    {1, kStateFlags},
    {1, ivar::oneRanges},
    {0, ivar::zeroRanges},
    {0, kNamedZeroStarts},
    {param::kGears, ivar::gearCountRanges},
    {param::kViscosityPoints, ivar::viscosityPointRanges},
    {3, ivar::threeRanges},
    {kClutchModeStartValue, kClutchModeStart},
    {-1, ivar::minusOneRanges},
};

// No variable gets two start values.
constexpr bool EachRealOnce() {
    // One counter per real variable. The loops below must mirror those of WriteStartValues: a
    // table added there but not here would go unchecked. An index outside the array ends the
    // constant evaluation, so it too stops the build.
    std::array<int32_t, kRealVariables> written{};
    auto write = [&written](RealVar variable) { ++written[Index(variable)]; };
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(vek_model::kCommonConstants)); ++k)
        write(Member(var::commonConstants, k));
    // Counts the position after the gain, not the gain itself, because that is where the 1.0 goes.
    for (RealVar gain : var::gainsBeforeOne) write(Member(gain, kOneNext));
    for (const RealStart& run : kRealStarts)
        for (RealVar variable : run.variables) write(variable);
    for (const ParameterAttributes& run : kParameterAttributes)
        for (RealVar parameter : run.parameters) {
            write(Member(parameter, var::kMinimumAfterParameter));
            write(Member(parameter, var::kStartAfterParameter));
        }
    for (RealVar ratio : kRatios) write(Member(ratio, var::kStartAfterRatio));
    for (RealVar first : var::temperatureAttributes)
        for (int32_t k = 0; k < static_cast<int32_t>(std::size(kTemperatureAttributes)); ++k) write(Member(first, k));
    // A count of 0 is allowed, since a variable without a start value keeps its cleared 0. Only a
    // second write is refused, because the later one would silently win.
    for (int32_t count : written)
        if (count > 1) return false;
    return true;
}
static_assert(EachRealOnce());

constexpr bool EachIntegerOnce() {
    std::array<int32_t, kIntVariables> written{};
    for (const IntegerStart& run : kIntegerStarts)
        for (const Range& range : run.ranges)
            for (int32_t k = 0; k <= positions::Distance(range.first, range.last); ++k)
                ++written[Index(Member(range.first, k))];
    for (int32_t count : written)
        if (count > 1) return false;
    return true;
}
static_assert(EachIntegerOnce());

// Steps of the initial states that set variables to constants, in their order: the filter rates and the
// filters' base coefficients, the rates of the equations, and variables of the equations without a name.
struct Assignment {
    RealVar variable;
    double value;
};
// WriteInitialStates applies this list, not the start-value pass, so EachRealOnce does not cover
// it. It runs before the clearing of var::initiallyCleared, so a variable named in both would end
// at 0.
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
constexpr RealVar kUnitGains[] = {var::initialUnitGainA, var::initialUnitGainB};

// The angles of the flanges start at their start values, the angle states from them.
void StartAngles(ModelContext* sd) {
    // Reads only the start values of single angles, never the RelativeAngleStart ones. With the
    // values of kZeroStarts unchanged, all angles set here come out as 0.
    const auto v = Reals(sd);
    const auto x = States(sd);
    v[var::strevonInertiaAngle] = v[var::strevonInertiaAngleStart];
    x[kGearBoxInertiaAngle] = v[var::gearBoxInertiaAngleStart];
    v[var::inertia1Angle] = v[var::inertia1AngleStart];
    v[var::inertia2Angle] = v[var::inertia2AngleStart];
    x[kStrevonAdaptorAngle] = v[var::strevonAdaptorAngleStart];
    x[kFinalDriveAdaptorAngle] = v[var::finalDriveAdaptorAngleStart];
    x[kGearBoxOutputAdaptorAngle] = v[var::gearBoxOutputAdaptorAngleStart];
    v[var::inputAdaptorAngle] = v[var::inputAdaptorAngleStart];
    x[kGearBoxInputAdaptorAngle] = v[var::gearBoxInputAdaptorAngleStart];
    for (RealVar gain : kUnitGains) v[gain] = 1.0;
    // The relative angles are the differences of the flanges they join.
    x[kOutputSpringRelativeAngle] = x[kGearBoxInputAdaptorAngle] - v[var::inertia2Angle];
    // The sign is inertia2 minus inertia1, as for the relative acceleration in
    // EvaluateRunningClutch. Along the input side the differences add up: angles 0.1, 0.2, 0.5 and
    // 0.9 from the input adaptor to the gearbox input adaptor give 0.1, 0.3 and 0.4, together 0.8.
    // Both angles of a difference must be set before it is taken.
    x[kClutchRelativeAngle] = v[var::inertia2Angle] - v[var::inertia1Angle];
    x[kInputSpringRelativeAngle] = v[var::inertia1Angle] - v[var::inputAdaptorAngle];
    x[kSpringDamperDSRelativeAngle] = x[kStrevonAdaptorAngle] - v[var::strevonInertiaAngle];
}

// Walks the same tables as the two compile-time checks, so each entry is written once and the
// order of the loops does not matter. Only formattedLength comes from a call instead of a table.
int32_t WriteStartValues(ModelContext* sd) {
    const auto v = Reals(sd);
    vek_model::writeCommonConstants(v, var::commonConstants);
    for (RealVar gain : var::gainsBeforeOne) v[Member(gain, kOneNext)] = 1.0;
    for (const RealStart& run : kRealStarts)
        for (RealVar variable : run.variables) v[variable] = run.value;
    for (const ParameterAttributes& run : kParameterAttributes)
        for (RealVar parameter : run.parameters) {
            v[Member(parameter, var::kMinimumAfterParameter)] = run.minimum;
            v[Member(parameter, var::kStartAfterParameter)] = run.start;
        }
    for (RealVar ratio : kRatios) v[Member(ratio, var::kStartAfterRatio)] = kRatioStart;
    for (RealVar first : var::temperatureAttributes) {
        // k moves through three neighbouring positions from the first attribute: 0 at offset 0,
        // 288.15 at 1 and 300 at 2. The order of kTemperatureAttributes is therefore part of the
        // layout.
        int32_t k = 0;
        for (double value : kTemperatureAttributes) v[Member(first, k++)] = value;
    }
    for (const IntegerStart& run : kIntegerStarts)
        for (const Range& range : run.ranges)
            for (int32_t k = 0; k <= positions::Distance(range.first, range.last); ++k)
                Integers(sd)[Member(range.first, k)] = run.value;
    const char* zero = IntToString(&sd->runtime, &sd->evalPools, 0, 0, 0, 1);
    // DeriveDragFileNames adds this length to the position of the last "0" in the path to find
    // where the suffix begins: position 20 and length 1 give 21. It is written after the integer
    // table, outside the reach of EachIntegerOnce.
    Integers(sd)[ivar::formattedLength] = stringLength(sd, zero);
    WorkspacePoolsReset(&sd->callPools);
    return 0;
}

// Must run after WriteStartValues, because the energy, the angles and the pre values are copied
// from variables filled there. A start value changed between the two calls is picked up here.
int32_t WriteInitialStates(ModelContext* sd) {
    const auto arrays = Arrays(sd);
    // BuildTable hands this array to each two-dimensional table's constructor, so its row count
    // has to be set before the tables are built.
    arrays[kTableMatrix].dims[0] = kTableMatrixRows;
    arrays[kEmptyVector].dims[0] = 0;
    Reals(sd)[var::filterBaseCoefficient] = kFilterBaseCoefficient;
    Integers(sd)[ivar::ratioColumn] = kRatioColumn;
    // Unless the start variable was changed, the energy state begins at 1e10, not 0, so its value
    // includes that offset.
    States(sd)[kClutchDissipatedEnergy] = Reals(sd)[var::clutchEnergyStart];
    for (const Assignment& a : kRateStarts) Reals(sd)[a.variable] = a.value;
    for (RealVar variable : var::initiallyCleared) Reals(sd)[variable] = 0.0;
    StartAngles(sd);
    // ClutchModeAfterBlock takes its previous mode from this pre value. It reads the two start
    // flags from the current discrete values instead, so the next two lines do not feed it
    // directly.
    PreValues(sd)[kClutchMode] = Integers(sd)[ivar::clutchModeStart];
    PreValues(sd)[kBackwardStart] = Integers(sd)[ivar::backwardStartStart];
    PreValues(sd)[kForwardStart] = Integers(sd)[ivar::forwardStartStart];
    return 0;
}

} // namespace

int32_t startValues(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_START_VALUES, [sd] { return WriteStartValues(sd); });
}

// Call it after startValues. Both run under the same guard kind, so the guard does not tell which
// of the two steps failed.
int32_t initialStates(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_START_VALUES, [sd] { return WriteInitialStates(sd); });
}

} // namespace calvorin
