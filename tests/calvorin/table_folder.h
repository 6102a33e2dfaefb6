// Fixture folders of Calvorin's 46 table files in which every matrix is a constant.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace calvorin_test {

enum Family { kDrag = 1, kTorque = 2, kSpeed = 3, kPump = 4 };

// A folder of the 46 table files in which every matrix is the constant value(family, group, k) over a wide
// grid; removed with the object.
struct TableFolder {
    explicit TableFolder(const std::function<double(int, int, int)>& value) {
        char pattern[] = "/tmp/calvorin_tables_XXXXXX";
        path = mkdtemp(pattern);
        for (int g = 0; g < 3; ++g) Write("lossClutchDrag" + std::to_string(g), "lossClutchDrag", kDrag, g, value);
        for (int g = 0; g < 21; ++g) {
            Write("lossTorque" + std::to_string(g + 1), "lossTorque", kTorque, g, value);
            Write("lossRevolution" + std::to_string(g + 1), "lossRevolution", kSpeed, g, value);
        }
        Write("lossQuorrel1", "lossQuorrel", kPump, 0, value);
    }
    ~TableFolder() {
        const std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
    }
    void Write(const std::string& file, const char* matrix, int family, int group,
               const std::function<double(int, int, int)>& value) const {
        FILE* out = fopen((path + "/" + file + ".txt").c_str(), "w");
        ASSERT_NE(out, nullptr);
        fprintf(out, "#1\n");
        for (int k = 1; k <= 5; ++k) {
            const double c = value(family, group, k);
            fprintf(out, "double %s%d(3,3)\n0 -1e7 1e7\n-1e7 %.17g %.17g\n1e7 %.17g %.17g\n", matrix, k, c, c, c, c);
        }
        fclose(out);
    }
    std::string Uri() const { return "file://" + path; }
    std::string Resource() const { return path + "/"; }
    std::string path;
};

} // namespace calvorin_test
