// Calvorin's initialization section in its order: parameters into the model's variables, the cut-off checks,
// the initial equations, the table names and files, the table objects, the initial clutch system, the filter
// design, the gear tables and the closing equations; and the release of the table objects.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "calvorin_block_loop.h"
#include "calvorin_clutch.h"
#include "calvorin_functions.h"
#include "calvorin_identity.h"
#include "calvorin_section.h"
#include "model_template.h"
#include "vek_array_operations.h"
#include "vek_builtins.h"
#include "vek_text_format.h"
#include "vek_zero_functions.h"

namespace calvorin {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr const char* kCutOffMessage = "f_cut > 0 required";
constexpr int32_t kGearFilterAssert = 0, kInertiaFilterAssert = 1;
constexpr int32_t kRatioArray = 13, kColumnArray = 14, kInertiaArray = 15;
constexpr int32_t kFilterCoefficients = 10, kGearFilterPoles = 109, kInertiaFilterPoles = 108, kPairReal = 110,
                  kPairImaginary = 111, kPairGain = 112;

// Parameter P -> real variable v, then each copy := v.
struct Copy {
    int32_t parameter;
    int32_t variable;
    std::initializer_list<int32_t> copies;
};

void Propagate(ModelContext* sd, std::initializer_list<Copy> rows) {
    double* v = sd->realVars;
    for (const Copy& row : rows) {
        v[row.variable] = sd->realParams[row.parameter];
        for (int32_t c : row.copies) v[c] = v[row.variable];
    }
}

void CheckCutOff(ModelContext* sd, int32_t variable, const char* condition, int32_t index) {
    // A quiet comparison: a NaN cut-off fails the check instead of trapping.
    if (!std::isgreater(sd->realVars[variable], 0.0))
        ModelAssert(0, condition, kCutOffMessage, &sd->runtime, 0, index, sd->time, kModelName);
}

// A scalar equation a * x = b: x := b / a, or 0 when both are 0; a zero a with a non-zero b fails the assert.
double SolveScalar(ModelContext* sd, double a, double b, int32_t index, const char* condition, const char* message) {
    return ScalarEquation(sd, a, b, 0.0, index, condition, message);
}

void PropagationI(ModelContext* sd) {
    using namespace param;
    double* v = sd->realVars;
    Propagate(sd, {{nu1 + 4, 1087, {995, 990, 985}},
                   {nu1 + 3, 1086, {994, 989, 984}},
                   {nu1 + 2, 1085, {993, 988, 983}},
                   {nu1 + 1, 1084, {992, 987, 982}},
                   {nu1, 1083, {991, 986, 981}},
                   {d1, 160, {247, 236}},
                   {c1, 159, {244, 233}},
                   {J1, 158, {207, 201}},
                   {kDummy2, 94, {100}},
                   {f_cut2, 93, {106}}});
    CheckCutOff(sd, 106, "_gearBox1_gearFilter_f_cut>0", kGearFilterAssert);
    Propagate(sd, {{f_cut1, 92, {114}}});
    CheckCutOff(sd, 114, "_gearBox1_inertiaFilter_f_cut>0", kInertiaFilterAssert);
    Propagate(sd, {{tauMaxCap1, 162, {215, 173}}, {w0, 95, {}}, {wIn0, 163, {}}, {wOut0, 164, {}}});
    v[var::gearBoxInertiaSpeed] = v[95];
    v[var::inertia1Speed] = v[163];
    v[var::inertia2Speed] = v[164];
}

void InitialEquationsI(ModelContext* sd) {
    double* v = sd->realVars;
    double* x = sd->x;
    const double* u = sd->realInputs;
    x[kClutchRelativeSpeed] = v[var::inertia2Speed] - v[var::inertia1Speed];
    x[kInputSpringRelativeSpeed] = v[var::inertia1Speed] - u[kWInSD];
    v[250] = v[244] * x[kOutputSpringRelativeAngle];
    v[240] = v[236] * x[kInputSpringRelativeSpeed];
    v[239] = v[233] * x[kInputSpringRelativeAngle];
    v[var::inputSpringTorque] = -(v[239] + v[240]);
    v[219] = kRpmPerRadPerSecond * v[var::inertia2Speed];
    v[185] = kRpmPerRadPerSecond * v[var::inertia1Speed];
    v[187] = kViscosityScale * u[kNuIn];
    v[186] = v[185] - v[219];
    v[96] = v[100] * v[var::gearBoxInertiaSpeed];
    x[kOutputSpringRelativeSpeed] = v[96] - v[var::inertia2Speed];
    v[251] = v[247] * x[kOutputSpringRelativeSpeed];
    v[var::outputSpringTorque] = v[250] + v[251];
}

void CopyString(ModelContext* sd, int32_t target, int32_t source) {
    const std::string text = StringVariable(sd, source);
    AssignString(sd, target, text.c_str());
}

void ResolveInto(ModelContext* sd, int32_t target, const char* path) {
    AssignString(sd, target, Resolved(sd, path).c_str());
}

void StringParametersI(ModelContext* sd) {
    char** p = sd->stringParams;
    AssignString(sd, str::dragName, p[param::tableName1]);
    for (int32_t s : {602, 601, 600}) CopyString(sd, s, str::dragName);
    ResolveInto(sd, str::dragFile, p[param::fileName1]);
    ResolveInto(sd, str::dragFileResolved, StringVariable(sd, str::dragFile));
    AssignString(sd, str::pumpName, p[param::tableName4]);
    CopyString(sd, str::pumpNameBase, str::pumpName);
    AssignString(sd, str::speedLossName, p[param::tableName3]);
    for (int32_t s = 596; s >= 576; --s) CopyString(sd, s, str::speedLossName);
    AssignString(sd, str::torqueLossName, p[param::tableName2]);
    for (int32_t s = 533; s >= 513; --s) CopyString(sd, s, str::torqueLossName);
}

void PropagationII(ModelContext* sd) {
    using namespace param;
    double* v = sd->realVars;
    double* x = sd->x;
    const double* u = sd->realInputs;
    const double* p = sd->realParams;
    for (auto [cutOff, angular] : {std::pair{227, 229}, {220, 223}, {125, 127}, {69, 71}, {40, 42}}) {
        v[cutOff] = p[fAdaptor];
        v[angular] = kTwoPi * v[cutOff];
    }
    x[kStrevonAdaptorSpeed] = u[kWInDS];
    v[var::inputAdaptorSpeed] = u[kWInSD];
    v[1] = u[kEActuatorI1] * u[kEopActV1];
    v[2] = u[kEopActV1] * u[kEopI1];
    for (int32_t i = 4; i >= 0; --i) v[1088 + i] = v[1083 + i];
    Propagate(sd, {{kDummy1, 161, {199, 197, 195}}, {kDummy1, 147, {151, 148}}});
    for (int32_t i = kTableElements - 1; i >= 0; --i) Propagate(sd, {{table2 + i, 1055 + i, {1014 + i}}});
    for (int32_t i = kTableElements - 1; i >= 0; --i) Propagate(sd, {{table1 + i, 1037 + i, {996 + i}}});
    for (int32_t k = kViscosityPoints; k >= 1; --k) {
        v[1031 + k] = p[nu2 + k - 1];
        for (int32_t c = 952 + k; c >= 852 + k; c -= 5) v[c] = v[1031 + k];
        v[1077 + k] = v[1031 + k];
        for (int32_t c = 721 + k; c >= 621 + k; c -= 5) v[c] = v[1031 + k];
        v[1072 + k] = v[1031 + k];
    }
    v[104] = v[102] = v[98] = v[94];
    Propagate(sd, {{d2, 91, {135}}, {c2, 90, {132}}});
    for (int32_t c : {88, 86, 84, 82, 80, 78}) v[c] = p[kDummyAll];
    Propagate(sd, {{ratio1, 60, {62}}, {kDummy3, 59, {67, 65}}, {kDummy4, 28, {32, 30}}, {d3, 27, {51}},
                   {c3, 26, {48}}, {J2, 25, {34}}, {w1, 29, {39}}});
    v[112] = v[95];
    v[206] = v[163];
    v[212] = v[164];
}

// Both low-pass filters from the one base coefficient: one real pole each, no complex pair.
void FilterDesign(ModelContext* sd) {
    double* v = sd->realVars;
    ArrayDescriptor* a = sd->arrayVars;
    a[kFilterCoefficients].realValues[0] = v[var::filterBaseCoefficient];
    a[kFilterCoefficients].dims[0] = 1;
    for (auto [cutOff, poles, pole] : {std::tuple{114, kInertiaFilterPoles, 261}, {106, kGearFilterPoles, 259}}) {
        lowPassPoles(sd, &a[kFilterCoefficients], &a[kEmptyVector], &a[kEmptyVector], v[cutOff], &a[poles],
                     &a[kPairReal], &a[kPairImaginary], &a[kPairGain]);
        v[pole] = GetRealFromArray(&a[poles], 0);
        WorkspacePoolsReset(&sd->callPools);
    }
}

void InitialEquationsIII(ModelContext* sd) {
    double* v = sd->realVars;
    double* x = sd->x;
    const double* u = sd->realInputs;
    v[var::strevonInertiaSpeed] = v[29];
    x[kSpringDamperDSRelativeSpeed] = u[kWInDS] - v[var::strevonInertiaSpeed];
    v[76] = v[62] * x[kFinalDriveAdaptorAngle];
    v[225] = -v[var::inputSpringTorque];
    v[var::tauOutSD] = -(v[195] * v[var::inputSpringTorque]);
    v[153] = kRpmPerRadPerSecond * u[kWInSD];
    v[154] = kPressureScale * u[kP1In];
    v[157] = kViscosityScale * u[kNuIn];
    v[123] = kPressureScale * u[kP1In];
    v[120] = kViscosityScale * u[kNuIn];
    v[115] = static_cast<double>(sd->intInputs[kShift]);
    x[kGearBoxInputAdaptorSpeed] = v[96];
    v[231] = -v[var::outputSpringTorque];
    v[var::gearBoxDriveTorque] = -(v[199] * v[var::outputSpringTorque]);
    v[131] = -v[var::gearBoxDriveTorque];
    v[124] = Magnitude(v[var::gearBoxInertiaSpeed]);
    v[118] = kRpmPerRadPerSecond * v[124];
    v[119] = Magnitude(v[var::gearBoxDriveTorque]);
    v[15] = v[84] * v[96];
    v[12] = v[78] * v[var::gearBoxDriveTorque];
    v[55] = v[51] * x[kSpringDamperDSRelativeSpeed];
    v[54] = v[48] * x[kSpringDamperDSRelativeAngle];
    v[var::springDamperDSTorque] = v[54] + v[55];
    v[44] = -v[var::springDamperDSTorque];
    v[61] = v[32] * v[var::strevonInertiaSpeed];
    x[kFinalDriveAdaptorSpeed] = v[61];
    v[1099] = v[61] * v[62];
    x[kGearBoxOutputAdaptorSpeed] = v[67] * v[1099];
    v[97] = x[kGearBoxOutputAdaptorSpeed];
    v[14] = v[86] * x[kGearBoxOutputAdaptorSpeed];
    v[13] = v[61] * v[88];
    v[8] = -(v[30] * v[var::springDamperDSTorque]);
}

void StringParametersII(ModelContext* sd) {
    char** p = sd->stringParams;
    int32_t* iv = sd->intVars;
    CopyString(sd, str::dragNameCopy, str::dragName);
    ResolveInto(sd, str::pumpFile, p[param::fileName4]);
    ResolveInto(sd, str::pumpFileResolved, StringVariable(sd, str::pumpFile));
    CopyString(sd, str::speedLossNameCopy, str::speedLossName);
    CopyString(sd, str::torqueLossNameCopy, str::torqueLossName);
    for (int32_t k = kGearPositions; k >= 1; --k) {
        iv[443 + k] = sd->intParams[param::nGears1 + k - 1];
        iv[422 + k] = iv[443 + k];
        iv[401 + k] = iv[443 + k];
    }
    ResolveInto(sd, str::speedLossFile, p[param::fileName3]);
    ResolveInto(sd, str::speedLossFileResolved, StringVariable(sd, str::speedLossFile));
    ResolveInto(sd, str::torqueLossFile, p[param::fileName2]);
    ResolveInto(sd, str::torqueLossFileResolved, StringVariable(sd, str::torqueLossFile));
    // Copies, not the resolver's own texts: the variables stay readable for the life of the instance.
    for (int32_t n = 0; n < 5; ++n) ResolveInto(sd, str::pumpTableFiles + n, StringVariable(sd, str::pumpFileResolved));
    for (int32_t k = 0; k < kGearPositions; ++k) iv[488 + k] = iv[423 + k];
}

void GearIndices(ModelContext* sd) {
    const int64_t position = static_cast<int64_t>(sd->intInputs[kNGear]) + 1;
    const int64_t smallestW = IntArrayMin(sd->arrayVars[11]), smallestTau = IntArrayMin(sd->arrayVars[12]);
    sd->intVars[ivar::lossMapGearIndexW] = Clamped(position - smallestW, 1, kGearPositions);
    sd->intVars[ivar::lossMapGearIndexTau] = Clamped(position - smallestTau, 1, kGearPositions);
}

// A 1-D gear table from the 9 x 2 matrix at first, looked up at the gear input.
double GearTable(ModelContext* sd, int32_t handle, int32_t matrix, int32_t first) {
    ArrayDescriptor* a = sd->arrayVars;
    vek_model::releaseCombiTable1D(sd, &sd->externalObjects[handle]);
    std::copy_n(&sd->realVars[first], param::kTableElements, a[matrix].realValues);
    a[kColumnArray].intValues[0] = sd->intVars[ivar::ratioColumn];
    a[matrix].dims[0] = param::kTableElements / 2;
    a[matrix].dims[1] = 2;
    a[kColumnArray].dims[0] = 1;
    sd->externalObjects[handle] =
        combiTable1DConstructor(sd, kNoName, kNoName, &a[matrix], &a[kColumnArray], kSmoothness);
    WorkspacePoolsReset(&sd->callPools);
    const double value = combiTable1DValue(sd, sd->externalObjects[handle], 1, sd->realVars[115]);
    WorkspacePoolsReset(&sd->callPools);
    return value;
}

// The two 1-D gear tables, the filters in steady state at their values, and the gearbox acceleration.
void GearTables(ModelContext* sd) {
    double* v = sd->realVars;
    double* x = sd->x;
    v[492] = GearTable(sd, kGearRatioHandle, kRatioArray, 996);
    x[kGearFilterState] = 0.0;
    v[1119] = v[259];
    v[1120] = v[259] * v[492];
    x[kGearFilterState] = SolveScalar(sd, v[1119], v[1120], 232, "_b__177==0.",
                                      "Singular inconsistent scalar system for gearBox1.gearFilter.x[1]");
    v[var::gearRatioGuarded] = std::isgreater(fabs(x[kGearFilterState]), kRatioGuard) ? kRatioRounding * x[kGearFilterState]
                                                                        : kRatioGuard;
    v[107] = v[var::gearRatioGuarded] * x[kGearBoxOutputAdaptorAngle];
    x[kShaftKRelativeAngle] = v[107] - x[kGearBoxInertiaAngle];
    v[138] = v[132] * x[kShaftKRelativeAngle];
    v[var::gearBoxInputSpeed] = v[var::gearRatioGuarded] * x[kGearBoxOutputAdaptorSpeed];
    x[kShaftKRelativeSpeed] = v[var::gearBoxInputSpeed] - v[var::gearBoxInertiaSpeed];
    v[139] = v[135] * x[kShaftKRelativeSpeed];
    v[var::shaftKTorque] = v[138] + v[139];
    v[var::GearRatioOut] = v[98] * x[kGearFilterState];
    v[494] = GearTable(sd, kGearInertiaHandle, kInertiaArray, 1014);
    x[kInertiaFilterState] = 0.0;
    v[1121] = v[261];
    v[1122] = v[261] * v[494];
    x[kInertiaFilterState] = SolveScalar(sd, v[1121], v[1122], 233, "_b__179==0.",
                                         "Singular inconsistent scalar system for gearBox1.inertiaFilter.x[1]");
    v[var::gearBoxInertiaAcceleration] = 0.0;
    v[1123] = x[kInertiaFilterState];
    v[1124] = v[var::gearBoxDriveTorque] + v[var::shaftKTorque];
    v[var::gearBoxInertiaAcceleration] = SolveScalar(sd, v[1123], v[1124], 234, "_b__181==0.",
                                                     "Singular inconsistent scalar system for der(gearBox1.ineartia.w)");
    v[1112] = -v[var::gearBoxInertiaAcceleration];
}

// The gearbox loss through the gearbox, the final drive and the drive shaft.
void LossClosingEquations(ModelContext* sd) {
    double* v = sd->realVars;
    v[121] = -(v[144] + v[145]);
    v[122] = -v[121];
    v[110] = v[121] - v[var::shaftKTorque];
    v[130] = -(v[var::gearRatioGuarded] * v[110]);
    v[129] = -v[130];
    v[75] = -(v[102] * v[130]);
    v[77] = -v[75];
    v[var::tauGtoF] = v[75] * v[80];
    v[74] = -(v[62] * v[75]);
    v[73] = -v[74];
    v[46] = -(v[65] * v[74]);
    v[47] = -v[46];
    v[var::tauFtoD] = v[46] * v[82];
    v[var::strevonInertiaAcceleration] = 0.0;
    v[1125] = v[34];
    v[1126] = v[var::springDamperDSTorque] + v[46];
    v[var::strevonInertiaAcceleration] =
        SolveScalar(sd, v[1125], v[1126], 235, "_b__183==0.",
                    "Singular inconsistent scalar system for der(strevon1.inertiaDS.w)");
    v[1111] = -v[var::strevonInertiaAcceleration];
    v[117] = -(v[121] * v[124]);
    v[var::QfGB] = v[104] * v[117];
}

} // namespace

