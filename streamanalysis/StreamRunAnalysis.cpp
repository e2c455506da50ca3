/*
 * Builds, copies and finishes the analysis context of a report run, and sets the table flags that
 * decide which tables a report uses. CreateRunAnalysis frees the old context, loads strings and
 * lists, chooses the time slots, trims and pre-scans the working template, then reads limits and
 * lookup files and allocates the tables. CloneRunAnalysis takes most of that from another run.
 * FinishRunAnalysis closes the last day and the visits before it sorts. The table flags and the
 * big-table limit belong to the engine, not to a run, so setting up one run changes them for the
 * others too.
 */
#include "streamanalysis/StreamRunAnalysis.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/RunSettings.h"
#include "analysis/RunTempFiles.h"
#include "analysis/StoredNames.h"
#include "analysis/StreamReportTables.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/StringHelpers.h"
#include "logsource/LogSourcePath.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "profile/AnalysisProfileFiles.h"
#include "profile/FilterString.h"
#include "profile/ZanthFile.h"
#include "report/TemplateTools.h"
#include "streamanalysis/StreamDaySummary.h"
#include "streamanalysis/StreamTableSorting.h"
#include "streamanalysis/StreamTemplatePrescan.h"
#include "zanthor/Environment.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kDefaultBigTableCutoff = 10000;

// The tables a referrer log or an agent log cannot fill.
constexpr uint32_t kNotInReferrerLogs[] = {0, 1, 16, 17, 18, 19, 20, 21, 22, 25, 26, 27, 36, 37, 38, 41};
// The numbers are StreamTable indices, used as subscripts by ResetTableFlags. 12 and 13, browsers
// and platforms, are absent and so keep their data in an agent-log report; 11, the referrers, is
// listed here but not above.
constexpr uint32_t kNotInAgentLogs[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 14, 15, 16, 17, 18, 19, 20,
                                        21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 35, 36, 37, 38, 41};

struct ProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};
using ProfilePtr = std::unique_ptr<AnalysisProfile, ProfileDeleter>;

bool HasExtensionIn(const char* name, const AnalysisContext& context) {
    // The last dot counts: "index.html" gives "html", and a name without a dot has no extension
    // and does not match.
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    const char* ext = dot + 1;
    if (*ext == '.') ++ext;
    for (const std::string& type : context.fetchTitleTypes)
        if (AsciiCompareNoCase(type.c_str(), ext) == 0) return true;
    return IsDocumentExtension(context, ext) != 0;
}

// The description and home page of the profile file.
void LoadProfileTexts(const ReportRun& run, AnalysisContext* context) {
    if (run.profileFile.empty()) return;
    // The file is read into a profile of its own, freed on return, and not into the run's. If it
    // cannot be read, the texts stay as they are and the set-up goes on.
    ProfilePtr profile(AnalysisProfile_New());
    if (!profile || ReadZanthFile(RunProfileFile(run).c_str(), profile.get()) == 0) return;
    context->description = profile->Description;
    std::string base = profile->HomePageBaseDir;
    context->homePagePath = base.empty() ? std::string() : NormalizeLogPath(base, run.datfilesFolder);
    context->homePageURL = base;
    while (!context->homePageURL.empty() &&
           (context->homePageURL.back() == '/' || context->homePageURL.back() == '\\'))
        context->homePageURL.pop_back();
    context->homePageUser = profile->HomePageUsername;
    context->homePagePassword = profile->HomePagePassword;
    FilterString* pages = nullptr;
    if (profile->HomePageDefaults[0] &&
        !FilterStringToStruct(profile->HomePageDefaults, &pages, 1)) {
        // What was built before the failure is freed here, as the context does not own it yet. The
        // exception ends in CreateRunAnalysis, which answers 0.
        FreeFilterStrings(pages);
        throw std::bad_alloc();
    }
    // The context owns the list from here on; pages only walks it.
    context->defaultPages.reset(pages);
    context->defaultPageIsPage = 0;
    // One page with a known extension is enough: "index.html default.xyz" gives 1 for the sake of
    // index.html.
    for (const FilterString* page = pages; page; page = page->Next) {
        if (page->Text && HasExtensionIn(page->Text, *context)) {
            context->defaultPageIsPage = 1;
            break;
        }
    }
}

// Writes both flags at once, so that neither keeps a value from an earlier report.
void SetTableFlags(uint32_t table, uint32_t enabled, uint32_t untouched) {
    StreamTableState& entry = TheStreamTables()[table];
    entry.enabled = enabled;
    entry.untouched = untouched;
}

// The big-table limit as read, 0 before the first read.
struct BigTableCutoffState {
    uint32_t value = 0;
};

