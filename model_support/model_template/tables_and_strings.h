// The models' table objects and texts: wrappers around the Modelica table functions, the emptiness test of a
// text, and the string variables with the resource-path resolution. Every function takes the model context
// first; the caller resets the call-scratch pools after each table call.
#pragma once

#include <stdint.h>

#include <string>

#include "modelica_combi_table_2d.h"
#include "typed_positions.h"
#include "vek_arrays.h"
#include "vek_solver_instance.h"

namespace vek_model {

// Table objects. The matrix is handed over as an array (its real elements, first and second dimension),
// the column list of a 1-D table as an integer vector. Errors are raised by the table functions.
void* combiTable1DConstructor(ModelContext* sd, const char* tableName, const char* fileName,
                              const ArrayDescriptor* table, const ArrayDescriptor* columns, int32_t smoothness);
void* combiTable2DConstructor(ModelContext* sd, const char* tableName, const char* fileName,
                              const ArrayDescriptor* table, int32_t smoothness);
void combiTable1DDestructor(ModelContext* sd, void* handle);
void combiTable2DDestructor(ModelContext* sd, void* handle);
// icol: 1-based position in the table's column list.
double combiTable1DValue(ModelContext* sd, void* handle, int32_t icol, double u);
double combiTable2DValue(ModelContext* sd, void* handle, double u1, double u2);
// The same value; lookups at one point in tables with bit-identical grids share search's interval search.
double combiTable2DValueSearched(ModelContext* sd, void* handle, double u1, double u2,
                                 modelica_tables::GridSearch2D& search);
// Reads the table's file now if not read yet (always with forceRead); 1.0 when the object holds a table.
double combiTable2DRead(ModelContext* sd, void* handle, int32_t forceRead, int32_t verboseRead);

// Destroys the table object held in an external-object slot, if any, and resets the call-scratch pools.
// The slot is cleared before the object is closed, so that no later release (a second termination, a
// repeated initialization, the release of the instance) can close it again.
void releaseCombiTable1D(ModelContext* sd, void** slot);
void releaseCombiTable2D(ModelContext* sd, void** slot);

// 1 when the text is missing, empty or only white space, else 0.
int32_t stringIsEmpty(ModelContext* sd, const char* text);

// A string variable as a text; one that never got a text reads "".
template <positions::Position P>
const char* StringVariable(positions::View<char*, P> strings, P position) {
    const char* text = strings[position];
    return text ? text : "";
}
// A string variable := a copy of text, kept in the persistent pools; an empty or missing text empties it (it
// keeps no earlier text). strings is the model's view of its string variables.
template <positions::Position P>
void AssignString(ModelContext* sd, positions::View<char*, P> strings, P position, const char* text) {
    char** slot = &strings[position];
    if (text && text[0] != '\0')
        AssignStringVariable(&sd->stringPools, slot, text, strings.base, sd->stringVarsCapacity,
                             positions::Index(position));
    else if (*slot)
        (*slot)[0] = '\0';
}
// The path with a leading "fmu://resources/" replaced by the instance's resource folder. Built outside the
// persistent pools: an initialization section runs again at every evaluation in initialization mode, and
// the pools are never given back.
std::string Resolved(const ModelContext* sd, const char* path);

} // namespace vek_model
