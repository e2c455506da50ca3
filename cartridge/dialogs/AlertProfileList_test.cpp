// The check lists of named alert profiles on the E-Mail Alert and Pager
// Alert pages: what they show, what they save, and Add, Edit and Remove of
// the named profiles, worked through the page's controls.
#include "cartridge/dialogs/AlertProfileList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/EmailAlertPage.h"
#include "cartridge/dialogs/EmailAlertProfileDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PagerAlertPage.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Tests write profile files with WriteNamed, bring them into the cartridge, open a page and work
// its controls through Input, then compare Rows, the profile's lists and the files on disk. The
// order matters: the page lists what the cartridge holds, and it takes its first check marks from
// the profile's list, so both must be in place before OpenEmail or OpenPager.
class AlertProfileListTest : public qvmtest::DetailPageTest {
protected:
    // The base set-up runs first because TheCartridge() is asked for straight after it. The
    // pointer is only a shortcut: a test that calls Reattach() and goes on using it takes it
    // again.
    void SetUp() override {
        DetailPageTest::SetUp();
        cartridge = TheCartridge();
    }
    // A named profile written to the data folder (the cartridge loads it
    // with Load()).
    void WriteNamed(const std::string& name, const char* type, const char* description,
                    const char* address = "ops@localhost") {
        // The e-mail address and the pager ID are both filled in whatever the type, so one helper
        // serves both kinds; the type alone decides which page lists the profile.
        AlertProfile named;
        named.SetDescription(description);
        named.SetType(type);
        named.Alerts->GetEmailAlert()->SetAddress(address);
        named.Alerts->GetPagerAlert()->SetPagerID("77");
        // A failed ASSERT in a helper leaves the helper only, not the test that called it; the
        // test goes on and fails again on its rows.
        ASSERT_TRUE(named.Write(Dat(name)));
    }
    void Load() { cartridge->LoadAlertProfiles(); }
    // StartSheet comes before Show, so that the page opens on a sheet that already has its mode.
    std::unique_ptr<Dialog> OpenEmail(int mode = kEditMode) {
        profile.StartSheet(mode);
        return Show(kEmailAlertDialog, EmailAlertPageDlgProc);
    }
    std::unique_ptr<Dialog> OpenPager(int mode = kEditMode) {
        profile.StartSheet(mode);
        return Show(kPagerAlertDialog, PagerAlertPageDlgProc);
    }
    // ApplyInput answers with an empty string when the control took the action and with some other
    // text when it did not, so a refused click fails here and not at a later row check.
    void Input(Dialog& page, int id, const std::string& action, const std::string& value = {}) {
        ASSERT_EQ(page.ApplyInput(qv::ui::Input{id, action, value}), "") << id << " " << action << " " << value;
    }
    // The rows as "text" or "text [x]" for a checked one.
    static std::vector<std::string> Rows(Dialog& page) {
        // A description of "Ops" in a checked row gives "Ops [x]", so one comparison covers the
        // text, the order and the check marks together. An empty list gives an empty vector.
        std::vector<std::string> rows;
        const ListView* list = page.listView(kAlertProfileList);
        for (size_t i = 0; i < list->rows().size(); ++i)
            rows.push_back(list->rows()[i].cells[0] + (list->checked(i) ? " [x]" : ""));
        return rows;
    }
    static bool Enabled(Dialog& page, int id) { return page.control(id)->enabled; }
    // The result is the row index from 0, or -1 when no row is selected, as after a rebuild of the
    // list.
    static int Selected(Dialog& page) { return page.listView(kAlertProfileList)->selected(); }

    AlertCartridge* cartridge = nullptr;
};

