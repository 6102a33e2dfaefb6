// Bump pools of a workspace set.
#include "vek_workspace_pools.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

#include "vek_runtime_record.h"

namespace {

// Serves zero-filled memory from three pools by moving a chunk's current pointer forward, and
// takes it back by moving the pointer back and clearing what lay between. An allocation call turns
// its element count into bytes and passes through BumpOrFail to Bump or BumpAligned; if the pool
// of the type cannot serve it, WorkspaceReportOutOfMemory reports and unwinds.
// WorkspacePoolsCreate must run first, since it sets the allocator pair and the chunks that the
// other calls reach through the set's slots. The zero fill rests on a rule shared by the reset and
// release code: the bytes from current to end are zero.
constexpr int32_t kPools[] = {VEK_POOL_INT, VEK_POOL_REAL, VEK_POOL_CHAR};
constexpr const char* kOutOfMemoryTexts[] = {"Out of memory (VEK_int)", "Out of memory (VEK_real)",
                                             "Out of memory (VEK_char)", "Out of memory (VEK_char*)"};

bool KnownType(int32_t type) { return type >= VEK_POOL_INT && type <= VEK_POOL_CHAR_POINTER; }

// Current and first chunk slots of a type (VEK_char* shares the character pool); null for other codes.
WorkspaceChunk** CurrentSlot(WorkspacePools* set, int32_t type) {
    switch (type) {
    case VEK_POOL_INT: return &set->intCurrent;
    case VEK_POOL_REAL: return &set->realCurrent;
    case VEK_POOL_CHAR:
    case VEK_POOL_CHAR_POINTER: return &set->charCurrent;
    default: return nullptr;
    }
}

WorkspaceChunk** FirstSlot(WorkspacePools* set, int32_t type) {
    switch (type) {
    case VEK_POOL_INT: return &set->intFirst;
    case VEK_POOL_REAL: return &set->realFirst;
    case VEK_POOL_CHAR:
    case VEK_POOL_CHAR_POINTER: return &set->charFirst;
    default: return nullptr;
    }
}

// A null set and an unknown type both come out as a null chunk, which Bump and ResetChunk accept,
// so their callers need no test of their own.
WorkspaceChunk* CurrentChunk(WorkspacePools* set, int32_t type) {
    WorkspaceChunk** slot = set ? CurrentSlot(set, type) : nullptr;
    return slot ? *slot : nullptr;
}

// The bump: null when the count is negative, there is no chunk, or the chunk cannot hold the count.
void* Bump(WorkspaceChunk* chunk, int64_t count) {
    // Byte counts arrive in 64 bits, so a huge request is refused instead of wrapping to a small
    // one: 600000000 VEK_int are 2400000000 bytes, above INT32_MAX.
    if (count < 0 || count > INT32_MAX || chunk == nullptr) return nullptr;
    char* result = chunk->current;
    // A request for exactly the rest of the chunk still fits; a refused one leaves current where
    // it was.
    if (static_cast<size_t>(count) > static_cast<size_t>(chunk->end - result)) return nullptr;
    chunk->current = result + count;
    return result;
}

// Pointer arrays share the character pool with texts of any length: they start on the next pointer
// boundary, so that reading and writing their elements is aligned.
void* BumpAligned(WorkspaceChunk* chunk, int64_t count, uintptr_t alignment) {
    if (count < 0 || chunk == nullptr) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(chunk->current);
    // The outer remainder keeps an aligned address unpadded: for alignment 8, an address 5 past a
    // boundary gets 3 bytes, one on a boundary gets 8 % 8 = 0.
    const int64_t padding = static_cast<int64_t>((alignment - at % alignment) % alignment);
    if (padding > chunk->end - chunk->current) return nullptr;
    char* const saved = chunk->current;
    chunk->current += padding;
    void* result = Bump(chunk, count);
    // Gives the padding back after a refusal, so that a failed request uses up nothing.
    if (!result) chunk->current = saved;
    return result;
}

void* BumpOrFail(WorkspacePools* set, int32_t type, int64_t count) {
    void* result = type == VEK_POOL_CHAR_POINTER ? BumpAligned(CurrentChunk(set, type), count, alignof(char*))
                                                 : Bump(CurrentChunk(set, type), count);
    if (!result) WorkspaceReportOutOfMemory(type);
    return result;
}

// Everything from current to the end is kept zero, so a pool that handed nothing out since its last reset
// (most of them, most of the time) has nothing to clear.
void ResetChunk(WorkspaceChunk* chunk) {
    if (!chunk || chunk->current == chunk->begin) return;
    memset(chunk->begin, 0, static_cast<size_t>(chunk->current - chunk->begin));
    chunk->current = chunk->begin;
}

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Bytes mapped for a buffer: whole pages, and one more that faults on any access, so that running past the
// end of a pool stops at once instead of writing into whatever lies beyond.
size_t MappedLength(size_t bytes) {
    const size_t page = PageSize();
    // With 4096-byte pages, 0x100000 bytes need 256 pages plus the guard page: 1052672 bytes. Zero
    // bytes count as one and get one page plus the guard.
    return (std::max<size_t>(bytes, 1) + page - 1) / page * page + page;
}

// Pages come zeroed and take memory only when touched: a pool costs what its evaluations use of it.
char* MapBuffer(size_t bytes) {
    const size_t length = MappedLength(bytes);
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    char* buffer = static_cast<char*>(pages);
    if (mprotect(buffer + length - PageSize(), PageSize(), PROT_NONE) != 0) {
        munmap(buffer, length);
        return nullptr;
    }
    return buffer;
}

void ReleaseBuffer(WorkspacePools* set, WorkspaceChunk* chunk) {
    // munmap needs the length that was mapped; it is worked out again from end - begin, so neither
    // may change during the chunk's life.
    if (chunk->mapped)
        munmap(chunk->begin, MappedLength(static_cast<size_t>(chunk->end - chunk->begin)));
    else
        set->release(chunk->begin);
}

void InitChunk(WorkspaceChunk* chunk, int32_t type, char* buffer, int32_t bytes) {
    chunk->next = nullptr;
    chunk->current = chunk->begin = buffer;
    chunk->end = buffer + bytes;
    chunk->mark = nullptr;
    chunk->type = type;
}

} // namespace

