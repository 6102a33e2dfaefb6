/*
 * Saves the block's state as a MATLAB structure and restores it. Saving copies rtb and the listed
 * fields of rtdw as raw bytes into uint8 arrays, nested as state, then mdlrefDW, then rtdw, and
 * adds the next time and its task id. Restoring first checks the complete structure against the
 * same names and sizes and only then copies, so a refusal leaves the block as it was. The state
 * table drives both directions, which keeps field order, offsets and sizes in agreement.
 */
#include "tcu_sim_state.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "tcu_state_table.h"

namespace tcu {
namespace {

// States are copied as memory images without conversion, so their meaning depends on the byte
// order.
static_assert(std::endian::native == std::endian::little, "the saved bytes are little-endian");

constexpr std::size_t kScalarElement = 0;
// These numbers are positions in kSimStateFieldNames and, for rtb and rtdw, in kDWorkFieldNames.
// They must change together with those lists.
constexpr int kFieldDWork = 1;
constexpr int kFieldTNext = 3;
constexpr int kFieldTNextTid = 4;
constexpr int kFieldRtb = 0;
constexpr int kFieldRtdw = 1;

// Tests all the array functions once, so that the helpers below can call them directly.
bool hasArrayLibrary(const SimHostLibrary* lib) {
    return lib && lib->mxCreateStructMatrix && lib->mxCreateDoubleScalar && lib->mxCreateUninitNumericMatrix &&
           lib->mxGetData && lib->mxGetScalar && lib->mxGetFieldByNumber && lib->mxSetFieldByNumber &&
           lib->mxDestroyArray && lib->mxGetCell && lib->mxSetCell;
}

// The bytes of a numeric array's data, or nothing for any other array.
std::size_t byteCount(const mxArray* array) {
    if (mxIsUint8(array)) return mxGetNumberOfElements(array);
    if (mxIsDouble(array)) return mxGetNumberOfElements(array) * sizeof(double);
    return 0;
}

// Gathers the names in table order, so the field number k in the rtdw structure is also the row k
// of the state table. The pointers still refer to the table's own strings.
std::array<const char*, kSavedFieldCount> savedFieldKeys() {
    std::array<const char*, kSavedFieldCount> keys{};
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k] = savedStateFields()[k].key;
    return keys;
}

// A double truncated toward zero into [low, high]; NaN, infinities and values outside give nothing.
std::optional<std::int64_t> truncated(double value, double low, double high) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // The range is tested after truncation: with the limits 0 and 4294967295, -0.5 becomes 0 and
    // passes, and so does 4294967295.7, while -1 is rejected.
    if (whole < low || whole > high) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// Reads an unsigned 32-bit value and keeps its lowest bits. For example 13 with 3 bits gives the
// mask 7 and the result 5. An empty array, a bit count of 0 or less, and a value out of range all
// give 0.
std::uint32_t lowBits(const SimHostLibrary& lib, const mxArray* scalar, int bits) {
    if (mxGetNumberOfElements(scalar) < 1 || bits <= 0) return 0;
    const auto value = truncated(lib.mxGetScalar(scalar), 0.0, 4294967295.0);
    if (!value) return 0;
    // The shift is done in 64 bits, and widths of 32 or more take the full mask.
    const std::uint64_t mask = bits >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) & mask);
}

// Once set, the scalar belongs to the array and is freed with it.
bool setScalarField(const SimHostLibrary& lib, mxArray* array, std::size_t element, int field, double value) {
    mxArray* scalar = lib.mxCreateDoubleScalar(&lib, value);
    if (!scalar) return false;
    lib.mxSetFieldByNumber(array, element, field, scalar);
    return true;
}

// The data of a numeric field with room for the bytes [offset * n, offset * n + n), or null.
std::uint8_t* fieldBytes(const SimHostLibrary& lib, const mxArray* array, std::size_t element, int field,
                         std::size_t offset, std::size_t n) {
    const mxArray* value = lib.mxGetFieldByNumber(array, element, field);
    const std::size_t available = byteCount(value);
    // The offset counts blocks of n bytes, not single bytes. Dividing first keeps offset * n from
    // overflowing. With 100 bytes and n = 8, offset 12 passes this test but fails the next, since
    // 12 * 8 + 8 = 104; offset 11 ends at 96 and is accepted.
    if (n != 0 && offset > available / n) return nullptr;
    if (offset * n + n > available || (n > 0 && !lib.mxGetData(value))) return nullptr;
    return static_cast<std::uint8_t*>(lib.mxGetData(value)) + offset * n;
}

