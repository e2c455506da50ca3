// The service page of the option sheet (dialog 31036): whether the monitor
// runs as a service of the system at start-up, and the account it uses for
// remote paths. The record (NtServiceSettings) is the host's: the page asks
// the host to fill it (callback 18, Fields set to 7) when it opens, and
// gives it back (callback 19) on apply. A host that supplies neither
// callback gets a page whose controls are disabled, with a line saying so,
// and an apply that calls nothing.
//
// The password is shown only as a password edit: descriptions of the page
// tell whether it holds text, never the text.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"
#include "qvm/Cartridge.h"

namespace qvm {

inline constexpr int kNtServiceOptionsDialog = 31036;
inline constexpr int kServiceIntro = 1288;
inline constexpr int kServiceExitNote = 1289;
inline constexpr int kServiceUncText = 1290;
inline constexpr int kServiceUserHint = 1291;
inline constexpr int kServicePasswordOptional = 1292;
inline constexpr int kServicePasswordLabel = 1293;
inline constexpr int kServiceUserOptional = 1294;
inline constexpr int kServiceUserLabel = 1295;
inline constexpr int kRunAsServiceCheck = 1296;
inline constexpr int kServiceUserEdit = 1297;
inline constexpr int kServicePasswordEdit = 1298;
inline constexpr int kServiceUnsupportedNote = 1299;
inline constexpr uint32_t kNtServiceOptionsHelpContext = 8123;
inline constexpr int32_t kServiceRequestFields = 7;

// The record exchanged with the host; one for the process.
extern ServiceSettings NtServiceSettings;

// Sets up the page.
void NtServiceOptionsDlgProc(qv::ui::Dialog& page);

}  // namespace qvm
