/*
 * Exercises the destination operations at two levels. Splitting and building URLs are tested as
 * plain text functions, while completing, checking and setting up run against a real dialog page
 * that holds the controls of one destination. A script presenter stands in for the user: it
 * records the message boxes and plays queued key presses and inputs, so anything a dialog needs
 * must be queued before the call that opens it. Mail checks also depend on quorvane.ini in the
 * suite folder, which a test either writes first or leaves out to reach the settings dialog.
 */
#include "cartridge/dialogs/ReportDestination.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/EmailDeliverySettingsDialog.h"
#include "cartridge/dialogs/ReportDialogsTestSupport.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// The values are matched to the fields of DestinationControls by position: 11005 is the
// destination, 9065 the address, 9050 its label and 9060 its example. Reordering the struct would
// move the ids without an error from the compiler.
constexpr DestinationControls kIds{11004, 11005, 11006, 11007, 9065, 9050, 9060};

// The members are declared in order of dependence: ui is built on loop, and host on ui.
// Destruction runs in reverse, so each one is still there while its users go away.
class DestinationTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&script);
        page.Add(kIds.typeList, ControlKind::DropDownList);
        page.AddEdit(kIds.destination);
        page.AddButton(kIds.browse, "&Browse...", {});
        page.Add(kIds.example, ControlKind::Static);
        page.AddEdit(kIds.address);
        page.Add(kIds.addressLabel, ControlKind::Static, "E-Mail Address:");
        page.Add(kIds.addressExample, ControlKind::Static);
        // A failure here is fatal in SetUp, so the test body does not run against a page that was
        // never created.
        ASSERT_TRUE(page.Create(&host));
        // The trailing '/' lets the tests append a bare file name to get the full expected path.
        alert = suite_ / "reports/alert/";
    }
    void TearDown() override {
        // The page goes first, while its host window and the base fixture's environment still
        // exist.
        page.Destroy();
        CartridgeTest::TearDown();
    }
    // Sets the fields for a type and checks them: the answer, the URL and
    // the message boxes shown.
    int Check(int type, const std::string& destination, const std::string& address, std::string* url) {
        // Both fields are written on every call, so text completed by an earlier case cannot leak
        // into the next one.
        page.SetText(kIds.destination, destination);
        page.SetText(kIds.address, address);
        return CheckReportDestination(page, kIds, type, [this] { ++pageShown; }, url);
    }
    // Writes a complete set of shared settings. With it, a mail check goes straight on to the
    // address and file instead of offering the settings dialog.
    void GoodMailSettings() {
        qvtest::WriteFile(suite_ / "quorvane.ini",
                          "[eMail]\r\neMailType=SMTP\r\nSMTPServer=smtp.example.org\r\nFrom=ops@example.org\r\n"
                          "ReplyTo=ops@example.org\r\n");
    }

    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    qvmtest::AnswerScript script;
    Window host{ui};
    Dialog page{11000, "Save As / Mail To"};
    int pageShown = 0;
    std::string alert;
};

