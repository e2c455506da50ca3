/*
 * Runs the Windows System and Netware Server pages from one set of routines, with a constant
 * record for each holding its title, example, network kind and help id. SetUp builds the controls
 * and installs the handlers, Init fills the controls from the profile, and Save writes them back.
 * Validate looks at the stored settings, so Save has to run before it. The port setting serves as
 * the on/off flag of the login test. Both validators are also registered by monitor type during
 * static initialization.
 */
#include "cartridge/dialogs/NetworkServerPages.h"

#include <memory>

#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/MonitorTypePage.h"
#include "cartridge/dialogs/NetworkTree.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/SelectComputerDialog.h"
#include "cartridge/engine/MachineNames.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kExampleLabel = 9093;
// Longest server name, in characters, that is stored in the settings; longer text is cut. The next
// constant is the smaller limit for a name handed to the Select a Computer dialog.
constexpr size_t kNameRoom = 2048;
constexpr size_t kRecordRoom = 255;

// The values in which the two pages differ. The strings are literals, so a copy of the record can
// be kept in a handler.
struct PageKind {
    int dialog;
    int32_t type;
    const char* title;
    const char* example;
    int32_t network;
    uint32_t help;
};
constexpr PageKind kWindowsSystemKind = {kWindowsSystemDialog, kWindowsSystem, "Windows System Monitor", "Example: \\\\Server",
                                     kWindowsNetworkKind, 8089};
constexpr PageKind kNetwareServerKind = {kNetwareServerDialog, kNetwareServer, "Netware Server Monitor", "Example: FS1",
                                     kNetwareNetworkKind, 8088};

// Disabling leaves the texts in place, and Save stores the user and password even when the box is
// not ticked. Ticking it again brings the same login back into use.
void EnableLogin(Dialog& page) {
    const bool on = page.Check(kLoginTestCheck) == 1;
    for (int id : {kLoginUserEdit, kLoginPasswordEdit, kLoginUserLabel, kLoginPasswordLabel}) page.Enable(id, on);
}

void BuildTemplate(Dialog& page, const PageKind& kind) {
    page.SetCaption("Profile Details");
    AddPageFrame(page, kind.title);
    page.Add(kServerNameLabel, ControlKind::Static, "&System Name");
    page.AddEdit(kServerNameEdit, 80);
    page.Add(kSelectServerButton, ControlKind::PushButton, "S&elect Server...");
    page.Add(kExampleLabel, ControlKind::Static, kind.example);
    page.Add(kLoginTestCheck, ControlKind::CheckBox, "&Verify Successful &Login (optional)");
    page.Add(kLoginUserLabel, ControlKind::Static, "&User Name");
    page.AddEdit(kLoginUserEdit, 40);
    page.Add(kLoginPasswordLabel, ControlKind::Static, "Pa&ssword");
    page.AddEdit(kLoginPasswordEdit, 30).password = true;
    AddMonitorTimingControls(page, kTimingAll);
}

void Init(Dialog& page) {
    InitPageLook(page);
    MonitorProfile* profile = PageProfile(page);
    // Without a profile the page still gets its look, but its controls stay unfilled.
    if (!profile) return;
    const MonitorSettings& settings = *profile->GetSettings();
    FillMonitorTiming(page, settings);
    // Any port but 0 ticks the box, and a save stores 1 for a ticked box, so a port of 80 would
    // come back as 1. The check has to be set before EnableLogin, which reads it from the page.
    page.SetCheck(kLoginTestCheck, settings.GetPort() != 0 ? 1 : 0);
    EnableLogin(page);
    page.SetText(kServerNameEdit, settings.GetHostName());
    page.SetText(kLoginUserEdit, settings.GetUserName());
    page.SetText(kLoginPasswordEdit, settings.GetPassword());
}

// The record lives on the stack and the dialog works on it through its address, which holds
// because DoModal returns only after the dialog has closed. Any result other than OK leaves the
// edit as it was.
void SelectServer(Dialog& page, const PageKind& kind) {
    SelectComputerRecord record;
    record.NetworkKind = kind.network;
    record.ComputerName = page.Text(kServerNameEdit).substr(0, kRecordRoom);
    Dialog dialog(kSelectComputerDialog, "");
    SelectComputerDlgProc(dialog);
    if (dialog.DoModal(&page, reinterpret_cast<intptr_t>(&record)) == qv::ui::IDOK)
        page.SetText(kServerNameEdit, record.ComputerName);
}

