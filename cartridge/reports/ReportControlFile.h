// The control file of the host's report script: an INI text that tells the
// script what to write (the page, its style, language and template, and the
// report objects). "ALERT.WCT" in the cartridge folder for every report but
// the automatic one, which uses "BKGND.WCT"; rewritten whole for every
// report (through a temporary file and a rename), lines ended by CR LF.
//
// The three templates (short, complete, summary of all devices) begin with
//   [General] SaveReportAs=|1| ReportStyle=|2| ReportLanguage=|3|
//   TemplateFile=|4| ReportFormat=HTML [Content]
// and go on with their report objects; the key of every second object is
// written "Type =SIMPLE" (a blank before the equals sign), and the summary
// has no "Desc=SHORT" after its second object. The placeholders:
//   |1| the report file; |2| the report's style; |3| the template folder +
//   language + ".rpl" (an empty language or "(Default)" is the cartridge
//   INI's [Language] Report, else "ENGLISH"); |4| the template folder +
//   SHORT.VAR, COMPLETE.VAR or SUMMARY.VAR; |5| the event count.
// The FTP login of the request never goes into the file.
#pragma once

#include <string>

#include "cartridge/reports/MemorizedReport.h"

namespace qvm {

// The destination of a report split into its folder (ending with '/') and
// its file, by the request's URLType, with the request's SaveReportAs
// rewritten in place:
//   0 file:   a leading "file://" is removed (and the third '/' of a
//             "file:///C:/..." form); a folder that is missing or not
//             absolute (".\sub\", "sub/", "C:/web/") lies below the alert
//             reports folder;
//   1 FTP:    a leading "ftp://" is removed; the file is the file part; the
//             folder is the alert reports folder;
//   3 e-mail: the destination is cut at its first '/' (else its first '\');
//             the file is the file part of the rest; the folder is the alert
//             reports folder.
void SplitReportDestination(MemorizedReport* report, std::string* folder, std::string* file);

// The control file's text for a report type (1, 2 or 3; another type reads
// as 1) with its placeholders filled.
std::string ReportControlText(int reportType, const std::string& reportFile, const std::string& style,
                              const std::string& languageFile, int eventCount);

// Splits the destination, makes sure of its folder (EnsureReportFolder,
// asking unless logToScheduler), and writes the control file. 1 when
// written, with folderOut, reportFileOut and controlFileOut (260 characters
// each) filled; 0 after a refusal or a failure, reported through
// ShowReportMessage.
int WriteReportControlFile(void* window, int eventCount, int reportType, int logToScheduler,
                           MemorizedReport* report, char* folderOut, char* reportFileOut, char* controlFileOut,
                           const char* schedulerLog, int background);

}  // namespace qvm
