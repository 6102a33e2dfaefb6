// The CSV result: a header with "time" and the recorded variables, then one row per communication point.
#pragma once

#include <string>
#include <vector>

#include "model_description.h"
#include "staged_file.h"

// Written beside its target and renamed over it when the run has finished (see staged_file.h).
struct ResultFile {
    StagedFile output;
    bool hasRows = false;
    std::string heldHeader;  // written with the first row, so that a run refused before it writes nothing
};

// The variables named by --record, or every output when names is empty. Throws std::runtime_error for an
// unknown name.
std::vector<const ScalarVariable*> chooseRecordedVariables(const ModelDescription& model,
                                                           const std::vector<std::string>& names);

// Opens path for writing ("-": standard output), after checking that it is none of the files the run reads.
// Throws std::runtime_error.
void openResultFile(ResultFile& result, const std::string& path, const std::vector<RunInput>& inputs);

// Holds the header until the first row, or until a run that ended before its first row closes the file.
void holdResultHeader(ResultFile& result, const std::vector<const ScalarVariable*>& columns);
// values are CSV fields as they are written (a String's text quoted). A write that a signal stopped ends the
// run as interrupted at time, any other failed write with its reason: both throw std::runtime_error.
void writeResultRow(ResultFile& result, double time, const std::vector<std::string>& values);

// Flushes and closes and puts the result in its place; throws std::runtime_error when anything written was
// lost.
void closeResultFile(ResultFile& result);

// After a failed run: keeps the rows written so far (none: a failure before the first communication point
// leaves no file behind) and returns a sentence that names where, or an empty text.
std::string keepPartialResult(ResultFile& result);
