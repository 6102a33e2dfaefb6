/*
 * Connects the model to the Modelica standard table and string functions. The constructors unpack
 * array descriptors into the plain pointers and sizes the library takes and return its handle,
 * which the value functions pass back on each lookup. The release functions close a handle through
 * the slot that stores it, so the owner of the slot ends with a null pointer. Two string helpers
 * test for blank text and resolve resource paths.
 */
#include "tables_and_strings.h"

#include <stddef.h>

#include "ModelicaStandardTables.h"
#include "ModelicaStrings.h"
#include "vek_text_format.h"

namespace vek_model {

namespace {

// Size of dimension k of a table matrix, as the table functions take it; missing or negative sizes are 0.
size_t Dimension(const ArrayDescriptor* array, int32_t k) {
    // The tests run from left to right, so dims is read only when it exists and has an entry k. A
    // 4 by 2 matrix gives 4 for k = 0, 2 for k = 1 and 0 for k = 2.
    if (!array || !array->dims || array->ndims <= k || array->dims[k] < 0) return 0;
    return static_cast<size_t>(array->dims[k]);
}

const double* RealElements(const ArrayDescriptor* array) { return array ? array->realValues : nullptr; }

// The slot is emptied before the destructor runs, so a further release of the same slot finds null
// and returns without closing the handle twice. An empty slot also leaves the call pools as they
// are.
template <typename Destructor>
void ReleaseSlot(ModelContext* sd, void** slot, Destructor destroy) {
    void* handle = *slot;
    if (!handle) return;
    *slot = nullptr;
    destroy(sd, handle);
    WorkspacePoolsReset(&sd->callPools);
}

} // namespace

void* combiTable1DConstructor(ModelContext*, const char* tableName, const char* fileName,
                              const ArrayDescriptor* table, const ArrayDescriptor* columns, int32_t smoothness) {
    // Without a column descriptor the library gets a null list together with the count 0 from
    // Dimension.
    const int* columnList = columns ? columns->intValues : nullptr;
    return ModelicaStandardTables_CombiTable1D_init(tableName, fileName, RealElements(table), Dimension(table, 0),
                                                    Dimension(table, 1), columnList, Dimension(columns, 0),
                                                    smoothness);
}

void* combiTable2DConstructor(ModelContext*, const char* tableName, const char* fileName,
                              const ArrayDescriptor* table, int32_t smoothness) {
    return ModelicaStandardTables_CombiTable2D_init(tableName, fileName, RealElements(table), Dimension(table, 0),
                                                    Dimension(table, 1), smoothness);
}

void combiTable1DDestructor(ModelContext*, void* handle) { ModelicaStandardTables_CombiTable1D_close(handle); }

void combiTable2DDestructor(ModelContext*, void* handle) { ModelicaStandardTables_CombiTable2D_close(handle); }

double combiTable1DValue(ModelContext*, void* handle, int32_t icol, double u) {
    return ModelicaStandardTables_CombiTable1D_getValue(handle, icol, u);
}

double combiTable2DValue(ModelContext*, void* handle, double u1, double u2) {
    return ModelicaStandardTables_CombiTable2D_getValue(handle, u1, u2);
}

double combiTable2DValueSearched(ModelContext*, void* handle, double u1, double u2,
                                 modelica_tables::GridSearch2D& search) {
    return modelica_tables::CombiTable2DValueSearched(handle, u1, u2, search);
}

double combiTable2DRead(ModelContext*, void* handle, int32_t forceRead, int32_t verboseRead) {
    return ModelicaStandardTables_CombiTable2D_read(handle, forceRead, verboseRead);
}

void releaseCombiTable1D(ModelContext* sd, void** slot) { ReleaseSlot(sd, slot, combiTable1DDestructor); }

void releaseCombiTable2D(ModelContext* sd, void** slot) { ReleaseSlot(sd, slot, combiTable2DDestructor); }

int32_t stringIsEmpty(ModelContext*, const char* text) {
    if (!text) return 1;
    // Positions count from 1, and the result is the first one that is not white space. Two blanks
    // give 3 with length 2, so the text counts as empty; " a" gives 2 with length 2 and does not.
    const int32_t first = ModelicaStrings_skipWhiteSpace(text, 1);
    const int32_t length = ModelicaStrings_length(text);
    return length < 1 || first > length ? 1 : 0;
}

std::string Resolved(const ModelContext* sd, const char* path) {
    // sizeof counts the terminating zero of the literal, which is no part of the prefix.
    static constexpr size_t kPrefixLength = sizeof VEK_RESOURCE_PREFIX - 1;
    const std::string text = path ? path : "";
    // A text shorter than the prefix compares unequal and is returned unchanged, as is a null
    // path, which becomes "". The context is read only after a match.
    if (text.compare(0, kPrefixLength, VEK_RESOURCE_PREFIX) != 0) return text;
    // No separator is inserted: the rest of the path follows the directory directly, so one of the
    // two has to supply it.
    return sd->resourceDirectory + text.substr(kPrefixLength);
}

} // namespace vek_model
