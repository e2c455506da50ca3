/*
 * Drives the File and Log File pages with scripted input and checks their controls, the saved
 * settings and the message boxes. Where stored values matter, a test fills Settings() first,
 * because a page reads them as it opens; it then works the controls, calls the save routine and
 * looks at Settings() again. The validators judge the profile and not the controls, so a test
 * saves before it validates. Answers for the file chooser and the login dialog go into script
 * before the press that opens them, since the press runs that dialog to its end.
 */
#include "cartridge/dialogs/FilePage.h"

#include <gtest/gtest.h>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/reports/WebServerLogin.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Starts each test as a File monitor. The base set-up runs first, and a test that needs the Log
// File type sets it afterwards.
class FilePageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kFileMonitor);
    }
    std::string Scheme(Dialog& page) { return page.Text(kSchemeList); }
};

TEST_F(FilePageTest, AStoredPathOpensSplitIntoSchemeAndAddressAndIsSavedBackInLowerCase) {
    struct Case {
        const char* stored;
        const char* scheme;
        const char* edit;
        int fileScheme;
        // HostName after an unedited save; it differs from stored where the scheme had capitals or
        // lacked its slashes.
        const char* saved;
    } cases[] = {
        {"ftp://ftp.example.org/logs/app.log", "ftp://", "ftp.example.org/logs/app.log", -1,
         "ftp://ftp.example.org/logs/app.log"},
        {"HTTP://Web.Example.org/Status.LOG", "http://", "Web.Example.org/Status.LOG", 0,
         "http://Web.Example.org/Status.LOG"},
        {"Ftp://host/a", "ftp://", "host/a", -1, "ftp://host/a"},
        // A local path that itself begins with "file:///" is kept whole.
        {"file:///var/log/app.log", "file:///", "file:///var/log/app.log", 1, "file:///var/log/app.log"},
        {"/var/log/syslog", "file:///", "/var/log/syslog", 1, "/var/log/syslog"},
        {"\\\\server\\share\\app.log", "file:///", "\\\\server\\share\\app.log", 1, "\\\\server\\share\\app.log"},
        // A scheme without its slashes loses no character of the address.
        {"http:host/x", "http://", "host/x", 0, "http://host/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Settings().SetHostName(c.stored);
        // The split is made while the page opens, so each case stores its path first and opens a
        // page of its own.
        auto page = Show(kFilePageDialog, FilePageDlgProc);
        EXPECT_EQ(Scheme(*page), c.scheme);
        EXPECT_EQ(page->Text(kPathEdit), c.edit);
        EXPECT_EQ(FilePageStateOf(*page).FileScheme, c.fileScheme);
        // FileScheme 1 alone stands for a local file; both 0 and -1 must show the login button in
        // place of the browse button.
        EXPECT_EQ(page->control(kLoginButton)->visible, c.fileScheme != 1);
        EXPECT_EQ(page->control(kBrowseButton)->visible, c.fileScheme == 1);
        SaveFilePage(*page, profile);
        EXPECT_EQ(Settings().GetHostName(), c.saved);
        page->Destroy();
    }
}

TEST_F(FilePageTest, ChoosingAnotherSchemeSwapsLoginAndBrowseAndPrefixesTheAddress) {
    auto page = Show(kFilePageDialog, FilePageDlgProc);
    ASSERT_EQ(page->ApplyInput(Input{kPathEdit, "type", "files.example.org/pub/x.log"}), "");
    ASSERT_EQ(page->ApplyInput(Input{kSchemeList, "select", "ftp://"}), "");
    EXPECT_TRUE(page->control(kLoginButton)->visible);
    EXPECT_FALSE(page->control(kBrowseButton)->visible);
    EXPECT_EQ(GetFilePath(*page), "ftp://files.example.org/pub/x.log");
    ASSERT_EQ(page->ApplyInput(Input{kSchemeList, "select", "file:///"}), "");
    EXPECT_FALSE(page->control(kLoginButton)->visible);
    EXPECT_TRUE(page->control(kBrowseButton)->visible);
    EXPECT_EQ(GetFilePath(*page), "files.example.org/pub/x.log");
}

TEST_F(FilePageTest, AnEmptyOrOverLongPathIsRefusedOnTheEditAndNeverCut) {
    const std::string longest(255, 'a');
    struct Case {
        const char* scheme;
        std::string edit;
        // What HostName holds after the save, even in the cases the validator then refuses.
        std::string stored;
        const char* message;  // null: passes
    } cases[] = {
        {"file:///", "", "", "You must enter a file name."},
        {"ftp://", "", "", "You must enter a file name."},
        {"http://", "", "", "You must enter a file name."},
        {"file:///", "/" + longest.substr(1), "/" + longest.substr(1), nullptr},
        {"file:///", "/" + longest, "/" + longest, kPathTooLong},
        {"ftp://", longest.substr(6), "ftp://" + longest.substr(6), nullptr},
        {"ftp://", longest.substr(5), "ftp://" + longest.substr(5), kPathTooLong},
    };
    auto page = Show(kFilePageDialog, FilePageDlgProc);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " with " + std::to_string(c.edit.size()) + " characters");
        // No CBN_SELCHANGE command follows this selection, so the expected prefix has to come from
        // the list as it stands at the save.
        page->itemList(kSchemeList)->Select(page->itemList(kSchemeList)->Find(c.scheme));
        page->SetText(kPathEdit, c.edit);
        // One page serves all the cases, so the focus is cleared here; otherwise the check for
        // kPathEdit below could pass on the focus left by an earlier refusal.
        page->SetFocus(0);
        SaveFilePage(*page, profile);
        // An over-long path reaches the profile whole. The validator can only refuse it by its
        // length if the save has not shortened it.
        EXPECT_EQ(Settings().GetHostName(), c.stored);
        EXPECT_EQ(ValidateFilePage(*page, profile), c.message == nullptr);
        if (!c.message) {
            EXPECT_TRUE(script.boxes.empty());
            continue;
        }
        EXPECT_EQ(TakeBox(), std::string("Invalid Profile Data: ") + c.message);
        EXPECT_EQ(page->focus(), kPathEdit);
    }
}

