// The Modem Settings dialog (dialog 102), opened from the Pager Alert
// Profile dialog on the PagerAlert of a pager that calls its paging service
// by modem: the port ("COM1" to "COM4", mapped to devices by the cartridge
// INI's [Modem] section; another stored port, such as "COM7" or a device
// path, is offered too), the line (speed, data bits, stop bits, parity),
// the modem's strings (init, dial, dial prefix and suffix) and three delays
// in seconds (connection timeout; the numeric pager's wait for the service
// to answer and its wait after the PIN).
//
// Every field is checked first: a list without a choice is refused ("You
// must choose a ...") and so is a delay outside 0 to 300 seconds, each
// titled "Invalid Configuration" with the focus on the field. Only then
// does OK store the values, all at once; Cancel leaves the pager as it
// was, but for a schedule changed through "Ti&me Range" 1254.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

class PagerAlert;

inline constexpr int kModemSettingsDialog = 102;
inline constexpr int kModemPortList = 1009;
inline constexpr int kModemBaudRateList = 1020;
inline constexpr int kModemDataBitsList = 1022;
inline constexpr int kModemStopBitsList = 1023;
inline constexpr int kModemParityList = 1024;
inline constexpr int kModemInitStringEdit = 1013;
inline constexpr int kModemDialStringEdit = 1014;
inline constexpr int kModemDialPrefixEdit = 1066;
inline constexpr int kModemDialSuffixEdit = 1067;
inline constexpr int kModemDialDelayEdit = 1033;
inline constexpr int kModemDialDelaySpin = 1157;
inline constexpr int kModemConnectDelayEdit = 1155;
inline constexpr int kModemConnectDelaySpin = 1156;
inline constexpr int kModemPinDelayEdit = 1034;
inline constexpr int kModemPinDelaySpin = 1124;
inline constexpr uint32_t kModemSettingsHelpContext = 8074;

// Sets up the dialog; its parameter is the PagerAlert.
void ModemSettingsDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog modally over pager, owned by owner: IDOK when OK stored
// the dialog's values, 0 when the pager kept them.
int RunModemSettingsDialog(qv::ui::Dialog& owner, PagerAlert& pager);

}  // namespace qvm
