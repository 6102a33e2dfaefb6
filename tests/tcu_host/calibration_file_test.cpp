// Calibration files of the test host: what they accept, what they refuse and why, and a unit tuned through
// them whose outputs follow the delivered values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tcu_calibration_file.h"
#include "tcu_host.h"
#include "tcu_records.h"

namespace {

template <typename T>
std::vector<std::uint8_t> bytesOf(std::initializer_list<T> values) {
    std::vector<std::uint8_t> bytes;
    for (const T value : values) {
        const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof value);
    }
    return bytes;
}

bool parse(const std::string& text, TcuCalibrationValues& values, std::string& error) {
    std::istringstream stream(text);
    return tcuParseCalibration(stream, "my.cal", values, error);
}

TEST(TcuCalibrationFile, EntriesByNameOrIndexInTheirOwnTypes) {
    std::string actuatorTable = "gearActuatorTable =";
    for (int i = 0; i < 131; ++i) actuatorTable += " 0";
    actuatorTable += " 0.25\n";
    TcuCalibrationValues values;
    std::string error;
    ASSERT_TRUE(parse("# a comment line\n"
                      "\n"
                      "wheelRadius = 0.3   # by name, a single\n"
                      "203 = -2            # by index, an int16\n"
                      "onValue = false\n"
                      "gearRatios = 0, 15.942857, 10.0380955, 6.9267397,\n"
                      "    4.915315 3.6056738 2.7713099 2.232406\n"
                      "    0.5, 0.4, 0.3, -9.5\n" +
                          actuatorTable,
                      values, error))
        << error;
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values.at(17), bytesOf<float>({0.3F}));
    EXPECT_EQ(values.at(203), bytesOf<std::int16_t>({-2}));
    EXPECT_EQ(values.at(218), std::vector<std::uint8_t>{0});
    EXPECT_EQ(values.at(33), bytesOf<float>({0.0F, 15.942857F, 10.0380955F, 6.9267397F, 4.915315F, 3.6056738F,
                                             2.7713099F, 2.232406F, 0.5F, 0.4F, 0.3F, -9.5F}));
    std::vector<std::uint8_t> table(132 * sizeof(double), 0);
    const double last = 0.25;
    std::memcpy(table.data() + 131 * sizeof(double), &last, sizeof last);
    EXPECT_EQ(values.at(0), table);

    // An empty file names nothing: every entry keeps its value.
    ASSERT_TRUE(parse("# nothing to tune\n", values, error)) << error;
    EXPECT_TRUE(values.empty());
}

struct RefusedCase {
    const char* what;
    const char* text;
    const char* message;
};

const RefusedCase kRefused[] = {
    {"unknown name", "wheelRadius = 0.3\nwheelradius = 0.3\n",
     "my.cal:2: unknown calibration entry 'wheelradius' (a name such as capacityFactor, or an index 0 to 218)"},
    {"index past the last entry", "219 = 1\n",
     "my.cal:1: unknown calibration entry '219' (a name such as capacityFactor, or an index 0 to 218)"},
    {"too few values", "\ncapacityFactor = 1 2 3\n", "my.cal:2: entry 80 capacityFactor takes 21 values, the file gives 3"},
    {"too many values", "vehicleMass = 1500\n  1600\n", "my.cal:1: entry 4 vehicleMass takes 1 value, the file gives 2"},
    {"not a number", "wheelRadius = 0.3m\n", "my.cal:1: entry 17 wheelRadius, value 0: '0.3m' is not a finite number"},
    {"not finite", "gearFactors = 1 1 1 1 1 1 inf 1 1 1 1 1\n",
     "my.cal:1: entry 32 gearFactors, value 6: 'inf' is not a finite number"},
    {"beyond the single range", "vehicleMass = 4e38\n",
     "my.cal:1: entry 4 vehicleMass, value 0: '4e38' is not a single (a number of magnitude at most 3.4e38)"},
    {"fraction for an int16", "maxDownshiftSpan = 2.5\n",
     "my.cal:1: entry 203 maxDownshiftSpan, value 0: '2.5' is not an int16 (a whole number from -32768 to 32767)"},
    {"int16 out of range", "maxShiftTime = 32768\n",
     "my.cal:1: entry 205 maxShiftTime, value 0: '32768' is not an int16 (a whole number from -32768 to 32767)"},
    {"boolean other than 0 or 1", "onValue = 2\n",
     "my.cal:1: entry 218 onValue, value 0: '2' is not a boolean (0, 1, true or false)"},
    {"given twice", "onValue = 1\nonValue = 1\n", "my.cal:2: entry 218 onValue is given twice (first on line 1)"},
    {"same entry by name and index", "openVehicleSpeed = 5\n29 = 6\n",
     "my.cal:2: entry 29 openVehicleSpeed is given twice (first on line 1)"},
    {"values before any entry", "1 2 3\n", "my.cal:1: values without an entry; a line begins an entry with NAME = VALUES"},
};

TEST(TcuCalibrationFile, MalformedTextIsRefusedWithWhereAndWhy) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.what);
        TcuCalibrationValues values = {{1, {1, 2, 3, 4}}};
        std::string error;
        EXPECT_FALSE(parse(c.text, values, error));
        EXPECT_EQ(error, c.message);
        // The values of a refused file are not used, nor half taken over.
        EXPECT_EQ(values, (TcuCalibrationValues{{1, {1, 2, 3, 4}}}));
    }
}

