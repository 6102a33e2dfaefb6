// The build's checks of user tables: what they refuse, what they only report, and the compiler step that
// applies them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "catalogue_validation.h"
#include "stand_in_tables.h"
#include "table_text.h"

namespace {

using namespace ruvesk_catalogue;

// Values are stored row by row, so with 11 columns cell(t, 4, 0) is values[44]. The reference is
// writable, which lets the cases edit a table in place. Nothing checks r and c against the table's
// size.
double& cell(TableContent& t, int r, int c) { return t.values[static_cast<std::size_t>(r) * t.columns + c]; }

// Each call starts with an empty report, so the messages counted afterwards belong to this one
// table. The origin "user.txt:3" is invented; the refusal test looks for it in the message text.
ValidationReport check(int table, const TableContent& content) {
    ValidationReport report;
    validateTable(table, content, "user.txt:3", report);
    return report;
}

bool mentions(const std::vector<std::string>& messages, const std::string& part) {
    for (const auto& m : messages)
        if (m.find(part) != std::string::npos) return true;
    return false;
}

TEST(RuveskTableChecks, RefuseWhatThePlantCannotUse) {
    struct Case {
        const char* what;
        int table;
        void (*damage)(TableContent&);
        const char* message;
    };
    // The first case shortens values along with rows, leaving 9 x 11 = 99 numbers, so the content
    // stays consistent and only its shape is wrong. The falling axes of tables 59 and 36 are
    // really repeated values: equality already breaks strict increase. The 1e-12 added to table 15
    // requires that fixed tables be compared without a tolerance.
    const Case cases[] = {
        {"a row too few", 59, [](TableContent& t) { t.rows -= 1; t.values.resize(t.values.size() - t.columns); },
         "the plant's table is 10 x 11"},
        {"a value that is not finite", 59, [](TableContent& t) { cell(t, 4, 4) = std::numeric_limits<double>::infinity(); },
         "finite"},
        {"a row axis that falls", 59, [](TableContent& t) { cell(t, 4, 0) = cell(t, 3, 0); }, "not strictly increasing"},
        {"a column axis that falls", 45, [](TableContent& t) { std::swap(cell(t, 0, 3), cell(t, 0, 4)); },
         "not strictly increasing"},
        {"another axis", 126, [](TableContent& t) { cell(t, 0, 6) = 120; }, "the plant's axis has 100"},
        {"abscissae that fall", 36, [](TableContent& t) { cell(t, 5, 0) = cell(t, 4, 0); }, "not strictly increasing"},
        {"a known table changed", 2, [](TableContent& t) { cell(t, 7, 1) = 0.031; }, "fixed by the plant"},
        {"a known load map changed", 15, [](TableContent& t) { cell(t, 7, 7) += 1e-12; }, "fixed by the plant"},
        {"an empty table filled", 190, [](TableContent& t) { cell(t, 5, 5) = 1; }, "fixed by the plant"},
        {"a force of 0 at torque 0", 61, [](TableContent& t) { cell(t, 16, 1) = 0; }, "undefined (0/0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableContent t = standInTable(c.table);
        c.damage(t);
        const ValidationReport report = check(c.table, t);
        // Exactly one error is required, so a single damage must not set off follow-up messages.
        // ASSERT leaves the test here on any other count, which also protects the errors[0] reads
        // below.
        ASSERT_EQ(report.errors.size(), 1u);
        EXPECT_NE(report.errors[0].find("table_" + std::to_string(c.table) + " (user.txt:3)"), std::string::npos);
        EXPECT_NE(report.errors[0].find(c.message), std::string::npos) << report.errors[0];
    }
}

// These changes must leave the error list empty and appear only as warnings, so a build with such
// user data still goes through.
TEST(RuveskTableChecks, ReportDeparturesFromTheDataProperties) {
    struct Case {
        const char* what;
        int table;
        void (*change)(TableContent&);
        const char* message;
    };
    // For table 63, rows 10 and 22 lie six rows either side of row 16. Lowering both by 1 shifts
    // their sum by -2, so mirrored values no longer cancel, while whole numbers stay whole and the
    // oddness check is the one addressed.
    const Case cases[] = {
        {"an end that is not flat", 59, [](TableContent& t) { cell(t, t.rows - 1, 5) += 0.01; }, "flat ends"},
        {"a negative drag", 96, [](TableContent& t) { cell(t, 5, 5) = -0.001; }, "negative"},
        {"a corner that is not 0", 96, [](TableContent& t) { cell(t, 0, 0) = 7; }, "corner"},
        {"a force off its proportion", 62, [](TableContent& t) { cell(t, 20, 1) += 2; }, "within one unit"},
        {"a force that is not whole", 38, [](TableContent& t) { cell(t, 20, 1) += 0.5; }, "whole numbers"},
        {"a force that is not odd", 63, [](TableContent& t) { cell(t, 10, 1) -= 1; cell(t, 22, 1) -= 1; }, "odd in T"},
        {"a synchronizer slice off its proportion", 107, [](TableContent& t) { cell(t, 3, 13) += 0.0011; }, "0.001"},
        {"a telling value changed", 14, [](TableContent& t) { cell(t, 7, 9) = 0.0748; }, "the plant's data hold 0.074841739"},
        {"another maximum", 59, [](TableContent& t) { cell(t, 9, 10) = 1.2; }, "the plant's data reach 1.075156255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableContent t = standInTable(c.table);
        c.change(t);
        const ValidationReport report = check(c.table, t);
        EXPECT_TRUE(report.errors.empty()) << report.errors.front();
        // One matching warning is enough, because a change may break several properties at once.
        // The streamed text is guarded since front() on an empty list is undefined.
        EXPECT_TRUE(mentions(report.warnings, c.message)) << (report.warnings.empty() ? "" : report.warnings.front());
    }
    std::vector<TableContent> tables;
    // Table t sits at index t - 1, the order in which validateIdentities receives the whole set.
    for (int t = 1; t <= 215; ++t) tables.push_back(standInTable(t));
    cell(tables[130], 5, 5) += 0.5;  // table 131 leaves {129, 130, 131}
    ValidationReport report;
    validateIdentities(tables, report);
    EXPECT_TRUE(mentions(report.warnings, "table_131 differs from table_129"));
}

TEST(RuveskTableChecks, TableTextIsReadStrictly) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A comma separates values just as a blank does, so "-1 1,5" is read as the three values -1, 1
    // and 5 rather than as a decimal comma. 1e999 is well formed but exceeds the range of double.
    const Case cases[] = {
        {"double table_1(5,2)\n", "begins with the line \"#1\""},
        {"#1\ndouble table_216(5,2)\n", "unknown table name \"table_216\""},
        {"#1\ndouble seal(5,2)\n", "unknown table name"},
        {"#1\nfloat table_1(5,2)\n", "expected \"double table_N(rows,columns)\""},
        {"#1\ndouble table_1(5,2)\n-1 1\n-0.01\n", "a row holds 2 values, this one 1"},
        {"#1\ndouble table_1(5,2)\n-1 nan\n", "\"nan\" is not a finite number"},
        {"#1\ndouble table_1(5,2)\n-1 1e999\n", "\"1e999\" is not a finite number"},
        {"#1\ndouble table_1(5,2)\n-1 1,5\n", "a row holds 2 values, this one 3"},
        {"#1\ndouble table_1(5,2)\n-1 1\n", "ends after 1 of its 5 rows"},
    };
    for (const Case& c : cases) {
        try {
            parseTableText(c.text, "mine.txt");
            // Reached only if the parser did not throw. ADD_FAILURE records the failure and lets
            // the remaining cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("mine.txt:"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    const auto tables = parseTableText("\n#1\n# comment\ndouble table_64(5,2) # direction\n-1\t1\n-0.1, 1\n0 0\n"
                                       "0.1 -1\n+1 -1\n",
                                       "mine.txt");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].table, 64);
    EXPECT_EQ(tables[0].origin, "mine.txt:4");
    EXPECT_EQ(tables[0].content.values, standInTable(64).values);
}

// The compiler step: a user table replaces its stand-in in the compiled source; refused data stop it.
TEST(RuveskTableChecks, CompilerTakesUserTablesAndStopsOnErrors) {
    const std::string dir = RUVESK_TEST_DIR;
    TableContent drag = standInTable(96);
    // Row 0 (k < columns) and column 0 (k % columns == 0) hold the axes and must stay as they are.
    // One common factor keeps equal neighbours equal, zeros zero and signs unchanged.
    for (std::size_t k = 0; k < drag.values.size(); ++k)
        if (k >= static_cast<std::size_t>(drag.columns) && k % drag.columns != 0) drag.values[k] *= 1.25;
    std::string good = "#1\n";
    appendTableText(good, 96, drag);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // compiler process opens it.
    std::ofstream(dir + "/good_user_tables.txt") << good;
    // The trailing blank matters: the user file's name is appended directly to this string in both
    // runs.
    const std::string compile = RUVESK_CATALOGUE_COMPILER " " + dir + "/out.cpp " RUVESK_STAND_IN_FILE " ";
    ASSERT_EQ(std::system((compile + dir + "/good_user_tables.txt 2>" + dir + "/good.log").c_str()), 0);
    std::ifstream in(dir + "/out.cpp");
    std::stringstream source;
    source << in.rdbuf();
    EXPECT_NE(source.str().find(formatNumber(drag.values[5 * drag.columns + 5])), std::string::npos);
    EXPECT_NE(source.str().find("the user's tables"), std::string::npos);

    TableContent force = standInTable(82);
    cell(force, 16, 1) = 0;
    std::string bad = "#1\n";
    appendTableText(bad, 82, force);
    std::ofstream(dir + "/bad_user_tables.txt") << bad;
    // Table 82 with force 0 at row 16 must give a nonzero exit status. The log is read afterwards
    // to make sure the run failed for this reason and not, say, for a missing file.
    EXPECT_NE(std::system((compile + dir + "/bad_user_tables.txt 2>" + dir + "/bad.log").c_str()), 0);
    std::ifstream log(dir + "/bad.log");
    std::stringstream messages;
    messages << log.rdbuf();
    EXPECT_NE(messages.str().find("error: table_82 (" + dir + "/bad_user_tables.txt:2)"), std::string::npos)
        << messages.str();
}

}  // namespace
