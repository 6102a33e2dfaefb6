// Writes the default oil-cooler table "thResistanceOilColler1" into the text table file named by its one
// argument. The values stand in for the user's measured data: the heat conductance in W/K between the oil and
// the coolant over the two cooler volume flows in l/min (first column: the oil-side flow u1, first row: the
// coolant-side flow u2), computed as three conductances in series,
//     G = 1 / (1 / (rho c)_oil V1 + 1 / (rho c)_coolant V2 + 1 / UA),
// so that G is 0 when either flow stops, grows with both flows and stays below UA.
#include <stdio.h>

namespace {

constexpr const char* kMatrixName = "thResistanceOilColler1";
constexpr double kOilFlows[] = {0, 1, 2, 4, 6, 8, 10, 15, 20, 30};      // u1 in l/min
constexpr double kCoolantFlows[] = {0, 2, 4, 6, 8, 10, 15, 20, 30, 40}; // u2 in l/min
constexpr double kOilHeatPerVolume = 850.0 * 2000.0;       // density times specific heat, J/(m^3 K)
constexpr double kCoolantHeatPerVolume = 1050.0 * 3600.0;  // water-glycol
constexpr double kTransferConductance = 400.0;             // UA of the cooler core, W/K
constexpr double kCubicMetrePerSecondPerLitrePerMinute = 1.0 / 60000.0;

double Conductance(double oilFlow, double coolantFlow) {
    if (oilFlow <= 0.0 || coolantFlow <= 0.0) return 0.0;
    const double oil = kOilHeatPerVolume * oilFlow * kCubicMetrePerSecondPerLitrePerMinute;
    const double coolant = kCoolantHeatPerVolume * coolantFlow * kCubicMetrePerSecondPerLitrePerMinute;
    return 1.0 / (1.0 / oil + 1.0 / coolant + 1.0 / kTransferConductance);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <table file>\n", argv[0]);
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    constexpr size_t rows = sizeof kOilFlows / sizeof kOilFlows[0];
    constexpr size_t cols = sizeof kCoolantFlows / sizeof kCoolantFlows[0];
    fprintf(out, "#1\n");
    fprintf(out, "# Default oil-cooler table of Pellidar: a stand-in for measured data; replace this file (or name\n"
                 "# another file and matrix with the parameters fileName1 and tableName1) to use your own.\n"
                 "# Heat conductance between oil and coolant in W/K; first column: oil-side volume flow in l/min\n"
                 "# (input VIdot1OilCooler), first row: coolant-side volume flow in l/min (input VIdot2OilCooler).\n");
    fprintf(out, "double %s(%zu,%zu)\n", kMatrixName, rows + 1, cols + 1);
    fprintf(out, "0");
    for (double u2 : kCoolantFlows) fprintf(out, " %g", u2);
    fprintf(out, "\n");
    for (double u1 : kOilFlows) {
        fprintf(out, "%g", u1);
        for (double u2 : kCoolantFlows) fprintf(out, " %.6f", Conductance(u1, u2));
        fprintf(out, "\n");
    }
    return fclose(out) == 0 ? 0 : 1;
}
