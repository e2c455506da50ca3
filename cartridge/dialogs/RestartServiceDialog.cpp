/*
 * Lets the user pick the service unit that a restart action restarts, working on a copy of the
 * action's record until OK assigns it back. The list shows descriptions while the unit names stay
 * in one static vector, and each item's data leads from its row to its name.
 * FillRecoveryServiceList rebuilds list and vector together and SelectedServiceName reads them, so
 * a selection must be read before the next fill. Closing the dialog empties the vector.
 */
#include "cartridge/dialogs/RestartServiceDialog.h"

#include <memory>
#include <vector>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "platform/services/ServiceManager.h"
#include "platform/services/UnitList.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSystemLabel = 9087;
constexpr int kServiceLabel = 9088;
constexpr size_t kTextRoom = 255;
constexpr unsigned kListMs = 20000;

// The unit names of the last listing; an item's data is its index + 1.
// One dialog at a time, on the user-interface thread.
std::vector<std::string>& ListedUnits() {
    static std::vector<std::string> units;
    return units;
}

// Drops one leading pair of backslashes, so "\\ALPHA" becomes "ALPHA"; other text, the empty one
// included, passes unchanged.
std::string Host(const std::string& server) { return server.compare(0, 2, "\\\\") == 0 ? server.substr(2) : server; }

void BuildTemplate(Dialog& dialog) {
    dialog.SetCaption("Configure Restart NT Service Recovery");
    dialog.Add(kSubjectGroup, ControlKind::Group, "Restart &NT Service Recovery");
    dialog.Add(kSystemLabel, ControlKind::Static, "System Name:");
    dialog.Add(kSystemNameText, ControlKind::Static);
    dialog.Add(kSelectSystemButton, ControlKind::PushButton, "Se&lect System");
    dialog.Add(kServiceLabel, ControlKind::Static, "&Select NT Service");
    dialog.Add(kServiceList, ControlKind::DropDownList).items.sorted = true;
    // The short form has no delay and retry controls, yet FillEffectDelay and TakeEffectDelay are
    // called for both forms.
    if (dialog.resource() != kRestartServiceShortDialog) AddEffectDelayControls(dialog);
    AddDialogButtons(dialog);
}

}  // namespace

void FillRecoveryServiceList(Dialog* dialog, const std::string& service, const RecoverRestartService& record) {
    std::vector<std::string>& listed = ListedUnits();
    // Freed before the null check, because a null dialog asks for nothing else. It also means
    // service must not refer to a string inside the vector.
    listed.clear();
    listed.shrink_to_fit();
    qv::ui::ItemList* list = dialog ? dialog->itemList(kServiceList) : nullptr;
    if (!list) return;
    list->Clear();
    dialog->SetText(kServiceList, "");
    std::vector<qv::services::UnitEntry> units;
    int error = 0;
    // A failed listing leaves list, text and vector empty, so no unit of the former system can
    // still be chosen.
    if (!qv::services::ListServiceUnits(Host(record.RecoverServiceServer), kListMs, &units, &error)) return;
    const std::string wanted = qv::services::UnitName(service);
    for (const auto& unit : units) {
        // The name goes in before the item is added, so size() is already index + 1: the first
        // unit gets 1, and 0 never names a unit.
        listed.push_back(unit.name);
        list->Add(unit.description.empty() ? unit.name : unit.description, static_cast<intptr_t>(listed.size()));
    }
    int select = list->size() ? 0 : -1;
    // Rows are sorted by text, so the name is found through the item's data, not the row number.
    // With b.service "Zeta" listed before a.service "Alpha", row 0 holds data 2 and row 1 data 1;
    // looking for b.service selects row 1.
    for (size_t row = 0; row < list->size(); ++row)
        if (listed[static_cast<size_t>(list->Data(static_cast<int>(row))) - 1] == wanted) select = static_cast<int>(row);
    list->Select(select);
    if (select >= 0) dialog->SetText(kServiceList, list->items()[static_cast<size_t>(select)].text);
}

