// The Edit Schedule dialog (dialog 275): the week's hours as a grid of 7
// days by 24 hours that the user paints by pressing on a cell and releasing
// on another (ScheduleGrid.h). It edits a working copy; OK assigns the copy
// to the caller's schedule, Cancel leaves it as it was. The grid control
// 1310 shows the working copy; "&Help" 1171 has no action.
#pragma once

#include "common/WeekSchedule.h"
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kEditScheduleDialog = 275;
inline constexpr int kScheduleGridControl = 1310;
inline constexpr int kScheduleHelpButton = 1171;

// Sets up the dialog; its parameter is the caller's WEEK_BOOL_SCHED_T. A
// dialog opened without one ends at once with 0.
void EditScheduleDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog modally over schedule, owned by owner: IDOK when the
// schedule was replaced, 0 when it is unchanged (kDialogFailed when it
// could not be shown).
int EditSchedule(qv::ui::Window* owner, qv::WEEK_BOOL_SCHED_T* schedule);

}  // namespace qvm
