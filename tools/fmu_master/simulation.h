// The co-simulation run: loads the model library, instantiates it, sets values and inputs, steps it from
// start to stop and writes the recorded variables.
#pragma once

#include "command_line.h"

// Returns the exit status (0: completed, or ended early by the model with fmi2Discard). Throws
// std::runtime_error with the reason when the run fails; the instance is freed and the temporary folder
// removed before the exception leaves.
int runMaster(const MasterOptions& options);
