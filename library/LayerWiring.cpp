// The one place where a lower layer is wired to a higher one: the engine's
// life cycle, the profile record and the log scan tied to the subsystems
// above them (foundation/LayerHooks.h), installed when the library loads;
// and the few calls of the analysis, the report and the results database
// that go up the layers, which every engine is given when it is made
// (Engine::SetWiring). Each says why it is one: most cross a layer upward;
// the others are seams within a folder that tests replace on their own
// engine. Calls within a folder, and calls down into the web engine's own
// folders, are plain calls where they are made.
#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "analysis/DNSCache.h"
#include "analysis/DNSFifo.h"
#include "analysis/DNSLookupPool.h"
#include "analysis/HitFilters.h"
#include "analysis/HitSteps.h"
#include "analysis/MaxTableSizes.h"
#include "analysis/ReportRun.h"
#include "analysis/ReverseDNS.h"
#include "foundation/Engine.h"
#include "foundation/LayerHooks.h"
#include "logsource/FileInfo.h"
#include "remotelogs/FtpDownloadList.h"
#include "remotelogs/NetLib.h"
#include "logsource/OdbcLogSource.h"
#include "pagetitles/PageTitle.h"
#include "remotelogs/UrlTransfer.h"
#include "report/ActivityFiles.h"
#include "report/GSWLibrary.h"
#include "pagetitles/PageTitles.h"
#include "pagetitles/RunTitles.h"
#include "report/TokenRenderers.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbaseTimeRange.h"
#if !ZAN_FLAVOR_STREAM  // the web engine's parts
#include "webanalysis/ContentGroupCounts.h"
#include "webanalysis/HitAnalysis.h"
#include "customanalysis/QueryAnalysis.h"
#include "commerce/ROIAnalysisRun.h"
#include "webanalysis/PathsAnalysis.h"
#include "webreport/CharacterizeStats.h"
#include "webreport/CommerceTokens.h"
#include "webreport/Query2DTokens.h"
#include "webreport/TableSection.h"
#include "webresults/OdbcPeriod.h"
#include "webresults/PeriodContext.h"
#else  // the streaming-media engine's parts
#include "streamanalysis/StreamRecordAnalysis.h"
#include "streamresults/StreamOdbcPeriod.h"
#include "streamresults/StreamOdbcTables.h"
#include "streamresults/StreamPeriodStorage.h"
#endif

ZAN_NAMESPACE_BEGIN