// A typed path is split at its last separator, slash or backslash, into the folder to open and the
// name to propose. A bare name has no folder and falls back to the cartridge's; an empty edit also
// gets the name "default.log".
TEST_F(FilePageTest, BrowseStartsInTheCartridgeFolderOrTheTypedFolderWithANameProposed) {
    struct Case {
        const char* edit;
        std::string folder;
        const char* name;
    } cases[] = {
        {"", Cartridge(), "default.log"},
        {"/var/tmp/app.log", "/var/tmp", "app.log"},
        {"d:\\logs\\web.log", "d:\\logs", "web.log"},
        {"app.log", Cartridge(), "app.log"},
    };
    auto page = Show(kLogFilePageDialog, LogFilePageDlgProc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Emptied for each case, so that the count of one below belongs to this press alone.
        script.files.clear();
        page->SetText(kPathEdit, c.edit);
        // An empty optional plays the user cancelling the chooser.
        script.chosen.push_back(std::nullopt);
        ASSERT_TRUE(page->Press(kBrowseButton));
        ASSERT_EQ(script.files.size(), 1u);
        EXPECT_EQ(script.files[0].folder, c.folder);
        EXPECT_EQ(script.files[0].name, c.name);
        EXPECT_EQ(script.files[0].title, "Select a Log File to Monitor");
        EXPECT_FALSE(script.files[0].save);
        EXPECT_EQ(page->Text(kPathEdit), c.edit) << "a cancelled chooser changes nothing";
    }
    script.chosen.push_back(std::string("/srv/logs/chosen.log"));
    ASSERT_TRUE(page->Press(kBrowseButton));
    EXPECT_EQ(page->Text(kPathEdit), "/srv/logs/chosen.log");
}

