// Build-time checks of a table data set against what the plant's equations rely on: shapes, axes, known
// tables and safe force tables are errors; the data properties that the stand-ins keep are reported.
#pragma once

#include <string>
#include <vector>

#include "stand_in_tables.h"

namespace ruvesk_catalogue {

struct ValidationReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// Checks one table; origin names where it came from (file and line) in the messages.
void validateTable(int table, const TableContent& content, const std::string& origin, ValidationReport& report);

// Checks that the tables the plant shares between components are still equal (tables[k - 1] is table k).
void validateIdentities(const std::vector<TableContent>& tables, ValidationReport& report);

// The groups of tables that hold the same content.
const std::vector<std::vector<int>>& identityGroups();

}  // namespace ruvesk_catalogue