namespace {

// A registration keeps the transfer server list (made once) and the DNS
// FIFO sized from the settings it read.
bool PrepareRegistration(Engine& engine) {
    MakeTransferServerList();
    DNS_ReadSettings();
    return TheDNSFifo().Prepare(engine.Settings().DNSLookupQueueSize);
}

void ReleaseLibraries() {
    TermGSWLibrary(1);
    NetLib_Unload();
}

// The DNS cache a registration opened outside a run (ZAN_FlushDNSCache,
// ZAN_LookupDNSName) is written back and closed, the look-up workers joined.
// A loaded ODBC log table is released (ZAN_CloseODBC).
void ReleaseRegistration(Engine&) {
    CloseODBCLogSource(nullptr);
    TheDNSLookupPool().Shutdown();
    DNSCache_Close();
    TheDNSFifo().Release();
}

void DeleteDownloadList(const char* path) { DeleteFtpDownloadList(path); }

void ReleaseLogList(FileInfo* list) {
    FileInfo_CloseAll(list);
    FileInfo_Clear(list);
}

void WireEngine(Engine& engine);

LayerHooks Wiring() {
    LayerHooks hooks;
    hooks.wireEngine = &WireEngine;
    hooks.prepareRegistration = &PrepareRegistration;
    hooks.loadNetwork = &NetLib_Load;
    hooks.releaseLibraries = &ReleaseLibraries;
    hooks.releaseRegistration = &ReleaseRegistration;
    hooks.deleteDownloadList = &DeleteDownloadList;
    hooks.closeResultsDatabase = &CloseOpenFleetbaseDatabase;
    hooks.releaseLogList = &ReleaseLogList;
    hooks.storedTimeRange = &GetFleetbaseTimeRange;
    return hooks;
}

// A record leaving the DNS FIFO that passed the profile's filters goes on
// to the analysis (each engine's own) and to the activity detail (the same
// in both engines).
DNSRecordSteps DNSRecordStepWiring() {
    DNSRecordSteps steps;
    steps.analyze = &AnalyzeRunRecord;
    steps.writeActivity = &WriteActivityRecord;
    return steps;
}

#if !ZAN_FLAVOR_STREAM
// The statistics see a record only while a run characterizes; every other
// record (the usual run) is let through on the mode alone, without the
// call into them.
int CharacterizeRecordStep(const ZanRecord* record) {
    if (TheEngine().State<CharacterizeState>().mode == CharacterizeMode::kOff) return 0;
    return Characterize_Record(record);
}
#endif

// A run that only characterizes its records hands each to the report's
// characterization statistics before the analysis sees it.
HitSteps HitStepWiring() {
    HitSteps steps;
#if !ZAN_FLAVOR_STREAM
    steps.characterizeRecord = &CharacterizeRecordStep;
#endif
    return steps;
}

ReportRunParts ReportRunPartWiring() {
    ReportRunParts parts;
#if !ZAN_FLAVOR_STREAM
    parts.loadTableLimits = &MaxTableSizes_Load;
#endif
    parts.destroyAnalysis = &ReportRun_DestroyAnalysis;
    return parts;
}

#if !ZAN_FLAVOR_STREAM
// The run's attachments: content groups and paths profiles (a seam within
// webanalysis/ that tests replace), and the query analysis of
// customanalysis/ and the commerce analysis of commerce/, which the web
// analysis walks at every hit, visit and period event.
RunAttachmentLoaders RunAttachmentWiring() {
    RunAttachmentLoaders loaders;
    auto set = [&](RunAttachmentKind kind, RunAttachmentLoader loader) {
        loaders.byKind[static_cast<size_t>(kind)] = loader;
    };
    set(RunAttachmentKind::kContentGroups, &ContentGroups_LoadForRun);
    set(RunAttachmentKind::kPathsProfiles, &PathsAnalysis_LoadForRun);
    set(RunAttachmentKind::kQueryAnalysis, &QueryAnalysis_LoadForRun);
    set(RunAttachmentKind::kCommerce, &ROIAnalysis_LoadForRun);
    return loaders;
}

// The cell renderer of the table sections, which the user tables of
// report/ answer through for their plain columns.
TokenRendererHooks TokenRendererWiring() {
    TokenRendererHooks hooks;
    hooks.tableSection = &TableSection_Render;
    // The title of a query table comes from the custom analyses, which only
    // the web engine has.
    hooks.queryTableTitle = &QueryAnalysis_TableTitle;
    // The commerce and two-parameter families read analyses of the web
    // engine only.
    hooks.roi = &families::RenderRoiToken;
    hooks.query2D = &families::RenderQuery2DToken;
    hooks.familySectionRows = &families::FamilySectionRows;
    return hooks;
}
#endif

void WireEngine(Engine& engine) {
    // analysis/ hands a record leaving the DNS FIFO to the report's activity
    // detail; its own web-only analysis rides along as a step tests replace.
    engine.SetWiring(DNSRecordStepWiring());
    // analysis/ hands a record of a characterizing run to the report.
    engine.SetWiring(HitStepWiring());
    // analysis/ makes and frees the run record; its table limits and its
    // analysis context are each engine's own.
    engine.SetWiring(ReportRunPartWiring());
#if !ZAN_FLAVOR_STREAM
    // webanalysis/ loads the run's attachments from the folders above it.
    engine.SetWiring(RunAttachmentWiring());
    // report/ (the user tables) renders a table section's cell in webreport/.
    engine.SetWiring(TokenRendererWiring());
#else
    // The stream table set lies above resultsdb/, in streamresults/.
    engine.SetWiring(OdbcTableSet{&StreamODBCTableRegistry});
#endif
}

[[maybe_unused]] const bool kWired = [] {
    // foundation/, profile/ and logsource/ start and release what the layers
    // above them hold; every engine made from now on is wired.
    SetLayerHooks(Wiring());
    // An engine made before the library loaded (a static initialiser that
    // asked for it) is wired now.
    if (gCurrentEngine) WireEngine(*gCurrentEngine);
    return true;
}();

}  // namespace

ZAN_NAMESPACE_END
