// Calibration files of the test host: values for calibration entries of the control unit, which the host
// then delivers through its calibration service (service 57) when the unit fetches its parameters.
//
// Format: text, one entry per line as NAME = VALUES, where NAME is the entry's name (capacityFactor) or its
// index (80), and VALUES are the entry's elements separated by spaces or commas, in storage order. The
// values of an entry may go on over the following lines that hold no '='. '#' starts a comment that runs
// to the end of the line. Every value is checked against the entry's element type (double, single, int16
// or boolean: 0, 1, true, false), and an entry must get exactly its number of elements. Entries that the
// file does not name keep the values the unit holds.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

// Entry index -> the bytes of its value, laid out as the unit holds the entry.
using TcuCalibrationValues = std::map<int, std::vector<std::uint8_t>>;

// Reads calibration text; `source` names it in messages. On a malformed text: false and a message
// "source:line: what is wrong".
bool tcuParseCalibration(std::istream& text, const std::string& source, TcuCalibrationValues& values,
                         std::string& error);
bool tcuReadCalibrationFile(const std::string& path, TcuCalibrationValues& values, std::string& error);
