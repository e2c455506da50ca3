// quorvane token and analyze --out on the user tables of a profile whose
// client-address join names a table of an SQLite data source: the row's
// joined text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/OdbcDataSources.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Sets up a people database, an encrypted connection text for it and the directories of one
// profile. A test first calls WriteProfile to choose the table and the show-only switch, then runs
// the program with the shared env.
class JoinwellToken : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so a machine without the driver or the sqlite3
        // program reports skipped tests, not failed ones.
        if (!qvtest::UsePrivateOdbcIni()) GTEST_SKIP() << "no SQLite ODBC driver";
        // Set before the first run, because the connection text encrypted below has to be read
        // back by later runs with the same key file.
        env = {"QUORVANE_KEY_FILE=" + (dir / "secret.key"), "TZ=UTC"};
        auto made = qvtest::RunProgram(
            {"/usr/bin/sqlite3", dir / "people.db",
             "CREATE TABLE people (addr VARCHAR(40), name VARCHAR(40), room INTEGER, team VARCHAR(40));"
             "INSERT INTO people VALUES ('10.0.0.1', 'Ann <admin>', 12, 'Web');"
             "INSERT INTO people VALUES ('10.0.0.3', 'Cy', 3, 'Ops');"
             "CREATE TABLE guests AS SELECT * FROM people WHERE addr = '10.0.0.3';"});
        if (made.status != 0) GTEST_SKIP() << "no sqlite3 program: " << made.err;
        // A password the driver ignores: it must show nowhere.
        auto enc = qvtest::RunQuorvane(
            {"secret", "enc", qvtest::SqliteConnection(dir / "people.db") + ";PWD=Hidden-Pass"}, env);
        ASSERT_EQ(enc.status, 0) << enc.err;
        // Keeps the first output line without its newline, so that it fits as one value in the
        // profile.
        dsn = enc.out.substr(0, enc.out.find('\n'));
        fs::create_directories(dir / "app/qvm_log/datfiles");
        fs::create_directories(dir / "data");
    }
    void WriteProfile(int showOnly, const std::string& table = "people") {
        // Column numbers 2 and 3 are the places of name and room in the people table, counted from
        // 1. The sequences 0 and 1 put the name before the room, as in "Cy<BR>3". The team column
        // is not listed and so does not show in the answers.
        qvtest::WriteFile(dir / "app/qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nServerName=shop\r\nLogFilePath=" +
                              qvtest::FixturePath("analyze/shop.log") +
                              "\r\n[JoinwellIP]\r\nJoinwellEnabled=1\r\nJoinwellDSN=" + dsn +
                              "\r\nJoinwellTable=" + table + "\r\nJoinwellKeyColumn=addr\r\nJoinwellReportTitle=Staff\r\n"
                              "JoinwellShowOnlyJoinwell=" + std::to_string(showOnly) +
                              "\r\nJoinwellDataType1=12\r\nJoinwellDataColumn1=name\r\nJoinwellColumnNumber1=2\r\n"
                              "JoinwellReportSequence1=0\r\nJoinwellDataType2=4\r\nJoinwellDataColumn2=room\r\n"
                              "JoinwellColumnNumber2=3\r\nJoinwellReportSequence2=1\r\n");
    }
    // Asks for one token of one row over the two days of the log. The password check sits here so
    // that a test asking through it also checks both output streams for a leak.
    qvtest::ProgramResult Ask(const std::string& word, const std::string& index) {
        auto r = qvtest::RunQuorvane({"token", "--app", dir / "app", "--data", dir / "data", "00000001", word,
                                      "--from", "2024-03-01", "--to", "2024-03-02 23:59:59", "--index", index},
                                     env);
        EXPECT_EQ(r.out.find("Hidden-Pass"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Hidden-Pass"), std::string::npos) << r.err;
        return r;
    }
    // Gives the text between "answer: " (8 characters) and the end of the first line: "answer:
    // Staff" gives "Staff". Output that starts otherwise comes back whole behind "(none) ", so a
    // failed comparison shows what the program said.
    static std::string Answer(const qvtest::ProgramResult& r) {
        size_t end = r.out.find('\n');
        return r.out.rfind("answer: ", 0) == 0 ? r.out.substr(8, end - 8) : "(none) " + r.out + r.err;
    }
    qvtest::TempDir dir;
    std::vector<std::string> env;
    std::string dsn;
};

// With show-only off, rows without a match stay in the table: row 1 has no entry in people and
// answers N/A. In row 0 the name is escaped, while the <BR> between the columns stays markup.
TEST_F(JoinwellToken, TheJoinedTextOfAClientAddress) {
    WriteProfile(0);
    struct Case {
        const char* word;
        const char* index;
        const char* answer;
    } cases[] = {
        {"TopUsersDesc", "0", "10.0.0.1"},
        {"TopUsersJoinwellData", "0", "Ann &lt;admin&gt;<BR>12"},
        {"TopUsersJoinwellTitle", "0", "Staff"},
        {"TopUsersJoinwellData", "1", "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.index);
        auto r = Ask(c.word, c.index);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Answer(r), c.answer);
    }
}

// Only joined rows: the first row with joined text answers first (the
// guests table knows 10.0.0.3 only, which is not the first address by
// hits).
TEST_F(JoinwellToken, ShowOnlyAnswersTheRowsWithJoinedText) {
    WriteProfile(1, "guests");
    auto r = Ask("TopUsersDesc", "0");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Answer(r), "10.0.0.3");
    EXPECT_EQ(Answer(Ask("TopUsersJoinwellData", "0")), "Cy<BR>3");
}

// The standard report of a profile with the join shows the clients with
// their joined text (escaped once), and no row past the table's end.
TEST_F(JoinwellToken, TheReportPageShowsTheJoinedClients) {
    WriteProfile(0);
    auto r = qvtest::RunQuorvane({"analyze", "--app", dir / "app", "--data", dir / "data", "00000001", "--from",
                                  "2024-03-01", "--to", "2024-03-02 23:59:59", "--out", dir / "report"},
                                 env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = qvtest::ReadFile(dir / "report/report.htm");
    size_t table = page.find("id=\"TopUsersJoinwell\"");
    // Must stop here when the table is missing, since substr throws on a start past the end.
    ASSERT_NE(table, std::string::npos) << "the joined clients' table";
    // Cut at the table's own end tag, so that the checks below cannot match text elsewhere on the
    // page.
    std::string rows = page.substr(table, page.find("</table>", table) - table);
    EXPECT_NE(rows.find("<th>Staff</th>"), std::string::npos) << rows;
    EXPECT_NE(rows.find("<td class=\"d\">10.0.0.1</td><td class=\"d\">Ann &lt;admin&gt;<BR>12</td>"),
              std::string::npos)
        << rows;
    // A second escaping would turn &lt; into &amp;lt;.
    EXPECT_EQ(rows.find("&amp;lt;"), std::string::npos) << "escaped once: " << rows;
    EXPECT_EQ(rows.find("<td class=\"d\"></td><td class=\"d\">N/A</td>"), std::string::npos)
        << "a row past the end: " << rows;
    // The closing quote belongs to the search: without it, the id TopUsersJoinwell would match
    // too.
    EXPECT_EQ(page.find("id=\"TopUsers\""), std::string::npos) << "the plain table gave way to the joined one";
}

}  // namespace
