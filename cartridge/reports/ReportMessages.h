// The one road of report messages: a message box titled "Alert Cartridge"
// for an interactive report, one line of the scheduler's log for a report
// that logs to the scheduler (scheduled and automatic reports).
#pragma once

namespace qvm {

// Without logToScheduler a message box ("Alert Cartridge", error icon); with
// it the text becomes a line of the scheduler's log when schedulerLog is not
// empty, and nothing happens otherwise.
void ShowReportMessage(void* window, int logToScheduler, const char* schedulerLog, const char* text);
// ShowReportMessage of a text made with one "%s" argument.
void ShowReportMessageOf(void* window, int logToScheduler, const char* schedulerLog, const char* format,
                         const char* argument);

// The script's answer made a message: 1 for 0; otherwise shows "Error:Could
// not create the report file\r\n<file>.\r\n<reason>" with the reason
// "Problems with the template file." (1), "Report was canceled." (2) or
// "General error." (any other value) and answers 0.
int ReportResultMessage(int result, void* window, int logToScheduler, const char* reportFile,
                        const char* schedulerLog);

}  // namespace qvm
