// The stand-in data set: pinned by a checksum, independent of the order tables are made in, written as
// exact decimals, and accepted by the build's checks without a remark.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "catalogue_validation.h"
#include "ruvesk_catalogue.h"
#include "stand_in_tables.h"
#include "table_text.h"

namespace {

using namespace ruvesk_catalogue;

// FNV-1a over the bytes of the stand-in table file; changes whenever any stand-in number does.
constexpr std::uint64_t kPinnedChecksum = 6828770276294475611ull;

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RuveskStandInTables, OutputIsPinnedAndEqualToTheBuildsFile) {
    const std::string text = standInTableText();
    EXPECT_EQ(fnv1a(text), kPinnedChecksum) << "the stand-in data changed; if on purpose, pin the new checksum";
    EXPECT_EQ(text, readFile(RUVESK_STAND_IN_FILE));
    EXPECT_EQ(text, standInTableText());
}

TEST(RuveskStandInTables, DoNotDependOnTheOrderTheyAreMadeIn) {
    std::vector<TableContent> backwards(215);
    for (int t = 215; t >= 1; --t) backwards[t - 1] = standInTable(t);
    for (int t = 1; t <= 215; ++t) EXPECT_EQ(backwards[t - 1].values, standInTable(t).values) << "table " << t;
}

// Every number is written as the shortest text that reads back exactly, and is a decimal of at most ten
// significant digits: the value is the decimal, not a binary product rounded late.
TEST(RuveskStandInTables, AreWrittenAsExactDecimals) {
    std::istringstream in(standInTableText());
    std::string token;
    int count = 0;
    while (in >> token) {
        if (token == "#1" || token == "double" || token.rfind("table_", 0) == 0) continue;
        double value = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        ASSERT_EQ(ec, std::errc());
        ASSERT_EQ(end, token.data() + token.size());
        ASSERT_EQ(formatNumber(value), token);
        std::size_t digits = 0;
        for (char c : token.substr(0, token.find('e')))
            if ((c >= '1' && c <= '9') || (c == '0' && digits > 0)) ++digits;
        EXPECT_LE(digits, 10u) << token;
        ++count;
    }
    EXPECT_EQ(count, 75389);
    const std::string text = standInTableText();
    for (const char* decimal : {" 0.0079175 ", " 0.318805304 ", " 0.011485 ", " 2.21145742 ", " 85.33 ", " 202.2 "})
        EXPECT_NE(text.find(decimal), std::string::npos) << decimal;
}

// Text, check and compile step keep every bit: the compiled catalogue is the stand-in data set.
TEST(RuveskStandInTables, AreCompiledBitForBit) {
    if (RUVESK_USER_TABLE_FILES > 0) GTEST_SKIP() << "the build compiled user tables";
    for (int t = 1; t <= 215; ++t) {
        const TableContent stand = standInTable(t);
        ASSERT_EQ(tableCatalog.rows[t - 1], stand.rows);
        ASSERT_EQ(tableCatalog.columns[t - 1], stand.columns);
        EXPECT_EQ(std::memcmp(tableCatalog.data[t - 1], stand.values.data(), sizeof(double) * stand.values.size()), 0)
            << "table " << t;
    }
}

TEST(RuveskStandInTables, PassTheBuildsChecksWithoutRemarks) {
    ValidationReport report;
    std::vector<TableContent> tables;
    for (const ParsedTable& t : parseTableText(standInTableText(), "stand-in")) {
        validateTable(t.table, t.content, t.origin, report);
        tables.push_back(t.content);
    }
    ASSERT_EQ(tables.size(), 215u);
    validateIdentities(tables, report);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
}

}  // namespace
