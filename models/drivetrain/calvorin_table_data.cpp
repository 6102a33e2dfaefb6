// Writes Calvorin's default table data into the folder named by its one argument: the 46 text table files of
// the drag-torque map, the two gearbox loss maps and the oil-pump losses, five matrices each (one per point of
// the viscosity grid). The values stand in for the user's measured data. Every matrix has the usual layout
// (element [0][0] unused, first column the u1 grid, first row the u2 grid, both strictly increasing), its grid
// covers the operating range and ends with a flat extension one unit beyond, and the maps are 0 where the
// drivetrain is at rest. Each matrix is the product of a family shape, a group factor and a viscosity factor,
// so that no two of the 230 matrices are equal. The output is the same on every run.
#include <locale.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <span>
#include <string>

namespace {

constexpr double kViscosities[] = {7.5, 13, 23, 40, 70}; // mm^2/s, one matrix per point
constexpr double kReferenceViscosity = 23.0;
constexpr double kViscosityExponent = 0.3;

// Grows with the oil's viscosity: 0.71 .. 1.40 over the grid (the ratio of the first two stays below 1.73,
// so that extrapolating below the grid keeps the sign).
double ViscosityFactor(int k) { return pow(kViscosities[k] / kReferenceViscosity, kViscosityExponent); }

// Full value from 50 rpm on; 0 at standstill.
double SpeedRamp(double rpm) { return std::min(fabs(rpm) / 50.0, 1.0); }

// Drag torque of the clutch in Nm over the inertia1 speed (u1, rpm) and the slip speed (u2, rpm); group g is
// the drag group selected by the actuator input.
double DragTorque(int g, int k, double u1, double u2) {
    const double group = 1.0 + 0.5 * g;
    return group * ViscosityFactor(k) * 1.75 * (1.0 - exp(-fabs(u2) / 400.0)) * (1.0 + 0.2 * fabs(u1) / 8000.0);
}

double GearFactor(int position) { return 1.0 + 0.02 * position; }

// Torque-dependent gearbox loss in Nm over the gearbox speed (u1, rpm) and the driving torque (u2, Nm).
double TorqueLoss(int gear, int k, double u1, double u2) {
    return GearFactor(gear) * ViscosityFactor(k) * 0.015 * u2 * SpeedRamp(u1) * (1.0 + 0.1 * u1 / 8000.0);
}

// Speed-dependent gearbox loss in Nm over the gearbox speed (u1, rpm) and the pressure (u2, kPa).
double SpeedLoss(int gear, int k, double u1, double u2) {
    return GearFactor(gear) * ViscosityFactor(k) * SpeedRamp(u1) * (0.2 + 0.0003 * u1) * (1.0 + 0.3 * u2 / 2000.0);
}

// Oil-pump drag torque in Nm over the pump speed (u1, rpm, signed: the torque opposes the rotation) and the
// pressure (u2, kPa); full value from 1 rpm on.
double PumpLoss(int, int k, double u1, double u2) {
    const double direction = (u1 > 0) - (u1 < 0);
    return direction * std::min(fabs(u1), 1.0) * ViscosityFactor(k) *
           (0.3 + 2.7 * std::min(fabs(u1), 7000.0) / 7000.0 + 2.3 * std::min(std::max(u2, 0.0), 2000.0) / 2000.0);
}

constexpr double kDragSpeeds[] = {-8001, -8000, -4000, 0, 4000, 8000, 8001};
constexpr double kDragSlips[] = {-8001, -8000, -3000, -1000, -300, -100, 0, 100, 300, 1000, 3000, 8000, 8001};
constexpr double kGearSpeeds[] = {0, 50, 500, 1000, 2000, 4000, 6000, 8000, 8001};
constexpr double kGearTorques[] = {0, 50, 100, 200, 400, 600, 601};
constexpr double kGearPressures[] = {0, 500, 1000, 2000, 2001};
constexpr double kPumpSpeeds[] = {-7001, -7000, -3500, -1, 0, 1, 3500, 7000, 7001};
constexpr double kPumpPressures[] = {-1, 0, 1000, 2000, 2001};

struct Family {
    const char* matrixName;  // the matrices are matrixName1 .. matrixName5
    const char* filePrefix;  // the files are filePrefix<n>.txt, n = firstFile .. firstFile + groups - 1
    int firstFile;
    int groups;
    std::span<const double> u1, u2;
    double (*value)(int group, int k, double u1, double u2);
    const char* meaning;
};

const Family kFamilies[] = {
    {"lossClutchDrag", "lossClutchDrag", 0, 3, kDragSpeeds, kDragSlips, DragTorque,
     "Clutch drag torque in Nm; first column: inertia1 speed in rpm, first row: slip speed in rpm; file n: drag group n"},
    {"lossTorque", "lossTorque", 1, 21, kGearSpeeds, kGearTorques, TorqueLoss,
     "Gearbox loss torque in Nm; first column: |gearbox speed| in rpm, first row: |driving torque| in Nm; file n: gear position n"},
    {"lossRevolution", "lossRevolution", 1, 21, kGearSpeeds, kGearPressures, SpeedLoss,
     "Gearbox loss torque in Nm; first column: |gearbox speed| in rpm, first row: P1In * 0.001 (kPa for P1In in Pa); file n: gear position n"},
    {"lossQuorrel", "lossQuorrel", 1, 1, kPumpSpeeds, kPumpPressures, PumpLoss,
     "Oil-pump drag torque in Nm; first column: pump speed in rpm, first row: P1In * 0.001 (kPa for P1In in Pa)"},
};

// The first and last point are an extension when they lie one unit beyond their neighbour, the first and last
// point of the inner grid.
constexpr std::size_t kFirstInnerPoint = 1;
std::size_t LastInnerPoint(std::span<const double> grid) { return grid.size() - 2; }
bool ExtendedBelow(std::span<const double> grid) { return grid[kFirstInnerPoint] - grid.front() == 1.0; }
bool ExtendedAbove(std::span<const double> grid) { return grid.back() - grid[LastInnerPoint(grid)] == 1.0; }

// Grid points of the extension take the values at the end of the inner grid.
double Clamped(std::span<const double> grid, double u) {
    const double low = ExtendedBelow(grid) ? grid[kFirstInnerPoint] : grid.front();
    const double high = ExtendedAbove(grid) ? grid[LastInnerPoint(grid)] : grid.back();
    return std::clamp(u, low, high);
}

// The shortest text that reads back as the same double (independent of the locale).
void PutNumber(FILE* out, const char* separator, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    fprintf(out, "%s%.*s", separator, static_cast<int>(end - text), text);
}

void WriteMatrix(FILE* out, const Family& f, int group, int k) {
    fprintf(out, "double %s%d(%zu,%zu)\n", f.matrixName, k + 1, f.u1.size() + 1, f.u2.size() + 1);
    fprintf(out, "0");
    for (double u2 : f.u2) PutNumber(out, " ", u2);
    fprintf(out, "\n");
    for (double u1 : f.u1) {
        PutNumber(out, "", u1);
        // + 0.0 writes a zero without sign.
        for (double u2 : f.u2) PutNumber(out, " ", f.value(group, k, Clamped(f.u1, u1), Clamped(f.u2, u2)) + 0.0);
        fprintf(out, "\n");
    }
}

bool WriteFile(const std::string& folder, const Family& f, int group) {
    const std::string path = folder + "/" + f.filePrefix + std::to_string(f.firstFile + group) + ".txt";
    FILE* out = fopen(path.c_str(), "w");
    if (!out) {
        perror(path.c_str());
        return false;
    }
    fprintf(out, "#1\n");
    fprintf(out, "# Default data of Calvorin, written by calvorin_table_data: a stand-in for measured data.\n"
                 "# Replace this file with your own (same file and matrix names), or name other files with the\n"
                 "# fileName and tableName parameters.\n");
    fprintf(out, "# %s; matrices 1 .. 5: kinematic viscosity 7.5, 13, 23, 40, 70 mm^2/s.\n", f.meaning);
    for (int k = 0; k < 5; ++k) WriteMatrix(out, f, group, k);
    return fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "C");
    for (const Family& f : kFamilies)
        for (int group = 0; group < f.groups; ++group)
            if (!WriteFile(argv[1], f, group)) return 1;
    return 0;
}
