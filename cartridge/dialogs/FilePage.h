// The File page (dialog 31018, monitor type 10) and the Log File page
// (dialog 31019, type 11): the file to watch as a local or share path, an
// "ftp://" or an "http://" address, its login, what to alert on, and the
// poll interval. Both are page 1 of the edit sheet and pages 12 and 13 of
// the wizard; they share their path controls, save routine and validator.
//
// Controls: band 1089; group 9070 "File Monitor" / "Log File Monitor";
// "Local, URL or UNC File Path" 1205; the scheme list 1244 ("file:///",
// "ftp://", "http://"); the path edit 1097 (no limit); "Login..." 1268 and
// "Browse..." 1029 in one place, one of them shown; File page: "Send alert
// if file date/time or size changes." 1220; both: "Send alert if file
// cannot be accessed." 1224; Log File page: "Advanced Filters" 1171 (the
// filter dialog 31020); the Monitor Timing group 9071 (poll 1092/1122/1053,
// and on the File page the fail time 1093/1036/1091).
//
// Stored: HostName (the scheme and address, or the local path as typed),
// UserName and Password (the login, kept by the page until it is saved),
// FileMonitorFlags value 1 (File page only) and 2; value 4 belongs to the
// monitors and is kept. A path longer than HostName's 255 characters is
// refused by the validator, never cut.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kFilePageDialog = 31018;
inline constexpr int kLogFilePageDialog = 31019;
inline constexpr int kFilePathLabel = 1205;
inline constexpr int kSchemeList = 1244;
inline constexpr int kPathEdit = 1097;
inline constexpr int kLoginButton = 1268;
inline constexpr int kBrowseButton = 1029;
inline constexpr int kChangeAlertCheck = 1220;
inline constexpr int kAccessAlertCheck = 1224;
inline constexpr int kFiltersButton = 1171;
inline constexpr uint32_t kFilePageHelpContext = 8008;
inline constexpr uint32_t kLogFilePageHelpContext = 8018;

// FileMonitorFlags values.
inline constexpr int32_t kAlertOnChange = 1;
inline constexpr int32_t kAlertOnNoAccess = 2;

// The longest HostName a monitor type page stores.
inline constexpr size_t kHostNameRoom = 255;
inline constexpr const char* kPathTooLong = "The path is too long (255 characters at most).";

// What each of the two pages keeps between its opening and its save.
struct FilePageState {
    // 1 while the scheme list shows "file:///", 0 for "http://", -1 for
    // "ftp://".
    int FileScheme = 1;
    // The login, changed only by the login dialogs; the profile takes it
    // when the page is saved.
    std::string PendingUserName;
    std::string PendingPassword;
    bool ApplyGuard = false;
};
// The state of this File or Log File page, kept with the page.
FilePageState& FilePageStateOf(qv::ui::Dialog& page);

// Set up the two pages (template and handlers); the page's parameter is the
// profile under edit.
void FilePageDlgProc(qv::ui::Dialog& page);
void LogFilePageDlgProc(qv::ui::Dialog& page);

// The scheme list: "file:///", "ftp://", "http://", with "file:///"
// selected (FileScheme 1).
void FillSchemeList(qv::ui::Dialog& page);
// Shows a stored path: "http:" or "ftp:" at its start (any case) selects
// that scheme and the edit shows the address after it; any other path
// selects "file:///" and is shown whole.
void ShowFilePath(qv::ui::Dialog& page, const std::string& stored);
// The path the controls give: empty for an empty edit; "http://" or
// "ftp://" followed by the edit's text for those schemes; the edit's text
// unchanged for "file:///".
std::string GetFilePath(const qv::ui::Dialog& page);
// Sets FileScheme from the selected scheme and shows "Login..." for ftp and
// http, "Browse..." for a local file.
void UpdateFileButtons(qv::ui::Dialog& page, FilePageState& state);

// The save routine of both pages: HostName, the login, FileMonitorFlags,
// the timing.
void SaveFilePage(qv::ui::Dialog& page, MonitorProfile& profile);
void SaveLogFilePage(qv::ui::Dialog& page, MonitorProfile& profile);
// The validator of both pages: an empty HostName fails with "You must enter
// a file name.", one longer than 255 characters with kPathTooLong (both on
// 1097), then the timing.
bool ValidateFilePage(qv::ui::Dialog& window, MonitorProfile& profile);
bool ValidateLogFilePage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
