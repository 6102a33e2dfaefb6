// Drive profiles of the test host: columns bound to the unit's ports, inputs over time, refusal of what the
// ports cannot take, and the standard drive profile through the unit.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_drive.h"
#include "tcu_drive.h"

namespace tcu_drives {
namespace {

class DriveProfileTest : public HostDriveTest {
protected:
    std::filesystem::path file;

    void TearDown() override {
        if (!file.empty()) std::filesystem::remove(file);
        HostDriveTest::TearDown();
    }

    InputTable tableOf(const std::string& text) {
        file = std::filesystem::temp_directory_path() /
               ("tcu_drive_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".csv");
        std::ofstream(file) << text;
        return tcuReadDriveTable(file.string());
    }

    // The profile read as the host reads it, before the unit is loaded, then bound to the started unit's ports:
    // false with the problem of either.
    bool bind(const std::string& text, TcuDrive& drive, std::string& error) {
        try {
            InputTable table = tableOf(text);  // names the file first
            return tcuBindDrive(host(), std::move(table), file.string(), drive, error);
        } catch (const std::runtime_error& problem) {
            error = problem.what();
            return false;
        }
    }

    float single(int port, int element = 0) { return simHostInput<float>(host(), port)[element]; }
};

TEST_F(DriveProfileTest, ColumnsNamePortsByRoleNumberOrElement) {
    TcuDrive drive;
    std::string error;
    ASSERT_TRUE(bind("time,vehicleSpeed,7,actuatorSpeeds[3],5,reset\n0,12.5,-1,4,2,1\n", drive, error)) << error;
    ASSERT_EQ(drive.columns.size(), 5U);
    const int expected[5][3] = {{8, -1, simhost::kDataTypeSingle},
                                {7, -1, simhost::kDataTypeInt16},
                                {3, 3, simhost::kDataTypeSingle},
                                {5, -1, simhost::kDataTypeSingle},
                                {0, -1, simhost::kDataTypeBoolean}};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(drive.columns[c].target.port, expected[c][0]) << c;
        EXPECT_EQ(drive.columns[c].target.element, expected[c][1]) << c;
        EXPECT_EQ(drive.columns[c].dataTypeId, expected[c][2]) << c;
    }
    tcuApplyDrive(host(), drive, 0.0);
    EXPECT_EQ(single(kVehicleSpeed), 12.5F);
    EXPECT_EQ(simHostInput<std::int16_t>(host(), kSelector)[0], -1);
    EXPECT_EQ(single(3, 3), 4.0F);
    EXPECT_EQ(single(3, 2), 0.0F);
    EXPECT_EQ(single(5), 2.0F);
    EXPECT_TRUE(simHostInput<bool>(host(), kReset)[0]);
}

TEST_F(DriveProfileTest, SinglesInterpolateOtherInputsHoldAndEqualTimesJump) {
    TcuDrive drive;
    std::string error;
    ASSERT_TRUE(bind("time,pedalPosition,selector,actuatorSpeeds\n"
                     "0.5,0,0,1\n"
                     "1.5,50,-1,3\n"
                     "1.5,10,1,3\n"
                     "2.5,20,0,5\n",
                     drive, error))
        << error;
    struct Case {
        double time;
        float pedal;
        std::int16_t selector;
        float actuatorSpeed;
    };
    const Case cases[] = {
        {0.0, 0.0F, 0, 1.0F},   // before the first row: its values
        {1.0, 25.0F, 0, 2.0F},  // halfway: singles interpolated, the selector held
        {1.49, 49.5F, 0, 2.98F},
        {1.5, 10.0F, 1, 3.0F},  // the later of two rows with one time
        {2.0, 15.0F, 1, 4.0F},
        {9.0, 20.0F, 0, 5.0F},  // after the last row: its values
    };
    for (const Case& c : cases) {
        tcuApplyDrive(host(), drive, c.time);
        EXPECT_FLOAT_EQ(single(kPedalPosition), c.pedal) << c.time;
        EXPECT_EQ(simHostInput<std::int16_t>(host(), kSelector)[0], c.selector) << c.time;
        for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(single(3, i), c.actuatorSpeed) << c.time;
    }
}

TEST_F(DriveProfileTest, RefusesWhatThePortsCannotTake) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"time,speed\n0,1\n", "column 'speed' names no input port"},
        {"time,16\n0,1\n", "column '16' names no input port"},
        {"time,actuatorSpeeds[10]\n0,1\n", "input port 3 has 10 element(s)"},
        {"time,vehicleSpeed,8\n0,1,1\n", "column '8' drives an input that another column already drives"},
        {"time,actuatorSpeeds[2],actuatorSpeeds\n0,1,1\n", "column 'actuatorSpeeds' drives an input"},
        {"time,selector\n0,0.5\n", ".csv:2: column 'selector': '0.5' is no int16 value"},
        {"time,selector\n0,1\n1,40000\n", ".csv:3: column 'selector': '40000' is no int16 value"},
        {"time,reset\n0,2\n", ".csv:2: column 'reset': '2' is no boolean value"},
        {"time,vehicleSpeed\n0,1e39\n", "is no single value"},
    };
    for (const Case& c : cases) {
        TcuDrive drive;
        std::string error;
        EXPECT_FALSE(bind(c.text, drive, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(drive.columns.empty());
    }
}

TEST_F(DriveProfileTest, StepsCoverTheProfileFromZeroToItsLastTime) {
    struct Case {
        const char* text;
        bool accepted;
        long steps;
    };
    const Case cases[] = {
        {"time,pedalPosition\n0,0\n300,0\n", true, 30001},
        {"time,pedalPosition\n0,0\n", true, 1},
        {"time,pedalPosition\n0,0\n0.015,0\n", true, 2},
        {"time,pedalPosition\n-2,0\n-1,0\n", false, 0},
        {"time,pedalPosition\n0,0\n1e7,0\n", false, 0},
    };
    for (const Case& c : cases) {
        TcuDrive drive;
        std::string error;
        ASSERT_TRUE(bind(c.text, drive, error)) << error;
        long steps = 0;
        EXPECT_EQ(tcuDriveStepCount(drive.table, steps, error), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(steps, c.steps) << c.text;
        }
    }
}

TEST_F(DriveProfileTest, OutputHeaderNamesEveryElementByRole) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(tcuWriteOutputHeader(stream, host()));
    std::rewind(stream);
    char line[1024] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    std::fclose(stream);
    EXPECT_STREQ(line,
                 "time,clutchTorques[0],clutchTorques[1],actuatorCommands[0],actuatorCommands[1],actuatorCommands[2],"
                 "actuatorCommands[3],actuatorCommands[4],actuatorCommands[5],actuatorCommands[6],actuatorCommands[7],"
                 "gearTorqueCurveOutput,gearFactorOutput,tempSpeedMapOutput,tempCurveAOutput,tempCurveBOutput,"
                 "engineTorqueUpperLimit,engineTorqueLowerLimit,fixedSpeedOutput,startingDeviceTorque,gearRatioOutput,"
                 "startingDeviceOpen\n");
}

