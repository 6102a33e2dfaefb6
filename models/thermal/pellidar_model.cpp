// Pellidar's binding to the common runtime: its sizes, its model function table, its Jacobian pattern and the
// instance hooks.
#include "model_template.h"
#include "pellidar_identity.h"
#include "pellidar_model.h"

namespace pellidar {

namespace {

// Connects the thermal model to the common runtime through one exported record, vekModelBinding.
// The record carries two callbacks of this model: modelSizes reports how large each vector has to
// be, and modelFunctions fills the table with the equations, the state attributes and the Jacobian
// pattern. Its memory, partition and flag hooks are the runtime's shared ones from vek_model. The
// sizes come from the same constants that dimension the tables, so both change together.
constexpr int32_t kNoHomotopy = -1;
constexpr int32_t kPartitions = 1;

// Structural Jacobian pattern: columns of each derivative's row (the gear set and the starting device exchange
// no heat directly).
constexpr uint8_t kPattern[kStates][kStates] = {
    {1, 1, 1, 1},
    {1, 1, 1, 0},
    {1, 1, 1, 1},
    {1, 0, 1, 1},
};

// The counts must agree with the positions in pellidar_variables.h, since the callbacks index the
// vectors by those positions. Zero blocks goes with the empty blockSetup below.
void modelSizes(ModelAllocator, ModelSizes* sizes) {
    sizes->states = kStates;
    sizes->realOutputs = kRealOutputs;
    sizes->realParams = kRealParams;
    sizes->stringParams = kStringParams;
    sizes->realInputs = kRealInputs;
    sizes->intVariables = kIntVariables;
    sizes->realVariables = kRealVariables;
    sizes->stringVariables = kStringVariables;
    sizes->externalObjects = kExternalObjects;
    sizes->arrayVariables = kArrayVariables;
    sizes->asserts = kAsserts;
    sizes->blocks = 0;
    sizes->stateInfos = kStateInfos;
    sizes->homotopyIndex = kNoHomotopy;
    sizes->partitions = kPartitions;
}

void jacobianPattern(ModelContext* sd, uint8_t* pattern) {
    // Writes just the ones, so the buffer has to arrive zeroed. Row 3, column 2 sets element 3 * 4
    // + 2 = 14.
    for (int32_t i = 0; i < kStates; ++i)
        for (int32_t j = 0; j < kStates; ++j)
            if (kPattern[i][j]) pattern[i * sd->size.states + j] = 1;
}

void blockSetup(struct BlockRecord*) {}

void modelFunctions(ModelFunctionTable* table) {
    vek_model::fillModelFunctions(table,
                                  {startValues, initialStates, initializationSection, residuals, outputs, updateMemory,
                                   freeExternalObjects},
                                  {kArrayVariableInfo, nullptr, nullptr, nullptr, nullptr, kStateInfo.data(),
                                   vek_model::afterInitialization, blockSetup, jacobianPattern, modelSizes});
}

} // namespace

} // namespace pellidar

// The initializer is positional, so its order must follow ModelBinding's fields.
extern "C" const ModelBinding vekModelBinding = {
    pellidar::kGuid,
    pellidar::kModelName,
    pellidar::modelSizes,
    pellidar::modelFunctions,
    vek_model::partitionSetup,
    vek_model::clockPartitions,
    vek_model::modelFlags,
    vek_model::allocModelMemory,
    vek_model::freeModelMemory,
    pellidar::kParameterInfo,
    pellidar::kOutputInfo,
    pellidar::kInputInfo,
};