TEST(TcuCalibrationFile, MissingFileIsNamed) {
    TcuCalibrationValues values;
    std::string error;
    const std::string path = ::testing::TempDir() + "/no_such_calibration.cal";
    EXPECT_FALSE(tcuReadCalibrationFile(path, values, error));
    EXPECT_EQ(error.rfind(path + ": cannot open the calibration file", 0), 0u) << error;
}

// Input and output ports used below.
constexpr int kInputShaftSpeed = 1;
constexpr int kTemperature = 4;
constexpr int kPedalPosition = 6;
constexpr int kSelector = 7;
constexpr int kVehicleSpeed = 8;
constexpr int kEngineSpeed = 10;
constexpr int kMinimumEngineSpeed = 11;
constexpr int kStartingDeviceTorque = 10;
constexpr int kStartingDeviceOpen = 12;
constexpr float kRpmPerRadPerSecond = 9.549298F;
constexpr float kCapacityScale = 1000000.0F;

// A private copy of the unit started in a host that holds the given calibration text.
class CalibratedUnitTest : public ::testing::Test {
protected:
    TcuSession session;

    void start(const std::string& calibration) {
        TcuCalibrationValues values;
        std::string error;
        ASSERT_TRUE(parse(calibration, values, error)) << error;
        ASSERT_TRUE(tcuUnitLoad(TCU_UNIT_PATH, true, session.unit, error)) << error;
        SimHostConfig config;
        config.sfunctionName = kTcuSFunctionName;
        session.host = simHostCreate(config);
        session.host->parameters = values;
        ASSERT_TRUE(tcuStartUp(session));
        setInput<float>(kTemperature, 353.15F);
    }

    void TearDown() override {
        if (session.host) tcuShutDown(session);
        session.host.reset();
        tcuUnitUnload(session.unit);
    }

    template <typename T>
    void setInput(int port, T value) {
        simHostInput<T>(*session.host, port)[0] = value;
    }
    tcu::TcuInstance& instance() { return *static_cast<tcu::TcuInstance*>(session.host->S.dwork[0].data); }
};

// capacityFactor is compiled as 0, which makes the starting device's capacity torque 0. Delivered as
// 1 + 0.5 i over the speed ratios 0, 0.1, ..., 2, it takes effect in the first step:
// - in neutral with the engine at its minimum speed w (rad/s) the slip target is the minimum speed itself
//   (the default slip map is 0, the previous synchronous speed 0), so the target engine speed is
//   T = w x 9.549298 rpm at speed ratio 0, and converterTorque = factor(0) x (T x T) / 1000000;
// - output 10 adds the capacity torque at the actual speed ratio, input speed / engine speed = 0.5 (factor
//   3.5), to the clutch floor, which is 0 in neutral: 3.5 x rpm x rpm / 1000000 with rpm the engine speed.
TEST_F(CalibratedUnitTest, DeliveredCapacityFactorGivesTheCapacityTorque) {
    constexpr float kEngineRadPerSecond = 100.0F;
    struct Case {
        const char* calibration;
        float factorAtRatio0;
        float factorAtRatioHalf;
    };
    const Case cases[] = {
        {"", 0.0F, 0.0F},
        {"capacityFactor = 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6\n"
         "                 6.5 7 7.5 8 8.5 9 9.5 10 10.5 11\n",
         1.0F, 3.5F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calibration);
        start(c.calibration);
        setInput<std::int16_t>(kSelector, 0);
        setInput<float>(kEngineSpeed, kEngineRadPerSecond);
        setInput<float>(kMinimumEngineSpeed, kEngineRadPerSecond);
        setInput<float>(kInputShaftSpeed, kEngineRadPerSecond / 2.0F);
        tcuStep(session);

        const float targetEngineRpm = kEngineRadPerSecond * kRpmPerRadPerSecond + 0.0F;
        const float converterTorque = c.factorAtRatio0 * (targetEngineRpm * targetEngineRpm) / kCapacityScale;
        const float engineRpm = kRpmPerRadPerSecond * kEngineRadPerSecond;
        const float deviceTorque = c.factorAtRatioHalf * engineRpm * engineRpm / kCapacityScale + 0.0F;
        EXPECT_EQ(instance().rtb.converterTorque, converterTorque);
        EXPECT_EQ(simHostOutput<float>(*session.host, kStartingDeviceTorque)[0], deviceTorque);
        TearDown();
    }
}

// openVehicleSpeed (entry 29) is compiled as 0: in first gear at 3.6 km/h with the pedal at 50 % the
// starting device is closed. Delivered as 5 km/h, the device stays open below that speed.
TEST_F(CalibratedUnitTest, DeliveredOpenVehicleSpeedOpensTheStartingDevice) {
    const std::pair<const char*, bool> cases[] = {{"", false}, {"29 = 5\n", true}};
    for (const auto& [calibration, open] : cases) {
        SCOPED_TRACE(calibration);
        start(calibration);
        setInput<std::int16_t>(kSelector, 1);
        setInput<float>(kPedalPosition, 50.0F);
        setInput<float>(kVehicleSpeed, 1.0F);  // 3.6 km/h
        tcuStep(session);                       // target gear 1 from neutral
        tcuStep(session);                       // the previous target gear is now 1
        EXPECT_EQ(simHostOutput<bool>(*session.host, kStartingDeviceOpen)[0], open);
        TearDown();
    }
}

}  // namespace
