// Sub-array selection and assignment by index, colon, range and index-vector subscripts.
#include "vek_subarrays.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// One parsed subscript. count is the number of positions it selects, set while it is checked.
struct Subscript {
    int32_t kind;
    int32_t index;
    int32_t start;
    int32_t step;
    int32_t stop;
    ArrayDescriptor vector;
    int64_t count;
};

struct SubscriptList {
    Subscript* items;
    int32_t count;   // subscripts before the terminator
    bool terminated; // closed by VEK_SUBSCRIPT_END (an unknown kind ends the list too, but is refused)
};

// Reads one subscript with its operands; false at the end of the list (VEK_SUBSCRIPT_END or an unknown kind,
// whose operands cannot be known).
bool ReadSubscript(va_list& args, Subscript& s) {
    s = Subscript{};
    s.kind = va_arg(args, int32_t);
    switch (s.kind) {
    case VEK_SUBSCRIPT_INDEX: s.index = va_arg(args, int32_t); return true;
    case VEK_SUBSCRIPT_ALL: return true;
    case VEK_SUBSCRIPT_RANGE:
        s.start = va_arg(args, int32_t);
        s.step = 1;
        s.stop = va_arg(args, int32_t);
        return true;
    case VEK_SUBSCRIPT_STEP_RANGE:
        s.start = va_arg(args, int32_t);
        s.step = va_arg(args, int32_t);
        s.stop = va_arg(args, int32_t);
        return true;
    case VEK_SUBSCRIPT_VECTOR:
        if (const ArrayDescriptor* vector = va_arg(args, const ArrayDescriptor*)) s.vector = *vector;
        return true;
    default: return false;
    }
}

// Pads the character pool to pointer alignment: its pieces have any length, and the subscript records and
// string-pointer arrays taken from it are read as such.
void AlignCharPool(WorkspacePools* pools) {
    constexpr uintptr_t kAlign = alignof(Subscript) > alignof(char*) ? alignof(Subscript) : alignof(char*);
    const WorkspaceChunk* chunk = WorkspacePoolCurrentChunk(pools, VEK_POOL_CHAR);
    if (!chunk || !chunk->current) return;
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(chunk->current) % kAlign;
    if (misalignment != 0) WorkspaceAllocTyped(pools, VEK_POOL_CHAR, static_cast<int32_t>(kAlign - misalignment));
}

// Records for n subscripts and the terminator from the character pool.
Subscript* AllocateSubscripts(WorkspacePools* pools, int32_t n) {
    AlignCharPool(pools);
    const int64_t bytes = (int64_t{n} + 1) * static_cast<int64_t>(sizeof(Subscript));
    // Beyond the pool interface: a negative request, which the pool refuses with its message.
    return static_cast<Subscript*>(
        WorkspaceAllocTyped(pools, VEK_POOL_CHAR, bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes)));
}

// Two passes over the variadic list: count, then fill records.
SubscriptList ReadSubscripts(WorkspacePools* pools, va_list& args) {
    SubscriptList list{};
    Subscript scratch{};
    va_list counting;
    va_copy(counting, args);
    while (ReadSubscript(counting, scratch)) ++list.count;
    va_end(counting);
    list.items = AllocateSubscripts(pools, list.count);
    for (int32_t j = 0; j < list.count; ++j) ReadSubscript(args, list.items[j]);
    ReadSubscript(args, list.items[list.count]);
    list.terminated = list.items[list.count].kind == VEK_SUBSCRIPT_END;
    return list;
}

// Number of dimensions that the sizes can be read at.
int32_t Rank(const ArrayDescriptor* a) { return a->dims && a->ndims > 0 ? a->ndims : 0; }

// Product of the sizes from dimension `from` on (of an addressable array, so it cannot overflow).
int64_t TrailingCount(const int32_t* dims, int32_t from, int32_t rank) {
    int64_t product = 1;
    for (int32_t m = from; m < rank; ++m) product *= dims[m];
    return product;
}

