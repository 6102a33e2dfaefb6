// The model description of a compact library, written at build time from the same variable tables and
// GUID that the library is built from. Included by each library's small writer program.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fmi2_description_writer.h"
#include "log_categories.h"
#include "model_variables.h"

// Holds only borrowed pointers and views, so the tables behind them must outlive the call that
// writes the description.
struct ModelDescription {
    const char* modelName;
    const char* description;
    const char* guid;
    int eventIndicators;
    std::span<const RealVariable> reals;     // in the order of their value references
    std::span<const IntegerVariable> integers;
    std::span<const RealUnit> units;         // of the Reals that have one
    StringReference stringValueReference;    // the recording-file name
    const char* defaultStopTime;
    const char* defaultStepSize;
};

namespace model_description_detail {

namespace md = fmi2_description;

inline md::Causality causalityOf(::Causality c) {
    switch (c) {
        case ::Causality::Independent: return md::Causality::Independent;
        case ::Causality::Input: return md::Causality::Input;
        case ::Causality::Output: return md::Causality::Output;
        case ::Causality::Parameter: return md::Causality::Parameter;
        default: return md::Causality::Local;
    }
}

inline md::Variability variabilityOf(::Variability v) {
    switch (v) {
        case ::Variability::Fixed: return md::Variability::Fixed;
        case ::Variability::Discrete: return md::Variability::Discrete;
        default: return md::Variability::Continuous;
    }
}

inline md::Initial initialOf(::Initial i) {
    switch (i) {
        case ::Initial::Exact: return md::Initial::Exact;
        case ::Initial::Approx: return md::Initial::Approx;
        default: return md::Initial::None;
    }
}

// Position of a Real in the list of model variables, counted from 1 (the Reals come first).
inline int listIndex(const ModelDescription& d, RealReference valueReference) {
    // Compares references instead of computing from them, so the result is the place in the table
    // even where the references have gaps.
    for (size_t i = 0; i < d.reals.size(); ++i)
        if (d.reals[i].valueReference == valueReference) return static_cast<int>(i) + 1;
    return -1;
}

inline std::string text(const char* s) { return s ? s : ""; }

// Units sit in a table of their own; the first match counts, and a Real without an entry gets an
// empty unit.
inline std::string unitOf(const ModelDescription& d, RealReference valueReference) {
    for (const RealUnit& u : d.units)
        if (u.valueReference == valueReference) return text(u.unit);
    return "";
}

// The Reals must stay in front: listIndex counts within d.reals alone, and anything put before
// them would shift the position that each derivative refers to.
inline std::vector<md::DescribedVariable> variables(const ModelDescription& d) {
    std::vector<md::DescribedVariable> list;
    for (const RealVariable& v : d.reals) {
        md::DescribedVariable r{v.name,
                                text(v.description),
                                static_cast<uint32_t>(positions::Index(v.valueReference)),
                                md::VariableType::Real,
                                causalityOf(v.causality),
                                variabilityOf(v.variability),
                                initialOf(v.initial),
                                std::nullopt,
                                unitOf(d, v.valueReference)};
        // FMI 2.0 allows no start value for the independent variable, so it is left unset there.
        if (v.causality != ::Causality::Independent) r.start = md::realText(v.start);
        // The description names a state by its list position, not its value reference: with the
        // time first and state 1 second, the derivative of state 1 refers to 2.
        if (v.derivativeOf != kNoReal) r.derivativeOf = listIndex(d, v.derivativeOf);
        list.push_back(std::move(r));
    }
    // Integer references count from 0 separately from those of the Reals, so the same number can
    // occur in both; the variable type tells them apart. The table has no fields for causality,
    // variability or initial, hence the fixed values.
    for (const IntegerVariable& v : d.integers)
        list.push_back({v.name, text(v.description), static_cast<uint32_t>(positions::Index(v.valueReference)),
                        md::VariableType::Integer,
                        md::Causality::Local, md::Variability::Discrete, md::Initial::Approx,
                        std::to_string(v.start), ""});
    // The start value and the hint in the description come from one constant, the name that the
    // recording code treats as no file.
    list.push_back({"recordingFileName", std::string("File that records every communication step; ") +
                                             kRecordingFileNameStart + " for none",
                    static_cast<uint32_t>(positions::Index(d.stringValueReference)), md::VariableType::String,
                    md::Causality::Parameter, md::Variability::Fixed, md::Initial::Exact, kRecordingFileNameStart, ""});
    return list;
}

}  // namespace model_description_detail

// main() of a writer program: writes the description to the file named by its one argument.
inline int writeModelDescriptionFile(int argc, char** argv, const ModelDescription& d) {
    std::vector<fmi2_description::LogCategory> categories;
    for (const LogCategory& c : kLogCategories) categories.push_back({c.name, c.description});
    // The stop time and step size are handed on as text, so no conversion here can change their
    // digits.
    const fmi2_description::DescriptionHeader header{
        d.modelName, d.description, d.guid, false, d.eventIndicators, false,
        fmi2_description::DefaultExperiment{"0", d.defaultStopTime, d.defaultStepSize}, categories};
    // The qualifier picks the function of the same name in the other namespace. Its result is
    // returned unchanged, for main to use as the exit code.
    return fmi2_description::writeModelDescriptionFile(argc, argv, header, model_description_detail::variables(d));
}
