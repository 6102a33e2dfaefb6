// Per-library constants for which the compact runtime is compiled. Each library supplies one
// `kDimensions` of this type in its own "library_dimensions.h".
#pragma once

#include <cstdint>

// The variable vector of a compact library, indexed by value reference: the time, then from index 1 on the
// model's variables (x, the vector the model hooks receive).
inline constexpr int kTimeIndex = 0;
inline constexpr int kFirstVariableIndex = 1;

// The animation frames. A header frame holds the number of evaluated variables, the number of parameters,
// then the parameters; a step frame the head of the variable vector (the time and the evaluated variables);
// an error frame a marker, then the error text's bytes from its second double on.
enum HeaderFrameField : int { kFrameEvaluatedCount, kFrameParameterCount, kFrameFirstParameter };
enum ErrorFrameField : int { kFrameErrorMarker, kFrameErrorText };

struct ModelDimensions {
    int nReal;             // length of the variable vector; also the value reference of the auxiliary real
    int nStates;           // continuous states, the first evaluated variables
    int nEvaluated;        // evaluated variables, states included
    int nParameters;       // real parameters, following the evaluated variables
    int nIndicators;       // event indicators (and relations)
    int firstInput;        // value references whose change marks the inputs as changed
    int lastInput;
    int linearBlockEnd;    // x index where the linearly interpolated block of the dense output ends
    int exitCopyFirst;     // indices saved for a model-exchange instance when initialisation ends
    int exitCopyLast;
    int restoreFirst;      // indices restored for a model-exchange instance before a re-evaluation
    int restoreLast;
    int failedTableSlot;   // x index where the initial event reports a bad table identifier; -1 for none
    int eventIterationLimit;
    double tolerance;      // error tolerance of every communication step
    int exponentDigits;    // digits of the exponent of times in status messages (2 or 3)
    bool eventSearch;      // whether the integrator looks for indicator sign changes
    std::uint64_t tunableMask;  // bit k set: parameter k may change after initialisation
    const char* guid;      // the library's braced GUID
    // Inputs whose time derivatives the runtime estimates: inputs estimatedInputFirst .. + nEstimated - 1,
    // estimates at estimateFirst .., history (time and the inputs, newest sample first) at historyFirst.
    int nEstimated = 0;
    int estimatedInputFirst = 0;
    int estimateFirst = 0;
    int historyFirst = 0;

    constexpr int firstParameter() const { return nEvaluated + 1; }
    constexpr int firstDerivative() const { return nEvaluated + nParameters + 1; }
    constexpr int firstPreValue() const { return firstDerivative() + nStates; }
    constexpr int firstIndicator() const { return firstPreValue() + nEvaluated; }
    constexpr int nIntegers() const { return 5 * nIndicators; }
    constexpr int stringValueReference() const { return nReal + 1; }
    constexpr int copiedLength() const { return nEvaluated + nParameters; }  // x entries the integrator copies
    constexpr int stepFrameLength() const { return nEvaluated + 1; }
    constexpr int headerFrameLength() const { return kFrameFirstParameter + nParameters; }
    constexpr int historyLength() const { return nEstimated > 0 ? 2 * (1 + nEstimated) : 0; }
};

// A GUID is a 36-character GUID in braces.
constexpr bool isBracedGuid(const char* text) {
    int length = 0;
    while (text[length] != '\0') ++length;
    return length == 38 && text[0] == '{' && text[37] == '}';
}

constexpr bool isConsistent(const ModelDimensions& d) {
    return d.nReal > d.firstIndicator() + d.nIndicators - 1 && d.nStates >= 1 && d.nStates <= d.nEvaluated &&
           d.nParameters >= 0 && d.nParameters <= 64 && d.nIndicators >= 0 && d.firstInput <= d.lastInput &&
           d.lastInput <= d.nEvaluated && d.tolerance > 0 &&
           (d.exponentDigits == 2 || d.exponentDigits == 3) && d.linearBlockEnd >= d.nStates &&
           d.linearBlockEnd <= d.copiedLength() && isBracedGuid(d.guid) &&
           d.exitCopyLast < d.nReal && d.restoreLast < d.nReal && (d.nIndicators > 0 || !d.eventSearch) &&
           d.failedTableSlot < d.nEvaluated && d.eventIterationLimit >= 0 &&
           (d.nEstimated == 0 ||
            (d.estimatedInputFirst >= 1 && d.estimatedInputFirst + d.nEstimated - 1 <= d.nEvaluated &&
             d.estimateFirst >= 1 && d.estimateFirst + d.nEstimated - 1 <= d.nEvaluated &&
             d.historyFirst >= d.firstIndicator() + d.nIndicators && d.historyFirst + d.historyLength() <= d.nReal));
}
