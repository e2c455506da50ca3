/*
 * Drives the SNMP trap alert page through scripted input and checks its warnings, its test trap
 * and its message template, plus the e-mail address check that is implemented beside it. Each page
 * test opens the page with or without a trap sender, sends control input and then looks at the
 * message boxes, the alert queues or the profile. The queues are created but do not run, so a test
 * alert stays pending where it can be seen. The host callbacks are shared by the tests and are
 * therefore cleared around each one.
 */
#include "cartridge/dialogs/SnmpTrapAlertPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <time.h>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/HostCallbacks.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Only its address matters here: the page asks whether a trap sender is supplied, and the queues
// do not run to call it.
int SendNothing(const char*) { return 1; }

// Title, colon and text in the form TakeBox reports. It is spelled out instead of being built from
// the header's constants, so a change of wording there makes the tests fail.
constexpr const char* kWarning =
    "SNMP Traps Disabled: SNMP Trap Alerts will not be sent while the Quorvane SNMP Agent \nis disabled. Use the "
    "General Options SNMP Panel to enable the  \nQuorvane SNMP Agent.";

class SnmpTrapAlertPageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        // Queues that take test alerts but do not run: the Test Alert
        // Status dialog closes at once.
        TheCartridge()->CreateAlertQueues();
    }
    void TearDown() override {
        TheHostCallbacks().Clear();
        DetailPageTest::TearDown();
    }
    std::unique_ptr<Dialog> Open(bool trapSender) {
        TheHostCallbacks().Clear();
        // The callback has to be supplied before Show, because the page looks for it once at init
        // and keeps the answer.
        if (trapSender) TheHostCallbacks().Supply(HOST_CALLBACK_SEND_TRAP, reinterpret_cast<void*>(&SendNothing));
        profile.StartSheet(kEditMode);
        return Show(kSnmpTrapAlertDialog, SnmpTrapAlertPageDlgProc);
    }
    void Input(Dialog& page, int id, const std::string& action, const std::string& value = {}) {
        // ApplyInput reports success with an empty text. A failed ASSERT in a helper leaves only
        // the helper, and the calling test goes on.
        ASSERT_EQ(page.ApplyInput(qv::ui::Input{id, action, value}), "") << id << " " << action;
    }
};

TEST_F(SnmpTrapAlertPageTest, WithoutATrapSenderTheBoxWarnsButKeepsItsCheckAndTestSendsNothing) {
    auto page = Open(false);
    EXPECT_FALSE(IsSnmpAgentExtensionRegistered());
    EXPECT_FALSE(page->control(1011)->enabled);
    Input(*page, kSnmpAlertEnableCheck, "check", "1");
    EXPECT_EQ(TakeBox(), kWarning);
    // With the one warning taken no box is left, so a single check warns exactly once.
    EXPECT_EQ(script.boxes.size(), 0u);
    EXPECT_EQ(page->Check(kSnmpAlertEnableCheck), 1);
    EXPECT_TRUE(page->control(kSnmpCustomizeButton)->enabled);
    Input(*page, 1011, "click");
    EXPECT_EQ(TakeBox(), kWarning);
    // Nothing is pending because TestTrap returns after the warning, before it generates an alert.
    EXPECT_FALSE(TheCartridge()->GetSnmpQueue()->TestPending());
    // Unchecking does not warn; the flag follows the box when the page is saved.
    Input(*page, kSnmpAlertEnableCheck, "check", "0");
    EXPECT_EQ(TakeBox(), "0 boxes");
    Input(*page, kSnmpAlertEnableCheck, "check", "1");
    // Drops the warning that checking the box again has raised; it was already tested above.
    script.boxes.clear();
    SaveSnmpTrapAlertPage(*page, *profile.GetAlertConfig());
    EXPECT_TRUE(profile.GetAlertConfig()->IsSnmpEnabled());
}

TEST_F(SnmpTrapAlertPageTest, TestHandsTheFixedTestTextToTheSnmpQueue) {
    // Sound is on in the profile so that the audio queue check below shows that Test switched it
    // off in its copy.
    profile.GetAlertConfig()->SetAudioEnabled(true);
    auto page = Open(true);
    Input(*page, kSnmpAlertEnableCheck, "check", "1");
    EXPECT_EQ(TakeBox(), "0 boxes");
    // The answer is scripted before the click, since the status dialog runs inside it.
    script.Press("OK");  // closes the Test Alert Status dialog
    Input(*page, 1011, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_TRUE(TheCartridge()->GetSnmpQueue()->TestPending());
    EXPECT_FALSE(TheCartridge()->GetAudioQueue()->TestPending()) << "only the trap is tested";
    EXPECT_FALSE(profile.GetAlertConfig()->IsSnmpEnabled()) << "the profile's own flag waits for OK";
    EXPECT_TRUE(profile.GetAlertConfig()->GetSnmpAlert()->Message.empty());
}

TEST_F(SnmpTrapAlertPageTest, TheTestTextNamesProfileTestAndTheTimeAsCtimeWritesIt) {
    const char* oldTz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv; oldTz is later
    // used only to tell an unset variable from an empty one.
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 944834709 is 10935 days and 50709 seconds after the start of 1970, which is Friday, 10
    // December 1999, 14:05:09 in UTC.
    EXPECT_EQ(SnmpTestText(944834709),
              "The following alert is only a test.\r\n\r\nAn alert has been generated for profile \"TEST\".\r\n"
              "The device TEST (Type: TEST) is down at Fri Dec 10 14:05:09 1999.\r\n\r\nThis alert was generated "
              "by Quorvane.");
    if (oldTz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
}

TEST_F(SnmpTrapAlertPageTest, CustomizeMessageEditsTheProfilesTemplateOnlyOnOk) {
    auto page = Open(true);
    Input(*page, kSnmpAlertEnableCheck, "check", "1");
    SnmpAlert& snmp = *profile.GetAlertConfig()->GetSnmpAlert();
    const std::string before = snmp.MessageFormat.str();
    script.AddInput(kAlertMessageEdit, "set", "%%DESCRIPTION%% is down");
    script.Press("Cancel");
    Input(*page, kSnmpCustomizeButton, "click");
    EXPECT_EQ(snmp.MessageFormat.str(), before);
    // The same text is entered as before Cancel, so the button pressed is the only difference
    // between the two runs.
    script.AddInput(kAlertMessageEdit, "set", "%%DESCRIPTION%% is down");
    script.Press("OK");
    Input(*page, kSnmpCustomizeButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_EQ(snmp.MessageFormat.str(), "%%DESCRIPTION%% is down");
}

TEST_F(SnmpTrapAlertPageTest, TheWholeProfileCheckWantsAnAddressForTheProfilesOwnEmailAlert) {
    AlertConfig config;
    Dialog window(1, "General");
    ASSERT_TRUE(window.Create(&host, 0));
    EXPECT_TRUE(ValidateEmailAlertSettings(window, config, kEditMode)) << "e-mail off";
    config.SetEmailEnabled(true);
    EXPECT_FALSE(ValidateEmailAlertSettings(window, config, kEditMode));
    EXPECT_EQ(TakeBox(), std::string(kInvalidProfileData) + ": You must enter a valid email address.");
    config.GetEmailAlert()->Address = "ops@example.org";
    // Wizard mode makes no difference here: with an address present the check returns before it
    // chooses a page to refuse.
    EXPECT_TRUE(ValidateEmailAlertSettings(window, config, kWizardMode));
    EXPECT_TRUE(ValidateSnmpTrapAlertPage(window, config, kEditMode));
}

}  // namespace
