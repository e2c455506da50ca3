// The Pager Alert Profile dialog (dialog 31031), opened by the Pager Alert
// page's Add and Edit on a named pager alert profile, whose PagerAlert it
// edits in place: the profile's name, the pager type (alphanumeric with its
// pager id, or numeric with its optional PIN) and how the paging service is
// reached (a web paging service chosen from the cartridge's service lists,
// or a modem and a phone number), with the advanced settings dialogs of
// each, and Test, which sends a test page through the pager queue and
// follows it in the Test Alert Status dialog.
//
// Controls: "Profile Name" 1152 with the text 1153, the name 1276 (40
// characters) and "&Test" 1011; "Pager Type" 1154 with "Alpha-Numeric
// Pager" 1041, "&ID (Required)" 1046 and its edit 1168 (15), "Numeric Pager"
// 1042, "&Pin (Optional)" 1047 and its edit 1051 (15), "&Advanced" 1003;
// "Connect to Paging Service via" 1170 with "&Web" 1024, "Ser&vice Name"
// 1179 and its list 1160, "&Modem" 1023, "Phone &Number" 1060 and its edit
// 1063 (40), "&Advanced" 4546; OK, Cancel, Help.
//
// The web paging services are the keys of the cartridge INI's sections
// "AlphaWebPageService" and "NumericWebPageService" (by pager type), each
// valued with its request template; WebPageUrl holds the chosen service,
// "/" and the template. The service "CUSTOM" (any case) keeps a template of
// the user's own for each pager type while the dialog is open: the one the
// profile held, or what the Advanced web settings made of it; while there
// is none yet it starts from the section's template.
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/dialogs/AlertProfileList.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class AlertProfile;
class PagerAlert;

inline constexpr int kPagerAlertProfileDialog = 31031;
inline constexpr int kAlphaPagerRadio = 1041;
inline constexpr int kNumericPagerRadio = 1042;
inline constexpr int kPagerIdLabel = 1046;
inline constexpr int kPagerIdEdit = 1168;
inline constexpr int kPagerPinLabel = 1047;
inline constexpr int kPagerPinEdit = 1051;
inline constexpr int kPagerTypeAdvanced = 1003;
inline constexpr int kWebDeliveryRadio = 1024;
inline constexpr int kModemDeliveryRadio = 1023;
inline constexpr int kWebServiceLabel = 1179;
inline constexpr int kWebServiceList = 1160;
inline constexpr int kPhoneNumberLabel = 1060;
inline constexpr int kPhoneNumberEdit = 1063;
inline constexpr int kDeliveryAdvanced = 4546;
inline constexpr int kPagerTypeGroup = 1154;
inline constexpr uint32_t kPagerAlertProfileHelpContext = 8038;
// The dialog's private message that refills the service list.
inline constexpr uint32_t WM_FILL_WEB_SERVICES = 1034;

inline constexpr const char* kAlphaWebServices = "AlphaWebPageService";
inline constexpr const char* kNumericWebServices = "NumericWebPageService";
inline constexpr const char* kCustomWebService = "CUSTOM";

// Sets up the dialog; its parameter is the AlertProfile.
void PagerAlertProfileDlgProc(qv::ui::Dialog& dialog);
// Runs it modally over profile, owned by owner: IDOK or 0.
int RunPagerAlertProfileDialog(qv::ui::Dialog& owner, AlertProfile& profile);

// Fills the service list from the section of the checked pager type and
// selects the service of the pager's WebPageUrl; when the list has no such
// service its first row is selected and becomes the WebPageUrl ("/" alone
// for an empty section).
void FillWebServices(qv::ui::Dialog& dialog, PagerAlert& pager);
// Enables each edit and list with its radio button.
void UpdatePagerProfileControls(qv::ui::Dialog& dialog);
// The controls into the profile: pager on, Type "PAGER", Description, the
// pager type, the delivery, PagerID, PIN and Number.
void SavePagerAlertProfileDialog(qv::ui::Dialog& dialog, AlertProfile& profile);
// A name is needed, an alphanumeric pager needs its id and delivery by
// modem a phone number; a failure shows its message titled "Invalid Profile
// Data", focuses the field and answers false.
bool ValidatePagerAlertProfile(qv::ui::Dialog& dialog, const AlertProfile& profile);

// Makes a pager the test page Test sends: "This is a test alarm." for an
// alphanumeric pager, its DownID for a numeric one, as profile "Test Page".
void MakeTestPage(PagerAlert& pager);

// The custom templates kept for the service "CUSTOM" (tests read them).
const std::string& CustomAlphaWebUrl();
const std::string& CustomNumericWebUrl();

}  // namespace qvm
