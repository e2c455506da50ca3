// The path controls of the File and Log File pages, their login and file
// chooser, and the two page procedures.
//
// A stored address is split into the scheme the list shows and the rest
// the edit shows; the scheme is recognised without regard to case, and
// saving writes it in lower case. A local path is shown and stored whole,
// even one that itself begins with "file:///".
#include "cartridge/dialogs/FilePage.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "cartridge/dialogs/LogFileFilters.h"
#include "cartridge/dialogs/LoginInfoDialog.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/MonitorTypePage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/reports/WebServerLogin.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

// The rows for ftp and http are also the prefixes that GetFilePath puts before the edit's text.
// This one is only shown; a local path is stored without it.
constexpr const char* kFileRow = "file:///";
constexpr const char* kFtpRow = "ftp://";
constexpr const char* kHttpRow = "http://";
constexpr const char* kDefaultLogName = "default.log";
constexpr size_t kChooserRoom = 2048;
// One byte less than the record's array, which leaves room for the terminating null.
constexpr size_t kLoginUrlRoom = sizeof(LoginRequest::Url) - 1;

enum class Scheme { kFile, kFtp, kHttp };

Scheme SchemeOfText(std::string_view text) {
    if (qv::text::StartsWithNoCase(text, "http:")) return Scheme::kHttp;
    if (qv::text::StartsWithNoCase(text, "ftp:")) return Scheme::kFtp;
    return Scheme::kFile;
}

// The address after "name:" and the (up to two) slashes that follow it.
std::string AfterScheme(const std::string& stored, size_t nameAndColon) {
    size_t at = nameAndColon;
    for (int i = 0; i < 2 && at < stored.size() && stored[at] == '/'; ++i) ++at;
    return stored.substr(at);
}

// Without a list or a selection the result is empty, which SchemeOfText reads as a local file.
std::string SelectedSchemeText(const Dialog& page) {
    const qv::ui::Control* list = page.control(kSchemeList);
    if (!list || list->items.selected() < 0) return {};
    return list->items.items()[static_cast<size_t>(list->items.selected())].text;
}

void SelectScheme(Dialog& page, const char* row) {
    if (qv::ui::ItemList* list = page.itemList(kSchemeList)) list->Select(list->Find(row));
}

// Reads a fixed array that may be full to its last byte: the length search stops at size when no
// null is found.
std::string FieldText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The cartridge folder (the file chooser starts there).
std::string CartridgeFolder() {
    AlertCartridge* cartridge = TheCartridge();
    char folder[QVUI_MAX_PATH] = "";
    QVUI_ConstructFullFilename(cartridge ? cartridge->GetInstallFolder().c_str() : "", "qvm_alrt\\", folder);
    return folder;
}

// "C:\logs\a.log" opens the chooser in "C:\logs" with "a.log" proposed. A name without a separator
// keeps the cartridge folder, and an empty edit proposes the default name.
void BrowseForFile(Dialog& page) {
    std::string folder = CartridgeFolder();
    std::string name = page.Text(kPathEdit);
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos) {
        folder = name.substr(0, separator);
        name = name.substr(separator + 1);
    } else if (name.empty()) {
        name = kDefaultLogName;
    }
    const char* title = page.resource() == kLogFilePageDialog ? "Select a Log File to Monitor" : "Select a File to Monitor";
    char chosen[kChooserRoom];
    // The buffer works both ways: it takes the proposed name in and brings the chosen path back,
    // so it must be filled before the call.
    QVUI_BufCopy(chosen, name.c_str(), sizeof chosen);
    if (QVUI_GetFilename(static_cast<qv::ui::Window*>(&page), 0, title, "All Files (*.*)|*.*", folder.c_str(), chosen,
                         sizeof chosen))
        page.SetText(kPathEdit, chosen);
}

// Passes the pending name and password through a fixed-size record to the login dialog and back.
// Nothing reaches the profile here; SaveFilePage stores the pending values later.
void Login(Dialog& page) {
    FilePageState& state = FilePageStateOf(page);
    LoginRequest request{};
    request.Kind = state.FileScheme == 0 ? 2 : 1;
    QVUI_BufCopy(request.UserName, state.PendingUserName.substr(0, kLoginFieldLength).c_str(), sizeof request.UserName);
    QVUI_BufCopy(request.Password, state.PendingPassword.substr(0, kLoginFieldLength).c_str(), sizeof request.Password);
    const std::string address = page.Text(kPathEdit);
    const std::string offered = address.substr(0, kLoginUrlRoom);
    QVUI_BufCopy(request.Url, offered.c_str(), sizeof request.Url);
    int answer;
    if (state.FileScheme == 1) {
        answer = RunLoginInfoDialog(static_cast<qv::ui::Window*>(&page), &request);
    } else {
        answer = WebServerLogin(static_cast<qv::ui::Window*>(&page), &request);
        // An address too long for the record comes back cut: only one the
        // dialog changed replaces the edit's.
        if (answer == qv::ui::IDOK && FieldText(request.Url, sizeof request.Url) != offered)
            page.SetText(kPathEdit, FieldText(request.Url, sizeof request.Url));
    }
    // Any answer but OK leaves the pending name and password as they were.
    if (answer != qv::ui::IDOK) return;
    state.PendingUserName = FieldText(request.UserName, sizeof request.UserName);
    state.PendingPassword = FieldText(request.Password, sizeof request.Password);
}

