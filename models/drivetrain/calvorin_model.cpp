// Calvorin's binding to the common runtime: its sizes, its model function table, the step hooks, the Jacobian
// pattern, the set-up of its two implicit blocks and the instance hooks.
#include <initializer_list>

#include "calvorin_equations.h"
#include "calvorin_identity.h"
#include "calvorin_model.h"
#include "calvorin_section.h"
#include "calvorin_vectors.h"
#include "model_template.h"
#include "vek_block_record.h"

namespace calvorin {

namespace {

// Structural Jacobian pattern: the states that each state's derivative depends on, row by row.
struct PatternRow {
    // The row index of the pattern: the state whose derivative the row describes.
    State derivative;
    std::initializer_list<State> states;
};
// A row lists the states that reach its derivative through any chain of intermediate variables in
// ResidualsBody, not just those in its last formula. The row of kFinalDriveAdaptorSpeed shows
// this: its acceleration uses strevonOutputSpeed, which is kStrevonAdaptorSpeed less
// kSpringDamperDSRelativeSpeed times a gain, and its own speed, hence three entries. When an
// equation gains or loses a state, its row has to change with it.
const PatternRow kPattern[] = {
    {kStrevonAdaptorSpeed, {kStrevonAdaptorSpeed}},
    {kFinalDriveAdaptorSpeed, {kStrevonAdaptorSpeed, kFinalDriveAdaptorSpeed, kSpringDamperDSRelativeSpeed}},
    {kGearBoxOutputAdaptorSpeed, {kFinalDriveAdaptorSpeed, kGearBoxOutputAdaptorSpeed}},
    {kClutchRelativeSpeed,
     {kClutchRelativeSpeed, kGearBoxInputAdaptorSpeed, kInputSpringRelativeSpeed, kOutputSpringRelativeSpeed,
      kInputSpringRelativeAngle, kOutputSpringRelativeAngle}},
    {kGearBoxInputAdaptorSpeed,
     {kGearBoxOutputAdaptorSpeed, kGearBoxInputAdaptorSpeed, kShaftKRelativeSpeed, kGearFilterState}},
    {kInputSpringRelativeSpeed,
     {kClutchRelativeSpeed, kGearBoxInputAdaptorSpeed, kInputSpringRelativeSpeed, kOutputSpringRelativeSpeed,
      kInputSpringRelativeAngle, kOutputSpringRelativeAngle}},
    {kOutputSpringRelativeSpeed,
     {kGearBoxOutputAdaptorSpeed, kClutchRelativeSpeed, kGearBoxInputAdaptorSpeed, kInputSpringRelativeSpeed,
      kOutputSpringRelativeSpeed, kShaftKRelativeSpeed, kGearFilterState, kInputSpringRelativeAngle,
      kOutputSpringRelativeAngle}},
    {kShaftKRelativeSpeed,
     {kFinalDriveAdaptorSpeed, kGearBoxOutputAdaptorSpeed, kOutputSpringRelativeSpeed, kShaftKRelativeSpeed,
      kGearFilterState, kInertiaFilterState, kShaftKRelativeAngle, kOutputSpringRelativeAngle}},
    {kSpringDamperDSRelativeSpeed,
     {kStrevonAdaptorSpeed, kGearBoxOutputAdaptorSpeed, kOutputSpringRelativeSpeed, kShaftKRelativeSpeed,
      kSpringDamperDSRelativeSpeed, kGearFilterState, kSpringDamperDSRelativeAngle, kShaftKRelativeAngle,
      kOutputSpringRelativeAngle}},
    {kGearFilterState, {kGearFilterState}},
    {kInertiaFilterState, {kInertiaFilterState}},
    {kStrevonAdaptorAngle, {kStrevonAdaptorSpeed}},
    {kSpringDamperDSRelativeAngle, {kSpringDamperDSRelativeSpeed}},
    {kFinalDriveAdaptorAngle, {kFinalDriveAdaptorSpeed}},
    {kGearBoxInertiaAngle, {kGearBoxOutputAdaptorSpeed, kShaftKRelativeSpeed, kGearFilterState}},
    {kGearBoxOutputAdaptorAngle, {kGearBoxOutputAdaptorSpeed}},
    {kShaftKRelativeAngle, {kShaftKRelativeSpeed}},
    {kClutchRelativeAngle, {kClutchRelativeSpeed}},
    {kClutchDissipatedEnergy,
     {kClutchRelativeSpeed, kGearBoxInputAdaptorSpeed, kInputSpringRelativeSpeed, kOutputSpringRelativeSpeed,
      kInputSpringRelativeAngle, kOutputSpringRelativeAngle}},
    {kGearBoxInputAdaptorAngle, {kGearBoxInputAdaptorSpeed}},
    {kInputSpringRelativeAngle, {kInputSpringRelativeSpeed}},
    {kOutputSpringRelativeAngle, {kOutputSpringRelativeSpeed}},
};

// Iteration-variable names of the two blocks: kInitialClutchBlock solves the initial clutch system,
// kRunningClutchBlock the clutch in the continuous equations; both share the clutch's slip.
constexpr const char* kBlockNames[kBlocks][kBlockVariables] = {
    {"der(startingDevices1.inertia2.w)", "startingDevices1.clutch.sa"},
    {"der(startingDevices1.inertia1.w)", "startingDevices1.clutch.sa"},
};
// Both variables of both blocks begin their iteration here, accelerations and clutch variable
// alike.
constexpr double kIterationStart = 1.0;

} // namespace

// Gearbox and TorqueChain hand these kept accelerations to ScalarEquation together with each
// equation's coefficient and torque sum. The residuals only read the kept values, so repeated
// evaluations work from the same pair until this hook copies the latest solutions over.
void updateMemory(ModelContext* sd) {
    Reals(sd)[var::keptGearBoxInertiaAcceleration] = Reals(sd)[var::gearBoxInertiaAcceleration];
    Reals(sd)[var::keptStrevonInertiaAcceleration] = Reals(sd)[var::strevonInertiaAcceleration];
}

// The matrix is dense and stored by rows, one row per derivative: with 22 states, row 1 and column
// 0 land at 1 * 22 + 0 = 22. Only ones are written, so the buffer must hold n * n bytes and be
// zeroed beforehand for the other entries to read as independent.
void jacobianPattern(ModelContext* sd, uint8_t* pattern) {
    const int32_t n = sd->size.states;
    for (const PatternRow& row : kPattern)
        for (State state : row.states) pattern[positions::Index(row.derivative) * n + positions::Index(state)] = 1;
}

// Expects room for kBlocks records and fills both in the same way, apart from the variable names.
// The names are string literals with static storage, so they outlive any record that refers to
// them.
void blockSetup(struct BlockRecord* blocks) {
    for (int32_t b = 0; b < kBlocks; ++b)
        for (int32_t v = 0; v < kBlockVariables; ++v) {
            BlockRecord& block = blocks[b];
            block.names[v] = kBlockNames[b][v];
            // With both flags at 0 the variables are declared unbounded, and the 0.0 stored beside
            // each flag is mere filling, not a limit.
            block.hasMinimum[v] = 0;
            block.minimum[v] = 0.0;
            block.hasMaximum[v] = 0;
            block.maximum[v] = 0.0;
            block.startValue[v] = kIterationStart;
        }
}

// The allocator goes unnamed because the sizes are compile-time constants and nothing is
// allocated; the parameter stays for the callback's signature. The counts must agree with the
// tables that modelFunctions registers.
void modelSizes(ModelAllocator, ModelSizes* sizes) {
    sizes->states = kStates;
    sizes->keptReals = kBlockValues;
    sizes->unreadCounts[0] = kAuxiliaryCount;
    sizes->realOutputs = kRealOutputs;
    sizes->intParams = kIntParams;
    sizes->realParams = kRealParams;
    sizes->stringParams = kStringParams;
    sizes->intInputs = kIntInputs;
    sizes->realInputs = kRealInputs;
    sizes->discreteInts = kDiscreteInts;
    sizes->intVariables = kIntVariables;
    sizes->realVariables = kRealVariables;
    sizes->stringVariables = kStringVariables;
    sizes->zeroFunctions = kZeroFunctions;
    sizes->externalObjects = kExternalObjects;
    sizes->arrayVariables = kArrayVariables;
    sizes->asserts = kAsserts;
    sizes->blocks = kBlocks;
    sizes->stateInfos = kStateInfos;
    sizes->homotopyIndex = kNoHomotopy;
    sizes->keptRealsFirstSaved = kFirstSavedBlockValue;
    sizes->partitions = kPartitions;
}

// Both brace lists are positional, so an entry can be moved or dropped only together with the
// matching member of the aggregate it fills. The two null pointers hold places for which this
// model supplies nothing.
void modelFunctions(ModelFunctionTable* table) {
    vek_model::fillModelFunctions(table,
                                  {startValues, initialStates, initializationSection, residuals, outputs, updateMemory,
                                   freeExternalObjects},
                                  {kArrayVariableInfo.data(), kZeroFunctionInfo.data(), nullptr, nullptr, kBlockInfo,
                                   kStateInfo.data(), vek_model::afterInitialization, blockSetup, jacobianPattern,
                                   modelSizes});
    // Set after fillModelFunctions, so that the general fill cannot overwrite it.
    table->numericColumnLists = kNumericColumnLists;
}

int32_t blockCount() { return kBlocks; }

int32_t stateInfoCount() { return kStateInfos; }

} // namespace calvorin

// In this form without braces, extern "C" gives the const object external linkage as well as an
// unmangled name, so other code can link to it by that name. The initializers are positional and
// must follow the member order of ModelBinding.
extern "C" const ModelBinding vekModelBinding = {
    calvorin::kGuid,
    calvorin::kModelName,
    calvorin::modelSizes,
    calvorin::modelFunctions,
    vek_model::partitionSetup,
    vek_model::clockPartitions,
    vek_model::modelFlags,
    vek_model::allocModelMemory,
    vek_model::freeModelMemory,
    calvorin::kParameterInfo,
    calvorin::kOutputInfo,
    calvorin::kInputInfo,
};
