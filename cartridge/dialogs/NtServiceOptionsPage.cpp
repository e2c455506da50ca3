/*
 * Moves the service settings between the host and the page's controls through one process-wide
 * record. Init clears the record, has the host fill it and shows it; Apply rebuilds it from the
 * controls and hands it back. In between, the password is wiped from the record, so the edit is
 * its source when applying. Without both host callbacks the controls are disabled and Apply
 * succeeds without doing anything.
 */
#include "cartridge/dialogs/NtServiceOptionsPage.h"

#include <cstring>
#include <memory>

#include "cartridge/dialogs/OptionPages.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/HostCallbacks.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

ServiceSettings NtServiceSettings{};

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSheetIndex = 3;

// The controls disabled when the host offers no service settings. The unsupported note is left out
// because it is shown in that case.
constexpr int kFieldControls[] = {kServiceIntro,        kServiceExitNote,         kServiceUserHint,   kServicePasswordOptional,
                                  kServicePasswordLabel, kServiceUserOptional,    kServiceUserLabel,  kRunAsServiceCheck,
                                  kServiceUserEdit,      kServicePasswordEdit};

// Both callbacks are required: with the getter alone a change could not be stored, and with the
// setter alone the page could not show the current state.
bool HostOffersService() {
    const HostCallbacks& host = TheHostCallbacks();
    return host.Get(HOST_CALLBACK_GET_SERVICE) != nullptr && host.Get(HOST_CALLBACK_SET_SERVICE) != nullptr;
}

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("NT Service");
    page.Add(kServiceIntro, ControlKind::Static,
             "Check the box below if you are using Alerting and Monitoring and you would like it to run as an automatic "
             "NT Service at start-up.  The service logs on as System User and can connect to UNC paths with the "
             "specified username and password.");
    page.Add(kServiceExitNote, ControlKind::Static, "Note: Quorvane will automatically exit if the checkbox is changed.");
    page.Add(kRunAsServiceCheck, ControlKind::CheckBox, "&Run Alerting and Monitoring as an NT Service");
    page.Add(kServiceUserLabel, ControlKind::Static, "&Username:");
    // One less than the record's buffer, so the longest name that can be typed still leaves room
    // for the terminating zero.
    page.AddEdit(kServiceUserEdit, sizeof NtServiceSettings.UserName - 1);
    page.Add(kServiceUserOptional, ControlKind::Static, "(Optional)");
    page.Add(kServiceUserHint, ControlKind::Static, "(e.g. \"Domain\\username\" or \"username\")");
    page.Add(kServicePasswordLabel, ControlKind::Static, "&Password:");
    page.AddEdit(kServicePasswordEdit, 30).password = true;
    page.Add(kServicePasswordOptional, ControlKind::Static, "(Optional)");
    page.Add(kServiceUncText, ControlKind::Static, "Remote (UNC) log files are read with this account.");
    page.Add(kServiceUnsupportedNote, ControlKind::Static, "The host offers no service settings.").visible = false;
}

// Called after the first fill and again on each command from the check box, so the two edits
// follow its state. Their texts are kept while disabled, and Apply still reads them.
void EnableAccount(Dialog& page) {
    const bool on = page.Check(kRunAsServiceCheck) == 1;
    page.Enable(kServiceUserEdit, on);
    page.Enable(kServicePasswordEdit, on);
}

void Init(Dialog& page) {
    page.Show(kServiceUncText, false);
    // Cleared before the host check too, so nothing from an earlier opening remains when the page
    // turns out to be unsupported.
    std::memset(&NtServiceSettings, 0, sizeof NtServiceSettings);
    if (!HostOffersService()) {
        for (int id : kFieldControls) page.Enable(id, false);
        page.Show(kServiceUnsupportedNote, true);
        return;
    }
    NtServiceSettings.Fields = kServiceRequestFields;
    TheHostCallbacks().GetService(&NtServiceSettings);
    // The host writes into these fixed arrays, so the last byte of each is forced to zero before
    // they are read as C strings.
    NtServiceSettings.UserName[sizeof NtServiceSettings.UserName - 1] = '\0';
    NtServiceSettings.Password[sizeof NtServiceSettings.Password - 1] = '\0';
    page.SetCheck(kRunAsServiceCheck, NtServiceSettings.RunAsService != 0 ? 1 : 0);
    page.SetText(kServiceUserEdit, NtServiceSettings.UserName);
    page.SetText(kServicePasswordEdit, NtServiceSettings.Password);
    // The page keeps the password in its edit only.
    std::memset(NtServiceSettings.Password, 0, sizeof NtServiceSettings.Password);
    EnableAccount(page);
}

intptr_t Apply(Dialog& page) {
    // Reported as success so that this page does not block the sheet from being applied.
    if (!HostOffersService()) return qv::ui::PSNRET_NOERROR;
    NtServiceSettings.RunAsService = page.Check(kRunAsServiceCheck) == 1 ? 1 : 0;
    const std::string user = page.Text(kServiceUserEdit);
    const std::string password = page.Text(kServicePasswordEdit);
    // std::string::copy writes no terminating zero, so the buffers are zeroed first. With "ops"
    // three bytes are copied and the fourth is already zero, and no tail of a longer earlier name
    // is left. The copies stop one byte short of the buffer for the same reason.
    std::memset(NtServiceSettings.UserName, 0, sizeof NtServiceSettings.UserName);
    std::memset(NtServiceSettings.Password, 0, sizeof NtServiceSettings.Password);
    user.copy(NtServiceSettings.UserName, sizeof NtServiceSettings.UserName - 1);
    password.copy(NtServiceSettings.Password, sizeof NtServiceSettings.Password - 1);
    const bool stored = TheHostCallbacks().SetService(&NtServiceSettings);
    // Wiped before the result is examined, so the password leaves the record on failure as well as
    // on success.
    std::memset(NtServiceSettings.Password, 0, sizeof NtServiceSettings.Password);
    // Nothing changed when the host could not store the record: the sheet
    // can still be cancelled.
    if (!stored) return RefuseOption(page, kSheetIndex, kRunAsServiceCheck, "The service settings cannot be stored.");
    // The host has already taken the settings and Cancel could not undo that, so the sheet is told
    // to offer closing instead.
    if (qv::ui::PropertySheet* sheet = page.sheet()) sheet->CancelToClose();
    return qv::ui::PSNRET_NOERROR;
}

}  // namespace

void NtServiceOptionsDlgProc(Dialog& page) {
    BuildTemplate(page);
    page.onInit = Init;
    page.onCommand = [](Dialog& self, int id, int) {
        if (id == kRunAsServiceCheck) EnableAccount(self);
    };
    page.onNotify = [](Dialog& self, int, int code, intptr_t) -> intptr_t {
        switch (code) {
            case qv::ui::PSN_APPLY: {
                const intptr_t answer = Apply(self);
                self.SetMsgResult(answer);
                return answer;
            }
            // There is nothing to undo, since edits reach the host in Apply and not before.
            case qv::ui::PSN_RESET: return 0;
            case qv::ui::PSN_HELP: PageHelp(self, kNtServiceOptionsHelpContext); return 1;
            default: return 0;
        }
    };
}

}  // namespace qvm
