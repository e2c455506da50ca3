/*
 * Edits a monitored URL, its content test and its login on a profile page, and registers the
 * validator for kUrl during static initialisation. Opening copies the profile's settings into the
 * controls and the login into the page's UrlPageState. The login dialog changes that state only;
 * SaveWithPageLogin later hands it to SaveUrlPage, which writes the settings while holding the
 * live-profile lock. ValidateUrlPage reads the stored settings rather than the controls, so a save
 * has to come first.
 */
#include "cartridge/dialogs/UrlPage.h"

#include <cstring>
#include <string_view>

#include "cartridge/dialogs/FilePage.h"
#include "cartridge/dialogs/LoginInfoDialog.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/MonitorTypePage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr size_t kUrlRoom = 255;

struct UrlScheme {
    const char* prefix;  // what a stored URL starts with (any case)
    const char* row;
};
// In the order they are recognised: "http:" before "https:" cannot catch
// an https URL, as "https:" does not begin with "http:".
constexpr UrlScheme kSchemes[] = {{"http:", "http://"}, {"https:", "https://"}, {"ftp:", "ftp://"}};

const UrlScheme* SchemeOf(std::string_view text) {
    for (const UrlScheme& scheme : kSchemes)
        if (qv::text::StartsWithNoCase(text, scheme.prefix)) return &scheme;
    return nullptr;
}

// strnlen stops at the end of the array, so a field without a terminator is not read past its
// size.
std::string FieldText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Works on a copy of the page's login, cut to kLoginFieldLength. Only IDOK copies it back, and the
// profile stays unchanged until the page is saved.
void Login(Dialog& page) {
    UrlPageState& state = UrlPageStateOf(page);
    LoginRequest request{};
    QVUI_BufCopy(request.UserName, state.LoginUserName.substr(0, kLoginFieldLength).c_str(), sizeof request.UserName);
    QVUI_BufCopy(request.Password, state.LoginPassword.substr(0, kLoginFieldLength).c_str(), sizeof request.Password);
    if (RunLoginInfoDialog(static_cast<qv::ui::Window*>(&page), &request) != qv::ui::IDOK) return;
    state.LoginUserName = FieldText(request.UserName, sizeof request.UserName);
    state.LoginPassword = FieldText(request.Password, sizeof request.Password);
}

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "URL Monitor");
    page.Add(9076, ControlKind::Static, "&URL Path");
    page.Add(kUrlSchemeList, ControlKind::DropDownList).items.sorted = true;
    page.AddEdit(kUrlEdit, kUrlRoom);
    page.Add(9077, ControlKind::Static, "Example: http:// www.example.com/index.html");
    page.Add(kUrlLoginButton, ControlKind::PushButton, "&Login");
    page.Add(kContentCheck, ControlKind::CheckBox, "&Enable web page content filtering");
    page.Add(kContentTestLabel, ControlKind::Static, "Generate alert when page");
    page.Add(kContentTestList, ControlKind::DropDownList);
    page.AddEdit(kContentTextEdit, kUrlRoom);
    AddMonitorTimingControls(page, kTimingAll);
}

void InitUrlPage(Dialog& page) {
    UrlPageState& state = UrlPageStateOf(page);
    // Reset before the profile is looked at, so that a login or guard left from an earlier opening
    // does not survive, even when there is no profile.
    state = UrlPageState{};
    InitPageLook(page);
    MonitorProfile* profile = PageProfile(page);
    FillUrlSchemeList(page);
    if (!profile) {
        FillContentTestList(page, 0);
        EnableContentControls(page);
        return;
    }
    const MonitorSettings& settings = *profile->GetSettings();
    state.LoginUserName = settings.GetUserName();
    state.LoginPassword = settings.GetPassword();
    FillMonitorTiming(page, settings);
    // The port number holds the content test for this type: 0 is no test, any other value checks
    // the box.
    page.SetCheck(kContentCheck, settings.GetPort() != 0 ? 1 : 0);
    FillContentTestList(page, settings.GetPort());
    if (!settings.GetHostName().empty()) ShowUrl(page, settings.GetHostName());
    page.SetText(kContentTextEdit, settings.GetHostDesc());
    EnableContentControls(page);
}

void SaveWithPageLogin(Dialog& page, MonitorProfile& profile) {
    const UrlPageState& state = UrlPageStateOf(page);
    SaveUrlPage(page, profile, state.LoginUserName, state.LoginPassword);
}

// Initialising this constant runs the lambda, which registers the validator without a call from
// elsewhere. The third argument is ignored because the checks do not depend on it.
const bool kRegistered = [] {
    SetTypeValidator(kUrl, [](Dialog& window, MonitorProfile& profile, int) { return ValidateUrlPage(window, profile); });
    return true;
}();

}  // namespace

