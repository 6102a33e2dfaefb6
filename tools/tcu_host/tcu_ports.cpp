#include "tcu_ports.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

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

// A name's port and, for "port[i]", the text of its element; nullopt for a ']' without '['.
struct SplitName {
    std::string_view port;
    std::optional<std::string_view> element;
};

std::optional<SplitName> splitElement(std::string_view name) {
    if (name.empty() || name.back() != ']') return SplitName{name, std::nullopt};
    const std::size_t open = name.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    return SplitName{name.substr(0, open), name.substr(open + 1, name.size() - open - 2)};
}

// Any index an int holds: the host checks it against the port's width and names that limit.
constexpr int kElementLimit = std::numeric_limits<int>::max();

// A hint names a role only where the name is that near it: at most one edit in four of the role's characters.
constexpr std::size_t kRoleCharactersPerEdit = 4;

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Insertions, deletions and substitutions that turn one name into the other, the letters' case aside.
std::size_t editDistance(std::string_view from, std::string_view to) {
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = lowerCase(from[i - 1]) == lowerCase(to[j - 1]);
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

// The role name nearest to name, where it is near enough to be the one meant (a typing error, another case);
// empty where none is.
std::string_view nearInputRole(std::string_view name) {
    std::string_view nearest;
    std::size_t best = 0;
    for (const std::string_view role : kTcuInputRoles) {
        const std::size_t distance = editDistance(name, role);
        if (!role.empty() && (nearest.empty() || distance < best)) {
            nearest = role;
            best = distance;
        }
    }
    return best <= nearest.size() / kRoleCharactersPerEdit ? nearest : std::string_view();
}

// Every input port as a name can give it: its number, or its role name.
std::string inputPortList() {
    std::string list = "the ports are 0 to " + std::to_string(kTcuInputPortCount - 1) + ", by name";
    const char* separator = " ";
    for (const std::string_view role : kTcuInputRoles) {
        if (role.empty()) continue;
        list += separator + std::string(role);
        separator = ", ";
    }
    return list;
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
    const std::optional<SplitName> split = splitElement(name);
    if (!split || (split->element && !parseIndex(*split->element, kElementLimit, target.element))) return false;
    target.port = inputPortByName(split->port);
    return target.port >= 0;
}

std::string tcuInputNameHint(std::string_view name) {
    const std::optional<SplitName> split = splitElement(name);
    int element = 0;
    if (!split || (split->element && !parseIndex(*split->element, kElementLimit, element)))
        return "an element is named PORT[i], i a whole number from 0 to " + std::to_string(kElementLimit - 1);
    if (!split->port.empty() && split->port.find_first_not_of("0123456789") == std::string_view::npos)
        return "the port numbers are 0 to " + std::to_string(kTcuInputPortCount - 1);
    const std::string_view near = nearInputRole(split->port);
    return near.empty() ? "no name is near it: " + inputPortList() : "the nearest name is " + std::string(near);
}

std::string tcuOutputColumnName(int port, int element, int width) {
    std::string name = port >= 0 && port < kTcuOutputPortCount ? std::string(kTcuOutputRoles[static_cast<std::size_t>(port)])
                                                               : "out" + std::to_string(port);
    if (width > 1) name += "[" + std::to_string(element) + "]";
    return name;
}