extern "C" {

// Overwrites the set without releasing anything, so a set that still owns chunks has to be
// destroyed before it is created again.
int32_t WorkspacePoolsCreate(WorkspacePools* set, WorkspaceAllocateFunction allocate, WorkspaceReleaseFunction release) {
    *set = WorkspacePools{};
    // The choice of mapped buffers hangs on allocate alone, while release falls back separately;
    // custom functions therefore have to come as a pair.
    set->mapBuffers = allocate == nullptr ? 1 : 0;
    set->allocate = allocate ? allocate : calloc;
    set->release = release ? release : free;
    for (int32_t type : kPools) {
        WorkspaceChunk* chunk = WorkspaceChunkCreate(set, type, VEK_WORKSPACE_POOL_CAPACITY);
        if (!chunk) {
            // Pools not built yet have null slots, which WorkspacePoolDestroy skips, so a
            // half-built set can be torn down the same way as a full one.
            WorkspacePoolsDestroy(set);
            return -1;
        }
        *CurrentSlot(set, type) = *FirstSlot(set, type) = chunk;
    }
    return 0;
}

void WorkspacePoolsDestroy(WorkspacePools* set) {
    if (!set) return;
    for (int32_t type : kPools) WorkspacePoolDestroy(set, type);
}

void WorkspacePoolsResetUsed(WorkspacePools* set) {
    if (!set) return;
    ResetChunk(set->intCurrent);
    ResetChunk(set->realCurrent);
    ResetChunk(set->charCurrent);
}

VEK_int* WorkspaceAllocInts(WorkspacePools* set, int32_t n) {
    // A negative n gives a negative byte count, which Bump refuses; n = 0 gives a non-null pointer
    // to no bytes as long as the pool exists.
    return static_cast<VEK_int*>(BumpOrFail(set, VEK_POOL_INT, int64_t{4} * n));
}

VEK_real* WorkspaceAllocReals(WorkspacePools* set, int32_t n) {
    // Bump adds no padding here: elements stay aligned while the other requests on this pool are
    // multiples of 8 bytes as well.
    return static_cast<VEK_real*>(BumpOrFail(set, VEK_POOL_REAL, int64_t{8} * n));
}

char* WorkspaceAllocChars(WorkspacePools* set, int32_t n) {
    // The terminator comes out of the zero fill. Negative n needs its own test, because n = -1
    // would otherwise ask for 0 bytes and succeed.
    return static_cast<char*>(BumpOrFail(set, VEK_POOL_CHAR, n < 0 ? -1 : int64_t{n} + 1));
}

char** WorkspaceAllocCharPointers(WorkspacePools* set, int32_t n) {
    // The extra byte makes the next pointer array need padding: n = 2 takes 17 bytes, so the next
    // one starts 24 bytes after this one.
    return static_cast<char**>(BumpOrFail(set, VEK_POOL_CHAR_POINTER, n < 0 ? -1 : int64_t{8} * n + 1));
}

void* WorkspaceAllocTyped(WorkspacePools* set, int32_t type, int32_t bytes) {
    if (!KnownType(type)) return nullptr;
    return BumpOrFail(set, type, bytes);
}

void* WorkspaceAllocBytes(WorkspacePools* set, int32_t type, int32_t bytes) {
    // Calls Bump directly: no report, no unwinding and, for VEK_POOL_CHAR_POINTER, no alignment.
    // The caller has to test for null.
    return Bump(CurrentChunk(set, type), bytes);
}

int WorkspacePoolsContains(const void* address, const WorkspacePools* set, int32_t type) {
    if (type != VEK_POOL_INT && type != VEK_POOL_REAL) return 0;
    const WorkspaceChunk* chunk = CurrentChunk(const_cast<WorkspacePools*>(set), type);
    if (!chunk) return 0;
    const char* at = static_cast<const char*>(address);
    // Tests against the whole current chunk, handed out or not, and counts the end address itself
    // as inside.
    return at >= chunk->begin && at <= chunk->end ? 1 : 0;
}

void WorkspacePoolReset(WorkspacePools* set, int32_t type) { ResetChunk(CurrentChunk(set, type)); }

void WorkspacePoolMark(WorkspacePools* set, int32_t type) {
    WorkspaceChunk* chunk = CurrentChunk(set, type);
    // One mark per chunk: a second mark replaces the first, so marks do not nest.
    if (chunk && chunk->current) chunk->mark = chunk->current;
}

void WorkspacePoolRelease(WorkspacePools* set, int32_t type) {
    WorkspaceChunk* chunk = CurrentChunk(set, type);
    if (chunk && chunk->mark) {
        // What goes back is handed out again: zero it as a reset would.
        if (chunk->current > chunk->mark) memset(chunk->mark, 0, static_cast<size_t>(chunk->current - chunk->mark));
        chunk->current = chunk->mark;
        chunk->mark = nullptr;
    }
}

WorkspaceChunk* WorkspacePoolCurrentChunk(const WorkspacePools* set, int32_t type) {
    return CurrentChunk(const_cast<WorkspacePools*>(set), type);
}

WorkspaceChunk* WorkspacePoolFirstChunk(const WorkspacePools* set, int32_t type) {
    WorkspaceChunk** slot = set ? FirstSlot(const_cast<WorkspacePools*>(set), type) : nullptr;
    return slot ? *slot : nullptr;
}

void WorkspacePoolSetCurrentChunk(WorkspacePools* set, int32_t type, WorkspaceChunk* chunk) {
    if (WorkspaceChunk** slot = CurrentSlot(set, type)) *slot = chunk;
}

void WorkspacePoolSetFirstChunk(WorkspacePools* set, int32_t type, WorkspaceChunk* chunk) {
    if (WorkspaceChunk** slot = FirstSlot(set, type)) *slot = chunk;
}

int32_t WorkspaceElementSize(int32_t type) {
    static constexpr int32_t kSizes[] = {4, 8, 1, 8};
    return KnownType(type) ? kSizes[type] : 0;
}

int32_t WorkspaceReportOutOfMemory(int32_t type) {
    if (!KnownType(type)) return 0;
    // An exhausted pool ends the running model callback (never the process): the text goes to the instance
    // whose code runs, which cannot go on.
    const char* text = kOutOfMemoryTexts[type];
    if (RuntimeRecord* record = CurrentRuntimeRecord()) {
        MessageRingAddError(text, record);
        record->errorFlag = 1;
    } else {
        ReportError(text, nullptr);
    }
    RaiseRuntimeUnwind(VEK_EXCEPTION_ERROR);
}

int32_t RoundUpToMultiple(int32_t a, int32_t b) {
    const int32_t remainder = a % b;
    // For a >= 0 and b > 0: a = 10, b = 4 leaves 2 and gives 12. b must not be zero, and the
    // result has to fit an int32.
    return remainder == 0 ? a : a + b - remainder;
}

WorkspaceChunk* WorkspaceChunkCreate(WorkspacePools* set, int32_t type, int32_t bytes) {
    if (bytes < 0) return nullptr;
    auto* chunk = static_cast<WorkspaceChunk*>(set->allocate(1, sizeof(WorkspaceChunk)));
    if (!chunk) return nullptr;
    // A chunk of 0 bytes still gets a 1-byte buffer, so the allocators see no zero size; its end
    // equals its begin, so it has no room.
    const size_t size = bytes > 0 ? static_cast<size_t>(bytes) : 1;
    auto* buffer = set->mapBuffers ? MapBuffer(size) : static_cast<char*>(set->allocate(size, 1));
    if (!buffer) {
        set->release(chunk);
        return nullptr;
    }
    InitChunk(chunk, type, buffer, bytes);
    chunk->mapped = set->mapBuffers;
    return chunk;
}

void* WorkspaceAllocGrowing(WorkspacePools* set, int32_t type, int32_t bytes, int32_t chunkBytes) {
    // Does not try the current chunk: the request goes to the next chunk of the chain if it fits
    // there, otherwise to a new chunk of chunkBytes, which must be at least bytes or the last Bump
    // gives null.
    WorkspaceChunk** slot = CurrentSlot(set, type);
    if (!slot) return nullptr;
    WorkspaceChunk* current = *slot;
    if (current && current->next) {
        WorkspaceChunk* next = current->next;
        if (bytes >= 0 && static_cast<size_t>(bytes) <= static_cast<size_t>(next->end - next->current)) {
            *slot = next;
            return Bump(next, bytes);
        }
    }
    WorkspaceChunk* added = WorkspaceChunkCreate(set, type, chunkBytes);
    if (!added) return nullptr;
    if (current) {
        added->next = current->next;
        current->next = added;
    }
    *slot = added;
    return Bump(added, bytes);
}

void WorkspacePoolDestroy(WorkspacePools* set, int32_t type) {
    WorkspaceChunk** first = FirstSlot(set, type);
    if (!first || !*first) return;
    ReleaseBuffer(set, *first);
    set->release(*first);
    if (*CurrentSlot(set, type) == *first) *CurrentSlot(set, type) = nullptr;
    *first = nullptr;
}

void WorkspacePoolGather(WorkspacePools* set, WorkspaceChunk* chunk) {
    size_t sum = 0;
    for (const WorkspaceChunk* c = chunk; c; c = c->next) sum += static_cast<size_t>(c->current - c->begin);
    // Two chunks using 10 and 5 bytes need 16: the extra byte stays zero behind the copy and keeps
    // the request above zero when nothing is used. An earlier gathered copy has to be freed first,
    // as the pointer is overwritten.
    set->gathered = static_cast<char*>(set->allocate(sum + 1, 1));
    if (!set->gathered) return;
    char* out = set->gathered;
    for (const WorkspaceChunk* c = chunk; c; c = c->next) {
        const size_t used = static_cast<size_t>(c->current - c->begin);
        memcpy(out, c->begin, used);
        out += used;
    }
}

void WorkspacePoolFreeGathered(WorkspacePools* set) {
    if (set) set->release(set->gathered);
}

} // extern "C"