// Why a structure array is not one with exactly these fields and one element, or null when it is.
const char* structMismatch(const mxArray* array, const char* const* names, int count) {
    if (!mxIsStruct(array) || mxGetNumberOfElements(array) != 1) return "is not a 1x1 structure";
    // The count is compared before the names, so the loop visits exactly the fields that exist.
    // Their order counts too, because the fields are later read by number.
    if (mxGetNumberOfFields(array) != count) return "has the wrong number of fields";
    for (int f = 0; f < count; ++f) {
        const char* name = mxGetFieldNameByNumber(array, f);
        if (!name || std::strcmp(name, names[f]) != 0) return "has a field of the wrong name";
    }
    return nullptr;
}

// A uint8 field of exactly n bytes.
bool holdsBytes(const SimHostLibrary& lib, const mxArray* array, int field, std::size_t n) {
    const mxArray* value = lib.mxGetFieldByNumber(array, kScalarElement, field);
    return mxIsUint8(value) && mxGetNumberOfElements(value) == n;
}

bool holdsScalar(const SimHostLibrary& lib, const mxArray* array, int field) {
    const mxArray* value = lib.mxGetFieldByNumber(array, kScalarElement, field);
    return mxIsDouble(value) && mxGetNumberOfElements(value) == 1;
}

// Names the offending part and the reason, which refuse joins into one sentence. The pointers are
// borrowed from string literals or the state table.
struct Refusal {
    const char* where;
    const char* why;
};

// The whole state is checked before anything is copied, so a refused state changes nothing.
std::optional<Refusal> checkDWork(const SimHostLibrary& lib, const mxArray* dwork) {
    // The shape is confirmed before fields are fetched by number, here and again for rtdw.
    if (const char* why = structMismatch(dwork, kDWorkFieldNames, kDWorkFieldCount)) return Refusal{"mdlrefDW", why};
    if (!holdsBytes(lib, dwork, kFieldRtb, kBlockOutputBytes)) return Refusal{"rtb", "is not 100 bytes of uint8"};
    const mxArray* rtdw = lib.mxGetFieldByNumber(dwork, kScalarElement, kFieldRtdw);
    const auto keys = savedFieldKeys();
    if (const char* why = structMismatch(rtdw, keys.data(), kSavedFieldCount)) return Refusal{"rtdw", why};
    for (int k = 0; k < kSavedFieldCount; ++k) {
        const StateFieldInfo& info = savedStateFields()[static_cast<std::size_t>(k)];
        // Each size must match the table exactly; the restoring copy alone would also accept a
        // longer field.
        if (!holdsBytes(lib, rtdw, k, info.byteSize)) return Refusal{info.key, "has the wrong class or byte count"};
    }
    return std::nullopt;
}

// Checks from the outside in: structure, scalars, then the nested data. Field 2, the disallowed
// blocks, is covered only by the name check; its content is not looked at.
std::optional<Refusal> checkSimState(const SimHostLibrary& lib, const mxArray* state) {
    if (const char* why = structMismatch(state, kSimStateFieldNames, kSimStateFieldCount))
        return Refusal{"the simulation state", why};
    if (!holdsScalar(lib, state, kFieldTNext)) return Refusal{"tNext", "is not a double scalar"};
    if (!holdsScalar(lib, state, kFieldTNextTid)) return Refusal{"tNextTid", "is not a double scalar"};
    const double tid = lib.mxGetScalar(lib.mxGetFieldByNumber(state, kScalarElement, kFieldTNextTid));
    // Confirms that the later conversion of the task id has a value, on which mdlSetSimStateOf
    // depends.
    if (!truncated(tid, -2147483648.0, 2147483647.0)) return Refusal{"tNextTid", "is not a 32-bit task id"};
    return checkDWork(lib, lib.mxGetFieldByNumber(state, kScalarElement, kFieldDWork));
}

// The text is written into the SimStruct's own buffer, since errorStatus keeps pointing at it
// after this call. A message that is too long is cut to the buffer size.
void refuse(SimStruct* S, const Refusal& refusal) {
    std::snprintf(S->errorBuffer, sizeof S->errorBuffer,
                  "QORVA_DCT_AT_msf: the simulation state is refused and the block is unchanged: %s %s",
                  refusal.where, refusal.why);
    S->errorStatus = S->errorBuffer;
}

// Frees a partly built array and yields null.
mxArray* discard(const SimHostLibrary& lib, mxArray* array) {
    lib.mxDestroyArray(array);
    return nullptr;
}

}  // namespace

