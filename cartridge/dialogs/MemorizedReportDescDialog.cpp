/*
 * Edits one description string in place, with the string's address as the dialog's parameter.
 * Initialization shows the proposed text, and Save writes the entered text back before ending with
 * 1, while Cancel ends with 0 and leaves the string alone.
 */
#include "cartridge/dialogs/MemorizedReportDescDialog.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

void MemorizedReportDescDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Memorized Report Description");
    dialog.Add(14002, ControlKind::Picture).bitmap = 9;
    dialog.Add(14003, ControlKind::Group, "Memorized Report").bold = true;
    dialog.Add(14004, ControlKind::Static, "Description:").bold = true;
    dialog.AddEdit(kMemorizedDescription, 80);
    dialog.AddButton(qv::ui::IDOK, "&Save", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.onInit = [](Dialog& d) {
        // A null parameter is tolerated: the edit then starts empty.
        const auto* text = reinterpret_cast<const std::string*>(d.param());
        if (text) d.SetText(kMemorizedDescription, text->substr(0, 80));
        d.SetFocus(kMemorizedDescription);
    };
    dialog.onCommand = [](Dialog& d, int id, int) {
        if (id == qv::ui::IDCANCEL) {
            d.End(0);
        } else if (id == qv::ui::IDOK) {
            const std::string text = d.Text(kMemorizedDescription).substr(0, 79);
            if (text.empty()) {
                d.MessageBox("Please enter a description.", "Alert Cartridge", qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
                d.SetFocus(kMemorizedDescription);
                // Returning without End keeps the dialog open, and the caller's string still holds
                // its old text.
                return;
            }
            if (auto* out = reinterpret_cast<std::string*>(d.param())) *out = text;
            d.End(1);
        }
    };
}

int AskMemorizedReportDescription(qv::ui::Window* owner, std::string* description) {
    Dialog dialog(kMemorizedReportDescDialog, "Memorized Report Description");
    MemorizedReportDescDlgProc(dialog);
    // No working copy is needed, since the string is written on an accepted Save and nowhere else.
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(description));
}

}  // namespace qvm
