#include "simulation.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fmi2_library.h"
#include "experiment.h"
#include "fmu_archive.h"
#include "folder_walk.h"
#include "input_file.h"
#include "input_table.h"
#include "interrupts.h"
#include "model_description.h"
#include "out_of_memory.h"
#include "resource_uri.h"
#include "result_file.h"
#include "shared_object_check.h"
#include "text_values.h"

namespace {

// A step differs from --step by more than this fraction of it only when it was shortened to end at --stop.
constexpr double kShortenedStepMargin = 1e-9;

// What the logger keeps of the messages since the last status check, to explain a failure. A library's last
// error often only says which call failed ("Error during initialization of FMU."); its first one says why
// (the table file it could not open).
struct LoggedText {
    std::string firstError;   // first message with status fmi2Error or fmi2Fatal
    std::string lastError;    // last message with status fmi2Error or fmi2Fatal
    std::string lastMessage;  // last message of any status
};

struct Session {
    Fmi2Library library;
    fmi2Component component = nullptr;
    bool fatal = false;  // after fmi2Fatal no function of the library may be called again
    double time = 0.0;   // the last communication point reached
    bool initialized = false;  // initialization mode was left: fmi2Terminate is due at the end
    LoggedText logged;
    fmi2CallbackFunctions callbacks{};  // the library may keep a pointer to them until fmi2FreeInstance

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (component && !fatal) library.fmi2FreeInstance(component);
        unloadFmi2Library(library);
    }
};

const char* statusName(fmi2Status status) {
    static const char* const kNames[] = {"OK", "Warning", "Discard", "Error", "Fatal", "Pending"};
    const auto index = static_cast<unsigned>(status);
    return index < std::size(kNames) ? kNames[index] : "unknown status";
}

