// Where the report side keeps its files, how a report folder is made sure of
// before a report is written into it, and how report errors reach the host.
//
// Every path is built from the suite folder that the suite library names for
// the cartridge (QVUI_GetLocalDirectory), with '/' separators; folder texts
// end with '/'. Names are written in lower case; an existing file or folder
// whose name differs only in case is used (qv::fs::ResolvePath):
//   reports/                 GetReportsFolder
//   reports/alert/           GetAlertReportsFolder (both levels are made when
//                            missing, every time the path is asked for)
//   qvm_alrt/                GetCartridgeFolder
//   qvm_alrt/datfiles/       GetDataFolder = GetMemorizedReportFolder =
//                            GetScheduleFolder
//   qvm_alrt/template/       GetTemplateFolder: languages (*.rpl) and the
//                            control templates SHORT.VAR, COMPLETE.VAR,
//                            SUMMARY.VAR
//   qvm_alrt/qvm_alrt.ini    GetCartridgeIniPath
//   qvm_alrt/qvm_alrt.log    GetStatusLogPath
//   help/english/qvm_alrt.hlp GetHelpFilePath
#pragma once

#include <functional>
#include <string>

namespace qvm {

std::string GetInstallFolder();
std::string GetReportsFolder();
std::string GetAlertReportsFolder();
std::string GetCartridgeFolder();
std::string GetDataFolder();
std::string GetMemorizedReportFolder();
std::string GetScheduleFolder();
std::string GetTemplateFolder();
std::string GetCartridgeIniPath();
std::string GetStatusLogPath();
std::string GetHelpFilePath();

// "ALERTn.<extension>" in folder (ending with '/') for the first n from 0
// whose file does not exist in any case. With claim the name is also taken:
// the file is made empty with O_EXCL, so that two programs asking at once
// never get one name; "" when it cannot be made.
std::string FreeAlertFileName(const std::string& folder, const char* extension, bool claim = false);

// The cartridge INI's [Language] Report, or fallback when it is missing or
// empty.
std::string DefaultReportLanguage(const char* fallback);

// A question or message box of the report side: text, title and the box's
// MB_ flags; answers the button (IDYES, IDOK, ...). By default the suite's
// windows (qv::ui::TheUi) answer; tests put in their own. Null restores the
// default.
using ReportMessageBoxFn = std::function<int(const std::string& text, const std::string& title, unsigned flags)>;
void SetReportMessageBox(ReportMessageBoxFn box);
int ReportMessageBox(const std::string& text, const std::string& title, unsigned flags);

// Makes sure the folder of a report exists: 1 when it exists or was made.
// The path is cut at its last separator ('/' or '\'); a drive alone ("D:")
// counts as existing without a look at the file system. A missing folder is
// made level by level after one question (none with noQuestion, as for a
// report that logs to the scheduler); an answer other than Yes, or a folder
// that cannot be made (with a message), answers 0. An empty path shows
// "Invalid or unspecified destination path. Unable to write report." through
// DisplayReportError and answers 0.
int EnsureReportFolder(void* owner, const char* path, bool noQuestion);

// Shows a report error through host callback 1 and answers the host's
// answer. Title: title (at most 100 characters), else the cartridge string
// titleId (when not 0), else "Quorvane"; text: text (at most 500
// characters), else string textId (when not 0), else "Report failed". The
// kind is 1 when flag is nonzero, else 3. The owner is not used.
int DisplayReportError(void* owner, const char* title, const char* text, int titleId, int textId, int flag);

// True for tab, line feed, carriage return, blank, ',', ':', ';', '=', '['
// and ']'.
bool IsSeparator(char c);
// The first character of text that is not a separator, or null when *count
// characters run out first; *count is lowered by the characters skipped.
const char* SkipSeparators(const char* text, int* count);

}  // namespace qvm
