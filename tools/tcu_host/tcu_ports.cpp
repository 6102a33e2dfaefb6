#include "tcu_ports.h"

#include <charconv>

const std::array<std::string_view, kTcuInputPortCount> kTcuInputRoles = {
    "reset",       "inputShaftSpeed",    "outputSpeed",  "actuatorSpeeds", "temperature", "",
    "pedalPosition", "selector",         "vehicleSpeed", "",               "engineSpeed", "minimumEngineSpeed",
    "engineTorque", "",                  "minimumEngineTorque", ""};

const std::array<std::string_view, kTcuOutputPortCount> kTcuOutputRoles = {
    "clutchTorques",          "actuatorCommands",       "gearTorqueCurveOutput", "gearFactorOutput",
    "tempSpeedMapOutput",     "tempCurveAOutput",       "tempCurveBOutput",      "engineTorqueUpperLimit",
    "engineTorqueLowerLimit", "fixedSpeedOutput",       "startingDeviceTorque",  "gearRatioOutput",
    "startingDeviceOpen"};

namespace {

bool parseIndex(std::string_view digits, int limit, int& value) {
    if (digits.empty()) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    return error == std::errc{} && end == digits.data() + digits.size() && value >= 0 && value < limit;
}

int inputPortByName(std::string_view name) {
    for (int port = 0; port < kTcuInputPortCount; ++port) {
        if (!kTcuInputRoles[port].empty() && kTcuInputRoles[port] == name) return port;
    }
    int port = -1;
    return parseIndex(name, kTcuInputPortCount, port) ? port : -1;
}

}  // namespace

bool tcuParseInputName(std::string_view name, TcuPortElement& target) {
    target = TcuPortElement{};
    std::string_view portName = name;
    if (!name.empty() && name.back() == ']') {
        const std::size_t open = name.find('[');
        if (open == std::string_view::npos) return false;
        // No port is wider than 10 elements; the host checks the actual width.
        constexpr int kElementLimit = 1000;
        if (!parseIndex(name.substr(open + 1, name.size() - open - 2), kElementLimit, target.element)) return false;
        portName = name.substr(0, open);
    }
    target.port = inputPortByName(portName);
    return target.port >= 0;
}

std::string tcuOutputColumnName(int port, int element, int width) {
    std::string name = port >= 0 && port < kTcuOutputPortCount ? std::string(kTcuOutputRoles[static_cast<std::size_t>(port)])
                                                               : "out" + std::to_string(port);
    if (width > 1) name += "[" + std::to_string(element) + "]";
    return name;
}
