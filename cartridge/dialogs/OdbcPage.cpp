/*
 * Builds the ODBC page and moves its values between the controls and the profile. OdbcPageDlgProc
 * adds the controls and hands the save, fill and help steps to the shared type page code, which
 * calls them. Saving writes the edits to the settings and validation reads the settings, so a save
 * has to come before the check. Browse works on the edits alone and takes the data source dialog's
 * connection string apart with ConnectionValue.
 */
#include "cartridge/dialogs/OdbcPage.h"

#include "cartridge/dialogs/CustomQueryDialog.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/OdbcDataSourceDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/OdbcProbe.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kDataSourceLabel = 9076;
constexpr int kLoginGroup = 9077;
constexpr int kAccountLabel = 9078;
constexpr int kPasswordLabel = 9079;

// The profile must have settings. Stored values may be longer than an edit takes, so each is cut
// to the edit's 80 characters.
void FillOdbcPage(Dialog& page, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    page.Enable(kOdbcBrowseButton, OdbcAvailable());
    FillMonitorTiming(page, settings);
    page.SetText(kDataSourceEdit, settings.GetHostName().substr(0, kOdbcFieldLength));
    page.SetText(kOdbcAccountEdit, settings.GetUserName().substr(0, kOdbcFieldLength));
    page.SetText(kOdbcPasswordEdit, settings.GetPassword().substr(0, kOdbcFieldLength));
}

// Browse: the chosen source's connection string fills the three edits.
void Browse(Dialog& page) {
    // The dialog starts from what the edits hold now, which may differ from the stored profile.
    DataSourceChoice choice;
    choice.DataSource = page.Text(kDataSourceEdit);
    choice.UserName = page.Text(kOdbcAccountEdit);
    choice.Password = page.Text(kOdbcPasswordEdit);
    if (RunDataSourceDialog(page, choice) != qv::ui::IDOK) return;
    // All three edits are replaced from the driver's completed string. A keyword it leaves out
    // gives "", so an account name typed earlier is cleared when the string has no "UID=".
    page.SetText(kDataSourceEdit, ConnectionValue(choice.Connection, "DSN").substr(0, kOdbcFieldLength));
    page.SetText(kOdbcAccountEdit, ConnectionValue(choice.Connection, "UID").substr(0, kOdbcFieldLength));
    page.SetText(kOdbcPasswordEdit, ConnectionValue(choice.Connection, "PWD").substr(0, kOdbcFieldLength));
}

// The initializer runs during static initialization and registers the check for kOdbc, which is
// how ValidateTypePage finds it without naming this page.
const bool kRegistered = [] {
    SetTypeValidator(kOdbc, [](Dialog& window, MonitorProfile& profile, int) { return ValidateOdbcPage(window, profile); });
    return true;
}();

}  // namespace

// Goes attribute by attribute and compares the keyword only at the start of each. For "DSN" in
// "ODSN=x;Database=PWD=y;DSN=real" it passes "ODSN=x" and "Database=PWD=y", matches at offset 22
// and returns "real".
std::string ConnectionValue(const std::string& connection, const char* keyword) {
    const std::string key = std::string(keyword) + "=";
    size_t at = 0;
    while (at < connection.size()) {
        while (at < connection.size() && connection[at] == ' ') ++at;
        if (qv::text::StartsWithNoCase(std::string_view(connection).substr(at), key)) {
            const size_t start = at + key.size();
            if (start < connection.size() && connection[start] == '{') {
                // A value whose closing brace is missing runs to the end of the string.
                const size_t close = connection.find('}', start + 1);
                return connection.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
            }
            const size_t end = connection.find(';', start);
            return connection.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        // The next attribute: past this one's value (braces may hold ";").
        const size_t equals = connection.find('=', at);
        // Text without a further "=" holds no more attributes, so the search ends with "".
        if (equals == std::string::npos) break;
        size_t next = equals + 1;
        if (next < connection.size() && connection[next] == '{') {
            next = connection.find('}', next + 1);
            if (next == std::string::npos) break;
        }
        // Searching from the closing brace skips a ";" inside it: in "DSN={a;b};UID=me" the brace
        // closes at offset 8, the separator is at 9 and the next attribute starts at 10.
        next = connection.find(';', next);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return {};
}

void SaveOdbcPage(Dialog& page, MonitorProfile& profile) {
    {
        MonitorSettings& settings = *profile.GetSettings();
        // The lock covers the three setters, so the login changes as one step for other holders of
        // this lock. It is let go at the end of the block, before the timing is saved.
        auto lock = LockLiveProfile();
        settings.SetHostName(FieldText(page, kDataSourceEdit, 2048).c_str());
        settings.SetUserName(FieldText(page, kOdbcAccountEdit, 2048).c_str());
        settings.SetPassword(FieldText(page, kOdbcPasswordEdit, 2048).c_str());
    }
    SaveMonitorTiming(page, profile);
}

bool ValidateOdbcPage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    // Only the first problem is reported: with no data source name the timing is not checked.
    if (settings.GetHostName().empty())
        return RefuseProfileData(window, TypePageIndex(profile), kDataSourceEdit,
                                 "You must enter a valid ODBC data source name.");
    return ValidateMonitorTiming(window, profile);
}

void OdbcPageDlgProc(Dialog& page) {
    (void)kRegistered;
    // A caption set before this call is kept.
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "ODBC Monitor");
    page.Add(kDataSourceLabel, ControlKind::Static, "&Data Source Name");
    page.AddEdit(kDataSourceEdit, kOdbcFieldLength);
    page.Add(kOdbcBrowseButton, ControlKind::PushButton, "&Browse");
    page.Add(kOdbcQueryButton, ControlKind::PushButton, "Query...");
    page.Add(kLoginGroup, ControlKind::Group, "Login (optional)");
    page.Add(kAccountLabel, ControlKind::Static, "Account &Name");
    page.AddEdit(kOdbcAccountEdit, kOdbcFieldLength);
    page.Add(kPasswordLabel, ControlKind::Static, "Pass&word");
    page.AddEdit(kOdbcPasswordEdit, kOdbcFieldLength).password = true;
    AddMonitorTimingControls(page, kTimingAll);
    TypePageSteps steps;
    steps.save = SaveOdbcPage;
    steps.fill = FillOdbcPage;
    steps.help = [](Dialog&) -> uint32_t { return kOdbcPageHelpContext; };
    SetTypePageSteps(page, std::move(steps));
    page.onCommand = [](Dialog& self, int id, int code) {
        if (code != qv::ui::BN_CLICKED) return;
        if (id == kOdbcBrowseButton) Browse(self);
        // The query dialog edits the profile directly, so without a profile the button does
        // nothing; Browse needs only the edits.
        if (id == kOdbcQueryButton)
            if (MonitorProfile* profile = PageProfile(self)) RunCustomQueryDialog(self, *profile);
    };
}

}  // namespace qvm
