// Installation data that quorvane ships for an application folder: the
// English report vocabulary (qvm_log/report.ini), its language file
// (qvm_log/template/english.rpl), the report page styles (style.ini), the
// search engines of the search tables (keywords.ini), the chapters of the
// report definition (qvm_log/datfiles/chapters.txt) and the fixed report
// definitions of referrer and agent logs (qvm_log/template/referlog.wct,
// agentlog.wct), and the standard report template of quorvane analyze
// --out (qvm_log/template/standard.rpl), and the streaming-media engine's
// vocabulary with its language file (qvm_stream/REPORT.INI,
// qvm_stream/Template/english.RPL), its templates and the pictures its report
// copies beside its pages (qvm_stream/images/, Base/Images/qvlogoss.gif). An
// installed host has these files beside the engine; the quorvane commands
// that use them (vocab, style) put them into the application folder when it
// lacks them, as they register with the engine
// (EngineSession::Options::installAppData), and never change a file that is
// there.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// The shipped files, relative to an application folder.
const std::vector<std::string>& AppDataFiles();

// The folder holding the shipped files: $QUORVANE_APPDATA, else "appdata/"
// in the program's shipped data (SharedDataFolder(): share/quorvane/ of an
// installation, or of a build tree, where it leads to the source tree's
// "appdata"). Ends with '/'.
std::string AppDataFolder();

// Copies into appFolder every shipped file it lacks (a file whose name differs
// only in case counts as there), making the folders needed, each file written
// through a temporary file and a rename. Nothing happens when appFolder is not
// an existing folder. Answers the files copied (relative names); *error
// (when given) describes a file that could not be copied, and the others are
// still tried.
std::vector<std::string> InstallAppData(const std::string& appFolder, std::string* error);

// The monitoring cartridge's shipped files, relative to a suite folder: the
// report templates, the English report language with its initial copy, the
// language editor's item tree (qvm_alrt/template/), the default alert
// sound (qvm_alrt/alarm.wav, a tone made by scripts/make-alarm-wav), the IP
// protocol table (qvm_alrt/rivid.ini: the PING, HTTP, TCP... check types)
// and the memorized summary of all devices that the automatic report names
// (qvm_alrt/datfiles/summary.amr).
const std::vector<std::string>& MonitorAppDataFiles();
// As InstallAppData, for the monitoring cartridge's files: copies each one
// the suite folder lacks (in any case), never over a file that is there.
std::vector<std::string> InstallMonitorAppData(const std::string& suiteFolder, std::string* error);

// The sections of the monitoring cartridge's settings that an installation
// ships (the web paging services, appdata/qvm_alrt/webpaging.ini): each one
// that qvm_alrt/qvm_alrt.ini of the suite folder lacks is added, through
// platform/ini, with the shipped lines; a section there is never changed.
// Run after the cartridge's first run has written the file's defaults.
// Answers the sections added; *error (when given) describes a failure.
std::vector<std::string> InstallMonitorIniSections(const std::string& suiteFolder, std::string* error);

}  // namespace quorvane
