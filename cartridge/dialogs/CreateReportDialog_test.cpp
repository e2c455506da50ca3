/*
 * Drives the Create Report dialog with scripted input and checks the controls, the filled report,
 * the cartridge INI and the ".AMR" files. A test writes the files it needs, queues its clicks,
 * entries and checks, and then calls Run, which opens the dialog and plays the queue; nothing
 * queued happens before that. Checks on the open dialog therefore sit in OnDialog steps, while
 * checks on the outcome follow Run. The last shown tab is kept for the whole process, so tests
 * that depend on a page select its tab themselves.
 */
#include "cartridge/dialogs/CreateReportDialog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/MemorizedReportDescDialog.h"
#include "cartridge/dialogs/ReportDialogsTestSupport.h"
#include "cartridge/dialogs/ReportLists.h"
#include "cartridge/dialogs/ReportPages.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Builds the text of a memorized report file. The numbers are written as given, so a test can
// store values out of range. The style is only the beginning of "Printer Friendly" and the title
// is empty, which makes loading match by prefix and fall back to the description.
std::string Amr(const char* description, int type, int range, int urlType, const char* destination = "") {
    return std::string("[General]\r\nDescription=") + description + "\r\n[SaveAs]\r\nSaveReportAs=" + destination +
           "\r\nURLType=" + std::to_string(urlType) + "\r\n[Style]\r\nReportStyle=Printer\r\nReportLanguage=french\r\n"
           "[Content]\r\nReportTitle=\r\nReportType=" + std::to_string(type) + "\r\nTimeRange=" + std::to_string(range) +
           "\r\n";
}

// Gives each test its own dialog host, script and report record, with two report languages and two
// styles to choose from.
class CreateReportTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        ::mkdir((suite_ / "qvm_alrt/template").c_str(), 0755);
        // Together with "(Default)" these two templates fill the language list, which puts french
        // on row 2.
        qvtest::WriteFile(suite_ / "qvm_alrt/template/ENGLISH.RPL", "");
        qvtest::WriteFile(suite_ / "qvm_alrt/template/french.rpl", "");
        // "Default" becomes row 0 of the style list and "Printer Friendly" row 1.
        qvtest::WriteFile(suite_ / "style.ini", "[Quorvane Styles]\r\nStyle 1=Default\r\nStyle 2=Printer Friendly\r\n");
        Attach();
        ui.SetPresenter(&script);
        std::memset(&report, 0, sizeof report);
    }
    // Opens the dialog and returns its result once the queued steps have closed it. A script that
    // did not play to its end fails the test, so a step that was not reached cannot go unnoticed.
    // The record is a member, which lets tests look at it after the local request is gone.
    int Run(bool okMode = false, bool noDestination = false) {
        ReportRequest request{nullptr, &report, okMode, noDestination};
        const int result = RunCreateReport(&host, &request);
        EXPECT_TRUE(script.Finished()) << script.error();
        return result;
    }
    // A step that runs f on the Create Report dialog (the newest window).
    void OnDialog(std::function<void(Dialog&)> f) {
        // f runs later, inside Run, so anything it captures by reference has to live until Run
        // returns. The newest window may also be the description dialog, which some tests inspect
        // this way.
        script.AddCall([f](Ui& u) { f(*dynamic_cast<Dialog*>(u.Find(u.Top()))); });
    }
    void Click(int id) { script.AddInput(id, "click"); }
    // "#" followed by a number selects a row by its index instead of its text.
    void Tab(int index) { script.AddInput(kReportTabs, "select", "#" + std::to_string(index)); }

    // The order of these members matters: ui is built on loop and host on ui, so each must be
    // declared after the one it uses.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    qvmtest::AnswerScript script;
    Window host{ui};
    MemorizedReport report;
};

