#include "cartridge/dialogs/ReportScheduling.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "cartridge/dialogs/CreateReportDialog.h"
#include "cartridge/dialogs/ScheduleReportDialog.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/reports/MemorizedReport.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/ui/Ui.h"

namespace qvm {
namespace {

constexpr int kCartridgeNumber = 4;
constexpr int kOnDemand = 32;

// The window the dialogs run through: the parent, or a window of the
// library's own Ui.
qv::ui::Window* Owner(void* parent) {
    qv::ui::Window* window = qv::ui::WindowOf(parent);
    if (window && window->CanShow()) return window;
    static qv::ui::Window own(qv::ui::TheUi());
    return &own;
}

}  // namespace

int GenerateReport(void* window, PROFILE* profile) {
    MemorizedReport report;
    std::memset(&report, 0, sizeof report);
    ReportRequest request{profile, &report, 0, 0};
    if (RunCreateReport(Owner(window), &request) != 1) return 3;
    // Both names are claimed at once: another program asking meanwhile
    // gets others.
    const std::string schedule = ScheduleEvent_NewFileName(true);
    const std::string file = schedule.empty() ? std::string() : NewMemorizedReportFileName(true);
    if (file.empty() || !MemorizedReport::Write(&report, file.c_str())) {
        if (!file.empty()) ::unlink(file.c_str());
        if (!schedule.empty()) ::unlink(schedule.c_str());
        QVSCHED_WriteSchedulerLogFile(nullptr, "The report request cannot be written: no file name can be taken.", 0);
        return 3;
    }
    if (!QVSCHED_CreateOnDemandReportScheduleFile(kCartridgeNumber, schedule.c_str(), file.c_str(),
                                                  profile ? profile->ProfileFile : "", kOnDemand)) {
        // Nothing will run the request: its copy goes, and the log says why.
        ::unlink(qv::fs::ResolvePath(file).c_str());
        ::unlink(schedule.c_str());
        QVSCHED_WriteSchedulerLogFile(nullptr, ("The report request cannot be written to " + schedule + ".").c_str(), 0);
        return 3;
    }
    return 1;
}

int EditScheduledEvent(void* window, SCHEDULE_EVENT* record, SCHEDULE_EVENT** out) {
    if (out) *out = nullptr;
    SCHEDULE_EVENT fresh;
    if (!record) {
        std::memset(&fresh, 0, sizeof fresh);
        QVUI_BufCopy(fresh.ScheduleFile, ScheduleEvent_NewFileName().c_str(), sizeof fresh.ScheduleFile);
        fresh.RepeatType = 2;
        fresh.RepeatFrequency = 1;
        fresh.StartTime = static_cast<int32_t>(std::time(nullptr));
    }
    SCHEDULE_EVENT& edited = record ? *record : fresh;
    PROFILE* const previous = edited.Profile;
    if (RunScheduleReport(Owner(window), &edited) != 1) return 3;
    ScheduleEvent_Read(&edited, edited.ScheduleFile);
    PROFILE own;
    PROFILE* profile = ProfileRecordOf(edited.AssociatedProfileFilename, &own);
    if (!profile) return 3;
    // The record handed out is a listed copy, whose profile record lives
    // with it; the caller's record keeps the profile record it had.
    edited.Profile = profile;
    edited.Listed = 1;
    SCHEDULE_EVENT* handed = AddScheduleEvent(edited);
    edited.Profile = previous;
    if (!handed) return 3;
    if (out) *out = handed;
    return 1;
}

const char* ProfileHelpText() { return CartridgeString(kStrSiteQualityHelp); }

}  // namespace qvm