// The two pages differ in their controls: only the File page has the change check, only the Log
// File page the filters button. Later code shared by both therefore asks whether the change check
// exists before using it.
void BuildTemplate(Dialog& page, bool logFile) {
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, logFile ? "Log File Monitor" : "File Monitor");
    page.Add(kFilePathLabel, ControlKind::Static, "Local, URL or UNC File Path");
    // The list sorts itself, so its rows are found by text and not by the order in which they are
    // added.
    page.Add(kSchemeList, ControlKind::DropDownList).items.sorted = true;
    page.AddEdit(kPathEdit);
    page.Add(kLoginButton, ControlKind::PushButton, "Login...");
    page.Add(kBrowseButton, ControlKind::PushButton, "Browse...").visible = false;
    if (!logFile) page.Add(kChangeAlertCheck, ControlKind::CheckBox, "Send alert if file date/time or size changes.");
    page.Add(kAccessAlertCheck, ControlKind::CheckBox, "Send alert if file cannot be accessed.");
    if (logFile) page.Add(kFiltersButton, ControlKind::PushButton, "Advanced Filters");
    AddMonitorTimingControls(page, logFile ? kTimingPoll : kTimingPoll | kTimingFail);
    page.SetText(9072, "&Check file every");
}

// The order matters: the scheme list must be filled before ShowFilePath can select a row in it,
// and the buttons come last because they follow the selected row.
void InitFilePage(Dialog& page) {
    FilePageState& state = FilePageStateOf(page);
    // Starts from a fresh state, so that no pending login or scheme of an earlier initialization
    // remains.
    state = FilePageState{};
    InitPageLook(page);
    MonitorProfile* profile = PageProfile(page);
    if (qv::ui::Control* poll = page.control(kPollTimeEdit)) poll->limit = 5;
    // The Log File page is built without the fail time, so the control is looked up before its
    // limit is set.
    if (qv::ui::Control* fail = page.control(kFailTimeEdit)) fail->limit = 5;
    FillSchemeList(page);
    if (profile) {
        const MonitorSettings& settings = *profile->GetSettings();
        FillMonitorTiming(page, settings);
        ShowFilePath(page, settings.GetHostName());
        state.PendingUserName = settings.GetUserName();
        state.PendingPassword = settings.GetPassword();
        page.SetCheck(kAccessAlertCheck, (settings.FileMonitorFlags & kAlertOnNoAccess) ? 1 : 0);
        if (page.control(kChangeAlertCheck))
            page.SetCheck(kChangeAlertCheck, (settings.FileMonitorFlags & kAlertOnChange) ? 1 : 0);
    }
    // Also runs without a profile; the file row chosen by FillSchemeList then makes Browse the
    // visible button.
    UpdateFileButtons(page, state);
}