// Creates a 1 x n uint8 array, fills it and hands it to the structure. The array is uninitialized
// at first, so it is attached only after the copy; on failure it is destroyed and the field is
// left alone. With n = 0 an empty array is stored and the source may be null.
bool mr_QORVA_DCT_AT_cacheDataAsMxArray(const SimHostLibrary& lib, mxArray* array, std::size_t element, int field,
                                        const void* source, std::size_t n) {
    mxArray* bytes = lib.mxCreateUninitNumericMatrix(&lib, 1, n, MxClass::Uint8, MxComplexity::Real);
    if (!bytes) return false;
    void* data = lib.mxGetData(bytes);
    if (n > 0 && (!data || !source)) {
        lib.mxDestroyArray(bytes);
        return false;
    }
    if (n > 0) std::memcpy(data, source, n);
    lib.mxSetFieldByNumber(array, element, field, bytes);
    return true;
}

// The case of offset 0. The field may hold more than n bytes; only the first n are copied.
bool mr_QORVA_DCT_AT_restoreDataFromMxArray(const SimHostLibrary& lib, void* destination, const mxArray* array,
                                            std::size_t element, int field, std::size_t n) {
    return mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset(lib, destination, array, element, field, 0, n);
}

// A double holds every 32-bit unsigned value exactly, so nothing is lost in storage.
bool mr_QORVA_DCT_AT_cacheBitFieldToMxArray(const SimHostLibrary& lib, mxArray* array, std::size_t element, int field,
                                            std::uint32_t value) {
    return setScalarField(lib, array, element, field, value);
}

// Returns 0 for an unusable value as well, so a caller cannot tell that from a stored 0.
std::uint32_t mr_QORVA_DCT_AT_extractBitFieldFromMxArray(const SimHostLibrary& lib, const mxArray* array,
                                                         std::size_t element, int field, int bits) {
    return lowBits(lib, lib.mxGetFieldByNumber(array, element, field), bits);
}

// Writes into a field that already has a numeric array; it neither creates nor enlarges one. With
// n = 4 and offset 3 it fills bytes 12 to 15.
bool mr_QORVA_DCT_AT_cacheDataToMxArrayWithOffset(const SimHostLibrary& lib, mxArray* array, std::size_t element,
                                                  int field, std::size_t offset, const void* source, std::size_t n) {
    std::uint8_t* target = fieldBytes(lib, array, element, field, offset, n);
    if (!target || (n > 0 && !source)) return false;
    if (n > 0) std::memcpy(target, source, n);
    return true;
}

// The destination is written only after the source range has been confirmed, so false means it is
// unchanged.
bool mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset(const SimHostLibrary& lib, void* destination,
                                                      const mxArray* array, std::size_t element, int field,
                                                      std::size_t offset, std::size_t n) {
    const std::uint8_t* source = fieldBytes(lib, array, element, field, offset, n);
    if (!source || (n > 0 && !destination)) return false;
    if (n > 0) std::memcpy(destination, source, n);
    return true;
}

// The field must already hold a cell array with more than index elements. The new scalar then
// belongs to that cell array.
bool mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset(const SimHostLibrary& lib, mxArray* array,
                                                        std::size_t element, int field, std::size_t index,
                                                        std::uint32_t value) {
    mxArray* cell = lib.mxGetFieldByNumber(array, element, field);
    if (!mxIsCell(cell) || index >= mxGetNumberOfElements(cell)) return false;
    mxArray* scalar = lib.mxCreateDoubleScalar(&lib, value);
    if (!scalar) return false;
    lib.mxSetCell(cell, index, scalar);
    return true;
}

// A field that is not a cell array gives 0, like any value lowBits cannot use.
std::uint32_t mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset(const SimHostLibrary& lib, const mxArray* array,
                                                                     std::size_t element, int field,
                                                                     std::size_t index, int bits) {
    const mxArray* cell = lib.mxGetFieldByNumber(array, element, field);
    return mxIsCell(cell) ? lowBits(lib, lib.mxGetCell(cell, index), bits) : 0;
}

// Null means that there is nothing to list, and mdlGetSimStateOf then leaves field 2 unset.
mxArray* mr_QORVA_DCT_AT_GetSimStateDisallowedBlocks() { return nullptr; }