TEST_F(CreateReportTest, AStoredReportOutOfRangeOpensWithTheDefaults) {
    qvtest::WriteFile(Dat("ALERT0.AMR"), Amr("Odd", 7, 9, 2, "ftp://host/r.htm"));
    std::string seen;
    OnDialog([&](Dialog& d) {
        EXPECT_EQ(d.itemList(kMemorizedList)->items()[0].text, "Odd");
        EXPECT_EQ(d.Check(kShortReport), 1);
        EXPECT_EQ(d.itemList(kTimeRangeList)->selected(), 0);
        EXPECT_TRUE(d.control(kTimeRangeList)->enabled);
        // The language and the style are chosen by their beginnings.
        EXPECT_EQ(d.itemList(kLanguageList)->selected(), 2);
        EXPECT_EQ(d.itemList(kStyleList)->selected(), 1);
        // An empty title is taken from the description.
        EXPECT_EQ(d.Text(kReportTitle), "Odd");
        // The type list follows the destination, not the stored type.
        EXPECT_EQ(d.itemList(kDestinationType)->selected(), 1);
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
}

TEST_F(CreateReportTest, TheSummaryOfAllDevicesGreysTheRangeAndStillStoresIt) {
    Tab(0);
    // The range has to be chosen before the summary report is clicked, because that click disables
    // the list.
    script.AddInput(kTimeRangeList, "select", "Last 50 log entries");
    Click(kSummaryReport);
    OnDialog([](Dialog& d) { EXPECT_FALSE(d.control(kTimeRangeList)->enabled); });
    Tab(2);
    script.AddInput(kDestinationField, "set", "weekly.htm");
    Click(kMemorizeButton);
    script.AddInput(kMemorizedDescription, "type", "Weekly");
    script.Press("OK");
    // Cancel ends the dialog with 0 but does not undo the memorizing, so the file can be read back
    // below.
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    MemorizedReport stored;
    ASSERT_EQ(MemorizedReport::Read(&stored, Dat("ALERT0.AMR").c_str()), 1);
    EXPECT_STREQ(stored.Description, "Weekly");
    EXPECT_EQ(stored.ReportType, 3);
    // The range is stored although its list was disabled when the report was memorized.
    EXPECT_EQ(stored.TimeRange, 5);
    EXPECT_EQ(std::string(stored.SaveReportAs), "file://" + suite_ / "reports/alert/weekly.htm");
    EXPECT_STREQ(stored.ReportTitle, "Alert Monitor Report");
    // Memorized as chosen: the default language stays "(Default)".
    EXPECT_STREQ(stored.ReportLanguage, "(Default)");
}

TEST_F(CreateReportTest, MemorizingUnderAnExistingDescriptionOverwritesItsFile) {
    qvtest::WriteFile(Dat("ALERT0.AMR"), Amr("Weekly", 1, 1, 0, "file:///tmp/a.htm"));
    qvtest::WriteFile(Dat("ALERT1.AMR"), Amr("Daily", 1, 1, 0, "file:///tmp/b.htm"));
    Tab(0);
    Click(kCompleteReport);
    Click(kMemorizeButton);
    // The first report is chosen when the dialog opens, so its description is the one suggested.
    OnDialog([](Dialog& d) { EXPECT_EQ(d.Text(kMemorizedDescription), "Weekly"); });
    // This differs from the stored description only in case, so ALERT0.AMR has to be reused.
    script.AddInput(kMemorizedDescription, "set", "WEEKLY");
    script.Press("OK");
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.itemList(kMemorizedList)->selected(), 0);
        EXPECT_EQ(d.itemList(kMemorizedList)->items()[0].text, "WEEKLY");
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    // With ALERT0 and ALERT1 taken, ALERT2.AMR would be the next new name; its absence shows that
    // no file was added.
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT2.AMR")));
    MemorizedReport stored;
    ASSERT_EQ(MemorizedReport::Read(&stored, Dat("ALERT0.AMR").c_str()), 1);
    EXPECT_STREQ(stored.Description, "WEEKLY");
    // The file was written with type 1 and now holds 2, the complete report clicked above, so its
    // content was replaced and not just its description.
    EXPECT_EQ(stored.ReportType, 2);
}

TEST_F(CreateReportTest, StartingANewRequestWritesNoFileAndRemembersItsDescription) {
    qvtest::WriteFile(Dat("ALERT0.AMR"), Amr("Weekly", 2, 5, 0, "file:///tmp/a.htm"));
    qv::ini::Write(Cartridge("qvm_alrt.ini"), "Language", "Report", "french");
    Click(kStartButton);
    EXPECT_EQ(Run(), 1);
    // The chosen (LastReport-less: first) report was started as it is.
    EXPECT_STREQ(report.Description, "Weekly");
    EXPECT_EQ(std::string(report.FileName), Dat("ALERT0.AMR"));
    EXPECT_STREQ(report.ReportLanguage, "french");
    EXPECT_EQ(qv::ini::Read(Cartridge("qvm_alrt.ini"), "Main", "LastReport"), "Weekly");

    // Without memorized reports: a new name that is not written.
    std::remove(Dat("ALERT0.AMR").c_str());
    // Clearing the record keeps values of the first run from satisfying the checks of the second.
    std::memset(&report, 0, sizeof report);
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.itemList(kMemorizedList)->items()[0].text, kNoMemorizedReports);
        EXPECT_FALSE(d.control(kDeleteButton)->enabled);
    });
    Click(kStartButton);
    EXPECT_EQ(Run(), 1);
    // The name is free again after the removal, so the request carries it, yet no file of that
    // name may appear.
    EXPECT_EQ(std::string(report.FileName), Dat("ALERT0.AMR"));
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT0.AMR")));
}

