// The SNMP Get page (dialog 31015), monitor type 6: the agent's host, the
// community, the object identifier to request and the comparison its
// answer must pass, with the Monitor Timing controls.
//
// Controls: group 9070 "SNMP Request Monitor"; "&Host Name / IP Address"
// 1205 with the edit 1097 -> HostName; "&Community Name" with the edit 1218
// -> HostDesc (stored enciphered); "&OID" with the edit 1217 -> HostPath;
// "&Operator" with the sorted drop-down list 1118 -> SNMPCompareId; "&Value"
// with the edit 1025 -> SNMPComparator. Every edit takes 80 characters.
//
// A new profile's community is the cartridge INI's [SNMP] DefaultCommunity
// ("public" when the key is missing).
#pragma once

#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kSnmpGetDialog = 31015;
inline constexpr int kCommunityEdit = 1218;
inline constexpr int kOidEdit = 1217;
inline constexpr int kOperatorList = 1118;
inline constexpr int kCompareValueEdit = 1025;

// Comparison codes (the operator list's item data); 0: none chosen.
enum SnmpComparison : int32_t {
    kSnmpEquals = 1,
    kSnmpNotEqual = 2,
    kSnmpLessThan = 3,
    kSnmpGreaterThan = 4,
    kSnmpContains = 5,
};

void SnmpGetPageDlgProc(qv::ui::Dialog& page);

// The community a new profile shows: the cartridge INI's [SNMP]
// DefaultCommunity, "public" without one (or without the cartridge).
std::string DefaultSnmpCommunity();

// Host, community, OID and value from their edits (each cut to the stored
// field), the selected operator's code (-1 when no row is selected), then
// the timing controls.
void SaveSnmpGetPage(qv::ui::Dialog& page, MonitorProfile& profile);
// Checks, in this order: host, community, OID, value (each not empty) and a
// comparison code of 1 to 5, then the timing; false on the first refusal.
bool ValidateSnmpGetPage(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
