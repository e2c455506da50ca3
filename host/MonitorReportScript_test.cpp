/*
 * Drives the report script through its public entry point, with three plain functions playing the
 * cartridge. Each test writes a control file and usually a template into a fresh folder, calls Run
 * and then checks the answer, the page on disk and what FakeCartridge recorded. The context
 * pointer carries the FakeCartridge through the script, so the callbacks need no globals. The last
 * test calls ParseReportLanguage directly.
 */
#include "host/MonitorReportScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// The cartridge's side as the script sees it: rows of values, and what the
// script told it.
struct FakeCartridge {
    std::vector<std::map<std::string, std::string>> rows;  // token -> value per row
    std::vector<std::string> statuses;
    std::vector<std::string> files;
    int stopAfter = -1;  // TakeStatus answers 0 from this call on
    int statusCalls = 0;
    // Holds the text behind the pointer Value returns, so that pointer is good only until the next
    // call.
    std::string answer;
};

const char* Value(void* context, const char* token, int32_t row, int32_t, const char*, char* status) {
    auto* c = static_cast<FakeCartridge*>(context);
    std::strcpy(status, "TOKEN RETREIVED SUCCESSFULLY");
    c->answer.clear();
    // A status other than the retrieval error: the cell stays empty, but the row is kept and the
    // rows go on.
    if (std::string(token) == "Unknown_Token") {
        std::strcpy(status, "BAD");
        return "";
    }
    // The script recognises the end of the rows by this exact text.
    if (row < 0 || row >= static_cast<int32_t>(c->rows.size())) {
        std::strcpy(status, "TOKEN RETRIEVAL ERROR");
        return "";
    }
    auto it = c->rows[row].find(token);
    // A row without the token still answers successfully, with an empty text.
    if (it != c->rows[row].end()) c->answer = it->second;
    return c->answer.c_str();
}

int Status(void* context, int32_t, int32_t, const char* text, int32_t stop) {
    auto* c = static_cast<FakeCartridge*>(context);
    c->statuses.push_back(std::string(stop ? "stop: " : "") + text);
    if (stop) return 0;
    // With stopAfter 1 the first call makes the count 1 and answers 1; the second makes it 2 and
    // answers 0. At -1 no call is refused. Messages with stop set return earlier and are not
    // counted.
    return c->stopAfter >= 0 && ++c->statusCalls > c->stopAfter ? 0 : 1;
}

int Files(void* context, int32_t action, const char* file) {
    static_cast<FakeCartridge*>(context)->files.push_back(std::to_string(action) + " " + file);
    return 1;
}

// Control and Template prepare the input and must come before Run, except where their absence is
// the point of the test.
class MonitorScript : public ::testing::Test {
protected:
    void Control(const std::string& objects) {
        qvtest::WriteFile(dir_ / "ALERT.WCT", "[General]\r\nSaveReportAs=" + dir_ / "out/page.htm" +
                                                  "\r\nReportStyle=\r\nReportLanguage=" + dir_ / "template/ENGLISH.rpl" +
                                                  "\r\nTemplateFile=" + dir_ / "template/T.VAR" +
                                                  "\r\nReportFormat=HTML\r\n[Content]\r\n" + objects);
    }
    void Template(const std::string& text) { qvtest::WriteFile(dir_ / "template/T.VAR", text); }
    int Run() {
        // The first four arguments are fillers, as the script leaves those parameters unused.
        return quorvane::RunMonitorReportScript("s", "f", "i", "c", (dir_ / "ALERT.WCT").c_str(), &cartridge_,
                                                reinterpret_cast<void*>(&Value), reinterpret_cast<void*>(&Status),
                                                reinterpret_cast<void*>(&Files));
    }
    std::string Page() { return qvtest::ReadFile(dir_ / "out/page.htm"); }