TEST_F(CreateReportTest, ARefusedFieldKeepsTheDialogOpenOnItsPage) {
    Tab(1);
    script.AddInput(kReportTitle, "set", "");
    // Going back to the first tab proves that the later switch to tab 1 comes from the refusal.
    Tab(0);
    Click(kStartButton);
    OnDialog([](Dialog& d) {
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(d.itemList(kReportTabs)->selected(), 1);
        EXPECT_EQ(d.focus(), kReportTitle);
        EXPECT_TRUE(d.control(kReportTitle)->visible);
        EXPECT_FALSE(d.control(kTimeRangeList)->visible);
    });
    script.AddInput(kReportTitle, "type", "Nightly");
    // With the title filled in, the same is tried with the destination, whose backslash makes the
    // URL invalid.
    Tab(2);
    script.AddInput(kDestinationType, "select", "ftp://");
    script.AddInput(kDestinationField, "type", "host\\r.htm");
    Tab(0);
    Click(kStartButton);
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.itemList(kReportTabs)->selected(), 2);
        EXPECT_EQ(d.focus(), kDestinationField);
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    // There is just one message: the empty title was refused by moving the focus to its field,
    // without a box.
    EXPECT_EQ(script.boxes, std::vector<std::string>{"Alert Cartridge: Invalid URL specified for the \"save as\" path."});
    // Neither start went through, so no last report may have been stored.
    EXPECT_FALSE(qv::ini::Read(Cartridge("qvm_alrt.ini"), "Main", "LastReport"));
}

TEST_F(CreateReportTest, TabMovesAlongTheShownPageAndWraps) {
    qvtest::WriteFile(Dat("ALERT0.AMR"), Amr("Weekly", 1, 1, 0, "file:///tmp/a.htm"));
    Tab(1);
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.tabOrder, (std::vector<int>{kReportTabs, kReportTitle, kLanguageList, kStyleList, kMemorizeButton,
                                                kDeleteButton}));
        // Delete is the last entry of the order, so one step forward wraps to the tab control, and
        // one step back (true) returns to Delete.
        d.SetFocus(kDeleteButton);
        EXPECT_TRUE(d.TabNavigate(false));
        EXPECT_EQ(d.focus(), kReportTabs);
        EXPECT_TRUE(d.TabNavigate(true));
        EXPECT_EQ(d.focus(), kDeleteButton);
        // Without memorized reports "&Delete..." is disabled: the window before it.
        d.Enable(kDeleteButton, false);
        d.SetFocus(kReportTabs);
        EXPECT_TRUE(d.TabNavigate(true));
        EXPECT_EQ(d.focus(), kMemorizeButton);
    });
    Tab(2);
    OnDialog([](Dialog& d) {
        // The mail address keeps its place in the order although it is hidden for a file
        // destination.
        EXPECT_EQ(d.tabOrder, (std::vector<int>{kReportTabs, kDestinationType, kDestinationField, kDestinationBrowse,
                                                kMailAddress, kMemorizeButton, kDeleteButton}));
        EXPECT_NE(d.DescribeJson().find("\"id\":11005,"), std::string::npos);
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    // The page shown last is shown first next time.
    EXPECT_EQ(LastReportTab(), 2);
}

TEST_F(CreateReportTest, DeleteAsksAndRemovesTheChosenReport) {
    qvtest::WriteFile(Dat("ALERT0.AMR"), Amr("Weekly", 1, 1, 0));
    qvtest::WriteFile(Dat("ALERT1.AMR"), Amr("Daily", 1, 1, 0));
    // The answers are used in turn: the first click on Delete is declined and the second
    // confirmed. The chosen row has to survive the "no" for the second click to remove "Daily".
    script.answers = {IDNO, IDYES};
    script.AddInput(kMemorizedList, "select", "Daily");
    Click(kDeleteButton);
    Click(kDeleteButton);
    OnDialog([](Dialog& d) {
        ASSERT_EQ(d.itemList(kMemorizedList)->size(), 1u);
        EXPECT_EQ(d.itemList(kMemorizedList)->items()[0].text, "Weekly");
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    // Both boxes are the confirmation; a failed removal would have added a third.
    EXPECT_EQ(script.boxes.size(), 2u);
    EXPECT_TRUE(qvtest::FileExists(Dat("ALERT0.AMR")));
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT1.AMR")));
}

TEST_F(CreateReportTest, TheChosenRowIsTheReportEvenWhenAnotherSharesItsDescription) {
    qvtest::WriteFile(Dat("ALERT0.AMR"), Amr("Weekly", 1, 1, 0));
    qvtest::WriteFile(Dat("ALERT1.AMR"), Amr("WEEKLY", 1, 1, 0));
    script.answers = {IDYES};
    std::string chosen, left;
    // The row is chosen by index, since a text differing only in case might not single one out.
    // The test does not assume which file comes second, but notes the text of the chosen row and
    // of the one left.
    script.AddInput(kMemorizedList, "select", "#1");
    OnDialog([&](Dialog& d) { chosen = d.itemList(kMemorizedList)->items()[1].text; });
    Click(kDeleteButton);
    OnDialog([&](Dialog& d) {
        ASSERT_EQ(d.itemList(kMemorizedList)->size(), 1u);
        left = d.itemList(kMemorizedList)->items()[0].text;
    });
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(chosen, left) << "the chosen row's report is the one removed";
    // If row 1 was "WEEKLY", ALERT1.AMR is the file removed and ALERT0.AMR has to remain; if it
    // was "Weekly", it is the other way round.
    EXPECT_EQ(qvtest::FileExists(Dat("ALERT0.AMR")), chosen == "WEEKLY");
    EXPECT_EQ(qvtest::FileExists(Dat("ALERT1.AMR")), chosen == "Weekly");
}

TEST_F(CreateReportTest, OkModeWithoutTheDestinationPageTakesAMemorizedReportAtOnce) {
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.Text(kStartButton), "OK");
        // Only the two shown pages have tabs; the save-as page has none.
        EXPECT_EQ(d.itemList(kReportTabs)->size(), 2u);
    });
    Click(kMemorizeButton);
    script.AddInput(kMemorizedDescription, "type", "Hourly");
    script.Press("OK");
    // Start is not clicked: in OK mode memorizing goes on to start the request, which closes the
    // dialog with 1.
    EXPECT_EQ(Run(true, true), 1);
    EXPECT_EQ(std::string(report.FileName), Dat("ALERT0.AMR"));
    EXPECT_TRUE(qvtest::FileExists(Dat("ALERT0.AMR")));
    EXPECT_STREQ(report.Description, "Hourly");
}

