// The add wizard's way through the e-mail pages: the Email Delivery page
// shown while the suite has no mail settings and the profile uses an e-mail
// alert profile, what the page shows and keeps, and the settings written to
// quorvane.ini at Finish.
#include "cartridge/dialogs/EmailDeliveryPage.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cartridge/dialogs/AlertProfileList.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/PropertySheet.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Plays the add wizard with a scripted user and checks which pages it visits and what reaches
// quorvane.ini. SetUp stores one e-mail alert profile, "Ops", which the tests tick or untick to
// bring the delivery page in or leave it out. A test first queues its steps and checks, then calls
// Run, which opens the wizard through AddProfile and plays the queue. Each Step adds the page
// number it lands on to pages, and Mail reads the written settings back.
class EmailDeliveryPageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        AlertProfile named;
        named.SetDescription("Ops");
        named.SetType("EMAIL");
        named.Alerts->GetEmailAlert()->SetAddress("ops@localhost");
        // The profile is written before LoadAlertProfiles is called, and the scripts later find
        // its row by the description "Ops", not by this file name.
        ASSERT_TRUE(named.Write(Dat("lert0000.rap")));
        TheCartridge()->LoadAlertProfiles();
    }
    // Looked up at each call, because the sheet exists only while AddProfile runs. The cast gives
    // null when the topmost window is not a property sheet.
    PropertySheet* Wizard() { return dynamic_cast<PropertySheet*>(ui.Find(ui.Top())); }
    // Records the wizard's page after each step.
    void Note() {
        // The page is read when the script reaches this call, not when it is queued, so it is the
        // page the button before it led to.
        script.AddCall([this](Ui&) { pages.push_back(Wizard()->current()); });
    }
    void Step(const char* button) {
        script.Press(button);
        Note();
    }
    // The General and DNS pages, then on to the E-Mail Alert page.
    void ToEmailPage() {
        script.AddInput(kDescriptionEdit, "type", "Name server");
        script.AddInput(kTypeList, "select", "DNS\t - Domain Name Server");
        script.Press("Next");
        script.AddInput(1097, "type", "127.0.0.1");
        script.Press("Next");
        // Only this last Next is recorded, so every list of pages starts with 16.
        Step("Next");
    }
    // Runs the wizard; true when a profile was added.
    bool Run() {
        // Starts null so that the free below does nothing when AddProfile sets no profile, as
        // after a cancel.
        PROFILE* out = nullptr;
        const bool added = TheCartridge()->AddProfile(&host, &out) == 1;
        // Steps left over mean the wizard closed or stuck before the scenario was played out, so
        // the later expectations would prove little.
        EXPECT_TRUE(script.Finished()) << script.error();
        std::free(out);
        return added;
    }
    std::string Mail(const char* key) {
        // "(none)" tells a missing key from one that is present but empty.
        return qv::ini::Read(qv::fs::ResolvePath(suite_ / "quorvane.ini"), "eMail", key).value_or("(none)");
    }

    std::vector<int> pages;
};

TEST_F(EmailDeliveryPageTest, TheDeliveryPageComesBetweenTheEmailAndPagerPagesOnlyForAProfileWithEmail) {
    ToEmailPage();
    Step("Next");                                           // nothing ticked: 18
    Step("Back");                                           // 16
    script.AddInput(kAlertProfileList, "check", "Ops");
    Step("Next");                                           // 17
    script.AddInput(kSmtpServerEdit, "set", "127.0.0.1:8025");
    Step("Back");                                           // 16
    Step("Next");                                           // 17, the typed value kept
    // This runs on the second visit to page 17, so it proves that going Back keeps the typed
    // server instead of proposing the default again.
    script.AddCall([this](Ui&) { EXPECT_EQ(Wizard()->page(kWizardEmailDelivery)->Text(kSmtpServerEdit), "127.0.0.1:8025"); });
    Step("Next");                                           // 18
    Step("Back");                                           // 17
    Step("Back");                                           // 16
    script.AddInput(kAlertProfileList, "check", "Ops");      // unticked again
    Step("Next");                                           // 18
    Step("Back");                                           // 16
    script.Press("Cancel");
    EXPECT_FALSE(Run());
    // Eleven entries: the 16 from ToEmailPage and one for each of the ten Steps. Page 17 is
    // skipped in both directions while "Ops" is unticked (16, 18, 16) and met in both while it is
    // ticked (17, 18, 17).
    EXPECT_EQ(pages, (std::vector<int>{16, 18, 16, 17, 16, 17, 18, 17, 16, 18, 16}));
    EXPECT_FALSE(qv::fs::Exists(suite_ / "quorvane.ini")) << "a cancelled wizard writes no mail settings";
}