// Whether elements can be moved at all: a positive element count within 32 bits, so every size is at least 1
// and every offset fits.
bool Addressable(const ArrayDescriptor* a) {
    const int64_t count = vek::ElementCount64(a);
    return count > 0 && count <= INT32_MAX;
}

int32_t VectorSize(const ArrayDescriptor& v) {
    const int64_t n = vek::ReadableCount(&v);
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Element i of an index vector; 0 (never a valid index) when the vector has no integer storage.
int64_t VectorElement(const ArrayDescriptor& v, int64_t i) {
    return v.valueType == VEK_ARRAY_INT && v.intValues ? v.intValues[i] : 0;
}

// Whether every element of the vector lies in 1 .. size.
bool VectorInRange(const ArrayDescriptor& v, int32_t size) {
    const int32_t n = VectorSize(v);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t index = VectorElement(v, i);
        if (index < 1 || index > size) return false;
    }
    return true;
}

// 0-based position of the i-th selected element of a checked subscript.
int64_t Position(const Subscript& s, int64_t i) {
    switch (s.kind) {
    case VEK_SUBSCRIPT_INDEX: return int64_t{s.index} - 1;
    case VEK_SUBSCRIPT_ALL: return i;
    case VEK_SUBSCRIPT_VECTOR: return VectorElement(s.vector, i) - 1;
    default: return int64_t{s.start} - 1 + i * s.step;
    }
}

// Calls visit(offset) for every combination of selected positions in row-major order (first subscript
// outermost); offset is the flat row-major position of the combination in an array of the given sizes.
template <typename Visit>
void ForEachSelection(const Subscript* s, int32_t n, const int32_t* dims, int32_t rank, int32_t j, int64_t base,
                      Visit& visit) {
    if (j == n) {
        visit(base);
        return;
    }
    const int64_t stride = TrailingCount(dims, j + 1, rank);
    for (int64_t i = 0; i < s[j].count; ++i)
        ForEachSelection(s, n, dims, rank, j + 1, base + Position(s[j], i) * stride, visit);
}

// Copies count elements of the storage of `type` from one descriptor to another; nothing when either lacks
// that storage or the block does not lie inside both.
void CopyBlock(int32_t type, const ArrayDescriptor* from, int64_t fromOffset, ArrayDescriptor* to, int64_t toOffset,
               int64_t count) {
    if (count <= 0 || fromOffset < 0 || toOffset < 0 || fromOffset + count > vek::ReadableCount(from) ||
        toOffset + count > vek::ReadableCount(to))
        return;
    const size_t n = static_cast<size_t>(count);
    switch (type) {
    case VEK_ARRAY_INT:
        if (from->intValues && to->intValues)
            std::memcpy(to->intValues + toOffset, from->intValues + fromOffset, n * sizeof(VEK_int));
        break;
    case VEK_ARRAY_REAL:
        if (from->realValues && to->realValues)
            std::memcpy(to->realValues + toOffset, from->realValues + fromOffset, n * sizeof(VEK_real));
        break;
    case VEK_ARRAY_STRING:
        if (from->strValues && to->strValues)
            std::memcpy(to->strValues + toOffset, from->strValues + fromOffset, n * sizeof(char*));
        break;
    default: break;
    }
}

// Collects failed checks: each is reported, and a refused operation moves no element.
struct Checks {
    RuntimeRecord* rec;
    bool passed = true;
    bool operator()(bool condition, const char* message) {
        if (!condition) {
            passed = false;
            RuntimeCheck(0, message, rec);
        }
        return condition;
    }
};

// Range counts of the two operations (they differ for a start beyond the stop by less than the step).
int64_t SelectedRangeCount(const Subscript& s) { return (int64_t{s.stop} - s.start) / s.step + 1; }
int64_t AssignedRangeCount(const Subscript& s) { return (int64_t{s.step} - s.start + s.stop) / s.step; }

