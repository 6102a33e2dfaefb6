// Feeds bytes to fmi2DeSerializeFMUstate and, when they are accepted, to fmi2SetFMUstate, then steps
// the instance once. Each input is used twice: as it is (which meets the seal's check first), and as edits
// (offset, byte) applied to the documented layout of a valid serialised state, sealed again with a check of the
// edited bytes (as a writer of them would have sealed them) or, when the first byte's top bit is set, left in the
// documented layout alone, so that the fuzzer reaches the checks behind the magic, the recorded size and the
// seal. Its first eight bytes are also an instance type and a status kind, as any int a C master may pass for
// them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// The model objects are linked in: their functions are called directly.
#define FMI2_EXPORT_FUNCTIONS
#include "fmi2/fmi2.h"
#include "fmi2_integer_enums.h"
#include "fmu_state_seal.h"
#include "model_positions.h"

namespace {

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

void* zeroedAllocate(size_t count, size_t size) { return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size); }

const fmi2CallbackFunctions kCallbacks = {quietLogger, zeroedAllocate, std::free, nullptr, nullptr};
// The GUID of the model whose objects are linked in, given by the build.
const char* const kGuid = FUZZ_MODEL_GUID;

fmi2Component initializedInstance() {
    fmi2Component c = fmi2Instantiate("fuzz", fmi2CoSimulation, kGuid, "", &kCallbacks, fmi2False, fmi2False);
    if (!c) std::abort();
    fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    fmi2EnterInitializationMode(c);
    fmi2ExitInitializationMode(c);
    return c;
}

// A valid state after a few steps, serialised.
const std::vector<fmi2Byte>& validState() {
    static const std::vector<fmi2Byte> bytes = [] {
        fmi2Component c = initializedInstance();
        for (int k = 0; k < 3; ++k) fmi2DoStep(c, 0.01 * k, 0.01, fmi2True);
        fmi2FMUstate state = nullptr;
        size_t size = 0;
        fmi2GetFMUstate(c, &state);
        fmi2SerializedFMUstateSize(c, state, &size);
        std::vector<fmi2Byte> serialized(size);
        fmi2SerializeFMUstate(c, state, serialized.data(), size);
        fmi2FreeFMUstate(c, &state);
        fmi2FreeInstance(c);
        return serialized;
    }();
    return bytes;
}

void restoreAndStep(const fmi2Byte* bytes, size_t size) {
    fmi2Component c = initializedInstance();
    fmi2FMUstate state = nullptr;
    if (fmi2DeSerializeFMUstate(c, bytes, size, &state) == fmi2OK) {
        if (fmi2SetFMUstate(c, state) == fmi2OK) {
            double time = 0.0;
            const fmi2ValueReference vr = positions::Index(kTimeReference);
            fmi2GetReal(c, &vr, 1, &time);
            if (time > -1e6 && time < 1e6) fmi2DoStep(c, time, 1e-3, fmi2True);
        }
        fmi2FreeFMUstate(c, &state);
    }
    fmi2FreeInstance(c);
}

// An instance of the given type, asked every status query for the given kind.
void queryWithStrayEnums(int fmuType, int kind) {
    fmi2Component c = instantiateWithType(fmi2Instantiate, "fuzz", fmuType, kGuid, "", &kCallbacks, fmi2False, fmi2False);
    if (!c) std::abort();
    fmi2Status status = fmi2OK;
    fmi2Real real = 0.0;
    fmi2Integer integer = 0;
    fmi2Boolean boolean = fmi2False;
    fmi2String text = nullptr;
    getStatusOfKind(fmi2GetStatus, c, kind, &status);
    getRealStatusOfKind(fmi2GetRealStatus, c, kind, &real);
    getIntegerStatusOfKind(fmi2GetIntegerStatus, c, kind, &integer);
    getBooleanStatusOfKind(fmi2GetBooleanStatus, c, kind, &boolean);
    getStringStatusOfKind(fmi2GetStringStatus, c, kind, &text);
    fmi2FreeInstance(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    restoreAndStep(reinterpret_cast<const fmi2Byte*>(data), size);
    if (size >= 8) {
        int fmuType, kind;
        std::memcpy(&fmuType, data, sizeof fmuType);
        std::memcpy(&kind, data + 4, sizeof kind);
        queryWithStrayEnums(fmuType, kind);
    }

    // Edits of the documented layout: the first two bytes shorten it, then triples of a 16-bit offset and a byte.
    const std::vector<fmi2Byte>& valid = validState();
    const size_t sealAt = valid.size() - fmu_state_seal::kBytes;
    std::vector<fmi2Byte> edited(valid.begin(), valid.begin() + sealAt);
    bool sealed = true;
    if (size >= 2) {
        sealed = (data[0] & 0x80) == 0;
        const size_t cut = (size_t(data[0]) << 8 | data[1]) % 64;
        edited.resize(edited.size() - cut);
        for (size_t i = 2; i + 3 <= size; i += 3) {
            const size_t offset = (size_t(data[i]) << 8 | data[i + 1]) % edited.size();
            edited[offset] = static_cast<fmi2Byte>(data[i + 2]);
        }
    }
    if (sealed) {
        // The valid state's library and layout, a check of the edited bytes.
        const std::string guid(valid.begin() + sealAt, valid.begin() + sealAt + fmu_state_seal::kGuidBytes);
        std::uint32_t layout = 0;
        std::memcpy(&layout, valid.data() + valid.size() - fmu_state_seal::kLayoutFromEnd, sizeof layout);
        const size_t documented = edited.size();
        edited.resize(documented + fmu_state_seal::kBytes);
        fmu_state_seal::Write(std::span(reinterpret_cast<std::uint8_t*>(edited.data()), edited.size()), documented,
                              guid.c_str(), layout);
    }
    restoreAndStep(edited.data(), edited.size());
    return 0;
}
