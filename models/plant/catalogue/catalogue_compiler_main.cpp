// Compiles Ruvesk's table data into the C++ source of its table catalogue, after checking them:
//   ruvesk_catalogue_compiler <output source> <stand-in table file> [user table files...]
// Every table given in a user file replaces its stand-in. Errors stop the build; reported properties don't.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_source.h"
#include "catalogue_validation.h"
#include "table_layout.h"
#include "table_text.h"

namespace {

using namespace ruvesk_catalogue;

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw std::runtime_error(name + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct DataSet {
    std::vector<TableContent> tables = std::vector<TableContent>(kTableCount);
    std::vector<std::string> origins = std::vector<std::string>(kTableCount);
};

// Reads one file into the data set; a table defined twice within the files of one kind is an error.
void readTables(const std::string& file, DataSet& data, std::vector<bool>& given, std::vector<std::string>& errors) {
    for (ParsedTable& t : parseTableText(readFile(file), file)) {
        if (given[t.table - 1]) {
            errors.push_back("table_" + std::to_string(t.table) + " (" + t.origin + "): given again, first at " +
                             data.origins[t.table - 1]);
            continue;
        }
        given[t.table - 1] = true;
        data.tables[t.table - 1] = std::move(t.content);
        data.origins[t.table - 1] = t.origin;
    }
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ruvesk_catalogue_compiler <output source> <stand-in table file> [user table files...]\n");
        return 2;
    }
    DataSet data;
    ValidationReport report;
    std::vector<bool> standIn(kTableCount, false), user(kTableCount, false);
    readTables(argv[2], data, standIn, report.errors);
    for (int k = 0; k < kTableCount; ++k)
        if (!standIn[k]) report.errors.push_back(std::string(argv[2]) + ": table_" + std::to_string(k + 1) + " is missing");
    std::string producedFrom = "the stand-in data";
    for (int i = 3; i < argc; ++i) {
        readTables(argv[i], data, user, report.errors);
        producedFrom = "the stand-in data and the user's tables";
    }
    if (report.errors.empty()) {
        for (int k = 0; k < kTableCount; ++k) validateTable(k + 1, data.tables[k], data.origins[k], report);
        if (report.errors.empty()) validateIdentities(data.tables, report);
    }
    for (const auto& w : report.warnings) std::fprintf(stderr, "Ruvesk tables: warning: %s\n", w.c_str());
    for (const auto& e : report.errors) std::fprintf(stderr, "Ruvesk tables: error: %s\n", e.c_str());
    if (!report.errors.empty()) return 1;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << catalogueSource(data.tables, producedFrom);
    out.close();
    if (!out) {
        std::fprintf(stderr, "Ruvesk tables: error: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Ruvesk tables: error: %s\n", e.what());
        return 1;
    }
}
