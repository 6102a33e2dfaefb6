// The array routines of the saved simulation state, directly on arrays of the host stand-in: offsets,
// bit fields and cells, and that nothing is read or written outside an array.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "simhost/sim_host.h"
#include "tcu_sim_state.h"

namespace {

using namespace tcu;

// Each test starts from a new 1x1 struct record: field 0 is a uint8 array holding 0 to 7, field 1
// stays unset until a test stores something there, and field 2 has three empty cells. The routines
// address fields by number, so the order of the names matters.
class StateArrayRoutines : public ::testing::Test {
protected:
    std::unique_ptr<SimHost> host = simHostCreate(SimHostConfig{});
    const SimHostLibrary& lib = host->lib;
    const char* names[3] = {"bytes", "scalar", "cells"};
    // Members are initialised in declaration order and destroyed in reverse, so record must stay
    // below host, lib and names: it is built from them and released while the host still exists.
    MxArrayPtr record{lib.mxCreateStructMatrix(&lib, 1, 1, 3, names)};

    void SetUp() override {
        mxArray* bytes = lib.mxCreateUninitNumericMatrix(&lib, 1, 8, MxClass::Uint8, MxComplexity::Real);
        for (int i = 0; i < 8; ++i) static_cast<std::uint8_t*>(lib.mxGetData(bytes))[i] = std::uint8_t(i);
        // The struct takes over the array, as in the mx API, so nothing here destroys it.
        lib.mxSetFieldByNumber(record.get(), 0, 0, bytes);
        lib.mxSetFieldByNumber(record.get(), 0, 2, lib.mxCreateCellMatrix(&lib, 1, 3));
    }

    std::vector<std::uint8_t> fieldBytes() {
        const mxArray* bytes = lib.mxGetFieldByNumber(record.get(), 0, 0);
        const auto* data = static_cast<const std::uint8_t*>(lib.mxGetData(bytes));
        return {data, data + mxGetNumberOfElements(bytes)};
    }

    void setScalar(double value) {
        lib.mxSetFieldByNumber(record.get(), 0, 1, lib.mxCreateDoubleScalar(&lib, value));
    }
};

TEST_F(StateArrayRoutines, WholeFieldsCopyOnlyWhatFits) {
    const std::uint8_t source[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(mr_QORVA_DCT_AT_cacheDataAsMxArray(lib, record.get(), 0, 1, source, 9));
    EXPECT_EQ(mxGetNumberOfElements(lib.mxGetFieldByNumber(record.get(), 0, 1)), 9u);

    std::uint8_t target[9] = {};
    EXPECT_TRUE(mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, target, record.get(), 0, 0, 8));
    EXPECT_EQ(target[7], 7);
    std::uint8_t untouched[9] = {};
    // The field has eight bytes, so a request for nine must report failure.
    EXPECT_FALSE(mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, untouched, record.get(), 0, 0, 9));
    EXPECT_FALSE(mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, untouched, record.get(), 0, 2, 1));  // a cell array
    EXPECT_FALSE(mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, untouched, record.get(), 1, 0, 1));  // no element 1
    EXPECT_FALSE(mr_QORVA_DCT_AT_restoreDataFromMxArray(lib, untouched, record.get(), 0, 3, 1));  // no field 3
    EXPECT_EQ(untouched[0], 0);
}

TEST_F(StateArrayRoutines, OffsetsCountInWholeElements) {
    const std::uint16_t value = 0xBEEF;
    // An offset of 3 counts elements of 2 bytes, so the value lands in bytes 6 and 7, low byte
    // first on a little-endian machine, and ends exactly at the end of the array.
    EXPECT_TRUE(mr_QORVA_DCT_AT_cacheDataToMxArrayWithOffset(lib, record.get(), 0, 0, 3, &value, 2));
    EXPECT_EQ(fieldBytes(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 0xEF, 0xBE}));
    std::uint16_t back = 0;
    EXPECT_TRUE(mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset(lib, &back, record.get(), 0, 0, 3, 2));
    EXPECT_EQ(back, 0xBEEF);

    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    // Offset 4 starts at byte 8, just past the end. With a 64-bit size_t the other two overflow:
    // (huge / 2 + 1) * 2 wraps to 0, and so does huge * 2 + 2, so a bounds check on the wrapped
    // numbers would let them through.
    for (std::size_t offset : {std::size_t{4}, huge / 2 + 1, huge}) {
        SCOPED_TRACE(offset);
        EXPECT_FALSE(mr_QORVA_DCT_AT_cacheDataToMxArrayWithOffset(lib, record.get(), 0, 0, offset, &value, 2));
        EXPECT_FALSE(mr_QORVA_DCT_AT_restoreDataFromMxArrayWithOffset(lib, &back, record.get(), 0, 0, offset, 2));
    }
    EXPECT_EQ(fieldBytes(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 0xEF, 0xBE}));
}

TEST_F(StateArrayRoutines, BitFieldsKeepTheirLowBits) {
    EXPECT_TRUE(mr_QORVA_DCT_AT_cacheBitFieldToMxArray(lib, record.get(), 0, 1, 0xABCDu));
    EXPECT_EQ(lib.mxGetScalar(lib.mxGetFieldByNumber(record.get(), 0, 1)), 43981.0);
    // The last argument is a width in bits: 8 keeps 0xCD of 0xABCD, 1 keeps the lowest bit, and 31
    // keeps the whole value.
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromMxArray(lib, record.get(), 0, 1, 8), 0xCDu);
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromMxArray(lib, record.get(), 0, 1, 1), 1u);
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromMxArray(lib, record.get(), 0, 1, 31), 0xABCDu);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions are cut off, and a scalar that no uint32 can hold reads as 0. That has to be
    // caught before a cast, because converting such a double to an unsigned integer is undefined
    // in C++.
    const struct {
        double scalar;
        std::uint32_t expected;
    } cases[] = {{7.9, 7}, {nan, 0}, {-1.0, 0}, {1e20, 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scalar);
        setScalar(c.scalar);
        EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromMxArray(lib, record.get(), 0, 1, 31), c.expected);
    }
}

TEST_F(StateArrayRoutines, CellsByIndex) {
    EXPECT_TRUE(mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset(lib, record.get(), 0, 2, 1, 0x1F5u));
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset(lib, record.get(), 0, 2, 1, 4), 5u);
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset(lib, record.get(), 0, 2, 0, 4), 0u);  // empty cell
    // Index 3 is one past the last cell. The store reports failure, but the read returns 0 just as
    // for an empty cell, so its result alone cannot tell the two apart.
    EXPECT_FALSE(mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset(lib, record.get(), 0, 2, 3, 1u));
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset(lib, record.get(), 0, 2, 3, 4), 0u);
    EXPECT_FALSE(mr_QORVA_DCT_AT_cacheBitFieldToCellArrayWithOffset(lib, record.get(), 0, 0, 0, 1u));  // not a cell
    EXPECT_EQ(mr_QORVA_DCT_AT_extractBitFieldFromCellArrayWithOffset(lib, record.get(), 0, 0, 0, 4), 0u);
}

}  // namespace
