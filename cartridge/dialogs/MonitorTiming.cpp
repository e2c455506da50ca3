/*
 * Builds the poll, alert and reactivation controls of a monitor type page and moves their values
 * between the page and the profile's settings. A bit mask decides what goes into the template. The
 * later routines ask the page whether an edit or check box exists, so the mask need not be kept.
 * Saving stores what was typed without a range check. Validation then reads the stored settings,
 * not the controls, so it judges typed values only after a save.
 */
#include "cartridge/dialogs/MonitorTiming.h"

#include <cstdlib>

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

void AddMonitorTimingControls(Dialog& page, unsigned which) {
    page.Add(kTimingGroup, ControlKind::Group, "Monitor Timing");
    if (which & kTimingPoll) {
        page.Add(9072, ControlKind::Static, "&Poll Device every");
        page.AddEdit(kPollTimeEdit, 5, true);
        page.AddUpDown(kPollTimeSpin, kPollTimeEdit, 1, static_cast<int>(kMaxTimingValue));
        page.Add(kPollUnitList, ControlKind::DropDownList);
    }
    if (which & kTimingFail) {
        page.Add(9073, ControlKind::Static, "Send &Alert after");
        page.AddEdit(kFailTimeEdit, 5, true);
        page.AddUpDown(kFailTimeSpin, kFailTimeEdit, 1, static_cast<int>(kMaxTimingValue));
        page.Add(kFailUnitList, ControlKind::DropDownList);
        page.Add(9074, ControlKind::Static, "of failure.");
    }
    if (which & kTimingUpAlarm) page.Add(kUpAlarmCheck, ControlKind::CheckBox, "Generate alert when device is &reactivated");
}

void FillTimeUnitList(Dialog& page, int list, int32_t unit) {
    qv::ui::ItemList* items = page.itemList(list);
    if (!items) return;
    items->Clear();
    items->Insert(0, "Seconds", 0);
    items->Insert(1, "Minutes", 1);
    // The unit can serve as the row number because each row's index equals its item data. A new
    // unit has to keep the two in step, or this would select the wrong row.
    items->Select(unit < 0 ? 1 : unit);
}

void FillMonitorTiming(Dialog& page, const MonitorSettings& settings) {
    if (page.control(kPollTimeEdit)) {
        page.SetText(kPollTimeEdit, std::to_string(settings.GetPollTime()));
        FillTimeUnitList(page, kPollUnitList, settings.GetPollTimeUnit());
    }
    if (page.control(kFailTimeEdit)) {
        page.SetText(kFailTimeEdit, std::to_string(settings.GetFailTime()));
        FillTimeUnitList(page, kFailUnitList, settings.GetFailTimeUnit());
    }
    if (page.control(kUpAlarmCheck)) page.SetCheck(kUpAlarmCheck, settings.GetUpAlarm() ? 1 : 0);
}

namespace {

// The item data of the selected unit row, or the stored unit when no row is
// selected (a unit the list has no row for).
int32_t SelectedUnit(Dialog& page, int list, int32_t stored) {
    const qv::ui::ItemList* items = page.itemList(list);
    if (!items || items->selected() < 0) return stored;
    return static_cast<int32_t>(items->Data(items->selected()));
}

}  // namespace

void SaveMonitorTiming(Dialog& page, MonitorProfile& profile) {
    MonitorSettings& settings = *profile.GetSettings();
    // Held until the function returns, so a time and its unit change under the same lock.
    auto lock = LockLiveProfile();
    if (page.control(kPollTimeEdit)) {
        settings.SetPollTimeUnit(SelectedUnit(page, kPollUnitList, settings.GetPollTimeUnit()));
        // atoi gives 0 for empty or non-numeric text, which validation refuses, and reads "12abc"
        // as 12.
        settings.SetPollTime(std::atoi(page.Text(kPollTimeEdit).c_str()));
    }
    if (page.control(kFailTimeEdit)) {
        settings.SetFailTimeUnit(SelectedUnit(page, kFailUnitList, settings.GetFailTimeUnit()));
        settings.SetFailTime(std::atoi(page.Text(kFailTimeEdit).c_str()));
    }
    if (page.control(kUpAlarmCheck)) settings.SetUpAlarm(page.Check(kUpAlarmCheck) == 1);
}

bool ValidateMonitorTiming(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    if (window.control(kPollTimeEdit)) {
        // As unsigned, a negative time turns into a huge one: -1 becomes 4294967295 and fails the
        // upper limit, so negatives need no test of their own.
        const auto poll = static_cast<uint32_t>(settings.GetPollTime());
        // The floor of 30 holds for seconds only: 29 seconds is refused, 30 seconds and 1 minute
        // pass. The upper limit applies to the bare number, whichever unit is chosen.
        if (poll == 0 || (poll < 30 && settings.GetPollTimeUnit() == 0) || poll > kMaxTimingValue)
            return RefuseProfileData(window, TypePageIndex(profile), kPollTimeEdit, CartridgeString(kStrBadPollTime));
    }
    if (window.control(kFailTimeEdit)) {
        const auto fail = static_cast<uint32_t>(settings.GetFailTime());
        // There is no floor in seconds here, so an alert after 1 second is accepted.
        if (fail == 0 || fail > kMaxTimingValue)
            return RefuseProfileData(window, TypePageIndex(profile), kFailTimeEdit, CartridgeString(kStrBadFailTime));
    }
    return true;
}

}  // namespace qvm
