/*
 * Carries a drive profile from its CSV table to the input buffers of a SimHost. tcuReadDriveTable
 * checks the column names without a unit, and tcuDriveStepCount derives the run length from the
 * last time. Once the unit has registered its ports, tcuBindDrive resolves each column to a port
 * and data type and checks the values against that type. tcuApplyDrive then uses the bound profile
 * to write the inputs for a given time through tcuSetInput.
 */
#include "tcu_drive.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "text_values.h"

namespace {

// The largest run the host takes: a million seconds of 0.01 s steps.
constexpr double kMaxStepCount = 1.0e8;

constexpr char kDriveProfileWhat[] = "the drive profile";

// A negative element stands for the whole port, so it collides with any element of that port.
// Elements 0 and 1 of one port do not overlap.
bool overlaps(const TcuPortElement& a, const TcuPortElement& b) {
    return a.port == b.port && (a.element < 0 || b.element < 0 || a.element == b.element);
}

// The port elements the columns drive, by their names alone: false with the problem of the first column that
// names no input port or drives what a column before it drives.
bool driveTargets(const std::vector<std::string>& names, std::vector<TcuDriveColumn>& columns, std::string& error) {
    // On success columns[i] belongs to names[i]; the later steps index both with the same number.
    // On failure the list is left partly filled.
    columns.clear();
    for (const std::string& name : names) {
        const std::string shown = "column '" + shownText(name) + "'";
        TcuDriveColumn column;
        if (!tcuParseInputName(name, column.target)) {
            error = shown + " names no input port (" + tcuInputNameHint(name) + ")";
            return false;
        }
        for (const TcuDriveColumn& other : columns) {
            if (overlaps(other.target, column.target)) {
                error = shown + " drives an input that another column already drives";
                return false;
            }
        }
        columns.push_back(column);
    }
    return true;
}

// The unit's input ports of the columns' targets, with their data types: false with the problem of the first
// column whose port the unit did not register, or whose element lies beyond the port.
bool bindPorts(const SimHost& host, const std::vector<std::string>& names, std::vector<TcuDriveColumn>& columns,
               std::string& error) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!tcuCheckInputTarget(host, columns[c].target, error)) {
            // The check has put its bare reason into error, and the column is prefixed to it here.
            error = "column '" + shownText(names[c]) + "': " + error;
            return false;
        }
        // The port index was proven in range by the check above, so it can be used directly.
        columns[c].dataTypeId = host.inputs[static_cast<std::size_t>(columns[c].target.port)].dataTypeId;
    }
    return true;
}

// A value as the column's port takes it: a finite number that the port's data type holds.
FieldReading portReading(int dataTypeId) {
    // The type is captured by value because the returned function outlives this call. An empty
    // string means the value fits; otherwise the text completes a message, such as "is no int16
    // value".
    return [dataTypeId](std::string_view, double& value) -> std::string {
        if (tcuInputValueFits(dataTypeId, value)) return "";
        return std::string("is no ") + tcuInputTypeName(dataTypeId) + " value";
    };
}

}  // namespace

const char* tcuInputTypeName(int dataTypeId) {
    switch (dataTypeId) {
    case simhost::kDataTypeSingle: return "single";
    case simhost::kDataTypeInt16: return "int16";
    case simhost::kDataTypeBoolean: return "boolean";
    default: return "unknown";
    }
}

bool tcuCheckInputTarget(const SimHost& host, const TcuPortElement& target, std::string& error) {
    // A negative port becomes a huge unsigned number and so fails the same comparison as one that
    // is too high.
    const auto port = static_cast<std::size_t>(target.port);
    if (port >= host.inputs.size()) {
        error = "the unit registered no input port " + std::to_string(port);
        return false;
    }
    // A negative element, meaning the whole port, passes for any width. With width 4, elements 0
    // to 3 pass and 4 is refused.
    if (target.element >= host.inputs[port].width) {
        const int width = host.inputs[port].width;
        error = "input port " + std::to_string(port) + " has " + std::to_string(width) + " element(s): " +
                (width > 0 ? "0 to " + std::to_string(width - 1) : std::string("none"));
        return false;
    }
    return true;
}

// NaN fails in each case, since its comparisons are false. The single limit keeps the later cast
// to float in range, and the trunc comparison refuses fractions such as 1.5 for an int16. An
// unknown type takes no value at all.
bool tcuInputValueFits(int dataTypeId, double value) {
    switch (dataTypeId) {
    case simhost::kDataTypeSingle: return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
    case simhost::kDataTypeInt16: return value >= INT16_MIN && value <= INT16_MAX && std::trunc(value) == value;
    case simhost::kDataTypeBoolean: return value == 0.0 || value == 1.0;
    default: return false;
    }
}

