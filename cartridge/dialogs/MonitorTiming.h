// The Monitor Timing controls that most monitor type pages hold, and their
// fill, save, spin and validation routines:
//   1092 "&Poll Device every" (5 digits) with the spin 1122 (1..14440) and
//        the unit list 1053 -> PollTime, PollTimeUnit
//   1093 "Send &Alert after" (5 digits) with the spin 1036 (1..14440) and
//        the unit list 1091, then "of failure." -> FailTime, FailTimeUnit
//   1017 "Generate alert when device is &reactivated" -> UpAlarm
// A page may hold only some of them (the routines skip the missing ones).
// Units: 0 Seconds, 1 Minutes.
#pragma once

#include <cstdint>

#include "platform/ui/Dialog.h"

namespace qvm {

class MonitorProfile;
class MonitorSettings;

inline constexpr int kPollTimeEdit = 1092;
inline constexpr int kPollTimeSpin = 1122;
inline constexpr int kPollUnitList = 1053;
inline constexpr int kFailTimeEdit = 1093;
inline constexpr int kFailTimeSpin = 1036;
inline constexpr int kFailUnitList = 1091;
inline constexpr int kUpAlarmCheck = 1017;
inline constexpr unsigned kMaxTimingValue = 14440;

// Which of the controls a page holds.
enum TimingControls : unsigned {
    kTimingPoll = 1,
    kTimingFail = 2,
    kTimingUpAlarm = 4,
    kTimingAll = kTimingPoll | kTimingFail | kTimingUpAlarm,
};

// Adds the group 9071 and the controls of `which` to a page template.
void AddMonitorTimingControls(qv::ui::Dialog& page, unsigned which);
// Shows the settings' values in the controls the page holds.
void FillMonitorTiming(qv::ui::Dialog& page, const MonitorSettings& settings);

// "Seconds" (item data 0) and "Minutes" (1) into the list, selecting row
// `unit`, or Minutes for a negative unit. A stored unit with no row (2 and
// up) leaves the list without a selection, and the save keeps that unit.
void FillTimeUnitList(qv::ui::Dialog& page, int list, int32_t unit);
// Stores the controls the page holds into the profile's settings (the value
// of an edit as atoi reads it).
void SaveMonitorTiming(qv::ui::Dialog& page, MonitorProfile& profile);
// Checks the stored values of the controls that window holds: a poll time
// of 0, below 30 seconds or above 14440 fails on 1092 with string 39; a
// fail time of 0 or above 14440 fails on 1093 with string 38 (title string
// 40), on the profile's type page. Comparisons are unsigned.
bool ValidateMonitorTiming(qv::ui::Dialog& window, MonitorProfile& profile);

}  // namespace qvm
