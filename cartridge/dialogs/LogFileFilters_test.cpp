/*
 * Drives the log file filter dialog and checks which profile settings it leaves behind. Most tests
 * queue steps in the script, then call OpenFromPage, which presses the page's button and lets the
 * queue run inside the modal dialog; the stored settings are compared afterwards. Steps therefore
 * have to be queued before the dialog opens, and each script needs a closing step such as OK or
 * Cancel. Two tests skip the page and call the fill and enable functions on a Dialog they set up
 * themselves.
 */
#include "cartridge/dialogs/LogFileFilters.h"

#include <gtest/gtest.h>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/FilePage.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class LogFileFiltersTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kLogFile);
        Settings().SetHostName("/var/log/app.log");
    }
    // Opens the dialog from the Log File page's "Advanced Filters" and
    // runs the script's steps on it.
    void OpenFromPage() {
        // Press comes back after the dialog has closed, so Finished tells whether the whole queue
        // was consumed. A failed ASSERT_TRUE leaves only this helper, not the calling test.
        auto page = Show(kLogFilePageDialog, LogFilePageDlgProc);
        ASSERT_TRUE(page->Press(kFiltersButton));
        EXPECT_TRUE(script.Finished()) << script.error();
    }
    // The five filter settings of the profile as one value, so that a single comparison also
    // catches a setting that changed when it should not have. A field of 0 goes with a search of
    // the whole record, and the delimiter is a character code, such as 44 for a comma.
    struct Filter {
        int32_t filter, delimiter, field, comparison;
        std::string text;
        bool operator==(const Filter&) const = default;
    };
    Filter Stored() {
        const MonitorSettings& s = Settings();
        return {s.LogFileFilter, s.LogFileFieldDelim, s.LogFileField, s.LogFileComparison, s.FileComparator};
    }
    void Store(const Filter& f) {
        Settings().LogFileFilter = f.filter;
        Settings().LogFileFieldDelim = f.delimiter;
        Settings().LogFileField = f.field;
        Settings().LogFileComparison = f.comparison;
        Settings().FileComparator = f.text;
    }
};

TEST_F(LogFileFiltersTest, AFieldFilterIsWrittenWholeOnOkAndShownAgainOnTheNextOpening) {
    // The order follows the enabling rules: the check box enables the radio buttons, and the field
    // radio button enables the delimiter, number, operator and text controls used next.
    script.AddInput(kFilterEnableCheck, "check", "1");
    script.AddInput(kFieldRadio, "check", "1");
    script.AddInput(kDelimiterList, "select", "White Space");
    script.AddInput(kFieldNumberEdit, "type", "3");
    script.AddInput(kFieldOperatorList, "select", "equals");
    script.AddInput(kFieldTextEdit, "type", "ERROR");
    script.Press("OK");
    OpenFromPage();
    // White Space is stored as its character code 32, and "equals" as 4, the code of the operator
    // list's third row.
    EXPECT_EQ(Stored(), (Filter{1, 32, 3, 4, "ERROR"}));

    std::string dump;
    // The call runs while the second dialog is open, so the dump shows what was loaded from the
    // profile, not what was typed before.
    script.AddCall([&](Ui& u) { dump = u.DescribeText(u.Top()); });
    script.Press("Cancel");
    OpenFromPage();
    EXPECT_NE(dump.find("1019 radio \"Search a &Specific Field\" bold checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1229 edit \"3\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("1025 edit \"ERROR\""), std::string::npos) << dump;
    EXPECT_EQ(Stored(), (Filter{1, 32, 3, 4, "ERROR"})) << "Cancel writes nothing";
}

TEST_F(LogFileFiltersTest, TheWholeRecordChoiceIsKeptWhileFilteringIsOff) {
    // Starts from a field filter, so the zeros expected below prove that the delimiter and field
    // number are reset by OK, not merely left alone.
    Store({1, 44, 2, 1, "old"});
    script.AddInput(kRecordRadio, "check", "1");
    script.AddInput(kRecordOperatorList, "select", "ends with");
    script.AddInput(kRecordTextEdit, "type", ".php");
    // Filtering is switched off last, because that disables the record controls filled in just
    // before.
    script.AddInput(kFilterEnableCheck, "check", "0");
    script.Press("OK");
    OpenFromPage();
    // "ends with" has code 32 and is stored with its text although the filter flag is 0.
    EXPECT_EQ(Stored(), (Filter{0, 0, 0, 32, ".php"}));
}

TEST_F(LogFileFiltersTest, ARefusedFieldNumberLeavesTheProfileAsItWas) {
    const Filter before{0, 0, 0, 16, "GET"};
    // One number above the range, one below it and an empty edit; each has to give the same
    // message.
    for (const char* number : {"1000", "0", ""}) {
        SCOPED_TRACE(number);
        Store(before);
        // Both start at values the checks below reject, so a call that never ran cannot pass for a
        // success.
        int focus = 0;
        bool open = false;
        script.AddInput(kFilterEnableCheck, "check", "1");
        script.AddInput(kFieldRadio, "check", "1");
        script.AddInput(kDelimiterList, "select", "Comma (,)");
        script.AddInput(kFieldNumberEdit, "type", number);
        script.Press("OK");
        // Runs after the refused OK and before Cancel, the one moment at which focus and the open
        // state can be seen.
        script.AddCall([&](Ui& u) {
            auto* dialog = static_cast<Dialog*>(u.Find(u.Top()));
            focus = dialog->focus();
            open = !dialog->ended();
        });
        script.Press("Cancel");
        OpenFromPage();
        EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a field number (1 - 999).");
        EXPECT_TRUE(open) << "the dialog stays open after the message";
        EXPECT_EQ(focus, kFieldNumberEdit);
        EXPECT_EQ(Stored(), before);
    }
}

