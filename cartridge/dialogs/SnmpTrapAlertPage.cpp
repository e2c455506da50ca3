/*
 * Runs the page that turns a profile's SNMP trap alert on or off, edits its message template and
 * sends a test trap. The check box decides whether the Test and Customize buttons are enabled, and
 * the presence of a trap sender is looked up once at page init and kept for the later commands.
 * The enable flag reaches the profile only through the save routine passed on in onNotify, while a
 * customized template is written as soon as its dialog ends with OK. Test works on a copy of the
 * alert settings. Static initialization also registers the validators for the SNMP and e-mail
 * settings.
 */
#include "cartridge/dialogs/SnmpTrapAlertPage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <time.h>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/dialogs/AlertKindPage.h"
#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TestAlertStatusDialog.h"
#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSubjectText = 1174;
constexpr int kSettingsGroup = 9071;
constexpr int kTestButton = 1011;
constexpr int kEmailAddressControl = 1016;
constexpr size_t kTestTextRoom = 300;

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("SNMP Trap Alert");
    AddPageFrame(page, "SNMP Trap Alert");
    page.Add(kSubjectText, ControlKind::Static, "Generate a SNMP alert on device failure or reactivation.");
    page.Add(kSnmpAlertEnableCheck, ControlKind::CheckBox, "&Enable SNMP Trap Alert");
    page.Add(kTestButton, ControlKind::PushButton, "&Test");
    page.Add(kSettingsGroup, ControlKind::Group, "SNMP Trap Alert Settings");
    page.Add(kSnmpCustomizeButton, ControlKind::PushButton, "C&ustomize Message");
}

void WarnTrapsDisabled(Dialog& page) {
    page.MessageBox(kSnmpTrapsDisabledText, kSnmpTrapsDisabledTitle, qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
}

// The profile's message template, edited in the Customize Alert Message
// dialog; OK stores it.
void CustomizeMessage(Dialog& page) {
    MonitorProfile* profile = PageProfile(page);
    if (!profile || !profile->GetAlertConfig()) return;
    SnmpAlert& snmp = *profile->GetAlertConfig()->GetSnmpAlert();
    char buffer[kAlertMessageRoom] = {};
    const std::string& current = snmp.MessageFormat.str();
    // At most kAlertMessageRoom - 1 bytes are copied into the zeroed buffer, so a terminator is
    // left for the dialog; a longer template is cut.
    std::memcpy(buffer, current.data(), std::min(current.size(), kAlertMessageRoom - 1));
    if (CustomizeAlertMessage(&page, buffer) != qv::ui::IDOK) return;
    // The lock is taken only after the dialog has closed, so it is not held while the user types.
    auto lock = LockLiveProfile();
    snmp.MessageFormat.assign(std::string_view(buffer, strnlen(buffer, kAlertMessageRoom - 1)));
}

// Sends one test trap with the fixed test text; the profile's own settings
// are not touched.
void TestTrap(Dialog& page, bool agentRegistered) {
    // The check comes before the copy is made, so without a trap sender nothing is generated and
    // the status dialog does not open.
    if (!agentRegistered) {
        WarnTrapsDisabled(page);
        return;
    }
    MonitorProfile* profile = PageProfile(page);
    if (!profile || !profile->GetAlertConfig()) return;
    // The save, the test text and the test name below all go into this copy, so the flag in the
    // profile still waits for the page's own save.
    AlertConfig copy(*profile->GetAlertConfig());
    // The other three alert kinds are switched off in the copy, otherwise a profile with sound
    // enabled would also play it when only the trap is tested.
    copy.SetAudioEnabled(false);
    copy.SetEmailEnabled(false);
    copy.SetPagerEnabled(false);
    // Brings the current state of the check box into the copy. Test is enabled only while the box
    // is checked, so the copy's SNMP flag is on here.
    SaveSnmpTrapAlertPage(page, copy);
    if (!ValidateSnmpTrapAlertPage(page, copy, profile->GetSheetMode())) return;
    const std::string text = SnmpTestText(std::time(nullptr));
    copy.GetSnmpAlert()->SetMessage(text.c_str());
    copy.GetSnmpAlert()->SetProfileName("Test SNMP Trap");
    // The alert is generated before the status dialog opens, so that the dialog has a test to
    // follow.
    copy.Generate();
    RunTestAlertStatus(&page);
    EnableSnmpTrapAlertControls(page);
}

bool ValidateStoredSnmp(Dialog& window, MonitorProfile& profile, int sheetMode) {
    const AlertConfig* config = profile.GetAlertConfig();
    // A profile without alert settings has nothing to check and passes.
    return !config || ValidateSnmpTrapAlertPage(window, *config, sheetMode);
}

bool ValidateStoredEmail(Dialog& window, MonitorProfile& profile, int sheetMode) {
    const AlertConfig* config = profile.GetAlertConfig();
    return !config || ValidateEmailAlertSettings(window, *config, sheetMode);
}

// The whole-profile validation checks the e-mail settings the profile holds
// itself through this validator while the E-Mail Alert page has none of its
// own.
const bool g_registered = [] {
    SetAlertValidator(AlertPageSlot::kSnmpTrap, ValidateStoredSnmp);
    SetAlertValidator(AlertPageSlot::kEmail, ValidateStoredEmail);
    return true;
}();

}  // namespace

