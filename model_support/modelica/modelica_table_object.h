// What 1-D and 2-D table objects share: where the matrix comes from and how it is held.
#pragma once

#include <string>

#include "modelica_shared_tables.h"

namespace modelica_tables {

struct TableSource {
    bool fromFile = false;
    std::string tableName;
    std::string fileName;
    SharedMatrix matrix;
};

// Chooses and loads the source: both names "NoName" take the matrix handed over, a table name with a file
// reads the named matrix from the file (shared). Raises an error for every other combination, an empty
// matrix, or a matrix that check refuses.
TableSource OpenTableSource(const char* tableName, const char* fileName, const double* table, size_t nRow,
                            size_t nColumn, MatrixCheck check);
void CloseTableSource(TableSource& source);

// Closes a table object of either kind (a null object is nothing to close).
template <typename Object>
void CloseTableObject(void* tableID) {
    if (!tableID) return;
    auto* object = static_cast<Object*>(tableID);
    CloseTableSource(object->source);
    delete object;
}

// Refuses smoothness codes other than linear segments.
void CheckSmoothness(int smoothness);

} // namespace modelica_tables