std::string formatMessage(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return std::string("(unformattable message) ") + format;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The logger handed to the model library. Nothing may unwind through the library's frames, so a failure to
// keep the text (out of memory) only loses the text.
extern "C" void printModelMessage(fmi2ComponentEnvironment environment, fmi2String, fmi2Status status,
                                  fmi2String category, fmi2String message, ...) {
    std::string text;
    bool kept = true;
    if (message) {
        va_list args;
        va_start(args, message);
        try {
            text = formatMessage(message, args);
        } catch (...) {
            kept = false;
            restoreMemoryReserve();  // the run goes on
        }
        va_end(args);
    }
    std::fprintf(stderr, "[%s] %s: %s\n", statusName(status), category ? category : "",
                 kept ? text.c_str() : "(message lost: out of memory)");
    if (auto* logged = static_cast<LoggedText*>(environment); logged && kept) {
        try {
            logged->lastMessage = text;
            if (status == fmi2Error || status == fmi2Fatal) {
                if (logged->firstError.empty()) logged->firstError = text;
                logged->lastError = text;
            }
        } catch (...) {
            restoreMemoryReserve();
        }
    }
}

std::string takeLoggedText(LoggedText& logged) {
    std::string text = logged.lastError.empty() ? logged.lastMessage : logged.lastError;
    if (logged.firstError != logged.lastError) text += " (first error: " + logged.firstError + ")";
    logged = LoggedText{};
    return text;
}

constexpr char kEndsAtLastCompletedPoint[] = "the results end at the last completed communication point";

void noteEarlyEnd(const std::string& call, double time, const std::string& text, const std::string& resultsEnd) {
    std::fprintf(stderr, "fmu_master: note: %s returned fmi2Discard at t=%s%s%s; the model ended the run early, %s\n",
                 call.c_str(), formatReal(time).c_str(), text.empty() ? "" : ": ", text.c_str(), resultsEnd.c_str());
}

// Warnings go on; fmi2Discard ends the run early (false); anything else ends it with a failure.
bool proceedAfter(Session& session, fmi2Status status, const std::string& call, double time) {
    const std::string text = takeLoggedText(session.logged);
    if (status == fmi2OK || status == fmi2Warning) return true;
    const std::string when = " at t=" + formatReal(time);
    if (status == fmi2Discard) {
        noteEarlyEnd(call, time, text, kEndsAtLastCompletedPoint);
        return false;
    }
    if (status == fmi2Fatal) session.fatal = true;
    throw std::runtime_error(call + " failed with fmi2" + statusName(status) + when +
                             (text.empty() ? " (the model library gave no message)" : ": " + text));
}

struct SettingValue {
    const ScalarVariable* variable = nullptr;
    double real = 0.0;
    int integer = 0;
    bool boolean = false;
    std::string text;
};

// Why --set may not set the variable; empty where it may. FMI 2.0 lets a master set, before initialization, an
// input and any variable that is not a constant and whose initial is exact or approx: a parameter, or a start
// value the model starts from (a state such as an inertia's speed), as fmusim and FMPy set start values. What
// the model calculates at initialization and the time (the independent variable) it computes itself.
std::string whyNotSettable(const ScalarVariable& variable) {
    const std::string name = "'" + variable.name + "'";
    if (variable.variability == Variability::Constant) return name + " is a constant and cannot be set";
    if (variable.causality == Causality::Input || variable.causality == Causality::Parameter) return "";
    if (variable.causality == Causality::Independent)
        return name + " is the independent variable, the time, which --start sets";
    const Initial initial = fmi2_description::effectiveInitial(variable.causality, variable.variability, variable.initial);
    if (initial == Initial::Exact || initial == Initial::Approx) return "";
    // A kind FMI 2.0 gives no initial (an output that is fixed) has none to set either.
    const std::string kind = std::string(textOf(variable.variability)) + " " + std::string(textOf(variable.causality));
    std::string has = "has no initial (a " + kind + ")";
    if (initial != Initial::None) has = "has initial " + std::string(textOf(initial));
    if (initial != Initial::None && variable.initial == Initial::None) has += " (the default for a " + kind + ")";
    return name + " " + has +
           ": the model calculates it; --set takes inputs, parameters and variables with initial exact or approx";
}

bool isSettable(const ScalarVariable& variable) { return whyNotSettable(variable).empty(); }

// A value reference may stand for several Real variables (aliases): the first that --set may set, else the
// first.
const ScalarVariable* realVariableToSet(const ModelDescription& model, fmi2ValueReference reference) {
    const ScalarVariable* found = nullptr;
    for (const ScalarVariable& variable : model.variables) {
        if (variable.type != VariableType::Real || variable.valueReference != reference) continue;
        if (isSettable(variable)) return &variable;
        if (!found) found = &variable;
    }
    return found;
}

SettingValue resolveSetting(const ModelDescription& model, const ValueSetting& setting) {
    SettingValue value;
    value.variable = findVariable(model, setting.key);
    fmi2ValueReference reference = 0;
    if (!value.variable && parseValueReference(setting.key, reference)) {
        value.variable = realVariableToSet(model, reference);
        if (!value.variable)
            throw std::runtime_error("--set: the model has no Real variable with value reference " + setting.key);
    }
    if (!value.variable)
        throw std::runtime_error("--set: the model has no variable named '" + shownText(setting.key) + "'");
    const ScalarVariable& variable = *value.variable;
    if (const std::string why = whyNotSettable(variable); !why.empty()) throw std::runtime_error("--set: " + why);
    bool valid = true;
    switch (variable.type) {
        case VariableType::Real: valid = parseReal(setting.value, value.real) && std::isfinite(value.real); break;
        case VariableType::Integer: valid = parseIntegerValue(setting.value, value.integer); break;
        case VariableType::Boolean: valid = parseBooleanValue(setting.value, value.boolean); break;
        case VariableType::String: value.text = setting.value; break;
    }
    if (!valid && variable.type == VariableType::Real)
        throw std::runtime_error("--set " + variable.name + " needs a finite number, not '" + shownText(setting.value) + "'");
    if (!valid)
        throw std::runtime_error("--set " + variable.name + ": '" + shownText(setting.value) + "' is not a valid " +
                                 variableTypeName(variable.type) + " value" +
                                 (variable.type == VariableType::Boolean ? kBooleanTakes : kIntegerTakes));
    return value;
}

bool applySetting(Session& session, const SettingValue& value, double time) {
    const Fmi2Library& fmi = session.library;
    const fmi2ValueReference reference[] = {value.variable->valueReference};
    const std::string call = std::string("fmi2Set") + variableTypeName(value.variable->type) + " of " + value.variable->name;
    fmi2Status status = fmi2OK;
    switch (value.variable->type) {
        case VariableType::Real: status = fmi.fmi2SetReal(session.component, reference, 1, &value.real); break;
        case VariableType::Integer: status = fmi.fmi2SetInteger(session.component, reference, 1, &value.integer); break;
        case VariableType::Boolean: {
            const fmi2Boolean flag = value.boolean ? fmi2True : fmi2False;
            status = fmi.fmi2SetBoolean(session.component, reference, 1, &flag);
            break;
        }
        case VariableType::String: {
            const fmi2String text = value.text.c_str();
            status = fmi.fmi2SetString(session.component, reference, 1, &text);
            break;
        }
    }
    return proceedAfter(session, status, call, time);
}

struct InputSignals {
    InputTable table;
    std::vector<const ScalarVariable*> variables;  // parallel to table.columns
    std::vector<std::size_t> slopedColumns;        // continuous Real inputs handed their slopes; empty: held
};

constexpr char kInputsFileWhat[] = "the inputs file";

// The inputs file is read before the FMU is unpacked, so that a file that cannot be read is refused at once.
// Whether a column holds numbers or texts the model description says: it is checked when the columns are bound.
InputTable readInputsFile(const std::string& path) {
    return path.empty() ? InputTable{} : readInputTable(path, kInputsFileWhat, ValueFields::numbersOrTexts);
}

ColumnKind columnKind(VariableType type) {
    switch (type) {
        case VariableType::Real: return ColumnKind::real;
        case VariableType::Integer: return ColumnKind::integer;
        case VariableType::Boolean: return ColumnKind::boolean;
        case VariableType::String: break;
    }
    return ColumnKind::text;  // a String's fields are texts, whatever they hold
}

// The table's columns bound to the model's inputs: every name first (the header's line), then the fields in
// the file's order.
InputSignals bindInputSignals(const ModelDescription& model, const std::string& path, InputTable table) {
    InputSignals inputs;
    inputs.table = std::move(table);
    std::vector<ColumnReading> readings;
    for (std::size_t c = 0; c < inputs.table.names.size(); ++c) {
        const ScalarVariable* variable = findVariable(model, inputs.table.names[c]);
        if (!variable) refuseColumn(inputs.table, c, path, "the model has no variable of that name");
        if (variable->causality != Causality::Input) refuseColumn(inputs.table, c, path, "not an input of the model");
        inputs.variables.push_back(variable);
        readings.push_back(columnReading(columnKind(variable->type)));
    }
    readColumns(inputs.table, readings, path, kInputsFileWhat);
    return inputs;
}

// The columns whose slopes the model takes: continuous Real inputs of a model that interpolates inputs.
std::vector<std::size_t> slopedColumns(const ModelDescription& model, const InputSignals& inputs, bool holdInputs) {
    std::vector<std::size_t> columns;
    if (holdInputs || !model.canInterpolateInputs) return columns;
    for (std::size_t c = 0; c < inputs.variables.size(); ++c)
        if (inputs.variables[c]->type == VariableType::Real && inputs.variables[c]->variability == Variability::Continuous)
            columns.push_back(c);
    return columns;
}

// Before the step from time to next: the slope of each sloped input over the step (see secantSlope).
bool applyInputSlopes(Session& session, const InputSignals& inputs, double time, double next) {
    if (inputs.slopedColumns.empty()) return true;
    std::vector<fmi2ValueReference> references;
    std::vector<fmi2Real> slopes;
    for (const std::size_t c : inputs.slopedColumns) {
        references.push_back(inputs.variables[c]->valueReference);
        slopes.push_back(secantSlope(inputs.table, c, time, next));
    }
    const std::vector<fmi2Integer> orders(references.size(), 1);
    const fmi2Status status = session.library.fmi2SetRealInputDerivatives(session.component, references.data(), references.size(),
                                                                          orders.data(), slopes.data());
    return proceedAfter(session, status, "fmi2SetRealInputDerivatives of the inputs", time);
}

// The inputs' values at a time, one batch per type.
struct InputValues {
    std::vector<fmi2ValueReference> realReferences, integerReferences, booleanReferences, stringReferences;
    std::vector<fmi2Real> reals;
    std::vector<fmi2Integer> integers;
    std::vector<fmi2Boolean> booleans;
    std::vector<std::string> texts;
};

InputValues inputValuesAt(const InputSignals& inputs, double time) {
    InputValues values;
    for (std::size_t c = 0; c < inputs.variables.size(); ++c) {
        const ScalarVariable& variable = *inputs.variables[c];
        int whole = 0;
        switch (variable.type) {
            case VariableType::Real:
                // A discrete input changes only at its rows: held between them, as an Integer is.
                values.realReferences.push_back(variable.valueReference);
                values.reals.push_back(variable.variability == Variability::Discrete ? heldValue(inputs.table, c, time)
                                                                                     : interpolatedValue(inputs.table, c, time));
                break;
            case VariableType::Integer:
                realToInteger(heldValue(inputs.table, c, time), whole);  // checked by bindInputSignals
                values.integerReferences.push_back(variable.valueReference);
                values.integers.push_back(whole);
                break;
            case VariableType::Boolean:
                realToInteger(heldValue(inputs.table, c, time), whole);  // 0 or 1, checked by bindInputSignals
                values.booleanReferences.push_back(variable.valueReference);
                values.booleans.push_back(whole != 0 ? fmi2True : fmi2False);
                break;
            case VariableType::String:
                values.stringReferences.push_back(variable.valueReference);
                values.texts.push_back(heldText(inputs.table, c, time));
                break;
        }
    }
    return values;
}

bool applyInputs(Session& session, const InputSignals& inputs, double time) {
    const InputValues values = inputValuesAt(inputs, time);
    const Fmi2Library& fmi = session.library;
    fmi2Component component = session.component;
    if (!values.reals.empty() && !proceedAfter(session, fmi.fmi2SetReal(component, values.realReferences.data(), values.reals.size(), values.reals.data()), "fmi2SetReal of the inputs", time))
        return false;
    if (!values.integers.empty() && !proceedAfter(session, fmi.fmi2SetInteger(component, values.integerReferences.data(), values.integers.size(), values.integers.data()), "fmi2SetInteger of the inputs", time))
        return false;
    if (!values.booleans.empty() && !proceedAfter(session, fmi.fmi2SetBoolean(component, values.booleanReferences.data(), values.booleans.size(), values.booleans.data()), "fmi2SetBoolean of the inputs", time))
        return false;
    std::vector<fmi2String> texts;
    for (const std::string& text : values.texts) texts.push_back(text.c_str());
    return texts.empty() || proceedAfter(session, fmi.fmi2SetString(component, values.stringReferences.data(), texts.size(), texts.data()), "fmi2SetString of the inputs", time);
}

// The recorded variables of one type, read with one call.
struct ValueBatch {
    std::vector<fmi2ValueReference> references;
    std::vector<std::size_t> positions;  // column of each reference in the result row
};

struct Recorder {
    std::vector<const ScalarVariable*> columns;
    ValueBatch reals, integers, booleans, strings;
};

ValueBatch& batchOf(Recorder& recorder, VariableType type) {
    switch (type) {
        case VariableType::Real: return recorder.reals;
        case VariableType::Integer: return recorder.integers;
        case VariableType::Boolean: return recorder.booleans;
        case VariableType::String: return recorder.strings;
    }
    return recorder.reals;
}

Recorder makeRecorder(std::vector<const ScalarVariable*> columns) {
    Recorder recorder;
    recorder.columns = std::move(columns);
    for (std::size_t i = 0; i < recorder.columns.size(); ++i) {
        const ScalarVariable& variable = *recorder.columns[i];
        ValueBatch& batch = batchOf(recorder, variable.type);
        batch.references.push_back(variable.valueReference);
        batch.positions.push_back(i);
    }
    return recorder;
}

bool recordRow(Session& session, const Recorder& recorder, ResultFile& result, double time) {
    const Fmi2Library& fmi = session.library;
    std::vector<std::string> row(recorder.columns.size());
    std::vector<fmi2Real> reals(recorder.reals.references.size());
    std::vector<fmi2Integer> integers(recorder.integers.references.size());
    std::vector<fmi2Boolean> booleans(recorder.booleans.references.size());
    if (!reals.empty() && !proceedAfter(session, fmi.fmi2GetReal(session.component, recorder.reals.references.data(), reals.size(), reals.data()), "fmi2GetReal", time))
        return false;
    if (!integers.empty() && !proceedAfter(session, fmi.fmi2GetInteger(session.component, recorder.integers.references.data(), integers.size(), integers.data()), "fmi2GetInteger", time))
        return false;
    if (!booleans.empty() && !proceedAfter(session, fmi.fmi2GetBoolean(session.component, recorder.booleans.references.data(), booleans.size(), booleans.data()), "fmi2GetBoolean", time))
        return false;
    for (std::size_t i = 0; i < reals.size(); ++i) row[recorder.reals.positions[i]] = formatReal(reals[i]);
    for (std::size_t i = 0; i < integers.size(); ++i) row[recorder.integers.positions[i]] = std::to_string(integers[i]);
    for (std::size_t i = 0; i < booleans.size(); ++i) row[recorder.booleans.positions[i]] = booleans[i] ? "1" : "0";
    // The texts are the library's until its next call: copied at once.
    std::vector<fmi2String> strings(recorder.strings.references.size());
    if (!strings.empty() && !proceedAfter(session, fmi.fmi2GetString(session.component, recorder.strings.references.data(), strings.size(), strings.data()), "fmi2GetString", time))
        return false;
    for (std::size_t i = 0; i < strings.size(); ++i) row[recorder.strings.positions[i]] = quoteCsvField(strings[i] ? strings[i] : "");
    writeResultRow(result, time, row);
    return true;
}

// Number of communication steps from start to stop; the last one is shortened when the step size does not
// divide the interval. A quotient a rounding error away from a whole number counts as that number.
std::int64_t communicationStepCount(const Experiment& experiment) {
    // chooseExperiment keeps the quotient finite and at most 1e9.
    const double quotient = (experiment.stop.value - experiment.start.value) / experiment.step.value;
    const double nearest = std::round(quotient);
    if (nearest >= 1.0 && std::fabs(quotient - nearest) <= 1e-9 * nearest) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::ceil(quotient));
}

