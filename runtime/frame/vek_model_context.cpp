// The model context's records beyond plain vectors: record sets, slot arrays, step records, history buffers,
// pair permutations, array variables and nonlinear blocks; their construction, upkeep and release (the history
// rings' own upkeep is in the support library).
#include "vek_model_context.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "vek_arrays.h"
#include "vek_block_record.h"

namespace {

// Builds the calloc-backed records of a model context from the counts in sd.size and the model's
// tables, and releases them again. BuildModelContextRecords checks the pair table and sums its
// store length before any builder uses them, then runs the builders until one fails; BuildBlocks
// is a separate step for the nonlinear blocks. A failing builder leaves its half-built arrays in
// place, because zeroed memory makes the unbuilt pointers null and FreeModelContextRecords can
// walk them. The extern "C" functions reset, clear or advance the same records later.
constexpr int32_t kDefaultHistoryCapacity = 655360;
constexpr int32_t kSlotWords = 4;
constexpr int32_t kStepRecordSlots = 3;
constexpr int32_t kPermutationFlags = 0x10000;
constexpr int32_t kEntryWords = 4;

// Asks for at least one element, so a count of 0 still gives a non-null pointer and null can only
// mean that memory ran out.
template <typename T>
T* Zeroed(int64_t n) {
    return static_cast<T*>(calloc(static_cast<size_t>(std::max<int64_t>(n, 1)), sizeof(T)));
}

// Slot array of n slots; the first word of the first slot marks it unused.
int32_t* NewSlots(int32_t n) {
    // The product is formed in 64 bits, and at least one slot is allocated so that the mark below
    // has a place even for n = 0.
    int32_t* slots = Zeroed<int32_t>(int64_t{kSlotWords} * std::max(n, 1));
    if (slots) slots[0] = -1;
    return slots;
}

// Twice the declared size, with the default as both fallback and ceiling: 1000 gives 2000, while
// 0, -5 and 400000 all give 655360. The 64-bit product keeps a large declared size from
// overflowing in the comparison.
int32_t HistoryCapacity(int32_t declared) {
    if (declared <= 0 || int64_t{2} * declared >= kDefaultHistoryCapacity) return kDefaultHistoryCapacity;
    return 2 * declared;
}

// Starts from the identity over a + b positions, then swaps the first a positions with those
// starting at b. With a = 2, b = 3 the result is 3 4 2 0 1: the middle b - a positions stay in
// place. This needs b >= a, or the two ranges would overlap; PairTableValid ensures it.
void InitialPermutation(int32_t* permutation, int32_t a, int32_t b) {
    for (int32_t k = 0; k < a + b; ++k) permutation[k] = k;
    for (int32_t k = 0; k < a; ++k) {
        permutation[k] = k + b;
        permutation[k + b] = k;
    }
}

template <typename Record>
bool CopyRecords(Record*& target, const void* table, int32_t count) {
    if (count <= 0) return true;
    if (!table || !(target = Zeroed<Record>(count))) return false;
    // The copy also brings over the table's own entries pointers, which this context does not own;
    // the loop replaces them with null or a fresh array.
    memcpy(target, table, sizeof(Record) * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Record& record = target[i];
        record.entries = nullptr;
        if (record.entryCount == 0) continue;
        if (!(record.entries = Zeroed<int32_t>(int64_t{kEntryWords} * record.entryCount))) {
            // The records not yet reached still hold the table's pointers, and FreeRecords would
            // pass those to free.
            for (int32_t j = i + 1; j < count; ++j) target[j].entries = nullptr;
            return false;
        }
    }
    return true;
}

template <typename Record>
void FreeRecords(Record* records, int32_t count) {
    if (!records) return;
    for (int32_t i = 0; i < count; ++i) free(records[i].entries);
    free(records);
}

bool BuildSlotArrays(ModelContext& sd, const int32_t* sizes) {
    const int32_t n = sd.size.slotArrays;
    if (n <= 0) return true;
    if (!sizes || !(sd.slotArrays = Zeroed<int32_t*>(n))) return false;
    for (int32_t i = 0; i < n; ++i)
        if (sizes[i] < 0 || !(sd.slotArrays[i] = NewSlots(sizes[i]))) return false;
    return true;
}

bool BuildStepRecords(ModelContext& sd) {
    const int32_t n = sd.size.stepRecords;
    if (n <= 0) return true;
    if (!(sd.stepRecords = Zeroed<StepRecord>(n))) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!(sd.stepRecords[i].slots = NewSlots(kStepRecordSlots))) return false;
    return true;
}

