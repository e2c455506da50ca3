/*
 * Edits whether the ODBC monitor runs a custom query, and the text of that query, in a modal
 * dialog. RunCustomQueryDialog passes the address of the profile as the dialog parameter and the
 * handlers get it back from there, so nothing but the controls holds the user's changes while the
 * dialog is open. Opening copies the settings into the controls; OK checks the text through
 * QueryRefusal and copies it back under the live-profile lock.
 */
#include "cartridge/dialogs/CustomQueryDialog.h"

#include <memory>

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kExplanation = 9081;
constexpr int kReadOnlyNote = 9082;

MonitorProfile* ProfileOf(const Dialog& dialog) { return reinterpret_cast<MonitorProfile*>(dialog.param()); }

void BuildTemplate(Dialog& dialog) {
    dialog.SetCaption("Configure Custom SQL Query");
    dialog.Add(kSubjectGroup, ControlKind::Group, "Custom SQL Query");
    dialog.Add(kEnableQueryCheck, ControlKind::CheckBox, "&Enable Custom SQL Query");
    qv::ui::Control& edit = dialog.AddEdit(kQueryEdit, MonitorSettings::kQueryLength);
    edit.multiLine = true;
    dialog.Add(kExplanation, ControlKind::Static,
               "Use this dialog to configure a custom SQL Query. By executing a successful query you can ensure not "
               "only that the datasource is accessible, but that the ODBC datasource driver is responding correctly.");
    dialog.Add(kReadOnlyNote, ControlKind::Static, "The query runs read-only.");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

void EnableQueryEdit(Dialog& dialog) { dialog.Enable(kQueryEdit, dialog.Check(kEnableQueryCheck) == 1); }

void Confirm(Dialog& dialog) {
    const bool enabled = dialog.Check(kEnableQueryCheck) == 1;
    std::string query = dialog.Text(kQueryEdit);
    // The cut comes before the check, so the text that QueryRefusal passes is exactly the text
    // that is stored.
    if (query.size() > MonitorSettings::kQueryLength) query.resize(MonitorSettings::kQueryLength);
    const std::string refusal = QueryRefusal(enabled, query);
    // A refusal returns before the lock is taken and before End, so the message box does not run
    // under this lock and the user can correct the text.
    if (!refusal.empty()) {
        dialog.SetFocus(kQueryEdit);
        dialog.MessageBox(refusal, "Invalid Query", qv::ui::MB_OK);
        return;
    }
    if (MonitorProfile* profile = ProfileOf(dialog)) {
        auto lock = LockLiveProfile();
        MonitorSettings& settings = *profile->GetSettings();
        settings.EnableODBCQuery = enabled;
        settings.ODBCQuery = query;
    }
    dialog.End(qv::ui::IDOK);
}

}  // namespace

std::string QueryRefusal(bool enabled, const std::string& query) {
    if (!enabled) return {};
    // Tested ahead of the prefix, since an empty text would fail that test too and get the other
    // message. With the check box ticked, "select 1" passes and "UPDATE t" is refused.
    if (query.empty()) return "Enter a valid SQL Query.";
    if (!qv::text::StartsWithNoCase(query, "SELECT"))
        return "Only SQL Query statements are allowed. \nEnter a valid SQL Query.";
    return {};
}

void CustomQueryDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        self.SetBold(kSubjectGroup);
        if (const MonitorProfile* profile = ProfileOf(self)) {
            const MonitorSettings& settings = *profile->GetSettings();
            self.SetCheck(kEnableQueryCheck, settings.EnableODBCQuery ? 1 : 0);
            self.SetText(kQueryEdit, settings.ODBCQuery);
        }
        // Must follow SetCheck, because the edit is enabled or disabled according to the state of
        // the check box.
        EnableQueryEdit(self);
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        switch (id) {
            case kEnableQueryCheck: EnableQueryEdit(self); break;
            case qv::ui::IDOK: Confirm(self); break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kCustomQueryHelpContext); break;
            default: break;
        }
    };
}

int RunCustomQueryDialog(qv::ui::Window& owner, MonitorProfile& profile) {
    Dialog dialog(kCustomQueryDialog, "");
    CustomQueryDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&profile));
}

}  // namespace qvm