    void SetUp() override {
        ::mkdir((dir_ / "template").c_str(), 0755);
        ::mkdir((dir_ / "out").c_str(), 0755);
        // Found in any case: the language file on disk is ENGLISH.RPL.
        qvtest::WriteFile(dir_ / "template/ENGLISH.RPL", "English\r\n<Head>{Devices}\r\n<Col.Name>{Name <b>}\r\n");
        // The names contain characters that HTML escaping has to change.
        cartridge_.rows = {{{"Var_Alert_Profile_Name", "web <script>"}, {"Var_Alert_Status", "UP"}},
                           {{"Var_Alert_Profile_Name", "db & co"}, {"Var_Alert_Status", "DOWN"}}};
    }

    qvtest::TempDir dir_;
    FakeCartridge cartridge_;
};

// Neither object is a table, so their rows end at the first missing record.
const char* kSummaryObjects =
    "ReportObjects=2\r\nTableOfContents=0\r\n[Object1]\r\nName=Chapter\r\nType=SIMPLE\r\nDesc=SHORT\r\n"
    "[Object2]\r\nName=Section\r\nType =SIMPLE\r\n";

TEST_F(MonitorScript, RowsGoOnUntilTheCartridgeHasNoRecordAndEveryAnswerIsEscaped) {
    Control(kSummaryObjects);
    // Rows 0 and 1 have records and row 2 answers the retrieval error, which ends the block.
    // Unlisted is not in the control file, so its text must not appear.
    Template("<h1>LANG_STR<Head></h1>\r\n%%%BeginObject[Section]%%%<th>LANG_STR<Col.Name></th>\r\n"
             "%%%BeginRows%%%<tr><td>%%%Row%%%</td><td>%%Var_Alert_Profile_Name[~]%%</td><td>%%Unknown_Token[~]%%"
             "</td><td>%%Var_Alert_Status[~]%%</td></tr>\r\n%%%EndRows%%%%%%EndObject%%%"
             "%%%BeginObject[Unlisted]%%%never%%%EndObject%%%100%% done %%not a token%%\r\n");
    ASSERT_EQ(Run(), 0) << ::testing::PrintToString(cartridge_.statuses);
    // The "<b>" from the language file passes unchanged while "<script>" from a token is escaped:
    // only token answers go through EscapeHtml.
    EXPECT_EQ(Page(),
              "<h1>Devices</h1>\r\n<th>Name <b></th>\r\n"
              "<tr><td>1</td><td>web &lt;script&gt;</td><td></td><td>UP</td></tr>\r\n"
              "<tr><td>2</td><td>db &amp; co</td><td></td><td>DOWN</td></tr>\r\n"
              "100%% done %%not a token%%\r\n");
    EXPECT_EQ(cartridge_.files, std::vector<std::string>{"1 " + dir_ / "out/page.htm"});
}

TEST_F(MonitorScript, ATableWritesItsElementsAndSubRowsWithAValue) {
    Control("ReportObjects=1\r\n[Object1]\r\nName=Table\r\nType=TABLE\r\nNested=2\r\nTableElements1=3\r\n"
            "TableElements2=3\r\n");
    cartridge_.rows[0]["Action"] = "restart";
    cartridge_.rows[1]["Action"] = "reboot";
    // Three elements are asked for but two records exist. In each row sub-row 0 finds "restart",
    // sub-row 1 "reboot", and sub-row 2 meets the retrieval error; "[^]" repeats the status of the
    // row around it.
    Template("%%%BeginObject[Table]%%%%%%BeginRows%%%[%%Var_Alert_Status[~]%%]"
             "%%%BeginSubRows%%%(%%Var_Alert_Status[^]%%:%%Action[~]%%)%%%EndSubRows%%%%%%EndRows%%%%%%EndObject%%%");
    ASSERT_EQ(Run(), 0);
    // Row 2 has no record (a table's last element): left out. Sub-row 2 of
    // each row answers nothing: left out.
    EXPECT_EQ(Page(), "[UP](UP:restart)(UP:reboot)[DOWN](DOWN:restart)(DOWN:reboot)");
}