bool tcuSetInput(SimHost& host, const TcuPortElement& target, double value) {
    if (target.port < 0 || static_cast<std::size_t>(target.port) >= host.inputs.size()) return false;
    const SimInputPort& port = host.inputs[static_cast<std::size_t>(target.port)];
    // All checks come before the first write, so a refused value leaves the port untouched.
    if (target.element >= port.width || !tcuInputValueFits(port.dataTypeId, value)) return false;
    // The range is half open: element 2 gives 2 to 3, and a whole port of width 4 gives 0 to 4.
    const int first = target.element < 0 ? 0 : target.element;
    const int last = target.element < 0 ? port.width : target.element + 1;
    for (int i = first; i < last; ++i) {
        switch (port.dataTypeId) {
        case simhost::kDataTypeSingle: simHostInput<float>(host, target.port)[i] = static_cast<float>(value); break;
        case simhost::kDataTypeInt16:
            simHostInput<std::int16_t>(host, target.port)[i] = static_cast<std::int16_t>(value);
            break;
        // Only boolean reaches this branch, because tcuInputValueFits has already refused unknown
        // types.
        default: simHostInput<bool>(host, target.port)[i] = value != 0.0; break;
        }
    }
    return true;
}

InputTable tcuReadDriveTable(const std::string& path) {
    // Runs as a callback of readInputTable and reports a bad name by throwing, with the header's
    // line. The targets built here are dropped; tcuBindDrive derives them again from the same
    // names.
    const auto checkNames = [&path](const InputTable& table) {
        std::vector<TcuDriveColumn> columns;
        std::string error;
        if (!driveTargets(table.names, columns, error)) throw std::runtime_error(lineProblem(path, table.headerLine, error));
    };
    return readInputTable(path, kDriveProfileWhat, ValueFields::numbersForColumns, checkNames);
}

bool tcuBindDrive(const SimHost& host, InputTable table, const std::string& path, TcuDrive& drive, std::string& error) {
    std::vector<TcuDriveColumn> columns;
    // Names are resolved first, since bindPorts needs the targets. Either failure concerns the
    // header, so both messages get its line.
    if (!driveTargets(table.names, columns, error) || !bindPorts(host, table.names, columns, error)) {
        error = lineProblem(path, table.headerLine, error);
        return false;
    }
    std::vector<ColumnReading> readings;
    // One reading per column, in column order, each holding its own port's type.
    for (const TcuDriveColumn& column : columns) readings.push_back({portReading(column.dataTypeId)});
    try {
        readColumns(table, readings, path, kDriveProfileWhat);
    } catch (const std::runtime_error& problem) {
        error = problem.what();
        return false;
    }
    // The caller's drive changes only from here on, after every check has passed. Table and
    // columns move together, so they stay parallel.
    drive.table = std::move(table);
    drive.columns = std::move(columns);
    return true;
}

bool tcuDriveStepCount(const InputTable& table, long& steps, std::string& error) {
    // A table without rows counts as ending at 0 s, which gives one step.
    const double last = table.times.empty() ? 0.0 : table.times.back();
    // A small allowance so that a last time of e.g. 300 s counts its own step despite rounding.
    const double count = std::floor(last * kTcuStepsPerSecond + 1e-6) + 1.0;
    // The comparisons are negated so that a NaN is refused too.
    if (!(last >= 0.0) || !(count <= kMaxStepCount)) {
        error = "the profile ends at " + formatReal(last) + " s; it must end at a time from 0 s to " +
                std::to_string(static_cast<long>(kMaxStepCount / kTcuStepsPerSecond)) + " s";
        return false;
    }
    // The limit checked above lets the count fit even a 32-bit long.
    steps = static_cast<long>(count);
    return true;
}

void tcuApplyDrive(SimHost& host, const TcuDrive& drive, double time) {
    for (std::size_t c = 0; c < drive.columns.size(); ++c) {
        const TcuDriveColumn& column = drive.columns[c];
        // Interpolating between 0 and 1 could give 0.5, which tcuSetInput refuses for int16 and
        // boolean ports, so those hold a row's value. The index c selects the same column in the
        // table and in drive.columns.
        const double value = column.dataTypeId == simhost::kDataTypeSingle ? interpolatedValue(drive.table, c, time)
                                                                            : heldValue(drive.table, c, time);
        tcuSetInput(host, column.target, value);
    }
}
