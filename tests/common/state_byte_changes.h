// A sealed FMU state changed in one byte at every offset in turn (the byte XOR 0x5A, as a damaged file holds
// it), cut short by its last byte and extended by one byte, each offered to an instance as a master offers a
// stored state: every one must be refused with a message that names the reason, and the instance's own state
// must stay exactly what it was.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fmi2_library.h"

namespace state_byte_changes {

constexpr uint8_t kFlip = 0x5A;
// How often the instance's own state is compared while the offsets are tried (and once more at the end).
constexpr size_t kOwnStateEvery = 997;

// The reason given for a change of a byte in [from, to) (offsets counted from the state's start; to may be the
// state's size).
struct ReasonFor {
    size_t from;
    size_t to;
    std::vector<const char*> reasons; // one of them is said
};

// The instance the states are offered to, as the test sees it.
struct Receiver {
    // Clears the instance's log, deserialises the bytes and sets the state; the status of the first call that
    // did not answer fmi2OK (fmi2OK when both did).
    std::function<fmi2Status(const std::vector<uint8_t>&)> offer;
    // Whether a message logged since the last offer holds the text.
    std::function<bool(const char*)> said;
    // The instance's own state now, serialised.
    std::function<std::vector<uint8_t>()> own;
};

inline std::string Outcome(size_t offset, fmi2Status status) {
    char text[96];
    snprintf(text, sizeof text, "offset %zu: status %d", offset, static_cast<int>(status));
    return text;
}

// Offers every single-byte change of state (whose reasons by offset are given), the state cut short and the
// state extended; failures are collected and reported once, with the first few of them.
inline void ExpectEveryChangeRefused(std::vector<uint8_t> state, const std::vector<ReasonFor>& reasons,
                                     const std::vector<const char*>& endReasons, const Receiver& receiver) {
    const std::vector<uint8_t> ownBefore = receiver.own();
    std::vector<std::string> failures;
    auto expectRefused = [&](size_t offset, const std::vector<const char*>& texts) {
        const fmi2Status status = receiver.offer(state);
        bool named = false;
        for (const char* text : texts) named = named || receiver.said(text);
        if (status != fmi2Error || !named) failures.push_back(Outcome(offset, status));
    };
    for (size_t offset = 0; offset < state.size(); ++offset) {
        const ReasonFor* reason = nullptr;
        for (const ReasonFor& r : reasons)
            if (offset >= r.from && offset < r.to) reason = &r;
        if (!reason) {
            failures.push_back("offset " + std::to_string(offset) + ": no reason given by the test");
            continue;
        }
        state[offset] ^= kFlip;
        expectRefused(offset, reason->reasons);
        state[offset] ^= kFlip;
        if (offset % kOwnStateEvery == 0 && receiver.own() != ownBefore)
            failures.push_back("offset " + std::to_string(offset) + ": the instance's own state changed");
    }
    const uint8_t last = state.back();
    state.pop_back();
    expectRefused(state.size(), endReasons);
    state.push_back(last);
    state.push_back(0);
    expectRefused(state.size(), endReasons);
    state.pop_back();
    EXPECT_EQ(receiver.own(), ownBefore) << "the instance's own state changed";
    EXPECT_EQ(receiver.offer(state), fmi2OK) << "the unchanged state";
    std::string shown;
    for (size_t k = 0; k < failures.size() && k < 10; ++k) shown += failures[k] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " changes not refused with their reason, among them:\n"
                                  << shown;
}

} // namespace state_byte_changes
