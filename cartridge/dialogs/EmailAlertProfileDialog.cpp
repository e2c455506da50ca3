/*
 * Edits one e-mail alert profile in place, reached through a pointer in the dialog's parameter.
 * Opening fills the fields from the profile and proposes values for an empty address or subject.
 * OK and Test both save the fields into the profile first and validate the profile afterwards, so
 * validation sees what was typed. Customize Message changes the message template through a fixed
 * buffer, and Test sends from a copy of the alert configuration. Cancel just ends the dialog and
 * does not undo what was saved before.
 */
#include "cartridge/dialogs/EmailAlertProfileDialog.h"

#include <algorithm>
#include <cstring>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/TestAlertStatusDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kNameGroup = 1152;
constexpr int kNameText = 1153;
constexpr int kSettingsGroup = 9071;
constexpr int kSettingsText = 9072;
constexpr int kExampleText = 1017;
constexpr int kSendToLabel = 9073;
constexpr int kSubjectLabel = 9074;
constexpr size_t kEditLimit = 80;
constexpr const char* kAlertSubject = "Quorvane Alert";

void BuildTemplate(Dialog& dialog) {
    // A caption that is already set is kept.
    if (dialog.caption().empty()) dialog.SetCaption("E-Mail Alert Profile");
    dialog.Add(kNameGroup, ControlKind::Group, "Profile Name");
    dialog.Add(kNameText, ControlKind::Static, "Specify a name for this E-Mail Alert &Profile");
    dialog.AddEdit(kAlertProfileNameEdit, kEditLimit);
    dialog.Add(kAlertProfileTestButton, ControlKind::PushButton, "&Test");
    dialog.Add(kSettingsGroup, ControlKind::Group, "E-Mail Settings");
    dialog.Add(kSettingsText, ControlKind::Static, "Please provide the address and subject for the E-Mail alert.");
    dialog.Add(kSendToLabel, ControlKind::Static, "&Send to");
    dialog.AddEdit(kEmailSendToEdit, kEditLimit);
    dialog.Add(kExampleText, ControlKind::Static, "Example: operator@example.com");
    dialog.Add(kSubjectLabel, ControlKind::Static, "S&ubject:");
    dialog.AddEdit(kEmailSubjectEdit, kEditLimit);
    dialog.Add(kAlertProfileCustomizeButton, ControlKind::PushButton, "C&ustomize Message");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

// Reverses the cast made in RunEmailAlertProfileDialog. The result is null when the dialog was
// opened without a profile, so both handlers check it.
AlertProfile* ProfileOf(const Dialog& dialog) { return reinterpret_cast<AlertProfile*>(dialog.param()); }

// A key of the suite's [eMail] section (quorvane.ini of the install folder).
std::string SuiteMailSetting(const char* key) {
    // No cartridge and no such key both give an empty string, which lets Fill treat them alike and
    // go on to its next proposal.
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return {};
    const std::string file = qv::fs::ResolvePath(cartridge->GetInstallFolder() + "quorvane.ini");
    return qv::ini::Read(file, "eMail", key).value_or("");
}

// Takes the first address that is not empty from the profile, the suite's From and the built-in
// default. Proposals go only into the controls; the profile gets them when the fields are saved.
void Fill(Dialog& dialog, AlertProfile& profile) {
    if (!profile.GetDescription().empty()) dialog.SetText(kAlertProfileNameEdit, profile.GetDescription());
    const EmailAlert* email = profile.Alerts ? profile.Alerts->GetEmailAlert() : nullptr;
    std::string address = email ? email->GetAddress() : std::string();
    if (address.empty()) address = SuiteMailSetting("From");
    if (address.empty()) address = kDefaultAlertAddress;
    dialog.SetText(kEmailSendToEdit, address);
    std::string subject = email ? email->GetSubject() : std::string();
    if (subject.empty()) {
        subject = SuiteMailSetting("Subject");
        // Applies to the suite's subject only, in any letter case: "QUORVANE reports" turns into
        // "Quorvane Alert", "Disk alarms" stays. A subject stored in the profile never gets here.
        if (subject.empty() || qv::text::EqualsNoCase(subject, "Quorvane Reports")) subject = kAlertSubject;
    }
    dialog.SetText(kEmailSubjectEdit, subject);
}

// Needs profile.Alerts to exist; the dialog's onInit creates it before a button can be clicked.
void CustomizeMessage(Dialog& dialog, AlertProfile& profile) {
    EmailAlert& email = *profile.Alerts->GetEmailAlert();
    // The buffer starts zeroed and takes at most kAlertMessageRoom - 1 characters, so it ends in a
    // zero even when the stored template is longer.
    char buffer[kAlertMessageRoom] = {};
    const std::string& current = email.MessageFormat.str();
    std::memcpy(buffer, current.data(), std::min(current.size(), kAlertMessageRoom - 1));
    // Any answer but IDOK leaves the stored template as it was.
    if (CustomizeAlertMessage(&dialog, buffer) != qv::ui::IDOK) return;
    email.MessageFormat.assign(std::string_view(buffer, strnlen(buffer, kAlertMessageRoom - 1)));
}

// Mails the fixed test message to the profile's recipients; the profile's
// own configuration is not sent, a copy of it is.
void TestEmail(Dialog& dialog, AlertProfile& profile) {
    // Saving comes first because validation reads the profile, not the controls, and because the
    // copy made below must carry the address just typed.
    SaveEmailAlertProfileDialog(dialog, profile);
    if (!ValidateEmailAlertProfile(dialog, profile)) return;
    AlertConfig copy(*profile.Alerts);
    // Switches the other alert kinds off in the copy alone, so Generate works on the e-mail while
    // the profile keeps its own pager, audio and SNMP flags.
    copy.SetAudioEnabled(false);
    copy.SetPagerEnabled(false);
    copy.SetSnmpEnabled(false);
    EmailAlert& email = *copy.GetEmailAlert();
    email.SetMessage(EmailTestMessage(std::time(nullptr)).c_str());
    email.SetProfileName("Test Email");
    copy.Generate();
    RunTestAlertStatus(&dialog);
}

// Answers false so that a validation step can return the call directly.
bool Refuse(Dialog& dialog, int control, const char* text) {
    dialog.SetFocus(control);
    dialog.MessageBox(text, kInvalidProfileData, qv::ui::MB_OK);
    return false;
}

}  // namespace

