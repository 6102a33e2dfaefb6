// The S-function methods and model-reference callbacks of the control unit.
#pragma once

#include "simhost/simstruct.h"

namespace tcu {

void mdlInitializeSizes(SimStruct* S);
void mdlInitializeSampleTimes(SimStruct* S);
void mdlSetWorkWidths(SimStruct* S);
// Has to run before mdlStart: it loads the compiled calibration, which would otherwise overwrite
// the parameters that mdlStart fetches.
void mdlSetupRuntimeResources(SimStruct* S);
void mdlStart(SimStruct* S);
void mdlProcessParameters(SimStruct* S);
void mdlOutputs(SimStruct* S, int tid);
void mdlUpdate(SimStruct* S, int tid);
void mdlTerminate(SimStruct* S);
void mdlCleanupRuntimeResources(SimStruct* S);
mxArray* mdlGetSimState(SimStruct* S);
void mdlSetSimState(SimStruct* S, const mxArray* simState);

void systemInitializeMethod(SimStruct* S);
void systemResetMethod(SimStruct* S);
// Does the work of mdlOutputs and then mdlUpdate in one call, for the periodic task alone.
void periodicOutputUpdateMethod(SimStruct* S, int tid);

constexpr int kTaskPeriodic = 0;
// The negative ids are markers, not indices into a task table.
constexpr int kTaskParameter = -5;
constexpr int kTaskNone = -2;

}  // namespace tcu
