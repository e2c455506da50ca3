// An analysis engine library (libZanthor.so or libzanthor_stream.so) opened
// and bound: every export of include/zanthor/ as one typed pointer named as
// the export, looked up once when the library is opened. Host commands and
// tests call the engine through it:
//
//     EngineLibrary engine(kWebEngine);
//     if (!engine.ok()) ... engine.error() ...
//     AnalysisProfile* profile = engine->ZAN_GetSet("00000001.wlp");
//
// To call an export not used before, just call it: every export is bound.
// To add an export to the engines, declare it in include/zanthor/ and add its
// line to host/EngineExports.inc; the member, its type and its look-up follow
// from that line.
#pragma once

#include <cstdint>
#include <string>

#include "host/Library.h"
#include "zanthor/ActivityView.h"
#include "zanthor/AdViews.h"
#include "zanthor/AnalyzeResult.h"
#include "zanthor/AnalyzeByDay.h"
#include "zanthor/AnalyzeRun.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/Commerce.h"
#include "zanthor/Companies.h"
#include "zanthor/CompressedLog.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/Cookie.h"
#include "zanthor/CustomAnalyses.h"
#include "zanthor/Engine.h"
#include "zanthor/Environment.h"
#include "zanthor/FileType.h"
#include "zanthor/Filters.h"
#include "zanthor/Graphs.h"
#include "zanthor/HitRecord.h"
#include "zanthor/HtmlTitle.h"
#include "zanthor/LanguageVariables.h"
#include "zanthor/LogFile.h"
#include "zanthor/LogList.h"
#include "zanthor/LogRange.h"
#include "zanthor/LogSource.h"
#include "zanthor/NamedProfiles.h"
#include "zanthor/Network.h"
#include "zanthor/OdbcLog.h"
#include "zanthor/OdbcResultsDatabase.h"
#include "zanthor/PathsAnalysis.h"
#include "zanthor/ProfileFile.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/QueryAnalysis.h"
#include "zanthor/ReportDefinition.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ReportToken.h"
#include "zanthor/RealtimeRange.h"
#include "zanthor/ReportStrings.h"
#include "zanthor/ReportStyle.h"
#include "zanthor/ReportTables.h"
#include "zanthor/ReportValues.h"
#include "zanthor/ReportTemplates.h"
#include "zanthor/ResultsDatabase.h"
#include "zanthor/ReverseDns.h"
#include "zanthor/RunContext.h"
#include "zanthor/ServerList.h"
#include "zanthor/StreamAnalyzeRun.h"
#include "zanthor/StreamReportTokens.h"
#include "zanthor/FilterOptionList.h"
#include "zanthor/StreamFilters.h"
#include "zanthor/StreamReportSetup.h"
#include "zanthor/StreamResults.h"
#include "zanthor/StreamRunContext.h"
#include "zanthor/StringHelpers.h"
#include "zanthor/TemplateLists.h"
#include "zanthor/Translation.h"
#include "zanthor/UrlTransfer.h"
#include "zanthor/Warehouse.h"
#include "zanthor/WeekSchedule.h"
#include "zanthor/Y2K.h"

namespace quorvane {

// One member per export, with the type of its declaration: a function
// pointer, or for an exported variable a pointer to it. Null until bound.
struct EngineExports {
#define QV_ENGINE_EXPORT(name) decltype(&::name) name = nullptr;
#define QV_WEB_ENGINE_EXPORT(name) QV_ENGINE_EXPORT(name)
#define QV_STREAM_ENGINE_EXPORT(name) QV_ENGINE_EXPORT(name)
#include "host/EngineExports.inc"
#undef QV_STREAM_ENGINE_EXPORT
#undef QV_WEB_ENGINE_EXPORT
#undef QV_ENGINE_EXPORT
};

// Reads the profile file at path into a new record (the caller frees it with
// AnalysisProfile_Free): ZAN_ReadProfile where the engine has it, else (the
// streaming-media engine) AnalysisProfile_New and ReadZanthFile. Null when
// the file cannot be read.
AnalysisProfile* ReadProfileAt(const EngineExports& fn, const char* path);

class EngineLibrary {
public:
    // Opens lib<name>.so (kWebEngine or kStreamEngine) from LibraryFolder(),
    // or from `folder`, and binds its exports. Every export must be found,
    // except that each engine lacks the other one's own.
    explicit EngineLibrary(const char* name);
    EngineLibrary(const char* name, const std::string& folder);
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // True when the library was opened and bound; otherwise error() says why
    // (the loader's message, or "PATH lacks NAME, ..." naming the first few
    // missing exports), and no export may be called.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const char* name() const { return name_.c_str(); }
    const std::string& path() const { return library_.path(); }
    bool stream() const { return stream_; }

    const EngineExports& exports() const { return exports_; }
    const EngineExports* operator->() const { return &exports_; }

    // Fixes a clock of the engine (seconds since 1970; 0 returns to the
    // system clock).
    using SetClock = void (*)(int64_t seconds);
    // The stamp time of saved configuration files, and the time log paths
    // take as now. Only the test engine (a test build's, with fixed-clock
    // exports of its own) has them: null for a shipped engine, which cannot
    // be made to believe another time.
    SetClock StampTimeClock() const { return reinterpret_cast<SetClock>(library_.Symbol("ConfigCache_SetStampTime")); }
    SetClock LogPathClock() const { return reinterpret_cast<SetClock>(library_.Symbol("NormalizeLogPath_SetNow")); }

private:
    void Bind();

    std::string name_;
    bool stream_;
    Library library_;
    EngineExports exports_;
    std::string error_;
};

}  // namespace quorvane
