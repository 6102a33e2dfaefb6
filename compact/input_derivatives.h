// Time derivatives of sampled inputs, estimated by backward differences over the last samples, which
// the variable vector keeps (so they travel with FMU states).
#pragma once

#include <cstdint>

#include "model_positions.h"

// force: store the current sample without estimating. advance: run even without changed inputs and let
// the current sample enter the history when time has moved on. inputsChanged is cleared.
void estimateInputDerivatives(RealVector vector, int force, int advance, std::int32_t* inputsChanged);