int CreateRunAnalysisNow(ReportRun* run, bool createTables) {
    // Comes first, so a set-up that fails leaves the run without a context, not with the old one.
    ReportRun_DestroyAnalysis(run);
    std::unique_ptr<AnalysisContext> context(AnalysisContext_New());
    if (!context) return 0;
    context->creationTime = static_cast<uint32_t>(std::time(nullptr));
    context->reportKind = kReportKindDefault;
    if (!LoadReportStrings(run->mainFolder, run->language, &context->reportStrings)) return 0;

    const std::string ini = ModuleIniPath();
    LoadRunLists(ini, context.get());

    // The context hangs on the run from here on, so that the steps that take
    // the run find it.
    run->analysis = context.get();
    // Declared after context and so destroyed before it: on an early return or an exception the
    // run's pointer is cleared first, then the context is freed, and the run never keeps a pointer
    // to freed memory.
    struct Detach {
        ReportRun* run;
        ~Detach() {
            if (run) run->analysis = nullptr;
        }
    } detach{run};
    // Precedes FirstSlotStart, which needs slotLength. With slots of 86400 seconds, a range that
    // begins at midnight has its first slot start at that same second.
    ChooseTimeSlots(run);
    context->rangeStart = run->startTime;
    context->rangeEnd = run->endTime;
    context->startTime = FirstSlotStart(run->startTime, context->slotLength);
    // -1 cannot be a count, whereas 0 could be the true figure of a quiet day.
    context->leastDayHits = -1;
    context->leastDayUsers = -1;

    LoadProfileTexts(*run, context.get());
    FormatReportCreationTimeAt(context.get(), context->creationTime);
    FormatAnalysisRange(context.get());
    context->tempPaths[2] = run->outputPath;

    // Writes the file named by tempPaths[1], which the pre-scan on the next line reads to switch
    // the tables on; the order cannot be changed.
    PrepareReportTemplate(run, context.get());
    PrescanTemplateTables(context->tempPaths[1].c_str());

    context->maxTopCount = ModuleLimit(ini, "MaxTopCount", kDefaultMaxTopCount);
    context->maxCachedCount = ModuleLimit(ini, "MaxCachedCount", kDefaultMaxCachedCount);
    context->cachedTime = ModuleLimit(ini, "CachedTime", kDefaultCachedTime);
    // A visitor idle longer than the cache time starts a new visit, as in
    // the web engine.
    context->sessionTimeout = context->cachedTime;

    CompanyFile_Open(run->applicationFolder, context.get());
    AdViews_Load(run->applicationFolder, context.get());
    Intranet_Load(run->applicationFolder, context.get());

    if (createTables && !TemplateTables_AllocTables(&context->templateTables)) return 0;
    // Disarms Detach, which would otherwise take the finished context off the run again on return.
    detach.run = nullptr;
    run->analysis = context.release();
    return 1;
}

int CloneRunAnalysisNow(ReportRun* run, const ReportRun* sourceRun, bool createTables) {
    const AnalysisContext* source = sourceRun ? sourceRun->analysis : nullptr;
    if (!source) return 0;
    std::unique_ptr<AnalysisContext> context(AnalysisContext_New());
    if (!context) return 0;
    if (source->reportStrings) {
        // A copy of its own, since each context owns its strings and the two may be freed in
        // either order.
        context->reportStrings = CopyReportStrings(*source->reportStrings);
        if (!context->reportStrings) return 0;
    }
    context->creationTime = static_cast<uint32_t>(std::time(nullptr));
    context->reportKind = source->reportKind;
    if (!CopyRunSettings(*source, context.get())) return 0;
    context->startTime = source->startTime;
    context->calendarSlots = source->calendarSlots;
    context->creationTimeText = source->creationTimeText;
    context->rangeText = source->rangeText;
    context->sessionTimeout = source->sessionTimeout;
    context->sortBy = source->sortBy;
    context->leastDayHits = -1;
    context->leastDayUsers = -1;
    CompanyFile_Open(run->applicationFolder, context.get());
    if (createTables && !TemplateTables_AllocTables(&context->templateTables)) return 0;
    // The old context goes only now that nothing can fail any more. On an earlier return newRun
    // still has the one it had, unlike CreateRunAnalysis, which frees it first.
    ReportRun_DestroyAnalysis(run);
    run->analysis = context.release();
    return 1;
}

}  // namespace

