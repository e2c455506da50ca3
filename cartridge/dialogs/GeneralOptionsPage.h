// The General page of the option sheet (dialog 16011): the number of
// monitor threads (1 to kThreadLimit), the switch of the whole monitor, the
// retries of a failed alert delivery (1 to 10), the startup alerts, and two
// buttons that act at once: clear every pending alert of the four queues,
// and start the status log anew.
//
// Apply checks every field before it writes anything; then [General]
// Thread, DisableAlertModule, AlertRetryCount and GenerateStartupAlerts are
// written together and the cartridge takes the new values (a running
// monitor's worker pool follows the new thread count).
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kGeneralOptionsDialog = 16011;
inline constexpr int kGeneralOptionsGroup = 1129;
inline constexpr int kThreadsGroup = 1130;
inline constexpr int kMaintenanceGroup = 1131;
inline constexpr int kRetriesGroup = 1133;
inline constexpr int kStartupGroup = 1134;
inline constexpr int kDisableModuleCheck = 1017;
inline constexpr int kStartupAlertsCheck = 1018;
inline constexpr int kThreadsText = 1081;
inline constexpr int kThreadsEdit = 1030;
inline constexpr int kThreadsSpin = 1031;
inline constexpr int kRetriesEdit = 1034;
inline constexpr int kRetriesSpin = 1035;
inline constexpr int kClearAlertsButton = 1120;
inline constexpr int kFlushLogsButton = 1029;
inline constexpr uint32_t kGeneralOptionsHelpContext = 8049;
// The highest number of monitor threads.
inline constexpr unsigned kThreadLimit = 100;
inline constexpr unsigned kMaxAlertRetries = 10;

// Sets up the page; its parameter is the cartridge's settings file path
// (a C string).
void GeneralOptionsDlgProc(qv::ui::Dialog& page);

}  // namespace qvm