void Save(Dialog& page, MonitorProfile& profile) {
    // The three texts are copied out of the page before the lock is taken.
    const std::string name = page.Text(kServerNameEdit).substr(0, kNameRoom);
    const std::string user = page.Text(kLoginUserEdit);
    const std::string password = page.Text(kLoginPasswordEdit);
    {
        // Released at the end of this block, so SaveMonitorTiming takes its own lock while this
        // one is no longer held.
        auto lock = LockLiveProfile();
        MonitorSettings& settings = *profile.GetSettings();
        settings.SetHostName(name.c_str());
        settings.SetUserName(user.c_str());
        settings.SetPassword(password.c_str());
        settings.SetPort(page.Check(kLoginTestCheck) == 1 ? 1 : 0);
    }
    SaveMonitorTiming(page, profile);
}

// The name is checked first and the timing only when it passes, so a page with several bad values
// reports one at a time.
bool Validate(Dialog& window, MonitorProfile& profile) {
    const std::string& name = profile.GetSettings()->GetHostName();
    if (name.empty() || !IsValidMachineName(name.c_str()))
        return RefuseProfileData(window, TypePageIndex(profile), kServerNameEdit, "You must enter a valid host name.");
    return ValidateMonitorTiming(window, profile);
}

void SetUp(Dialog& page, const PageKind& kind) {
    BuildTemplate(page, kind);
    // Each page has its own flag, so two open pages do not block each other's OK. The init and
    // notify handlers share ownership, which keeps it alive after SetUp returns. Opening the page
    // clears it.
    auto guard = std::make_shared<bool>(false);
    page.onInit = [guard](Dialog& self) {
        *guard = false;
        Init(self);
    };
    // The record is captured by value, so the handler does not depend on the reference passed to
    // SetUp.
    page.onCommand = [kind](Dialog& self, int id, int) {
        if (id == kSelectServerButton) SelectServer(self, kind);
        if (id == kLoginTestCheck) EnableLogin(self);
    };
    page.onNotify = [guard](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        const bool netware = self.resource() == kNetwareServerDialog;
        // Activate and back are left empty, which MonitorTypePageNotify allows for. The help id
        // follows the dialog's resource, and any resource but the Netware one gets the Windows
        // System help.
        const MonitorTypeRoutines routines{Save, Validate,
                                           netware ? kNetwareServerKind.help : kWindowsSystemKind.help};
        return MonitorTypePageNotify(self, id, code, data, *guard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

// The validators of the two types, also run for the edit sheet when the
// page was not visited.
const bool g_registered = [] {
    // Registered by type rather than by page, so validation needs only a window and a profile. The
    // last argument is not used.
    SetTypeValidator(kWindowsSystem, [](Dialog& w, MonitorProfile& p, int) { return Validate(w, p); });
    SetTypeValidator(kNetwareServer, [](Dialog& w, MonitorProfile& p, int) { return Validate(w, p); });
    return true;
}();

}  // namespace

void WindowsSystemPageDlgProc(Dialog& page) { SetUp(page, kWindowsSystemKind); }
void NetwareServerPageDlgProc(Dialog& page) { SetUp(page, kNetwareServerKind); }

// Chooses the page by the dialog's resource; any resource other than the Netware one becomes a
// Windows System page.
void NetworkServerPageDlgProc(Dialog& page) {
    (void)g_registered;
    if (page.resource() == kNetwareServerDialog)
        NetwareServerPageDlgProc(page);
    else
        WindowsSystemPageDlgProc(page);
}

// Named entry points for each type. Both lead to the same Save and Validate, so a change to either
// of those affects both monitor types.
void SaveWindowsSystemPage(Dialog& page, MonitorProfile& profile) { Save(page, profile); }
void SaveNetwareServerPage(Dialog& page, MonitorProfile& profile) { Save(page, profile); }
bool ValidateWindowsSystemPage(Dialog& window, MonitorProfile& profile) { return Validate(window, profile); }
bool ValidateNetwareServerPage(Dialog& window, MonitorProfile& profile) { return Validate(window, profile); }

}  // namespace qvm
