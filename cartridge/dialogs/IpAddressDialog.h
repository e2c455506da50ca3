// "Enter an IP Address" (dialog 271): one IPv4 address, the source of the
// SNMP traps a profile forwards (the SNMP Trap page's "&Add" of its address
// list).
//
// Controls: group "&Enter an IP Address" 9080, "IP Address" 9081 with the
// edit 1267; "&OK" 1 (enabled while the edit is not empty), "&Cancel" 2,
// "&Help" 9 (help context 8099).
//
// OK takes an address of four decimal numbers of 0 to 255 joined by dots
// and writes it back in its plain form (no leading zeros), the form in which
// the trap listener writes a trap's source: a short form ("10.1"), leading
// zeros ("010.1.1.1"), a name or the broadcast address 255.255.255.255 could
// never match a trap and is refused with "Enter a Valid IP Address"; the
// dialog then stays open with the focus on the edit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kIpAddressDialog = 271;
inline constexpr int kIpAddressEdit = 1267;
inline constexpr uint32_t kIpAddressHelpContext = 8099;
// The characters of the edit that OK reads.
inline constexpr size_t kIpAddressRoom = 1019;

// The record the SNMP Trap page's two entry dialogs work on: a value they
// ignore, then the buffer that receives the result (the address, or the
// trap type's code), written only when the dialog ends with IDOK.
struct TrapEntryRecord {
    int32_t Value = 0;
    char Text[1024] = {};
};

// The plain dotted form of a typed IPv4 address, or false for anything
// that is not four decimal numbers of 0 to 255 without leading zeros, and
// for 255.255.255.255.
bool ParseTrapSourceAddress(const std::string& typed, std::string* address);

// Sets up dialog 271 on a dialog whose parameter is a TrapEntryRecord.
void IpAddressDlgProc(qv::ui::Dialog& dialog);
// Shows dialog 271 modally over owner; answers IDOK (record->Text holds the
// address), 0 (cancelled) or kDialogFailed.
int RunIpAddressDialog(qv::ui::Window& owner, TrapEntryRecord* record);

}  // namespace qvm
