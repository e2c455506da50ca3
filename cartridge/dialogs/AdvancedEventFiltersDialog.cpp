/*
 * Edits a profile's event-log filter in a modal dialog. The profile's address travels as the
 * dialog's parameter: the init handler copies the filter into the controls, and OK copies the
 * controls back under the live-profile lock. In between, the edit lives in the controls alone, so
 * Cancel has nothing to undo. Each list row carries the number that the filter stores, and the
 * tick and the join row together decide which controls are enabled.
 */
#include "cartridge/dialogs/AdvancedEventFiltersDialog.h"

#include <memory>
#include <utility>

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/EventLogFilter.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kExplanation = 9093;

// A list row: the text shown and the number kept in the filter for it. Changing a number changes
// what an already stored filter means.
struct Row {
    const char* text;
    int32_t data;
};
// The blank row has data 1, the value that EnableFilterControls takes as "no second condition".
constexpr Row kJoinRows[] = {{" ", 1}, {"and", 2}, {"or", 4}, {"unless", 8}};
constexpr Row kTestRows[] = {{"contains", 1},     {"does not contain", 2}, {"equals", 4},
                             {"does not equal", 8}, {"starts with", 16},    {"ends with", 32}};
constexpr Row kFieldRows[] = {{"Category", 1}, {"Description", 2}};

// Null when the dialog runs without a parameter, so callers test the result before using it.
MonitorProfile* ProfileOf(const Dialog& dialog) { return reinterpret_cast<MonitorProfile*>(dialog.param()); }

// Replaces the list's rows and selects the one whose data equals value. The row count N comes from
// the array itself, so a row added to a table needs no other change here.
template <size_t N>
void Fill(Dialog& dialog, int id, const Row (&rows)[N], int32_t value, int32_t fallback) {
    qv::ui::ItemList* list = dialog.itemList(id);
    if (!list) return;
    list->Clear();
    for (const Row& row : rows) list->Add(row.text, row.data);
    // A field that was never set (0) shows the fallback: a test value of 0 selects "contains". A
    // value of 3 matches no row, so select stays -1 and the control's text is emptied.
    const int32_t wanted = value <= 0 ? fallback : value;
    int select = -1;
    for (size_t i = 0; i < list->size(); ++i)
        if (list->Data(static_cast<int>(i)) == wanted) select = static_cast<int>(i);
    list->Select(select);
    dialog.SetText(id, select >= 0 ? list->items()[static_cast<size_t>(select)].text : std::string());
}

// Gives 0 when the control is absent or nothing is selected. A stored test value of 3 therefore
// opens with no selection, is saved as 0 by OK, and shows "contains" at the next opening.
int32_t SelectedData(const Dialog& dialog, int id) {
    const qv::ui::Control* control = dialog.control(id);
    if (!control || control->items.selected() < 0) return 0;
    return static_cast<int32_t>(control->items.Data(control->items.selected()));
}