UrlPageState& UrlPageStateOf(Dialog& page) { return page.Kept<UrlPageState>(); }

void UrlPageDlgProc(Dialog& page) {
    BuildTemplate(page);
    page.onInit = InitUrlPage;
    page.onCommand = [](Dialog& self, int id, int code) {
        if (id == kUrlLoginButton && code == qv::ui::BN_CLICKED) Login(self);
        if (id == kContentCheck) EnableContentControls(self);
    };
    // Captured by value below, as this local is gone when notifications arrive. The guard is
    // looked up in the page's state each time instead.
    const MonitorTypeRoutines routines{SaveWithPageLogin, ValidateUrlPage, kUrlPageHelpContext};
    page.onNotify = [routines](Dialog& self, int id, int code, intptr_t data) {
        return MonitorTypePageNotify(self, id, code, data, UrlPageStateOf(self).ApplyGuard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

void FillUrlSchemeList(Dialog& page) {
    qv::ui::ItemList* list = page.itemList(kUrlSchemeList);
    if (!list) return;
    list->Clear();
    list->Add("http://");
    list->Add("https://");
    list->Add("ftp://");
    list->Select(list->Find("http://"));
}

void FillContentTestList(Dialog& page, int32_t portId) {
    qv::ui::ItemList* list = page.itemList(kContentTestList);
    if (!list) return;
    list->Clear();
    list->Add("contains", 1);
    list->Add("does not contain", 2);
    // Selects by row, not by item data: 0 and 1 give row 0, 2 and above row 1. A stored 7
    // therefore shows "does not contain" and is saved again as 2.
    list->Select(portId > 1 ? 1 : 0);
}

// Compares the shown text, so the literal must stay the same as the row added in
// FillContentTestList.
int GetContentTest(const Dialog& page) { return page.Text(kContentTestList) == "contains" ? 1 : 2; }

void ShowUrl(Dialog& page, const std::string& stored) {
    const UrlScheme* scheme = SchemeOf(stored);
    // The controls keep what they had. On a freshly opened page the edit is empty, so a save then
    // stores an empty URL.
    if (!scheme) return;
    if (qv::ui::ItemList* list = page.itemList(kUrlSchemeList)) list->Select(list->Find(scheme->row));
    // The address after "name:" and the (up to two) slashes that follow it.
    size_t at = std::strlen(scheme->prefix);
    for (int i = 0; i < 2 && at < stored.size() && stored[at] == '/'; ++i) ++at;
    page.SetText(kUrlEdit, stored.substr(at));
}

std::string BuildUrl(const Dialog& page) {
    const std::string text = page.Text(kUrlEdit);
    if (text.empty()) return {};
    const UrlScheme* scheme = SchemeOf(page.Text(kUrlSchemeList));
    return (scheme ? scheme->row : "") + text;
}

void EnableContentControls(Dialog& page) {
    const bool on = page.Check(kContentCheck) == 1;
    for (int id : {kContentTestList, kContentTestLabel, kContentTextEdit}) page.Enable(id, on);
}

void SaveUrlPage(Dialog& page, MonitorProfile& profile, const std::string& userName, const std::string& password) {
    const std::string url = BuildUrl(page);
    const bool test = page.Check(kContentCheck) == 1;
    // An unchecked box stores 0 and an empty text, whatever the disabled controls still show.
    const int portId = test ? GetContentTest(page) : 0;
    const std::string text = test ? page.Text(kContentTextEdit) : std::string();
    MonitorSettings& settings = *profile.GetSettings();
    {
        // The controls were read above, so only the writes to the settings happen under the lock.
        // The block releases it before the timing is saved.
        auto lock = LockLiveProfile();
        // Whole, however long: the validator refuses a URL that does not
        // fit rather than keep the start of it as another address.
        settings.HostName = url;
        settings.SetPort(portId);
        settings.HostDesc = text.substr(0, MonitorSettings::kTextLength);
        settings.SetUserName(userName.c_str());
        settings.SetPassword(password.c_str());
    }
    SaveMonitorTiming(page, profile);
}

// The first failed check returns, so a missing URL is reported before a missing search text, and
// the timing is checked last.
bool ValidateUrlPage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    if (settings.GetHostName().empty())
        return RefuseProfileData(window, page, kUrlEdit, "You must enter a valid Web Page URL.");
    if (settings.GetHostName().size() > kHostNameRoom) return RefuseProfileData(window, page, kUrlEdit, kPathTooLong);
    if (settings.GetPort() != 0 && settings.GetHostDesc().empty())
        return RefuseProfileData(window, page, kContentTextEdit, "You must enter a string to search for within the URL text.");
    return ValidateMonitorTiming(window, profile);
}

}  // namespace qvm