std::string SelectedServiceName(const Dialog& dialog) {
    const qv::ui::Control* control = dialog.control(kServiceList);
    if (!control || control->items.selected() < 0) return {};
    const intptr_t data = control->items.Data(control->items.selected());
    const std::vector<std::string>& listed = ListedUnits();
    // Data outside the present vector gives an empty name instead of an out-of-range read, for
    // instance after the names have been freed.
    return data >= 1 && static_cast<size_t>(data) <= listed.size() ? listed[static_cast<size_t>(data) - 1] : std::string();
}

void RestartServiceDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    // Shared by the init and command handlers, which outlive this call. The record itself is read
    // only in onInit, through the dialog's parameter.
    auto copy = std::make_shared<RecoverRestartService>();
    dialog.onInit = [copy](Dialog& self) {
        if (auto* record = reinterpret_cast<RecoverRestartService*>(self.param())) *copy = *record;
        self.SetBold(kSubjectGroup);
        self.SetText(kSystemNameText, SystemNameText(copy->RecoverServiceServer));
        FillRecoveryServiceList(&self, copy->RecoverServiceName, *copy);
        FillEffectDelay(self, copy->RecoverEffectDelay, copy->RecoverAttemptCount);
    };
    dialog.onCommand = [copy](Dialog& self, int id, int) {
        switch (id) {
            case kSelectSystemButton: {
                SelectSystemRecord system{copy->RecoverServiceServer, copy->RecoverServiceUser, copy->RecoverServicePassword};
                if (RunSelectSystemDialog(self, system) != qv::ui::IDOK) break;
                // Read before the refill below, which discards the names this lookup needs.
                const std::string chosen = SelectedServiceName(self);
                copy->RecoverServiceServer = system.SystemName;
                copy->RecoverServiceUser = system.UserName;
                copy->RecoverServicePassword = system.Password;
                self.SetText(kSystemNameText, SystemNameText(copy->RecoverServiceServer));
                // A service picked but not yet confirmed stays selected if the new system has it
                // too. With nothing selected, the name in the copy is looked for instead.
                FillRecoveryServiceList(&self, chosen.empty() ? copy->RecoverServiceName : chosen, *copy);
                break;
            }
            case qv::ui::IDOK: {
                const qv::ui::ItemList* list = self.itemList(kServiceList);
                const std::string description =
                    list && list->selected() >= 0 ? list->items()[static_cast<size_t>(list->selected())].text.substr(0, kTextRoom)
                                                  : std::string();
                // Catches both a missing selection and an item without text; returning keeps the
                // dialog open.
                if (description.empty()) {
                    self.SetFocus(kServiceList);
                    self.MessageBox("You must select a valid NT Service.", "Invalid Service Selection", qv::ui::MB_OK);
                    return;
                }
                copy->RecoverServiceDesc = description;
                copy->RecoverServiceName = SelectedServiceName(self);
                // A refusal here keeps the dialog open with the service already in the copy, while
                // the action's record is still untouched.
                if (!TakeEffectDelay(self, &copy->RecoverEffectDelay, &copy->RecoverAttemptCount)) return;
                if (auto* record = reinterpret_cast<RecoverRestartService*>(self.param())) {
                    // Held for the whole assignment, so other holders of this lock do not meet a
                    // half-copied record.
                    auto lock = LockLiveProfile();
                    *record = *copy;
                }
                self.End(qv::ui::IDOK);
                break;
            }
            case qv::ui::IDCANCEL: self.End(qv::ui::IDCANCEL); break;
            case qv::ui::IDHELP: DialogHelp(self, kRestartServiceHelpContext); break;
            default: break;
        }
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        return code == qv::ui::UDN_DELTAPOS ? SpinStep(self, id, data) : 0;
    };
    dialog.onDestroy = [](Dialog&) { FillRecoveryServiceList(nullptr, {}, RecoverRestartService{}); };
}

// The record travels as the dialog's integer parameter and is cast back in the handlers, so both
// casts must name the same type. The result is the IDOK or IDCANCEL given to End.
int RunRestartServiceDialog(Dialog& owner, RecoverRestartService& record, bool shortForm) {
    Dialog dialog(shortForm ? kRestartServiceShortDialog : kRestartServiceDialog, "");
    RestartServiceDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&record));
}

}  // namespace qvm