TEST_F(CreateReportTest, AnEmptyDescriptionIsRefused) {
    Click(kMemorizeButton);
    // OK with an empty description shows the message and leaves the question open, so the next
    // step can type into it. Cancel then drops the "x", and no file is written.
    script.Press("OK");
    script.AddInput(kMemorizedDescription, "type", "x");
    script.Press("Cancel");
    Click(IDCANCEL);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(script.boxes, std::vector<std::string>{"Alert Cartridge: Please enter a description."});
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT0.AMR")));
}

// The summary report a new suite is given is there from the start: it is
// chosen first, and Memorize starts from its description (Save as it stands
// would memorize over it). A report memorized under a new description is the
// one chosen afterwards, wherever its file sorts, and started as memorized;
// the summary report stays as it was.
TEST_F(CreateReportTest, AReportMemorizedBesideOnePresentFromTheStartIsTheOneChosen) {
    // Type 3 is the summary report. The text is kept so that the file can be compared with it at
    // the end.
    const std::string summary = Amr("Summary of all monitored devices", 3, 0, 0, "file:///tmp/summary.htm");
    qvtest::WriteFile(Dat("summary.amr"), summary);
    const char* const descriptions[] = {"Weekly", "Daily"};  // ALERT0.AMR, then ALERT1.AMR
    for (const char* description : descriptions) {
        SCOPED_TRACE(description);
        // Each pass opens a new dialog on a cleared record, while the files and the INI of the
        // pass before stay in place.
        std::memset(&report, 0, sizeof report);
        Tab(0);
        Click(kCompleteReport);
        Click(kMemorizeButton);
        // This is checked on the first pass only: by the second, "Weekly" exists and has been
        // stored as the last report.
        if (std::string(description) == "Weekly")
            OnDialog([](Dialog& d) { EXPECT_EQ(d.Text(kMemorizedDescription), "Summary of all monitored devices"); });
        script.AddInput(kMemorizedDescription, "set", description);
        script.Press("OK");
        OnDialog([description](Dialog& d) {
            const ItemList* list = d.itemList(kMemorizedList);
            ASSERT_GE(list->selected(), 0);
            EXPECT_EQ(list->items()[static_cast<size_t>(list->selected())].text, description);
        });
        Click(kStartButton);
        EXPECT_EQ(Run(), 1);
        EXPECT_STREQ(report.Description, description);
        EXPECT_EQ(report.ReportType, 2);
    }
    // The whole text is compared, so any rewriting of the summary file would show, even one that
    // kept its values.
    EXPECT_EQ(qvtest::ReadFile(Dat("summary.amr")), summary);
    MemorizedReport daily;
    ASSERT_EQ(MemorizedReport::Read(&daily, Dat("ALERT1.AMR").c_str()), 1);
    EXPECT_STREQ(daily.Description, "Daily");
}

}  // namespace
