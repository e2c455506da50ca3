// The web engine's analysis context; the streaming-media engine has one of its own.
#include "webanalysis/AnalysisContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/text/Ascii.h"
#include "webanalysis/AgentTables.h"
#include "webanalysis/GeoRegions.h"
#include "webanalysis/RebuiltURLMemo.h"
#include "webanalysis/VisitClosing.h"
#include "analysis/HandedInVisits.h"
#include "analysis/HitSteps.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/RunTempFiles.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/FileUtilities.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "foundation/TokenList.h"
#include "foundation/FileType.h"
#include "logsource/TranslationPlugin.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "profile/AnalysisProfileFiles.h"
#include "profile/ZanthFile.h"

// Builds, copies and tears down the context that a report run's analysis works from, and passes
// period and visitor events on to its attachments. A context is filled in a fixed order, because
// later steps read what earlier ones put on the run or the context: settings, time slots, home
// page, lookup data, named analyses, tables. Until that succeeds a local smart pointer owns the
// context; afterwards the run does, through a bare pointer that ReportRun_DestroyAnalysis clears.
// Cloning takes the settings from another run's context, and the variant for records then loads
// the selected analyses anew. The creating and cloning entry points answer 1 or 0 and turn
// std::bad_alloc into 0.
ZAN_NAMESPACE_BEGIN

void RebuiltURLMemoDeleter::operator()(RebuiltURLMemo* memo) const { delete memo; }

namespace {

constexpr const char* kDefaults = "Defaults";
// Buffers of the module INI reads.
constexpr size_t kIncludeListBuffer = 8192;

// Null or empty text gives an empty (null) list without parsing. When parsing fails, whatever was
// built is freed and std::bad_alloc thrown, so every caller needs a handler above it; for the run
// builders that is the catch in the public entry points.
FilterStringList ListOf(const char* text) {
    FilterString* list = nullptr;
    if (text && *text && !FilterStringToStruct(text, &list, 1)) {
        FreeFilterStrings(list);
        throw std::bad_alloc();
    }
    return FilterStringList(list);
}

struct ProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};
using ProfilePtr = std::unique_ptr<AnalysisProfile, ProfileDeleter>;

using qv::text::StartsWithNoCase;

// The kind indexes both the engine's loader table and the context's attachments. Without a loader
// the place becomes null, so every walk over the attachments has to test for it. The assignment
// also destroys an attachment that already stood there.
void LoadAttachment(RunAttachmentKind kind, AnalysisContext* context, ReportRun* run,
                    const RunIncludeLists& include) {
    RunAttachmentLoader loader = TheEngine().Wiring<RunAttachmentLoaders>().byKind[static_cast<size_t>(kind)];
    context->attachments[static_cast<size_t>(kind)] = loader ? loader(*context, *run, include) : nullptr;
}

// Makes the 54 tables, the visitor table and the carry-over visitor table.
bool AllocTables(AnalysisContext* context) {
    // A failure halfway needs no clean-up here: the context's destructor frees the template
    // tables, and the smart pointer the carry-over table.
    if (!TemplateTables_AllocTables(&context->templateTables)) return false;
    SummaryTable* carryOver = SummaryTable_NewArray(1);
    if (!carryOver) return false;
    context->carryOverVisitorTable.reset(carryOver);
    return true;
}

// The module INI's choice of the include lists that select a run's named
// analyses: its global lists, or the profile's own.
struct NamedAnalysisChoice {
    // A missing key means global: both flags default to 1 and every list to "*". All four lists
    // are read whatever the flags say. UseGlobalSubProfileFilters governs content groups, queries
    // and paths together, while URL replacements have a flag of their own.
    explicit NamedAnalysisChoice(const std::string& ini)
        : globalSubProfiles(GetPrivateProfileInt(kDefaults, "UseGlobalSubProfileFilters", 1, ini.c_str()) != 0),
          globalURLReplacements(GetPrivateProfileInt(kDefaults, "UseGlobalURLReplacementFilters", 1, ini.c_str()) != 0),
          urls(ListOf(ModuleIniText(ini, "IncludeURLReplacements", "*", kIncludeListBuffer).c_str())),
          groups(ListOf(ModuleIniText(ini, "IncludeContentGroups", "*", kIncludeListBuffer).c_str())),
          queries(ListOf(ModuleIniText(ini, "IncludeQueryStrings", "*", kIncludeListBuffer).c_str())),
          paths(ListOf(ModuleIniText(ini, "IncludePathsAnalysisProfiles", "*", kIncludeListBuffer).c_str())) {}
    bool globalSubProfiles;
    bool globalURLReplacements;
    // These lists are owned here, but RunIncludeLists only borrows pointers to them, so the choice
    // must outlive every loader call that is given the include lists.
    FilterStringList urls, groups, queries, paths;
};