// Five files give three rows on the e-mail page: 0000, 0001 and 0003. File 0002 is of the other
// kind and 0004 is not a whole profile.
TEST_F(AlertProfileListTest, RowsAreTheNamedProfilesOfTheKindCheckedByExactFileName) {
    WriteNamed("lert0000.rap", "EMAIL", "Ops");
    WriteNamed("lert0001.rap", "EMAIL", "Ops");  // the same description
    WriteNamed("lert0002.rap", "PAGER", "Night pager");
    WriteNamed("lert0003.rap", "EMAIL", "Managers");
    qvtest::WriteFile(Dat("lert0004.rap"), "[Profile]\r\nDescription=half a file\r\n");  // cannot be read
    Load();
    profile.AlertEmailList = {Dat("lert0001.rap"), Dat("lert0009.rap"), Dat("LERT0003.RAP")};
    auto page = OpenEmail();
    // The two "Ops" rows are told apart by their files; the name of a file
    // that is gone and one that differs in case check nothing.
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Ops", "Ops [x]", "Managers"}));
    EXPECT_EQ(page->listView(kAlertProfileList)->columns().at(0).title, "Email Profiles");
    EXPECT_FALSE(Enabled(*page, kEditAlertProfileButton));
    EXPECT_FALSE(Enabled(*page, kRemoveAlertProfileButton));
    EXPECT_FALSE(page->listView(kAlertProfileList)->multipleSelection);

    // OK rebuilds the list from the check marks: the missing names go.
    EXPECT_EQ(page->Notify(0, PSN_APPLY), PSNRET_NOERROR);
    // The saved list is made from the checked rows alone, so of the three names set above just the
    // one that had a row and a mark comes back.
    EXPECT_EQ(profile.AlertEmailList, (TextList{Dat("lert0001.rap")}));
    EXPECT_TRUE(profile.IsAccepted());
    // The unreadable file is left as it was.
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0004.rap")), "[Profile]\r\nDescription=half a file\r\n");

    // The pager page reads its own list of the same monitor profile; the e-mail list saved above
    // plays no part in its check marks.
    profile.AlertPagerList = {Dat("lert0002.rap")};
    auto pager = OpenPager();
    EXPECT_EQ(Rows(*pager), (std::vector<std::string>{"Night pager [x]"}));
    EXPECT_EQ(pager->listView(kAlertProfileList)->columns().at(0).title, "Pager Profiles");
    EXPECT_TRUE(pager->listView(kAlertProfileList)->multipleSelection);
}

TEST_F(AlertProfileListTest, ClicksCheckRowsAndTheButtonsFollowTheSelectionOnlyOnAClick) {
    WriteNamed("lert0000.rap", "EMAIL", "Ops");
    WriteNamed("lert0001.rap", "EMAIL", "Managers");
    Load();
    auto page = OpenEmail();
    // Rows are addressed by "#" and an index from 0, so "#1" is the second row, "Managers".
    Input(*page, kAlertProfileList, "check", "#1");
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Ops", "Managers [x]"}));
    EXPECT_FALSE(Enabled(*page, kEditAlertProfileButton)) << "a check box click selects nothing";
    Input(*page, kAlertProfileList, "select", "#0");
    EXPECT_TRUE(Enabled(*page, kEditAlertProfileButton));
    EXPECT_TRUE(Enabled(*page, kRemoveAlertProfileButton));
    // The pop-up menu: all, none, invert.
    struct Case { int command; std::vector<std::string> rows; } cases[] = {
        {kAlertProfileSelectAll, {"Ops [x]", "Managers [x]"}},
        {kAlertProfileInvertAll, {"Ops", "Managers"}},
        {kAlertProfileSelectNone, {"Ops", "Managers"}},
        {kAlertProfileInvertAll, {"Ops [x]", "Managers [x]"}},
    };
    // The cases run in turn on one page, each starting from the marks the last one left: all gives
    // both checked, invert gives none, none leaves it so, and invert gives both again. Changing
    // their order changes the expected rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The menu command is queued before the right click, because the menu opens inside Notify
        // and takes its answer from the script there.
        script.AddInput(c.command, "click");
        page->Notify(kAlertProfileList, kAlertProfileRightClick);
        EXPECT_TRUE(script.Finished()) << script.error();
        EXPECT_EQ(Rows(*page), c.rows);
    }
    page->Notify(0, PSN_APPLY);
    // Both rows are checked after the last invert, and the names are saved in row order, 0000
    // before 0001.
    EXPECT_EQ(profile.AlertEmailList, (TextList{Dat("lert0000.rap"), Dat("lert0001.rap")}));
}

