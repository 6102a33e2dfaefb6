// The data map through which the host reaches the unit's states: constant records shared by every
// instance (state records with block paths, data types, dimensions, sample time, checksum, logging
// information) and the instance part inside TcuModelRecord. The host reads all of them in place, so
// their layout is part of the interface: fields in order, pointers 8 bytes, each field aligned to its
// own size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tcu_records.h"

namespace tcu {

constexpr int kOuterLoopSystem = 79;
constexpr int kOuterLoopContextEntry = 78;

struct TcuStateRecord {
    std::uint32_t addressIndex;  // index into the instance's state addresses
    std::int32_t systemIndex;    // -1: none
    const char* blockPath;
    const char* stateName;
    const char* pathAlias;
    std::uint16_t portIndex;
    std::uint16_t dataTypeIndex;
    std::uint16_t dimensionIndex;
    std::uint16_t fixedPointIndex;
    std::uint8_t flags[2];
    std::int32_t hierarchyIndex;  // -1: none
    std::uint32_t elementIndex;
};

struct TcuDataTypeRecord {
    const char* cName;
    const char* hostName;
    std::uint16_t elementCount;
    std::uint16_t elementMapIndex;
    std::uint16_t byteSize;
    std::uint8_t hostDataTypeId;
    std::uint8_t flags;  // complex and pointer flags
};

enum class TcuOrientation : std::int32_t { Scalar = 0, Vector = 1 };

struct TcuDimensionRecord {
    TcuOrientation orientation;
    std::uint32_t arrayPosition;  // in the dimension array
    std::uint8_t numDims;
    std::uint32_t reserved;
};

struct TcuFixedPointRecord {
    const void* slope;
    const void* bias;
    std::uint8_t scalingCode;
    std::uint8_t wordLength;
    std::int16_t exponent;
    std::uint8_t isSigned;
};

struct TcuElementRecord {
    const char* name;
    std::uint32_t offset;
    std::uint16_t dataTypeIndex;
    std::uint16_t dimensionIndex;
    std::uint16_t fixedPointIndex;
};

struct TcuSampleTimeRecord {
    const double* period;
    const double* offset;
    std::int8_t taskId;
    std::uint8_t frameBased;
};

struct TcuSystemInfoRecord {
    const void* reserved;
    const char* name;
    std::int32_t count;
    std::int32_t index;
};

struct TcuLoggingInfoRecord {
    std::int32_t systemCount;
    const std::int32_t* contextSystems;
    const TcuSystemInfoRecord* systemInfo;
};

struct TcuStaticMap {
    const void* signals;
    std::uint32_t signalCount;
    const void* rootInputs;
    std::uint32_t rootInputCount;
    const void* rootOutputs;
    std::uint32_t rootOutputCount;
    const void* blockParameters;
    std::uint32_t blockParameterCount;
    const void* modelParameters;
    std::uint32_t modelParameterCount;
    const TcuStateRecord* states;
    std::uint32_t stateCount;
    const TcuDataTypeRecord* dataTypes;
    const TcuDimensionRecord* dimensions;
    const TcuFixedPointRecord* fixedPoint;
    const TcuElementRecord* elements;
    const TcuSampleTimeRecord* sampleTimes;
    const std::uint32_t* dimensionArray;
    const char* targetType;
    std::uint32_t modelChecksum[4];
    const TcuLoggingInfoRecord* loggingInfo;
};

static_assert(sizeof(TcuMappingRecord) == 88 && offsetof(TcuMappingRecord, staticMap) == 8 &&
                  offsetof(TcuMappingRecord, childCount) == 48 && offsetof(TcuMappingRecord, index) == 52 &&
                  offsetof(TcuMappingRecord, loggingFunctions) == 80,
              "the host reads the mapping record in place");
static_assert(sizeof(TcuStateRecord) == 56 && offsetof(TcuStateRecord, portIndex) == 32 &&
                  offsetof(TcuStateRecord, flags) == 40 && offsetof(TcuStateRecord, hierarchyIndex) == 44,
              "the host reads the state records in place");
static_assert(sizeof(TcuDataTypeRecord) == 24 && offsetof(TcuDataTypeRecord, hostDataTypeId) == 22,
              "the host reads the data type records in place");
static_assert(sizeof(TcuDimensionRecord) == 16 && offsetof(TcuDimensionRecord, numDims) == 8,
              "the host reads the dimension records in place");
static_assert(sizeof(TcuStaticMap) == 176 && offsetof(TcuStaticMap, states) == 80 &&
                  offsetof(TcuStaticMap, modelChecksum) == 152 && offsetof(TcuStaticMap, loggingInfo) == 168,
              "the host reads the static map in place");

const TcuStaticMap& staticMap();

// The process-wide table of context systems, one entry per system of the model.
const std::int32_t* contextSystemTable();

// Builds the instance tables on a zero-filled model record whose topTaskIds are set.
void initDataMap(TcuModelRecord& model, TcuStates& rtdw, std::uintptr_t rootRanMarker, std::int32_t rootTaskId);
void initStateAddressMap(std::array<void*, kStateCount>& stateAddressMap, TcuStates& rtdw);
void initVarDimsAddressMap(std::array<void*, kStateCount>& varDimsAddressMap);
void initLoggingFunctionSlots(std::array<void*, kStateCount>& loggingFunctionSlots);
void initSystemTables(TcuModelRecord& model, std::array<void*, kSystemCount>& systemRanMarkers, TcuStates& rtdw,
                      std::array<std::int32_t, kSystemCount>& systemTaskIds, std::uintptr_t rootRanMarker,
                      std::int32_t rootTaskId);

}  // namespace tcu
