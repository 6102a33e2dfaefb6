// Writes Strevon's modelDescription.xml from the model's variable table and its GUID.
#include <cstdio>

#include "drive_shaft_variables.h"
#include "library_dimensions.h"

using namespace drive_shaft;

namespace {

const char* causalityText(Causality c) {
    switch (c) {
        case Causality::Independent: return "independent";
        case Causality::Input: return "input";
        case Causality::Output: return "output";
        case Causality::Parameter: return "parameter";
        default: return "local";
    }
}

const char* variabilityText(Variability v) {
    switch (v) {
        case Variability::Fixed: return "fixed";
        case Variability::Discrete: return "discrete";
        default: return "continuous";
    }
}

// Position of a variable in the list of model variables, counted from 1.
int listIndex(int valueReference) { return valueReference + 1; }

void writeVariable(std::FILE* out, const RealVariable& v) {
    std::fprintf(out, "    <ScalarVariable name=\"%s\" valueReference=\"%d\"", v.name, v.valueReference);
    if (v.description) std::fprintf(out, " description=\"%s\"", v.description);
    std::fprintf(out, " causality=\"%s\" variability=\"%s\"", causalityText(v.causality), variabilityText(v.variability));
    if (v.initial != Initial::None) std::fprintf(out, " initial=\"%s\"", v.initial == Initial::Exact ? "exact" : "approx");
    std::fprintf(out, ">\n      <Real");
    if (v.derivativeOf >= 0) std::fprintf(out, " derivative=\"%d\"", listIndex(v.derivativeOf));
    if (v.causality != Causality::Independent) std::fprintf(out, " start=\"%.17g\"", v.start);
    std::fprintf(out, "/>\n    </ScalarVariable>\n");
}

void writeUnknowns(std::FILE* out, const char* element, bool (*selected)(const RealVariable&)) {
    std::fprintf(out, "    <%s>\n", element);
    for (const RealVariable& v : kRealVariables)
        if (selected(v)) std::fprintf(out, "      <Unknown index=\"%d\"/>\n", listIndex(v.valueReference));
    std::fprintf(out, "    </%s>\n", element);
}

bool isOutput(const RealVariable& v) { return v.causality == Causality::Output; }
bool isDerivative(const RealVariable& v) { return v.derivativeOf >= 0; }
bool isInitialUnknown(const RealVariable& v) { return isOutput(v) || isDerivative(v); }

void writeModelDescription(std::FILE* out) {
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"Strevon\" guid=\"%s\"\n"
                 "  description=\"Drive shaft: torsional spring and damper driving an inertia\"\n"
                 "  generationTool=\"Qorva\" numberOfEventIndicators=\"0\">\n"
                 "  <CoSimulation modelIdentifier=\"Strevon\" canHandleVariableCommunicationStepSize=\"true\"\n"
                 "    canInterpolateInputs=\"false\" maxOutputDerivativeOrder=\"0\" canGetAndSetFMUstate=\"false\"\n"
                 "    canSerializeFMUstate=\"false\" providesDirectionalDerivative=\"false\"/>\n"
                 "  <DefaultExperiment startTime=\"0\" stopTime=\"2\" stepSize=\"0.01\"/>\n"
                 "  <ModelVariables>\n",
                 kDimensions.guid);
    for (const RealVariable& v : kRealVariables) writeVariable(out, v);
    std::fprintf(out,
                 "    <ScalarVariable name=\"recordingFileName\" valueReference=\"%d\"\n"
                 "      description=\"File that records every communication step; DISABLED for none\"\n"
                 "      causality=\"parameter\" variability=\"fixed\" initial=\"exact\">\n"
                 "      <String start=\"DISABLED\"/>\n"
                 "    </ScalarVariable>\n"
                 "  </ModelVariables>\n"
                 "  <ModelStructure>\n",
                 kRecordingFileName);
    writeUnknowns(out, "Outputs", isOutput);
    writeUnknowns(out, "Derivatives", isDerivative);
    writeUnknowns(out, "InitialUnknowns", isInitialUnknown);
    std::fprintf(out, "  </ModelStructure>\n</fmiModelDescription>\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <modelDescription.xml>\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    writeModelDescription(out);
    return std::fclose(out) == 0 ? 0 : 1;
}
