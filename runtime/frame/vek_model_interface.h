/* What the common runtime uses of a model: its counts, its function table, its read-only tables
 * and the binding through which the runtime finds them. */
#ifndef VEK_MODEL_INTERFACE_H
#define VEK_MODEL_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ModelContext ModelContext;
struct BlockRecord;

#define VEK_MODEL_SIZES_FIELDS 76

/* A model's counts; the model fills them after the runtime zeroed the record. */
typedef struct ModelSizes {
    int32_t states;
    int32_t keptReals;
    int32_t homotopySize;
    int32_t intOutputs;
    int32_t realOutputs;
    int32_t stringOutputs;
    int32_t intParams;
    int32_t realParams;
    int32_t stringParams;
    int32_t arrayParams;
    int32_t intInputs;
    int32_t realInputs;
    int32_t stringInputs;
    int32_t discreteInts;
    int32_t discreteReals;
    int32_t discreteStrings;
    int32_t intVariables;
    int32_t realVariables;
    int32_t stringVariables;
    int32_t pairStoreLength; /* computed by the runtime */
    int32_t zeroFunctions;
    int32_t slotArrays;
    int32_t isv; /* sample times */
    int32_t stepRecords;
    int32_t historyBuffers;
    int32_t externalObjects;
    int32_t arrayVariables;
    int32_t modelMemoryWanted;
    int32_t extraInts;
    int32_t recordSetA;
    int32_t recordSetB;
    int32_t asserts; /* warning-level asserts */
    int32_t blocks;
    int32_t stateInfos;
    int32_t pairTableEntries;
    int32_t homotopyIndex; /* -1: no homotopy */
    int32_t keptRealsFirstSaved;
    int32_t homotopyKept;
    int32_t partitions;
    int32_t clockedPartitions;
    int32_t unreadCounts[VEK_MODEL_SIZES_FIELDS - 40]; /* counts the runtime does not read */
} ModelSizes;

typedef int32_t (*ModelCallback)(ModelContext* sd);
typedef void (*ModelProcedure)(ModelContext* sd);
typedef void* (*ModelAllocator)(size_t count, size_t size);

/* One zero function of the model. */
typedef struct ZeroFunctionInfo {
    const char* text;
    int32_t index;
    int32_t reserved;
    const char* name;     /* component that holds the relation */
    int32_t relationCode; /* 0 .. 5 */
    int32_t eventFlag;    /* 0: never generates an event */
} ZeroFunctionInfo;

/* Parameter types of ParameterInfo.type. */
enum { VEK_PARAMETER_INTEGER = 0, VEK_PARAMETER_REAL = 1, VEK_PARAMETER_STRING = 2 };

typedef struct ParameterInfo {
    const char* name;
    const char* description;
    double value;
    const char* unitOrString; /* unit, or the value of a string parameter */
    const char* displayUnit;
    int32_t reserved;
    int32_t type;
} ParameterInfo;

typedef struct OutputInfo {
    const char* name;
    const char* description;
    const char* unit;
    const char* displayUnit;
    int32_t type;
    int32_t index;
} OutputInfo;

typedef struct InputInfo {
    const char* name;
    const char* description;
    double start;
    int32_t flags;
    const char* unit;
    int32_t type;
    int32_t index;
} InputInfo;

/* The 48 slots through which the runtime calls a model; unnamed slots stay null. */
typedef struct ModelFunctionTable {
    ModelCallback residuals;               /* 0 */
    void* slot1;
    ModelCallback outputs;                 /* 2 */
    ModelCallback validStep;               /* 3 */
    void* slot4;
    void* slot5;
    ModelProcedure updateMemory;           /* 6 */
    ModelProcedure eventUpdate;            /* 7 */
    ModelProcedure afterInitialization;    /* 8 */
    ModelCallback initialStates;           /* 9 */
    ModelCallback startValues;             /* 10 */
    ModelCallback startValuesHook1;        /* 11 */
    ModelCallback startValuesHook2;        /* 12 */
    ModelCallback initializationSection;   /* 13 */
    void* slot14;
    ModelCallback freeExternalObjects;     /* 15 */
    void (*jacobianPattern)(ModelContext* sd, uint8_t* pattern); /* 16 */
    void* slots17to23[7];
    int32_t (*spareCallback1)(void*);      /* 24 */
    int32_t (*spareCallback2)(void*);      /* 25 */
    void (*blockSetup)(struct BlockRecord* blocks);              /* 26 */
    void (*modelSizes)(ModelAllocator allocator, ModelSizes* sizes); /* 27 */
    const int32_t* arrayVariableInfo;      /* 28: {ndims, elements, valueType} per array variable */
    void* slots29to33[5];
    const ZeroFunctionInfo* zeroFunctionInfo; /* 34 */
    const void* recordTableA;              /* 35 */
    const void* recordTableB;              /* 36 */
    const int32_t* blockInfo;              /* 37: eight int32 per block */
    const int32_t* stateInfo;              /* 38: twelve int32 per entry */
    const int32_t* clockPartitionCounts;   /* 39: per clocked partition nine counts (clocks, edges, adjacency
                                              entries, roots, base clocks, solver clocks, inheriting clocks,
                                              paths, path steps) */
    const int32_t* slotArraySizes;         /* 40 */
    const int32_t* historyBufferInfo;      /* 41: {size, type} pairs */
    void* modelAuxData;                    /* 42 */
    const int32_t* numericColumnLists;     /* 43 */
    const int32_t* pairTable;              /* 44 */
    void* slots45to47[3];
} ModelFunctionTable;

/* How the runtime finds the model it is linked with: each model library defines vekModelBinding
 * once. */
typedef struct ModelBinding {
    const char* guid;            /* 38-character braced GUID, as in the model description */
    const char* modelIdentifier; /* the model name used in messages */
    void (*modelSizes)(ModelAllocator allocator, ModelSizes* sizes);
    void (*modelFunctions)(ModelFunctionTable* table);
    ModelProcedure partitionSetup;
    ModelProcedure clockPartitions;
    void (*modelFlags)(int32_t* word);
    ModelProcedure allocModelMemory;
    ModelProcedure freeModelMemory;
    const ParameterInfo* parameterInfo; /* intParams + realParams + stringParams entries */
    const OutputInfo* outputInfo;
    const InputInfo* inputInfo;
} ModelBinding;

extern const ModelBinding vekModelBinding;

#ifdef __cplusplus
}
#endif

#endif
