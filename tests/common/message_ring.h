// The texts in a runtime record's message ring, oldest first: what the runtime tests read of the warnings and
// errors an operation left.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "vek_runtime_record.h"

inline std::vector<std::string> RingTexts(const RuntimeRecord& r) {
    std::vector<std::string> texts;
    for (int32_t k = 0; k < r.messageCount; ++k)
        texts.push_back(r.messages[(r.newestMessage - r.messageCount + 1 + k + VEK_MESSAGE_RING_SIZE) %
                                   VEK_MESSAGE_RING_SIZE]
                            .text);
    return texts;
}