// The caller owns the returned structure. If any part cannot be built, the whole is discarded and
// null is returned, so a partial state never gets out.
mxArray* mr_QORVA_DCT_AT_GetDWork(const SimHostLibrary& lib, const TcuInstance& instance) {
    if (!hasArrayLibrary(&lib)) return nullptr;
    mxArray* dwork = lib.mxCreateStructMatrix(&lib, 1, 1, kDWorkFieldCount, kDWorkFieldNames);
    if (!dwork) return nullptr;
    if (!mr_QORVA_DCT_AT_cacheDataAsMxArray(lib, dwork, kScalarElement, kFieldRtb, &instance.rtb, kBlockOutputBytes))
        return discard(lib, dwork);
    const auto keys = savedFieldKeys();
    mxArray* rtdw = lib.mxCreateStructMatrix(&lib, 1, 1, kSavedFieldCount, keys.data());
    if (!rtdw) return discard(lib, dwork);
    // Attached while still empty, so that discarding dwork on a later failure frees rtdw with it.
    lib.mxSetFieldByNumber(dwork, kScalarElement, kFieldRtdw, rtdw);
    // The table's offsets are in bytes from the start of rtdw, hence the byte pointer.
    const auto* states = reinterpret_cast<const std::uint8_t*>(&instance.rtdw);
    for (int k = 0; k < kSavedFieldCount; ++k) {
        const StateFieldInfo& info = savedStateFields()[static_cast<std::size_t>(k)];
        if (!mr_QORVA_DCT_AT_cacheDataAsMxArray(lib, rtdw, kScalarElement, k, states + info.offset, info.byteSize))
            return discard(lib, dwork);
    }
    return dwork;
}

// checkDWork returns a value when it refuses, so a true result there means failure. After it has
// passed, each field is known to have the exact class and size, and the results of the copies need
// no test.
bool mr_QORVA_DCT_AT_SetDWork(const SimHostLibrary& lib, TcuInstance& instance, const mxArray* dwork) {
    if (!hasArrayLibrary(&lib) || checkDWork(lib, dwork)) return false;
    mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, &instance.rtb, dwork, kScalarElement, kFieldRtb, kBlockOutputBytes);
    const mxArray* rtdw = lib.mxGetFieldByNumber(dwork, kScalarElement, kFieldRtdw);
    auto* states = reinterpret_cast<std::uint8_t*>(&instance.rtdw);
    for (int k = 0; k < kSavedFieldCount; ++k) {
        const StateFieldInfo& info = savedStateFields()[static_cast<std::size_t>(k)];
        mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, states + info.offset, rtdw, kScalarElement, k, info.byteSize);
    }
    return true;
}

// Builds the structure from the inside: each finished part is attached at once, so a single
// discard of the outer structure cleans up after a later failure.
mxArray* mdlGetSimStateOf(SimStruct* S, const TcuInstance& instance) {
    const SimHostLibrary* lib = S->lib;
    if (!hasArrayLibrary(lib)) return nullptr;
    mxArray* state = lib->mxCreateStructMatrix(lib, 1, 1, kSimStateFieldCount, kSimStateFieldNames);
    if (!state) return nullptr;
    mxArray* dwork = mr_QORVA_DCT_AT_GetDWork(*lib, instance);
    if (!dwork) return discard(*lib, state);
    lib->mxSetFieldByNumber(state, kScalarElement, kFieldDWork, dwork);
    if (mxArray* disallowed = mr_QORVA_DCT_AT_GetSimStateDisallowedBlocks())
        lib->mxSetFieldByNumber(state, kScalarElement, 2, disallowed);
    if (!setScalarField(*lib, state, kScalarElement, kFieldTNext, S->tNext) ||
        !setScalarField(*lib, state, kScalarElement, kFieldTNextTid, static_cast<double>(S->tNextTid)))
        return discard(*lib, state);
    return state;
}

// Everything is validated before the first assignment. The instance, tNext and tNextTid therefore
// change together or not at all, and a refusal shows up in the host's error status.
void mdlSetSimStateOf(SimStruct* S, TcuInstance& instance, const mxArray* simState) {
    const SimHostLibrary* lib = S->lib;
    if (!hasArrayLibrary(lib)) return refuse(S, {"the host", "offers no array library"});
    if (const auto refusal = checkSimState(*lib, simState)) return refuse(S, *refusal);
    // This repeats the check of the nested data, which has just passed, so the result is not
    // examined.
    mr_QORVA_DCT_AT_SetDWork(*lib, instance, lib->mxGetFieldByNumber(simState, kScalarElement, kFieldDWork));
    S->tNext = lib->mxGetScalar(lib->mxGetFieldByNumber(simState, kScalarElement, kFieldTNext));
    const double tid = lib->mxGetScalar(lib->mxGetFieldByNumber(simState, kScalarElement, kFieldTNextTid));
    // The optional is read without a test because checkSimState has already accepted the same
    // value within the same limits. A stored 2.0 becomes task id 2.
    S->tNextTid = static_cast<std::int32_t>(*truncated(tid, -2147483648.0, 2147483647.0));
}

}  // namespace tcu