// Points are computed from their index, so that many steps do not accumulate rounding errors.
double communicationPoint(const Experiment& experiment, std::int64_t index, std::int64_t count) {
    return index >= count ? experiment.stop.value : experiment.start.value + static_cast<double>(index) * experiment.step.value;
}

std::filesystem::path modelLibraryPath(const std::filesystem::path& root, const ModelDescription& model) {
    return root / "binaries" / "linux64" / (model.modelIdentifier + ".so");
}

// The FMU as the user named it, for messages about its files: an archive's member is named by the archive
// ("Calvorin.fmu: modelDescription.xml"), a file of an unpacked folder by its path through that folder.
struct FmuSource {
    std::string path;
    bool archive = false;
};

std::string shownMember(const FmuSource& fmu, const std::string& member) {
    return fmu.archive ? fmu.path + ": " + member : (std::filesystem::path(fmu.path) / member).string();
}

constexpr char kBinariesFolder[] = "binaries/linux64";

// The model library and the shared objects the FMU carries in its binaries folder (beside it or in a
// subfolder), each open from its check until it is unloaded (see shared_object_check.h). The loader finds
// the carried ones itself, as the model library's RUNPATH or RPATH says; the master only checks them.
struct ModelLibraries {
    CheckedSharedObject model;
    std::vector<CheckedSharedObject> carried;
    std::vector<std::string> carriedMembers;  // their names in the FMU (binaries/linux64/...), parallel to carried

