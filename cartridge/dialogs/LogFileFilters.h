// The "Advance Log File Filters" dialog (dialog 31020), opened from the Log
// File page: whether the Log File monitor forwards only the lines that pass
// a filter, and the filter itself, on the whole line or on one field of it.
//
// Controls: group 9070 "Advanced Filter Settings"; "&Enable Advanced
// Filtering" 1017; the radio buttons "Search Entire &Record" 1020 (with the
// operator list 1119 and the text 1026) and "Search a &Specific Field" 1019
// (with "Field &Delimiter:" 1233 and the list 1053, "Field &Number:" 1234
// with the edit 1229 and its spin 1235 (1..999), the operator list 1118 and
// the text 1025); the explanation 9080; "&OK" 1, "&Cancel" 2, "&Help" 9
// (help context 8021).
//
// Stored (by OK, into the profile at once): LogFileFilter, LogFileFieldDelim
// (0 for the whole line), LogFileField (0 for the whole line),
// LogFileComparison, FileComparator. OK checks the field number before it
// writes anything, so a refused number leaves the profile as it was.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kLogFiltersDialog = 31020;
inline constexpr int kFilterEnableCheck = 1017;
inline constexpr int kFieldRadio = 1019;
inline constexpr int kRecordRadio = 1020;
inline constexpr int kRecordOperatorList = 1119;
inline constexpr int kRecordTextEdit = 1026;
inline constexpr int kDelimiterLabel = 1233;
inline constexpr int kDelimiterList = 1053;
inline constexpr int kFieldNumberLabel = 1234;
inline constexpr int kFieldNumberEdit = 1229;
inline constexpr int kFieldNumberSpin = 1235;
inline constexpr int kFieldOperatorList = 1118;
inline constexpr int kFieldTextEdit = 1025;
inline constexpr uint32_t kLogFiltersHelpContext = 8021;
inline constexpr unsigned kMaxFieldNumber = 999;
inline constexpr const char* kBadFieldNumber = "You must enter a field number (1 - 999).";

// Sets up dialog 31020 on a dialog whose parameter is the profile.
void LogFileFiltersDlgProc(qv::ui::Dialog& dialog);
// Shows it modally over owner on the profile; answers IDOK, 0 (cancelled)
// or kDialogFailed.
int RunLogFileFilters(qv::ui::Window* owner, MonitorProfile& profile);

// The six operator rows ("contains" 1, "does not contain" 2, "equals" 4,
// "does not equal" 8, "starts with" 16, "ends with" 32) in that order; the
// first row selected for a code of 0 or less, else the row of that code (no
// row when none has it).
void FillMatchOperatorList(qv::ui::Dialog& dialog, int list, int32_t code);
// The seven delimiter rows ("Semicolon (;)" 59, "Comma (,)" 44, "Period
// (.)" 46, "Colon (:)" 58, "Pipe Symbol (|)" 124, "White Space" 32, "Tab"
// 9); the first row selected for 0, else the row of that code (none when
// none has it).
void FillDelimiterList(qv::ui::Dialog& dialog, int32_t code);
// Enables the radio buttons while filtering is on, and of the two sets of
// controls the one whose radio button is checked.
void UpdateLogFilterControls(qv::ui::Dialog& dialog);

}  // namespace qvm