int CreateRunAnalysis(ReportRun* run, bool createTables) {
    if (!run) return 0;
    // Only a lack of memory becomes 0; other exceptions pass on to the caller.
    try {
        return CreateRunAnalysisNow(run, createTables);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CloneRunAnalysis(ReportRun* newRun, const ReportRun* sourceRun, bool createTables) {
    if (!newRun) return 0;
    try {
        return CloneRunAnalysisNow(newRun, sourceRun, createTables);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void FinishRunAnalysis(ReportRun* run) {
    AnalysisContext* context = run ? run->analysis : nullptr;
    if (!context) return;
    // The sorting comes last, so that it orders the rows as the two closing steps leave them.
    CloseDaySummary(context, 0);
    CloseAllVisits(context);
    SortAllTables(context, true);
}

const char* ReportTemplateName(uint16_t reportKind) {
    if (reportKind == kReportKindReferrerLog) return "referlog.var";
    if (reportKind == kReportKindAgentLog) return "agentlog.var";
    return ZAN_GetTemplateFilename();
}

std::string MakeTempReportName(const std::string& folder) { return ClaimNumberedTempFile(folder); }

int PrepareReportTemplate(ReportRun* run, AnalysisContext* context) {
    if (!run || !context) return 0;
    // A working template made before (a referrer-log or agent-log report
    // makes its own) goes first.
    RemoveRunTempFiles(context);
    // The files removed above have freed their numbers, so a second call for the same context can
    // claim the same TEMPn again.
    context->tempPaths[0] = MakeTempReportName(run->applicationFolder + "Base/Images/");
    context->tempPaths[1] = MakeTempReportName(run->mainFolder + "Template/");
    // Set before the check below: if only the template's name could not be made, the images file
    // already claimed is still removed with the context.
    context->ownsTempFiles = true;
    if (context->tempPaths[1].empty()) return 0;
    return TrimTemplateSections(context->tempPaths[1].c_str(), run, ReportTemplateName(context->reportKind)) ? 1 : 0;
}

void ResetTableFlags(uint16_t reportKind) {
    StreamTableList& list = TheStreamTables();
    // Only sets marks and clears none, so marks of an earlier call stay. It takes any array, as
    // the two lists differ in length.
    auto mark = [&](const auto& tables) {
        for (uint32_t table : tables) list[table].untouched = 1;
    };
    if (reportKind == kReportKindReferrerLog) mark(kNotInReferrerLogs);
    if (reportKind == kReportKindAgentLog) mark(kNotInAgentLogs);
}

uint32_t GetBigTableCutoff() {
    uint32_t& value = TheEngine().State<BigTableCutoffState>().value;
    if (value == 0)
        value = static_cast<uint32_t>(
            GetPrivateProfileInt("Defaults", "BigTableCutoff", kDefaultBigTableCutoff, ModuleIniPath().c_str()));
    return value;
}

void ResetBigTableCutoff() { TheEngine().State<BigTableCutoffState>().value = 0; }

void ApplyBigTableCutoff(ReportRun* run) {
    // Every table starts as on and with data, whatever the last report left; the second loop then
    // only switches off.
    for (uint32_t table = 0; table < StreamTable::kCount; ++table) SetTableFlags(table, 1, 0);
    const AnalysisContext* context = run ? run->analysis : nullptr;
    const TemplateTables* block = context ? &context->templateTables : nullptr;
    const uint32_t cutoff = GetBigTableCutoff();
    for (uint32_t table = 0; table < StreamTable::kCount; ++table) {
        // Without a run, a context or allocated tables, every count is 0, and so every table ends
        // off.
        uint32_t rows = block && block->tables && table < block->tableCount ? block->tables[table].count : 0;
        // The limit itself is still allowed: with a cutoff of 100, 150 companies go off and 100
        // users stay on.
        bool big = (table == StreamTable::TopCompanies || table == StreamTable::TopUsers ||
                    table == StreamTable::TopPaths) &&
                   rows > cutoff;
        bool onlyOther = (table == StreamTable::TopReferers || table == StreamTable::TopBrowsers ||
                          table == StreamTable::TopPlatforms || table == StreamTable::TopCities ||
                          table == StreamTable::TopReferingSites || table == StreamTable::TopPlayers) &&
                         rows == 1;
        if (big || onlyOther || rows == 0) SetTableFlags(table, 0, 1);
    }
}

void EnableAllTables() {
    // The untouched flag is left alone, so a table marked as without data keeps that mark.
    for (StreamTableState& entry : TheStreamTables()) entry.enabled = 1;
}

int TranslateStoredNames(AnalysisContext* context, const ReportStrings& storedStrings, StoredRowRenameFn rename) {
    // Without a vocabulary there is nothing to translate to, and the stored names stay.
    if (!context || !context->reportStrings) return 1;
    const ReportStrings& current = *context->reportStrings;
    const StoredNameTables tables{StreamTable::TopVisitors,     StreamTable::TopWeekdays,
                                  StreamTable::TopServerErrors, StreamTable::TopClientErrors,
                                  StreamTable::TopFormErrors,   StreamTable::TopSuffixes};
    // A renaming that stopped halfway leaves the texts of the time the
    // period was stored; the report still goes on.
    if (!RenameStoredRows(&context->templateTables, storedStrings, current, tables, rename)) return 1;
    FormatReportCreationTime(context);
    TranslateDayLabels(&context->templateTables, storedStrings, current);
    return 1;
}

ZAN_NAMESPACE_END
