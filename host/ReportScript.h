// The report script of quorvane: the report engine that ZAN_DoSummary calls
// (ZAN_ReportEngineFn) when a run is made into a report. The engine hands
// it the run, the path of the run's report definition and its three token
// callbacks; the script path it names is informational (the script is this
// function). The script
//
//   1. reads the report definition: savereportas, reportformat,
//      reportlanguage, reportstyle, description, hideblankchapters and the
//      objects;
//   2. prepares the template: TrimSections into a temporary file beside the
//      page, then ReplaceLanguageVar on it;
//   3. replaces every token by the answer of NewGetSummaryCallback and acts
//      on the markers (host/ReportPage.h; docs/report-templates.md);
//   4. tells its progress through NewTakeStatus after each section and
//      stops when that answers 0;
//   5. writes the page through a temporary file to savereportas (the graph
//      images are already beside it; an output ending in ".txt" gets the
//      page as plain text), hands it over with NewFileActions (action 1)
//      and answers 0.
// Its own errors (a definition it cannot read, a template it cannot
// prepare, a page it cannot write) go through NewTakeStatus with stop set,
// so that they become the summary error text, and it answers 1.
//
// The engine exports the script needs beyond the three callbacks and the
// template it uses are the host's: ReportScriptScope installs them for the
// summary calls made while it lives (one report at a time, on the host's
// thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"

namespace quorvane {

// The standard template shipped with the installation data (in the
// template folder).
inline constexpr const char* kStandardTemplate = "standard.rpl";

struct ReportScriptSetup {
    const EngineExports* fn = nullptr;
    std::string templateName = kStandardTemplate;  // in the template folder
};

// Why the last report was not written, as the host shows it: the engine's
// summary error text, or the whole text of the script's own failure when
// the engine kept a copy of it (it keeps only the first
// ZAN_SUMMARY_ERROR_SIZE - 1 characters, which may cut off the end of a
// path and the system's words after it). Empty when neither says why.
std::string ReportFailureText(const EngineExports& fn);

class ReportScriptScope {
public:
    explicit ReportScriptScope(const ReportScriptSetup& setup);
    ~ReportScriptScope();
    ReportScriptScope(const ReportScriptScope&) = delete;
    ReportScriptScope& operator=(const ReportScriptScope&) = delete;

private:
    const ReportScriptSetup* previous_;
};

// What the script reads of a report definition.
struct ReportDefinitionObject {
    std::string name, type;
    bool include = false;
};
struct ScriptReportDefinition {
    std::string saveReportAs, reportFormat, reportLanguage, reportStyle, description;
    bool hideBlankChapters = false;
    std::vector<ReportDefinitionObject> objects;
};
// False, with *error saying why, when the file cannot be read or names no
// output.
bool ReadScriptReportDefinition(const std::string& path, ScriptReportDefinition* definition, std::string* error);

// The report engine (ZAN_ReportEngineFn). 0 when the page was written.
int32_t RunReportScript(const char* scriptPath, const char* scriptFolder, const char* applicationFolder,
                        const char* mainFolder, const char* definitionPath, ZanReportRun* run, void* getSummary,
                        void* takeStatus, void* fileActions);

}  // namespace quorvane
