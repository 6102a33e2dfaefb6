// The CSV result: a header with "time" and the recorded variables, then one row per communication point.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model_description.h"

// A file that is dropped before it is closed (the run failed) and holds no row yet is removed: a failure
// before the first communication point leaves no file with a header alone behind.
struct ResultFile {
    std::FILE* file = nullptr;
    std::string path;  // empty for standard output
    bool hasRows = false;

    ResultFile() = default;
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;
    ~ResultFile();
};

// The variables named by --record, or every output when names is empty. Throws std::runtime_error for an
// unknown name or a String variable.
std::vector<const ScalarVariable*> chooseRecordedVariables(const ModelDescription& model,
                                                           const std::vector<std::string>& names);

// Opens path for writing (standard output when empty). Throws std::runtime_error.
void openResultFile(ResultFile& result, const std::string& path);

void writeResultHeader(ResultFile& result, const std::vector<const ScalarVariable*>& columns);
void writeResultRow(ResultFile& result, double time, const std::vector<std::string>& values);

// Flushes and closes; throws std::runtime_error when anything written was lost.
void closeResultFile(ResultFile& result);
