// Texts of the model context.
#include "vek_string_store.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace vek {

// Keeps copies of texts in two kinds of buffer. StoreString draws its buffers from the workspace
// pools and does not release an outgrown one, while AssignStringParameter owns heap buffers, freed
// when they are replaced or by FreeStringParameters. Both reuse a buffer that is large enough.
bool StoreString(WorkspacePools& pools, char*& slot, size_t& capacity, const char* text) {
    const char* source = text ? text : "";
    const size_t length = strlen(source);
    if (!slot || capacity < length + 1) {
        if (length >= static_cast<size_t>(INT32_MAX)) return false;
        auto* buffer = static_cast<char*>(WorkspaceAllocBytes(&pools, VEK_POOL_CHAR, static_cast<int32_t>(length + 1)));
        if (!buffer) return false;
        slot = buffer;
        capacity = length + 1;
    }
    memmove(slot, source, length + 1);
    return true;
}

} // namespace vek

extern "C" {

int32_t AssignStringParameter(ModelContext* sd, const char* text, int32_t index, ModelAllocator allocator) {
    if (index < 0 || index >= sd->size.stringParams) return -1;
    const char* source = text ? text : "";
    const size_t length = strlen(source);
    char*& slot = sd->stringParams.raw[index];
    size_t& capacity = sd->stringParamsCapacity[index];
    if (!slot || length + 1 > capacity) {
        // Length 5 gives 10 bytes; for lengths 0 and 1 doubling leaves no room for the terminator,
        // so they get 1 and 2.
        const size_t grown = length * 2 > length + 1 ? length * 2 : length + 1;
        // The buffer is released with free, so a passed allocator must return memory that free
        // accepts.
        auto* buffer = static_cast<char*>((allocator ? allocator : calloc)(grown, 1));
        if (!buffer) return -1;
        free(slot);
        slot = buffer;
        capacity = grown;
    }
    memcpy(slot, source, length + 1);
    return 0;
}

void FreeStringParameters(ModelContext* sd) {
    if (!sd->stringParams.raw) return;
    for (int32_t i = 0; i < sd->size.stringParams; ++i) free(sd->stringParams.raw[i]);
}

} // extern "C"
