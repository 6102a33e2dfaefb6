// Drives for the state tests: Calvorin's demo drive (its input table, inputs set at every communication point
// and held over the step, as FMPy and fmusim do) and a Pellidar run under constant heat inputs, each with the
// values a run shows after every step.
#pragma once

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "calvorin_variables.h"
#include "common_instance.h"
#include "pellidar_variables.h"

namespace common_states {

// The demo's input table: one row per time, columns by name.
struct InputTable {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows; // time first
};

inline InputTable ReadInputTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    InputTable table;
    std::string line, cell;
    std::getline(in, line);
    std::istringstream header(line);
    while (std::getline(header, cell, ',')) table.names.push_back(cell);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<double> row;
        while (std::getline(fields, cell, ',')) row.push_back(std::stod(cell));
        if (row.size() == table.names.size()) table.rows.push_back(row);
    }
    return table;
}

// A Real column linearly interpolated at t (held beyond the ends); an Integer column from the last row at or
// before t.
inline double Interpolated(const InputTable& table, size_t column, double t) {
    const auto& rows = table.rows;
    if (t <= rows.front()[0]) return rows.front()[column];
    for (size_t k = 1; k < rows.size(); ++k)
        if (t < rows[k][0]) {
            const double w = (t - rows[k - 1][0]) / (rows[k][0] - rows[k - 1][0]);
            return rows[k - 1][column] + w * (rows[k][column] - rows[k - 1][column]);
        }
    return rows.back()[column];
}

inline int Held(const InputTable& table, size_t column, double t) {
    int value = static_cast<int>(table.rows.front()[column]);
    for (const auto& row : table.rows)
        if (row[0] <= t) value = static_cast<int>(row[column]);
    return value;
}

// The bits of a run: every value it shows after each of its steps.
using Trace = std::vector<uint64_t>;

inline void Append(Trace& trace, const std::vector<double>& values) {
    for (double v : values) {
        uint64_t bits = 0;
        memcpy(&bits, &v, sizeof bits);
        trace.push_back(bits);
    }
}

// Where two traces of a drive with values values per step first differ, for failure output ("" when equal).
inline std::string FirstDifference(const Trace& a, const Trace& b, size_t values) {
    if (a == b) return "";
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    if (k >= a.size() || k >= b.size()) return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    double x = 0.0, y = 0.0;
    memcpy(&x, &a[k], sizeof x);
    memcpy(&y, &b[k], sizeof y);
    std::ostringstream text;
    text.precision(17);
    text << "step " << k / values << " value " << k % values << ": " << x << " against " << y;
    return text.str();
}

// One of the two drives: how an instance is set up and initialized, which inputs it gets at a communication
// point, and what it shows.
struct Drive {
    const char* name;
    const Model& (*model)();
    double step;
    unsigned outputs;
    unsigned states;
    void (*parameters)(Instance&);
    void (*inputs)(Instance&, double t);
};

inline const InputTable& CalvorinInputs() {
    static const InputTable table = ReadInputTable(CALVORIN_DEMO_INPUTS);
    return table;
}

// The demo table's columns, each with its input: Integer columns are the discrete inputs.
struct Column {
    const char* name;
    std::variant<calvorin::RealInput, calvorin::IntInput> input;
};

inline constexpr Column kCalvorinColumns[] = {
    {"wInSD", calvorin::kWInSD},       {"wInDS", calvorin::kWInDS},   {"tauCapIn", calvorin::kTauCapIn},
    {"nuIn", calvorin::kNuIn},         {"P1In", calvorin::kP1In},     {"Shift", calvorin::kShift},
    {"nGear", calvorin::kNGear},       {"u", calvorin::kU},           {"EopActV1", calvorin::kEopActV1},
    {"EopI1", calvorin::kEopI1},       {"EActuatorI1", calvorin::kEActuatorI1},
};

inline void CalvorinDemoInputs(Instance& s, double t) {
    const InputTable& table = CalvorinInputs();
    for (const Column& c : kCalvorinColumns) {
        size_t column = 0;
        while (table.names[column] != c.name) ++column;
        if (const calvorin::IntInput* input = std::get_if<calvorin::IntInput>(&c.input))
            EXPECT_EQ(s.SetInteger(Ref(vek::kDiscreteInput, *input), Held(table, column, t)), fmi2OK);
        else
            EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, std::get<calvorin::RealInput>(c.input)),
                            Interpolated(table, column, t)),
                      fmi2OK);
    }
}

inline void CalvorinDemoParameters(Instance& s) {
    EXPECT_EQ(s.Set(Ref(vek::kFixedParameter, calvorin::param::wIn0), 100.0), fmi2OK);
}

inline void PellidarHeatInputs(Instance& s, double) {
    const std::pair<pellidar::Input, double> inputs[] = {
        {pellidar::kTinENtoCH, 363.15},        {pellidar::kTinENtoSD, 353.15},        {pellidar::kTinTStoOC, 358.15},
        {pellidar::kTinAirtoCH, 298.15},       {pellidar::kVIdot1OilCooler, 0.000166667},
        {pellidar::kVIdot2OilCooler, 0.000333333}, {pellidar::kQfGear, 1500.0},   {pellidar::kQfOil, 800.0},
        {pellidar::kQfStartDevice, 2500.0},    {pellidar::kVCaseHousing, 13.8889},
    };
    for (const auto& [input, value] : inputs) EXPECT_EQ(s.Set(Ref(vek::kContinuousInput, input), value), fmi2OK);
}

inline void NoParameters(Instance&) {}

inline const Drive kCalvorinDemo{"Calvorin demo drive", Calvorin, 1.0 / 128, calvorin::kRealOutputs,
                                 calvorin::kStates, CalvorinDemoParameters, CalvorinDemoInputs};
inline const Drive kPellidarRun{"Pellidar run", Pellidar, 0.5, pellidar::kRealOutputs, 4, NoParameters,
                                PellidarHeatInputs};

// Set up (start 0, no tolerance, stop 60 s), parameters given, initialized with the inputs at 0.
inline void Start(const Drive& d, Instance& s) {
    ASSERT_EQ(s.fmi.fmi2SetupExperiment(s.component, fmi2False, 0.0, 0.0, fmi2True, 60.0), fmi2OK);
    d.parameters(s);
    d.inputs(s, 0.0);
    ASSERT_EQ(s.Initialize(), fmi2OK) << s.log->Text();
}

// Steps k .. k + count - 1 of the drive, with the inputs of each communication point; the values after each.
inline Trace DriveSteps(const Drive& d, Instance& s, int k, int count) {
    Trace trace;
    for (int i = k; i < k + count; ++i) {
        const double t = i * d.step;
        d.inputs(s, t);
        EXPECT_EQ(s.Step(t, d.step), fmi2OK) << s.log->Text();
        Append(trace, s.Reals(vek::kContinuousOutput, d.outputs));
        Append(trace, s.Reals(vek::kState, d.states));
    }
    return trace;
}

// The drive started in s and run to step k; the state s then gives.
inline std::vector<uint8_t> StateAtStep(const Drive& d, Instance& s, int k) {
    Start(d, s);
    DriveSteps(d, s, 0, k);
    return s.State();
}

} // namespace common_states
