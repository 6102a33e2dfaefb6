// The model description of a compact library, written at build time from the same variable tables and
// GUID that the library is built from. Included by each library's small writer program.
#pragma once

#include <cstdio>
#include <span>

#include "model_variables.h"

struct ModelDescription {
    const char* modelName;
    const char* description;
    const char* guid;
    int eventIndicators;
    std::span<const RealVariable> reals;     // in the order of their value references
    std::span<const IntegerVariable> integers;
    int stringValueReference;                // the recording-file name
    const char* defaultStopTime;
    const char* defaultStepSize;
};

namespace model_description_detail {

inline const char* causalityText(Causality c) {
    switch (c) {
        case Causality::Independent: return "independent";
        case Causality::Input: return "input";
        case Causality::Output: return "output";
        case Causality::Parameter: return "parameter";
        default: return "local";
    }
}

inline const char* variabilityText(Variability v) {
    switch (v) {
        case Variability::Fixed: return "fixed";
        case Variability::Discrete: return "discrete";
        default: return "continuous";
    }
}

// Position of a Real in the list of model variables, counted from 1 (the Reals come first).
inline int listIndex(const ModelDescription& d, int valueReference) {
    for (size_t i = 0; i < d.reals.size(); ++i)
        if (d.reals[i].valueReference == valueReference) return static_cast<int>(i) + 1;
    return -1;
}

inline void writeReal(std::FILE* out, const ModelDescription& d, const RealVariable& v) {
    std::fprintf(out, "    <ScalarVariable name=\"%s\" valueReference=\"%d\"", v.name, v.valueReference);
    if (v.description) std::fprintf(out, " description=\"%s\"", v.description);
    std::fprintf(out, " causality=\"%s\" variability=\"%s\"", causalityText(v.causality), variabilityText(v.variability));
    if (v.initial != Initial::None) std::fprintf(out, " initial=\"%s\"", v.initial == Initial::Exact ? "exact" : "approx");
    std::fprintf(out, ">\n      <Real");
    if (v.derivativeOf >= 0) std::fprintf(out, " derivative=\"%d\"", listIndex(d, v.derivativeOf));
    if (v.causality != Causality::Independent) std::fprintf(out, " start=\"%.17g\"", v.start);
    std::fprintf(out, "/>\n    </ScalarVariable>\n");
}

inline void writeInteger(std::FILE* out, const IntegerVariable& v) {
    std::fprintf(out,
                 "    <ScalarVariable name=\"%s\" valueReference=\"%d\" description=\"%s\" causality=\"local\" "
                 "variability=\"discrete\" initial=\"approx\">\n      <Integer start=\"%d\"/>\n    </ScalarVariable>\n",
                 v.name, v.valueReference, v.description, v.start);
}

// The Reals come first and in list order, so the indices come out ascending.
inline void writeUnknowns(std::FILE* out, const ModelDescription& d, const char* element,
                          bool (*selected)(const ModelDescription&, const RealVariable&)) {
    std::fprintf(out, "    <%s>\n", element);
    for (const RealVariable& v : d.reals)
        if (selected(d, v)) std::fprintf(out, "      <Unknown index=\"%d\"/>\n", listIndex(d, v.valueReference));
    std::fprintf(out, "    </%s>\n", element);
}

inline bool isOutput(const ModelDescription&, const RealVariable& v) { return v.causality == Causality::Output; }
inline bool isDerivative(const ModelDescription&, const RealVariable& v) { return v.derivativeOf >= 0; }
inline bool isState(const ModelDescription& d, const RealVariable& v) {
    for (const RealVariable& other : d.reals)
        if (other.derivativeOf == v.valueReference) return true;
    return false;
}
// Outputs, states and derivatives whose initial value the library computes (initial approx, or none given,
// which for them means calculated).
inline bool isInitialUnknown(const ModelDescription& d, const RealVariable& v) {
    return v.initial != Initial::Exact && (isOutput(d, v) || isDerivative(d, v) || isState(d, v));
}

}  // namespace model_description_detail

inline void writeModelDescription(std::FILE* out, const ModelDescription& d) {
    using namespace model_description_detail;
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"%s\" guid=\"%s\"\n"
                 "  description=\"%s\"\n"
                 "  generationTool=\"Qorva\" numberOfEventIndicators=\"%d\">\n"
                 "  <CoSimulation modelIdentifier=\"%s\" canHandleVariableCommunicationStepSize=\"true\"\n"
                 "    canInterpolateInputs=\"false\" maxOutputDerivativeOrder=\"0\" canGetAndSetFMUstate=\"true\"\n"
                 "    canSerializeFMUstate=\"true\" providesDirectionalDerivative=\"false\"/>\n"
                 "  <DefaultExperiment startTime=\"0\" stopTime=\"%s\" stepSize=\"%s\"/>\n"
                 "  <ModelVariables>\n",
                 d.modelName, d.guid, d.description, d.eventIndicators, d.modelName, d.defaultStopTime,
                 d.defaultStepSize);
    for (const RealVariable& v : d.reals) writeReal(out, d, v);
    for (const IntegerVariable& v : d.integers) writeInteger(out, v);
    std::fprintf(out,
                 "    <ScalarVariable name=\"recordingFileName\" valueReference=\"%d\"\n"
                 "      description=\"File that records every communication step; %s for none\"\n"
                 "      causality=\"parameter\" variability=\"fixed\" initial=\"exact\">\n"
                 "      <String start=\"%s\"/>\n"
                 "    </ScalarVariable>\n"
                 "  </ModelVariables>\n"
                 "  <ModelStructure>\n",
                 d.stringValueReference, kRecordingFileNameStart, kRecordingFileNameStart);
    writeUnknowns(out, d, "Outputs", isOutput);
    writeUnknowns(out, d, "Derivatives", isDerivative);
    writeUnknowns(out, d, "InitialUnknowns", isInitialUnknown);
    std::fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
}

// main() of a writer program: writes the description to the file named by its one argument.
inline int writeModelDescriptionFile(int argc, char** argv, const ModelDescription& d) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <modelDescription.xml>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    writeModelDescription(out, d);
    return std::fclose(out) == 0 ? 0 : 1;
}
