// Texts of the model context: pool-held strings (variables, discrete strings) and heap-held string parameters.
#pragma once

#include <stddef.h>

#include "vek_solver_instance.h"

namespace vek {

// Stores a copy of text (null: empty) in slot; when the slot's capacity (bytes, terminator included) is too
// small a new buffer comes from the string pools. False when the pools cannot serve it (slot unchanged).
bool StoreString(WorkspacePools& pools, char*& slot, size_t& capacity, const char* text);

} // namespace vek

extern "C" {
// Stores a copy of text as string parameter index (heap buffer, grown to twice the length when too small);
// allocator null: calloc. Returns 0, or -1 when memory ran out (the parameter is then unchanged).
int32_t AssignStringParameter(ModelContext* sd, const char* text, int32_t index, ModelAllocator allocator);
// Frees the heap buffers of the string parameters.
void FreeStringParameters(ModelContext* sd);
}