// The standard drive: neutral, drive, up through the gears with light pedal, cruise, slow-down in seventh, a
// kickdown that skips from 7 to 4 after the downshift delay, upshifts 4-5-6 on lifting the pedal, 6-7 on
// releasing it, braking to a stop one gear at a time, neutral, reverse, neutral. Every shift synchronises
// and ends well before the 2 s time-out.
TEST_F(DriveProfileTest, StandardDriveRunsThroughItsGears) {
    TcuDrive drive;
    std::string error;
    ASSERT_TRUE(tcuBindDrive(host(), tcuReadDriveTable(STANDARD_DRIVE_PATH), STANDARD_DRIVE_PATH, drive, error)) << error;
    long steps = 0;
    ASSERT_TRUE(tcuDriveStepCount(drive.table, steps, error)) << error;
    ASSERT_EQ(steps, 26001);
    log.reserve(static_cast<std::size_t>(steps));
    for (long k = 0; k < steps; ++k) {
        tcuApplyDrive(host(), drive, tcuStepTime(k));
        stepAndRecord();
        for (double value : tcuOutputValues(host())) ASSERT_TRUE(std::isfinite(value)) << "step " << k;
    }
    const std::vector<ObservedShift> shifts = shiftsIn(log);
    EXPECT_EQ(gearSequence(shifts), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 11, 0}));
    for (const ObservedShift& s : shifts) {
        EXPECT_GE(s.flagSteps, 33) << s.from << "-" << s.to;
        EXPECT_LT(s.flagSteps, 50) << s.from << "-" << s.to;
    }
    // Selector changes act in their own step; the kickdown at 175 s waits 150 ms.
    const auto startOf = [&](int from, int to) {
        for (const ObservedShift& s : shifts)
            if (s.from == from && s.to == to) return s.startStep;
        return -1;
    };
    EXPECT_EQ(startOf(0, 1), 300);
    EXPECT_EQ(startOf(7, 4), 17515);
    EXPECT_EQ(startOf(1, 0), 23500);
    EXPECT_EQ(startOf(0, 11), 23800);
    EXPECT_EQ(startOf(11, 0), 25500);
}

}  // namespace
}  // namespace tcu_drives