void SetUpPage(Dialog& page, bool logFile) {
    BuildTemplate(page, logFile);
    page.onInit = InitFilePage;
    page.onCommand = [](Dialog& self, int id, int code) {
        switch (id) {
            // The notification code is not examined, because reading the selection again gives the
            // same result when it has not changed.
            case kSchemeList: UpdateFileButtons(self, FilePageStateOf(self)); break;
            case kBrowseButton:
                if (code == qv::ui::BN_CLICKED) BrowseForFile(self);
                break;
            case kLoginButton:
                if (code == qv::ui::BN_CLICKED) Login(self);
                break;
            case kFiltersButton:
                if (code == qv::ui::BN_CLICKED && PageProfile(self))
                    RunLogFileFilters(static_cast<qv::ui::Window*>(&self), *PageProfile(self));
                break;
            default: break;
        }
    };
    // Both pages save and validate with the same routines and differ only in their help context.
    // The handler below holds its own copy, since it runs after this function has returned.
    const MonitorTypeRoutines routines{SaveFilePage, ValidateFilePage,
                                       logFile ? kLogFilePageHelpContext : kFilePageHelpContext};
    page.onNotify = [routines](Dialog& self, int id, int code, intptr_t data) {
        return MonitorTypePageNotify(self, id, code, data, FilePageStateOf(self).ApplyGuard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

// Judges the path stored in the profile and not the text of the edit, so the page must be saved
// first. A path of exactly kHostNameRoom characters still passes.
bool ValidatePath(Dialog& window, MonitorProfile& profile, const char* emptyMessage) {
    const std::string& path = profile.GetSettings()->GetHostName();
    if (path.empty()) return RefuseProfileData(window, TypePageIndex(profile), kPathEdit, emptyMessage);
    if (path.size() > kHostNameRoom) return RefuseProfileData(window, TypePageIndex(profile), kPathEdit, kPathTooLong);
    return true;
}

// The validators are known to the whole-profile validation from the start.
const bool kRegistered = [] {
    // The third argument is ignored, and both types can share this validator because
    // ValidateLogFilePage only forwards to ValidateFilePage.
    auto validator = [](Dialog& window, MonitorProfile& profile, int) { return ValidateFilePage(window, profile); };
    SetTypeValidator(kFileMonitor, validator);
    SetTypeValidator(kLogFile, validator);
    return true;
}();

}  // namespace

// The handlers reach their shared state through the page on each call instead of capturing it, so
// all of them work on the same object.
FilePageState& FilePageStateOf(Dialog& page) { return page.Kept<FilePageState>(); }

void FilePageDlgProc(Dialog& page) { SetUpPage(page, false); }
void LogFilePageDlgProc(Dialog& page) { SetUpPage(page, true); }

// Sets the scheme state to match the selected file row but leaves the buttons alone; the caller
// has to run UpdateFileButtons afterwards.
void FillSchemeList(Dialog& page) {
    qv::ui::ItemList* list = page.itemList(kSchemeList);
    if (!list) return;
    list->Clear();
    list->Add(kFileRow);
    list->Add(kFtpRow);
    list->Add(kHttpRow);
    list->Select(list->Find(kFileRow));
    FilePageStateOf(page).FileScheme = 1;
}

void ShowFilePath(Dialog& page, const std::string& stored) {
    switch (SchemeOfText(stored)) {
        case Scheme::kHttp:
            SelectScheme(page, kHttpRow);
            page.SetText(kPathEdit, AfterScheme(stored, 5));
            break;
        case Scheme::kFtp:
            SelectScheme(page, kFtpRow);
            page.SetText(kPathEdit, AfterScheme(stored, 4));
            break;
        case Scheme::kFile:
            SelectScheme(page, kFileRow);
            page.SetText(kPathEdit, stored);
            break;
    }
}

std::string GetFilePath(const Dialog& page) {
    const std::string text = page.Text(kPathEdit);
    if (text.empty()) return {};
    switch (SchemeOfText(SelectedSchemeText(page))) {
        case Scheme::kHttp: return kHttpRow + text;
        case Scheme::kFtp: return kFtpRow + text;
        case Scheme::kFile: break;
    }
    return text;
}

// Turns the selected row into the state that Login also reads: 0 for http, -1 for ftp, 1 for a
// local file. Exactly one of the two buttons is shown, Browse for a local file and Login for an
// address.
void UpdateFileButtons(Dialog& page, FilePageState& state) {
    switch (SchemeOfText(SelectedSchemeText(page))) {
        case Scheme::kHttp: state.FileScheme = 0; break;
        case Scheme::kFtp: state.FileScheme = -1; break;
        case Scheme::kFile: state.FileScheme = 1; break;
    }
    page.Show(kBrowseButton, state.FileScheme == 1);
    page.Show(kLoginButton, state.FileScheme != 1);
}

// The path is composed before the lock is taken, and the inner block releases the lock before
// SaveMonitorTiming runs.
void SaveFilePage(Dialog& page, MonitorProfile& profile) {
    const std::string path = GetFilePath(page);
    const FilePageState& state = FilePageStateOf(page);
    MonitorSettings& settings = *profile.GetSettings();
    {
        auto lock = LockLiveProfile();
        // Whole, however long: the validator refuses a path that does not
        // fit rather than keep the start of it as another path.
        settings.HostName = path;
        settings.SetUserName(state.PendingUserName.c_str());
        settings.SetPassword(state.PendingPassword.c_str());
        // Clears only the two bits this page owns and keeps the others in the setting.
        int32_t flags = settings.FileMonitorFlags & ~(kAlertOnChange | kAlertOnNoAccess);
        if (page.Check(kAccessAlertCheck) == 1) flags |= kAlertOnNoAccess;
        // The Log File page has no such check, so saving it leaves the change bit cleared.
        if (page.control(kChangeAlertCheck) && page.Check(kChangeAlertCheck) == 1) flags |= kAlertOnChange;
        settings.FileMonitorFlags = flags;
    }
    SaveMonitorTiming(page, profile);
}

void SaveLogFilePage(Dialog& page, MonitorProfile& profile) { SaveFilePage(page, profile); }

bool ValidateFilePage(Dialog& window, MonitorProfile& profile) {
    // The path is checked first, and a refusal there skips the timing check, so the user gets one
    // message at a time.
    return ValidatePath(window, profile, "You must enter a file name.") && ValidateMonitorTiming(window, profile);
}

bool ValidateLogFilePage(Dialog& window, MonitorProfile& profile) { return ValidateFilePage(window, profile); }

}  // namespace qvm
