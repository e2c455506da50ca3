/*
 * Asks for one IP address in a modal dialog and writes it, in normal dotted form, into the
 * caller's TrapEntryRecord. The record travels as the dialog's parameter and is written only when
 * OK finds a valid address; Cancel leaves it as it was. Typing merely switches the OK button, and
 * the full check waits for the press.
 */
#include "cartridge/dialogs/IpAddressDialog.h"

#include <arpa/inet.h>

#include "cartridge/dialogs/PageProtocol.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kInvalidData = "Invalid Data";

TrapEntryRecord* RecordOf(const Dialog& dialog) { return reinterpret_cast<TrapEntryRecord*>(dialog.param()); }

// Used both for enabling OK and for accepting, so the two judge the same shortened text.
std::string TypedAddress(const Dialog& dialog) { return dialog.Text(kIpAddressEdit).substr(0, kIpAddressRoom); }

void BuildTemplate(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Enter an IP Address");
    dialog.Add(9080, ControlKind::Group, "&Enter an IP Address");
    dialog.Add(9081, ControlKind::Static, "IP Address");
    dialog.AddEdit(kIpAddressEdit, kIpAddressRoom);
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

void Accept(Dialog& dialog) {
    std::string address;
    if (!ParseTrapSourceAddress(TypedAddress(dialog), &address)) {
        // A refusal leaves the dialog open with the focus on the edit, so the user can correct the
        // text.
        dialog.SetFocus(kIpAddressEdit);
        dialog.MessageBox("Enter a Valid IP Address", kInvalidData, qv::ui::MB_OK);
        return;
    }
    if (TrapEntryRecord* record = RecordOf(dialog)) QVUI_BufCopy(record->Text, address.c_str(), sizeof record->Text);
    dialog.End(qv::ui::IDOK);
}

}  // namespace

// Writes to address only on success.
bool ParseTrapSourceAddress(const std::string& typed, std::string* address) {
    // inet_pton takes exactly four decimal parts and refuses leading zeros,
    // the forms inet_addr would read differently from how they are written.
    in_addr parsed{};
    if (::inet_pton(AF_INET, typed.c_str(), &parsed) != 1) return false;
    if (parsed.s_addr == INADDR_NONE) return false;
    char text[INET_ADDRSTRLEN] = "";
    if (!::inet_ntop(AF_INET, &parsed, text, sizeof text)) return false;
    *address = text;
    return true;
}

void IpAddressDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        // The edit starts empty; its first change enables the button.
        self.Enable(qv::ui::IDOK, false);
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        switch (id) {
            case kIpAddressEdit: self.Enable(qv::ui::IDOK, !TypedAddress(self).empty()); break;
            case qv::ui::IDOK: Accept(self); break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kIpAddressHelpContext); break;
            default: break;
        }
    };
}

// Runs modally, so the record need only outlive this call.
int RunIpAddressDialog(qv::ui::Window& owner, TrapEntryRecord* record) {
    if (!record) return qv::ui::kDialogFailed;
    Dialog dialog(kIpAddressDialog, "");
    IpAddressDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(record));
}

}  // namespace qvm
