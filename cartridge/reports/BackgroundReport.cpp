#include "cartridge/reports/BackgroundReport.h"

#include <cstring>
#include <string>

#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/MonitorData.h"
#include "cartridge/reports/ReportControlFile.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportMessages.h"
#include "cartridge/reports/ReportMutex.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/scheduler/Scheduler.h"
#include "qvm/Reports.h"

namespace qvm {
namespace {

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Reads the automatic report's request; false (after its message) when the
// settings do not name one.
bool ReadAutoReportRequest(ReportContext& context, MemorizedReport& report) {
    const std::string ini = GetCartridgeIniPath();
    std::string name = qv::ini::Read(ini, "AutoReport", "MemRptFilename").value_or("");
    if (name.empty()) {
        ShowReportMessageOf(nullptr, 1, context.SchedulerLog,
                            "Error:No memorized report filename field found in the INI file\r\n%s.", ini.c_str());
        return false;
    }
    std::string path = qv::fs::ToSlashes(name);
    if (path[0] != '/' && !(path.size() > 1 && path[1] == ':')) path = GetDataFolder() + path;
    if (!MemorizedReport::Read(&report, path.c_str())) {
        ShowReportMessageOf(nullptr, 1, context.SchedulerLog,
                            "Error:Unable to obtain memorized report data from the file\r\n%s.", path.c_str());
        return false;
    }
    std::string saveAs = qv::ini::Read(ini, "AutoReport", "SaveAs").value_or("");
    if (saveAs.empty()) {
        ShowReportMessageOf(nullptr, 1, context.SchedulerLog,
                            "Error:No \"SaveAs\" filename field found in the INI file\r\n%s.", ini.c_str());
        return false;
    }
    QVUI_BufCopy(report.SaveReportAs, saveAs.c_str(), 261);
    report.ReportType = 3;
    report.URLType = 0;
    return true;
}

// The run after the request is known: control file, records, script.
int RunWithRequest(ReportContext& context, int automatic) {
    MemorizedReport* report = context.Report;
    if (!WriteReportControlFile(nullptr, 0, 3, context.LogToScheduler, report, context.ReportFolder,
                                context.ReportFile, context.ControlFile, context.SchedulerLog, automatic))
        return 0;
    BackgroundReportState& state = TheBackgroundReport();
    MonitorDataRecord* records = nullptr;
    const int count = GetMonitorData(&records);
    if (count <= 0) {
        FreeMonitorData(records);
        ShowReportMessage(nullptr, context.LogToScheduler, context.SchedulerLog,
                          "Error:No device summary data available yet.");
        return 0;
    }
    state.Records = records;
    state.Count = count;
    const int result = RunReportScript(&context, reinterpret_cast<void*>(&GetSummaryValueBackground));
    state.Records = nullptr;
    state.Count = 0;
    FreeMonitorData(records);
    return ReportResultMessage(result, nullptr, context.LogToScheduler, context.ReportFile, context.SchedulerLog);
}

}  // namespace

int RunReportScript(ReportContext* context, void* valueCallback) {
    const std::string install = WithoutTrailingSlash(GetInstallFolder());
    const std::string scriptFolder = install + "/qv_script";
    const std::string script = scriptFolder + "/qv_report.pl";
    const std::string cartridge = WithoutTrailingSlash(GetCartridgeFolder());
    const std::string control(context->ControlFile, strnlen(context->ControlFile, sizeof context->ControlFile));
    return TheHostCallbacks().RunReport(script.c_str(), scriptFolder.c_str(), install.c_str(), cartridge.c_str(),
                                        control.c_str(), context, valueCallback, reinterpret_cast<void*>(&TakeStatus),
                                        reinterpret_cast<void*>(&FileActions));
}

int RunBackgroundReport(int automatic, ReportContext* given) {
    if (!automatic) {
        if (!given || !given->Report) return 0;
        return RunWithRequest(*given, 0);
    }
    ReportContext context;
    std::memset(&context, 0, sizeof context);
    QVSCHED_GetScheduleLogFilename(nullptr, context.SchedulerLog);
    context.LogToScheduler = 1;
    context.Background = 1;
    if (!CreateReportMutex(nullptr, &context)) return 0;
    QVSCHED_WriteSchedulerLogFile(nullptr, "BEGIN: background report", 0);
    MemorizedReport report;
    std::memset(&report, 0, sizeof report);
    context.Report = &report;
    int ok = 0;
    try {
        if (ReadAutoReportRequest(context, report)) ok = RunWithRequest(context, 1);
    } catch (...) {
        ok = 0;
    }
    FreeReportFileList(&context);
    ReleaseReportMutex(&context);
    QVSCHED_WriteSchedulerLogFile(nullptr, "END: background report", 0);
    return ok;
}

}  // namespace qvm