TEST(DestinationUrls, SplitFindsTheTypeAndTheFieldText) {
    struct Case {
        const char* destination;
        int type;
        const char* text;
    } cases[] = {
        {"c:\\web\\r.htm", 0, "c:\\web\\r.htm"},
        {"\\\\server\\share\\r.htm", 0, "\\\\server\\share\\r.htm"},
        {"..\\r.htm", 0, "..\\r.htm"},
        {"FILE:///c|/web/r.htm", 0, "c:\\web\\r.htm"},
        {"file:///srv/www/r.htm", 0, "/srv/www/r.htm"},
        {"ftp://host/pub/r.htm", 1, "host/pub/r.htm"},
        {"http://host/r.htm", 2, "host/r.htm"},
        {"MailTo:ops@example.org/r.htm", 3, "ops@example.org/r.htm"},
        {"odbc:dsn", 4, "dsn"},
        {"r.htm", 0, "r.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        std::string text;
        EXPECT_EQ(SplitDestinationUrl(&text, c.destination), c.type);
        EXPECT_EQ(text, c.text);
    }
}

TEST(DestinationUrls, BuildPrefixesTheTypeAndRefusesMalformedTexts) {
    struct Case {
        int type;
        const char* text;
        const char* url;  // null: refused
    } cases[] = {
        {0, "/srv/www/r.htm", "file:///srv/www/r.htm"},
        {0, "c:\\web\\r.htm", "file:///c:\\web\\r.htm"},
        {1, "host/pub/r.htm", "ftp://host/pub/r.htm"},
        {1, "host\\pub\\r.htm", nullptr},
        {1, "/host/r.htm", nullptr},
        {1, "host", nullptr},
        {2, "host/r.htm", "http://host/r.htm"},
        {3, "ops@example.org/r.htm", "mailto:ops@example.org/r.htm"},
        {3, "ops.example.org/r.htm", nullptr},
        {3, "ops@example.org\\r.htm", nullptr},
        // A text that names its own prefix (case counts) is taken as it is.
        {0, "ftp://host/r.htm", "ftp://host/r.htm"},
        {1, "FTP://host\\r.htm", nullptr},
        {4, "dsn", "odbc:dsn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker text shows that a refusal leaves the caller's string alone rather than
        // clearing it.
        std::string url = "unchanged";
        EXPECT_EQ(BuildDestinationUrl(c.type, c.text, &url), c.url != nullptr);
        EXPECT_EQ(url, c.url ? c.url : "unchanged");
    }
}

// Relative entries lose a leading ".\" or "./" and gain the folder, so "./sub/r.htm" ends as the
// folder plus "sub/r.htm". Rooted and drive paths pass unchanged. The field is read back after the
// check to prove that the completed path is also shown to the user.
TEST_F(DestinationTest, FileDestinationsAreCompletedWithTheAlertReportsFolder) {
    struct Case {
        const char* entered;
        std::string url;
        std::string shown;
    } cases[] = {
        {"r.htm", "file://" + alert + "r.htm", alert + "r.htm"},
        {".\\r.htm", "file://" + alert + "r.htm", alert + "r.htm"},
        {"./sub/r.htm", "file://" + alert + "sub/r.htm", alert + "sub/r.htm"},
        {"/srv/www/r.htm", "file:///srv/www/r.htm", "/srv/www/r.htm"},
        {"c:\\web\\r.htm", "file:///c:\\web\\r.htm", "c:\\web\\r.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        std::string url;
        EXPECT_EQ(Check(kDestinationFile, c.entered, "", &url), 1);
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(page.Text(kIds.destination), c.shown);
    }
    EXPECT_TRUE(script.boxes.empty());
    // The show-page callback belongs to refusals, so accepted destinations must not trigger it.
    EXPECT_EQ(pageShown, 0);
}

TEST_F(DestinationTest, RefusalsShowTheirMessageThePageAndFocusTheField) {
    // Needed for the mail cases: without complete settings they would stop at the settings dialog
    // and not reach the address messages under test.
    GoodMailSettings();
    const std::string badUrl = "Alert Cartridge: Invalid URL specified for the \"save as\" path.";
    struct Case {
        int type;
        const char* destination;
        const char* address;
        std::string box;
        int focus;
    } cases[] = {
        {kDestinationFile, "", "", "Alert Cartridge: Please enter a \"save to\" address.", kIds.destination},
        {kDestinationFtp, "", "", "Alert Cartridge: Please enter a \"save to\" address.", kIds.destination},
        {kDestinationFtp, "host\\pub\\r.htm", "", badUrl, kIds.destination},
        {kDestinationMail, "r.htm", "", "Alert Cartridge: Please enter an e-Mail address.", kIds.address},
        {kDestinationMail, "r.htm", "ops.example.org", badUrl, kIds.address},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination + std::string(" ") + c.address);
        // Boxes, counter and focus are reset per case; otherwise the focus left by the previous
        // refusal could make the next expectation pass by accident.
        script.boxes.clear();
        pageShown = 0;
        page.SetFocus(0);
        std::string url = "unchanged";
        EXPECT_EQ(Check(c.type, c.destination, c.address, &url), 0);
        EXPECT_EQ(url, "unchanged");
        EXPECT_EQ(script.boxes, std::vector<std::string>{c.box});
        // Exactly one call: the page holding the offending field is brought up once per refusal.
        EXPECT_EQ(pageShown, 1);
        EXPECT_EQ(page.focus(), c.focus);
    }
}

TEST_F(DestinationTest, MailDestinationsTakeTheAddressAndTheReportFileName) {
    GoodMailSettings();
    struct Case {
        const char* file;
        const char* address;
        const char* url;
    } cases[] = {
        {"r.htm", "ops@example.org", "mailto:ops@example.org/r.htm"},
        {".\\r.htm", "ops@example.org", "mailto:ops@example.org/r.htm"},
        {"r.htm", "ops@example.org/", "mailto:ops@example.org/r.htm"},
        {"", "ops@example.org", "mailto:ops@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string url;
        EXPECT_EQ(Check(kDestinationMail, c.file, c.address, &url), 1);
        EXPECT_EQ(url, c.url);
    }
    // The proposed file keeps only its name: the folder is the alert reports folder.
    std::string url;
    EXPECT_EQ(Check(kDestinationMail, alert + "SUMMARY.HTM", "ops@example.org", &url), 1);
    EXPECT_EQ(url, "mailto:ops@example.org/SUMMARY.HTM");
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(DestinationTest, MailWithoutSharedSettingsOffersTheSettingsDialog) {
    // Cancelled: string 51 and the focus on the address; nothing written.
    script.Press("Cancel");
    std::string url = "unchanged";
    EXPECT_EQ(Check(kDestinationMail, "r.htm", "ops@example.org", &url), 0);
    EXPECT_EQ(url, "unchanged");
    EXPECT_EQ(script.boxes, (std::vector<std::string>{
                                "Alert Cartridge: Invalid E-mail configuration. You must configure your email settings."}));
    EXPECT_EQ(page.focus(), kIds.address);
    EXPECT_FALSE(qvtest::FileExists(suite_ / "quorvane.ini"));

    // Completed in the dialog: the destination passes.
    script.boxes.clear();
    // These inputs wait in the script until the next check opens the settings dialog from inside
    // its own call. The same call then continues with the new settings, so the user need not press
    // OK on the report page again.
    script.AddInput(kEmailSmtpServer, "type", "smtp.example.org");
    script.AddInput(kEmailFrom, "type", "ops@example.org");
    script.AddInput(kEmailReplyTo, "type", "ops@example.org");
    script.Press("OK");
    EXPECT_EQ(Check(kDestinationMail, "r.htm", "ops@example.org", &url), 1);
    EXPECT_EQ(url, "mailto:ops@example.org/r.htm");
    EXPECT_TRUE(script.boxes.empty());
    // Confirms that the dialog stored its values in the shared file, not just in memory.
    EXPECT_TRUE(EmailSettingsComplete(suite_ / "quorvane.ini"));
}

TEST_F(DestinationTest, InitAndTypeChangesSetTheControlsUp) {
    // Starts outside the valid types, so the next expectation proves that the init call sets it.
    int type = -1;
    InitReportDestination(page, kIds, "", &type);
    EXPECT_EQ(type, kDestinationFile);
    EXPECT_EQ(page.Text(kIds.destination), alert + "AutoSummary.HTM");
    EXPECT_FALSE(page.control(kIds.address)->visible);
    EXPECT_EQ(page.control(kIds.destination)->limit, 260u);

    InitReportDestination(page, kIds, "mailto:ops@example.org/r.htm", &type);
    EXPECT_EQ(type, kDestinationMail);
    EXPECT_EQ(page.itemList(kIds.typeList)->selected(), 2);
    EXPECT_EQ(page.Text(kIds.address), "ops@example.org");
    EXPECT_EQ(page.Text(kIds.destination), "r.htm");
    EXPECT_TRUE(page.control(kIds.address)->visible);
    EXPECT_FALSE(page.control(kIds.browse)->visible);

    page.itemList(kIds.typeList)->Select(1);
    // The handler is called directly, after the selection is already in place, because it takes
    // the new type from the list.
    OnDestinationTypeChanged(page, kIds, &type);
    EXPECT_EQ(type, kDestinationFtp);
    EXPECT_EQ(page.Text(kIds.destination), "");
    EXPECT_EQ(page.Text(kIds.browse), "&Login");
    EXPECT_EQ(page.Text(kIds.example), std::string(kExampleFtpHost) + "/reports/report.htm");
    EXPECT_FALSE(page.control(kIds.address)->visible);

    page.itemList(kIds.typeList)->Select(0);
    OnDestinationTypeChanged(page, kIds, &type);
    EXPECT_EQ(type, kDestinationFile);
    EXPECT_EQ(page.Text(kIds.browse), "&Browse");
    // Switching to the file type proposes SUMMARY.HTM, unlike the AutoSummary.HTM proposed for an
    // empty stored destination.
    EXPECT_EQ(page.Text(kIds.destination), alert + "SUMMARY.HTM");
}

// A named language is returned as given. The INI value is written only after the empty case has
// been checked, since that case expects the built-in "ENGLISH". "(default)" in lower case shows
// that the marker is matched ignoring case.
TEST_F(DestinationTest, TheDefaultLanguageIsTheCartridgesOwn) {
    EXPECT_EQ(ResolveReportLanguage("french"), "french");
    EXPECT_EQ(ResolveReportLanguage(""), "ENGLISH");
    qv::ini::Write(Cartridge("qvm_alrt.ini"), "Language", "Report", "german");
    EXPECT_EQ(ResolveReportLanguage("(default)"), "german");
}

}  // namespace
