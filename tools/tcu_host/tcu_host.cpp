#include "tcu_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "folder_removal.h"
#include "shared_object_check.h"
#include "staged_file.h"

namespace {

constexpr int kMethodCall = -1;
constexpr int kParameterTask = -5;

mxArray* scalar(SimHost& host, double value) {
    mxArray* array = simHostCreateDoubleMatrix(&host.lib, 1, 1);
    if (array) static_cast<double*>(array->data)[0] = value;
    return array;
}

// The SimStruct address as two 32-bit halves, then the marker.
mxArray* simStructArgument(SimHost& host) {
    mxArray* array = simHostCreateDoubleMatrix(&host.lib, 1, simhost::kSimStructArgumentLength);
    if (!array) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(&host.S);
    auto* values = static_cast<double*>(array->data);
    values[0] = static_cast<double>(address & 0xFFFFFFFFu);
    values[1] = static_cast<double>(address >> 32);
    values[2] = simhost::kSimStructMarker;
    return array;
}

// The right-hand arguments of a call through mexFunction.
using CallArguments = std::array<mxArray*, 4>;

void destroyAll(CallArguments& arguments) {
    for (mxArray*& array : arguments) simHostDestroyArray(std::exchange(array, nullptr));
}

// Arguments that memory ran out for make no call, which the unit would take for a wrong one (a method call
// without its flag): the host records that memory ran out instead.
bool complete(SimHost& host, const CallArguments& arguments) {
    const bool made = std::find(arguments.begin(), arguments.end(), nullptr) == arguments.end();
    if (!made) host.memoryRanOut = true;
    return made;
}

// dlopen searches the loader's path for a name without a slash; the host takes such a name as the file in
// the working folder, as any other tool takes a file name, never as a library found elsewhere.
std::string fileToLoad(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

}  // namespace

bool tcuUnitLoad(const std::string& path, bool privateCopy, TcuUnit& unit, std::string& error) {
    unit = TcuUnit{};
    std::string file = fileToLoad(path);
    if (privateCopy) {
        std::string pattern = (std::filesystem::path(temporaryFolderPath()) / "tcu_host_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot create a private folder for " + path + ": " + std::strerror(errno);
            return false;
        }
        unit.privateDir = pattern;
        file = (std::filesystem::path(pattern) / std::filesystem::path(path).filename()).string();
        std::error_code ec;
        std::filesystem::copy_file(path, file, ec);
        if (ec) {
            error = "cannot copy " + path + ": " + ec.message();
            tcuUnitUnload(unit);
            return false;
        }
    }
    // A damaged file is refused with the reason before the loader maps it (and ends the process with SIGBUS);
    // the unit is loaded by its path and refused unless the file loaded is the file checked.
    std::string reason;
    CheckedSharedObject object;
    if (!openCheckedSharedObject(file, object, reason) || !loadCheckedSharedObject(object, file, reason)) {
        unloadCheckedSharedObject(object);
        error = path + ": the unit cannot be loaded: " + reason;
        tcuUnitUnload(unit);
        return false;
    }
    unit.loaded = std::move(object);
    unit.mexFunction = reinterpret_cast<MexFunctionType>(dlsym(unit.loaded.handle, "mexFunction"));
    unit.apiVersion = reinterpret_cast<MexApiVersionType>(dlsym(unit.loaded.handle, "mexfilerequiredapiversion"));
    if (!unit.mexFunction || !unit.apiVersion) {
        error = "missing mexFunction or mexfilerequiredapiversion in " + path;
        tcuUnitUnload(unit);
        return false;
    }
    return true;
}

void tcuUnitUnload(TcuUnit& unit) {
    unloadCheckedSharedObject(unit.loaded);
    if (!unit.privateDir.empty()) removeFolderTree(unit.privateDir);
    unit = TcuUnit{};
}

std::vector<double> tcuSizesCall(TcuSession& session) {
    SimHost& host = *session.host;
    session.lifecycle.emplace_back("sizes");
    CallArguments arguments = {simHostCreateDoubleMatrix(&host.lib, 0, 0), simStructArgument(host),
                               simHostCreateDoubleMatrix(&host.lib, 0, 0), scalar(host, 0.0)};
    const mxArray* prhs[4] = {arguments[0], arguments[1], arguments[2], arguments[3]};
    mxArray* plhs[1] = {nullptr};
    if (complete(host, arguments)) session.unit.mexFunction(1, plhs, 4, prhs);
    destroyAll(arguments);
    std::vector<double> sizes;
    if (const double* values = mxGetPr(plhs[0]))
        sizes.assign(values, values + mxGetNumberOfElements(plhs[0]));
    simHostDestroyArray(plhs[0]);
    return sizes;
}

void tcuCallFlag(TcuSession& session, double flag) {
    SimHost& host = *session.host;
    CallArguments arguments = {simHostCreateDoubleMatrix(&host.lib, 0, 0), simHostCreateDoubleMatrix(&host.lib, 0, 0),
                               simHostCreateDoubleMatrix(&host.lib, 0, 0), scalar(host, flag)};
    const mxArray* prhs[4] = {arguments[0], arguments[1], arguments[2], arguments[3]};
    mxArray* plhs[2] = {nullptr, reinterpret_cast<mxArray*>(&host.S)};
    if (complete(host, arguments)) session.unit.mexFunction(kMethodCall, plhs, 4, prhs);
    destroyAll(arguments);
}

void tcuParameterOutputs(TcuSession& session) {
    session.lifecycle.emplace_back("parameterOutputs");
    if (session.host->S.methods.outputs) session.host->S.methods.outputs(&session.host->S, kParameterTask);
}

namespace {

// The phases of tcuStartUp; false, before the next phase, where the host cannot give the unit what it asks for.
bool startUp(TcuSession& session) {
    SimHost& host = *session.host;
    tcuSizesCall(session);
    if (host.memoryRanOut || !simHostAllocateRunTime(host)) return false;
    SimStruct& S = host.S;
    const std::pair<const char*, int> phases[] = {{"sampleTimes", simhost::kFlagInitializeSampleTimes},
                                                  {"workWidths", simhost::kFlagSetWorkWidths},
                                                  {"setupRuntimeResources", simhost::kFlagSetupRuntimeResources},
                                                  {"start", simhost::kFlagStart}};
    for (const auto& [name, flag] : phases) {
        session.lifecycle.emplace_back(name);
        tcuCallFlag(session, flag);
        if (host.memoryRanOut) return false;
    }
    tcuParameterOutputs(session);
    session.lifecycle.emplace_back("systemInitialize");
    if (S.modelRef.systemInitialize) S.modelRef.systemInitialize(&S);
    session.time = 0.0;
    return !host.memoryRanOut;
}

}  // namespace

bool tcuStartUp(TcuSession& session) {
    try {
        return startUp(session);
    } catch (const std::bad_alloc&) {
        session.host->memoryRanOut = true;
        return false;
    }
}

void tcuStep(TcuSession& session) {
    SimStruct& S = session.host->S;
    S.tNext = session.time + kTcuStepPeriod;
    simHostSetTaskTimes(*session.host, session.time);
    // A run of steps is recorded once, so that the record stays small over long runs.
    const std::size_t phases = session.lifecycle.size();
    if (phases < 2 || session.lifecycle[phases - 2] != "outputs" || session.lifecycle[phases - 1] != "update") {
        session.lifecycle.emplace_back("outputs");
        session.lifecycle.emplace_back("update");
    }
    tcuCallFlag(session, simhost::kFlagOutputs);
    tcuCallFlag(session, simhost::kFlagUpdate);
    session.time += kTcuStepPeriod;
}

void tcuSystemReset(TcuSession& session) {
    SimStruct& S = session.host->S;
    session.lifecycle.emplace_back("systemReset");
    if (S.modelRef.systemReset) S.modelRef.systemReset(&S);
}

MxArrayPtr tcuGetSimState(TcuSession& session) {
    SimHost& host = *session.host;
    tcuCallFlag(session, simhost::kFlagGetSimState);
    mxArray* state = host.S.simState;
    if (host.savedSimState == state) host.savedSimState = nullptr;
    host.S.simState = nullptr;
    return MxArrayPtr(state);
}

void tcuSetSimState(TcuSession& session, const mxArray* state) {
    SimStruct& S = session.host->S;
    S.simState = const_cast<mxArray*>(state);
    tcuCallFlag(session, simhost::kFlagSetSimState);
    S.simState = nullptr;
}

void tcuShutDown(TcuSession& session) {
    session.lifecycle.emplace_back("terminate");
    tcuCallFlag(session, simhost::kFlagTerminate);
    session.lifecycle.emplace_back("cleanupRuntimeResources");
    tcuCallFlag(session, simhost::kFlagCleanupRuntimeResources);
}
