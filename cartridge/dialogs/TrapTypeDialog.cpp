/*
 * Runs a modal chooser that turns one list row, plus a typed number for type 6, into a short text
 * code. RunTrapTypeDialog passes the caller's record as the dialog parameter and blocks in
 * DoModal, while the handlers set by TrapTypeDlgProc find the record again through RecordOf. A
 * change of selection only switches the number field on or off. The record is written in Accept
 * alone, just before the dialog ends with IDOK, so cancelling leaves it as it was.
 */
#include "cartridge/dialogs/TrapTypeDialog.h"

#include <cstdlib>

#include "cartridge/dialogs/PageProtocol.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kInvalidData = "Invalid Data";
constexpr size_t kSpecificLimit = 6;
constexpr size_t kSpecificRoom = 255;

// The chooser's rows, by type.
constexpr const char* kChooserRows[] = {
    "SMTP Service Started (type=0)",
    "SMTP Service Restarted (type=1)",
    "A Link went Down (type=2)",
    "A Link came Up (type=3)",
    "Message Failed Authentication (type=4)",
    "Connection to EGP node lost (type=5)",
    "Enterprise Specific (type=6)",
};

TrapEntryRecord* RecordOf(const Dialog& dialog) { return reinterpret_cast<TrapEntryRecord*>(dialog.param()); }

// Answers the row's item data, not its index. A missing list or no selection gives -1, which
// EnableSpecific treats as "not type 6" and Accept as nothing to take.
int32_t SelectedType(const Dialog& dialog) {
    const qv::ui::Control* list = dialog.control(kTrapTypeList);
    const qv::ui::ItemList* rows = list ? &list->items : nullptr;
    if (!rows || rows->selected() < 0) return -1;
    return static_cast<int32_t>(rows->Data(rows->selected()));
}

void EnableSpecific(Dialog& dialog) {
    const bool specific = SelectedType(dialog) == kEnterpriseSpecificTrap;
    dialog.Enable(kSpecificLabel, specific);
    dialog.Enable(kSpecificEdit, specific);
}

// Digits only, so "-5", " 25" and an empty text all fail, and atoi later reads the whole text.
bool IsDecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void BuildTemplate(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Select a Trap Type");
    dialog.Add(9080, ControlKind::Group, "Select a Trap Type");
    dialog.Add(9081, ControlKind::Static, "&Trap Type");
    dialog.Add(kTrapTypeList, ControlKind::DropDownList);
    dialog.Add(kSpecificLabel, ControlKind::Static, "&Specific");
    dialog.AddEdit(kSpecificEdit, kSpecificLimit);
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

void Accept(Dialog& dialog) {
    const int32_t type = SelectedType(dialog);
    if (type < 0) return;
    std::string code;
    if (type == kEnterpriseSpecificTrap) {
        // Only a number is a specific trap: any other text would become the
        // filter s6:0, which the user never asked for.
        const std::string typed = dialog.Text(kSpecificEdit).substr(0, kSpecificRoom);
        // Checked before anything is written, so a refusal leaves the record untouched.
        if (!IsDecimal(typed)) {
            dialog.SetFocus(kSpecificEdit);
            dialog.MessageBox("Enter a Enterprise Trap Specific ID", kInvalidData, qv::ui::MB_OK);
            return;
        }
        // The edit's limit of six characters keeps the number at 999999 or less, well within an
        // int.
        code = TrapCode(type, std::atoi(typed.c_str()));
    } else {
        code = TrapCode(type);
    }
    // Filled before End, so the caller finds the code in place once DoModal returns. The copy is
    // bounded by the size of Text.
    if (TrapEntryRecord* record = RecordOf(dialog)) QVUI_BufCopy(record->Text, code.c_str(), sizeof record->Text);
    dialog.End(qv::ui::IDOK);
}

}  // namespace

std::string TrapCode(int32_t type, int32_t specific) {
    if (type == kEnterpriseSpecificTrap) return "s6:" + std::to_string(specific);
    return "s" + std::to_string(type);
}

// Skips the first character without checking it. For "s6:25" atoi reads "6:25" and stops at the
// colon, giving 6, then reads 25 after it; "s3" gives 3 and 0, and an empty code 0 and 0.
void ParseTrapCode(const std::string& code, int32_t* type, int32_t* specific) {
    *type = code.empty() ? 0 : std::atoi(code.c_str() + 1);
    const size_t colon = code.find(':');
    *specific = colon == std::string::npos ? 0 : std::atoi(code.c_str() + colon + 1);
}

const char* TrapTypeChooserText(int32_t type) {
    if (type < 0 || type > kEnterpriseSpecificTrap) return "";
    return kChooserRows[type];
}

void TrapTypeDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        qv::ui::ItemList* rows = self.itemList(kTrapTypeList);
        rows->Clear();
        for (int32_t type = 0; type <= kEnterpriseSpecificTrap; ++type) rows->Add(kChooserRows[type], type);
        // A row must be selected before EnableSpecific reads the list. Row 0 is type 0, so the
        // number field starts disabled.
        rows->Select(0);
        self.SetFocus(kTrapTypeList);
        EnableSpecific(self);
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        switch (id) {
            case kTrapTypeList: EnableSpecific(self); break;
            case qv::ui::IDOK: Accept(self); break;
            // Ends with 0 rather than IDCANCEL; RunTrapTypeDialog passes that value on.
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kTrapTypeHelpContext); break;
            default: break;
        }
    };
}

int RunTrapTypeDialog(qv::ui::Window& owner, TrapEntryRecord* record) {
    if (!record) return qv::ui::kDialogFailed;
    Dialog dialog(kTrapTypeDialog, "");
    TrapTypeDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(record));
}

}  // namespace qvm
