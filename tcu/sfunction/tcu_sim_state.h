// The block's simulation state: the block outputs and the 38 saved state fields as raw bytes in a
// structure array of the host, with the next hit time and task id; and the array routines that build and
// read such arrays. Every routine checks class and size before it copies, so it never reads or writes
// outside an array.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simhost/simstruct.h"
#include "tcu_records.h"

namespace tcu {

inline constexpr int kSimStateFieldCount = 5;
inline constexpr int kDWorkFieldCount = 3;
inline constexpr const char* kSimStateFieldNames[kSimStateFieldCount] = {"localX", "mdlrefDW", "disallowedStateData",
                                                                         "tNext", "tNextTid"};
inline constexpr const char* kDWorkFieldNames[kDWorkFieldCount] = {"rtb", "rtdw", "NULL->rtzce"};
inline constexpr std::size_t kBlockOutputBytes = sizeof(TcuBlockOutputs);

mxArray* mdlGetSimStateOf(SimStruct* S, const TcuInstance& instance);
// Refuses (error status set, nothing changed) a state that is not laid out as mdlGetSimStateOf makes it.
void mdlSetSimStateOf(SimStruct* S, TcuInstance& instance, const mxArray* simState);

mxArray* mr_QORVA_DCT_AT_GetDWork(const SimHostLibrary& lib, const TcuInstance& instance);
// Overwrites rtb and the 38 saved fields; false (nothing changed) when the structure does not fit.
bool mr_QORVA_DCT_AT_SetDWork(const SimHostLibrary& lib, TcuInstance& instance, const mxArray* dwork);
mxArray* mr_QORVA_DCT_AT_GetSimStateDisallowedBlocks();

bool mr_QORVA_DCT_AT_cacheDataAsMxArray(const SimHostLibrary& lib, mxArray* array, std::size_t element, int field,
                                        const void* source, std::size_t n);
bool mr_QORVA_DCT_AT_restoreDataFromMxArray(const SimHostLibrary& lib, void* destination, const mxArray* array,
                                            std::size_t element, int field, std::size_t n);
bool mr_QORVA_DCT_AT_cacheBitFieldToMxArray(const SimHostLibrary& lib, mxArray* array, std::size_t element, int field,
                                            std::uint32_t value);
std::uint32_t mr_QORVA_DCT_AT_extractBitFieldFromMxArray(const SimHostLibrary& lib, const mxArray* array,
                                                         std::size_t element, int field, int bits);
bool mr_QORVA_DCT_AT_cacheDataToMxArrayWithOffset(const SimHostLibrary& lib, mxArray* array, std::size_t element,
                                                  int field, std::size_t offset, const void* source, std::size_t n);
bool mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset(const SimHostLibrary& lib, void* destination,
                                                      const mxArray* array, std::size_t element, int field,
                                                      std::size_t offset, std::size_t n);
bool mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset(const SimHostLibrary& lib, mxArray* array,
                                                        std::size_t element, int field, std::size_t index,
                                                        std::uint32_t value);
std::uint32_t mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset(const SimHostLibrary& lib, const mxArray* array,
                                                                     std::size_t element, int field,
                                                                     std::size_t index, int bits);

}  // namespace tcu
