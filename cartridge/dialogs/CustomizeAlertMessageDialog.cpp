/*
 * Lets the user edit an alert's message text held in a buffer that the caller owns.
 * CustomizeAlertMessage hands the buffer's address over as the dialog parameter; opening reads the
 * text from it and only OK writes to it. The buffer must therefore stay valid until the modal call
 * returns.
 */
#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"

#include <cstring>
#include <string>

#include "cartridge/dialogs/PageProtocol.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr uint32_t kMessageHelpContext = 8122;
constexpr int kHelpButton = 1171;

}  // namespace

void CustomizeAlertMessageDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Customize Alert Message");
    dialog.Add(kSubjectGroup, ControlKind::Group, "Customize Alert Message");
    dialog.Add(9085, ControlKind::Static,
               "Specify the format of the message that will be generated when this alert is sent.");
    dialog.AddEdit(kAlertMessageEdit, kAlertMessageRoom - 1);
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.Add(kHelpButton, ControlKind::PushButton, "&Help");
    dialog.onInit = [](Dialog& self) {
        self.SetBold(kSubjectGroup);
        const char* buffer = reinterpret_cast<const char*>(self.param());
        // strnlen stops after 2047 bytes, so a text without a NUL is not read past the buffer; a
        // null buffer shows an empty edit.
        self.SetText(kAlertMessageEdit, buffer ? std::string(buffer, strnlen(buffer, kAlertMessageRoom - 1)) : std::string());
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        switch (id) {
            case qv::ui::IDOK: {
                if (char* buffer = reinterpret_cast<char*>(self.param())) {
                    // Cutting to 2047 characters keeps the last of the 2048 bytes for the NUL: a
                    // text of 2047 puts it at index 2047, an empty one at index 0.
                    const std::string text = self.Text(kAlertMessageEdit).substr(0, kAlertMessageRoom - 1);
                    std::memcpy(buffer, text.data(), text.size());
                    buffer[text.size()] = '\0';
                }
                self.End(qv::ui::IDOK);
                break;
            }
            case qv::ui::IDCANCEL: self.End(0); break;
            case kHelpButton: PageHelp(self, kMessageHelpContext); break;
            default: break;
        }
    };
}

int CustomizeAlertMessage(qv::ui::Window* owner, char* buffer) {
    Dialog dialog(kCustomizeAlertMessageDialog, "Customize Alert Message");
    CustomizeAlertMessageDlgProc(dialog);
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(buffer));
}

}  // namespace qvm
