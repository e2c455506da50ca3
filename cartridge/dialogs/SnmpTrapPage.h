// The SNMP Trap page (dialog 31016), monitor type 7: which of the traps
// that reach this computer the profile forwards, by trap type and by source
// address. Page 9 of the wizard, page 1 of the edit sheet; it has no
// Monitor Timing controls (traps drive the monitor, not polls).
//
// Controls: group 9070 "SNMP Trap Monitor". Group "Trap Types": "Forward
// All Trap Types" 1019 and "Only Forward these Trap Types" 1020 ->
// EnableSNMPTrapOIDFilter; the list 1270 of trap types -> the list section
// Monitor_SNMP_Trap_OID (one code each, TrapTypeDialog.h); "&Add" 1173
// (Select a Trap Type) and "&Remove" 1174. Group "IP Addresses": "Forward
// Traps from all IP Addresses" 1023 and "Only Forward Traps from these IP
// Addresses" 1024 -> EnableSNMPTrapIPFilter; the list 1260 of addresses ->
// Monitor_SNMP_Trap_Addr; "&Add" 1171 (Enter an IP Address) and "&Remove"
// 1172. Saving stores "SNMP Trap Monitor" as HostName and HostPath.
//
// Each row of 1270 refers to its own copy of its code (released with the
// row, and with the page). A list is saved even while its filter is off, so
// switching a filter off and on again keeps its entries; Cancel leaves the
// profile's lists as they were read.
#pragma once

#include <cstdint>

#include "cartridge/engine/IniLists.h"
#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kSnmpTrapDialog = 31016;
inline constexpr int kAllTrapTypesRadio = 1019;
inline constexpr int kOnlyTrapTypesRadio = 1020;
inline constexpr int kTrapTypeRows = 1270;
inline constexpr int kAddTrapTypeButton = 1173;
inline constexpr int kRemoveTrapTypeButton = 1174;
inline constexpr int kAllAddressesRadio = 1023;
inline constexpr int kOnlyAddressesRadio = 1024;
inline constexpr int kAddressRows = 1260;
inline constexpr int kAddAddressButton = 1171;
inline constexpr int kRemoveAddressButton = 1172;
inline constexpr uint32_t kSnmpTrapHelpContext = 8032;
inline constexpr const char* kSnmpTrapHost = "SNMP Trap Monitor";

void SnmpTrapPageDlgProc(qv::ui::Dialog& page);

// The page's row of a code read from the profile, and of a code added in
// this visit (they differ for type 4 only); an unknown type shows its code.
std::string StoredTrapTypeText(const std::string& code);
std::string AddedTrapTypeText(const std::string& code);

// List 1270 from the codes (rows in list order), and the codes of its rows.
void FillTrapTypeList(qv::ui::Dialog& page, const TextList& codes);
void SaveTrapTypeList(const qv::ui::Dialog& page, TextList* codes);
// List 1260 from the addresses, and its rows' texts.
void FillTrapAddressList(qv::ui::Dialog& page, const TextList& addresses);
void SaveTrapAddressList(const qv::ui::Dialog& page, TextList* addresses);
// Each list and its Add button are enabled while its "Only Forward" button
// is selected; its Remove button while, besides, a row is selected.
void UpdateSnmpTrapButtons(qv::ui::Dialog& page);

// Host and path "SNMP Trap Monitor", the two filter switches, the two lists.
void SaveSnmpTrapPage(qv::ui::Dialog& page, MonitorProfile& profile);
// A filter switched on (on window's buttons) with an empty stored list
// fails, trap types first; a window without the buttons passes.
bool ValidateSnmpTrapPage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
