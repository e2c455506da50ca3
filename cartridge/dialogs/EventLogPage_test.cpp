/*
 * Drives the event-log page and its filter dialog with simulated input and compares the rows,
 * settings and message boxes with literal expectations. The fixture writes a small journal to a
 * temporary directory and points an environment variable at it, so the listed sources do not
 * depend on the machine. The page tests first set up the profile, then show the page, so that its
 * rows come from those settings; saving comes before validation. The filter dialog is modal, so
 * its steps are queued in a script before the button that opens it is pressed. The last test
 * leaves the fixture aside and reads the machine's own journal.
 */
#include "cartridge/dialogs/EventLogPage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "cartridge/dialogs/AdvancedEventFiltersDialog.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ini/IniDocument.h"
#include "platform/services/EventJournal.h"
#include "platform/services/SystemJournal.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// A journal whose sources are: Application "myapp"; System "cron",
// "kernel" and "sshd"; Security "sshd" (a source in two logs).
constexpr const char* kJournal =
    "{\"__REALTIME_TIMESTAMP\":\"1000000\",\"SYSLOG_IDENTIFIER\":\"sshd\",\"SYSLOG_FACILITY\":\"4\",\"PRIORITY\":\"6\","
    "\"MESSAGE\":\"Accepted publickey\"}\n"
    "{\"__REALTIME_TIMESTAMP\":\"2000000\",\"SYSLOG_IDENTIFIER\":\"cron\",\"SYSLOG_FACILITY\":\"9\",\"MESSAGE\":\"job\"}\n"
    "{\"__REALTIME_TIMESTAMP\":\"3000000\",\"SYSLOG_IDENTIFIER\":\"myapp\",\"SYSLOG_FACILITY\":\"1\",\"MESSAGE\":\"hi\"}\n"
    "{\"__REALTIME_TIMESTAMP\":\"4000000\",\"SYSLOG_IDENTIFIER\":\"kernel\",\"SYSLOG_FACILITY\":\"0\",\"MESSAGE\":\"k\"}\n"
    "{\"__REALTIME_TIMESTAMP\":\"5000000\",\"SYSLOG_IDENTIFIER\":\"sshd\",\"SYSLOG_FACILITY\":\"3\",\"MESSAGE\":\"up\"}\n"
    "{\"__REALTIME_TIMESTAMP\":\"6000000\",\"SYSLOG_IDENTIFIER\":\"cron\",\"SYSLOG_FACILITY\":\"9\",\"MESSAGE\":\"again\"}\n"
    "{\"__REALTIME_TIMESTAMP\":\"7000000\",\"MESSAGE\":\"no identifier\"}\n";

// One list row reduced to what the tests compare. Equality covers all three fields, so a source
// with the right name but the item data of another log counts as a mismatch.
struct Row {
    std::string text;
    intptr_t data;
    bool checked;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row. A
// checked System row "cron" prints as cron/2/x in a failure message, an unchecked one as cron/2/-.
void PrintTo(const Row& row, std::ostream* out) { *out << row.text << "/" << row.data << (row.checked ? "/x" : "/-"); }

class EventLogPageTest : public qvmtest::DetailPageTest {
protected:
    // The journal and the variable must be in place before a test shows the page, because the
    // source rows are filled from them at that moment.
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kNtEvent);
        qvtest::WriteFile(dir / "journal.json", kJournal);
        ::setenv("QUORVANE_JOURNAL_FILE", (dir / "journal.json").c_str(), 1);
    }
    // The variable belongs to the whole process, so leaving it set would pass this test's journal
    // path on to later tests. Unsetting it also undoes the other path that the unreadable-journal
    // test puts there.
    void TearDown() override {
        ::unsetenv("QUORVANE_JOURNAL_FILE");
        DetailPageTest::TearDown();
    }
    // Row state 2 means checked; every other state is reported as unchecked. The id must name a
    // list view of the page, since the result is used directly.
    std::vector<Row> Rows(Dialog& page, int id) {
        std::vector<Row> rows;
        for (const auto& row : page.listView(id)->rows()) rows.push_back({row.cells[0], row.data, row.state == 2});
        return rows;
    }
    // A click on a row's check (by text or index).
    void Click(Dialog& page, int id, const std::string& row) {
        // Two rows may share a text, as "sshd" does under System and Security, so the tests click
        // only rows whose text is unique.
        EXPECT_EQ(ui.Apply(page.id(), Input{id, "check", row}), "");
    }
    // GoogleTest builds a new fixture object for each test, so each one gets its own directory.
    qvtest::TempDir dir;
};

