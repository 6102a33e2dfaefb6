// The driver's position on the time grid, as FMU states carry it.
#include "vek_grid_position.h"

#include <string.h>

#include "vek_solver_instance.h"

namespace {

// Layout: t, tNextEvent, tOutput (doubles); tickEvent (3 limbs, sign); tickStep, tickHorizon (3 limbs each);
// gridNext (3 limbs, sign); the stop-time countdown (3 limbs); nextEventIsStop, hysteresisActive, terminalFlag,
// stopPending (int32 each).
struct Walker {
    // One flag turns the same walk into a save or a restore, so the two directions cannot drift
    // apart in field order or size.
    bool write;
    unsigned char* at;

    template <typename T>
    void Field(T& value) {
        // Bytes go through memcpy because the cursor may stand at an address that is not aligned
        // for T.
        if (write)
            memcpy(at, &value, sizeof value);
        else
            memcpy(&value, at, sizeof value);
        at += sizeof value;
    }
};

struct Flags {
    int32_t nextEventIsStop;
    int32_t hysteresisActive;
    int32_t terminalFlag;
    int32_t stopPending;
};

// The stop-time countdown follows the sample countdowns (when the stop time is defined).
VEK_big_uint* StopCountdown(SolverInstance& instance) {
    // Index isv is the slot just after the sample countdowns, so it exists only when the counter
    // count is larger than isv.
    return instance.sampleCounterCount > instance.sd.size.isv ? &instance.sampleCountdown[instance.sd.size.isv] : nullptr;
}

template <typename Time, typename Flag>
void Walk(Walker& w, SolverInstance& instance, Time& times, Flag& flags) {
    for (double& t : times) w.Field(t);
    w.Field(instance.tickEvent);
    w.Field(instance.tickStep);
    w.Field(instance.tickHorizon);
    w.Field(instance.gridNext);
    // Without a stop-time countdown 12 zero bytes are written, or 12 bytes are skipped on reading.
    // The block thus keeps its 108 bytes, and the flags stay the last 16.
    VEK_big_uint unused{};
    VEK_big_uint* stop = StopCountdown(instance);
    w.Field(stop ? *stop : unused);
    w.Field(flags);
}

// 24 + 2 * 16 + 3 * 12 + 16 = 108. The sum also rules out padding that would shift the offsets
// used in GridPositionBlockValid.
static_assert(3 * sizeof(double) + 2 * sizeof(VEK_big_int) + 3 * sizeof(VEK_big_uint) + sizeof(Flags) ==
                  VEK_GRID_POSITION_BYTES,
              "grid position layout");

bool ValidSign(int32_t sign) { return sign == 1 || sign == -1; }

} // namespace

extern "C" {

int GridPositionWrite(void* data, unsigned char** cursor) {
    auto& instance = *static_cast<SolverInstance*>(data);
    double times[3] = {instance.t, instance.tNextEvent, instance.tOutput};
    Flags flags{instance.nextEventIsStop, instance.sd.hysteresisActive, instance.sd.runtime.terminalFlag,
                instance.stopPending};
    Walker w{true, *cursor};
    Walk(w, instance, times, flags);
    *cursor = w.at;
    return 0;
}

int GridPositionRead(void* data, unsigned char** cursor) {
    auto& instance = *static_cast<SolverInstance*>(data);
    // The times and flags pass through locals, since the flags are int32 in the block while
    // hysteresisActive is narrower in the instance. The tick fields and the countdown are read
    // straight into the instance by Walk.
    double times[3] = {};
    Flags flags{};
    Walker w{false, *cursor};
    Walk(w, instance, times, flags);
    *cursor = w.at;
    instance.t = times[0];
    instance.tNextEvent = times[1];
    instance.tOutput = times[2];
    instance.nextEventIsStop = flags.nextEventIsStop;
    instance.sd.hysteresisActive = static_cast<uint8_t>(flags.hysteresisActive);
    instance.sd.runtime.terminalFlag = flags.terminalFlag;
    instance.stopPending = flags.stopPending;
    return 0;
}

int GridPositionSize(void*) { return VEK_GRID_POSITION_BYTES; }

double GridPositionTime(const uint8_t* end) {
    double t = 0.0;
    // The time is the first field, so it starts 108 bytes before end. The caller must already know
    // that so many bytes are there.
    memcpy(&t, end - VEK_GRID_POSITION_BYTES, sizeof t);
    return t;
}

int32_t GridPositionBlockValid(const uint8_t* begin, const uint8_t* end) {
    // The length test comes before the block's start is computed, as end minus 108 would otherwise
    // lie before begin.
    if (end - begin < VEK_GRID_POSITION_BYTES) return 0;
    const uint8_t* at = end - VEK_GRID_POSITION_BYTES;
    VEK_big_int tickEvent{}, gridNext{};
    Flags flags{};
    memcpy(&tickEvent, at + 3 * sizeof(double), sizeof tickEvent);
    // gridNext starts at 24 + 16 + 2 * 12 = 64, after the times, tickEvent, tickStep and
    // tickHorizon. A change of order in Walk has to be repeated here.
    memcpy(&gridNext, at + 3 * sizeof(double) + sizeof(VEK_big_int) + 2 * sizeof(VEK_big_uint), sizeof gridNext);
    memcpy(&flags, end - sizeof flags, sizeof flags);
    auto flag = [](int32_t v) { return v == 0 || v == 1; };
    return ValidSign(tickEvent.sign) && ValidSign(gridNext.sign) && flag(flags.nextEventIsStop) &&
           flag(flags.hysteresisActive) && flag(flags.terminalFlag) && flag(flags.stopPending);
}

} // extern "C"
