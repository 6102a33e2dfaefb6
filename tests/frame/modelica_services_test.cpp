// The Modelica utility module's further services: the running instance's start time, the byte copy and the
// allocating formatter.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "vek_fmi2_component.h"
#include "vek_modelica_services.h"
#include "vek_runtime_record.h"

namespace {

// The records through which an instance's start time is reached.
struct InstanceRecords {
    // Chains record to component to slave by address, so the start time is found by following
    // pointers from the record. A copy would still point into the object it was made from, so each
    // instance is built in place and stays there for the whole test.
    explicit InstanceRecords(double tStart) {
        slave.settings.tStart = tStart;
        component.slave = &slave;
        record.component = &component;
    }
    SlaveRecord slave{};
    ComponentRecord component{};
    RuntimeRecord record{};
};

TEST(ModelicaServices, StartTimeIsThatOfTheRunningInstance) {
    InstanceRecords first(2.5), second(-1.0);
    EXPECT_EQ(ModelicaStartTime(), 0.0) << "outside model code";
    {
        CurrentInstanceScope running(&first.record, nullptr);
        EXPECT_EQ(ModelicaStartTime(), 2.5);
        {
            // The scopes nest: the inner one makes the second record current, and leaving its
            // block brings the first back, so 2.5 is read again below.
            CurrentInstanceScope nested(&second.record, nullptr);
            EXPECT_EQ(ModelicaStartTime(), -1.0);
        }
        EXPECT_EQ(ModelicaStartTime(), 2.5) << "the instance set up last does not take over";
    }
    // A record whose component was not set has no settings to reach, and the start time falls back
    // to 0.0.
    RuntimeRecord bare{};
    CurrentInstanceScope withoutComponent(&bare, nullptr);
    EXPECT_EQ(ModelicaStartTime(), 0.0);
}

TEST(ModelicaServices, PresenceAndTheEmptyFunction) {
    EXPECT_EQ(ModelicaServicesPresent(), 1);
    ModelicaNoOperation();
}

TEST(ModelicaServices, ByteCopyReturnsItsDestination) {
    char text[] = "abcdefgh";
    char copy[8] = {};
    EXPECT_EQ(ModelicaCopyBytes(copy, text, 4), copy);
    EXPECT_EQ(std::string(copy, 4), "abcd");
    // Source and destination share three bytes. A plain forward byte loop would reread bytes it
    // had already overwritten and give "abababah"; the expected "ababcdeh" needs the source kept
    // intact, as memmove does.
    EXPECT_EQ(ModelicaCopyBytes(text + 2, text, 5), text + 2) << "overlapping ranges";
    EXPECT_STREQ(text, "ababcdeh");
    // With either pointer null nothing is written and the destination comes back as passed, so
    // copy still holds "abcd" at the end.
    EXPECT_EQ(ModelicaCopyBytes(copy, nullptr, 3), copy);
    EXPECT_EQ(ModelicaCopyBytes(nullptr, text, 3), nullptr);
    EXPECT_EQ(std::string(copy, 4), "abcd");
}

TEST(ModelicaServices, AllocatingFormatterSizesItsBuffer) {
    struct Case {
        const char* name;
        std::string expected;
        int (*format)(char**);
    } cases[] = {
        {"numbers and text", "42-ab", [](char** out) { return ModelicaFormatAllocated(out, "%d-%s", 42, "ab"); }},
        {"directives in an argument stay text", "100%d%s",
         [](char** out) { return ModelicaFormatAllocated(out, "%s", "100%d%s"); }},
        {"empty", "", [](char** out) { return ModelicaFormatAllocated(out, "%s", ""); }},
        {"longer than any fixed buffer", std::string(20000, 'x'),
         [](char** out) { return ModelicaFormatAllocated(out, "%s", std::string(20000, 'x').c_str()); }},
    };
    for (const Case& c : cases) {
        char* text = nullptr;
        EXPECT_EQ(c.format(&text), static_cast<int>(c.expected.size())) << c.name;
        // Fatal on purpose, since building a std::string from a null pointer is undefined.
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_EQ(std::string(text), c.expected) << c.name;
        // The buffer belongs to the caller and is released with free, so the formatter has to
        // allocate it from the C heap.
        free(text);
    }
    EXPECT_EQ(ModelicaFormatAllocated(nullptr, "%d", 1), -1) << "nowhere to store the buffer";
}

}  // namespace
