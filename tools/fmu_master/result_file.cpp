/*
 * Writes the recorded variables as CSV lines through a staged file. A run opens the file, holds
 * the header, writes its rows and then closes the file, or calls keepPartialResult to abandon it.
 * The header waits in the ResultFile until the first row or the close writes it. Write errors are
 * read from the staged file's state, where a closed pipe and a signal are told apart from other
 * failures.
 */
#include "result_file.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "experiment.h"
#include "input_table.h"
#include "interrupts.h"
#include "text_values.h"

namespace {

// Leaves the stdio results unchecked: writeResultRow and closeResultFile ask the staged file
// afterwards.
void writeLine(ResultFile& result, const std::string& line) {
    std::fputs(line.c_str(), result.output.stream);
    std::fputc('\n', result.output.stream);
}

// A write into a pipe that waited for its reader, stopped by Ctrl-C (staged_file.h): no write error.
bool writeStoppedBySignal(const ResultFile& result) {
    return result.output.sink.writeError == EINTR && interruptRequested();
}

}  // namespace

// Without names, the outputs in declaration order; otherwise the names in the order given, a
// repeated one making a repeated column. The pointers refer into model.variables, so the model
// must outlive them unchanged.
std::vector<const ScalarVariable*> chooseRecordedVariables(const ModelDescription& model,
                                                           const std::vector<std::string>& names) {
    std::vector<const ScalarVariable*> columns;
    if (names.empty()) {
        for (const ScalarVariable& variable : model.variables)
            if (variable.causality == Causality::Output) columns.push_back(&variable);
        return columns;
    }
    for (const std::string& name : names) {
        const ScalarVariable* variable = findVariable(model, name);
        if (!variable) throw std::runtime_error("--record: the model has no variable named '" + shownText(name) + "'");
        columns.push_back(variable);
    }
    return columns;
}

void openResultFile(ResultFile& result, const std::string& path, const std::vector<RunInput>& inputs) {
    std::string error;
    if (!checkResultTarget(path, inputs, error) || !openStagedFile(result.output, path, error))
        throw std::runtime_error(error);
}

void holdResultHeader(ResultFile& result, const std::vector<const ScalarVariable*>& columns) {
    result.heldHeader = kTimeColumnName;
    for (const ScalarVariable* variable : columns) result.heldHeader += "," + quoteCsvField(variable->name);
}

namespace {

// An empty heldHeader means already written, so calling this for every row writes the header once.
void writeHeldHeader(ResultFile& result) {
    if (result.heldHeader.empty()) return;
    writeLine(result, result.heldHeader);
    result.heldHeader.clear();
}

}  // namespace

// The values must be in column order and ready as CSV fields, since they are joined without
// quoting: "1" and "2" add ",1,2" after the time.
void writeResultRow(ResultFile& result, double time, const std::vector<std::string>& values) {
    writeHeldHeader(result);
    std::string line = formatReal(time);
    for (const std::string& value : values) line += "," + value;
    writeLine(result, line);
    // Set before the error check, so a row whose write failed still counts when keepPartialResult
    // decides what to keep.
    result.hasRows = true;
    // A failed write ends the run at once: a reader that went away (EPIPE) takes no more rows, and a full disk
    // no more either.
    std::string error;
    if (stagedFileWriteFailed(result.output, error)) {
        if (result.output.sink.writeError == EPIPE) noteClosedPipe();
        if (writeStoppedBySignal(result)) throw std::runtime_error("interrupted at t=" + readable(time));
        throw std::runtime_error(error);
    }
}

void closeResultFile(ResultFile& result) {
    // A run that ends without a row still gets its header line.
    writeHeldHeader(result);
    std::string error;
    if (finishStagedFile(result.output, error)) return;
    // Rows that fitted in the stream's buffer meet a reader that went away only here.
    if (result.output.sink.writeError == EPIPE) noteClosedPipe();
    if (writeStoppedBySignal(result)) throw std::runtime_error("interrupted while the last rows were written");
    throw std::runtime_error(error);
}

std::string keepPartialResult(ResultFile& result) {
    return describeKeptRows(result.output, abandonStagedFile(result.output, result.hasRows));
}
