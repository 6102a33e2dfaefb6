// A guarded instance for support-library tests: a runtime record whose errors land in its message ring,
// a pools set, and the guard that a model callback runs under.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vek_runtime_record.h"
#include "vek_workspace_pools.h"

namespace support_test {

struct LoggedLine {
    int32_t type;
    std::string label;
    std::string text;
};

inline std::vector<LoggedLine>& Log() {
    static std::vector<LoggedLine> log;
    return log;
}

// Errors go to the ring as the frame's logger puts them there; everything is also kept for inspection.
inline void RingLogger(void*, int32_t type, const char* label, const char* text, RuntimeRecord* record) {
    Log().push_back({type, label ? label : "", text ? text : ""});
    if (type == VEK_MESSAGE_ERROR) MessageRingAddError(text, record);
}

struct Instance {
    std::unique_ptr<RuntimeRecord> record{new RuntimeRecord{}};
    WorkspacePools pools{};

    Instance() {
        RuntimeRecordInit(record.get(), RingLogger);
        record->assertOn = 1;
        record->assertsActive = 1;
        record->messagesEnabled = 1;
        WorkspacePoolsCreate(&pools, nullptr, nullptr);
        Log().clear();
    }
    ~Instance() { WorkspacePoolsDestroy(&pools); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    RuntimeRecord* rec() { return record.get(); }

    // Runs body as a guarded computing callback; true when it was unwound.
    template <typename Body>
    bool Fails(Body body) {
        auto wrapped = [&]() -> int32_t {
            body();
            return 0;
        };
        return RunGuardedCall(record.get(), &pools, VEK_GUARD_COMPUTING, wrapped) != 0;
    }

    // The newest error of the ring (an unwound assert is followed by its warning "***Assert***").
    std::string NewestMessage() const {
        for (int32_t k = 0, at = record->newestMessage; k < record->messageCount && at >= 0; ++k) {
            if (record->messages[at].type == VEK_MESSAGE_ERROR) return record->messages[at].text;
            at = (at + VEK_MESSAGE_RING_SIZE - 1) % VEK_MESSAGE_RING_SIZE;
        }
        return "";
    }

    bool LogHas(const std::string& part) const {
        for (const LoggedLine& line : Log())
            if (line.text.find(part) != std::string::npos || line.label.find(part) != std::string::npos) return true;
        return false;
    }
};

} // namespace support_test
