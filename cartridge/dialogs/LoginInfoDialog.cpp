/*
 * Asks for a user name and password and hands them back through a LoginRequest whose address
 * travels as the dialog's parameter. RunLoginInfoDialog makes a working copy, LoginInfoDlgProc
 * builds the controls and installs the handlers, and DoModal runs them. Initialization fills the
 * edits from the copy, OK writes them back to it, and the caller's record is assigned only after
 * an IDOK answer.
 */
#include "cartridge/dialogs/LoginInfoDialog.h"

#include <cstring>
#include <string>

#include "cartridge/dialogs/PageProtocol.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kLoginInfoBitmap = 8;

// The length is bounded by the array size, so a field filled to its last byte without a terminator
// is not read past its end.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Null when the dialog was given no parameter; callers check before use.
LoginRequest* RequestOf(const Dialog& dialog) { return reinterpret_cast<LoginRequest*>(dialog.param()); }

void BuildTemplate(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Enter Login Info");
    dialog.Add(kLoginInfoPicture, ControlKind::Picture);
    dialog.Add(9020, ControlKind::Static, "&User Name:");
    dialog.AddEdit(kLoginInfoUserName, kLoginFieldLength);
    dialog.Add(9025, ControlKind::Static, "&Password:");
    dialog.AddEdit(kLoginInfoPassword, kLoginFieldLength).password = true;
    dialog.Add(9030, ControlKind::Static, "Enter user name and password required to login.");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

void InitLoginInfo(Dialog& dialog) {
    // Paired with the unsubclassing in onDestroy, which has to name the same picture control.
    QVUI_SubclassFancyBitmap(static_cast<qv::ui::Window*>(&dialog), kLoginInfoPicture,
                             QVUI_GetBitmapResource(kLoginInfoBitmap), QVUI_GetBitmapInstance());
    if (const LoginRequest* request = RequestOf(dialog)) {
        dialog.SetText(kLoginInfoUserName,
                       Field(request->UserName, sizeof request->UserName).substr(0, kLoginFieldLength));
        dialog.SetText(kLoginInfoPassword,
                       Field(request->Password, sizeof request->Password).substr(0, kLoginFieldLength));
    }
    QVUI_CenterDialog(static_cast<qv::ui::Window*>(&dialog));
}

}  // namespace

void LoginInfoDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = InitLoginInfo;
    dialog.onCommand = [](Dialog& self, int id) {
        switch (id) {
            // Without a record, OK still closes the dialog and simply stores nothing.
            case qv::ui::IDOK:
                if (LoginRequest* request = RequestOf(self)) {
                    QVUI_BufCopy(request->UserName, self.Text(kLoginInfoUserName).substr(0, kLoginFieldLength).c_str(),
                                 sizeof request->UserName);
                    QVUI_BufCopy(request->Password, self.Text(kLoginInfoPassword).substr(0, kLoginFieldLength).c_str(),
                                 sizeof request->Password);
                }
                self.End(qv::ui::IDOK);
                break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kLoginInfoHelpContext); break;
            default: break;
        }
    };
    dialog.onDestroy = [](Dialog& self) {
        QVUI_UnsubclassWindow(static_cast<qv::ui::Window*>(&self), kLoginInfoPicture);
    };
}

int RunLoginInfoDialog(qv::ui::Window* owner, LoginRequest* request) {
    if (!request) return qv::ui::kDialogFailed;
    LoginRequest working = *request;
    Dialog dialog(kLoginInfoDialog, "Enter Login Info");
    LoginInfoDlgProc(dialog);
    // Passing the address of a local is sound because DoModal returns only once the dialog is
    // over.
    const int answer = dialog.DoModal(owner, reinterpret_cast<intptr_t>(&working));
    if (answer == qv::ui::IDOK) *request = working;
    return answer;
}

}  // namespace qvm
