// The E-Mail Alert Profile dialog on a named profile: what it proposes, what
// OK stores and refuses, and Test.
#include "cartridge/dialogs/EmailAlertProfileDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/dialogs/AlertProfileDialogTestFixture.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// The template arguments give the shared fixture the dialog's number and its setup function.
// Email() looks the alert up through the named profile on each call, so it reads the configuration
// the profile holds at that moment.
class EmailAlertProfileDialogTest
    : public qvmtest::AlertProfileDialogTest<kEmailAlertProfileDialog, EmailAlertProfileDlgProc> {
protected:
    EmailAlert& Email() { return *named.Alerts->GetEmailAlert(); }
};

// Each row sets what the suite and the profile hold and what the two fields must then show: the
// profile's value first, then the suite's, then the built-in one.
TEST_F(EmailAlertProfileDialogTest, EmptyFieldsAreProposedFromTheSuitesMailSettings) {
    struct Case {
        const char* name;
        const char* suiteIni;  // nullptr: no quorvane.ini
        const char* address;
        const char* subject;
        const char* shownAddress;
        const char* shownSubject;
    } cases[] = {
        {"nothing anywhere", nullptr, "", "", kDefaultAlertAddress, "Quorvane Alert"},
        {"the reports' subject is not the alerts'", "[eMail]\r\nFrom=desk@localhost\r\nSubject=Quorvane Reports\r\n", "",
         "", "desk@localhost", "Quorvane Alert"},
        {"in any case", "[eMail]\r\nSubject=QUORVANE reports\r\n", "", "", kDefaultAlertAddress, "Quorvane Alert"},
        {"an empty subject", "[eMail]\r\nFrom=\r\nSubject=\r\n", "", "", kDefaultAlertAddress, "Quorvane Alert"},
        {"a subject of the suite's own", "[eMail]\r\nSubject=Disk alarms\r\n", "", "", kDefaultAlertAddress,
         "Disk alarms"},
        {"the profile's own win", "[eMail]\r\nFrom=desk@localhost\r\nSubject=Disk alarms\r\n", "ops@localhost", "Down",
         "ops@localhost", "Down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous row, so that a row without quorvane.ini really runs
        // without one.
        std::remove((suite_ / "quorvane.ini").c_str());
        if (c.suiteIni) qvtest::WriteFile(suite_ / "quorvane.ini", c.suiteIni);
        // The profile must be set before Open, because the proposals are made while the dialog
        // opens.
        Email().SetAddress(c.address);
        Email().SetSubject(c.subject);
        auto dialog = Open();
        EXPECT_EQ(dialog->Text(kEmailSendToEdit), c.shownAddress);
        EXPECT_EQ(dialog->Text(kEmailSubjectEdit), c.shownSubject);
        EXPECT_EQ(dialog->control(kEmailSendToEdit)->limit, 80u);
    }
}

// A row with an empty message must pass; any other row names the text of the message box and the
// field that must have the focus after it.
TEST_F(EmailAlertProfileDialogTest, OkStoresTheFieldsAndRefusesAMissingNameOrAddressOnItsField) {
    struct Case {
        const char* name;
        const char* description;
        const char* address;
        const char* subject;
        const char* message;  // "" passes
        int focus;
    } cases[] = {
        {"no name", "", "ops@localhost", "Down", "You must enter a valid email profile name.", kAlertProfileNameEdit},
        {"no address", "Ops", "", "Down", "You must enter a valid email address.", kEmailSendToEdit},
        {"no subject", "Ops", "ops@localhost", "", "", 0},
        {"everything", "Ops", "ops@localhost; lead@localhost", "Down", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = Open();
        // Sets all three fields in every row, since the fields saved by an earlier row would
        // otherwise show up in the next.
        dialog->SetText(kAlertProfileNameEdit, c.description);
        dialog->SetText(kEmailSendToEdit, c.address);
        dialog->SetText(kEmailSubjectEdit, c.subject);
        Input(*dialog, IDOK, "click");
        const bool pass = std::string(c.message).empty();
        EXPECT_EQ(dialog->ended(), pass);
        // TakeBox answers "0 boxes" when no message box was shown, else the box's title and text
        // joined by a colon.
        EXPECT_EQ(TakeBox(), pass ? "0 boxes" : std::string(kInvalidProfileData) + ": " + c.message);
        if (!pass) {
            EXPECT_EQ(dialog->focus(), c.focus);
            continue;
        }
        EXPECT_EQ(dialog->result(), IDOK);
        EXPECT_EQ(named.Type, "EMAIL");
        EXPECT_TRUE(named.Alerts->IsEmailEnabled());
        EXPECT_EQ(named.GetDescription(), c.description);
        EXPECT_EQ(Email().GetAddress(), c.address);
        // The row without a subject passes too, and the profile then holds "Quorvane Alert" in
        // place of the empty text.
        EXPECT_EQ(Email().GetSubject(), *c.subject ? c.subject : "Quorvane Alert");
    }
}

// Pager and audio are switched on beforehand; otherwise their empty queues at the end would prove
// nothing.
TEST_F(EmailAlertProfileDialogTest, TestQueuesOnlyTheEmailOfACopyAndOnlyWhenTheFieldsPass) {
    AlertCartridge* cartridge = TheCartridge();
    named.Alerts->SetPagerEnabled(true);
    named.Alerts->SetAudioEnabled(true);
    auto dialog = Open();
    dialog->SetText(kEmailSendToEdit, "");
    Input(*dialog, kAlertProfileTestButton, "click");
    // The name and the address are both empty here, and the box speaks of the name because that is
    // checked first. Nothing may be queued after a refusal.
    EXPECT_EQ(TakeBox(), std::string(kInvalidProfileData) + ": You must enter a valid email profile name.");
    EXPECT_FALSE(cartridge->GetEmailQueue()->TestPending());

    dialog->SetText(kAlertProfileNameEdit, "Ops");
    dialog->SetText(kEmailSendToEdit, "ops@localhost");
    // Has to be scripted before the click, because the click itself runs the status dialog modally
    // and returns only when it is closed.
    script.Press("OK");  // closes the Test Alert Status dialog
    Input(*dialog, kAlertProfileTestButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_TRUE(cartridge->GetEmailQueue()->TestPending());
    EXPECT_FALSE(cartridge->GetPagerQueue()->TestPending()) << "only the e-mail is tested";
    EXPECT_FALSE(cartridge->GetAudioQueue()->TestPending());
    // The values stay saved in the profile; its own configuration is not
    // the one sent.
    EXPECT_EQ(Email().GetAddress(), "ops@localhost");
    // The copy had its pager switched off and its message filled in; the profile's pager flag and
    // empty message show that neither change reached the original.
    EXPECT_TRUE(named.Alerts->IsPagerEnabled());
    EXPECT_EQ(Email().Message, "");
    // Test does not end the editor, so the user can go on editing.
    EXPECT_FALSE(dialog->ended());
}

// Fixes the time zone to UTC for the comparison, as the message uses local time, and puts the old
// zone back at the end.
TEST_F(EmailAlertProfileDialogTest, TheTestMessageNamesProfileTestAndTheLocalTime) {
    const char* tz = std::getenv("TZ");
    // Copies the value because setenv may invalidate the pointer from getenv. After that, tz
    // itself tells only whether the variable was set.
    const std::string saved = tz ? tz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(EmailTestMessage(1700000000),  // Tue Nov 14 22:13:20 2023 UTC
              "The following alert is only a test.\r\n\r\nAn alert has been generated for profile \"TEST\".\r\n"
              "The device TEST (Type: TEST) is down at Tue Nov 14 22:13:20 2023.\r\n\r\n"
              "This alert was generated by Quorvane.");
    // A day below 10 is written with one digit and a single space before it, unlike the padded
    // form of ctime.
    EXPECT_NE(EmailTestMessage(1699000000).find("down at Fri Nov 3 08:26:40 2023."), std::string::npos);
    // An unset TZ and an empty one mean different zones, so a variable that was missing is removed
    // again instead of being set to "".
    if (tz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
