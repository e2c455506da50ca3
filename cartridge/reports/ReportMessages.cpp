/*
 * Builds the text of a report's failure and passes it down to ShowReportMessage, the one place
 * where the choice between message box and scheduler log is made.
 */
#include "cartridge/reports/ReportMessages.h"

#include <cstdio>
#include <string>

#include "cartridge/reports/ReportFolders.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/ui/Codes.h"

namespace qvm {

void ShowReportMessage(void*, int logToScheduler, const char* schedulerLog, const char* text) {
    if (!text) text = "";
    if (!logToScheduler) {
        ReportMessageBox(text, "Alert Cartridge", qv::ui::MB_OK | qv::ui::MB_ICONERROR);
        return;
    }
    // The log's name only decides whether a line is written; it is not passed on to the writer.
    if (schedulerLog && *schedulerLog) QVSCHED_WriteSchedulerLogFile(nullptr, text, 0);
}

void ShowReportMessageOf(void* window, int logToScheduler, const char* schedulerLog, const char* format,
                         const char* argument) {
    // The first pass only measures, so an argument of any length fits. A negative size from a
    // failed format leaves the text empty.
    int size = std::snprintf(nullptr, 0, format, argument ? argument : "");
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The size given includes the ending null: "%s" with "abc" measures 3 and is written with 4.
    std::snprintf(text.data(), text.size() + 1, format, argument ? argument : "");
    ShowReportMessage(window, logToScheduler, schedulerLog, text.c_str());
}

int ReportResultMessage(int result, void* window, int logToScheduler, const char* reportFile,
                        const char* schedulerLog) {
    if (result == 0) return 1;
    const char* reason = result == 1 ? "Problems with the template file."
                         : result == 2 ? "Report was canceled."
                                       : "General error.";
    std::string text = std::string("Error:Could not create the report file\r\n") + (reportFile ? reportFile : "") +
                       ".\r\n" + reason;
    ShowReportMessage(window, logToScheduler, schedulerLog, text.c_str());
    return 0;
}

}  // namespace qvm