TEST_F(FilePageTest, TheFlagsOfEachPageAreSavedAndTheMonitorsOwnValueIsKept) {
    Settings().SetHostName("/var/log/app.log");
    // The values add up to 7. Clearing the access check takes away 2, and the save must leave 5:
    // the change alert and the 4 that no control on the page shows.
    Settings().FileMonitorFlags = kAlertOnChange | kAlertOnNoAccess | 4;
    auto file = Show(kFilePageDialog, FilePageDlgProc);
    EXPECT_EQ(file->Check(kChangeAlertCheck), 1);
    EXPECT_EQ(file->Check(kAccessAlertCheck), 1);
    file->SetCheck(kAccessAlertCheck, 0);
    SaveFilePage(*file, profile);
    EXPECT_EQ(Settings().FileMonitorFlags, kAlertOnChange | 4);
    file->Destroy();
    // The Log File page has no change alert: its save clears value 1.
    Settings().SetType(kLogFile);
    Settings().FileMonitorFlags = kAlertOnChange | kAlertOnNoAccess;
    auto log = Show(kLogFilePageDialog, LogFilePageDlgProc);
    EXPECT_EQ(log->control(kChangeAlertCheck), nullptr);
    EXPECT_EQ(log->control(kFailTimeEdit), nullptr) << "the Log File page times only its polls";
    SaveLogFilePage(*log, profile);
    // From 3 only 2 is left.
    EXPECT_EQ(Settings().FileMonitorFlags, kAlertOnNoAccess);
}

TEST_F(FilePageTest, TheLoginGoesThroughTheWebServerLoginAndReachesTheProfileOnSave) {
    Settings().SetHostName("ftp://files.example.org/app.log");
    Settings().SetUserName("old-user");
    Settings().SetPassword("old-secret");
    auto page = Show(kFilePageDialog, FilePageDlgProc);
    std::string dump;
    // Queued ahead of the typing, so the dump shows the dialog as it was filled on opening: the
    // old user name is there, the old password is not.
    script.AddCall([&](Ui& u) { dump = u.DescribeText(u.Top()); });
    script.AddInput(kLoginUserName, "type", "reader");
    script.AddInput(kLoginPassword, "type", "n3w-secret");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kLoginButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_NE(dump.find("dialog 136"), std::string::npos) << dump;
    EXPECT_NE(dump.find("old-user"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("old-secret"), std::string::npos) << "the password is never shown back";
    // OK hands the new login to the page's FilePageState; the profile keeps the old one until
    // SaveFilePage copies it over.
    EXPECT_EQ(Settings().GetUserName(), "old-user") << "not before the page is saved";
    // A second login cancelled changes nothing.
    script.AddInput(kLoginUserName, "type", "someone-else");
    script.Press("Cancel");
    ASSERT_TRUE(page->Press(kLoginButton));
    SaveFilePage(*page, profile);
    // The first login's values survive the cancelled second one, because only OK replaces the
    // pending pair.
    EXPECT_EQ(Settings().GetUserName(), "reader");
    EXPECT_EQ(Settings().GetPassword(), "n3w-secret");
    EXPECT_EQ(Settings().GetHostName(), "ftp://files.example.org/app.log");
}

// The address has 18 + 320 + 4 = 342 characters, more than a HostName may hold. The test ends
// before any save, as its subject is only that the login's OK leaves the path edit whole.
TEST_F(FilePageTest, AnAddressTooLongForTheLoginRecordIsNotCutByItsOk) {
    const std::string address = "files.example.org/" + std::string(320, 'p') + ".log";
    Settings().SetType(kLogFile);
    auto page = Show(kLogFilePageDialog, LogFilePageDlgProc);
    page->itemList(kSchemeList)->Select(page->itemList(kSchemeList)->Find("http://"));
    // Sends the command that a user's choice would send, so that the page sets FileScheme and
    // shows the login button before it is pressed.
    page->Command(kSchemeList, CBN_SELCHANGE);
    page->SetText(kPathEdit, address);
    script.Press("OK");
    ASSERT_TRUE(page->Press(kLoginButton));
    EXPECT_EQ(page->Text(kPathEdit), address);
}

// Only the General page is open here, so the validator of the file types has to work from the
// profile and accept a window without a path edit.
TEST_F(FilePageTest, TheWholeProfileCheckRunsThePageValidatorOfAnUnvisitedPage) {
    profile.SetDescription("Log without a path");
    profile.StartSheet(kEditMode);
    for (int32_t type : {kFileMonitor, kLogFile}) {
        SCOPED_TRACE(type);
        Settings().SetType(type);
        Settings().SetHostName("");
        auto general = Show(kGeneralEditDialog, GeneralPageDlgProc);
        EXPECT_FALSE(ValidateProfile(*general, profile));
        EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a file name.");
        // The same open page now passes, with nothing changed but the stored path.
        Settings().SetHostName("/var/log/app.log");
        EXPECT_TRUE(ValidateProfile(*general, profile));
        general->Destroy();
    }
}

}  // namespace
