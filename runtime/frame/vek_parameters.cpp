// Parameters of a model context from the model's parameter table (in table order: integer, real and string
// parameters interleaved as the table lists them), and the other parameter services of the solver instance.
#include <stdarg.h>
#include <stdlib.h>

#include "vek_driver.h"
#include "vek_solver_instance.h"
#include "vek_string_store.h"

namespace {

// Integer parameter from a real value: truncated toward zero; values an int32 cannot hold become 0.
int32_t TruncatedParameter(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
    return static_cast<int32_t>(value);
}

// Walks the first n table entries with the running index of each parameter type.
template <typename Visit>
bool ForEachParameter(const ModelContext& sd, const ParameterInfo* table, int32_t n, Visit visit) {
    int32_t next[3] = {0, 0, 0};
    const int32_t limit[3] = {sd.size.intParams, sd.size.realParams, sd.size.stringParams};
    for (int32_t j = 0; j < n; ++j) {
        const int32_t type = table[j].type;
        if (type < VEK_PARAMETER_INTEGER || type > VEK_PARAMETER_STRING || next[type] >= limit[type]) continue;
        if (!visit(j, table[j], next[type]++)) return false;
    }
    return true;
}

} // namespace

extern "C" {

int32_t SetParametersFromValues(ModelContext* sd, const ParameterInfo* table, const double* values, int32_t count,
                                int32_t n) {
    if (!sd || (!table && n > 0)) return -1;
    const bool stored = ForEachParameter(*sd, table, n, [&](int32_t j, const ParameterInfo& info, int32_t k) {
        const double value = values && j < count ? values[j] : info.value;
        switch (info.type) {
        case VEK_PARAMETER_INTEGER: sd->intParams.raw[k] = TruncatedParameter(value); return true;
        case VEK_PARAMETER_REAL: sd->realParams.raw[k] = value; return true;
        default: return AssignStringParameter(sd, info.unitOrString, k, calloc) == 0;
        }
    });
    return stored ? 0 : -1;
}

int32_t CopyParametersFrom(ModelContext* sd, const ParameterInfo* table, const ModelContext* other, int32_t count,
                           int32_t n) {
    if (!sd || !other || (!table && n > 0)) return -1;
    const bool stored = ForEachParameter(*sd, table, n, [&](int32_t j, const ParameterInfo& info, int32_t k) {
        const bool copied = j < count;
        switch (info.type) {
        case VEK_PARAMETER_INTEGER: sd->intParams.raw[k] = copied ? other->intParams.raw[k] : TruncatedParameter(info.value); return true;
        case VEK_PARAMETER_REAL: sd->realParams.raw[k] = copied ? other->realParams.raw[k] : info.value; return true;
        default:
            // The text is copied: each context owns its strings.
            return !copied || k >= other->size.stringParams ||
                   AssignStringParameter(sd, other->stringParams.raw[k], k, calloc) == 0;
        }
    });
    return stored ? 0 : -1;
}

int32_t* IntArrayFromArguments(ModelAllocator allocator, int32_t n, ...) {
    if (n <= 0) return nullptr;
    auto* array = static_cast<int32_t*>((allocator ? allocator : calloc)(static_cast<size_t>(n), sizeof(int32_t)));
    if (!array) return nullptr;
    va_list args;
    va_start(args, n);
    for (int32_t i = 0; i < n; ++i) array[i] = va_arg(args, int32_t);
    va_end(args);
    return array;
}

int32_t SolverInstanceConsistentStart(SolverInstance* instance) {
    if (RunInitializationSection(instance) == 1) ConsistentStart(instance);
    return instance->result;
}

} // extern "C"