// The run's profile as its file holds it, with its commerce lists and paths
// choice put into include; false when the run names no readable file.
bool ReadFileProfile(const ReportRun& run, const NamedAnalysisChoice& choice, AnalysisProfile* fileProfile,
                     RunIncludeLists* include) {
    // On false, include is left untouched, so its commerce and paths lists stay null. On true it
    // points into fileProfile, which must then live as long as include is used.
    if (run.profileFile.empty() || ReadZanthFile(RunProfileFile(run).c_str(), fileProfile) == 0) return false;
    include->adCampaigns = fileProfile->IncludeAdCampaigns;
    include->productCategories = fileProfile->IncludeProductCategories;
    include->products = fileProfile->IncludeProducts;
    // Paths follow the profile read from the file, whereas content groups and queries follow
    // run->profile. With UseGlobalSubProfileFilters=0 this is the file's own list; with 1, or no
    // such key, it is the module INI's IncludePathsAnalysisProfiles.
    include->pathsProfiles = choice.globalSubProfiles ? choice.paths.get() : fileProfile->IncludePathsAnalysisProfiles;
    return true;
}

// The string map, the URL replacements, content groups, query-string and
// commerce analyses selected for the run; false when memory is short.
bool LoadSelectedAnalyses(AnalysisContext* context, ReportRun* run, const NamedAnalysisChoice& choice,
                          RunIncludeLists* include) {
    context->stringMap.reset(StrMap_New());
    if (!context->stringMap) return false;
    const AnalysisProfile* runProfile = run->profile;
    qvURLReplacementList* rules = nullptr;
    URLReplacement_Load(&rules);
    // The context takes ownership before the selection runs; rules remains as a borrowed pointer
    // for that call.
    context->urlReplacements.reset(rules);
    // The global list wins when its flag is set, even if the run has a profile. Otherwise the
    // run's profile decides, and a run without one selects with null.
    URLReplacement_Select(rules, choice.globalURLReplacements ? choice.urls.get()
                                 : runProfile                ? runProfile->IncludeURLReplacements
                                                             : nullptr);
    include->contentGroups = choice.globalSubProfiles ? choice.groups.get()
                             : runProfile             ? runProfile->IncludeContentGroups
                                                      : nullptr;
    include->queries = choice.globalSubProfiles ? choice.queries.get()
                       : runProfile             ? runProfile->IncludeQueries
                                                : nullptr;
    // The loaders come after the URL replacements and the include lists, since they receive both,
    // through the context and through include.
    LoadAttachment(RunAttachmentKind::kContentGroups, context, run, *include);
    LoadAttachment(RunAttachmentKind::kQueryAnalysis, context, run, *include);
    LoadAttachment(RunAttachmentKind::kCommerce, context, run, *include);
    return true;
}

// The translation session of the profile, kept by the run.
void OpenTranslation(ReportRun* run) {
    // The session belongs to the run and not to the context, so destroying the analysis does not
    // close it; the previous one is closed here before its pointer is overwritten.
    TranslationSession_Close(run->translation);
    run->translation = TranslationSession_Open(run->profile ? run->profile->TranslationProfile : nullptr);
}