TEST_F(LogFileFiltersTest, TheFieldSpinStopsAt999AndAt1) {
    std::vector<std::string> seen;
    // Records the edit's text at each call, giving one entry per spin step to compare at the end.
    auto look = [&](Ui& u) { seen.push_back(static_cast<Dialog*>(u.Find(u.Top()))->Text(kFieldNumberEdit)); };
    script.AddInput(kFilterEnableCheck, "check", "1");
    script.AddInput(kFieldRadio, "check", "1");
    // Typing the limit first puts the spin at its edge: up from 999 stays at 999, down gives 998,
    // and down from a typed 1 stays at 1.
    script.AddInput(kFieldNumberEdit, "type", "999");
    script.AddInput(kFieldNumberSpin, "spin", "up");
    script.AddCall(look);
    script.AddInput(kFieldNumberSpin, "spin", "down");
    script.AddCall(look);
    script.AddInput(kFieldNumberEdit, "type", "1");
    script.AddInput(kFieldNumberSpin, "spin", "down");
    script.AddCall(look);
    script.Press("Cancel");
    OpenFromPage();
    EXPECT_EQ(seen, (std::vector<std::string>{"999", "998", "1"}));
}

TEST_F(LogFileFiltersTest, ListsHoldTheirRowsInTableOrderAndAnUnknownCodeSelectsNothing) {
    Dialog dialog(kLogFiltersDialog, "");
    LogFileFiltersDlgProc(dialog);
    FillDelimiterList(dialog, 0);
    const auto& delimiters = dialog.itemList(kDelimiterList)->items();
    const std::vector<std::pair<std::string, intptr_t>> expected = {
        {"Semicolon (;)", 59}, {"Comma (,)", 44},   {"Period (.)", 46}, {"Colon (:)", 58},
        {"Pipe Symbol (|)", 124}, {"White Space", 32}, {"Tab", 9}};
    // Stops the test on a wrong row count, since the loop below indexes the list by the expected
    // table.
    ASSERT_EQ(delimiters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(delimiters[i].text, expected[i].first);
        EXPECT_EQ(delimiters[i].data, expected[i].second);
    }
    // The list was filled with code 0, which no row has, yet the first row is selected: 0 counts
    // as nothing stored yet. Code 35 below is also absent but selects no row.
    EXPECT_EQ(dialog.itemList(kDelimiterList)->selected(), 0);
    FillDelimiterList(dialog, 124);
    EXPECT_EQ(dialog.Text(kDelimiterList), "Pipe Symbol (|)");
    FillDelimiterList(dialog, 35);
    EXPECT_EQ(dialog.itemList(kDelimiterList)->selected(), -1);

    // Operator codes are single bits, with row n holding 1 shifted left by n: 8 is row 3 and 32 is
    // row 5. Zero and negative codes fall back to row 0, while 3 (two bits) and 64 (past the last
    // row) select nothing.
    struct Case {
        int32_t code;
        int row;
    } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {8, 3}, {32, 5}, {3, -1}, {64, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        FillMatchOperatorList(dialog, kFieldOperatorList, c.code);
        EXPECT_EQ(dialog.itemList(kFieldOperatorList)->selected(), c.row);
    }
    // Still six rows after seven fills, so each fill replaces the rows instead of adding to them.
    EXPECT_EQ(dialog.itemList(kFieldOperatorList)->items().size(), 6u);
}

TEST_F(LogFileFiltersTest, AHandEditedOperatorIsKeptByAnOkThatDidNotChooseOne) {
    // Code 3 matches no operator row, so the list opens without a selection and OK has no row to
    // read a code from.
    Store({1, 0, 0, 3, "x"});
    std::string dump;
    script.AddCall([&](Ui& u) { dump = u.DescribeText(u.Top()); });
    script.Press("OK");
    OpenFromPage();
    EXPECT_NE(dump.find("1119 dropdown \"\" selection -1"), std::string::npos) << dump;
    // The 3 survives; storing a default or the -1 of the empty selection would change the filter
    // without the user having chosen anything.
    EXPECT_EQ(Stored(), (Filter{1, 0, 0, 3, "x"}));
}

TEST_F(LogFileFiltersTest, OnlyTheChosenSearchHasItsControlsEnabled) {
    Dialog dialog(kLogFiltersDialog, "");
    LogFileFiltersDlgProc(dialog);
    // Field is the state of the field radio button, and the record button gets the opposite. With
    // filtering off, both values of field have to give the same fully disabled result.
    struct Case {
        int enabled, field;
        bool radios, fieldControls, recordControls;
    } cases[] = {{0, 1, false, false, false}, {0, 0, false, false, false}, {1, 1, true, true, false},
                 {1, 0, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + "/" + std::to_string(c.field));
        dialog.SetCheck(kFilterEnableCheck, c.enabled);
        dialog.SetCheck(kFieldRadio, c.field);
        dialog.SetCheck(kRecordRadio, 1 - c.field);
        // Called directly after the checks are set, so the result depends on the three check
        // states and not on click handling.
        UpdateLogFilterControls(dialog);
        for (int id : {kFieldRadio, kRecordRadio}) EXPECT_EQ(dialog.control(id)->enabled, c.radios) << id;
        for (int id : {kDelimiterLabel, kDelimiterList, kFieldNumberLabel, kFieldNumberEdit, kFieldNumberSpin,
                       kFieldOperatorList, kFieldTextEdit})
            EXPECT_EQ(dialog.control(id)->enabled, c.fieldControls) << id;
        for (int id : {kRecordOperatorList, kRecordTextEdit}) EXPECT_EQ(dialog.control(id)->enabled, c.recordControls) << id;
    }
}

}  // namespace
