// Per-library constants for which the compact runtime is compiled. Each library supplies one
// `kDimensions` of this type in its own "library_dimensions.h".
#pragma once

#include <cstdint>

#include "model_positions.h"

// The variable vector of a compact library is indexed by value reference: the time (kTimeReference), then from
// kFirstVariable on the model's variables (x, the vector the model hooks receive).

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
    RealReference firstInput;       // the Reals whose change marks the inputs as changed
    RealReference lastInput;
    RealReference linearBlockLast;  // the last Real of the linearly interpolated block of the dense output
    RealReference exitCopyFirst;    // Reals saved for a model-exchange instance when initialisation ends
    RealReference exitCopyLast;
    RealReference restoreFirst;     // Reals restored for a model-exchange instance before a re-evaluation
    RealReference restoreLast;
    RealReference failedTableSlot;  // where the initial event reports a bad table identifier; kNoReal for none
    int eventIterationLimit;
    double tolerance;      // error tolerance of every communication step
    int exponentDigits;    // digits of the exponent of times in status messages (2 or 3)
    bool eventSearch;      // whether the integrator looks for indicator sign changes
    std::uint64_t tunableMask;  // bit k set: parameter k may change after initialisation
    const char* guid;      // the library's braced GUID
    // Inputs whose time derivatives the runtime estimates: inputs estimatedInputFirst .. + nEstimated - 1,
    // estimates at estimateFirst .., history (time and the inputs, newest sample first) at historyFirst.
    int nEstimated = 0;
    RealReference estimatedInputFirst = kTimeReference;
    RealReference estimateFirst = kTimeReference;
    RealReference historyFirst = kTimeReference;

    // The blocks that follow the evaluated variables, each in the order of its variables.
    constexpr RealReference firstParameter() const { return positions::Member(kFirstVariable, nEvaluated); }
    constexpr RealReference firstDerivative() const { return positions::Member(firstParameter(), nParameters); }
    constexpr RealReference firstPreValue() const { return positions::Member(firstDerivative(), nStates); }
    constexpr RealReference firstIndicator() const { return positions::Member(firstPreValue(), nEvaluated); }
    constexpr RealReference auxiliaryReal() const { return positions::Member(kTimeReference, nReal); }
    constexpr int nIntegers() const { return 5 * nIndicators; }
    // The one String follows the auxiliary real.
    constexpr StringReference stringValueReference() const { return StringReference{nReal + 1}; }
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

// The counts and positions agree: every block lies inside the vector, inputs, the failure slot and the
// estimated inputs and their estimates among the evaluated variables.
constexpr bool isConsistent(const ModelDimensions& d) {
    using positions::Member;
    const RealReference lastEvaluated = Member(kFirstVariable, d.nEvaluated - 1);
    const RealReference lastCopied = Member(kFirstVariable, d.copiedLength() - 1);
    return d.auxiliaryReal() > Member(d.firstIndicator(), d.nIndicators - 1) && d.nStates >= 1 &&
           d.nStates <= d.nEvaluated && d.nParameters >= 0 && d.nParameters <= 64 && d.nIndicators >= 0 &&
           d.firstInput <= d.lastInput && d.lastInput <= lastEvaluated && d.tolerance > 0 &&
           (d.exponentDigits == 2 || d.exponentDigits == 3) &&
           d.linearBlockLast >= Member(kFirstVariable, d.nStates - 1) && d.linearBlockLast <= lastCopied &&
           isBracedGuid(d.guid) && d.exitCopyLast < d.auxiliaryReal() && d.restoreLast < d.auxiliaryReal() &&
           (d.nIndicators > 0 || !d.eventSearch) && d.failedTableSlot <= lastEvaluated && d.eventIterationLimit >= 0 &&
           (d.nEstimated == 0 ||
            (d.estimatedInputFirst >= kFirstVariable &&
             Member(d.estimatedInputFirst, d.nEstimated - 1) <= lastEvaluated &&
             d.estimateFirst >= kFirstVariable && Member(d.estimateFirst, d.nEstimated - 1) <= lastEvaluated &&
             d.historyFirst >= Member(d.firstIndicator(), d.nIndicators) &&
             Member(d.historyFirst, d.historyLength()) <= d.auxiliaryReal()));
}