int CreateRunAnalysisNow(ReportRun* run, bool withTables) {
    // The old analysis goes first, so a run whose creation fails ends up with none.
    // CloneRunAnalysisNow does the opposite and keeps the old one until the new one is complete.
    ReportRun_DestroyAnalysis(run);
    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
    if (!context) return 0;
    context->creationTime = static_cast<uint32_t>(std::time(nullptr));
    context->runLogFormat = 1;

    // The vocabulary of the run's language.
    if (!LoadReportStrings(run->mainFolder, run->language, &context->reportStrings)) return 0;

    // Types, domains and organisation types of the module INI, the home
    // country, the region texts.
    std::string ini = ModuleIniPath();
    // This must precede HomePage_Load, which tests the default pages against the document
    // extensions held by the context.
    LoadRunLists(ini, context.get());
    LoadGeoRegions(context.get());

    // Which include lists select the run's named analyses.
    const NamedAnalysisChoice choice(ini);

    // The time slots; the context hangs on the run from here on, so that
    // the steps that take the run find it.
    run->analysis = context.get();
    // Until the end, run->analysis is only a borrowed pointer. On an early return or an exception
    // this guard clears it; being declared after context, it is destroyed first, so the run never
    // points at a freed context.
    struct Detach {
        ReportRun* run;
        ~Detach() {
            if (run) run->analysis = nullptr;
        }
    } detach{run};
    ChooseTimeSlots(run);
    // The slots are chosen before this because FirstSlotStart needs slotLength. With day slots, a
    // run starting at 10:30 keeps 10:30 as rangeStart, while firstSlotStart falls back to the
    // start of that day.
    context->rangeStart = run->startTime;
    context->firstSlotStart = FirstSlotStart(run->startTime, context->slotLength);
    context->rangeEnd = run->endTime;
    // 0xFFFFFFFF is the largest 32-bit value, so no 32-bit unsigned value compares above these
    // starting minimums.
    context->templateTables.minValue1 = 0xFFFFFFFFu;
    context->templateTables.minValue2 = 0xFFFFFFFFu;

    // The profile as its file holds it: home page, commerce lists, paths.
    RunIncludeLists include;
    ProfilePtr fileProfile(AnalysisProfile_New());
    if (!fileProfile) return 0;
    // An unreadable profile file does not stop the run: it goes on without a loaded home page,
    // without paths profiles and with null commerce lists.
    if (ReadFileProfile(*run, choice, fileProfile.get(), &include)) {
        HomePage_Load(*fileProfile, context.get());
        LoadAttachment(RunAttachmentKind::kPathsProfiles, context.get(), run, include);
    }

    FormatReportCreationTimeAt(context.get(), context->creationTime);
    FormatAnalysisRange(context.get());
    context->tempPaths[2] = run->outputPath;
    CreateRunTempFiles(*run, context.get());
    MarkWantedTables(run->contentList, run->contentCount);

    // Limits of the cached tables and of a visit.
    context->maxTopCount = ModuleLimit(ini, "MaxTopCount", kDefaultMaxTopCount);
    // Anything from 64000 up becomes exactly 64000: 63999 stays, 70000 is cut to 64000.
    if (context->maxTopCount > kLargestMaxTopCount - 1) context->maxTopCount = kLargestMaxTopCount;
    context->maxCachedCount = ModuleLimit(ini, "MaxCachedCount", kDefaultMaxCachedCount);
    context->cachedTime = ModuleLimit(ini, "CachedTime", kDefaultCachedTime);

    // Lookup data of the application folder.
    CompanyFile_Open(run->applicationFolder, context.get());
    Intranet_Load(run->applicationFolder, context.get());
    AdViews_Load(run->applicationFolder, context.get());

    // The named analyses selected for the run.
    if (!LoadSelectedAnalyses(context.get(), run, choice, &include)) return 0;

    if (withTables && !AllocTables(context.get())) return 0;

    // Opening comes after the last step that can return 0, so those failures leave the run's
    // earlier session as it was.
    OpenTranslation(run);

    // The guard is disarmed before ownership passes to the run; otherwise it would clear the
    // pointer on return and the context would leak.
    detach.run = nullptr;
    run->analysis = context.release();
    return 1;
}

int CloneRunAnalysisNow(ReportRun* run, const ReportRun* sourceRun, bool withTables) {
    const AnalysisContext* source = sourceRun ? sourceRun->analysis : nullptr;
    if (!source) return 0;
    FillEnginePaths(run);
    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
    if (!context) return 0;
    // Each context frees its own vocabulary, so the clone needs a copy, not the source's pointer.
    // A source without one is accepted.
    if (source->reportStrings) {
        context->reportStrings = CopyReportStrings(*source->reportStrings);
        if (!context->reportStrings) return 0;
    }
    context->creationTime = static_cast<uint32_t>(std::time(nullptr));
    if (!CopyRunSettings(*source, context.get())) return 0;
    context->firstSlotStart = source->firstSlotStart;
    context->rebuiltURLs.reset();  // rebuilt with the pages before
    // Every context closes its company file when destroyed, so the clone opens its own instead of
    // sharing the source's.
    CompanyFile_Open(run->applicationFolder, context.get());
    // CloneFor receives the clone with its settings already copied, so this must follow
    // CopyRunSettings. A null answer, which is the default, leaves the clone without that kind.
    for (size_t kind = 0; kind < kRunAttachmentKinds; ++kind)
        if (source->attachments[kind]) context->attachments[kind] = source->attachments[kind]->CloneFor(*context, *run);
    if (withTables && !AllocTables(context.get())) return 0;
    // Only now, with nothing left that can fail, does the run's previous context go.
    ReportRun_DestroyAnalysis(run);
    run->analysis = context.release();
    return 1;
}

