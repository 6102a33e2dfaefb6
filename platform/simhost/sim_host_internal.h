// Pieces of the host stand-in shared by its modules.
#pragma once

#include "simhost/sim_host.h"

namespace simhost_detail {

inline SimHost& hostOf(const SimHostLibrary* lib) { return *static_cast<SimHost*>(lib->context); }

void fillArrayLibrary(SimHostLibrary& lib);
void fillLoggingLibrary(SimHostLibrary& lib);
// Sets the model information of the SimStruct from the host's logging configuration.
void initModelInfo(SimHost& host);

}  // namespace simhost_detail