void BuildTemplate(Dialog& dialog) {
    dialog.SetCaption("Advanced Event Filters");
    dialog.Add(kFilterGroup, ControlKind::Group, "Advanced Filter Settings");
    dialog.Add(kFilterEnableCheck, ControlKind::CheckBox, "Enable Advanced Filtering");
    dialog.Add(kFilterField1Label, ControlKind::Static, "Eventlog Entry Field:");
    dialog.Add(kFilterField1List, ControlKind::DropDownList);
    dialog.Add(kFilterTest1List, ControlKind::DropDownList);
    // The edit gets the same limit that InitFilters and Confirm apply with substr, so the three
    // must stay on one constant.
    dialog.AddEdit(kFilterText1, EventLogFilter::kParamLength);
    dialog.Add(kFilterJoinList, ControlKind::DropDownList);
    dialog.Add(kFilterField2Label, ControlKind::Static, "Eventlog Entry Field:");
    dialog.Add(kFilterField2List, ControlKind::DropDownList);
    dialog.Add(kFilterTest2List, ControlKind::DropDownList);
    dialog.AddEdit(kFilterText2, EventLogFilter::kParamLength);
    dialog.Add(kExplanation, ControlKind::Static,
               "Use this dialog to configure a filter to restrict what events get forwarded. This filter works in "
               "conjunction with the source and type specification on the general configuration dialog allowing you "
               "precise control of what events you will be notified on.");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

// The tick and the join list have to be set before EnableFilterControls runs at the end, because
// it reads its state from those controls.
void InitFilters(Dialog& dialog) {
    dialog.SetBold(kFilterGroup);
    const MonitorProfile* profile = ProfileOf(dialog);
    const EventLogFilter* filter = profile ? profile->GetSettings()->EventFilter.get() : nullptr;
    // Stands in for a missing filter so that the fills below need no null checks. It must outlive
    // shown, which may refer to it.
    const EventLogFilter none;
    const EventLogFilter& shown = filter ? *filter : none;
    // Tests filter and not shown: a profile without a filter opens unticked, whatever a new
    // filter's Enabled holds.
    dialog.SetCheck(kFilterEnableCheck, filter && filter->Enabled > 0 ? 1 : 0);
    FillFilterJoinList(dialog, kFilterJoinList, shown.BoolOp);
    FillFilterTestList(dialog, kFilterTest1List, shown.StrOp1);
    FillFilterTestList(dialog, kFilterTest2List, shown.StrOp2);
    FillFilterFieldList(dialog, kFilterField1List, shown.DataField1);
    FillFilterFieldList(dialog, kFilterField2List, shown.DataField2);
    dialog.SetText(kFilterText1, shown.Param1.substr(0, EventLogFilter::kParamLength));
    dialog.SetText(kFilterText2, shown.Param2.substr(0, EventLogFilter::kParamLength));
    EnableFilterControls(dialog);
}

// Without a profile nothing is stored, but the dialog still ends with IDOK.
void Confirm(Dialog& dialog) {
    if (MonitorProfile* profile = ProfileOf(dialog)) {
        // Held until the end of the block, so that others who take this lock see the whole set of
        // fields change at once; it is released before the dialog ends.
        auto lock = LockLiveProfile();
        MonitorSettings& settings = *profile->GetSettings();
        if (!settings.EventFilter) settings.EventFilter = std::make_unique<EventLogFilter>();
        EventLogFilter& filter = *settings.EventFilter;
        filter.Enabled = dialog.Check(kFilterEnableCheck) == 1 ? 1 : 0;
        // Selections are read from disabled lists as well, so a second condition survives while
        // the join is blank or filtering is off.
        filter.BoolOp = SelectedData(dialog, kFilterJoinList);
        filter.StrOp1 = SelectedData(dialog, kFilterTest1List);
        filter.StrOp2 = SelectedData(dialog, kFilterTest2List);
        filter.DataField1 = SelectedData(dialog, kFilterField1List);
        filter.DataField2 = SelectedData(dialog, kFilterField2List);
        filter.Param1 = dialog.Text(kFilterText1).substr(0, EventLogFilter::kParamLength);
        filter.Param2 = dialog.Text(kFilterText2).substr(0, EventLogFilter::kParamLength);
    }
    dialog.End(qv::ui::IDOK);
}

}  // namespace

void FillFilterJoinList(Dialog& dialog, int list, int32_t value) { Fill(dialog, list, kJoinRows, value, 1); }
void FillFilterTestList(Dialog& dialog, int list, int32_t value) { Fill(dialog, list, kTestRows, value, 1); }
// Falls back to 2, "Description", where the other two lists fall back to their first row.
void FillFilterFieldList(Dialog& dialog, int list, int32_t value) { Fill(dialog, list, kFieldRows, value, 2); }

// With the box ticked and "and" (2) selected both conditions are enabled; with the blank row (1)
// only the first is. A join list without a selection gives 0, which is not 1, so the second
// condition is enabled then too.
void EnableFilterControls(Dialog& dialog) {
    const bool on = dialog.Check(kFilterEnableCheck) == 1;
    for (int id : {kFilterField1Label, kFilterField1List, kFilterTest1List, kFilterText1, kFilterJoinList})
        dialog.Enable(id, on);
    const bool second = on && SelectedData(dialog, kFilterJoinList) != 1;
    for (int id : {kFilterField2Label, kFilterField2List, kFilterTest2List, kFilterText2}) dialog.Enable(id, second);
}

void AdvancedEventFiltersDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = InitFilters;
    // The notification code is ignored, so whatever the check box or the join list reports
    // recomputes the enabled state.
    dialog.onCommand = [](Dialog& self, int id, int) {
        switch (id) {
            case kFilterEnableCheck:
            case kFilterJoinList: EnableFilterControls(self); break;
            case qv::ui::IDOK: Confirm(self); break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kAdvancedFiltersHelpContext); break;
            default: break;
        }
    };
}

// The profile is passed by address and must stay alive until DoModal returns.
int RunAdvancedEventFiltersDialog(qv::ui::Window& owner, MonitorProfile& profile) {
    Dialog dialog(kAdvancedFiltersDialog, "");
    AdvancedEventFiltersDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&profile));
}

}  // namespace qvm
