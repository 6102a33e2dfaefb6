/* Per-instance bump pools for the short-lived memory of model evaluations.
 * A set holds three pools (VEK_int, VEK_real, VEK_char) of 1 MiB each; pieces are never freed one by one,
 * a pool is emptied as a whole. Memory handed out is zero-filled. With the default allocation a pool's 1 MiB
 * is mapped address space that takes memory only where the pool was ever used, followed by a page that
 * faults on access. */
#ifndef VEK_WORKSPACE_POOLS_H
#define VEK_WORKSPACE_POOLS_H

#include <stddef.h>
#include <stdint.h>

#include "vek_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pool type codes. */
enum {
    VEK_POOL_INT = 0,          /* VEK_int elements */
    VEK_POOL_REAL = 1,         /* VEK_real elements */
    VEK_POOL_CHAR = 2,         /* characters */
    VEK_POOL_CHAR_POINTER = 3  /* char* arrays, served from the character pool */
};

#define VEK_WORKSPACE_POOL_CAPACITY 0x100000 /* bytes per pool of a set made by WorkspacePoolsCreate */

typedef void* (*WorkspaceAllocateFunction)(size_t count, size_t size); /* zero-filled, like calloc */
typedef void (*WorkspaceReleaseFunction)(void* memory);

typedef struct WorkspaceChunk {
    struct WorkspaceChunk* next; /* following chunk of the same pool, null at the end */
    char* current;               /* next free byte */
    char* begin;
    char* end;                   /* one past the last usable byte */
    char* mark;                  /* saved value of current, null when none */
    int32_t type;                /* pool type code */
    int32_t mapped;              /* the buffer is mapped pages (unmapped, not released, when destroyed) */
} WorkspaceChunk;

typedef struct WorkspacePools {
    WorkspaceAllocateFunction allocate;
    WorkspaceReleaseFunction release;
    WorkspaceChunk* intCurrent;
    WorkspaceChunk* intFirst;
    WorkspaceChunk* realCurrent;
    WorkspaceChunk* realFirst;
    WorkspaceChunk* charCurrent;
    WorkspaceChunk* charFirst;
    char* gathered; /* concatenated copy made by WorkspacePoolGather */
    int32_t mapBuffers; /* default allocation: chunk buffers are mapped pages */
} WorkspacePools;

/* Life cycle. Create returns 0, or -1 when memory could not be obtained (the set is then left empty and
 * may still be destroyed). A null allocate/release selects the default: calloc/free for the records, mapped
 * pages for the buffers. */
int32_t WorkspacePoolsCreate(WorkspacePools* set, WorkspaceAllocateFunction allocate, WorkspaceReleaseFunction release);
void WorkspacePoolsDestroy(WorkspacePools* set);
/* Empties the used pools of the set (zeroing what they handed out). */
void WorkspacePoolsResetUsed(WorkspacePools* set);

/* Allocation. On exhaustion (or a negative count) these report "Out of memory (VEK_int)" etc. to the
 * current instance and unwind the running guarded callback; they do not return null. */
VEK_int* WorkspaceAllocInts(WorkspacePools* set, int32_t n);
VEK_real* WorkspaceAllocReals(WorkspacePools* set, int32_t n);
char* WorkspaceAllocChars(WorkspacePools* set, int32_t n);        /* n + 1 bytes, terminator included */
char** WorkspaceAllocCharPointers(WorkspacePools* set, int32_t n); /* 8n + 1 bytes */
void* WorkspaceAllocTyped(WorkspacePools* set, int32_t type, int32_t bytes); /* unknown type: null, silent */
/* Quiet variant: null without a message when the pool cannot serve the request. */
void* WorkspaceAllocBytes(WorkspacePools* set, int32_t type, int32_t bytes);

/* Queries and single-pool operations. */
int WorkspacePoolsContains(const void* address, const WorkspacePools* set, int32_t type);
void WorkspacePoolReset(WorkspacePools* set, int32_t type);
void WorkspacePoolMark(WorkspacePools* set, int32_t type);
void WorkspacePoolRelease(WorkspacePools* set, int32_t type);
WorkspaceChunk* WorkspacePoolCurrentChunk(const WorkspacePools* set, int32_t type);
WorkspaceChunk* WorkspacePoolFirstChunk(const WorkspacePools* set, int32_t type);
void WorkspacePoolSetCurrentChunk(WorkspacePools* set, int32_t type, WorkspaceChunk* chunk);
void WorkspacePoolSetFirstChunk(WorkspacePools* set, int32_t type, WorkspaceChunk* chunk);
int32_t WorkspaceElementSize(int32_t type);
int32_t WorkspaceReportOutOfMemory(int32_t type); /* reports and unwinds for known types; 0 otherwise */
int32_t RoundUpToMultiple(int32_t a, int32_t b);

/* Growing variant (chunk chains). */
WorkspaceChunk* WorkspaceChunkCreate(WorkspacePools* set, int32_t type, int32_t bytes);
void* WorkspaceAllocGrowing(WorkspacePools* set, int32_t type, int32_t bytes, int32_t chunkBytes);
void WorkspacePoolDestroy(WorkspacePools* set, int32_t type);
void WorkspacePoolGather(WorkspacePools* set, WorkspaceChunk* chunk);
void WorkspacePoolFreeGathered(WorkspacePools* set);

/* Empties all three pools. Model code resets after nearly every call, mostly pools it did not use: that case
 * is decided here, without a call. */
static inline void WorkspacePoolsReset(WorkspacePools* set) {
    if (set && ((set->intCurrent && set->intCurrent->current != set->intCurrent->begin) ||
                (set->realCurrent && set->realCurrent->current != set->realCurrent->begin) ||
                (set->charCurrent && set->charCurrent->current != set->charCurrent->begin)))
        WorkspacePoolsResetUsed(set);
}

#ifdef __cplusplus
}
#endif

#endif