// A clone that analyses records as a run of the profile does: besides what
// CloneRunAnalysisNow copies, the region texts, the string map, the URL
// replacements, content groups, query-string and commerce analyses the run
// selects, and the profile's translation session.
int CloneRunAnalysisForRecordsNow(ReportRun* run, const ReportRun* sourceRun) {
    if (!CloneRunAnalysisNow(run, sourceRun, true)) return 0;
    AnalysisContext* context = run->analysis;
    context->runLogFormat = 1;
    LoadGeoRegions(context);
    const NamedAnalysisChoice choice(ModuleIniPath());
    RunIncludeLists include;
    ProfilePtr fileProfile(AnalysisProfile_New());
    if (!fileProfile) return 0;
    // The result is ignored on purpose of the flow: without a readable file the commerce lists
    // stay null and loading continues. The paths list set here goes unused, since a paths
    // attachment comes from CloneFor.
    ReadFileProfile(*run, choice, fileProfile.get(), &include);
    // Content groups, query and commerce attachments are loaded fresh here and replace any that
    // the clone step made.
    if (!LoadSelectedAnalyses(context, run, choice, &include)) return 0;
    OpenTranslation(run);
    return 1;
}

// The engine's own visit closer (webanalysis/VisitClosing.h).
class EngineVisitCloser final : public VisitCloser {
public:
    // The downcast holds only for contexts of this engine; handing this closer to another kind of
    // AnalysisContextBase would be undefined behaviour.
    void Close(AnalysisContextBase* context, NameTableItem* visitor) const override {
        CloseVisit(static_cast<AnalysisContext*>(context), visitor);
    }
};
// Contexts keep a bare pointer to their closer, which works because these objects have static
// storage and no state that changes.
constexpr EngineVisitCloser kEngineVisitCloser;
// The closer of an update's run, over the engine's own.
constexpr UpdateVisitCloser kUpdateVisitCloser{&kEngineVisitCloser};

}  // namespace

void CloseVisitsAsUpdate(AnalysisContextBase* context) {
    // The update closer wraps the engine's own, so the context passed must really be an
    // AnalysisContext. Visits closed before this call are not affected.
    if (context) context->visitCloser = &kUpdateVisitCloser;
}

void AnalysisContext_RenewAttachments(AnalysisContext* context) {
    if (!context) return;
    for (auto& attachment : context->attachments)
        if (attachment) attachment->RenewForPeriod();
}

// Attachments are asked in kind order and the first state ends the walk: if the paths profiles
// answer one, query and commerce are not asked. Unlike the neighbouring functions, this one
// requires a non-null context.
VisitorState* AnalysisContext_NewVisitorState(AnalysisContext* context) {
    for (auto& attachment : context->attachments)
        if (attachment)
            if (VisitorState* state = attachment->NewVisitor(*context)) return state;
    return nullptr;
}

void AnalysisContext_TakeRange(AnalysisContext* context) {
    if (!context) return;
    for (auto& attachment : context->attachments)
        if (attachment) attachment->TakeRange(*context);
}

void AnalysisContext_FinishAttachments(AnalysisContext* context) {
    if (!context) return;
    for (auto& attachment : context->attachments)
        if (attachment) attachment->FinishAnalysis();
}

void SummaryTableArrayDeleter::operator()(SummaryTable* tables) const {
    if (!tables) return;
    SummaryTable_Free(tables, kCarryOverVisitorTableNumber, false);
    SummaryTable_DeleteArray(tables);
}

void StrMapDeleter::operator()(StrMap* map) const {
    if (!map) return;
    // The agent cache refers to this map, so it is dropped while the map still exists. Clearing
    // with std::free means the stored values must come from malloc.
    AgentTables_ForgetCache(map);
    StrMap_Clear(map, std::free);
    StrMap_Free(map);
}

// The header only forward-declares HitAnalysis; the delete stands here so that it sees the
// complete type and runs its destructor.
void HitAnalysisDeleter::operator()(HitAnalysis* hit) const { delete hit; }

// The size handed to the base is the fixed constant, not sizeof, so adding a member does not
// change it.
AnalysisContext::AnalysisContext() : AnalysisContextBase(kAnalysisContextSize, &kEngineVisitCloser) {}

// This also cleans up contexts abandoned halfway through building. The body runs before the
// members are destroyed, so the carry-over table is still valid when passed to
// TemplateTables_FreeTables.
AnalysisContext::~AnalysisContext() {
    CompanyFile_Close(this);
    RemoveRunTempFiles(this);
    if (templateTables.tables || templateTables.visitorTable)
        TemplateTables_FreeTables(&templateTables, carryOverVisitorTable.get(), false);
}

