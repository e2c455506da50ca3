// The background report: the summary of the live status of every monitor
// profile, written by the host's report script. It runs from the Generate
// Summary dialog (report type 3) with the dialog's context, or automatically
// on a monitor worker every SaveEvery minutes with a context of its own.
//
// The automatic report (automatic nonzero) logs to the scheduler ("BEGIN:
// background report" and "END: background report" around it, and every
// message), takes the report mutex (skipped while another automatic report
// runs, waiting while a foreground one does), and reads the cartridge INI's
// [AutoReport]: MemRptFilename (a memorized report; a relative name lies in
// the data folder) and SaveAs (its destination, always a file). Then the
// control file "BKGND.WCT" is written, the records are fetched
// (GetMonitorData) and the script runs over them. With no record the report
// stops at "Error:No device summary data available yet." and runs no script.
#pragma once

#include "cartridge/reports/ReportContext.h"

namespace qvm {

// 1 when the script answered 0 (the page was written), else 0. With
// automatic nonzero context is ignored.
int RunBackgroundReport(int automatic, ReportContext* context);

// Runs the host's report script (host callback 15) for the context with the
// value callback: script "<suite>/qv_script/qv_report.pl", its folder, the
// suite folder and the cartridge folder (no trailing separator), the
// context's ControlFile, the context and the three callbacks. The current
// folder of the process is never changed: every path is absolute. Answers
// the host's answer (0 done, 1 template problem, 2 cancelled, other values
// another error; 3 when the host supplied no callback).
int RunReportScript(ReportContext* context, void* valueCallback);

}  // namespace qvm
