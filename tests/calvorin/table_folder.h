// Fixture folders of Calvorin's 46 table files in which every matrix is a plane over its two inputs (a constant
// in the simplest case), so that the table layer's bilinear interpolation and extrapolation give its values
// exactly.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace calvorin_test {

enum Family { kDrag = 1, kTorque = 2, kSpeed = 3, kPump = 4 };

// c + a1 * u1 + a2 * u2.
struct Plane {
    double c = 0.0, a1 = 0.0, a2 = 0.0;
    double At(double u1, double u2) const { return c + a1 * u1 + a2 * u2; }
};

// A folder of the 46 table files in which matrix k of group G of a family is the plane plane(family, G, k) on
// the grid -1e4, 1e4 of both inputs; removed with the object.
struct TableFolder {
    static constexpr double kGridEnd = 1e4;

    explicit TableFolder(const std::function<double(int, int, int)>& value)
        : TableFolder(std::function<Plane(int, int, int)>(
              [value](int family, int group, int k) { return Plane{value(family, group, k)}; })) {}
    explicit TableFolder(const std::function<Plane(int, int, int)>& plane) {
        char pattern[] = "/tmp/calvorin_tables_XXXXXX";
        path = mkdtemp(pattern);
        for (int g = 0; g < 3; ++g) Write("lossClutchDrag" + std::to_string(g), "lossClutchDrag", kDrag, g, plane);
        for (int g = 0; g < 21; ++g) {
            Write("lossTorque" + std::to_string(g + 1), "lossTorque", kTorque, g, plane);
            Write("lossRevolution" + std::to_string(g + 1), "lossRevolution", kSpeed, g, plane);
        }
        Write("lossQuorrel1", "lossQuorrel", kPump, 0, plane);
    }
    ~TableFolder() {
        const std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
    }
    TableFolder(const TableFolder&) = delete;
    TableFolder& operator=(const TableFolder&) = delete;

    void Write(const std::string& file, const char* matrix, int family, int group,
               const std::function<Plane(int, int, int)>& plane) const {
        FILE* out = fopen((path + "/" + file + ".txt").c_str(), "w");
        ASSERT_NE(out, nullptr);
        fprintf(out, "#1\n");
        const double e = kGridEnd;
        for (int k = 1; k <= 5; ++k) {
            const Plane p = plane(family, group, k);
            fprintf(out, "double %s%d(3,3)\n0 %.17g %.17g\n", matrix, k, -e, e);
            for (double u1 : {-e, e}) fprintf(out, "%.17g %.17g %.17g\n", u1, p.At(u1, -e), p.At(u1, e));
        }
        fclose(out);
    }
    void Write(const std::string& file, const char* matrix, int family, int group,
               const std::function<double(int, int, int)>& value) const {
        Write(file, matrix, family, group,
              std::function<Plane(int, int, int)>([value](int f, int g, int k) { return Plane{value(f, g, k)}; }));
    }
    std::string Uri() const { return "file://" + path; }
    std::string Resource() const { return path + "/"; }
    std::string path;
};

} // namespace calvorin_test
