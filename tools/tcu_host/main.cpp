// Command-line test host: runs the control unit for a number of 0.01 s steps with constant inputs and
// prints its outputs as CSV.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tcu_host.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: tcu_host [--steps N] [--input PORT=VALUE]... [--reset-at STEP] QORVA_DCT_AT_msf.so\n"
                 "  runs the unit through sizes, set-up, start and system initialise, then N steps of\n"
                 "  outputs and update (default 10), then terminate and clean-up; prints the outputs as CSV.\n"
                 "  PORT is an input port 0..15; booleans and int16 take the value converted.\n");
}

bool parseCount(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && value >= 0 && value <= 100000000L;
}

struct InputSetting {
    int port;
    double value;
};

bool parseInput(const char* text, InputSetting& setting) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (!end || *end != '=' || port < 0 || port > 15) return false;
    const char* valueText = end + 1;
    setting.value = std::strtod(valueText, &end);
    setting.port = static_cast<int>(port);
    return end && *end == '\0' && end != valueText && std::isfinite(setting.value);
}

// Writes a value into an input buffer of the host in the port's data type (every element of the port).
bool applyInput(SimHost& host, const InputSetting& setting) {
    const SimInputPort& port = host.inputs.at(static_cast<std::size_t>(setting.port));
    for (int i = 0; i < port.width; ++i) {
        switch (port.dataTypeId) {
        case simhost::kDataTypeSingle: simHostInput<float>(host, setting.port)[i] = static_cast<float>(setting.value); break;
        case simhost::kDataTypeInt16:
            if (!(setting.value >= -32768.0 && setting.value <= 32767.0)) return false;
            simHostInput<std::int16_t>(host, setting.port)[i] = static_cast<std::int16_t>(setting.value);
            break;
        case simhost::kDataTypeBoolean: simHostInput<bool>(host, setting.port)[i] = setting.value != 0.0; break;
        default: return false;
        }
    }
    return true;
}

void printHeader(const SimHost& host) {
    std::printf("time");
    for (std::size_t q = 0; q < host.outputs.size(); ++q) {
        for (int i = 0; i < host.outputs[q].width; ++i) std::printf(",y%zu[%d]", q, i);
    }
    std::printf("\n");
}

void printRow(SimHost& host, double time) {
    std::printf("%.2f", time);
    for (std::size_t q = 0; q < host.outputs.size(); ++q) {
        const int port = static_cast<int>(q);
        for (int i = 0; i < host.outputs[q].width; ++i) {
            if (host.outputs[q].dataTypeId == simhost::kDataTypeBoolean) {
                std::printf(",%d", simHostOutput<bool>(host, port)[i] ? 1 : 0);
            } else {
                std::printf(",%.9g", static_cast<double>(simHostOutput<float>(host, port)[i]));
            }
        }
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    long steps = 10;
    long resetAt = -1;
    std::vector<InputSetting> inputs;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--steps") == 0 && hasValue) {
            if (!parseCount(argv[++i], steps)) return usage(), 2;
        } else if (std::strcmp(argv[i], "--reset-at") == 0 && hasValue) {
            if (!parseCount(argv[++i], resetAt)) return usage(), 2;
        } else if (std::strcmp(argv[i], "--input") == 0 && hasValue) {
            InputSetting setting{};
            if (!parseInput(argv[++i], setting)) return usage(), 2;
            inputs.push_back(setting);
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            return usage(), 2;
        }
    }
    if (!path) return usage(), 2;

    TcuSession session;
    std::string error;
    if (!tcuUnitLoad(path, false, session.unit, error)) {
        std::fprintf(stderr, "tcu_host: %s\n", error.c_str());
        return 1;
    }
    SimHostConfig config;
    config.sfunctionName = kTcuSFunctionName;
    session.host = simHostCreate(config);
    int status = 0;
    if (!tcuStartUp(session)) {
        std::fprintf(stderr, "tcu_host: the unit registered ports or data work this host cannot allocate\n");
        status = 1;
    } else {
        for (const InputSetting& setting : inputs) {
            if (!applyInput(*session.host, setting)) {
                std::fprintf(stderr, "tcu_host: value out of range for input %d\n", setting.port);
                status = 2;
            }
        }
        printHeader(*session.host);
        for (long step = 0; status == 0 && step < steps; ++step) {
            if (step == resetAt) tcuSystemReset(session);
            const double time = session.time;
            tcuStep(session);
            printRow(*session.host, time);
        }
        tcuShutDown(session);
        if (session.host->S.errorStatus) std::fprintf(stderr, "tcu_host: %s\n", session.host->S.errorStatus);
    }
    session.host.reset();
    tcuUnitUnload(session.unit);
    return status;
}
