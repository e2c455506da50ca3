// "Select a Trap Type" (dialog 31026): one SNMP trap type for the SNMP Trap
// page's list of trap types to forward, answered as its code.
//
// A trap type's code (TrapCode) is "s" and the generic trap type (0 to 5),
// or "s6:" and the specific trap number for an enterprise-specific trap
// (generic type 6): a link-up trap is "s3", enterprise-specific trap 25
// "s6:25". The trap listener compares each trap's code with the stored ones
// as texts, so a code is always written in this one form.
//
// Controls: group "Select a Trap Type" 9080; "&Trap Type" 9081 with the
// drop-down list 1118 (the seven types in type order, item data the type);
// "&Specific" 1269 with the edit 1219 (6 characters; usable only while type
// 6 is selected); "&OK" 1, "&Cancel" 2, "&Help" 9 (help context 8098).
//
// OK on type 6 takes a decimal number only (leading zeros are read away:
// 025 is s6:25); an empty or other text is refused with "Enter a Enterprise
// Trap Specific ID", and the dialog stays open with the focus on 1219.
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/dialogs/IpAddressDialog.h"
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kTrapTypeDialog = 31026;
inline constexpr int kTrapTypeList = 1118;
inline constexpr int kSpecificLabel = 1269;
inline constexpr int kSpecificEdit = 1219;
inline constexpr uint32_t kTrapTypeHelpContext = 8098;
inline constexpr int32_t kEnterpriseSpecificTrap = 6;

// The code of a generic trap type, or of an enterprise-specific trap's
// specific number (type 6).
std::string TrapCode(int32_t type, int32_t specific = 0);
// The generic type after the code's first character and, after a colon,
// the specific number, both as atoi reads them (0 without a colon).
void ParseTrapCode(const std::string& code, int32_t* type, int32_t* specific);

// The row of a generic type in the chooser (type 0 to 6), or "".
const char* TrapTypeChooserText(int32_t type);

// Sets up dialog 31026 on a dialog whose parameter is a TrapEntryRecord.
void TrapTypeDlgProc(qv::ui::Dialog& dialog);
// Shows dialog 31026 modally over owner; answers IDOK (record->Text holds
// the code), 0 (cancelled) or kDialogFailed.
int RunTrapTypeDialog(qv::ui::Window& owner, TrapEntryRecord* record);

}  // namespace qvm