    ModelLibraries() = default;
    ModelLibraries(const ModelLibraries&) = delete;
    ModelLibraries& operator=(const ModelLibraries&) = delete;
    ~ModelLibraries() {
        unloadCheckedSharedObject(model);
        for (CheckedSharedObject& library : carried) unloadCheckedSharedObject(library);
    }
};

[[noreturn]] void refuseCarried(const std::string& shown, const std::string& reason) {
    throw std::runtime_error(shown + ": a library the FMU carries beside its model library cannot be loaded: " + reason);
}

// Every file of the binaries folder that is a shared object for this machine is checked, since the loader may
// map it with the model library; a damaged one is refused. Any other file (a checksum, a README, a program)
// is left to the model library, which may read it.
void checkCarriedLibraries(const std::filesystem::path& folder, const FmuSource& fmu, ModelLibraries& libraries) {
    // A folder that may be searched but not listed still yields the model library by its name, as it does to any
    // master: the run goes on, and what the loader maps beside it goes unchecked.
    if (access(folder.c_str(), R_OK) != 0 && errno == EACCES) {
        std::fprintf(stderr, "fmu_master: note: %s cannot be listed (%s); the libraries beside the model library are "
                     "loaded unchecked\n", shownMember(fmu, kBinariesFolder).c_str(), std::strerror(EACCES));
        return;
    }
    const int unreadable = walkFolder(folder, UnreadableFolders::stop, [&](const std::filesystem::path& path) {
        std::error_code unknown;
        if (path == libraries.model.path || !std::filesystem::is_regular_file(path, unknown)) return true;
        const std::string member = (std::filesystem::path(kBinariesFolder) / path.lexically_relative(folder)).string();
        CheckedSharedObject library;
        std::string reason;
        const SharedObjectCheck outcome = checkSharedObjectFile(path.string(), library, reason);
        if (outcome == SharedObjectCheck::damaged) refuseCarried(shownMember(fmu, member), reason);
        if (outcome == SharedObjectCheck::otherFile) return true;
        libraries.carried.push_back(std::move(library));
        libraries.carriedMembers.push_back(member);
        return true;
    });
    if (unreadable != 0)
        throw std::runtime_error(shownMember(fmu, kBinariesFolder) + ": the folder cannot be read: " + std::strerror(unreadable));
}