TEST_F(AlertProfileListTest, AddWritesANewUncheckedProfileAndKeepsTheMarksSetOnThePage) {
    WriteNamed("lert0000.rap", "EMAIL", "Ops");
    WriteNamed("lert0001.rap", "EMAIL", "Managers");
    Load();
    profile.AlertEmailList = {Dat("lert0001.rap")};
    auto page = OpenEmail();
    // This mark exists on the page only, as the profile's list still names 0001 alone. It shows
    // that the rebuild after Add starts from the page and not from the saved list.
    Input(*page, kAlertProfileList, "check", "#0");  // not saved yet
    // The selection enables Edit and Remove, which lets the check after Add tell that the rebuild
    // leaves the buttons as they were.
    Input(*page, kAlertProfileList, "select", "#1");
    // The three steps are queued before the click on Add, since the dialog runs within that click
    // and returns only when the script has pressed OK.
    script.AddInput(kAlertProfileNameEdit, "type", "Night shift");
    script.AddInput(kEmailSendToEdit, "set", "night@localhost");
    script.Press("OK");
    Input(*page, kAddAlertProfileButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Ops [x]", "Managers [x]", "Night shift"}));
    EXPECT_EQ(Selected(*page), -1);
    EXPECT_TRUE(Enabled(*page, kEditAlertProfileButton)) << "the buttons wait for the next click";
    // Names 0000 and 0001 are taken, so the new profile goes to 0002. The type was never entered
    // in the dialog; it comes from the page's kind.
    EXPECT_EQ(qv::ini::Read(Dat("lert0002.rap"), "Profile", "Type").value_or(""), "EMAIL");
    EXPECT_EQ(qv::ini::Read(Dat("lert0002.rap"), "Profile", "Description").value_or(""), "Night shift");
    EXPECT_EQ(qv::ini::Read(Dat("lert0002.rap"), "Email", "Address").value_or(""), "night@localhost");
    EXPECT_EQ(qv::ini::Read(Dat("lert0002.rap"), "AlertConfig", "email").value_or(""), "1");
    ASSERT_EQ(cartridge->EmailProfiles.size(), 3u);
    EXPECT_EQ(cartridge->EmailProfiles.back()->FileName, Dat("lert0002.rap"));
    // The monitor profile's own list changes only when the page saves.
    EXPECT_EQ(profile.AlertEmailList, (TextList{Dat("lert0001.rap")}));

    // Edit and Remove without a selected row do nothing (no dialog, no box).
    Input(*page, kEditAlertProfileButton, "click");
    // The buttons are still enabled here while no row is selected, so the clicks do reach the
    // commands, which must return without opening anything. An unexpected dialog or box would show
    // in the script.
    Input(*page, kRemoveAlertProfileButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_TRUE(script.boxes.empty());

    // A cancelled Add creates nothing.
    script.Press("Cancel");
    Input(*page, kAddAlertProfileButton, "click");
    // 0003 is the number a completed Add would have used next, so its absence shows that no file
    // was made before OK.
    EXPECT_FALSE(qv::fs::Exists(Dat("lert0003.rap")));
    EXPECT_EQ(cartridge->EmailProfiles.size(), 3u);
}

TEST_F(AlertProfileListTest, EditWritesOnOkAndReadsTheFileBackOnCancel) {
    WriteNamed("lert0000.rap", "EMAIL", "Ops");
    Load();
    auto page = OpenEmail();
    Input(*page, kAlertProfileList, "check", "#0");
    Input(*page, kAlertProfileList, "select", "#0");
    script.AddInput(kAlertProfileNameEdit, "type", "Operators");
    script.Press("Cancel");
    Input(*page, kEditAlertProfileButton, "click");
    // The name typed before Cancel must not stay in the shared profile object, which other monitor
    // profiles may use as well.
    EXPECT_EQ(cartridge->EmailProfiles.at(0)->GetDescription(), "Ops") << "read back from its file";
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Ops [x]"}));
    EXPECT_EQ(Selected(*page), -1);

    // The row has to be selected again, because the rebuild after the cancelled Edit left no
    // selection and Edit would do nothing.
    Input(*page, kAlertProfileList, "select", "#0");
    script.AddInput(kAlertProfileNameEdit, "type", "Operators");
    script.AddInput(kEmailSendToEdit, "type", "ops@localhost;lead@localhost");
    script.Press("OK");
    Input(*page, kEditAlertProfileButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    // The row shows the new description and keeps its mark, since marks follow the profile of a
    // row and not its text.
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Operators [x]"}));
    EXPECT_EQ(qv::ini::Read(Dat("lert0000.rap"), "Profile", "Description").value_or(""), "Operators");
    EXPECT_EQ(qv::ini::Read(Dat("lert0000.rap"), "Email", "Address").value_or(""), "ops@localhost;lead@localhost");
}

TEST_F(AlertProfileListTest, RemoveAsksFirstAndOkDropsTheNameFromEveryMonitorProfile) {
    qvtest::WriteFile(Dat("lert0000.amp"), qvtest::ReadFile(qvtest::SourceDir() + "/examples/monitor/lert0000.amp"));
    WriteNamed("lert0000.rap", "EMAIL", "Ops");
    WriteNamed("lert0001.rap", "EMAIL", "Managers");
    // Reattach brings in the monitor profile and the two alert profiles just written, so this test
    // does not call Load(). The cartridge pointer is taken again afterwards.
    Reattach();
    cartridge = TheCartridge();
    std::shared_ptr<MonitorProfile> other = cartridge->FindProfileByFile(Dat("lert0000.amp"));
    ASSERT_TRUE(other);
    other->AlertEmailList = {Dat("lert0000.rap"), Dat("lert0001.rap")};
    // Both names are written to disk first. That makes the last check of the test meaningful: a
    // file with one name can only come from a later write.
    ASSERT_TRUE(other->Write());
    auto page = OpenEmail();
    // Row 1 is checked but not saved; its mark must last through the rebuild after Cancel and the
    // one after OK.
    Input(*page, kAlertProfileList, "check", "#1");

    // Cancel changes nothing, but the list is rebuilt.
    Input(*page, kAlertProfileList, "select", "#0");
    // The answer is set before the click, because the message box is shown and answered inside
    // Remove.
    script.answers = {IDCANCEL};
    Input(*page, kRemoveAlertProfileButton, "click");
    EXPECT_EQ(TakeBox(), std::string(kConfirmRemovalTitle) + ": " + kConfirmRemovalText);
    EXPECT_TRUE(qv::fs::Exists(Dat("lert0000.rap")));
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Ops", "Managers [x]"}));
    EXPECT_EQ(Selected(*page), -1);

    Input(*page, kAlertProfileList, "select", "#0");
    script.answers = {IDOK};
    Input(*page, kRemoveAlertProfileButton, "click");
    // One box is present here because TakeBox took the box of the cancelled removal out of the
    // script before.
    EXPECT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes.at(0).flags, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_FALSE(qv::fs::Exists(Dat("lert0000.rap")));
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Managers [x]"}));
    EXPECT_EQ(other->AlertEmailList, (TextList{Dat("lert0001.rap")}));
    // The changed monitor profile was written.
    Reattach();
    // After Reattach the profile is looked up afresh, so the list compared here was read from the
    // file and is not the one held by "other".
    EXPECT_EQ(TheCartridge()->FindProfileByFile(Dat("lert0000.amp"))->AlertEmailList, (TextList{Dat("lert0001.rap")}));
}

TEST_F(AlertProfileListTest, AddWithEveryFileNameTakenSaysSoAndCreatesNothing) {
    WriteNamed("lert0000.rap", "EMAIL", "Ops");
    Load();
    // The loop fills 0001 to 9999 and 0000 exists already, which makes all 10000 names taken. The
    // files are made after Load(), so the cartridge lists just "Ops".
    for (int i = 1; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lert%04d.rap", i);
        // O_EXCL makes open fail if the name exists, so a stray file from elsewhere would stop the
        // test here instead of passing unnoticed.
        const int fd = ::open(Dat(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    auto page = OpenEmail();
    // The dialog still opens and is accepted; the lack of a free name is reported only after OK.
    script.AddInput(kAlertProfileNameEdit, "type", "Night shift");
    script.Press("OK");
    Input(*page, kAddAlertProfileButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(TakeBox(), std::string("Alert Cartridge: ") + kNoAlertProfileNameText);
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"Ops"}));
    EXPECT_EQ(cartridge->EmailProfiles.size(), 1u);
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0001.rap")), "") << "no profile file is written over";
}

}  // namespace