// The seven journal entries give five sources: the second "cron" entry adds no row, the entry
// without an identifier is left out, and "sshd", logged with facilities 4 and 3, gets one row for
// each of its two logs.
TEST_F(EventLogPageTest, ANewProfileShowsEveryTypeAndEverySourceChecked) {
    auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
    EXPECT_EQ(page->Text(kSystemNameText), "Local System");
    EXPECT_EQ(Rows(*page, kEventTypeList), (std::vector<Row>{{"Error", 1, true},
                                                             {"Warning", 2, true},
                                                             {"Information", 4, true},
                                                             {"Audit Success", 8, true},
                                                             {"Audit Failure", 16, true}}));
    EXPECT_EQ(Rows(*page, kEventSourceList), (std::vector<Row>{{" All Sources", 4, true},
                                                               {"cron", 2, true},
                                                               {"kernel", 2, true},
                                                               {"myapp", 1, true},
                                                               {"sshd", 2, true},
                                                               {"sshd", 3, true}}));
    // This page offers the poll interval alone, so the edit for the fail time must not exist.
    EXPECT_EQ(page->control(kFailTimeEdit), nullptr);
    // Unchecking " All Sources" unchecks every source; Next is refused.
    Click(*page, kEventSourceList, " All Sources");
    for (const Row& row : Rows(*page, kEventSourceList)) EXPECT_FALSE(row.checked) << row.text;
    SaveEventLogPage(*page, profile);
    EXPECT_EQ(Settings().GetHostName(), "NT EventLog");
    // Only the source list was clicked, so all five types are still checked: 1 + 2 + 4 + 8 + 16 =
    // 31.
    EXPECT_EQ(Settings().GetPort(), 31);
    EXPECT_FALSE(ValidateEventLogPage(*page, profile));
    EXPECT_EQ(TakeBox(), "Invalid Service Selection: Select at least one Event Source");
    // The focus goes to the type list even though the message is about the sources.
    EXPECT_EQ(page->focus(), kEventTypeList);
    // The general validation of type pages must come to the same refusal as the page's own
    // validator.
    EXPECT_FALSE(ValidateTypePage(*page, profile, kWizardMode));
    EXPECT_EQ(TakeBox(), "Invalid Service Selection: Select at least one Event Source");
}

TEST_F(EventLogPageTest, AllSourcesChecksEveryRowAndAnUncheckedSourceUnchecksIt) {
    Settings().EventAllSources = false;
    Settings().EventAppList = {"myapp"};
    // An event-log profile keeps its type mask in the port setting; 1 | 4 = 5 checks Error and
    // Information.
    Settings().SetPort(1 | 4);
    auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
    EXPECT_EQ(Rows(*page, kEventSourceList), (std::vector<Row>{{" All Sources", 4, false},
                                                               {"cron", 2, false},
                                                               {"kernel", 2, false},
                                                               {"myapp", 1, true},
                                                               {"sshd", 2, false},
                                                               {"sshd", 3, false}}));
    EXPECT_EQ(GetCheckedEventTypes(*page), 5);
    Click(*page, kEventSourceList, " All Sources");
    for (const Row& row : Rows(*page, kEventSourceList)) EXPECT_TRUE(row.checked) << row.text;
    Click(*page, kEventSourceList, "kernel");
    // Row 0 is " All Sources". Unchecking the single source "kernel" must clear it, while the
    // other sources keep their checks.
    EXPECT_FALSE(Rows(*page, kEventSourceList)[0].checked);
    // Selecting a row (no click on its check) changes no check.
    EXPECT_EQ(ui.Apply(page->id(), Input{kEventSourceList, "select", "cron"}), "");
    // Row 1 is "cron", still checked from the click on " All Sources".
    EXPECT_TRUE(Rows(*page, kEventSourceList)[1].checked);
    SaveEventLogPage(*page, profile);
    EXPECT_FALSE(Settings().EventAllSources);
    EXPECT_EQ(Settings().EventAppList, (TextList{"myapp"}));
    // "kernel" is missing because it was unchecked. The two "sshd" rows go to different lists,
    // since the item data (2 or 3) and not the text decides the log.
    EXPECT_EQ(Settings().EventSysList, (TextList{"cron", "sshd"}));
    EXPECT_EQ(Settings().EventSecList, (TextList{"sshd"}));
    EXPECT_TRUE(ValidateEventLogPage(*page, profile));

    // No type checked.
    for (const char* type : {"Error", "Information"}) Click(*page, kEventTypeList, type);
    SaveEventLogPage(*page, profile);
    // Clicking the two checked types clears them, so 5 becomes 0. The sources still pass, which
    // lets the validator get as far as its type check.
    EXPECT_EQ(Settings().GetPort(), 0);
    EXPECT_FALSE(ValidateEventLogPage(*page, profile));
    EXPECT_EQ(TakeBox(), "Invalid Service Selection: Select at least one Event Type");
    EXPECT_EQ(page->focus(), kEventTypeList);
}

