// The control unit's outputs as CSV: a header naming every output element by its role, then one row per
// step with the time.
#pragma once

#include <cstdio>
#include <vector>

#include "simhost/sim_host.h"

// Every element of every output port in port order, booleans as 0 or 1.
std::vector<double> tcuOutputValues(SimHost& host);

// False when the stream reports a write error.
bool tcuWriteOutputHeader(std::FILE* stream, const SimHost& host);
bool tcuWriteOutputRow(std::FILE* stream, SimHost& host, double time);