TEST_F(MonitorScript, AMissingOrDamagedTemplateIsATemplateProblem) {
    Control(kSummaryObjects);
    qvtest::WriteFile(dir_ / "out/page.htm", "last good page");
    // No template has been written yet, so this run fails on reading it.
    EXPECT_EQ(Run(), 1);
    ASSERT_FALSE(cartridge_.statuses.empty());
    EXPECT_EQ(cartridge_.statuses.back().rfind("stop: The report template " + dir_ / "template/T.VAR", 0), 0u);
    // In turn: an object left open, rows outside an object, and an end of rows that does not match
    // the open object.
    for (const char* broken : {"%%%BeginObject[Section]%%%open", "%%%BeginRows%%%x%%%EndRows%%%",
                               "%%%BeginObject[A]%%%%%%EndRows%%%%%%EndObject%%%"}) {
        SCOPED_TRACE(broken);
        Template(broken);
        EXPECT_EQ(Run(), 1);
    }
    // A sound template again, so the missing language file is the sole cause of the next failure.
    Template("x");
    ::unlink((dir_ / "template/ENGLISH.RPL").c_str());
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Page(), "last good page");
}

TEST_F(MonitorScript, AMissingControlFileIsAnotherError) {
    EXPECT_EQ(Run(), 3);
    // Now the file can be read but names no page. The call after it passes a null value callback,
    // which is refused before the file is opened.
    qvtest::WriteFile(dir_ / "ALERT.WCT", "[General]\r\n");
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(quorvane::RunMonitorReportScript("s", "f", "i", "c", (dir_ / "ALERT.WCT").c_str(), &cartridge_, nullptr,
                                               reinterpret_cast<void*>(&Status), reinterpret_cast<void*>(&Files)),
              3);
}

TEST_F(MonitorScript, StoppedThroughTakeStatusLeavesTheLastGoodPage) {
    Control(kSummaryObjects);
    Template("%%%BeginObject[Chapter]%%%a%%%EndObject%%%%%%BeginObject[Section]%%%b%%%EndObject%%%");
    qvtest::WriteFile(dir_ / "out/page.htm", "last good page");
    // The report after Chapter is answered with 1 and the one after Section with 0. Both objects
    // are rendered by then, yet the page must not be written.
    cartridge_.stopAfter = 1;
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Page(), "last good page");
    EXPECT_TRUE(cartridge_.files.empty());
}

TEST_F(MonitorScript, APageThatCannotBeWrittenIsAnotherErrorAndLeavesNothingBehind) {
    Control(kSummaryObjects);
    Template("page");
    ::rmdir((dir_ / "out").c_str());
    // A plain file takes the folder's name, so no page or temporary file can be created beneath
    // it.
    qvtest::WriteFile(dir_ / "out", "a file where the folder should be");
    EXPECT_EQ(Run(), 3);
    EXPECT_TRUE(cartridge_.files.empty());
}

TEST(ReportLanguage, EntriesAreTagsWithTheirTextBetweenBraces) {
    // "<not a tag>" is refused for its spaces, the blank before "{two" is skipped, and "<E>" has
    // no closing brace, so it gives no entry.
    auto entries = quorvane::ParseReportLanguage(
        "Header <not a tag> text\r\n<A>{one}\r\n<B.c> {two\r\nlines} <C>{}\r\n<D>{x < y > z}<E>{ends");
    EXPECT_EQ(entries["<A>"], "one");
    EXPECT_EQ(entries["<B.c>"], "two\r\nlines");
    EXPECT_EQ(entries["<C>"], "");
    EXPECT_EQ(entries["<D>"], "x < y > z");
    // Uses count, because the index operator would insert the missing key.
    EXPECT_EQ(entries.count("<E>"), 0u);
    EXPECT_EQ(entries.count("<not a tag>"), 0u);
}

}  // namespace
