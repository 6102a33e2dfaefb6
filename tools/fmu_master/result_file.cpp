#include "result_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "text_values.h"

namespace {

void writeLine(ResultFile& result, const std::string& line) {
    std::fputs(line.c_str(), result.file);
    std::fputc('\n', result.file);
}

std::string describe(const ResultFile& result) { return result.path.empty() ? "standard output" : "'" + result.path + "'"; }

}  // namespace

ResultFile::~ResultFile() {
    if (!file || file == stdout) return;
    std::fclose(file);
    if (!hasRows) std::remove(path.c_str());
}

std::vector<const ScalarVariable*> chooseRecordedVariables(const ModelDescription& model,
                                                           const std::vector<std::string>& names) {
    std::vector<const ScalarVariable*> columns;
    if (names.empty()) {
        for (const ScalarVariable& variable : model.variables)
            if (variable.causality == Causality::Output && variable.type != VariableType::String) columns.push_back(&variable);
        return columns;
    }
    for (const std::string& name : names) {
        const ScalarVariable* variable = findVariable(model, name);
        if (!variable) throw std::runtime_error("--record: the model has no variable named '" + name + "'");
        if (variable->type == VariableType::String)
            throw std::runtime_error("--record: '" + name + "' is a String variable; only Real, Integer and Boolean can be recorded");
        columns.push_back(variable);
    }
    return columns;
}

void openResultFile(ResultFile& result, const std::string& path) {
    result.path = path;
    result.file = path.empty() ? stdout : std::fopen(path.c_str(), "w");
    if (!result.file) throw std::runtime_error("cannot write the result file '" + path + "': " + std::strerror(errno));
}

void writeResultHeader(ResultFile& result, const std::vector<const ScalarVariable*>& columns) {
    std::string line = "time";
    for (const ScalarVariable* variable : columns) line += "," + quoteCsvField(variable->name);
    writeLine(result, line);
}

void writeResultRow(ResultFile& result, double time, const std::vector<std::string>& values) {
    std::string line = formatReal(time);
    for (const std::string& value : values) line += "," + value;
    writeLine(result, line);
    result.hasRows = true;
}

void closeResultFile(ResultFile& result) {
    std::FILE* file = result.file;
    result.file = nullptr;
    const bool failed = std::ferror(file) != 0;
    const bool lost = file == stdout ? std::fflush(file) != 0 : std::fclose(file) != 0;
    if (failed || lost) throw std::runtime_error("writing the results to " + describe(result) + " failed");
}
