/*
 * Checks the completeness rule on INI files written by the test, and the dialog's refusals and
 * saving by way of a scripted user. The steps and the checks on the open dialog are queued first;
 * Run then opens the dialog, which plays them, and returns its result. What the dialog did is
 * judged by the message boxes the script recorded and by the file afterwards.
 */
#include "cartridge/dialogs/EmailDeliverySettingsDialog.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/ReportDialogsTestSupport.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class EmailSettingsTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        // The presenter is set before any dialog opens, so the script answers it.
        ui.SetPresenter(&script);
        ini = suite_ / "quorvane.ini";
    }
    int Run() {
        const int result = EmailDeliverySettings(&host, ini);
        EXPECT_TRUE(script.Finished()) << script.error();
        return result;
    }
    // The dialog is looked up when the script reaches the call, since none exists yet while the
    // steps are queued.
    void OnDialog(std::function<void(Dialog&)> f) {
        script.AddCall([f](Ui& u) { f(*dynamic_cast<Dialog*>(u.Find(u.Top()))); });
    }

    // The order matters: ui is built on loop and host on ui, and they are destroyed in reverse.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    qvmtest::AnswerScript script;
    Window host{ui};
    std::string ini;
};

TEST_F(EmailSettingsTest, TheSettingsAreCompleteOnlyWithEveryFieldOfTheirKind) {
    struct Case {
        const char* text;
        bool complete;
    } cases[] = {
        {"", false},
        {"[eMail]\r\neMailType=smtp\r\nSMTPServer=s\r\nFrom=f@x\r\nReplyTo=r@x\r\n", true},
        {"[eMail]\r\neMailType=SMTP\r\nSMTPServer=s\r\nFrom=f@x\r\n", false},
        {"[eMail]\r\nSMTPServer=s\r\nFrom=f@x\r\nReplyTo=r@x\r\n", false},
        {"[eMail]\r\neMailType=MAPI\r\nMAPIProfile=p\r\n", false},
        // The shipped placeholders are no settings.
        {"[eMail]\r\neMailType=SMTP\r\nSMTPServer=MAIL\r\nFrom=user@domain.com\r\nReplyTo=r@x\r\nMAPIProfile=user@domain.com\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qvtest::WriteFile(ini, c.text);
        EXPECT_EQ(EmailSettingsComplete(ini), c.complete);
    }
    // The complete MAPI case stands apart from the table because its password must be enciphered
    // into the file by a call.
    qvtest::WriteFile(ini, "[eMail]\r\neMailType=MAPI\r\nMAPIProfile=p\r\n");
    ASSERT_NE(QVUI_WriteEncrypt("eMail", "MAPIPassword", ini.c_str(), "pw"), 0);
    EXPECT_TRUE(EmailSettingsComplete(ini));
}

TEST_F(EmailSettingsTest, ARefusedFieldWritesNothingAtAll) {
    const std::string before = "[eMail]\r\neMailType=MAPI\r\nSMTPServer=old.example.org\r\n";
    qvtest::WriteFile(ini, before);
    OnDialog([](Dialog& d) {
        EXPECT_EQ(d.Check(kEmailMapiRadio), 1);
        EXPECT_FALSE(d.control(kEmailSmtpServer)->enabled);
        EXPECT_TRUE(d.control(kEmailMapiPassword)->password);
    });
    // The file starts on MAPI with the SMTP fields disabled; the click enables them for the input
    // that follows.
    script.AddInput(kEmailSmtpRadio, "click");
    script.AddInput(kEmailSmtpServer, "set", "smtp.example.org");
    // Server and Reply-To are filled but From is left out, so From is the field refused.
    script.AddInput(kEmailReplyTo, "type", "ops@example.org");
    script.Press("OK");
    OnDialog([](Dialog& d) {
        EXPECT_FALSE(d.ended());
        EXPECT_EQ(d.focus(), kEmailFrom);
    });
    // Switching the kind changes what is needed: the empty From no longer matters, and the empty
    // MAPI profile is refused instead.
    script.AddInput(kEmailMapiRadio, "click");
    script.Press("OK");
    OnDialog([](Dialog& d) { EXPECT_EQ(d.focus(), kEmailMapiProfile); });
    script.Press("Cancel");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(script.boxes, (std::vector<std::string>{"Invalid Email Configuration: Invalid SMTP From Address",
                                                      "Invalid Email Configuration: Invalid MAPI Profile"}));
    // Neither the new server nor the changed kind may appear after two refusals and a cancel.
    EXPECT_EQ(qvtest::ReadFile(ini), before);
}

TEST_F(EmailSettingsTest, SavedSettingsAreWrittenTogetherWithThePasswordEnciphered) {
    // The placeholders alone are refused as a server.
    script.AddInput(kEmailSmtpServer, "set", "mail");
    // Server and sender are set while SMTP is still chosen, because the next click disables both
    // fields.
    script.AddInput(kEmailFrom, "set", "user@domain.com");
    script.AddInput(kEmailMapiRadio, "click");
    script.AddInput(kEmailMapiProfile, "set", "user@domain.com");
    script.AddInput(kEmailMapiPassword, "type", "Mapi-s3cret");
    script.Press("OK");
    // Changing one of the three placeholders is enough, so the second OK saves although server and
    // sender still hold theirs.
    script.AddInput(kEmailMapiProfile, "set", "Outlook");
    script.Press("OK");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(script.boxes, std::vector<std::string>{"Invalid Email Configuration: Invalid SMTP Server"});
    EXPECT_EQ(qv::ini::Read(ini, "eMail", "eMailType"), "MAPI");
    EXPECT_EQ(qv::ini::Read(ini, "eMail", "MAPIProfile"), "Outlook");
    // The field of the kind not chosen is written too.
    EXPECT_EQ(qv::ini::Read(ini, "eMail", "SMTPServer"), "mail");
    EXPECT_EQ(qvtest::ReadFile(ini).find("Mapi-s3cret"), std::string::npos);
    // 80 characters, the most the field takes, and the terminating null.
    char clear[81] = "";
    ASSERT_NE(QVUI_ReadEncrypt("eMail", "MAPIPassword", ini.c_str(), clear, sizeof clear), 0);
    EXPECT_STREQ(clear, "Mapi-s3cret");
    EXPECT_TRUE(EmailSettingsComplete(ini));
}

}  // namespace