bool InDimension(int64_t index, int32_t size) { return index >= 1 && index <= size; }

void CheckSelected(Subscript& s, int32_t size, Checks& check) {
    switch (s.kind) {
    case VEK_SUBSCRIPT_INDEX:
        check(InDimension(s.index, size), "SubArrayFromArray(): scalar index out of range");
        s.count = 1;
        break;
    case VEK_SUBSCRIPT_ALL: s.count = size; break;
    case VEK_SUBSCRIPT_RANGE:
    case VEK_SUBSCRIPT_STEP_RANGE:
        // A zero step counts nothing: refused like a backward range.
        s.count = s.step == 0 ? -1 : SelectedRangeCount(s);
        check(s.count >= 0, "SubArrayFromArray(): range is not valid");
        check(InDimension(s.start, size), "SubArrayFromArray(): start index out of range");
        check(InDimension(s.stop, size), "SubArrayFromArray(): stop index out of range");
        break;
    case VEK_SUBSCRIPT_VECTOR:
        check(s.vector.ndims == 1, "SubArrayFromArray(): indices have to be a vector");
        check(VectorInRange(s.vector, size), "SubArrayFromArray(): vector index out of range");
        s.count = VectorSize(s.vector);
        break;
    default: break;
    }
}

ArrayDescriptor Gather(WorkspacePools* pools, const ArrayDescriptor* source, const SubscriptList& list,
                       int32_t singles) {
    const int32_t rank = Rank(source);
    ArrayDescriptor result{};
    result.valueType = source->valueType;
    result.ndims = rank - singles;
    result.dims = WorkspaceAllocInts(pools, result.ndims);
    int32_t at = 0;
    for (int32_t j = 0; j < list.count; ++j)
        if (list.items[j].kind != VEK_SUBSCRIPT_INDEX)
            result.dims[at++] = list.items[j].kind == VEK_SUBSCRIPT_ALL ? source->dims[j]
                                                                        : static_cast<int32_t>(list.items[j].count);
    for (int32_t j = list.count; j < rank; ++j) result.dims[at++] = source->dims[j];
    if (result.valueType == VEK_ARRAY_STRING) AlignCharPool(pools);
    vek::AllocateStorage(pools, &result, vek::ElementCount64(&result));
    if (!Addressable(source) || !Addressable(&result)) return result;
    const int64_t block = TrailingCount(source->dims, list.count, rank);
    int64_t out = 0;
    auto copy = [&](int64_t offset) {
        CopyBlock(source->valueType, source, offset, &result, out, block);
        out += block;
    };
    ForEachSelection(list.items, list.count, source->dims, rank, 0, 0, copy);
    return result;
}

void CheckAssigned(Subscript& s, const ArrayDescriptor* value, const ArrayDescriptor* target, int32_t j, int32_t& k,
                   Checks& check) {
    const int32_t targetRank = Rank(target), valueRank = Rank(value);
    const bool inTarget = j < targetRank, inValue = k < valueRank;
    const int32_t size = inTarget ? target->dims[j] : 0;
    switch (s.kind) {
    case VEK_SUBSCRIPT_INDEX:
        if (check(inTarget, "SetArrayInSubArray(): Error (Index)"))
            check(InDimension(s.index, size), "SetArrayInSubArray(): scalar index out of range");
        s.count = 1;
        return; // takes no value dimension
    case VEK_SUBSCRIPT_ALL:
        check(inTarget, "SetArrayInSubArray(): Error (:)");
        check(inValue, "SetArrayInSubArray(): Error (:)");
        if (inTarget && inValue) check(value->dims[k] == size, "SetArrayInSubArray(): Error (:) sizes don't match");
        s.count = size;
        break;
    case VEK_SUBSCRIPT_RANGE:
    case VEK_SUBSCRIPT_STEP_RANGE:
        // A zero step selects nothing; the ends of an empty range are not tested.
        s.count = s.step == 0 ? 0 : AssignedRangeCount(s);
        if (s.count > 0 && inTarget) {
            check(InDimension(s.start, size), "SetArrayInSubArray(): start index out of range");
            check(InDimension(s.stop, size), "SetArrayInSubArray(): stop index out of range");
        }
        if (s.count < 0) s.count = 0;
        check(inTarget, "SetArrayInSubArray(): Error (range)");
        check(inValue, "SetArrayInSubArray(): Error (range)");
        if (inTarget && inValue)
            check(value->dims[k] == s.count, "SetArrayInSubArray(): Error (range) sizes don't match");
        break;
    case VEK_SUBSCRIPT_VECTOR:
        check(inTarget, "SetArrayInSubArray(): Error (Vector)");
        check(inValue, "SetArrayInSubArray(): Error (Vector)");
        check(s.vector.ndims == 1, "SetArrayInSubArray(): indices have to be a vector");
        if (inTarget) check(VectorInRange(s.vector, size), "SetArrayInSubArray(): vector index out of bounds");
        s.count = VectorSize(s.vector);
        // Each index takes one element of the value's dimension: the sizes must agree.
        if (inValue) check(value->dims[k] == s.count, "SetArrayInSubArray(): Error (Vector) sizes don't match");
        break;
    default: break;
    }
    ++k;
}