TEST_F(EmailDeliveryPageTest, FinishWritesTheCollectedSettingsWithThePasswordEnciphered) {
    // 48 characters, so it is past the length the expectation below speaks of but still within the
    // 80 the edit takes.
    const std::string password = "a pass phrase longer than thirty-five characters";
    ToEmailPage();
    script.AddInput(kAlertProfileList, "check", "Ops");
    Step("Next");
    // Queued before the page gets any input, so it sees what the page proposes when there is no
    // quorvane.ini.
    script.AddCall([this](Ui&) {
        Dialog* page = Wizard()->page(kWizardEmailDelivery);
        EXPECT_EQ(page->Check(kSmtpRadio), 1);
        EXPECT_EQ(page->Text(kSmtpServerEdit), kDefaultSmtpServer);
        EXPECT_EQ(page->Text(kMailFromEdit), kDefaultMailSender);
        EXPECT_FALSE(page->control(kMapiProfileEdit)->enabled);
        EXPECT_TRUE(page->control(kMapiPasswordEdit)->password);
    });
    // The MAPI radio comes first to enable its two edits for typing. SMTP is chosen again
    // afterwards, so the test also covers values of the transport that is not in use.
    script.AddInput(kMapiRadio, "check");
    script.AddInput(kMapiProfileEdit, "type", "Operators");
    script.AddInput(kMapiPasswordEdit, "type", password);
    script.AddInput(kSmtpRadio, "check");
    script.AddInput(kSmtpServerEdit, "set", "127.0.0.1:8025");
    script.AddInput(kMailFromEdit, "set", "monitor@localhost");
    script.AddInput(kMailReplyToEdit, "set", "desk@localhost");
    // From page 17 the three presses lead to 18, 19 and 20, where Finish is pressed.
    for (int i = 0; i < 3; ++i) Step("Next");
    script.Press("Finish");
    EXPECT_TRUE(Run());
    EXPECT_EQ(pages, (std::vector<int>{16, 17, 18, 19, 20}));
    EXPECT_EQ(Mail("eMailType"), "SMTP");
    EXPECT_EQ(Mail("SMTPServer"), "127.0.0.1:8025");
    EXPECT_EQ(Mail("From"), "monitor@localhost");
    EXPECT_EQ(Mail("ReplyTo"), "desk@localhost");
    // Written although SMTP was chosen: the fields of both transports are kept.
    EXPECT_EQ(Mail("MAPIProfile"), "Operators");
    // A missing key would pass this check too, as Mail would return "(none)"; reading the password
    // back below proves that it was stored.
    EXPECT_EQ(Mail("MAPIPassword").find("pass phrase"), std::string::npos) << "never in clear";
    // Much larger than the password, so a shortened result could not be blamed on this buffer.
    char back[512] = "";
    QVUI_ReadEncrypt("eMail", "MAPIPassword", qv::fs::ResolvePath(suite_ / "quorvane.ini").c_str(), back, sizeof back);
    EXPECT_EQ(back, password) << "kept whole, whatever its length";
    EXPECT_FALSE(TheCartridge()->EmailSettingsPending);
    EXPECT_NE(qv::ini::Read(Dat("lert0000.amp"), "Alert_Email_List", "l0").value_or("").find("lert0000.rap"),
              std::string::npos);
}

TEST_F(EmailDeliveryPageTest, SettingsNeverConfirmedOnThePageAreNotWritten) {
    // The page shown and left with Back, then no e-mail profile after all.
    qvtest::WriteFile(suite_ / "quorvane.ini", "[eMail]\r\neMailType=SMTP\r\nSMTPServer=mail.example\r\n");
    ToEmailPage();
    script.AddInput(kAlertProfileList, "check", "Ops");
    Step("Next");
    // Typed but left with Back, so this text must not reach the file; only the page's Next
    // confirms it.
    script.AddInput(kSmtpServerEdit, "set", "typed.example");
    Step("Back");
    // The second "check" unticks "Ops", so the Next that follows goes from 16 straight to 18.
    script.AddInput(kAlertProfileList, "check", "Ops");
    for (int i = 0; i < 3; ++i) Step("Next");
    script.Press("Finish");
    EXPECT_TRUE(Run());
    EXPECT_EQ(pages, (std::vector<int>{16, 17, 16, 18, 19, 20}));
    EXPECT_TRUE(TheCartridge()->EmailSettingsPending) << "the suite still has no mail settings";
    // The whole file is compared, so even a rewrite with the same values but another layout would
    // fail.
    EXPECT_EQ(qvtest::ReadFile(suite_ / "quorvane.ini"), "[eMail]\r\neMailType=SMTP\r\nSMTPServer=mail.example\r\n");
}

TEST_F(EmailDeliveryPageTest, ATransportOtherThanSmtpInExactCaseStartsOnTheOtherTransport) {
    // The page tells the case apart: "smtp" selects MAPI, while an empty type selects SMTP.
    struct Case { const char* type; int checked; } cases[] = {{"smtp", kMapiRadio}, {"SMTP", kSmtpRadio}, {"", kSmtpRadio}, {"MAPI", kMapiRadio}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The cases share one fixture, so the pages of the case before must go or the comparison
        // at the end would see both runs.
        pages.clear();
        qvtest::WriteFile(suite_ / "quorvane.ini",
                          std::string("[eMail]\r\neMailType=") + c.type + "\r\nSMTPServer=mail.example\r\n");
        ToEmailPage();
        script.AddInput(kAlertProfileList, "check", "Ops");
        Step("Next");
        // Capturing c by reference is sound because Run plays the call within the same turn of the
        // loop.
        script.AddCall([&](Ui&) {
            Dialog* page = Wizard()->page(kWizardEmailDelivery);
            EXPECT_EQ(page->Check(c.checked), 1);
            EXPECT_EQ(page->Text(kSmtpServerEdit), "mail.example");
            EXPECT_EQ(page->control(kSmtpServerEdit)->enabled, c.checked == kSmtpRadio);
            EXPECT_EQ(page->control(kMapiPasswordEdit)->enabled, c.checked == kMapiRadio);
        });
        script.Press("Cancel");
        EXPECT_FALSE(Run());
        EXPECT_EQ(pages, (std::vector<int>{16, 17}));
    }
}

}  // namespace
