// The Schedule Report dialog (dialog 7100) over a SCHEDULE_EVENT: which
// memorized report (9085, "&New" 9090 composes one in the Create Report
// dialog), of which monitor profile (9095), from when (time 1058 and date
// 1059 in the suite's short forms) and how often (count 1060, unit 1061:
// "Minute(s)" .. "Month(s)"), and where it goes (type 9080, destination
// 1055, "&Browse" 1056 with its example 1057, e-mail address 9065 with label
// 9050 and example 9060).
//
// "&Save" checks the date, the time and the destination first (a refused
// field keeps the dialog open with the focus on it, and nothing is
// written), then writes the record to its ScheduleFile and ends with 1.
// Choosing a memorized report copies its destination and FTP login into the
// record. The FTP password stays in memory and in the enciphered file only.
#pragma once

#include "platform/ui/Dialog.h"
#include "qvm/Cartridge.h"

namespace qvm {

inline constexpr int kScheduleReportDialog = 7100;
enum ScheduleReportControl {
    kScheduleBitmap = 9040,
    kScheduleMemorizedList = 9085,
    kScheduleNewReport = 9090,
    kScheduleProfileList = 9095,
    kScheduleTime = 1058,
    kScheduleDate = 1059,
    kScheduleRepeatCount = 1060,
    kScheduleRepeatUnit = 1061,
    kScheduleDestinationType = 9080,
    kScheduleDestination = 1055,
    kScheduleBrowse = 1056,
    kScheduleExample = 1057,
    kScheduleHelp = 1062,
};

// Sets up the dialog; its parameter is the SCHEDULE_EVENT.
void ScheduleReportDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog modally over the record: 1 when it was saved to its
// file, 0 when cancelled or when there are no monitor profiles
// (kDialogFailed when it could not be shown).
int RunScheduleReport(qv::ui::Window* owner, SCHEDULE_EVENT* record);

}  // namespace qvm
