// The advanced settings dialogs of a pager alert, opened from the Pager
// Alert Profile dialog on the PagerAlert of the profile under edit:
//
// - Advanced Alpha-Numeric Pager Settings (dialog 31001): the longest
//   message sent ("&Length" 1026 with spin 1135, 20 to 220) and the paging
//   service's password ("&Password" 1008, never shown in clear);
//   "C&ustomize Message" 1286 edits the message template.
// - Advanced Numeric Pager Settings (dialog 31002): the numeric codes sent
//   when the device goes down ("&Down" 1021) and comes back ("&Reactivated"
//   1022).
// - Advanced Web Pager Settings (dialog 31003): the web paging service's
//   name (read-only 1033) and request template (1025, editable only for a
//   service whose name begins with "Custom"), with one row (label and edit)
//   per argument field "%arg:NAME=VALUE%" of the template, at most six.
//
// Each also has "Ti&me Range" 1254, which edits the pager's week schedule
// in the Edit Schedule dialog. What that dialog (and Customize Message)
// changes stays even when the dialog is then cancelled. Otherwise every
// field is checked first and the pager is changed only by OK, all at once
// (a refused field is named in a message box titled "Invalid
// Configuration", with the focus on it); Cancel leaves it as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace qvm {

class AlertConfig;
class PagerAlert;

inline constexpr int kAdvancedAlphaPagerDialog = 31001;
inline constexpr int kAdvancedNumericPagerDialog = 31002;
inline constexpr int kAdvancedWebPagerDialog = 31003;

inline constexpr int kPagerTimeRangeButton = 1254;
inline constexpr int kPagerCustomizeButton = 1286;
inline constexpr int kMaxLengthEdit = 1026;
inline constexpr int kMaxLengthSpin = 1135;
inline constexpr int kAlphaPasswordEdit = 1008;
inline constexpr int kDownCodeEdit = 1021;
inline constexpr int kReactivatedCodeEdit = 1022;
inline constexpr int kWebServiceNameEdit = 1033;
inline constexpr int kWebTemplateEdit = 1025;
inline constexpr int kWebServiceGroup = 1132;
// The argument rows: labels 1180.. and their edits, row 1 first.
inline constexpr int kArgumentLabels[7] = {1180, 1181, 1182, 1183, 1184, 1185, 1186};
inline constexpr int kArgumentEdits[7] = {1021, 1022, 1023, 1024, 1026, 1027, 1028};
inline constexpr int kShownArgumentRows = 6;

inline constexpr uint32_t kAdvancedAlphaPagerHelpContext = 8070;
inline constexpr uint32_t kAdvancedNumericPagerHelpContext = 8071;
inline constexpr uint32_t kAdvancedWebPagerHelpContext = 8072;

inline constexpr int32_t kMinPagerMessageLength = 20;
inline constexpr int32_t kMaxPagerMessageLength = 220;

// Set up the dialogs; the parameter of each is the PagerAlert.
void AdvancedAlphaPagerDlgProc(qv::ui::Dialog& dialog);
void AdvancedNumericPagerDlgProc(qv::ui::Dialog& dialog);
void AdvancedWebPagerDlgProc(qv::ui::Dialog& dialog);

// Run a dialog modally over pager, owned by owner: IDOK when OK stored the
// dialog's values, 0 when the pager kept them (a Time Range change stays).
int RunAdvancedAlphaPagerDialog(qv::ui::Dialog& owner, PagerAlert& pager);
int RunAdvancedNumericPagerDialog(qv::ui::Dialog& owner, PagerAlert& pager);
int RunAdvancedWebPagerDialog(qv::ui::Dialog& owner, PagerAlert& pager);

// Time Range: the pager's week schedule in the Edit Schedule dialog; OK
// there replaces it at once. IDOK or 0.
int EditPagerTimeRange(qv::ui::Dialog& owner, PagerAlert& pager);

// A web pager's WebPageUrl, split at its first "/": the service's name and
// its request template (both the whole text when it has no "/").
struct WebPagerUrl {
    std::string service;
    std::string request;
};
WebPagerUrl SplitWebPageUrl(const std::string& url);

// One argument field "%arg:NAME=VALUE%" of a request template.
struct WebPagerArgument {
    std::string name;
    std::string value;
};
// The argument fields of a template, in order.
std::vector<WebPagerArgument> WebPagerArguments(const std::string& request);
// The template with the value of the first field called name replaced;
// unchanged when it has none.
std::string SetWebPagerArgument(const std::string& request, const std::string& name, const std::string& value);

// The pager settings a profile holds itself: with paging on, an
// alphanumeric pager needs a pager id ("You must enter a pager id
// number.", control 1168) and delivery by modem a phone number ("You must
// enter a phone number.", control 1063); a failure refuses the field on
// page 4 (edit sheet) or 18 (wizard). The whole-profile validation runs it
// while the Pager Alert page was not visited.
bool ValidatePagerAlertSettings(qv::ui::Dialog& window, const AlertConfig& config, int sheetMode);

}  // namespace qvm
