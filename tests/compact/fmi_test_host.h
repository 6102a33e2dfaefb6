// A small FMI host for the tests: loads a compact library, gives it a counting, zero-filling allocator that
// can be told to fail, and records every logged line.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "declared_log_categories.h"
#include "fmi2_library.h"
#include "value_references.h"

struct LoggedLine {
    std::string instance;
    fmi2Status status;
    std::string category;
    std::string text;
};

// Allocations that the library took and has not given back, and a switch to refuse the n-th allocation.
struct AllocationLedger {
    std::map<void*, size_t> outstanding;
    int allocations = 0;
    int failAt = 0;  // 1-based number of the allocation to refuse; 0: none
    int foreignFrees = 0;
};

inline AllocationLedger& ledger() {
    static AllocationLedger instance;
    return instance;
}

inline std::vector<LoggedLine>& loggedLines() {
    static std::vector<LoggedLine> lines;
    return lines;
}

inline void* countingAllocate(size_t count, size_t size) {
    AllocationLedger& l = ledger();
    if (++l.allocations == l.failAt) return nullptr;
    void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
    if (block) l.outstanding[block] = count * size;
    return block;
}

inline void countingFree(void* block) {
    AllocationLedger& l = ledger();
    if (l.outstanding.erase(block) == 0) ++l.foreignFrees;
    std::free(block);
}

inline void recordingLogger(fmi2ComponentEnvironment, fmi2String instanceName, fmi2Status status, fmi2String category,
                            fmi2String message, ...) {
    char text[16384];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    // The status as the int the library passed, checked before it is taken as an fmi2Status.
    int code;
    std::memcpy(&code, &status, sizeof code);
    if (code < fmi2OK || code > fmi2Pending) ADD_FAILURE() << "logged with status " << code << ": " << text;
    const fmi2Status known = code < fmi2OK || code > fmi2Pending ? fmi2Fatal : static_cast<fmi2Status>(code);
    loggedLines().push_back({instanceName ? instanceName : "<null>", known, category ? category : "<null>", text});
}

inline const fmi2CallbackFunctions kTestCallbacks = {recordingLogger, countingAllocate, countingFree, nullptr, nullptr};

// Loads one library for a test suite and checks after each test that all memory went back.
class CompactLibraryTest : public ::testing::Test {
protected:
    static Fmi2Library& load(const char* path) {
        static std::map<std::string, Fmi2Library> libraries;
        Fmi2Library& library = libraries[path];
        if (!library.handle) {
            std::string error;
            if (!loadFmi2Library(path, library, error)) ADD_FAILURE() << error;
        }
        return library;
    }

    void SetUp() override {
        ledger() = AllocationLedger{};
        loggedLines().clear();
    }

    void TearDown() override {
        EXPECT_TRUE(ledger().outstanding.empty()) << ledger().outstanding.size() << " blocks not given back";
        EXPECT_EQ(ledger().foreignFrees, 0);
        if (logCategories)
            for (const LoggedLine& line : loggedLines()) ExpectDeclaredCategory(*logCategories, line.category, line.text);
    }

    // The log categories of the library's model description, which every logged line must come under; a
    // fixture of a model library sets them.
    std::optional<std::set<std::string>> logCategories;

    static bool logged(const std::string& category, fmi2Status status, const std::string& text) {
        for (const LoggedLine& line : loggedLines())
            if (line.category == category && line.status == status && line.text == text) return true;
        return false;
    }

    static std::string allLogged() {
        std::string all;
        for (const LoggedLine& line : loggedLines()) all += "[" + line.category + "] " + line.text + "\n";
        return all;
    }

    // One variable read (a refused read fails the test) or set through a getter or setter of a library, by its
    // reference in the library's variable tables.
    template <typename T, typename Getter, positions::Position P>
    static T readVariable(Getter get, fmi2Component c, P r) {
        const fmi2ValueReference vr = valueReference(r);
        T value = T(-12345);
        EXPECT_EQ(get(c, &vr, 1, &value), fmi2OK) << allLogged();
        return value;
    }
    template <typename T, typename Setter, positions::Position P>
    static fmi2Status writeVariable(Setter set, fmi2Component c, P r, T value) {
        const fmi2ValueReference vr = valueReference(r);
        return set(c, &vr, 1, &value);
    }
};