int32_t ClutchFrictionMode(const ModelContext* sd) {
    const int32_t m = sd->discreteIntsPre[kClutchMode];
    const double w = sd->x[kClutchRelativeSpeed];
    if (sd->intVars[ivar::clutchFree] != 0) return 2;
    if ((m == 1 || m == 2 || sd->discreteInts[kForwardStart] != 0) && w > 0.0) return 1;
    if ((m == -1 || m == 2 || sd->discreteInts[kBackwardStart] != 0) && w < 0.0) return -1;
    return 0;
}

namespace {

// The oil pump's torque and heat, the output values, the clutch's friction mode and friction power.
void PumpClosingEquations(ModelContext* sd) {
    double* v = sd->realVars;
    const double* y = sd->homotopyVariables;
    v[150] = -v[155];
    v[156] = sd->realInputs[kWInSD] * v[155];
    v[var::QfQuorrel] = v[151] * v[156];
    v[var::tauOutEop] = -(v[148] * v[155]);
    v[var::tauOutToFW] = v[var::tauOutEop] + v[var::tauOutSD];
    v[1116] = y[kInertia1Acceleration];
    v[213] = -v[var::clutchTorque];
    v[1115] = -y[kInertia2Acceleration];
    sd->discreteInts[kClutchMode] = ClutchFrictionMode(sd);
    v[168] = -(v[var::clutchTorque] * sd->x[kClutchRelativeSpeed]);
    v[191] = -v[168];
    v[var::QfSD] = -(v[168] * v[197]);
    v[1105] = kEnergyScale * v[168];
}

void SizeFilterArrays(ModelContext* sd) {
    ArrayDescriptor* a = sd->arrayVars;
    for (auto [array, size] : {std::pair{kInertiaFilterPoles, 1}, {kPairReal, 0}, {kPairImaginary, 0},
                               {kPairGain, 0}, {kGearFilterPoles, 1}})
        a[array].dims[0] = size;
}

int32_t SectionBody(ModelContext* sd) {
    SizeFilterArrays(sd);
    PropagationI(sd);
    InitialEquationsI(sd);
    StringParametersI(sd);
    CheckDragTableNames(sd);
    DeriveDragFileNames(sd);
    CheckLossTableNames(sd);
    sd->intVars[ivar::dragMapSelector] =
        Clamped(static_cast<int64_t>(sd->intInputs[kU]) + 1, 1, kDragGroups);
    BuildDragTables(sd);
    ClutchNormalForce(sd);
    if (!SolveInitialClutch(sd)) return 1;
    PropagationII(sd);
    FilterDesign(sd);
    InitialEquationsIII(sd);
    StringParametersII(sd);
    DeriveGearFileNames(sd);
    GearIndices(sd);
    GearTables(sd);
    BuildTorqueLossTables(sd);
    BuildSpeedLossTables(sd);
    LossClosingEquations(sd);
    BuildPumpTables(sd);
    PumpClosingEquations(sd);
    return 0;
}

} // namespace

const char* StringVariable(const ModelContext* sd, int32_t index) {
    const char* text = sd->stringVars[index];
    return text ? text : "";
}

void AssignString(ModelContext* sd, int32_t index, const char* text) {
    char** slot = &sd->stringVars[index];
    if (text && text[0] != '\0')
        AssignStringVariable(&sd->stringPools, slot, text, sd->stringVars, sd->stringVarsCapacity, index);
    else if (*slot)
        (*slot)[0] = '\0';
}

std::string Resolved(const ModelContext* sd, const char* path) {
    static constexpr size_t kPrefixLength = sizeof VEK_RESOURCE_PREFIX - 1;
    const std::string text = path ? path : "";
    if (text.compare(0, kPrefixLength, VEK_RESOURCE_PREFIX) != 0) return text;
    return sd->resourceDirectory + text.substr(kPrefixLength);
}

std::string Digits(ModelContext* sd, int64_t value) {
    std::string text = IntToString(&sd->runtime, &sd->evalPools, static_cast<VEK_int>(value), 0, 0, 1);
    return text;
}

int32_t initializationSection(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return SectionBody(sd); });
}

int32_t freeExternalObjects(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return ReleaseTableObjects(sd); });
}

} // namespace calvorin