TEST_F(EventLogPageTest, AStoredSourceNotFoundStaysCheckedAndIsSavedUnchanged) {
    Settings().EventAllSources = false;
    // "cron" is a System source: under Application it is not found.
    Settings().EventAppList = {"ghost", "cron"};
    Settings().EventSecList = {"sshd"};
    auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
    const std::vector<Row> rows = Rows(*page, kEventSourceList);
    // The flag is added to the log's number, 1 | 0x100 = 257, so the row still tells which list it
    // must be saved to.
    EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"ghost (not found)", 1 | kNotFoundFlag, true}), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"cron (not found)", 1 | kNotFoundFlag, true}), rows.end());
    // The listed System source "cron" is a separate row and stays unchecked, because the System
    // list of the profile is empty.
    EXPECT_NE(std::find(rows.begin(), rows.end(), Row{"cron", 2, false}), rows.end());
    SaveEventLogPage(*page, profile);
    // The names come back without the mark and in sorted order, although they were stored as
    // "ghost", "cron".
    EXPECT_EQ(Settings().EventAppList, (TextList{"cron", "ghost"}));
    EXPECT_EQ(Settings().EventSecList, (TextList{"sshd"}));
    EXPECT_TRUE(Settings().EventSysList.empty());
}

TEST_F(EventLogPageTest, AnotherSystemOrAnUnreadableJournalListsOnlyAllSources) {
    struct Case {
        // A null journal leaves the fixture's readable one in place, so the first case shows that
        // the name of another system alone empties the list. The second case names this machine
        // and fails on the journal instead.
        const char* system;
        const char* journal;
    } cases[] = {{"\\\\ELSEWHERE", nullptr}, {"", "/nonexistent/journal.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        if (c.journal) ::setenv("QUORVANE_JOURNAL_FILE", c.journal, 1);
        Settings().EventHostName = c.system;
        auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
        EXPECT_EQ(Rows(*page, kEventSourceList), (std::vector<Row>{{" All Sources", 4, true}}));
        // The page is destroyed so that the next case fills a fresh one from its own settings.
        page->Destroy();
    }
}

TEST_F(EventLogPageTest, ThePopUpCommandsApplyToEveryRowOfTheirList) {
    Settings().SetPort(1);
    auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
    ApplyListCommand(*page, kEventTypeList, kInvertAllCommand);
    // Inverting a mask of 1 leaves the other four types: 2 + 4 + 8 + 16 = 30.
    EXPECT_EQ(GetCheckedEventTypes(*page), 30);
    ApplyListCommand(*page, kEventTypeList, kSelectAllCommand);
    EXPECT_EQ(GetCheckedEventTypes(*page), 31);
    ApplyListCommand(*page, kEventSourceList, kSelectNoneCommand);
    for (const Row& row : Rows(*page, kEventSourceList)) EXPECT_FALSE(row.checked) << row.text;
}

TEST_F(EventLogPageTest, ConfirmingTheFiltersOfAProfileWithoutOneCreatesADisabledFilter) {
    ASSERT_EQ(Settings().EventFilter, nullptr);
    auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
    // Press returns only after the modal dialog has ended, so the checks and the OK are queued
    // first. While they run, the top window is the filter dialog.
    script.AddCall([&](Ui& u) {
        auto* d = dynamic_cast<Dialog*>(u.Find(u.Top()));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Check(kFilterEnableCheck), 0);
        EXPECT_EQ(d->Text(kFilterJoinList), " ");
        EXPECT_EQ(d->Text(kFilterTest1List), "contains");
        EXPECT_EQ(d->Text(kFilterField1List), "Description");
        for (int id : {kFilterField1List, kFilterTest1List, kFilterText1, kFilterJoinList, kFilterText2})
            EXPECT_FALSE(d->control(id)->enabled) << id;
    });
    script.AddInput(0, "press", "OK");
    ASSERT_TRUE(page->Press(kAdvancedFiltersButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    // OK creates the filter even though its enable check is off. The stored values are those of
    // the rows shown: 1 for the blank join, 1 for "contains", 2 for "Description".
    ASSERT_NE(Settings().EventFilter, nullptr);
    EXPECT_EQ(Settings().EventFilter->Enabled, 0);
    EXPECT_EQ(Settings().EventFilter->BoolOp, 1);
    EXPECT_EQ(Settings().EventFilter->StrOp1, 1);
    EXPECT_EQ(Settings().EventFilter->DataField1, 2);
    qv::ini::Document doc;
    ASSERT_TRUE(Settings().Write(doc));
    // The profile's own section records that a filter exists, and the filter's section records
    // that it is disabled, so the two values differ.
    EXPECT_EQ(doc.Get("Monitor", "EventFilter").value_or(""), "1");
    EXPECT_EQ(doc.Get("EVL_Monitor", "Enabled").value_or(""), "0");
}

TEST_F(EventLogPageTest, TheFiltersShowTheStoredFilterAndEnableTheSecondConditionByTheJoin) {
    Settings().EventFilter = std::make_unique<EventLogFilter>();
    // This reference is read again after each run of the dialog, so the dialog must change the
    // filter in place; replacing the object would leave the reference dangling.
    EventLogFilter& filter = *Settings().EventFilter;
    filter.Enabled = 1;
    filter.BoolOp = 8;
    filter.StrOp1 = 16;
    filter.DataField1 = 1;
    filter.Param1 = "disk";
    filter.StrOp2 = 99;  // no such test: no row selected
    filter.DataField2 = 0;
    filter.Param2 = "ok";
    auto page = Show(kEventLogPageDialog, EventLogPageDlgProc);
    script.AddCall([&](Ui& u) {
        auto* d = dynamic_cast<Dialog*>(u.Find(u.Top()));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Check(kFilterEnableCheck), 1);
        EXPECT_EQ(d->Text(kFilterJoinList), "unless");
        EXPECT_EQ(d->Text(kFilterTest1List), "starts with");
        EXPECT_EQ(d->Text(kFilterField1List), "Category");
        EXPECT_EQ(d->itemList(kFilterTest2List)->selected(), -1);
        EXPECT_EQ(d->Text(kFilterField2List), "Description");
        EXPECT_EQ(d->Text(kFilterText1), "disk");
        EXPECT_TRUE(d->control(kFilterText2)->enabled);
    });
    // The blank join leaves a single condition, so the second text is disabled while the first
    // stays open to input.
    script.AddInput(kFilterJoinList, "select", " ");
    script.AddCall([&](Ui& u) {
        auto* d = dynamic_cast<Dialog*>(u.Find(u.Top()));
        EXPECT_FALSE(d->control(kFilterText2)->enabled);
        EXPECT_TRUE(d->control(kFilterText1)->enabled);
    });
    script.AddInput(kFilterText1, "set", "raid");
    script.AddInput(0, "press", "Cancel");
    ASSERT_TRUE(page->Press(kAdvancedFiltersButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    // Cancel drops both the blank join and the text "raid" entered before it.
    EXPECT_EQ(filter.BoolOp, 8);
    EXPECT_EQ(filter.Param1, "disk");

    script.AddInput(kFilterJoinList, "select", "or");
    script.AddInput(kFilterTest2List, "select", "ends with");
    script.AddInput(kFilterText2, "set", "done");
    // The check is cleared last, since the condition controls are disabled without it. The values
    // chosen before must still be saved.
    script.AddInput(kFilterEnableCheck, "check", "0");
    script.AddInput(0, "press", "OK");
    ASSERT_TRUE(page->Press(kAdvancedFiltersButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(filter.Enabled, 0);
    EXPECT_EQ(filter.BoolOp, 4);
    EXPECT_EQ(filter.StrOp2, 32);
    // The stored 0 was shown as "Description", so confirming writes that row's value, 2, although
    // the list was not touched.
    EXPECT_EQ(filter.DataField2, 2);
    EXPECT_EQ(filter.Param2, "done");
}

TEST(EventSourcesOfTheRealJournal, AreListedWhereJournaldRuns) {
    struct stat st {};
    // Without journald's socket there is no real journal to read, so the test is skipped and does
    // not fail.
    if (::stat("/run/systemd/journal/socket", &st) != 0) GTEST_SKIP() << "journald does not run on this machine";
    ::unsetenv("QUORVANE_JOURNAL_FILE");
    std::string error;
    auto journal = qv::services::OpenEventJournal(&error);
    // A fatal check, because the journal is dereferenced just below.
    ASSERT_TRUE(journal) << error;
    std::set<std::string> sources[3];
    EXPECT_TRUE(qv::services::CollectEventSources(*journal, sources, 100000));
    // The content differs from machine to machine, so only the rule that no source has an empty
    // name is checked.
    for (const auto& log : sources)
        for (const std::string& source : log) EXPECT_FALSE(source.empty());
}

}  // namespace