// The model library and the libraries beside it are checked before the loader maps them: a damaged one is
// refused with the reason, where dlopen would end the process with SIGBUS.
void checkModelLibraries(const std::filesystem::path& root, const ModelDescription& model, const FmuSource& fmu,
                         ModelLibraries& libraries) {
    const std::filesystem::path binary = modelLibraryPath(root, model);
    const std::string member = std::string(kBinariesFolder) + "/" + model.modelIdentifier + ".so";
    std::error_code unknown;
    const std::filesystem::file_status status = std::filesystem::status(binary, unknown);
    if (unknown && unknown != std::errc::no_such_file_or_directory)
        throw std::runtime_error(shownMember(fmu, kBinariesFolder) + ": the folder cannot be read: " + unknown.message());
    if (!std::filesystem::exists(status))
        throw std::runtime_error("the FMU has no model library for linux64: " + member + " is missing");
    std::string reason;
    if (!openCheckedSharedObject(binary.string(), libraries.model, reason))
        throw std::runtime_error(shownMember(fmu, member) + ": the model library cannot be loaded: " + reason);
    checkCarriedLibraries(binary.parent_path(), fmu, libraries);
}

// The loader's words for a library it did not find, after the name it looked for.
constexpr std::string_view kNotFound = ": cannot open shared object file";

