// Calvorin's callbacks of the model function table.
#pragma once

#include <stdint.h>

#include "calvorin_variables.h"
#include "vek_solver_instance.h"

namespace calvorin {

int32_t startValues(ModelContext* sd);
int32_t initialStates(ModelContext* sd);
void updateMemory(ModelContext* sd);
void jacobianPattern(ModelContext* sd, uint8_t* pattern);
void blockSetup(struct BlockRecord* blocks);
void modelSizes(ModelAllocator allocator, ModelSizes* sizes);
void modelFunctions(ModelFunctionTable* table);

// Counts that nothing in the runtime asks for.
int32_t blockCount();
int32_t stateInfoCount();

} // namespace calvorin
