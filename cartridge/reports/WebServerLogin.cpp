/*
 * Runs the login dialog on a local copy of the request: onInit fills the edit fields from it, OK
 * and browse read them back, and the caller's record is assigned once after an OK. The handlers
 * capture locals by reference, which holds because DoModal returns only when the dialog has ended.
 */
#include "cartridge/reports/WebServerLogin.h"

#include <cstring>
#include <string>

#include "cartridge/engine/CartridgeStrings.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Codes.h"
#include "platform/ui/Dialog.h"

namespace qvm {
namespace {

// One process-wide browser, built on first use; while it is empty, the browse button only takes
// the fields.
std::function<void(LoginRequest*)>& Browser() {
    static std::function<void(LoginRequest*)> browser;
    return browser;
}

// Bounded by the array size, so a field filled to its last byte without a terminator is not read
// past its end.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

void TakeFields(qv::ui::Dialog& d, LoginRequest& working) {
    QVUI_BufCopy(working.UserName, d.Text(kLoginUserName).c_str(), sizeof working.UserName);
    QVUI_BufCopy(working.Password, d.Text(kLoginPassword).c_str(), sizeof working.Password);
}

}  // namespace

void SetFtpBrowser(std::function<void(LoginRequest*)> browser) { Browser() = std::move(browser); }

int WebServerLogin(void* owner, LoginRequest* request) {
    using namespace qv::ui;
    if (!request) return kDialogFailed;
    LoginRequest working = *request;
    Dialog dialog(136, "Web Server Login");
    dialog.Add(kLoginBitmap, ControlKind::Picture);
    dialog.Add(kLoginExplanation, ControlKind::Static);
    dialog.Add(9005, ControlKind::Static, "User Name:").bold = true;
    dialog.AddEdit(kLoginUserName, 41);
    dialog.Add(9006, ControlKind::Static, "Password:").bold = true;
    dialog.AddEdit(kLoginPassword, 41).password = true;
    dialog.AddButton(IDOK, "&OK", Rect{}, true);
    dialog.AddButton(IDCANCEL, "&Cancel", Rect{});
    dialog.AddButton(kLoginBrowse, "&Browse", Rect{});
    dialog.onInit = [&](Dialog& d) {
        d.SetText(kLoginUserName, Field(working.UserName, sizeof working.UserName));
        d.SetText(kLoginPassword, Field(working.Password, sizeof working.Password));
        d.control(kLoginBitmap)->bitmap = 8;
        if (working.Kind == 1)
            d.SetText(kLoginExplanation, CartridgeString(kStrFtpLoginHelp));
        else
            d.Show(kLoginBrowse, false);
    };
    dialog.onCommand = [&](Dialog& d, int id) {
        switch (id) {
            case IDOK:
                TakeFields(d, working);
                d.End(IDOK);
                break;
            case IDCANCEL:
                d.End(IDCANCEL);
                break;
            case kLoginBrowse:
                // The browser sees what has been typed so far. The edit fields are not refilled
                // afterwards and OK reads them again, so a changed Url lasts while a changed user
                // name or password is overwritten.
                TakeFields(d, working);
                if (const auto& browse = Browser()) browse(&working);
                break;
            default:
                break;
        }
    };
    const int answer = dialog.DoModal(WindowOf(owner));
    if (answer == IDOK) *request = working;
    return answer;
}

}  // namespace qvm
