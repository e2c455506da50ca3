// The URL page (dialog 31014, monitor type 4): the address of a web page or
// an FTP file, an optional test of the page's content, an optional login,
// and the Monitor Timing controls. Page 1 of the edit sheet, page 7 of the
// wizard.
//
// Controls: band 1089; group 9070 "URL Monitor"; "&URL Path" 9076 with the
// scheme list 1244 ("ftp://", "http://", "https://") and the edit 1097 (255
// characters); the example line 9077; "&Login" 1268 (the Enter Login Info
// dialog); "&Enable web page content filtering" 1271; "Generate alert when
// page" 1272 with the list 1118 ("contains", "does not contain") and the
// text 1273 (255 characters); the Monitor Timing controls.
//
// Stored: HostName (the scheme and the edit's text; a URL longer than 255
// characters is refused, never cut), PortID (the content test: 0 none, 1
// alert when the page contains the text, 2 when it does not), HostDesc (the
// text), UserName and Password (kept by the page until it is saved), the
// timing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kUrlPageDialog = 31014;
inline constexpr int kUrlSchemeList = 1244;
inline constexpr int kUrlEdit = 1097;
inline constexpr int kUrlLoginButton = 1268;
inline constexpr int kContentCheck = 1271;
inline constexpr int kContentTestLabel = 1272;
inline constexpr int kContentTestList = 1118;
inline constexpr int kContentTextEdit = 1273;
inline constexpr uint32_t kUrlPageHelpContext = 8034;

// What the page keeps between its opening and its save.
struct UrlPageState {
    std::string LoginUserName;
    std::string LoginPassword;
    bool ApplyGuard = false;
};
// The state of this page, kept with the page.
UrlPageState& UrlPageStateOf(qv::ui::Dialog& page);

// Sets up the page (template and handlers); its parameter is the profile.
void UrlPageDlgProc(qv::ui::Dialog& page);

// "ftp://", "http://", "https://" (a sorted list), "http://" selected.
void FillUrlSchemeList(qv::ui::Dialog& page);
// "contains" (1) and "does not contain" (2); the second selected when
// portId is above 1.
void FillContentTestList(qv::ui::Dialog& page, int32_t portId);
// 1 when the test list shows exactly "contains", else 2.
int GetContentTest(const qv::ui::Dialog& page);
// Shows a stored URL: "http:", "https:" or "ftp:" at its start (any case)
// selects that scheme and the edit shows the rest; any other URL is not
// shown (the list stays on "http://", the edit empty).
void ShowUrl(qv::ui::Dialog& page, const std::string& stored);
// The URL of the controls: empty for an empty edit, else the selected
// scheme followed by the edit's text.
std::string BuildUrl(const qv::ui::Dialog& page);
// Enables the test list, its label and the text while 1271 is checked.
void EnableContentControls(qv::ui::Dialog& page);

void SaveUrlPage(qv::ui::Dialog& page, MonitorProfile& profile, const std::string& userName,
                 const std::string& password);
// An empty HostName fails with "You must enter a valid Web Page URL.", one
// longer than 255 characters with the too-long message (both on 1097); a
// content test without its text with "You must enter a string to search for
// within the URL text." (on 1273); then the timing.
bool ValidateUrlPage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
