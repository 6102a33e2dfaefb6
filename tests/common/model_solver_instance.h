// Test helper of the common runtime's model tests: a solver instance of the model the test links, its
// callbacks called as the frame calls them (guarded), and the texts it reported, in its message ring and
// immediately (errors raised by the table functions).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "message_ring.h"
#include "vek_solver_instance.h"

namespace model_test {

// Texts that the runtime reported immediately, newest last.
inline std::vector<std::string>& Reported() {
    static std::vector<std::string> texts;
    return texts;
}

inline void KeepingLogger(void*, int32_t, const char*, const char* text, RuntimeRecord*) {
    Reported().push_back(text ? text : "");
}

struct SolverModel {
    explicit SolverModel(const std::string& resources) {
        Reported().clear();
        if (SolverInstanceCreate(&instance, 0, nullptr, KeepingLogger) != 1) return;
        SolverInstanceSetResourceDirectory(instance, resources.c_str());
        sd = &instance->sd;
        sd->runtime.assertOn = 1;
    }
    ~SolverModel() { SolverInstanceFree(instance); }
    SolverModel(const SolverModel&) = delete;
    SolverModel& operator=(const SolverModel&) = delete;

    const ModelFunctionTable& Table() const { return *instance->modelFunctions; }
    int32_t Computing(ModelCallback callback) { return CallModel(instance, callback, VEK_GUARD_COMPUTING); }
    int32_t StartValues(ModelCallback callback) { return CallModel(instance, callback, VEK_GUARD_START_VALUES); }

    // Texts in the message ring, oldest first.
    std::vector<std::string> Ring() const { return RingTexts(sd->runtime); }
    bool RingHas(const std::string& part) const {
        for (const std::string& text : Ring())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
    // Whether a text in the ring or one reported immediately contains part.
    bool Has(const std::string& part) const {
        if (RingHas(part)) return true;
        for (const std::string& text : Reported())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    SolverInstance* instance = nullptr;
    ModelContext* sd = nullptr;
};

} // namespace model_test
