// The variable tables of a compact library's model: from them come its start values and its model description.
#pragma once

#include "model_positions.h"

// Start value of the recording-file name, the one String variable: names no file. The model description
// declares it, and the variable reads it until the master sets a name.
inline constexpr const char* kRecordingFileNameStart = "DISABLED";

enum class Causality { Independent, Local, Input, Output, Parameter };
enum class Variability { Fixed, Discrete, Continuous };
enum class Initial { None, Exact, Approx };

struct RealVariable {
    RealReference valueReference;
    const char* name;
    Causality causality;
    Variability variability;
    Initial initial;
    double start;
    RealReference derivativeOf;  // the state whose derivative this is; kNoReal for none
    const char* description;
};

// The unit of a Real, for the model description only: the library itself never reads units.
struct RealUnit {
    RealReference valueReference;
    const char* unit;
};

// Integer variables are local and discrete: the relation bookkeeping.
struct IntegerVariable {
    IntegerReference valueReference;
    const char* name;
    int start;
    const char* description;
};
