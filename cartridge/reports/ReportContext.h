// The record of one report run and the report state of the process.
//
// ReportContext is built by the caller of a report, handed to host callback
// 15 and back to the script callbacks as their first argument. The report
// state is process-wide: one report runs at a time (ReportMutex), and only
// the thread that holds the report mutex touches it.
#pragma once

#include <cstdint>

#include "cartridge/engine/MonitorData.h"
#include "cartridge/reports/MemorizedReport.h"
#include "qvm/Cartridge.h"

namespace qvm {

struct ReportContext {
    PROFILE* Profile;          // the device (null for the automatic report)
    MemorizedReport* Report;   // the request
    int32_t LogToScheduler;    // 1: messages become lines of the scheduler's log
    int32_t RunMode;           // 1: a report written to a file is shown afterwards
    char SchedulerLog[260];    // the scheduler's log file; empty: no log
    char ControlFile[260];     // the control file written for the script
    char ReportFile[260];      // the report file the script writes
    char ReportFolder[260];    // its folder, ending with a separator
    char** FileList;           // files the script produced, for delivery
    int32_t FileCount;
    int32_t Background;        // 1 for the automatic report
};

// The background report's records while it runs (owned by the report run).
struct BackgroundReportState {
    MonitorDataRecord* Records = nullptr;
    int Count = 0;
};
BackgroundReportState& TheBackgroundReport();

// Frees the context's FileList and empties it.
void FreeReportFileList(ReportContext* context);

}  // namespace qvm
