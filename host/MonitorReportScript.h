// The report script of the monitoring cartridge: what quorvane runs for host
// callback 15. The cartridge hands it a control file (ALERT.WCT or
// BKGND.WCT) and three callbacks; the script
//
//   1. reads the control file: [General] SaveReportAs (the page),
//      ReportStyle, ReportLanguage (a language file) and TemplateFile (a
//      template of the cartridge's template folder), and the objects of
//      [Content] ([ObjectN] Name, Type, TableElements1, TableElements2);
//   2. reads the language file: entries "<tag>" whose text stands between
//      the next "{" and "}";
//   3. writes the template's text with its object blocks, rows, language
//      strings and tokens filled in (docs/report-templates.md, "Monitoring
//      reports"), asking the value callback for every token and escaping
//      every answer for HTML;
//   4. tells its progress through TakeStatus after each object and every 100
//      rows, and stops when that answers 0;
//   5. writes the page through a temporary file and a rename, hands it over
//      with FileActions (action 1) and answers 0.
//
// Answers: 0 written; 1 a template or language file that is missing or
// unreadable; 2 stopped through TakeStatus (no page written); 3 another
// error (no control file, no page named, a page that cannot be written).
// Every failure is also told through TakeStatus with stop set. Paths come
// absolute from the cartridge: the script never changes the current folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

// The objects of a control file.
struct MonitorReportObject {
    std::string name, type;
    long elements1 = 0, elements2 = 0;
};
struct MonitorReportControl {
    std::string saveReportAs, reportStyle, reportLanguage, templateFile;
    std::vector<MonitorReportObject> objects;
};
// False when the file cannot be read.
bool ReadMonitorReportControl(const std::string& path, MonitorReportControl* control);

// The entries of a language text: "<tag>" to its text.
std::map<std::string, std::string> ParseReportLanguage(const std::string& text);

// Host callback 15 (QVM_RunReportCallback).
int RunMonitorReportScript(const char* script, const char* scriptFolder, const char* installFolder,
                           const char* cartridgeFolder, const char* controlFile, void* context, void* valueCallback,
                           void* statusCallback, void* fileCallback);

}  // namespace quorvane
