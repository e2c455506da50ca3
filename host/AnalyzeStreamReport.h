// The report of quorvane analyze --stream --out PATH: the streaming-media
// engine writes it itself from its template (template.var of its module
// folder, the sections --tables names) in the style --style names (a
// section of style.ini) and the language --lang names. PATH is a folder
// (the page is PATH/report.htm) or the page itself (".htm", ".html",
// ".doc", ".xls" or ".txt"; a ".txt" page is text without pictures, frames
// or separate files). Every file the engine hands over is printed as
// "file: PATH" as it comes, then "report: PAGE".
//
// With --realtime CODE the report is made from the profile's results
// database over the code's range (ZAN_DoRealtime in its stream form), the
// days first brought up to date; with --update-only only that is done.
#pragma once

#include <string>

#include "host/AnalyzeRealtime.h"
#include "host/ReportRunSession.h"

namespace quorvane {

// The page of out (a folder or a page path, made absolute); its folder is
// made. False with the reason on stderr.
bool PrepareStreamReportPage(const char* command, const std::string& out, std::string* page);

// After the record loop of an opened stream session: the summary writes the
// report. 0, 1 (no report: the engine's reason on stderr) or 130.
int WriteStreamReport(ReportRunSession& report, const std::string& page);

// In place of the record loop of an opened stream session (the run of the
// code's range, which is closed first): the realtime report. 0, 1 or 130.
int WriteStreamRealtimeReport(ReportRunSession& report, const std::string& page, const std::string& style,
                              const std::string& language, const RealtimeOptions& realtime);

}  // namespace quorvane
