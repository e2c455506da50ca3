// A report request: what to report on (report type and time range), how
// (language, style, title) and where the result goes (a file, an FTP site or
// an e-mail address, with an optional FTP login). Memorized requests are
// ".AMR" INI files in the data folder named "ALERT" + the first free number
// from 0 + ".AMR".
//
// The file (read defaults and checks):
//   [SaveAs]  SaveReportAs (""), SaveToUserName (""), SaveToPassword (""; kept
//             enciphered through the suite library, never in clear text),
//             URLType (0; any value but 0, 1 and 3 reads 0)
//   [General] Description ("", 80 characters)
//   [Style]   ReportStyle (""), ReportLanguage ("")
//   [Content] ReportTitle (""), ReportType (1; outside 1..3 reads 1),
//             TimeRange (0; outside 0..5 reads 0)
#pragma once

#include <cstdint>
#include <string>

namespace qvm {

struct MemorizedReport {
    char FileName[260];
    char Description[80];
    char SaveReportAs[516];  // up to 260 characters are read and written
    int32_t URLType;         // 0 file, 1 FTP, 3 e-mail (2, HTTP, no report accepts)
    char SaveToUserName[41];
    char SaveToPassword[40];
    char ReportLanguage[256];  // a language of the template folder, or "(Default)"
    char ReportStyle[256];
    char ReportTitle[256];
    int32_t ReportType;  // 1 short, 2 complete, 3 summary of all devices
    int32_t TimeRange;   // 0 all of log .. 5 last 50 log entries

    // Clears the record, keeps path as FileName and reads every key: 1 when
    // the file exists, else 0 (the record then holds the defaults).
    static int Read(MemorizedReport* report, const char* path);
    // Writes every key into the file at path: 1 when all were written.
    static int Write(const MemorizedReport* report, const char* path);
};

// The type of a destination: the first of "http://" (2), "ftp://" (1),
// "mailto:" (3) and "file:///" (0) that begins it, ignoring case; 2 when
// none does.
int GetReportUrlType(const char* destination);

// A free "ALERTn.AMR" in the data folder (memorized reports), and in the
// cartridge folder (the one-off report of an on-demand request): the first n
// from 0 whose file does not exist in any case; with claim the file is made
// empty at once ("" when it cannot be), see FreeAlertFileName.
std::string NewMemorizedReportPath();
std::string NewMemorizedReportFileName(bool claim = false);

}  // namespace qvm
