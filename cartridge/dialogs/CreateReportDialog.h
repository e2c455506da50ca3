// The Create Report dialog (dialog 125): a report request composed on three
// tab pages (ReportPages.h), memorized under a description as an ".AMR" file
// of the data folder, deleted, or started.
//
// Controls: bitmap 13000, memorized report list 13001, tab control 13003,
// "&Memorize..." 13004, "&Delete..." 13005, "&Start..." 13006 (it reads "OK"
// in OkMode), "Cancel", "&Help" 1062, group box 13008 "Memorized Report
// Name". The dialog has one Tab order: the tab control, the shown page's
// fields, "&Memorize..." and "&Delete...".
//
// "&Start..." takes every page's fields (a refused field keeps the dialog
// open on its page and writes nothing), resolves the "(Default)" language,
// names the report's file (the memorized report of the same description,
// ignoring case, or a new free name, which is not written), stores the
// description as [Main] LastReport of the cartridge INI and ends with 1.
// "&Memorize..." asks for a description and writes the report to its file
// (overwriting a memorized report of that description).
#pragma once

#include <cstdint>

#include "cartridge/reports/MemorizedReport.h"
#include "platform/ui/Dialog.h"
#include "qvm/Cartridge.h"

namespace qvm {

struct ReportRequest {
    PROFILE* Profile;          // the device (the dialog does not use it)
    MemorizedReport* Report;   // the request to fill
    int32_t OkMode;            // the start button reads "OK"; a memorized report is taken at once
    int32_t NoDestinationPage; // only the first two pages are shown
};

inline constexpr int kCreateReportDialog = 125;
enum CreateReportControl {
    kReportBitmap = 13000,
    kMemorizedList = 13001,
    kReportTabs = 13003,
    kMemorizeButton = 13004,
    kDeleteButton = 13005,
    kStartButton = 13006,
    kMemorizedGroup = 13008,
    kReportHelp = 1062,
};

// Sets up the dialog; its parameter is the ReportRequest.
void CreateReportDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog modally over the request: 1 when a request was started
// (or taken with "OK"), 0 when cancelled (kDialogFailed when it could not be
// shown).
int RunCreateReport(qv::ui::Window* owner, ReportRequest* request);

// The page shown when the dialog opens: the one shown last in this process.
int LastReportTab();

}  // namespace qvm
