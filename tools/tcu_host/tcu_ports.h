// The control unit's ports by role name, as drive profiles and output files name them.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr int kTcuInputPortCount = 16;
inline constexpr int kTcuOutputPortCount = 13;

// Role names of the input ports; empty for the four ports the unit never reads.
extern const std::array<std::string_view, kTcuInputPortCount> kTcuInputRoles;
extern const std::array<std::string_view, kTcuOutputPortCount> kTcuOutputRoles;

// One element of a port, or every element of it (element -1).
struct TcuPortElement {
    int port = -1;
    int element = -1;
};

// Reads an input column name: a role name or a port number, optionally followed by [element], e.g.
// "vehicleSpeed", "8", "actuatorSpeeds[3]", "3[3]". False for anything else; the width is not checked.
bool tcuParseInputName(std::string_view name, TcuPortElement& target);

// For a name tcuParseInputName refused, what would be known: the nearest role name where one is near (a typing
// error, another case), else every port; the range of the port numbers; or how an element is named.
std::string tcuInputNameHint(std::string_view name);

// The column name of one output element: the role name ("out" and the number for a port without one), with
// [element] for ports wider than one.
std::string tcuOutputColumnName(int port, int element, int width);
