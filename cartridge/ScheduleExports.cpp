// The scheduler's entries: enumerating, editing, deleting and starting the
// scheduled reports (PSL_FindScheduledEvent, PSL_EditScheduledEvent,
// PSL_DeleteScheduledEvent, PSL_StartScheduledEvent), an on-demand report
// (PSL_GenerateReport), the report help text (PSL_GetProfileHelp), and releasing the profile object a schedule
// record holds (QVM_DeleteScheduledEvent).
#include "qv/ExportGuard.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/dialogs/ReportScheduling.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qvm/Cartridge.h"

int PSL_FindScheduledEvent(void* window, int next, SCHEDULE_EVENT** out) {
    return qv::Guarded(3, [&] {
        if (out) *out = nullptr;
        if (!qvm::TheCartridge()) return 3;
        return qvm::FindScheduledEvent(window, next, out);
    });
}

int PSL_DeleteScheduledEvent(void*, SCHEDULE_EVENT* record) {
    return qv::Guarded(3, [&] { return qvm::DeleteScheduledEvent(record); });
}

int PSL_StartScheduledEvent(void* window, SCHEDULE_EVENT* record, int mode) {
    return qv::Guarded(3, [&] {
        if (!qvm::TheCartridge()) return 3;
        return qvm::StartScheduledEvent(window, record, mode);
    });
}

int PSL_GenerateReport(void* window, PROFILE* profile) {
    return qv::Guarded(3, [&] {
        if (!qvm::TheCartridge()) return 3;
        return qvm::GenerateReport(window, profile);
    });
}

int PSL_EditScheduledEvent(void* window, SCHEDULE_EVENT* record, SCHEDULE_EVENT** out) {
    return qv::Guarded(3, [&] {
        if (out) *out = nullptr;
        if (!qvm::TheCartridge()) return 3;
        return qvm::EditScheduledEvent(window, record, out);
    });
}

const char* PSL_GetProfileHelp(unsigned long, unsigned long) {
    // The text lives in a buffer of its own, past the string table's next use.
    static char help[256];
    return qv::Guarded(static_cast<const char*>(""), [] {
        QVUI_BufCopy(help, qvm::ProfileHelpText(), sizeof help);
        return static_cast<const char*>(help);
    });
}

int QVM_DeleteScheduledEvent(void*, SCHEDULE_EVENT* record) {
    return qv::Guarded(1, [&] {
        if (!record || !record->ReportObject) return 1;
        if (qvm::AlertCartridge* cartridge = qvm::TheCartridge())
            cartridge->ReleaseOutsideProfile(static_cast<const qvm::MonitorProfile*>(record->ReportObject));
        record->ReportObject = nullptr;
        return 1;
    });
}
