// The Generate Summary dialog (30000): a report run that the user can watch
// and stop. For a device report it reads the device's history from the
// status log ("Reading line #%d..."), summarises it ("Summarizing line
// #%d..."), runs the host's report script over it, and delivers the page:
// shown in the browser, uploaded by FTP, or mailed with the files attached.
// The summary of every device (report type 3) runs the background report
// instead. Each step starts from a posted message (WM_REPORT_START,
// WM_REPORT_DONE) so that the dialog shows before the work begins.
//
// Every message goes through ShowReportMessage: with LogToScheduler it
// becomes a line of the scheduler's log, framed by "BEGIN: foreground
// report" and "END: foreground report". The report mutex is held from the
// dialog's start until it goes. The FTP password of the request is handed
// to the FTP library only; it is never part of a message or a trace.
#pragma once

#include <cstdint>
#include <functional>

#include "cartridge/reports/ReportContext.h"

namespace qvm {

inline constexpr int kGenerateSummaryDialog = 30000;
inline constexpr int kSummaryBitmap = 30001;
inline constexpr int kSummaryProgress = 30003;
inline constexpr int kSummaryStatus = 30004;
inline constexpr int kSummaryStop = 30006;
inline constexpr uint32_t WM_REPORT_START = 2024;
inline constexpr uint32_t WM_REPORT_DONE = 3024;

inline constexpr int kPleaseWaitDialog = 31000;
inline constexpr int kPleaseWaitText = 31005;
inline constexpr uint32_t kPleaseWaitTimer = 10000;
inline constexpr uint32_t kPleaseWaitMs = 3000;

// Runs dialog 30000 modally over parent (a window of the model; null or one
// without a Ui: the library's own Ui). 1 when the report was made and
// delivered, 0 otherwise (a null context or request is refused at once).
int RunGenerateSummary(void* parent, ReportContext* context);

// 1 to go on; 0 when the window (a qv::ui::Dialog) is gone or has ended, or
// stop is set. Delivers what waits on the library's event loop, at most
// once every 256 calls (a call per log entry stays cheap), and tells the
// presenter that the window changed at the same pace.
int PumpReportMessages(void* window, int stop);

// Opens the modeless box 31000 "Please wait..." over owner with text in its
// control 31005; it closes itself (end code 1) 3 seconds later. Answers the
// box (owned by the library until it closes), or null without a Ui.
void* PleaseWaitDlgProc(void* owner, const char* text);

// The time the report takes as "now" (empty: the system clock); tests set
// their own.
void SetReportClock(std::function<int64_t()> clock);
int64_t ReportNow();

}  // namespace qvm
