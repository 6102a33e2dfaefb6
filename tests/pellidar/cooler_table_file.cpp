// Reading of the default cooler table file for the tests' independent references.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pellidar_instance.h"

namespace pellidar_test {

// Looks up one grid point of the cooler table by scanning the text file: the matrix header
// switches collecting on, and each later line that is not empty or a comment becomes a row. NAN
// means that the table or the point was not found.
double CoolerTableAt(double u1, double u2) {
    std::ifstream file(std::string(PELLIDAR_RESOURCES_DIR) + "/thResistanceOilColler1.txt");
    std::string line;
    std::vector<std::vector<double>> rows;
    bool inMatrix = false;
    while (std::getline(file, line)) {
        if (line.rfind("double thResistanceOilColler1(", 0) == 0) {
            inMatrix = true;
            continue;
        }
        if (!inMatrix || line.empty() || line[0] == '#') continue;
        std::istringstream numbers(line);
        std::vector<double> row;
        for (double value; numbers >> value;) row.push_back(value);
        rows.push_back(row);
    }
    if (rows.empty()) return NAN;
    // Row 0 holds the u2 values and column 0 the u1 values. Both must match exactly; nothing is
    // interpolated.
    for (size_t i = 1; i < rows.size(); ++i)
        for (size_t j = 1; j < rows[0].size(); ++j)
            if (rows[i][0] == u1 && rows[0][j] == u2) return rows[i][j];
    return NAN;
}

} // namespace pellidar_test