std::unique_ptr<AnalysisContext> AnalysisContext_New() {
    return std::unique_ptr<AnalysisContext>(new (std::nothrow) AnalysisContext);
}

void AnalysisContext_FreeContents(AnalysisContext* context, bool removeTemp) {
    if (!context) return;
    context->documentTypes.clear();
    context->downloadTypes.clear();
    context->fetchTitleTypes.clear();
    context->usDomains.clear();
    context->orgTypes.clear();
    context->adEntries.clear();
    CompanyFile_Close(context);
    context->intranetEntries.clear();
    // Without removal the context gives up ownership instead, so that its destructor, which calls
    // RemoveRunTempFiles too, leaves the files for whoever still uses them.
    if (removeTemp)
        RemoveRunTempFiles(context);
    else
        context->ownsTempFiles = false;
    context->defaultPages.reset();
    context->rebuiltURLs.reset();
    // Attachments go before the URL replacements and the string map, the reverse of the order in
    // which LoadSelectedAnalyses made them.
    for (auto& attachment : context->attachments) attachment.reset();
    context->urlReplacements.reset();
    context->stringMap.reset();
}

void AnalysisContext_Free(AnalysisContext* context) {
    if (!context) return;
    // The destructor closes the company file and removes the temporary files again, so both calls
    // have to accept a context already emptied here.
    AnalysisContext_FreeContents(context, true);
    TemplateTables_FreeTables(&context->templateTables, context->carryOverVisitorTable.get(), false);
    delete context;
}

void ReportRun_FreeStrings(ReportRun* run) {
    if (run && run->analysis) run->analysis->reportStrings.reset();
}

int ReportRun_DestroyAnalysis(ReportRun* run) {
    if (!run) return 1;
    ReportRun_FreeStrings(run);
    AnalysisContext_Free(run->analysis);
    // Clearing the pointer makes a second call harmless: it finds a null context and answers 1
    // again.
    run->analysis = nullptr;
    return 1;
}

int CreateRunAnalysis(ReportRun* run, bool withTables) {
    if (!run) return 0;
    // By the time the handler runs, unwinding has freed the unfinished context and cleared the
    // run's pointer. Exceptions other than std::bad_alloc pass through.
    try {
        return CreateRunAnalysisNow(run, withTables);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CloneRunAnalysis(ReportRun* run, const ReportRun* sourceRun, bool withTables) {
    if (!run) return 0;
    try {
        return CloneRunAnalysisNow(run, sourceRun, withTables);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CloneRunAnalysisForRecords(ReportRun* run, const ReportRun* sourceRun) {
    if (!run) return 0;
    // A failure after the clone step still answers 0 but leaves the cloned context on the run,
    // which owns it until ReportRun_DestroyAnalysis.
    try {
        return CloneRunAnalysisForRecordsNow(run, sourceRun);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void HomePage_Load(const AnalysisProfile& profile, AnalysisContext* context) {
    context->description = profile.Description;
    context->title.clear();
    std::string base = profile.HomePageBaseDir;
    context->homePageURL = base;
    if ((StartsWithNoCase(base, "http://") || StartsWithNoCase(base, "ftp://") ||
         StartsWithNoCase(base, "file:///")) &&
        !base.empty() && (base.back() == '/' || base.back() == '\\'))
        context->homePageURL.pop_back();
    // The path is made from the untrimmed base, so a closing separator survives here even when
    // homePageURL lost it. An empty base becomes "/".
    context->homePagePath = base.empty() ? "/" : qv::fs::ToSlashes(base);
    context->homePageUser = profile.HomePageUsername;
    context->homePagePassword = profile.HomePagePassword;
    context->defaultPages = ListOf(profile.HomePageDefaults);
    context->rebuiltURLs.reset();  // rebuilt with the pages before
    // One default page with a document extension is enough to set the flag. Only the text after
    // the last dot counts, so "index.old.html" is tested as "html", and a name without a dot is
    // passed over.
    context->defaultPageIsPage = 0;
    for (const FilterString* page = context->defaultPages.get(); page; page = page->Next) {
        if (!page->Text) continue;
        const char* dot = std::strrchr(page->Text, '.');
        if (dot && IsDocumentExtension(*context, dot + 1)) {
            context->defaultPageIsPage = 1;
            break;
        }
    }
}

ZAN_NAMESPACE_END
