// A runtime record with pools and a logger that keeps what it receives, for tests of the runtime's kernels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "message_ring.h"
#include "vek_runtime_record.h"
#include "vek_workspace_pools.h"

struct RuntimeMessage {
    int type;
    std::string label;
    std::string text;
};

inline std::vector<RuntimeMessage>& RuntimeMessages() {
    static std::vector<RuntimeMessage> messages;
    return messages;
}

inline void KeepingLogger(void*, int32_t type, const char* label, const char* text, RuntimeRecord*) {
    RuntimeMessages().push_back({type, label ? label : "", text ? text : ""});
}

struct TestRuntime {
    TestRuntime() : record(std::make_unique<RuntimeRecord>()) {
        RuntimeRecordInit(record.get(), KeepingLogger);
        record->assertOn = 1;
        record->assertsActive = 1;
        record->messagesEnabled = 1;
        WorkspacePoolsCreate(&pools, nullptr, nullptr);
        RuntimeMessages().clear();
    }
    ~TestRuntime() {
        WorkspacePoolsDestroy(&pools);
        AssertStateTableFree(&record->assertStates);
    }

    // Runs body as a computing model callback of this runtime; its result, or 1 when it was unwound.
    template <typename Body>
    int32_t Guarded(Body body) {
        return RunGuardedCall(record.get(), &pools, VEK_GUARD_COMPUTING, body);
    }

    // Texts in the ring, oldest first.
    std::vector<std::string> Ring() const { return RingTexts(*record); }

    std::unique_ptr<RuntimeRecord> record;
    WorkspacePools pools{};
};
