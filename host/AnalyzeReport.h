// The HTML report of quorvane analyze: with --out DIR (a run that is not
// characterize-only) the summary runs the host's report script
// (host/ReportScript.h), which writes DIR/report.htm, its graphs beside it
// as DIR/report01.gif, report02.gif, ... --out PATH ending in ".htm",
// ".html", ".doc", ".xls" or ".txt" names the page itself (a ".doc" or
// ".xls" page gets PNG images and their whole paths, a ".txt" page is plain
// text without graphs). The template is --template NAME
// of the template folder (default the shipped standard.rpl), its sections
// those named by --tables (default all), its texts those of --lang.
#pragma once

#include <string>

#include "host/AnalyzeRealtime.h"
#include "host/CommandOptions.h"
#include "host/ReportRunSession.h"

namespace quorvane {

// The page's file name inside DIR.
inline constexpr const char* kReportPageName = "report.htm";

struct ReportOutputOptions {
    std::string templateName;  // --template NAME; empty: the standard template

    // Reads --template from a command's line.
    void Read(const CommandLine& line);
    const std::string& TemplateOrStandard() const;
};

// Makes the request write the report into dir (or to the page dir names):
// the folder is made, the images of an earlier page of the same name
// removed, the output path set to the page (absolute), and the content list read from the template once the session
// is open (the sections named by tables, "all": every one). False, with the
// reason on stderr, when the folder cannot be made or the template name
// leaves the template folder.
bool PrepareReportRequest(const char* command, const std::string& dir, const std::string& templateName,
                          const std::string& tables, ReportRunSession::Request* request);

// The summary with the report script. Prints "report: PATH (N images)";
// 0, 1 when no report was written (the summary error text on stderr), 130
// when interrupted.
int WriteAnalyzeReport(ReportRunSession& report, const std::string& templateName);

// The same page made by a realtime report of the opened session
// (host/AnalyzeRealtime.h) from the profile's results database.
int WriteRealtimeAnalyzeReport(ReportRunSession& report, const std::string& templateName,
                               const RealtimeOptions& realtime, uint32_t rows);

}  // namespace quorvane