bool BuildHistoryBuffers(ModelContext& sd, const int32_t* info) {
    const int32_t n = sd.size.historyBuffers;
    if (n <= 0) return true;
    if (!info || !(sd.historyBuffers = Zeroed<HistoryBuffer>(n))) return false;
    for (int32_t i = 0; i < n; ++i) {
        HistoryBuffer& buffer = sd.historyBuffers[i];
        buffer.capacity = HistoryCapacity(info[2 * i]);
        // Any nonzero type counts as real, so exactly one of the two value arrays is allocated and
        // the other stays null.
        buffer.valueType = info[2 * i + 1] == 0 ? 0 : 1;
        buffer.times = Zeroed<double>(buffer.capacity);
        if (buffer.valueType == 0)
            buffer.intValues = Zeroed<int32_t>(buffer.capacity);
        else
            buffer.realValues = Zeroed<double>(buffer.capacity);
        if (!buffer.times || (!buffer.intValues && !buffer.realValues)) return false;
    }
    ResetHistoryBuffers(sd.historyBuffers, n); // arrays start zeroed: only the marks are set
    return true;
}

// All permutations are consecutive slices of one store, whose length must already be in
// sd.size.pairStoreLength. Pairs (1, 3) and (2, 2) need 8 integers, with slices starting at 0 and
// 4. The slices are released with the store; only the work arrays of b doubles are separate
// allocations.
bool BuildPairPermutations(ModelContext& sd, const int32_t* pairTable) {
    const int32_t n = sd.size.pairTableEntries;
    if (n <= 0) return true;
    if (!pairTable || !(sd.pairPermutations = Zeroed<PairPermutation>(n)) ||
        !(sd.pairPermutationStore = Zeroed<int32_t>(sd.size.pairStoreLength)))
        return false;
    int32_t* slice = sd.pairPermutationStore;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t b = pairTable[2 * i + 1];
        sd.pairPermutations[i].permutation = slice;
        slice += pairTable[2 * i] + b;
        if (!(sd.pairPermutations[i].work = Zeroed<double>(b))) return false;
    }
    ResetBlockPermutations(sd.pairPermutations, pairTable, n);
    return true;
}

// Requires 0 <= a <= b <= INT32_MAX / 2, so that a + b fits an int32 and InitialPermutation can
// swap its two ranges.
bool PairTableValid(const int32_t* pairTable, int32_t entries) {
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t a = pairTable[2 * i], b = pairTable[2 * i + 1];
        if (a < 0 || b < a || b > INT32_MAX / 2) return false;
    }
    return true;
}

bool ElementStorageInEvaluationPools(const ModelContext& sd, const ArrayDescriptor& array) {
    return (array.intValues && WorkspacePoolsContains(array.intValues, &sd.evalPools, VEK_POOL_INT)) ||
           (array.realValues && WorkspacePoolsContains(array.realValues, &sd.evalPools, VEK_POOL_REAL));
}

void FreeDescriptors(ModelContext& sd, ArrayDescriptor* arrays, int32_t count) {
    if (!arrays) return;
    for (int32_t i = 0; i < count; ++i) {
        ArrayDescriptor& array = arrays[i];
        // Elements that lie in the evaluation pools belong to the pools and must not reach free;
        // dims is released in either case.
        if (!ElementStorageInEvaluationPools(sd, array)) {
            free(array.intValues);
            free(array.realValues);
            free(array.strValues);
        }
        free(array.dims);
    }
    free(arrays);
}

} // namespace

bool BuildModelContextRecords(SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    const ModelFunctionTable& table = *instance.modelFunctions;
    const int32_t pairs = sd.size.pairTableEntries;
    if (pairs > 0 && (!table.pairTable || !PairTableValid(table.pairTable, pairs))) return false;
    // Single pairs fit an int32, but their sum may not, so it is taken in 64 bits and checked
    // before it is narrowed.
    int64_t storeLength = 0;
    for (int32_t i = 0; i < pairs; ++i) storeLength += int64_t{table.pairTable[2 * i]} + table.pairTable[2 * i + 1];
    if (storeLength > INT32_MAX) return false;
    sd.size.pairStoreLength = static_cast<int32_t>(storeLength);
    if (sd.size.arrayParams > 0 && !(sd.arrayParams = Zeroed<ArrayDescriptor>(sd.size.arrayParams))) return false;
    return CopyRecords(sd.recordSetB, table.recordTableB, sd.size.recordSetB) &&
           CopyRecords(sd.recordSetA, table.recordTableA, sd.size.recordSetA) &&
           AllocArrayVariables(&sd, sd.size.arrayVariables, table.arrayVariableInfo) == 0 &&
           BuildSlotArrays(sd, table.slotArraySizes) && BuildStepRecords(sd) &&
           BuildHistoryBuffers(sd, table.historyBufferInfo) && BuildPairPermutations(sd, table.pairTable);
}

bool BuildBlocks(SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    const ModelFunctionTable& table = *instance.modelFunctions;
    const int32_t n = sd.size.blocks;
    if (n <= 0) return true;
    if (!(sd.blocks = Zeroed<BlockRecord>(n))) return false;
    // On failure sd.blocks stays set, and FreeModelContextRecords releases it.
    if (InitBlockRecords(sd.blocks, n, table.blockInfo, table.numericColumnLists, table.pairTable, calloc) != 0)
        return false;
    if (!table.blockSetup) return true;
    // The model's setup has no result, so the wrapper returns 0 and a nonzero value can only come
    // from the guarded call itself.
    auto setup = [&table, &sd]() -> int32_t {
        table.blockSetup(sd.blocks);
        return 0;
    };
    return RunGuardedCall(&sd.runtime, &sd.evalPools, VEK_GUARD_COMPUTING, setup) == 0;
}

