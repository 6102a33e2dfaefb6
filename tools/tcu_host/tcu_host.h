// A test host for the control unit: loads QORVA_DCT_AT_msf.so with dlopen and drives it through its
// lifecycle the way a block-diagram simulation host does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shared_object_check.h"
#include "simhost/sim_host.h"
#include "simhost/simstruct.h"

struct TcuUnit {
    CheckedSharedObject loaded;  // the file checked and loaded (shared_object_check.h)
    MexFunctionType mexFunction = nullptr;
    MexApiVersionType apiVersion = nullptr;
    std::string privateDir;  // set when the unit was loaded from a private copy
};

// Opens the unit; a name without a slash is the file of that name in the working folder, never a library on
// the loader's search path (where dlopen would look for it). A damaged file (cut short, no shared object for
// this machine) is refused with the reason before it is mapped, and a file loaded that is not the file checked is refused. With privateCopy the file is first copied into a fresh temporary folder, so that the
// unit is loaded afresh rather than shared with an earlier load in the process.
bool tcuUnitLoad(const std::string& path, bool privateCopy, TcuUnit& unit, std::string& error);
void tcuUnitUnload(TcuUnit& unit);

struct TcuSession {
    TcuUnit unit;
    std::unique_ptr<SimHost> host;
    std::vector<std::string> lifecycle;  // the phases this host ran, in order; consecutive steps once
    double time = 0.0;
};

// The sizes call with the host's SimStruct; returns the 40 sizes the unit answered (empty on none).
std::vector<double> tcuSizesCall(TcuSession& session);
// One method call through mexFunction with the given flag.
void tcuCallFlag(TcuSession& session, double flag);

// Sizes, run-time allocation, sample times, work widths, run-time resources, start, parameter-rate
// outputs and system initialise. False when the host cannot allocate what the unit registered, or memory ran
// out (SimHost::memoryRanOut; the phases after it are not run).
bool tcuStartUp(TcuSession& session);
// Outputs then update at the current time (every task of the root model at that time); the time
// advances by the step period.
void tcuStep(TcuSession& session);
void tcuParameterOutputs(TcuSession& session);
void tcuSystemReset(TcuSession& session);
// Saves the block's simulation state (flag 144) and hands it over; null when the block saved none.
MxArrayPtr tcuGetSimState(TcuSession& session);
// Restores the block from the given state (flag 145); the caller keeps the array.
void tcuSetSimState(TcuSession& session, const mxArray* state);
// Terminate, then clean-up of run-time resources.
void tcuShutDown(TcuSession& session);

inline constexpr double kTcuStepPeriod = 0.01;
inline constexpr const char* kTcuSFunctionName = "QORVA_DCT_AT_msf";
