/*
 * Tests the URL page against a fixture profile: stored settings are prepared, the page is shown,
 * its controls are changed, and the settings are compared after a save. Modal dialogs are answered
 * by a script, whose steps must be queued before the call that opens the dialog. The last test
 * goes through the cartridge instead, with a profile file on disk and the whole edit sheet.
 */
#include "cartridge/dialogs/UrlPage.h"

#include <gtest/gtest.h>

#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/FilePage.h"
#include "cartridge/dialogs/LoginInfoDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ui/PropertySheet.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class UrlPageTest : public qvmtest::DetailPageTest {
protected:
    // The type is set after the base set-up, so each test starts with a kUrl profile.
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kUrl);
    }
    // The page's own OK: it saves with the login it holds.
    void SaveWithLogin(Dialog& page) { EXPECT_EQ(page.Notify(0, PSN_APPLY), PSNRET_NOERROR); }
};

// Each stored URL is shown and saved again without an edit. The scheme comes back in lower case,
// while the address keeps its case, port and path.
TEST_F(UrlPageTest, AStoredUrlOpensWithItsSchemeSelectedAndOnlyTheRestInTheEdit) {
    struct Case {
        const char* stored;
        const char* scheme;
        const char* edit;
        const char* saved;
    } cases[] = {
        {"HTTPS://WWW.Example.COM/Status/Index.html", "https://", "WWW.Example.COM/Status/Index.html",
         "https://WWW.Example.COM/Status/Index.html"},
        {"http://127.0.0.1:8080/status", "http://", "127.0.0.1:8080/status", "http://127.0.0.1:8080/status"},
        {"Ftp://files.example.org/pub/a.txt", "ftp://", "files.example.org/pub/a.txt",
         "ftp://files.example.org/pub/a.txt"},
        // Another scheme is not shown, and saving stores no URL at all.
        {"gopher://old.example.org/", "http://", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Settings().SetHostName(c.stored);
        // The settings are read when a page opens, so each case needs a page of its own, destroyed
        // before the next.
        auto page = Show(kUrlPageDialog, UrlPageDlgProc);
        EXPECT_EQ(page->Text(kUrlSchemeList), c.scheme);
        EXPECT_EQ(page->Text(kUrlEdit), c.edit);
        SaveUrlPage(*page, profile, "", "");
        EXPECT_EQ(Settings().GetHostName(), c.saved);
        page->Destroy();
    }
}

// Port 7 stands for values that the page never saves itself: any port above 1 must show as "does
// not contain".
TEST_F(UrlPageTest, TheSchemeListIsSortedAndTheTestListFollowsTheStoredTest) {
    struct Case {
        int32_t port;
        bool checked;
        const char* test;
    } cases[] = {{0, false, "contains"}, {1, true, "contains"}, {2, true, "does not contain"}, {7, true, "does not contain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        Settings().SetPort(c.port);
        auto page = Show(kUrlPageDialog, UrlPageDlgProc);
        const auto& schemes = page->itemList(kUrlSchemeList)->items();
        ASSERT_EQ(schemes.size(), 3u);
        EXPECT_EQ(schemes[0].text, "ftp://");
        EXPECT_EQ(schemes[2].text, "https://");
        EXPECT_EQ(page->Text(kUrlSchemeList), "http://");
        EXPECT_EQ(page->Check(kContentCheck), c.checked ? 1 : 0);
        EXPECT_EQ(page->Text(kContentTestList), c.test);
        for (int id : {kContentTestList, kContentTestLabel, kContentTextEdit})
            EXPECT_EQ(page->control(id)->enabled, c.checked) << id;
        page->Destroy();
    }
}

// One page serves all the cases. Each is saved first, because the validator looks at the stored
// settings and not at the controls.
TEST_F(UrlPageTest, TheValidatorRefusesAMissingUrlOrSearchTextAndAnOverLongUrl) {
    const std::string host(240, 'h');
    struct Case {
        const char* what;
        std::string edit;
        int contentCheck;
        const char* test;
        const char* text;
        const char* message;  // null: passes
        int focus;
    } cases[] = {
        {"no URL though a scheme is selected", "", 0, "contains", "", "You must enter a valid Web Page URL.", kUrlEdit},
        {"a test without its text", "www.example.org/", 1, "contains", "", "You must enter a string to search for within the URL text.",
         kContentTextEdit},
        {"a test with its text", "www.example.org/", 1, "does not contain", "Welcome", nullptr, 0},
        {"the URL fills the field", host + std::string(255 - 8 - 240, 'p'), 0, "contains", "", nullptr, 0},
        {"one character more", host + std::string(256 - 8 - 240, 'p'), 0, "contains", "", kPathTooLong, kUrlEdit},
    };
    auto page = Show(kUrlPageDialog, UrlPageDlgProc);
    page->itemList(kUrlSchemeList)->Select(page->itemList(kUrlSchemeList)->Find("https://"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the focus left by the previous case, which could otherwise satisfy the focus
        // check below.
        page->SetFocus(0);
        page->SetText(kUrlEdit, c.edit);
        page->SetCheck(kContentCheck, c.contentCheck);
        page->itemList(kContentTestList)->Select(page->itemList(kContentTestList)->Find(c.test));
        page->SetText(kContentTextEdit, c.text);
        SaveUrlPage(*page, profile, "", "");
        // Even the URL of 256 characters is stored whole. Refusing it is left to the validator on
        // the next line.
        EXPECT_EQ(Settings().GetHostName(), c.edit.empty() ? std::string() : "https://" + c.edit);
        EXPECT_EQ(ValidateUrlPage(*page, profile), c.message == nullptr);
        if (!c.message) {
            // TakeBox removed the box of any refused case before, so an empty list means that this
            // case raised none.
            EXPECT_TRUE(script.boxes.empty());
            continue;
        }
        EXPECT_EQ(TakeBox(), std::string("Invalid Profile Data: ") + c.message);
        EXPECT_EQ(page->focus(), c.focus);
    }
    // The last cases leave the filter unchecked, so their saves must have put back to 0 the port
    // that the content tests had set.
    EXPECT_EQ(Settings().GetPort(), 0);
}

TEST_F(UrlPageTest, AnUncheckedFilterStoresNoTestWhateverItsControlsShow) {
    Settings().SetHostName("http://www.example.org/");
    Settings().SetPort(2);
    Settings().HostDesc = "Maintenance";
    auto page = Show(kUrlPageDialog, UrlPageDlgProc);
    EXPECT_EQ(page->Text(kContentTextEdit), "Maintenance");
    // Applied as user input so that the page's command handler runs; the disabled edit checked
    // next depends on it.
    ASSERT_EQ(page->ApplyInput(Input{kContentCheck, "check", "0"}), "");
    EXPECT_FALSE(page->control(kContentTextEdit)->enabled);
    SaveUrlPage(*page, profile, "", "");
    EXPECT_EQ(Settings().GetPort(), 0);
    EXPECT_EQ(Settings().GetHostDesc(), "");
    // Unchecking only disabled the edit and left its text, so checking the box again must store
    // "Maintenance" once more. The test moves from 2 to 0 and then to 1.
    ASSERT_EQ(page->ApplyInput(Input{kContentCheck, "check", "1"}), "");
    ASSERT_EQ(page->ApplyInput(Input{kContentTestList, "select", "contains"}), "");
    SaveUrlPage(*page, profile, "", "");
    EXPECT_EQ(Settings().GetPort(), 1);
    EXPECT_EQ(Settings().GetHostDesc(), "Maintenance");
}

// Covers both ways out of the login dialog. Its result reaches the settings only through the
// page's state and a later PSN_APPLY, so each half saves before it compares.
TEST_F(UrlPageTest, TheLoginIsTakenOnOkOnlyAndHoldsFortyCharactersEach) {
    Settings().SetHostName("http://www.example.org/");
    Settings().SetUserName("webuser");
    Settings().SetPassword("hidden-word");
    auto page = Show(kUrlPageDialog, UrlPageDlgProc);
    std::string dump;
    // Cancelled: nothing changes.
    script.AddCall([&](Ui& u) { dump = u.DescribeText(u.Top()); });
    script.AddInput(kLoginInfoUserName, "type", "intruder");
    script.AddInput(kLoginInfoPassword, "type", "guess");
    script.Press("Cancel");
    // The press runs the modal login dialog to its end, which is why the script was filled
    // beforehand.
    ASSERT_TRUE(page->Press(kUrlLoginButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_NE(dump.find("\"Enter Login Info\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("1025 edit \"webuser\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("hidden-word"), std::string::npos) << "the password is never shown back";
    // Writes the login held by the page, so this also shows that opening the page had loaded the
    // stored one and that Cancel did not replace it.
    SaveWithLogin(*page);
    EXPECT_EQ(Settings().GetUserName(), "webuser");
    EXPECT_EQ(Settings().GetPassword(), "hidden-word");
    // A 41st character has no effect; 40 are taken whole.
    const std::string forty(40, 'u'), fortyP(40, 'p');
    // The name edit opens with "webuser" in it, so it is emptied before the 41 characters are
    // typed.
    script.AddInput(kLoginInfoUserName, "set", "");
    script.AddInput(kLoginInfoUserName, "type", forty + "X");
    script.AddInput(kLoginInfoPassword, "type", fortyP + "Y");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kUrlLoginButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    SaveWithLogin(*page);
    EXPECT_EQ(Settings().GetUserName(), forty);
    EXPECT_EQ(Settings().GetPassword(), fortyP);
}

// A log file profile keeps its data in the same fields: PortID=2 and HostDesc=Welcome would read
// as a "does not contain" filter here, and HostName as a valid ftp URL. None of it, nor the login,
// may show once the type is URL.
TEST_F(UrlPageTest, AfterATypeChangeInTheEditSheetThePageOpensWithNoFilterUrlOrLogin) {
    qvtest::WriteFile(Dat("lert0000.amp"), "[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nDescription=Remote log\r\n"
                                           "[Monitor]\r\nMonitorType=Log File\r\nHostName=ftp://files.example.org/a.log\r\n"
                                           "UserName=reader\r\nPassword=pw\r\nPortID=2\r\nHostDesc=Welcome\r\n");
    Reattach();
    AlertCartridge* cartridge = TheCartridge();
    std::shared_ptr<MonitorProfile> stored = cartridge->FindProfileByFile(Dat("lert0000.amp"));
    ASSERT_TRUE(stored);
    PROFILE record{};
    stored->FillHostRecord(&record);
    // The type is changed before page 1 is selected, and the resource check below confirms that
    // this made it the URL page.
    script.AddInput(kTypeList, "select", "URL\t - Web Page");
    script.AddCall([&](Ui& u) {
        auto* sheet = dynamic_cast<PropertySheet*>(u.Find(u.Top()));
        ASSERT_TRUE(sheet);
        sheet->SetCurSel(1);
        Dialog* page = sheet->page(1);
        ASSERT_EQ(page->resource(), kUrlPageDialog);
        EXPECT_EQ(page->Check(kContentCheck), 0);
        EXPECT_FALSE(page->control(kContentTextEdit)->enabled);
        EXPECT_EQ(page->Text(kUrlEdit), "");
        EXPECT_EQ(UrlPageStateOf(*page).LoginUserName, "");
        EXPECT_EQ(UrlPageStateOf(*page).LoginPassword, "");
    });
    script.Press("Cancel");
    // Runs the sheet with the steps queued above. The expected answer is 1 although the script
    // leaves with Cancel.
    EXPECT_EQ(cartridge->EditProfile(&host, &record, nullptr), 1u);
    EXPECT_TRUE(script.Finished()) << script.error();
}

}  // namespace
