// An instance's FMU state as bytes and back, through the FMI calls as a master makes them.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "fmi2_library.h"

// The serialised state the instance gives now; empty when it gives none.
inline std::vector<uint8_t> FmuStateBytes(Fmi2Library& fmi, fmi2Component component) {
    fmi2FMUstate state = nullptr;
    std::vector<uint8_t> bytes;
    if (fmi.fmi2GetFMUstate(component, &state) != fmi2OK) return bytes;
    size_t size = 0;
    fmi.fmi2SerializedFMUstateSize(component, state, &size);
    bytes.resize(size);
    fmi.fmi2SerializeFMUstate(component, state, reinterpret_cast<fmi2Byte*>(bytes.data()), size);
    fmi.fmi2FreeFMUstate(component, &state);
    return bytes;
}

// Deserialises the bytes and sets the state; the status of fmi2SetFMUstate.
inline fmi2Status RestoreFmuStateBytes(Fmi2Library& fmi, fmi2Component component, const std::vector<uint8_t>& bytes) {
    fmi2FMUstate state = nullptr;
    if (fmi.fmi2DeSerializeFMUstate(component, reinterpret_cast<const fmi2Byte*>(bytes.data()), bytes.size(),
                                    &state) != fmi2OK)
        return fmi2Error;
    const fmi2Status status = fmi.fmi2SetFMUstate(component, state);
    fmi.fmi2FreeFMUstate(component, &state);
    return status;
}

// A common-runtime state holds the persisted layout (slave part, solver-instance part, integrator block) from
// its first byte, then the runtime's own addition, closed by the addition's size (uint64) and a mark (uint64).
constexpr size_t kStateClosingBytes = 16;

// Where the persisted layout of the state's bytes ends and the addition begins.
inline size_t PersistedEnd(const std::vector<uint8_t>& bytes) {
    uint64_t addition = 0;
    if (bytes.size() < kStateClosingBytes) return bytes.size();
    memcpy(&addition, bytes.data() + bytes.size() - kStateClosingBytes, sizeof addition);
    return bytes.size() - kStateClosingBytes - static_cast<size_t>(addition);
}