void SaveSnmpTrapAlertPage(Dialog& page, AlertConfig& config) {
    // Only the value 1 counts as checked. The control is read before the lock is taken, which then
    // covers just the one assignment.
    const bool on = page.Check(kSnmpAlertEnableCheck) == 1;
    auto lock = LockLiveProfile();
    config.SetSnmpEnabled(on);
}

// Both the Test button and the registered validator go through here, so a rule added here would
// apply to both.
bool ValidateSnmpTrapAlertPage(Dialog&, const AlertConfig&, int) { return true; }

void EnableSnmpTrapAlertControls(Dialog& page) {
    const bool on = page.Check(kSnmpAlertEnableCheck) == 1;
    page.Enable(kTestButton, on);
    page.Enable(kSnmpCustomizeButton, on);
}

bool IsSnmpAgentExtensionRegistered() { return TheHostCallbacks().Get(HOST_CALLBACK_SEND_TRAP) != nullptr; }

std::string SnmpTestText(std::time_t now) {
    struct tm local {};
    char stamp[32] = {};
    // If the time cannot be converted, the text says "down at ?." instead of failing. Otherwise
    // the stamp is in local time, so it depends on the TZ setting of the process.
    if (!localtime_r(&now, &local) || !asctime_r(&local, stamp)) std::snprintf(stamp, sizeof stamp, "%s", "?");
    // Without the line end ctime writes.
    if (char* end = std::strchr(stamp, '\n')) *end = '\0';
    char text[kTestTextRoom];
    // With a 24-character stamp the text has 194 characters, well within kTestTextRoom; snprintf
    // would cut a longer wording.
    std::snprintf(text, sizeof text,
                  "The following alert is only a test.\r\n\r\nAn alert has been generated for profile \"TEST\".\r\n"
                  "The device TEST (Type: TEST) is down at %s.\r\n\r\nThis alert was generated by Quorvane.",
                  stamp);
    return text;
}

bool ValidateEmailAlertSettings(Dialog& window, const AlertConfig& config, int sheetMode) {
    if (!config.IsEmailEnabled()) return true;
    const EmailAlert* email = config.GetEmailAlert();
    if (email && !email->GetAddress().empty()) return true;
    // The same page has a different index in the edit sheet and in the wizard; every mode other
    // than kEditMode is taken as the wizard.
    const int sheetPage = sheetMode == kEditMode ? static_cast<int>(kEditEmail) : static_cast<int>(kWizardEmail);
    return RefuseProfileData(window, sheetPage, kEmailAddressControl, "You must enter a valid email address.");
}

void SnmpTrapAlertPageDlgProc(Dialog& page) {
    (void)g_registered;
    BuildTemplate(page);
    // Held through a shared pointer because the handlers are separate lambdas, and each captures a
    // copy; they all have to see the same flag.
    auto guard = std::make_shared<bool>(false);
    // Found once per sheet, when the page opens.
    auto agentRegistered = std::make_shared<bool>(false);
    page.onInit = [guard, agentRegistered](Dialog& self) {
        *guard = false;
        InitPageLook(self);
        MonitorProfile* profile = PageProfile(self);
        if (AlertConfig* config = profile ? profile->GetAlertConfig() : nullptr) {
            // The box is set before EnableSnmpTrapAlertControls runs below, since that function
            // reads it. Without alert settings the box stays as it was built.
            self.SetCheck(kSnmpAlertEnableCheck, config->IsSnmpEnabled() ? 1 : 0);
        }
        *agentRegistered = IsSnmpAgentExtensionRegistered();
        EnableSnmpTrapAlertControls(self);
    };
    page.onCommand = [agentRegistered](Dialog& self, int id, int code) {
        if (code != qv::ui::BN_CLICKED) return;
        switch (id) {
            case kSnmpAlertEnableCheck:
                // Only checking the box warns, and the check is kept, so the alert can be set up
                // before a trap sender is available.
                if (self.Check(kSnmpAlertEnableCheck) == 1 && !*agentRegistered) WarnTrapsDisabled(self);
                EnableSnmpTrapAlertControls(self);
                break;
            case kSnmpCustomizeButton: CustomizeMessage(self); break;
            case kTestButton: TestTrap(self, *agentRegistered); break;
            default: break;
        }
    };
    page.onNotify = [guard](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        AlertKindRoutines routines;
        routines.save = [](Dialog& p, MonitorProfile& profile) {
            if (profile.GetAlertConfig()) SaveSnmpTrapAlertPage(p, *profile.GetAlertConfig());
        };
        routines.validate = ValidateStoredSnmp;
        routines.helpContext = kSnmpTrapAlertHelpContext;
        // Points into the sheet's shared state, so the visit is recorded there and not in this
        // local struct.
        routines.visited = &SheetStateOf(self).SnmpTrapAlertPageVisited;
        routines.backPage = kWizardPager;
        return AlertKindPageNotify(self, id, code, data, *guard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

}  // namespace qvm