// Where the loader did not find a library that the FMU carries, a line that says why: it looks in the FMU's
// folders only where the library that needs it says so in its RUNPATH or RPATH, as for any master. Empty
// where the loader's reason is another one.
std::string whyCarriedNotFound(const std::string& reason, const ModelLibraries& libraries) {
    const std::size_t at = reason.find(kNotFound);
    if (at == std::string::npos) return {};
    const std::string needed = reason.substr(0, at);
    for (std::size_t i = 0; i < libraries.carried.size(); ++i) {
        if (std::filesystem::path(libraries.carried[i].path).filename() != needed) continue;
        return "\nthe FMU carries " + libraries.carriedMembers[i] + ", but the loader does not look there: the library that "
               "needs " + needed + " names no RUNPATH or RPATH that leads to its folder (such as $ORIGIN)";
    }
    return {};
}

// Loaded by its path in the unpacked FMU, as other masters load it (see shared_object_check.h); then every
// carried library the loader mapped with it must be the file that was checked.
void loadModelLibrary(Session& session, ModelLibraries& libraries, const ModelDescription& model, const FmuSource& fmu) {
    const std::string shown = shownMember(fmu, std::string(kBinariesFolder) + "/" + model.modelIdentifier + ".so");
    std::string error;
    for (std::size_t i = 0; i < libraries.carried.size(); ++i)
        if (!stillAtItsPath(libraries.carried[i], error)) refuseCarried(shownMember(fmu, libraries.carriedMembers[i]), error);
    if (!loadCheckedSharedObject(libraries.model, shown, error))
        throw std::runtime_error(shown + ": the model library cannot be loaded: " + error + whyCarriedNotFound(error, libraries));
    for (std::size_t i = 0; i < libraries.carried.size(); ++i) {
        if (loadedAsChecked(libraries.carried[i], error)) continue;
        unloadCheckedSharedObject(libraries.model);
        refuseCarried(shownMember(fmu, libraries.carriedMembers[i]), error);
    }
    if (!resolveFmi2Functions(libraries.model.handle, shown, session.library, error))
        throw std::runtime_error(shown + ": the model library cannot be loaded: " + error);
}

void instantiate(Session& session, const ModelDescription& model, const std::filesystem::path& root) {
    session.callbacks = {printModelMessage, std::calloc, std::free, nullptr, &session.logged};
    const std::string resources = fileUriOfFolder(root / "resources");
    session.component = session.library.fmi2Instantiate(model.modelIdentifier.c_str(), fmi2CoSimulation, model.guid.c_str(),
                                                        resources.c_str(), &session.callbacks, fmi2False, fmi2False);
    if (!session.component) {
        const std::string text = takeLoggedText(session.logged);
        throw std::runtime_error("fmi2Instantiate failed" + (text.empty() ? std::string(" (the model library gave no message)") : ": " + text));
    }
}

// The step's size as the user chose it: the step size, or the last step shortened to end at the stop time;
// each named by where it came from (--step, the DefaultExperiment, the default).
std::string describeFailedStep(const Experiment& experiment, double time, double next) {
    const double size = next - time;
    const double step = experiment.step.value;
    const bool shortened = std::fabs(size - step) > kShortenedStepMargin * step;
    return "the failed communication step: " + readable(shortened ? size : step) + " s from t=" + readable(time) + " (" +
           describeStep(experiment.step) +
           (shortened ? ", the last step shortened to end at " + describeStop(experiment.stop) : "") + ")";
}

// A step that fails ends the run with the library's message and, on a line of its own, the step's size.
bool proceedAfterStep(Session& session, fmi2Status status, const Experiment& experiment, double time, double next) {
    try {
        return proceedAfter(session, status, "fmi2DoStep", time);
    } catch (const std::runtime_error& failure) {
        throw std::runtime_error(std::string(failure.what()) + "\n" + describeFailedStep(experiment, time, next));
    }
}

// Where a model that discarded the step from time to next says it has terminated and up to when it got
// (both calls answered fmi2OK), that time; nullopt where it does not answer, or its time lies outside the step.
std::optional<double> lastSuccessfulTime(Session& session, double time, double next) {
    const Fmi2Library& fmi = session.library;
    fmi2Boolean terminated = fmi2False;
    fmi2Real last = 0.0;
    const bool answered = fmi.fmi2GetBooleanStatus(session.component, fmi2Terminated, &terminated) == fmi2OK && terminated &&
                          fmi.fmi2GetRealStatus(session.component, fmi2LastSuccessfulTime, &last) == fmi2OK;
    takeLoggedText(session.logged);  // what the status calls said belongs to no failure
    if (!answered || !(last > time && last <= next)) return std::nullopt;
    return last;
}