// Builds the time from its own name tables, so the English day and month names do not change with
// the locale. The time is padded to two digits but the day of the month is not, as in "Fri Nov 3
// 08:26:40 2023".
std::string EmailTestMessage(std::time_t when) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64];
    // tm_year counts from 1900, so 123 prints as 2023; the remainders keep both table indexes in
    // range.
    std::snprintf(stamp, sizeof stamp, "%s %s %d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return std::string("The following alert is only a test.\r\n\r\nAn alert has been generated for profile \"TEST\".\r\n"
                       "The device TEST (Type: TEST) is down at ") +
           stamp + ".\r\n\r\nThis alert was generated by Quorvane.";
}

// Creates the alert configuration when the profile has none, and does not check the values; call
// ValidateEmailAlertProfile afterwards.
void SaveEmailAlertProfileDialog(Dialog& dialog, AlertProfile& profile) {
    if (!profile.Alerts) profile.Alerts = std::make_unique<AlertConfig>();
    profile.Alerts->SetEmailEnabled(true);
    profile.SetDescription(dialog.Text(kAlertProfileNameEdit).c_str());
    profile.SetType("EMAIL");
    EmailAlert& email = *profile.Alerts->GetEmailAlert();
    email.SetAddress(dialog.Text(kEmailSendToEdit).c_str());
    const std::string subject = dialog.Text(kEmailSubjectEdit);
    email.SetSubject(subject.empty() ? kAlertSubject : subject.c_str());
}

// Judges the saved profile, so the controls must be saved before. The name is tested first: with
// name and address both empty, only the message about the name appears.
bool ValidateEmailAlertProfile(Dialog& dialog, const AlertProfile& profile) {
    if (profile.GetDescription().empty())
        return Refuse(dialog, kAlertProfileNameEdit, "You must enter a valid email profile name.");
    const EmailAlert* email = profile.Alerts ? profile.Alerts->GetEmailAlert() : nullptr;
    if (!email || email->GetAddress().empty())
        return Refuse(dialog, kEmailSendToEdit, "You must enter a valid email address.");
    return true;
}

void EmailAlertProfileDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        self.SetBold(kSettingsGroup);
        AlertProfile* profile = ProfileOf(self);
        // A dialog without a profile has nothing to edit and ends before any field is filled.
        if (!profile) {
            self.End(0);
            return;
        }
        // CustomizeMessage relies on this configuration being there.
        if (!profile->Alerts) profile->Alerts = std::make_unique<AlertConfig>();
        Fill(self, *profile);
    };
    dialog.onCommand = [](Dialog& self, int id, int code) {
        // Lets only clicks through; other notifications from the controls are ignored.
        if (code != qv::ui::BN_CLICKED) return;
        AlertProfile* profile = ProfileOf(self);
        if (!profile) return;
        switch (id) {
            case qv::ui::IDOK:
                SaveEmailAlertProfileDialog(self, *profile);
                // On a refusal the dialog stays open with the focus on the field to correct.
                if (ValidateEmailAlertProfile(self, *profile)) self.End(qv::ui::IDOK);
                break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kEmailAlertProfileHelpContext); break;
            case kAlertProfileCustomizeButton: CustomizeMessage(self, *profile); break;
            case kAlertProfileTestButton: TestEmail(self, *profile); break;
            default: break;
        }
    };
}

int RunEmailAlertProfileDialog(Dialog& owner, AlertProfile& profile) {
    Dialog dialog(kEmailAlertProfileDialog, "");
    EmailAlertProfileDlgProc(dialog);
    const int result = dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&profile));
    // Everything but IDOK becomes 0, so callers need to tell just two results apart.
    return result == qv::ui::IDOK ? qv::ui::IDOK : 0;
}

}  // namespace qvm
