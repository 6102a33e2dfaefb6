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
#include "calvorin_relations.h"
#include "calvorin_section.h"
#include "calvorin_vectors.h"
#include "model_template.h"
#include "vek_array_operations.h"
#include "vek_builtins.h"
#include "vek_text_format.h"
#include "vek_zero_functions.h"

namespace calvorin {

namespace {

using positions::Member;

constexpr double kTwoPi = 6.283185307179586;
constexpr const char* kCutOffMessage = "f_cut > 0 required";
constexpr int32_t kGearFilterAssert = 0, kInertiaFilterAssert = 1;

// Parameter P -> real variable v, then each copy := v.
struct Copy {
    RealParam parameter;
    RealVar variable;
    // An empty list stores the parameter in its variable alone, as for w0, wIn0 and wOut0.
    std::initializer_list<RealVar> copies;
};

// Rows run in the order given, and each copy is taken from the variable just written, so all the
// names in a row hold the same value. One parameter may feed several rows, as kDummy1 does for the
// starting device's and the pump's gains.
void Propagate(ModelContext* sd, std::initializer_list<Copy> rows) {
    const auto v = Reals(sd);
    for (const Copy& row : rows) {
        v[row.variable] = RealParams(sd)[row.parameter];
        for (RealVar c : row.copies) v[c] = v[row.variable];
    }
}

// Reads the variable, not the parameter, so the Propagate call that fills it must come first. Zero
// and negative cut-offs fail as well as NaN. The index tells the two checks apart.
void CheckCutOff(ModelContext* sd, RealVar variable, const char* condition, int32_t index) {
    // A quiet comparison: a NaN cut-off fails the check instead of trapping.
    if (!std::isgreater(Reals(sd)[variable], 0.0))
        ModelAssert(0, condition, kCutOffMessage, &sd->runtime, 0, index, sd->time, kModelName);
}

// A scalar equation a * x = b: x := b / a, or 0 when both are 0; a zero a with a non-zero b fails the assert.
double SolveScalar(ModelContext* sd, double a, double b, int32_t index, const char* condition, const char* message) {
    return ScalarEquation(sd, a, b, 0.0, index, condition, message);
}

// Brings in only what the steps up to the clutch solution need, together with the two filter
// cut-offs; the rest waits for PropagationII. It must precede InitialEquationsI, which reads the
// spring constants, the gearbox speed gain and the three speeds set here.
void PropagationI(ModelContext* sd) {
    using namespace param;
    const auto v = Reals(sd);
    // nu1, last point first, into the viscosity axes of the drag map's groups (last group first).
    for (int32_t i = kViscosityPoints - 1; i >= 0; --i) {
        // Each group gets its own copy of the axis because the blend of a group reads its grid as
        // one contiguous stretch. With a stride of kViscosityPoints, point 2 of group 1 lands at
        // offset kViscosityPoints + 2.
        const RealVar point = Member(var::startingDeviceViscosityPoints, i);
        v[point] = RealParams(sd)[Member(nu1, i)];
        for (int32_t g = kDragGroups - 1; g >= 0; --g)
            v[Member(var::dragGroupViscosityAxes, kViscosityPoints * g + i)] = v[point];
    }
    // One damping and one stiffness serve both springs, and one J serves both inertias, so a
    // change to d1, c1 or J1 acts on the two sides of the clutch together.
    Propagate(sd, {{d1, var::startingDeviceDamping, {var::outputSpringDamping, var::inputSpringDamping}},
                   {c1, var::startingDeviceStiffness, {var::outputSpringStiffness, var::inputSpringStiffness}},
                   {J1, var::startingDeviceJ, {var::inertia2J, var::inertia1J}},
                   {kDummy2, var::gearBoxGain, {var::gearBoxSpeedGain}},
                   {f_cut2, var::gearFilterCutOffParameter, {var::gearFilterCutOff}}});
    CheckCutOff(sd, var::gearFilterCutOff, "_gearBox1_gearFilter_f_cut>0", kGearFilterAssert);
    Propagate(sd, {{f_cut1, var::inertiaFilterCutOffParameter, {var::inertiaFilterCutOff}}});
    CheckCutOff(sd, var::inertiaFilterCutOff, "_gearBox1_inertiaFilter_f_cut>0", kInertiaFilterAssert);
    Propagate(sd, {{tauMaxCap1, var::startingDeviceMaxTorque, {var::maxTorqueCapacity, var::clutchMaxTorque}},
                   {w0, var::gearBoxSpeedParameter, {}},
                   {wIn0, var::inertia1SpeedParameter, {}},
                   {wOut0, var::inertia2SpeedParameter, {}}});
    v[var::gearBoxInertiaSpeed] = v[var::gearBoxSpeedParameter];
    v[var::inertia1Speed] = v[var::inertia1SpeedParameter];
    v[var::inertia2Speed] = v[var::inertia2SpeedParameter];
}

// Works out the starting device's state before the clutch system is solved. The two spring angles
// are read as they stand in the state vector; the relative speeds are computed here, each before
// the damping torque that uses it. The output spring comes last because it needs the gearbox
// flange speed.
void InitialEquationsI(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    const auto u = RealInputs(sd);
    x[kClutchRelativeSpeed] = v[var::inertia2Speed] - v[var::inertia1Speed];
    x[kInputSpringRelativeSpeed] = v[var::inertia1Speed] - u[kWInSD];
    v[var::outputSpringStiffnessTorque] = v[var::outputSpringStiffness] * x[kOutputSpringRelativeAngle];
    v[var::inputSpringDampingTorque] = v[var::inputSpringDamping] * x[kInputSpringRelativeSpeed];
    v[var::inputSpringStiffnessTorque] = v[var::inputSpringStiffness] * x[kInputSpringRelativeAngle];
    v[var::inputSpringTorque] = InputSpringTorque(v[var::inputSpringStiffnessTorque], v[var::inputSpringDampingTorque]);
    // The two speeds in rpm, the scaled viscosity and the slip form the operating point of the
    // drag map, so they must be ready before BuildDragTables runs.
    v[var::inertia2SpeedRpm] = kRpmPerRadPerSecond * v[var::inertia2Speed];
    v[var::inertia1SpeedRpm] = kRpmPerRadPerSecond * v[var::inertia1Speed];
    v[var::dragMapViscosity] = kViscosityScale * u[kNuIn];
    // The sign is opposite to that of the clutch's relative speed state. With inertia1 at 110 and
    // inertia2 at 100 rad/s, the state is -10 while this slip is positive.
    v[var::clutchSlipRpm] = v[var::inertia1SpeedRpm] - v[var::inertia2SpeedRpm];
    v[var::gearBoxInputFlangeSpeed] = v[var::gearBoxSpeedGain] * v[var::gearBoxInertiaSpeed];
    x[kOutputSpringRelativeSpeed] = v[var::gearBoxInputFlangeSpeed] - v[var::inertia2Speed];
    v[var::outputSpringDampingTorque] = v[var::outputSpringDamping] * x[kOutputSpringRelativeSpeed];
    v[var::outputSpringTorque] = v[var::outputSpringStiffnessTorque] + v[var::outputSpringDampingTorque];
}

// The source text is held in a local string until the assignment has returned, so the pointer
// passed on stays valid throughout the call.
void CopyString(ModelContext* sd, StrVar target, StrVar source) {
    const std::string text = StringVariable(sd, source);
    AssignString(sd, target, text.c_str());
}

// The temporary string from Resolved lives to the end of the full expression, which is long enough
// for AssignString to read it. Its pointer must not be kept beyond this line.
void ResolveInto(ModelContext* sd, StrVar target, const char* path) {
    AssignString(sd, target, Resolved(sd, path).c_str());
}

// The parameter numbers do not follow the order of use: 1 is the drag map, 4 the pump, 3 the speed
// loss and 2 the torque loss. Only the drag map's file is resolved here, since its tables are
// built before the clutch is solved; the other maps get just their names, and their files follow
// in StringParametersII.
void StringParametersI(ModelContext* sd) {
    const auto p = StringParams(sd);
    AssignString(sd, str::dragName, p[param::tableName1]);
    for (int32_t g = kDragGroups - 1; g >= 0; --g) CopyString(sd, Member(str::dragNameBases, g), str::dragName);
    ResolveInto(sd, str::dragFile, p[param::fileName1]);
    // The file name passes through the resolver twice: the parameter's result is stored in
    // dragFile, and that text is resolved again into dragFileResolved. The other three files go
    // through the same two stages, so the first assignment must precede the second.
    ResolveInto(sd, str::dragFileResolved, StringVariable(sd, str::dragFile));
    AssignString(sd, str::pumpName, p[param::tableName4]);
    CopyString(sd, str::pumpNameBase, str::pumpName);
    AssignString(sd, str::speedLossName, p[param::tableName3]);
    for (int32_t g = kGearPositions - 1; g >= 0; --g)
        CopyString(sd, Member(str::speedLossNameBases, g), str::speedLossName);
    AssignString(sd, str::torqueLossName, p[param::tableName2]);
    for (int32_t g = kGearPositions - 1; g >= 0; --g)
        CopyString(sd, Member(str::torqueLossNameBases, g), str::torqueLossName);
}

// Fills the parameters and constants for everything after the clutch solution. It relies on
// PropagationI for the starting device's viscosity points, the gearbox gain and the three speed
// parameters, which it copies onward instead of reading the parameters again.
void PropagationII(ModelContext* sd) {
    using namespace param;
    const auto v = Reals(sd);
    const auto x = States(sd);
    const auto u = RealInputs(sd);
    const auto p = RealParams(sd);
    // All five adaptors share the one parameter fAdaptor. Each keeps its cut-off and the angular
    // value derived from it; a cut-off of 10 gives 62.83.
    for (auto [cutOff, angular] : {std::pair{var::gearBoxInputAdaptorCutOff, var::gearBoxInputAdaptorOmega},
                                   {var::inputAdaptorCutOff, var::inputAdaptorOmega},
                                   {var::gearBoxOutputAdaptorCutOff, var::gearBoxOutputAdaptorOmega},
                                   {var::finalDriveAdaptorCutOff, var::finalDriveAdaptorOmega},
                                   {var::strevonAdaptorCutOff, var::strevonAdaptorOmega}}) {
        v[cutOff] = p[fAdaptor];
        v[angular] = kTwoPi * v[cutOff];
    }
    x[kStrevonAdaptorSpeed] = u[kWInDS];
    v[var::inputAdaptorSpeed] = u[kWInSD];
    v[var::QfActuator] = u[kEActuatorI1] * u[kEopActV1];
    v[var::QfEop] = u[kEopActV1] * u[kEopI1];
    for (int32_t i = kViscosityPoints - 1; i >= 0; --i)
        v[Member(var::dragMapViscosityPoints, i)] = v[Member(var::startingDeviceViscosityPoints, i)];
    Propagate(
        sd, {{kDummy1, var::startingDeviceGain, {var::gearBoxDriveTorqueGain, var::clutchHeatGain, var::tauOutSDGain}},
             {kDummy1, var::pumpGain, {var::pumpHeatGain, var::pumpTorqueGain}}});
    // The table numbers are easily swapped: table2 holds the inertias and table1 the ratios.
    // GearTable later reads the flat copies in the same element order, so the layout must stay
    // that of the parameter.
    for (int32_t i = kTableElements - 1; i >= 0; --i)
        Propagate(sd, {{Member(table2, i), Member(var::inertiaTableParameters, i), {Member(var::inertiaTable, i)}}});
    for (int32_t i = kTableElements - 1; i >= 0; --i)
        Propagate(sd, {{Member(table1, i), Member(var::ratioTableParameters, i), {Member(var::ratioTable, i)}}});
    // nu2, last point first, into the viscosity axes of both gear-loss maps' groups (last gear first).
    for (int32_t i = kViscosityPoints - 1; i >= 0; --i) {
        // A single nu2 axis serves both gear-loss maps. Each map receives one copy per gear for
        // its blends and one more as its plain list of points.
        const RealVar point = Member(var::gearBoxViscosityPoints, i);
        v[point] = p[Member(nu2, i)];
        for (int32_t g = kGearPositions - 1; g >= 0; --g)
            v[Member(var::speedLossViscosityAxes, kViscosityPoints * g + i)] = v[point];
        v[Member(var::speedLossViscosityPoints, i)] = v[point];
        for (int32_t g = kGearPositions - 1; g >= 0; --g)
            v[Member(var::torqueLossViscosityAxes, kViscosityPoints * g + i)] = v[point];
        v[Member(var::torqueLossViscosityPoints, i)] = v[point];
    }
    // The gearbox gain itself was set from kDummy2 in PropagationI, so these three gains follow
    // that parameter although it does not appear here.
    v[var::gearBoxHeatGain] = v[var::gearBoxTorqueGain] = v[var::gearRatioOutGain] = v[var::gearBoxGain];
    Propagate(sd, {{d2, var::shaftKDampingParameter, {var::shaftKDamping}},
                   {c2, var::shaftKStiffnessParameter, {var::shaftKStiffness}}});
    for (RealVar c :
         {var::wDtoFGain, var::wFtoGGain, var::wGtoSGain, var::tauFtoDGain, var::tauGtoFGain, var::tauStoGGain})
        v[c] = p[kDummyAll];
    Propagate(sd, {{ratio1, var::finalDriveRatioParameter, {var::finalDriveRatio}},
                   {kDummy3, var::finalDriveGain, {var::finalDriveSpeedGain, var::finalDriveTorqueGain}},
                   {kDummy4, var::strevonGain, {var::strevonSpeedGain, var::strevonTorqueGain}},
                   {d3, var::springDamperDSDampingParameter, {var::springDamperDSDamping}},
                   {c3, var::springDamperDSStiffnessParameter, {var::springDamperDSStiffness}},
                   {J2, var::strevonJParameter, {var::strevonInertiaJ}},
                   {w1, var::strevonSpeedParameter, {var::strevonInertiaSpeedStart}}});
    // The start values are kept apart from the speeds that InitialEquationsI works with, but both
    // come from the same parameter variables.
    v[var::gearBoxInertiaSpeedStart] = v[var::gearBoxSpeedParameter];
    v[var::inertia1SpeedStart] = v[var::inertia1SpeedParameter];
    v[var::inertia2SpeedStart] = v[var::inertia2SpeedParameter];
}

// Both low-pass filters from the one base coefficient: one real pole each, no complex pair.
void FilterDesign(ModelContext* sd) {
    // Needs both cut-offs from PropagationI and the array sizes from SizeFilterArrays: one element
    // for each pole vector and none for the pair vectors. The two passes share the coefficient and
    // pair arrays, while each has its own pole vector.
    const auto v = Reals(sd);
    const auto a = Arrays(sd);
    a[arr::filterCoefficients].realValues[arr::baseCoefficientElement] = v[var::filterBaseCoefficient];
    a[arr::filterCoefficients].dims[0] = 1;
    for (auto [cutOff, poles, pole] :
         {std::tuple{var::inertiaFilterCutOff, arr::inertiaFilterPoles, var::inertiaFilterPole},
          {var::gearFilterCutOff, arr::gearFilterPoles, var::gearFilterPole}}) {
        lowPassPoles(sd, &a[arr::filterCoefficients], &a[kEmptyVector], &a[kEmptyVector], v[cutOff], &a[poles],
                     &a[arr::pairReal], &a[arr::pairImaginary], &a[arr::pairGain]);
        // The single pole is copied into a model variable before the workspace pools are reset.
        // GearTables then works from the variable and not from the array.
        v[pole] = GetRealFromArray(&a[poles], 0);
        WorkspacePoolsReset(&sd->callPools);
    }
}

// Extends the initial state from the starting device to the whole drivetrain. It uses both spring
// torques from InitialEquationsI and the gains and ratios from PropagationII. Speeds are carried
// from the strevon side back through the final drive to the gearbox output, so the order of those
// assignments matters.
void InitialEquationsIII(ModelContext* sd) {
    const auto v = Reals(sd);
    const auto x = States(sd);
    const auto u = RealInputs(sd);
    v[var::strevonInertiaSpeed] = v[var::strevonSpeedParameter];
    x[kSpringDamperDSRelativeSpeed] = u[kWInDS] - v[var::strevonInertiaSpeed];
    v[var::finalDriveInputAngle] = v[var::finalDriveRatio] * x[kFinalDriveAdaptorAngle];
    v[var::inputSpringReaction] = -v[var::inputSpringTorque];
    v[var::tauOutSD] = -(v[var::tauOutSDGain] * v[var::inputSpringTorque]);
    v[var::pumpSpeedRpm] = kRpmPerRadPerSecond * u[kWInSD];
    v[var::pumpPressure] = kPressureScale * u[kP1In];
    v[var::pumpViscosity] = kViscosityScale * u[kNuIn];
    v[var::gearLossPressure] = kPressureScale * u[kP1In];
    v[var::gearLossViscosity] = kViscosityScale * u[kNuIn];
    // The gear number comes from the kShift input, whereas the gear indices of the loss maps are
    // taken from kNGear in GearIndices.
    v[var::gearNumber] = static_cast<double>(IntInputs(sd)[kShift]);
    x[kGearBoxInputAdaptorSpeed] = v[var::gearBoxInputFlangeSpeed];
    v[var::outputSpringReaction] = -v[var::outputSpringTorque];
    v[var::gearBoxDriveTorque] = GearBoxDriveTorque(v[var::gearBoxDriveTorqueGain], v[var::outputSpringTorque]);
    v[var::gearBoxDriveReaction] = -v[var::gearBoxDriveTorque];
    // The loss maps are entered with magnitudes of speed and torque, so speeds of -100 and 100
    // rad/s reach the same table point. The direction of rotation is lost from here on, also in
    // the loss power computed from this magnitude.
    v[var::gearBoxSpeedMagnitude] = Magnitude(v[var::gearBoxInertiaSpeed]);
    v[var::gearBoxSpeedRpm] = kRpmPerRadPerSecond * v[var::gearBoxSpeedMagnitude];
    v[var::gearBoxTorqueMagnitude] = Magnitude(v[var::gearBoxDriveTorque]);
    v[var::wGtoS] = v[var::wGtoSGain] * v[var::gearBoxInputFlangeSpeed];
    v[var::tauStoG] = v[var::tauStoGGain] * v[var::gearBoxDriveTorque];
    v[var::springDamperDSDampingTorque] = v[var::springDamperDSDamping] * x[kSpringDamperDSRelativeSpeed];
    v[var::springDamperDSStiffnessTorque] = v[var::springDamperDSStiffness] * x[kSpringDamperDSRelativeAngle];
    v[var::springDamperDSTorque] = v[var::springDamperDSStiffnessTorque] + v[var::springDamperDSDampingTorque];
    v[var::springDamperDSReaction] = -v[var::springDamperDSTorque];
    v[var::strevonOutputSpeed] = v[var::strevonSpeedGain] * v[var::strevonInertiaSpeed];
    // The strevon output speed is passed back up the line. At 50 rad/s with a final drive ratio of
    // 3 and a speed gain of 1, the gearbox output adaptor starts at 150. GearTables multiplies
    // that state by the gear ratio later, so it has to be set here.
    x[kFinalDriveAdaptorSpeed] = v[var::strevonOutputSpeed];
    v[var::finalDriveInputSpeed] = v[var::strevonOutputSpeed] * v[var::finalDriveRatio];
    x[kGearBoxOutputAdaptorSpeed] = v[var::finalDriveSpeedGain] * v[var::finalDriveInputSpeed];
    v[var::gearBoxOutputFlangeSpeed] = x[kGearBoxOutputAdaptorSpeed];
    v[var::wFtoG] = v[var::wFtoGGain] * x[kGearBoxOutputAdaptorSpeed];
    v[var::wDtoF] = v[var::strevonOutputSpeed] * v[var::wDtoFGain];
    v[var::tauOutDS] = -(v[var::strevonTorqueGain] * v[var::springDamperDSTorque]);
}

// Completes the file names left open by StringParametersI and spreads the gear list. It runs
// before DeriveGearFileNames and GearIndices in SectionBody, and it reads the names that
// StringParametersI stored.
void StringParametersII(ModelContext* sd) {
    const auto p = StringParams(sd);
    const auto iv = Integers(sd);
    CopyString(sd, str::dragNameCopy, str::dragName);
    ResolveInto(sd, str::pumpFile, p[param::fileName4]);
    ResolveInto(sd, str::pumpFileResolved, StringVariable(sd, str::pumpFile));
    CopyString(sd, str::speedLossNameCopy, str::speedLossName);
    CopyString(sd, str::torqueLossNameCopy, str::torqueLossName);
    for (int32_t i = kGearPositions - 1; i >= 0; --i) {
        // Each gear number is stored once as given and then copied to both loss maps, so the two
        // maps start from the same list.
        iv[Member(ivar::gearNumbers, i)] = IntParams(sd)[Member(param::nGears1, i)];
        iv[Member(ivar::speedLossGears, i)] = iv[Member(ivar::gearNumbers, i)];
        iv[Member(ivar::torqueLossGears, i)] = iv[Member(ivar::gearNumbers, i)];
    }
    ResolveInto(sd, str::speedLossFile, p[param::fileName3]);
    ResolveInto(sd, str::speedLossFileResolved, StringVariable(sd, str::speedLossFile));
    ResolveInto(sd, str::torqueLossFile, p[param::fileName2]);
    ResolveInto(sd, str::torqueLossFileResolved, StringVariable(sd, str::torqueLossFile));
    // Copies, not the resolver's own texts: the variables stay readable for the life of the instance.
    for (int32_t n = 0; n < kTablesPerGroup; ++n)
        ResolveInto(sd, Member(str::pumpTableFiles, n), StringVariable(sd, str::pumpFileResolved));
    for (int32_t k = 0; k < kGearPositions; ++k)
        iv[Member(ivar::speedLossFileGears, k)] = iv[Member(ivar::speedLossGears, k)];
}

void GearIndices(ModelContext* sd) {
    // The input is widened before 1 is added, so the largest 32-bit value cannot overflow.
    // Subtracting the smallest gear number turns the gear into a 1-based position: with a smallest
    // gear of -1, input 3 gives 3 + 1 + 1 = 5. An input below the smallest gear is held at 1 and
    // one too high at kGearPositions. The position matches the list where the gears rise by one
    // from entry to entry.
    const int64_t position = static_cast<int64_t>(IntInputs(sd)[kNGear]) + 1;
    const int64_t smallestW = IntArrayMin(Arrays(sd)[arr::speedLossGearArray]),
                  smallestTau = IntArrayMin(Arrays(sd)[arr::torqueLossGearArray]);
    Integers(sd)[ivar::lossMapGearIndexW] = Clamped(position - smallestW, 1, kGearPositions);
    Integers(sd)[ivar::lossMapGearIndexTau] = Clamped(position - smallestTau, 1, kGearPositions);
}

// A 1-D gear table from the 9 x 2 matrix at first, looked up at the gear input.
double GearTable(ModelContext* sd, TableHandle handle, ArrayVariable matrix, RealVar first) {
    const auto a = Arrays(sd);
    // The handle is overwritten below, so an object still held from an earlier run is released
    // first; otherwise it would be lost on a repeated initialization.
    vek_model::releaseCombiTable1D(sd, &TableObjects(sd)[handle]);
    for (int32_t k = 0; k < param::kTableElements; ++k) a[matrix].realValues[k] = Reals(sd)[Member(first, k)];
    a[arr::gearTableColumn].intValues[arr::gearColumnElement] = Integers(sd)[ivar::ratioColumn];
    // The matrix is filled as a flat run of elements, and its shape is set separately: half as
    // many rows as elements, with 2 columns. Both must be in place before the constructor reads
    // the descriptor.
    a[matrix].dims[0] = param::kTableElements / 2;
    a[matrix].dims[1] = 2;
    a[arr::gearTableColumn].dims[0] = 1;
    TableObjects(sd)[handle] =
        combiTable1DConstructor(sd, kNoName, kNoName, &a[matrix], &a[arr::gearTableColumn], kSmoothness);
    WorkspacePoolsReset(&sd->callPools);
    return GearTableValue(sd, handle);
}

// The two 1-D gear tables, the filters in steady state at their values, and the gearbox acceleration.
void GearTables(ModelContext* sd) {
    // The ratio chain comes first and the inertia chain second, because the gearbox acceleration
    // at the end needs the shaft torque from the one and the filtered inertia from the other. Both
    // chains need the poles from FilterDesign.
    const auto v = Reals(sd);
    const auto x = States(sd);
    v[var::gearRatioTableValue] = GearTable(sd, kGearRatioHandle, arr::ratioTableMatrix, var::ratioTable);
    x[kGearFilterState] = 0.0;
    v[var::gearFilterStartCoefficient] = v[var::gearFilterPole];
    // The steady state is written as pole * x = pole * table value, so the state starts at the
    // table value. With a pole of -2 and a table value of 3.5, the right side is -7 and x is 3.5.
    // A pole of 0 makes both sides 0 and leaves the state at 0.
    v[var::gearFilterStartRightSide] = v[var::gearFilterPole] * v[var::gearRatioTableValue];
    x[kGearFilterState] =
        SolveScalar(sd, v[var::gearFilterStartCoefficient], v[var::gearFilterStartRightSide], kGearFilterStartAssert,
                    "_b__177==0.", "Singular inconsistent scalar system for gearBox1.gearFilter.x[1]");
    // A filtered ratio whose magnitude does not exceed kRatioGuard, zero included, is replaced by
    // kRatioGuard. A NaN takes the same branch, since the quiet comparison is false for it.
    v[var::gearRatioGuarded] =
        std::isgreater(fabs(x[kGearFilterState]), kRatioGuard) ? kRatioRounding * x[kGearFilterState] : kRatioGuard;
    v[var::gearBoxInputAngle] = v[var::gearRatioGuarded] * x[kGearBoxOutputAdaptorAngle];
    x[kShaftKRelativeAngle] = v[var::gearBoxInputAngle] - x[kGearBoxInertiaAngle];
    v[var::shaftKStiffnessTorque] = v[var::shaftKStiffness] * x[kShaftKRelativeAngle];
    v[var::gearBoxInputSpeed] = v[var::gearRatioGuarded] * x[kGearBoxOutputAdaptorSpeed];
    x[kShaftKRelativeSpeed] = v[var::gearBoxInputSpeed] - v[var::gearBoxInertiaSpeed];
    v[var::shaftKDampingTorque] = v[var::shaftKDamping] * x[kShaftKRelativeSpeed];
    v[var::shaftKTorque] = v[var::shaftKStiffnessTorque] + v[var::shaftKDampingTorque];
    // The output reports the filter state itself, not the guarded ratio that the shaft equations
    // use.
    v[var::GearRatioOut] = v[var::gearRatioOutGain] * x[kGearFilterState];
    v[var::gearInertiaTableValue] = GearTable(sd, kGearInertiaHandle, arr::inertiaTableMatrix, var::inertiaTable);
    x[kInertiaFilterState] = 0.0;
    v[var::inertiaFilterStartCoefficient] = v[var::inertiaFilterPole];
    v[var::inertiaFilterStartRightSide] = v[var::inertiaFilterPole] * v[var::gearInertiaTableValue];
    x[kInertiaFilterState] = SolveScalar(sd, v[var::inertiaFilterStartCoefficient], v[var::inertiaFilterStartRightSide],
                                         kInertiaFilterStartAssert, "_b__179==0.",
                                         "Singular inconsistent scalar system for gearBox1.inertiaFilter.x[1]");
    v[var::gearBoxInertiaAcceleration] = 0.0;
    // The filtered inertia acts as the coefficient and the two torques as the right side: an
    // inertia of 0.5 under a torque sum of 30 gives an acceleration of 60.
    v[var::gearBoxInertiaStartCoefficient] = x[kInertiaFilterState];
    v[var::gearBoxInertiaStartTorqueSum] = v[var::gearBoxDriveTorque] + v[var::shaftKTorque];
    v[var::gearBoxInertiaAcceleration] = SolveScalar(
        sd, v[var::gearBoxInertiaStartCoefficient], v[var::gearBoxInertiaStartTorqueSum], kGearBoxInertiaStartAssert,
        "_b__181==0.", kGearBoxInertiaSingular);
    v[var::shaftKRelativeAcceleration] = -v[var::gearBoxInertiaAcceleration];
}

// The gearbox loss through the gearbox, the final drive and the drive shaft. The torques through the gear
// ratio, the gains and the final drive take the factor first here and last in the continuous equations: each
// place keeps its own form (see calvorin_relations.h).
void LossClosingEquations(ModelContext* sd) {
    // Both loss tables must have been built before this point, as their torques open the chain.
    // For a loss torque of 5, a shaft torque of 105, a gear ratio of 3 and a final drive ratio of
    // 2 with unit gains, the net torque is -100, the gearbox output 300, the final drive input
    // -300, its output 600 and the torque on the strevon inertia -600.
    const auto v = Reals(sd);
    v[var::gearLossTorque] = GearLossTorque(v[var::torqueLossTorque], v[var::speedLossTorque]);
    v[var::gearLossReaction] = -v[var::gearLossTorque];
    v[var::gearBoxNetTorque] = v[var::gearLossTorque] - v[var::shaftKTorque];
    v[var::gearBoxOutputTorque] = -(v[var::gearRatioGuarded] * v[var::gearBoxNetTorque]);
    v[var::gearBoxOutputReaction] = -v[var::gearBoxOutputTorque];
    v[var::gearBoxToFinalDriveTorque] = -(v[var::gearBoxTorqueGain] * v[var::gearBoxOutputTorque]);
    v[var::gearBoxToFinalDriveReaction] = -v[var::gearBoxToFinalDriveTorque];
    v[var::tauGtoF] = v[var::gearBoxToFinalDriveTorque] * v[var::tauGtoFGain];
    v[var::finalDriveOutputTorque] = -(v[var::finalDriveRatio] * v[var::gearBoxToFinalDriveTorque]);
    v[var::finalDriveOutputReaction] = -v[var::finalDriveOutputTorque];
    v[var::finalDriveToStrevonTorque] = -(v[var::finalDriveTorqueGain] * v[var::finalDriveOutputTorque]);
    v[var::finalDriveToStrevonReaction] = -v[var::finalDriveToStrevonTorque];
    v[var::tauFtoD] = v[var::finalDriveToStrevonTorque] * v[var::tauFtoDGain];
    v[var::strevonInertiaAcceleration] = 0.0;
    v[var::strevonInertiaStartCoefficient] = v[var::strevonInertiaJ];
    // The strevon inertia is driven by the spring damper's torque and the final drive's torque,
    // each with its sign already in it, so they are simply added.
    v[var::strevonInertiaStartTorqueSum] = v[var::springDamperDSTorque] + v[var::finalDriveToStrevonTorque];
    v[var::strevonInertiaAcceleration] = SolveScalar(
        sd, v[var::strevonInertiaStartCoefficient], v[var::strevonInertiaStartTorqueSum], kStrevonInertiaStartAssert,
        "_b__183==0.", kStrevonInertiaSingular);
    v[var::springDamperDSRelativeAcceleration] = -v[var::strevonInertiaAcceleration];
    v[var::gearBoxLossPower] = -(v[var::gearLossTorque] * v[var::gearBoxSpeedMagnitude]);
    v[var::QfGB] = v[var::gearBoxHeatGain] * v[var::gearBoxLossPower];
}

} // namespace

// Returns 2 for a free clutch, 1 or -1 for sliding and 0 otherwise. Sliding needs both a speed of
// matching sign and a reason: the same direction before, a free clutch before, or a start flag. If
// the previous mode is 1 and the speed has turned to -0.1 with no backward start, the result is 0,
// so a reversal does not pass straight from 1 to -1. A speed of exactly 0 also gives 0.
int32_t ClutchFrictionMode(const ModelContext* sd) {
    const int32_t m = PreValues(sd)[kClutchMode];
    const double w = States(sd)[kClutchRelativeSpeed];
    if (Integers(sd)[ivar::clutchFree] != 0) return 2;
    if ((m == 1 || m == 2 || DiscreteInts(sd)[kForwardStart] != 0) && w > 0.0) return 1;
    if ((m == -1 || m == 2 || DiscreteInts(sd)[kBackwardStart] != 0) && w < 0.0) return -1;
    return 0;
}

namespace {

// The oil pump's torque and heat, the output values, the clutch's friction mode and friction power.
void PumpClosingEquations(ModelContext* sd) {
    // Takes the accelerations found by SolveInitialClutch from the block values, which therefore
    // must not be overwritten in between. The pump torque has to be available from
    // BuildPumpTables.
    const auto v = Reals(sd);
    const auto y = BlockValues(sd);
    v[var::pumpReaction] = -v[var::pumpTorque];
    v[var::pumpPower] = RealInputs(sd)[kWInSD] * v[var::pumpTorque];
    v[var::QfQuorrel] = v[var::pumpHeatGain] * v[var::pumpPower];
    v[var::tauOutEop] = -(v[var::pumpTorqueGain] * v[var::pumpTorque]);
    // Adds the starting device's share, set in InitialEquationsIII, to the pump's share from the
    // line before.
    v[var::tauOutToFW] = v[var::tauOutEop] + v[var::tauOutSD];
    // The signs of the two spring accelerations differ because inertia1 sits at the far end of the
    // input spring and inertia2 at the near end of the output spring.
    v[var::inputSpringRelativeAcceleration] = y[kInertia1Acceleration];
    v[var::clutchReaction] = -v[var::clutchTorque];
    v[var::outputSpringRelativeAcceleration] = -y[kInertia2Acceleration];
    DiscreteInts(sd)[kClutchMode] = ClutchFrictionMode(sd);
    v[var::clutchFrictionPower] = ClutchFrictionPower(v[var::clutchTorque], States(sd)[kClutchRelativeSpeed]);
    v[var::clutchFrictionHeat] = -v[var::clutchFrictionPower];
    v[var::QfSD] = -(v[var::clutchFrictionPower] * v[var::clutchHeatGain]);
    v[var::clutchEnergyRate] = kEnergyScale * v[var::clutchFrictionPower];
}

void SizeFilterArrays(ModelContext* sd) {
    // One real pole is expected from each filter and no complex pair, hence the sizes 1 and 0.
    // FilterDesign passes these descriptors on without setting their sizes again.
    const auto a = Arrays(sd);
    for (auto [array, size] : {std::pair{arr::inertiaFilterPoles, 1}, {arr::pairReal, 0}, {arr::pairImaginary, 0},
                               {arr::pairGain, 0}, {arr::gearFilterPoles, 1}})
        a[array].dims[0] = size;
}

// Runs the steps in order of dependence. The drag tables and the normal force come before the
// clutch system, since the torque limit has to be known when it is solved. The gear tables precede
// the loss tables, and the closing equations follow the tables they read.
int32_t SectionBody(ModelContext* sd) {
    SizeFilterArrays(sd);
    PropagationI(sd);
    InitialEquationsI(sd);
    StringParametersI(sd);
    CheckDragTableNames(sd);
    DeriveDragFileNames(sd);
    CheckLossTableNames(sd);
    // The map group is chosen from the input before the drag tables are built, so the selection is
    // in place for the first blend.
    Integers(sd)[ivar::dragMapSelector] = DragMapGroup(IntInputs(sd)[kU]);
    BuildDragTables(sd);
    ClutchNormalForce(sd);
    // An unsolved clutch system ends the section with 1, and none of the steps below run. The
    // gearbox, pump and output variables they would set are then not initialized by this call.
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

std::string Digits(ModelContext* sd, int64_t value) {
    // The value is narrowed to VEK_int for the conversion, so a caller must stay within that
    // type's range. The text is returned as an independent string that does not rely on the
    // evaluation pool.
    std::string text = IntToString(&sd->runtime, &sd->evalPools, static_cast<VEK_int>(value), 0, 0, 1);
    return text;
}

int32_t initializationSection(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return SectionBody(sd); });
}

// GearTable releases only an object it is about to replace, so the last ones built stay alive
// until this call.
int32_t freeExternalObjects(ModelContext* sd) {
    return vek_model::Guarded(sd, VEK_GUARD_COMPUTING, [sd] { return ReleaseTableObjects(sd); });
}

} // namespace calvorin
