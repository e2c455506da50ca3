// "Advanced Event Filters" (dialog 155), opened by the event-log page: the
// profile's EventLogFilter, one or two text conditions on an entry's
// category or description.
//
// Controls: group 1152 "Advanced Filter Settings"; "Enable Advanced
// Filtering" 1017 -> Enabled; the first condition: "Eventlog Entry Field:"
// 1199, field list 1053 -> DataField1, test list 1120 -> StrOp1, text 1025
// (79 characters) -> Param1; the join list 1118 -> BoolOp; the second
// condition: 1198, field list 1054 -> DataField2, test list 1119 -> StrOp2,
// text 1026 -> Param2; "&OK" 1, "&Cancel" 2, "&Help" 9 (help context 8022).
//
// OK creates the profile's filter when it has none (even with filtering
// off) and stores every control; Cancel changes nothing.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;

inline constexpr int kAdvancedFiltersDialog = 155;
inline constexpr int kFilterGroup = 1152;
inline constexpr int kFilterEnableCheck = 1017;
inline constexpr int kFilterField1Label = 1199;
inline constexpr int kFilterField1List = 1053;
inline constexpr int kFilterTest1List = 1120;
inline constexpr int kFilterText1 = 1025;
inline constexpr int kFilterJoinList = 1118;
inline constexpr int kFilterField2Label = 1198;
inline constexpr int kFilterField2List = 1054;
inline constexpr int kFilterTest2List = 1119;
inline constexpr int kFilterText2 = 1026;
inline constexpr uint32_t kAdvancedFiltersHelpContext = 8022;

// Sets up the dialog; its parameter is the MonitorProfile.
void AdvancedEventFiltersDlgProc(qv::ui::Dialog& dialog);
int RunAdvancedEventFiltersDialog(qv::ui::Window& owner, MonitorProfile& profile);

// The rows of the three lists with their item data, selecting the row of
// value (the default row for 0 or less; none when no row has it): join
// " " 1, "and" 2, "or" 4, "unless" 8 (default " "); tests "contains" 1,
// "does not contain" 2, "equals" 4, "does not equal" 8, "starts with" 16,
// "ends with" 32 (default "contains"); fields "Category" 1, "Description" 2
// (default "Description").
void FillFilterJoinList(qv::ui::Dialog& dialog, int list, int32_t value);
void FillFilterTestList(qv::ui::Dialog& dialog, int list, int32_t value);
void FillFilterFieldList(qv::ui::Dialog& dialog, int list, int32_t value);
// The first condition and the join list are enabled while 1017 is ticked,
// the second condition while it is ticked and the join is not " ".
void EnableFilterControls(qv::ui::Dialog& dialog);

}  // namespace qvm