// The dimensions after the last subscript must agree in number and size.
void CheckRemaining(const ArrayDescriptor* value, const ArrayDescriptor* target, int32_t j, int32_t k,
                    Checks& check) {
    const int32_t targetRank = Rank(target), valueRank = Rank(value);
    if (!check(valueRank - k == targetRank - j, "SetArrayInSubArray(): unequal number of dimensions")) return;
    for (int32_t m = 0; j + m < targetRank; ++m)
        if (!check(value->dims[k + m] == target->dims[j + m], "SetArrayInSubArray(): subscripting error")) return;
}

} // namespace

extern "C" {

ArrayDescriptor SubArrayFromArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* source, ...) {
    va_list args;
    va_start(args, source);
    SubscriptList list = ReadSubscripts(pools, args);
    va_end(args);

    Checks check{rec};
    check(list.terminated, "SubArrayFromArray(): subscript kind is not valid");
    const int32_t rank = Rank(source);
    check(list.count <= rank, "SubArrayFromArray(): more subscripts than dimensions");
    int32_t singles = 0;
    for (int32_t j = 0; j < list.count && j < rank; ++j) {
        CheckSelected(list.items[j], source->dims[j], check);
        if (list.items[j].kind == VEK_SUBSCRIPT_INDEX) ++singles;
    }
    if (!check.passed) return vek::EmptyArray(pools, source->valueType);
    return Gather(pools, source, list, singles);
}

void SetArrayInSubArray(RuntimeRecord* rec, WorkspacePools* pools, const ArrayDescriptor* value,
                        ArrayDescriptor* target, ...) {
    va_list args;
    va_start(args, target);
    SubscriptList list = ReadSubscripts(pools, args);
    va_end(args);

    Checks check{rec};
    int32_t k = 0;
    for (int32_t j = 0; j < list.count; ++j) CheckAssigned(list.items[j], value, target, j, k, check);
    if (check(list.terminated, "SetArrayInSubArray(): subscript kind is not valid"))
        CheckRemaining(value, target, list.count, k, check);
    // Elements move through the storage of the value's type: a target of another type has none to receive them.
    check(value->valueType == target->valueType, "SetArrayInSubArray(): value types don't match");
    if (!check.passed || !Addressable(target) || !Addressable(value)) return;

    const int32_t rank = Rank(target);
    const int64_t block = TrailingCount(target->dims, list.count, rank);
    int64_t in = 0;
    auto copy = [&](int64_t offset) {
        CopyBlock(value->valueType, value, in, target, offset, block);
        in += block;
    };
    ForEachSelection(list.items, list.count, target->dims, rank, 0, 0, copy);
}

} // extern "C"