// A discarded step ends the run early; the outputs at the model's last successful time, where it says so, are
// the last row (false: the run ended early).
bool endAfterDiscardedStep(Session& session, const Recorder& recorder, ResultFile& result, double time, double next) {
    const std::string text = takeLoggedText(session.logged);
    const std::optional<double> last = lastSuccessfulTime(session, time, next);
    if (!last) {
        noteEarlyEnd("fmi2DoStep", time, text, kEndsAtLastCompletedPoint);
        return false;
    }
    session.time = *last;
    const bool recorded = recordRow(session, recorder, result, *last);
    noteEarlyEnd("fmi2DoStep", time, text,
                 recorded ? "the results end at its last successful time t=" + formatReal(*last) : kEndsAtLastCompletedPoint);
    return false;
}

// What --output must not replace: the inputs file and the FMU; of an unpacked FMU folder, every file (its
// model description and model library named as such), and no new file may go inside it. Without a model
// description (before it is read) the files the command line names.
std::vector<RunInput> filesTheRunReads(const MasterOptions& options, const FmuSource& fmu, const std::filesystem::path& root = {},
                                       const ModelDescription* model = nullptr) {
    std::vector<RunInput> inputs = {{"the inputs file", options.inputsPath}, {"the FMU", options.fmuPath}};
    if (fmu.archive || !model) return inputs;
    inputs.push_back({"the FMU's model description", (root / "modelDescription.xml").string()});
    inputs.push_back({"the FMU's model library", modelLibraryPath(root, *model).string()});
    inputs.push_back({"the unpacked FMU", options.fmuPath, true});
    return inputs;
}

// The compact libraries' String parameter that names the file their recording goes to, which the library opens
// and writes itself.
constexpr char kRecordingParameter[] = "recordingFileName";

// A recording --set names must not replace a file the run reads or writes, as --output must not: the inputs
// file, the FMU (any file of an unpacked one), the result file and the file a failed run keeps its rows in. A
// pipe or a device (/dev/null, /dev/stdout into a pipe or a terminal) is written as before.
void checkRecordingName(const std::vector<SettingValue>& settings, const std::vector<RunInput>& files,
                        const std::string& output) {
    for (const SettingValue& setting : settings) {
        const ScalarVariable& variable = *setting.variable;
        if (variable.name != kRecordingParameter || variable.type != VariableType::String) continue;
        const SideOutput recording{"--set " + variable.name + "='" + shownText(setting.text) + "'", setting.text,
                                   "the recording"};
        std::string error;
        if (!checkSideOutput(recording, files, output, error)) throw std::runtime_error(error);
    }
}

// Every check of the result file's name that needs no model comes before the FMU is unpacked, so that a
// refused name creates nothing.
void checkResultName(const MasterOptions& options, const FmuSource& fmu) {
    std::string error;
    const std::vector<RunInput> inputs = filesTheRunReads(options, fmu);
    if (!checkResultTarget(options.outputPath, inputs, error)) throw std::runtime_error(error);
}

// An archive is unpacked into a temporary folder that a second Ctrl-C removes too (see interrupts.h).
std::filesystem::path unpackFmu(const FmuSource& fmu, TemporaryFolder& scratch) {
    if (fmu.archive) {
        createTemporaryFolder(scratch);
        removeOnSecondInterrupt(scratch.path.c_str());
    }
    return openFmu(fmu.path, scratch);
}

// Forgets the folder a second Ctrl-C removes once the folder is gone: declared before it.
struct FolderToRemoveOnInterrupt {
    FolderToRemoveOnInterrupt() = default;
    FolderToRemoveOnInterrupt(const FolderToRemoveOnInterrupt&) = delete;
    FolderToRemoveOnInterrupt& operator=(const FolderToRemoveOnInterrupt&) = delete;
    ~FolderToRemoveOnInterrupt() { forgetFolderToRemove(); }
};

void stopIfInterrupted() {
    if (interruptRequested()) throw std::runtime_error("interrupted before the run started");
}

struct RunPlan {
    Experiment experiment;
    std::vector<SettingValue> settings;
    InputSignals inputs;
    Recorder recorder;
};

