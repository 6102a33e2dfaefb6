// A fixture that loads a private copy of the control unit into the test host.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simhost/sim_host.h"
#include "tcu_host.h"
#include "tcu_records.h"

inline SimHostConfig unitHostConfig() {
    SimHostConfig config;
    config.sfunctionName = kTcuSFunctionName;
    return config;
}

class TcuUnitTest : public ::testing::Test {
protected:
    TcuSession session;

    void SetUp() override { load(unitHostConfig()); }

    void TearDown() override {
        session.host.reset();
        tcuUnitUnload(session.unit);
    }

    // A fresh copy of the unit for each test.
    void load(const SimHostConfig& config) {
        TearDown();
        std::string error;
        ASSERT_TRUE(tcuUnitLoad(TCU_UNIT_PATH, true, session.unit, error)) << error;
        session.host = simHostCreate(config);
        session.lifecycle.clear();
    }

    SimHost& host() { return *session.host; }
    SimStruct& S() { return session.host->S; }

    tcu::TcuInstance& instance() {
        EXPECT_GE(S().numDWork, 1);
        return *static_cast<tcu::TcuInstance*>(S().dwork[0].data);
    }

    float output(int port, int element = 0) { return simHostOutput<float>(host(), port)[element]; }

    // Sets every single output to a sentinel so that a test can see what a call wrote.
    void fillOutputs(float value) {
        for (int q = 0; q < S().numOutputPorts; ++q) {
            if (S().outputs[q].dataTypeId != simhost::kDataTypeSingle) continue;
            for (int i = 0; i < S().outputs[q].width; ++i) simHostOutput<float>(host(), q)[i] = value;
        }
    }

    std::vector<int> serviceCodes() const {
        std::vector<int> codes;
        for (const auto& call : session.host->serviceCalls) codes.push_back(call.code);
        return codes;
    }

    // Sizes call and allocation only.
    void sizeAndAllocate() {
        tcuSizesCall(session);
        ASSERT_TRUE(simHostAllocateRunTime(host()));
    }
};

template <typename T>
std::vector<std::uint8_t> bytesOf(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}
