/*
 * Lets the user edit a weekly schedule of on and off hours in a grid. The caller's schedule is
 * passed by address as the dialog parameter, and opening makes a ScheduleDrag from it, which holds
 * the working copy. Grid commands update that copy, and only OK assigns it back, so Cancel leaves
 * the caller's schedule as it was.
 */
#include "cartridge/dialogs/EditScheduleDialog.h"

#include <memory>

#include "cartridge/dialogs/ScheduleGrid.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

void ShowWorkingCopy(Dialog& dialog, const qv::WEEK_BOOL_SCHED_T& schedule) {
    qv::ui::Control* grid = dialog.control(kScheduleGridControl);
    if (!grid) return;
    for (int d = 0; d < qv::WEEK_BOOL_SCHED_T::kDays; ++d)
        for (int h = 0; h < qv::WEEK_BOOL_SCHED_T::kHours; ++h)
            grid->hours[static_cast<size_t>(d)][static_cast<size_t>(h)] = schedule.contains(d, h);
}

// A drag the grid control has painted (press, then release) is taken into
// the working copy, cell by cell through the same rule.
void TakeGridDrag(const qv::ui::Control& grid, ScheduleDrag& drag) {
    // Each cell of the week is taken over, not just those the drag touched, so the working copy
    // matches the grid whatever path the drag took.
    for (int d = 0; d < qv::WEEK_BOOL_SCHED_T::kDays; ++d)
        for (int h = 0; h < qv::WEEK_BOOL_SCHED_T::kHours; ++h)
            grid.hours[static_cast<size_t>(d)][static_cast<size_t>(h)] ? drag.schedule().enable(d, h)
                                                                         : drag.schedule().disable(d, h);
}

}  // namespace

void EditScheduleDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Edit Schedule");
    dialog.Add(kScheduleGridControl, ControlKind::ScheduleGrid, "Monitoring schedule");
    dialog.AddButton(qv::ui::IDOK, "OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    dialog.Add(kScheduleHelpButton, ControlKind::PushButton, "&Help");
    // Both handlers capture the same shared slot. It stays empty until onInit, because the
    // caller's schedule is known only once the dialog has its parameter; the other handler
    // therefore tests the slot before using it.
    auto drag = std::make_shared<std::unique_ptr<ScheduleDrag>>();
    dialog.onInit = [drag](Dialog& self) {
        auto* caller = reinterpret_cast<qv::WEEK_BOOL_SCHED_T*>(self.param());
        // Without a schedule there is nothing to edit, so the dialog ends with 0, the same result
        // as Cancel.
        if (!caller) {
            self.End(0);
            return;
        }
        *drag = std::make_unique<ScheduleDrag>(*caller);
        ShowWorkingCopy(self, (*drag)->schedule());
    };
    dialog.onCommand = [drag](Dialog& self, int id, int) {
        switch (id) {
            case kScheduleGridControl:
                if (*drag)
                    if (const qv::ui::Control* grid = self.control(kScheduleGridControl)) TakeGridDrag(*grid, **drag);
                break;
            case qv::ui::IDOK:
                if (auto* caller = reinterpret_cast<qv::WEEK_BOOL_SCHED_T*>(self.param()); caller && *drag)
                    *caller = (*drag)->schedule();
                self.End(qv::ui::IDOK);
                break;
            case qv::ui::IDCANCEL: self.End(0); break;
            default: break;
        }
    };
}

int EditSchedule(qv::ui::Window* owner, qv::WEEK_BOOL_SCHED_T* schedule) {
    Dialog dialog(kEditScheduleDialog, "Edit Schedule");
    EditScheduleDlgProc(dialog);
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(schedule));
}

}  // namespace qvm