// Accepts a partly built context, since missing arrays are null. Except for arrayVars.raw the
// pointers are not cleared, so it may run only once per construction. The evaluation pools must
// still be intact, because FreeDescriptors looks up element storage in them.
void FreeModelContextRecords(SolverInstance& instance) {
    ModelContext& sd = instance.sd;
    if (sd.blocks) {
        FreeBlockRecords(sd.blocks, sd.size.blocks);
        free(sd.blocks);
    }
    FreeRecords(sd.recordSetA, sd.size.recordSetA);
    FreeRecords(sd.recordSetB, sd.size.recordSetB);
    FreeArrayVariables(&sd, sd.size.arrayVariables);
    FreeDescriptors(sd, sd.arrayParams, sd.size.arrayParams);
    if (sd.slotArrays)
        for (int32_t i = 0; i < sd.size.slotArrays; ++i) free(sd.slotArrays[i]);
    free(sd.slotArrays);
    if (sd.stepRecords)
        for (int32_t i = 0; i < sd.size.stepRecords; ++i) free(sd.stepRecords[i].slots);
    free(sd.stepRecords);
    if (sd.historyBuffers) {
        for (int32_t i = 0; i < sd.size.historyBuffers; ++i) {
            HistoryBuffer& buffer = sd.historyBuffers[i];
            free(buffer.times);
            free(buffer.intValues);
            free(buffer.realValues);
        }
    }
    free(sd.historyBuffers);
    if (sd.pairPermutations)
        for (int32_t i = 0; i < sd.size.pairTableEntries; ++i) free(sd.pairPermutations[i].work);
    free(sd.pairPermutations);
    free(sd.pairPermutationStore);
}

extern "C" {

// Call this before the new step writes current, or the last step's value is lost.
void AdvanceStepRecords(StepRecord* records, int32_t count) {
    for (int32_t i = 0; i < count; ++i) records[i].previous = records[i].current;
}

// Also serves construction. The pair table must be the one the slices were cut from, since a + b
// sets how far each is written; work is left as it is.
void ResetBlockPermutations(PairPermutation* permutations, const int32_t* pairTable, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        permutations[i].flags = kPermutationFlags;
        InitialPermutation(permutations[i].permutation, pairTable[2 * i], pairTable[2 * i + 1]);
    }
}

// Reads three integers per variable: {2, 6, VEK_ARRAY_REAL} gives two zeroed dims and six zeroed
// reals. Returns -1 on a negative count or lack of memory, leaving what was built for
// FreeArrayVariables.
int32_t AllocArrayVariables(ModelContext* sd, int32_t count, const int32_t* info) {
    if (count <= 0) return 0;
    if (!info || !(sd->arrayVars.raw = Zeroed<ArrayDescriptor>(count))) return -1;
    for (int32_t i = 0; i < count; ++i) {
        ArrayDescriptor& array = sd->arrayVars.raw[i];
        const int32_t ndims = info[3 * i], elements = info[3 * i + 1], valueType = info[3 * i + 2];
        if (ndims < 0 || elements < 0) return -1;
        array.ndims = ndims;
        array.valueType = valueType;
        if (!(array.dims = Zeroed<int32_t>(std::max(ndims, 1)))) return -1;
        // An array without elements keeps null storage, which is not a failure; dims exists
        // regardless.
        if (elements == 0) continue;
        bool stored = true;
        switch (valueType) {
        case VEK_ARRAY_INT: stored = (array.intValues = Zeroed<VEK_int>(elements)) != nullptr; break;
        case VEK_ARRAY_REAL: stored = (array.realValues = Zeroed<VEK_real>(elements)) != nullptr; break;
        case VEK_ARRAY_STRING: stored = (array.strValues = Zeroed<char*>(elements)) != nullptr; break;
        default: break;
        }
        if (!stored) return -1;
    }
    return 0;
}

// Zeroes the elements but keeps ndims and dims. Lengths come from info, so it must be the table
// used for the allocation.
void ClearArrayVariables(ModelContext* sd, int32_t count, const int32_t* info) {
    if (!sd->arrayVars.raw || !info) return;
    for (int32_t i = 0; i < count; ++i) {
        ArrayDescriptor& array = sd->arrayVars.raw[i];
        const size_t elements = static_cast<size_t>(std::max(info[3 * i + 1], 0));
        if (array.intValues) memset(array.intValues, 0, elements * sizeof(VEK_int));
        if (array.realValues) memset(array.realValues, 0, elements * sizeof(VEK_real));
        if (array.strValues) memset(array.strValues, 0, elements * sizeof(char*));
    }
}

void FreeArrayVariables(ModelContext* sd, int32_t count) {
    FreeDescriptors(*sd, sd->arrayVars.raw, count);
    // A second call then finds null and does nothing.
    sd->arrayVars.raw = nullptr;
}

} // extern "C"
