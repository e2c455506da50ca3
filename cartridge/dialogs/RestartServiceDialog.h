// "Configure Restart NT Service Recovery": the service a restart action
// restarts, chosen from the service list of its system (dialog 166, with
// the delay and retries; the short form 31027 for the first attempt of an
// event-driven monitor has the service alone). "Se&lect System" chooses
// another system, whose services then fill the list.
//
// The list holds the service units of the system's service manager
// (platform/services), by description, sorted; the item of the stored
// service is selected, else the first. A system whose list cannot be read
// leaves the list empty, and OK then refuses, so the stored service stays.
//
// The dialog works on a copy of the action's record and assigns it to the
// record only on OK. The password only travels on to the enciphered record;
// listing another system's services goes through ssh with keys.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

struct RecoverRestartService;

inline constexpr int kRestartServiceDialog = 166;
inline constexpr int kRestartServiceShortDialog = 31027;
inline constexpr int kServiceList = 1118;
inline constexpr uint32_t kRestartServiceHelpContext = 8043;

// Sets up the dialog (166 or 31027); its parameter is the action's
// RecoverRestartService.
void RestartServiceDlgProc(qv::ui::Dialog& dialog);
int RunRestartServiceDialog(qv::ui::Dialog& owner, RecoverRestartService& record, bool shortForm);

// Fills the dialog's service list with the services of record's system and
// selects service (exact unit name), else the first item. The unit names of
// the listing are kept until the next fill; a null dialog only frees them.
void FillRecoveryServiceList(qv::ui::Dialog* dialog, const std::string& service, const RecoverRestartService& record);
// The service (unit) name of the selected item ("" when none).
std::string SelectedServiceName(const qv::ui::Dialog& dialog);

}  // namespace qvm
