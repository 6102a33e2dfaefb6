// Drive profiles: the control unit's input signals over time, from a CSV table whose first column is the
// time in seconds and whose other columns are named after input ports (role name or port number, with
// [element] for one element of a vector port).
#pragma once

#include <string>
#include <vector>

#include "input_table.h"
#include "simhost/sim_host.h"
#include "tcu_ports.h"

struct TcuDriveColumn {
    TcuPortElement target;
    int dataTypeId = 0;
};

struct TcuDrive {
    InputTable table;
    std::vector<TcuDriveColumn> columns;  // parallel to table.names
};

inline constexpr double kTcuStepsPerSecond = 100.0;

// A drive profile's table, read before the unit is loaded. Throws std::runtime_error with the first problem in
// the file that needs no unit, "drive.csv:3: ...": the header's (a column that names no input port, or drives
// an input a column before it drives), then each row's (its fields, its time, a value that is no finite
// number), as readInputTable names them.
InputTable tcuReadDriveTable(const std::string& path);

// Binds the columns of a table that tcuReadDriveTable read to the input ports that the started unit
// registered, then reads every value as its port's data type takes it, in the file's order: what only the
// unit's ports tell. False with the message of the first problem, naming its line and column: a column whose
// port the unit did not register or whose element lies beyond the port (the header's line), then a value the
// port's type cannot hold (its line, the value as written).
bool tcuBindDrive(const SimHost& host, InputTable table, const std::string& path, TcuDrive& drive, std::string& error);

// The number of 0.01 s steps from 0 s to the last time of a profile's table, both included. False when that
// time is negative or the count is beyond what a run can hold. Needs no unit: judged before it is loaded.
bool tcuDriveStepCount(const InputTable& table, long& steps, std::string& error);

// The time of step k, the same double that the text of that time reads as.
inline double tcuStepTime(long step) {
    return static_cast<double>(step) / kTcuStepsPerSecond;
}

// Writes the profile's inputs at the time into the host's input buffers: singles interpolated linearly
// between rows, int16 and boolean inputs held from the last row at or before the time; before the first row
// its values apply, after the last row the last values stay. Rows with equal times make a jump.
void tcuApplyDrive(SimHost& host, const TcuDrive& drive, double time);

// "single", "int16" or "boolean".
const char* tcuInputTypeName(int dataTypeId);

// False with the reason when the unit registered no such input port or the element is beyond its width.
bool tcuCheckInputTarget(const SimHost& host, const TcuPortElement& target, std::string& error);

// True when the value can be written to an input of the data type: a finite single, an integer of int16,
// or 0 or 1 for a boolean.
bool tcuInputValueFits(int dataTypeId, double value);

// Writes the value into one element, or every element, of an input port in the port's data type. False,
// with nothing written, when the port, element or value does not fit.
bool tcuSetInput(SimHost& host, const TcuPortElement& target, double value);
