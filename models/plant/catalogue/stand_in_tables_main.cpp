// Writes the stand-in table data set as a text table file: ruvesk_stand_in_tables <output file>
#include <cstdio>
#include <fstream>

#include "stand_in_tables.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ruvesk_stand_in_tables <output table file>\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << ruvesk_catalogue::standInTableText();
    out.close();
    if (!out) {
        std::fprintf(stderr, "ruvesk_stand_in_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
