// The SNMP Trap Alert page (dialog 31022: wizard page 19, edit sheet page
// 5): whether the profile sends an SNMP trap on failure and recovery, and
// the trap's message template ("C&ustomize Message" 1286, the Customize
// Alert Message dialog). The trap's destination and community are not
// edited here: they keep what the profile file holds. Test sends one trap
// with a fixed test text through the SNMP queue and follows it in the Test
// Alert Status dialog.
//
// Traps go out through the host (callback 17). A host that supplies no trap
// sender is warned about when the box is checked and when Test is pressed
// ("SNMP Traps Disabled"); the page still keeps the check.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class AlertConfig;

inline constexpr int kSnmpTrapAlertDialog = 31022;
inline constexpr int kSnmpAlertEnableCheck = 1241;
inline constexpr int kSnmpCustomizeButton = 1286;
inline constexpr uint32_t kSnmpTrapAlertHelpContext = 8093;
inline constexpr const char* kSnmpTrapsDisabledTitle = "SNMP Traps Disabled";
inline constexpr const char* kSnmpTrapsDisabledText =
    "SNMP Trap Alerts will not be sent while the Quorvane SNMP Agent \nis disabled. Use the General Options SNMP "
    "Panel to enable the  \nQuorvane SNMP Agent.";

// Sets up an SNMP Trap Alert page; its parameter is the profile under edit.
void SnmpTrapAlertPageDlgProc(qv::ui::Dialog& page);

// The SNMP flag from the check box; nothing else.
void SaveSnmpTrapAlertPage(qv::ui::Dialog& page, AlertConfig& config);
// Always true: the page has nothing to refuse.
bool ValidateSnmpTrapAlertPage(qv::ui::Dialog& window, const AlertConfig& config, int sheetMode);
// Test (1011) and Customize Message (1286) follow the check box.
void EnableSnmpTrapAlertControls(qv::ui::Dialog& page);
// Whether traps can go out: the host supplied its trap sender.
bool IsSnmpAgentExtensionRegistered();
// The text of a test trap at a time (local time, as ctime writes it).
std::string SnmpTestText(std::time_t now);

// The e-mail settings a profile holds itself: with e-mail on, an address
// must be given; a failure refuses control 1016 on page 3 (edit sheet) or
// 16 (wizard). The whole-profile validation runs it while the E-Mail Alert
// page was not visited.
bool ValidateEmailAlertSettings(qv::ui::Dialog& window, const AlertConfig& config, int sheetMode);

}  // namespace qvm