// Runs set-up, initialization and the steps; false when the model ended the run early.
bool simulate(Session& session, const RunPlan& plan, ResultFile& result) {
    const Experiment& experiment = plan.experiment;
    const Fmi2Library& fmi = session.library;
    const double start = experiment.start.value;
    session.time = start;
    // The --set values come before fmi2SetupExperiment, as other masters set start values, so that a parameter
    // the library reads there takes effect (the compact libraries open their recording file there).
    for (const SettingValue& setting : plan.settings)
        if (!applySetting(session, setting, start)) return false;
    const fmi2Status setup =
        fmi.fmi2SetupExperiment(session.component, experiment.tolerance ? fmi2True : fmi2False,
                                experiment.tolerance ? experiment.tolerance->value : 0.0, start, fmi2True, experiment.stop.value);
    if (!proceedAfter(session, setup, "fmi2SetupExperiment", start)) return false;
    if (!proceedAfter(session, fmi.fmi2EnterInitializationMode(session.component), "fmi2EnterInitializationMode", start)) return false;
    if (!applyInputs(session, plan.inputs, start)) return false;
    session.initialized = true;  // from here on, even a discarded exit, fmi2Terminate is allowed
    if (!proceedAfter(session, fmi.fmi2ExitInitializationMode(session.component), "fmi2ExitInitializationMode", start)) return false;
    if (!recordRow(session, plan.recorder, result, start)) return false;
    const std::int64_t count = communicationStepCount(experiment);
    for (std::int64_t k = 0; k < count; ++k) {
        const double time = communicationPoint(experiment, k, count);
        const double next = communicationPoint(experiment, k + 1, count);
        if (interruptRequested()) throw std::runtime_error("interrupted at t=" + readable(time));
        if (!applyInputs(session, plan.inputs, time) || !applyInputSlopes(session, plan.inputs, time, next)) return false;
        const fmi2Status stepped = fmi.fmi2DoStep(session.component, time, next - time, fmi2True);
        if (stepped == fmi2Discard) return endAfterDiscardedStep(session, plan.recorder, result, time, next);
        if (!proceedAfterStep(session, stepped, experiment, time, next)) return false;
        session.time = next;
        if (!recordRow(session, plan.recorder, result, next)) return false;
    }
    return true;
}

// The FMU is an archive (a regular file) or an unpacked folder; anything else, which may block a reader or
// have no end, is refused before anything is created.
FmuSource fmuSource(const std::string& path) {
    struct stat status {};
    std::string reason;
    const ReadDescriptor fmu(openFileToRead(path, status, reason, true));
    if (fmu.number < 0) throw std::runtime_error("cannot open FMU '" + path + "': " + reason);
    return FmuSource{path, S_ISREG(status.st_mode)};
}

}  // namespace

int runMaster(const MasterOptions& options) {
    const FmuSource fmu = fmuSource(options.fmuPath);
    checkResultName(options, fmu);
    InputTable inputsFile = readInputsFile(options.inputsPath);
    const FolderToRemoveOnInterrupt forgetting;
    TemporaryFolder scratch;
    const std::filesystem::path root = unpackFmu(fmu, scratch);
    const ModelDescription model = readModelDescription(root / "modelDescription.xml", shownMember(fmu, "modelDescription.xml"));
    RunPlan plan{chooseExperiment(options, model.experiment), {}, bindInputSignals(model, options.inputsPath, std::move(inputsFile)),
                 makeRecorder(chooseRecordedVariables(model, options.recordNames))};
    for (const ValueSetting& setting : options.settings) plan.settings.push_back(resolveSetting(model, setting));
    checkRecordingName(plan.settings, filesTheRunReads(options, fmu, root, &model), options.outputPath);
    plan.inputs.slopedColumns = slopedColumns(model, plan.inputs, options.holdInputs);
    ModelLibraries libraries;  // unloaded after the session has freed its instance
    checkModelLibraries(root, model, fmu, libraries);
    stopIfInterrupted();

    ResultFile result;
    openResultFile(result, options.outputPath, filesTheRunReads(options, fmu, root, &model));
    try {
        Session session;
        stopIfInterrupted();
        loadModelLibrary(session, libraries, model, fmu);
        holdResultHeader(result, plan.recorder.columns);
        instantiate(session, model, root);
        simulate(session, plan, result);
        // Also after an early end: fmi2Terminate is allowed once a step was discarded.
        if (session.initialized)
            proceedAfter(session, session.library.fmi2Terminate(session.component), "fmi2Terminate", session.time);
        closeResultFile(result);
    } catch (const std::exception& failure) {
        // Not rethrown: the exception may be one the model library made (a library that carries its own C++
        // runtime), whose type is gone once the library is unloaded on the way out.
        const std::string kept = keepPartialResult(result);
        throw std::runtime_error(kept.empty() ? failureText(failure) : std::string(failureText(failure)) + "\n" + kept);
    }
    return 0;
}
