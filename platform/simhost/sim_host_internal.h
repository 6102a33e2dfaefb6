// Pieces of the host stand-in shared by its modules.
#pragma once

#include <new>

#include "simhost/sim_host.h"

namespace simhost_detail {

// The host of a callback, by its first argument: the library, the SimStruct, or the host argument.
inline SimHost& hostOf(const SimHostLibrary* lib) { return *static_cast<SimHost*>(lib->context); }
inline SimHost& hostOf(const SimStruct* S) { return *static_cast<SimHost*>(S->hostData); }
inline SimHost& hostOf(void* hostArg) { return *static_cast<SimHost*>(hostArg); }

// A callback as the block calls it: nothing may unwind through the block's frames. Where memory runs out, the
// host records it (SimHost::memoryRanOut) and the callback answers nothing: null, 0 (refused) or no effect,
// which the block takes as from a host that has nothing to give; so it does once the record is made, leaving
// what memory is left for the tool's message.
template <auto callback>
struct BlockCallback;

template <typename Answer, typename Source, typename... Rest, Answer (*callback)(Source, Rest...)>
struct BlockCallback<callback> {
    static Answer call(Source source, Rest... rest) {
        SimHost& host = hostOf(source);
        if (host.memoryRanOut) return Answer();
        try {
            return callback(source, rest...);
        } catch (const std::bad_alloc&) {
            host.memoryRanOut = true;
            return Answer();
        }
    }
};

template <auto callback>
inline constexpr auto guarded = &BlockCallback<callback>::call;

void fillArrayLibrary(SimHostLibrary& lib);
void fillLoggingLibrary(SimHostLibrary& lib);
// Sets the model information of the SimStruct from the host's logging configuration.
void initModelInfo(SimHost& host);

}  // namespace simhost_detail
