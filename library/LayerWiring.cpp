// Installs the hooks of foundation/LayerHooks.h when the library loads: the
// one place that ties the engine's life cycle, the profile record and the log
// scan to the subsystems above them (the log readers and transfers, the DNS
// FIFO, the results database, the charting library).
#include "webanalysis/CompanyDatabase.h"
#include "webanalysis/ContentGroupCounts.h"
#include "analysis/DNSCache.h"
#include "analysis/DNSFifo.h"
#include "analysis/DNSLookupPool.h"
#include "webanalysis/HitAnalysis.h"
#include "analysis/HitFilters.h"
#include "analysis/HitSteps.h"
#include "webanalysis/PathsAnalysis.h"
#include "webanalysis/PeriodMerge.h"
#include "analysis/ReverseDNS.h"
#include "webanalysis/SearchEngines.h"
#include "analysis/SummaryTable.h"
#include "webanalysis/TableAccumulators.h"
#include "webanalysis/VisitClosing.h"
#include "foundation/Engine.h"
#include "foundation/LayerHooks.h"
#include "logsource/FileInfo.h"
#include "remotelogs/FtpDownloadList.h"
#include "remotelogs/NetLib.h"
#include "logsource/OdbcLogSource.h"
#include "pagetitles/PageTitle.h"
#include "remotelogs/UrlTransfer.h"
#include "report/ActivityFiles.h"
#include "webreport/AdTokens.h"
#include "webreport/CharacterizeStats.h"
#include "report/GSWLibrary.h"
#include "pagetitles/PageTitles.h"
#include "webreport/PathCells.h"
#include "webreport/ReportRunControl.h"
#include "pagetitles/RunTitles.h"
#include "webreport/TableSection.h"
#include "report/TemplateLists.h"
#include "report/TokenRenderers.h"
#include "report/UserTables.h"
#include "webreport/VisitorTrackingTokens.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbaseTimeRange.h"
#include "webresults/OdbcPeriod.h"
#include "resultsdb/PeriodContext.h"
#include "resultsdb/RealtimeUpdate.h"
#include "zanthor/PathsAnalysis.h"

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

LayerHooks Wiring() {
    LayerHooks hooks;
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

// A record leaving the DNS FIFO passes the profile's filters, then the
// analysis and the activity detail (web logs; the streaming engine analyses
// its own way).
DNSRecordSteps DNSRecordStepWiring() {
    DNSRecordSteps steps;
    steps.passHit = &Filters_PassHit;
#if !ZAN_FLAVOR_STREAM
    steps.analyze = &AnalyzeRunRecord;
    steps.writeActivity = &WriteActivityRecord;
#endif
    return steps;
}

// The steps of the per-hit analysis that other modules of the analysis
// supply (analysis/HitSteps.h).
HitSteps HitStepWiring() {
    HitSteps steps;
#if !ZAN_FLAVOR_STREAM
    steps.searchKeywords = &SearchKeywordsStep;
    steps.searchPhrase = &SearchPhraseStep;
    steps.companyLookup = &CompanyLookupStep;
    HitSteps tables = TableAccumulatorSteps();
    steps.visitorTracking = tables.visitorTracking;
    steps.intranetMatch = tables.intranetMatch;
    steps.successfulHitTables = tables.successfulHitTables;
    steps.forms = tables.forms;
    steps.advanceDayRecord = &AdvanceDayRecordStep;
    steps.contentGroups = &ContentGroupsStep;
    steps.characterizeRecord = &Characterize_Record;
#endif
    return steps;
}

#if !ZAN_FLAVOR_STREAM
// A stored period's path steps re-based onto the run's pages before its path
// table merges.
int RebasePeriodPaths(AnalysisContext* main, AnalysisContext* period, uint32_t tableNumber) {
    return PathsAnalysis_RebasePathSteps(main, period, &period->templateTables.tables[tableNumber]);
}

// Every section list read from a template takes its path sections' row
// limits from the path profiles.
void AdjustPathSections(ContentListEntry* entries, uint16_t count) {
    (void)PathsAnalysis_HackContentList(entries, count);
}

// The renderers of the report tokens' section families.
TokenRendererHooks TokenRendererWiring() {
    TokenRendererHooks hooks;
    hooks.tableSection = &TableSection_Render;
    hooks.sectionRowCount = &TableSection_RowCount;
    hooks.style = &StyleToken_Render;
    hooks.columnCount = &ColumnCountToken_Render;
    hooks.endColumn = &EndColumnToken_Render;
    hooks.paths = &PathsTokenRenderer;
    hooks.reversePaths = &ReversePathsTokenRenderer;
    hooks.ads = &AdsTokenRenderer;
    hooks.visitorTracking = &VisitorTrackingTokenRenderer;
    hooks.authUsers = &UserTable_RenderAuthUsers;
    hooks.users = &UserTable_RenderUsers;
    return hooks;
}

// The incremental update's run of one period: database-update mode, no
// output, no report definition.
ReportRun* CreateUpdateRun(AnalysisProfile* profile, const char* profileFile, const char* title, int16_t rangeKind,
                           uint32_t start, uint32_t end, uint16_t* status) {
    ReportRunRequest request;
    request.profile = profile;
    request.profileFile = profileFile;
    request.rangeKind = rangeKind;
    request.start = start;
    request.end = end;
    request.mode = kRunModeDatabaseUpdate;
    request.title = title;
    request.helpCards = 1;
    return CreateReportRun(request, status);
}

UpdateRunHooks UpdateRunWiring() {
    UpdateRunHooks hooks;
    hooks.create = &CreateUpdateRun;
    hooks.close = &CloseReportRun;
    return hooks;
}
#endif

[[maybe_unused]] const bool kWired = [] {
    SetLayerHooks(Wiring());
    SetDNSRecordSteps(DNSRecordStepWiring());
    SetHitSteps(HitStepWiring());
#if !ZAN_FLAVOR_STREAM
    SetCloseVisitHook(&CloseVisit);
    SetFetchRowTitleHook(&FetchTitleOfRow);
    SetPageTitleFetcher(&FetchReportTitle);
    SetClosePathsHooks(&ClosePathsForwardHook, &ClosePathsReverseHook);
    SetRunAttachmentLoader(RunAttachmentKind::kContentGroups, &ContentGroups_LoadForRun);
    SetRunAttachmentLoader(RunAttachmentKind::kPathsProfiles, &PathsAnalysis_LoadForRun);
    SetRebasePathStepsHook(&RebasePeriodPaths);
    SetContentListAdjuster(&AdjustPathSections);
    SetPeriodFileReader(&ReadContextPeriod);
    SetTokenRendererHooks(TokenRendererWiring());
    SetODBCPeriodReader(&ReadODBCContextPeriod);
    SetOdbcPeriodRows(OdbcPeriodRowsOfDataSource());
    SetUpdateRunHooks(UpdateRunWiring());
#endif
    return true;
}();

}  // namespace

ZAN_NAMESPACE_END
