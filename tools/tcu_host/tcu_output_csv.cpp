/*
 * Turns the host's output ports into CSV text; header and rows walk ports and elements in the same
 * order, so each value lands under its own column name.
 */
#include "tcu_output_csv.h"

#include "tcu_ports.h"

std::vector<double> tcuOutputValues(SimHost& host) {
    std::vector<double> values;
    for (std::size_t q = 0; q < host.outputs.size(); ++q) {
        const int port = static_cast<int>(q);
        for (int i = 0; i < host.outputs[q].width; ++i) {
            if (host.outputs[q].dataTypeId == simhost::kDataTypeBoolean) {
                values.push_back(simHostOutput<bool>(host, port)[i] ? 1.0 : 0.0);
            } else {
                // Any port not marked boolean is read as single precision, so another data type
                // needs its own branch.
                values.push_back(static_cast<double>(simHostOutput<float>(host, port)[i]));
            }
        }
    }
    return values;
}

bool tcuWriteOutputHeader(std::FILE* stream, const SimHost& host) {
    std::fputs("time", stream);
    for (std::size_t q = 0; q < host.outputs.size(); ++q) {
        const int width = host.outputs[q].width;
        for (int i = 0; i < width; ++i) {
            std::fprintf(stream, ",%s", tcuOutputColumnName(static_cast<int>(q), i, width).c_str());
        }
    }
    std::fputc('\n', stream);
    // The stream's error flag stays set after a failed write, so one check covers all the calls
    // above.
    return std::ferror(stream) == 0;
}

bool tcuWriteOutputRow(std::FILE* stream, SimHost& host, double time) {
    // Gathered before the row starts: where memory runs out, no part of a row is written.
    const std::vector<double> values = tcuOutputValues(host);
    // Two decimals match the 0.01 step period; a finer step would print repeated times.
    std::fprintf(stream, "%.2f", time);
    // Nine significant digits read back as the same single.
    for (double value : values) std::fprintf(stream, ",%.9g", value);
    std::fputc('\n', stream);
    return std::ferror(stream) == 0;
}
