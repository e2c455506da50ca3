// The analysis context of a report run: everything one run of the analysis
// keeps besides the run record itself.
//
//   - the settings read for the run: the document, download and title-fetch
//     types and the home domains of the module INI, the organisation types
//     with their labels, the home country, the limits of the cached tables,
//     the home page and default pages of the profile;
//   - the lookup data: the company file (kept open), the intranet list
//     (QVINTRA.TXT), the advertising campaigns (ADVIEWS.TXT), the region
//     lists (regions.ini) and the run's report vocabulary;
//   - the named analyses selected for the run (URL replacement rules, and
//     through RunAttachment the content groups, paths profiles, query and
//     commerce analyses of the parts of the engine that provide them);
//   - the run's time slots and texts (analysis/TimeSlots.h), its two
//     temporary files, and the TemplateTables block with the 54 report
//     tables, the visitor table and the carry-over visitor table.
//
// CreateRunAnalysis builds the context of a report run and hangs it on the
// run, which owns it until ReportRun_DestroyAnalysis. The incremental road
// builds one context per stored period with CloneRunAnalysis, which copies
// the settings of the run's context without reading the data files again.
// A context is used on the host's thread only. Web engine only: the
// streaming-media engine keeps a context of its own.
#pragma once

#if ZAN_FLAVOR_STREAM
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/AdViews.h"
#include "analysis/IntranetList.h"
#include "analysis/PageURL.h"
#include "analysis/ReportStrings.h"
#include "analysis/RunSettings.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"
#include "profile/FilterString.h"
#include "zanthor/FileType.h"

ZAN_NAMESPACE_BEGIN

// The streaming-media engine's context of a report run: the settings of the
// module INI and of the profile, the lookup data (company file, intranet
// list, advertising campaigns), the report vocabulary, the time slots and
// their texts, the run's temporary files (analysis/RunTempFiles.h), the
// limits of the cached tables and the TemplateTables block. Its size and
// version values come first. A context is used on the host's thread only.
inline constexpr uint32_t kAnalysisContextSize = 32193;

// Limits of the cached tables.
inline constexpr uint32_t kDefaultMaxTopCount = 500;
inline constexpr uint32_t kDefaultMaxCachedCount = 4000;
inline constexpr uint32_t kDefaultCachedTime = 1800;

// Report kinds of a run: an ordinary report, and the reports of a referrer
// log and of an agent log.
inline constexpr uint16_t kReportKindDefault = 1;
inline constexpr uint16_t kReportKindReferrerLog = 7;
inline constexpr uint16_t kReportKindAgentLog = 8;

// Output kinds of a report file.
inline constexpr uint16_t kOutputHtml = 0;
inline constexpr uint16_t kOutputDocument = 1;
inline constexpr uint16_t kOutputText = 3;

// What the company lookups of a context have found (analysis/
// CompanyDatabase.h).
struct CompanyLookupCache;
struct CompanyLookupCacheDeleter {
    void operator()(CompanyLookupCache* cache) const;
};

struct AnalysisContext {
    // Made with the engine's own visit closer.
    AnalysisContext();
    ~AnalysisContext();
    AnalysisContext(const AnalysisContext&) = delete;
    AnalysisContext& operator=(const AnalysisContext&) = delete;

    uint32_t size = kAnalysisContextSize;
    uint32_t version = kStoredFormVersion;
    uint32_t creationTime = 0;
    uint16_t reportKind = 0;  // kReportKind*: 1 at creation
    // What the report file is, set by the report writer from its extension:
    // kOutputHtml, kOutputDocument (Word or Excel) or kOutputText.
    uint16_t outputKind = 0;
    std::unique_ptr<ReportStrings> reportStrings;

    // Lists of the module INI and the organisation types with their labels.
    FileTypeList documentTypes;
    FileTypeList downloadTypes;
    std::vector<std::string> usDomains;
    std::vector<std::string> fetchTitleTypes;
    std::vector<OrgType> orgTypes;
    std::string homeCountry;  // base INI [Language] Country

    // Time slots: from startTime (the range start, rounded down to the day
    // for day slots), slotCount slots of slotLength seconds; or calendar
    // slots (1 by day, 2 by month).
    uint32_t startTime = 0;
    uint32_t slotCount = 0;
    uint16_t slotKind = 0;
    uint32_t slotLength = 0;
    uint32_t calendarSlots = 0;
    uint32_t rangeStart = 0;  // the analysed range as the run gives it
    uint32_t rangeEnd = 0;
    uint32_t sessionTimeout = 0;  // seconds

    // The profile's description and home page: its URL as given and
    // resolved against the data-files folder (homePagePath), the same
    // without a trailing slash (homePageURL), its credentials and default
    // documents; defaultPageIsPage when a default document is a page.
    std::string description;
    std::string homePageURL;
    std::string homePagePath;
    std::string homePageUser;
    std::string homePagePassword;  // never shown or written anywhere
    FilterStringList defaultPages;
    int32_t defaultPageIsPage = 0;
    // Set when a page title fetch gives up on the server: the report asks
    // for no more titles.
    int32_t stopFetchingTitles = 0;

    std::string creationTimeText;  // when the report was made
    std::string rangeText;         // the analysed range

    // [0] the images path, [1] the working template, [2] the run's output
    // path (analysis/RunTempFiles.h: the context that claimed the two files
    // removes them).
    std::array<std::string, 3> tempPaths;
    bool ownsTempFiles = false;

    // The cached tables: the top list's limit (n keeps n - 1 top rows), the
    // cache's size and the idle seconds of a cached row.
    uint32_t maxTopCount = kDefaultMaxTopCount;
    uint32_t maxCachedCount = kDefaultMaxCachedCount;
    uint32_t cachedTime = kDefaultCachedTime;

    int companyFile = -1;  // COMPANY.BIG or COMPANY.SML open for reading, -1 when none
    uint32_t companyFileSize = 0;
    int32_t companyFileIsBig = 0;
    // The answers of the company file by domain, kept for the run.
    std::unique_ptr<CompanyLookupCache, CompanyLookupCacheDeleter> companyCache;
    std::vector<IntranetEntry> intranetEntries;
    std::vector<AdViewsEntry> adEntries;

    // The per-day summary's least-hits and least-users values (-1 until a
    // day closes).
    int32_t leastDayHits = -1;
    int32_t leastDayUsers = -1;

    // The report style's "Sort By" (2: users before hits).
    uint32_t sortBy = 0;
    TemplateTables templateTables;

    // The UTC day the day record was last moved to under a date-only
    // format, with the format, the texts and the day text it was moved with
    // (day -1: none). Every record asks to move the record; one of that day
    // finds the same text there and is told so without making it again.
    struct DayAdvanced {
        int64_t day = -1;
        const void* texts = nullptr;
        std::string format;
        char text[kDayTextSize] = {};
    } dayAdvanced;
    // What closes the visit of a visitor whose row expires (analysis/
    // SummaryTable.h): CountVisitExitPage unless the run closes its visits
    // its own way. Not owned.
    const VisitCloser* visitCloser = nullptr;
};

// A new context (size 32193, version 769, the TemplateTables header 2144,
// 769, no tables); null when memory runs out. Free with AnalysisContext_Free.
AnalysisContext* AnalysisContext_New();
// Frees the lists, the profile's texts and the vocabulary's copies, closes
// the company file, and with removeTempFile removes the run's temporary
// files when this context claimed them (otherwise it only forgets them).
void AnalysisContext_FreeContents(AnalysisContext* context, bool removeTempFile);
// AnalysisContext_FreeContents with removal, the tables, then the context;
// null does nothing.
void AnalysisContext_Free(AnalysisContext* context);

// The slot of a time by the context's slotting (calendar or fixed length);
// a time outside the slotted range gives the nearest slot.
uint32_t StreamSlotOfTime(const AnalysisContext* context, uint32_t time);

// A visitor whose visit ends: its last page (when it has one) gets one hit
// and one visit in TopExit, at the slot of the last page's time. Rows marked
// "other" or free and rows without a last page are left alone.
void CountVisitExitPage(AnalysisContext* context, NameTableItem* visitor);
// CountVisitExitPage for every row of the visitor table (the end of the
// analysis).
void CloseAllVisits(AnalysisContext* context);
// The name of the "Others" row: the vocabulary's generic text.
const char* StreamOthersName(AnalysisContext* context);

struct ReportRun;
// Frees the vocabulary of the run's context and clears it; a run without a
// context is left alone.
void ReportRun_FreeStrings(ReportRun* run);
// Frees the run's vocabulary and its context (removing the temporary files
// it claimed) and clears the run's pointer. Answers 1; null does nothing.
int ReportRun_DestroyAnalysis(ReportRun* run);

ZAN_NAMESPACE_END

#else  // the web engine's context

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/AdViews.h"
#include "analysis/IntranetList.h"
#include "analysis/PageURL.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/RunSettings.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"
#include "foundation/StrMap.h"
#include "profile/FilterString.h"
#include "profile/URLReplacement.h"
#include "zanthor/FileType.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kAnalysisContextSize = 48321;

// Limits of the cached tables and of a visit.
inline constexpr uint32_t kDefaultMaxTopCount = 500;
inline constexpr uint32_t kLargestMaxTopCount = 64000;
inline constexpr uint32_t kDefaultMaxCachedCount = 4000;
inline constexpr uint32_t kDefaultCachedTime = 1800;

inline constexpr size_t kRegionTextSize = 1024;

struct AnalysisContext;
struct HitAnalysis;

// A visitor row handed on to the next day, with its copy there.
using HandedVisitor = std::pair<const NameTableItem*, NameTableItem*>;

// What the value maps of the query analysis say of a parameter's raw value:
// no map for its key (or an empty one), a display name, or not in the map.
enum class QueryValueMap { kNoMap, kMapped, kNotInMap };

// An analysis that another part of the engine attaches to a run's context
// (content groups, paths profiles, the query and commerce analyses). Until a
// part registers its loader, the context has none of that kind.
//
// The web analysis walks a context's attachments, in kind order, at each
// event below; an attachment answers the events it takes part in, and each
// does nothing by default. A call that answers false stops there: memory
// ran out.
class RunAttachment {
public:
    virtual ~RunAttachment() = default;
    // The attachment of a context cloned for a stored period, for the time
    // range of that period's run; null when a clone does without it.
    virtual std::unique_ptr<RunAttachment> CloneFor(const AnalysisContext& clone, const ReportRun& run) const {
        (void)clone;
        (void)run;
        return nullptr;
    }
    // The context starts a new period (its tables were reset): counts kept
    // per period are dropped and taken anew.
    virtual void RenewForPeriod() {}
    // The end of the analysis, before the report reads the results: totals
    // and orders are completed. Runs again after a merge of stored periods,
    // so a second call must give the same results.
    virtual void FinishAnalysis() {}

    // A new visitor row: the state this attachment follows the visitor by,
    // which the row owns (null: not followed). The first attachment that
    // answers one follows the visitor; the state then hears of its hits and
    // its visit's close itself (analysis/NameTableItem.h).
    virtual VisitorState* NewVisitor(AnalysisContext& context) {
        (void)context;
        return nullptr;
    }
    // A successful hit, once its visitor row is known and before the
    // visitor tracking counts it (an attachment may re-class it as a form).
    virtual bool Hit(HitAnalysis& hit) {
        (void)hit;
        return true;
    }
    // The context took the slots and range of a day or a stored period, or
    // the run's before periods are merged into it: counts kept per slot
    // start again.
    virtual void TakeRange(AnalysisContext& context) { (void)context; }
    // Visitors handed on from `from` (this attachment's context) to the
    // next day's `to`, after the copies hold their re-keyed lists: the marks
    // this attachment keeps of what a visit counted go with them.
    virtual bool HandOnVisitors(AnalysisContext& from, AnalysisContext& to,
                                const std::vector<HandedVisitor>& visitors) {
        (void)from;
        (void)to;
        (void)visitors;
        return true;
    }
    // A stored period's results (those of period's attachment of this
    // kind) merged into main's (this attachment's context): slotMap entry h
    // is main's slot of the period's hour h (-1 unmapped), from startHour.
    // On false *what names what was not merged.
    virtual bool MergePeriod(AnalysisContext& main, AnalysisContext& period, const int32_t* slotMap,
                             uint32_t startHour, std::string* what) {
        (void)main;
        (void)period;
        (void)slotMap;
        (void)startHour;
        (void)what;
        return true;
    }
    // The display name of a query parameter's raw value under key
    // ("parameter" or "page?parameter"), from the value maps this
    // attachment keeps; kNoMap when it keeps none for the key.
    virtual QueryValueMap ValueMap(const char* key, const char* value, std::string* display) const {
        (void)key;
        (void)value;
        (void)display;
        return QueryValueMap::kNoMap;
    }
};

enum class RunAttachmentKind : size_t { kContentGroups, kPathsProfiles, kQueryAnalysis, kCommerce, kCount };
inline constexpr size_t kRunAttachmentKinds = static_cast<size_t>(RunAttachmentKind::kCount);

// The include lists a run selects its named analyses by: the global lists
// of the module INI or the profile's own (UseGlobalSubProfileFilters), and
// the profile's three commerce lists. Null: the list is empty.
struct RunIncludeLists {
    const FilterString* contentGroups = nullptr;
    const FilterString* queries = nullptr;
    const FilterString* pathsProfiles = nullptr;
    const FilterString* adCampaigns = nullptr;
    const FilterString* productCategories = nullptr;
    const FilterString* products = nullptr;
};

// Builds the attachment of one kind for a run whose context is being made:
// the paths profiles once the home page is read, content groups and the
// query analysis after the URL replacements, commerce last (the time slots
// are chosen by then). Null: the run has none. Throws nothing.
using RunAttachmentLoader = std::unique_ptr<RunAttachment> (*)(AnalysisContext& context, ReportRun& run,
                                                               const RunIncludeLists& include);
// Installs (null: removes) the loader of a kind, for every later run.
void SetRunAttachmentLoader(RunAttachmentKind kind, RunAttachmentLoader loader);
// The loader installed for the kind (null: none).
RunAttachmentLoader RunAttachmentLoaderOf(RunAttachmentKind kind);

struct SummaryTableArrayDeleter {
    void operator()(SummaryTable* tables) const;
};
struct StrMapDeleter {
    void operator()(StrMap* map) const;
};
// Row place hints per report table: room for the hundred or so names a
// referrer or page table counts by turns, each at its own place mostly.
inline constexpr size_t kRowPlaceHints = 512;
struct HitAnalysis;
struct HitAnalysisDeleter {
    void operator()(HitAnalysis* hit) const;
};
// What the company lookups of a context have found (analysis/
// CompanyDatabase.h).
struct CompanyLookupCache;
struct CompanyLookupCacheDeleter {
    void operator()(CompanyLookupCache* cache) const;
};
struct URLReplacementListDeleter {
    void operator()(qvURLReplacementList* list) const { URLReplacement_Free(list); }
};
// The URLs a context's hits were lately rebuilt into (webanalysis/
// RebuiltURLMemo.h).
struct RebuiltURLMemo;
struct RebuiltURLMemoDeleter {
    void operator()(RebuiltURLMemo* memo) const;
};

struct AnalysisContext {
    // Made with the engine's own visit closer.
    AnalysisContext();
    ~AnalysisContext();
    AnalysisContext(const AnalysisContext&) = delete;
    AnalysisContext& operator=(const AnalysisContext&) = delete;

    uint32_t size = kAnalysisContextSize;
    uint32_t version = kStoredFormVersion;

    // [0] the run's image file in "Base/Images/" of the application folder,
    // [1] its template file in "Template/" of the main folder, [2] the run's
    // output path. The context that made the two files removes them.
    std::array<std::string, 3> tempPaths;
    bool ownsTempFiles = false;

    int companyFile = -1;        // COMPANY.BIG or COMPANY.SML open for reading, -1 when none
    uint32_t companyFileSize = 0;
    int32_t companyFileIsBig = 0;
    // The answers of the company file by domain, and how the file is read;
    // made at the first lookup, dropped with the file.
    std::unique_ptr<CompanyLookupCache, CompanyLookupCacheDeleter> companyCache;
    std::vector<IntranetEntry> intranetEntries;
    std::vector<AdViewsEntry> adEntries;

    std::unique_ptr<StrMap, StrMapDeleter> stringMap;
    std::unique_ptr<qvURLReplacementList, URLReplacementListDeleter> urlReplacements;
    // Where the accumulators last found a row: one place per report table
    // (any other number shares the last), and the exit and single-page rows
    // by the page they name. Hints only: a place is taken when a live row of
    // that very name stands there, else the name is looked up.
    std::array<size_t, kReportTableCount + 1> lastRowPlace{};
    // Per report table, where the last row of each name sketch (its length
    // and first and last bytes mixed) was found; hints as lastRowPlace is, for
    // the tables that count a few names by turns.
    std::array<std::array<uint32_t, kRowPlaceHints>, kReportTableCount + 1> rowPlaceHints{};
    std::array<size_t, 64> exitRowPlace{};
    std::array<size_t, 64> singlePageRowPlace{};
    // Where each kind of NewVsReturningUsers row (unknown, new, returning)
    // was last found: every closed visit counts in one.
    std::array<size_t, 3> visitorKindRowPlace{};
    // The VisitorTracking row a visitor row's last hit counted in, at a place
    // picked by the visitor row's address (made with the first such hit):
    // the visit's close counts there when a live row of the visitor's very
    // name stands there, else it looks the name up.
    static constexpr int kVisitorTrackingPlaceBits = 14;
    std::vector<uint32_t> visitorTrackingPlaces;
    // The UTC day the day record last advanced to (-1: none), with the
    // format of its text and the whole day field as that left it: a hit of
    // the same day, under a format that names the day alone, finds the field
    // so and leaves the record as it is without making the text again.
    struct DayAdvanced {
        int64_t day = -1;
        std::string format;
        char field[kDayTextSize] = {};
        // Whether `checkedFormat` names nothing finer than a day.
        std::string checkedFormat;
        bool checkedDateOnly = false;
    } dayAdvanced;
    std::array<std::unique_ptr<RunAttachment>, kRunAttachmentKinds> attachments;
    // What closes the visit of a visitor whose row expires (analysis/
    // SummaryTable.h): the engine's CloseVisit (webanalysis/VisitClosing.h)
    // unless the run closes its visits its own way. Not owned.
    const VisitCloser* visitCloser = nullptr;
    // The description of the hit being analysed, made with the run's first
    // hit and reused for every later one (its texts keep their storage).
    std::unique_ptr<HitAnalysis, HitAnalysisDeleter> hitAnalysis;

    // The time slots (analysis/TimeSlots.h).
    uint16_t slotCount = 0;
    uint16_t slotKind = 0;
    uint32_t slotLength = 0;
    uint32_t rangeStart = 0;
    uint32_t firstSlotStart = 0;
    uint32_t rangeEnd = 0;

    uint32_t maxTopCount = kDefaultMaxTopCount;
    uint32_t maxCachedCount = kDefaultMaxCachedCount;  // kept and passed on; the tables do not use it
    uint32_t cachedTime = kDefaultCachedTime;          // idle seconds of a cached row; also the visit time-out

    std::unique_ptr<ReportStrings> reportStrings;
    std::array<std::string, kRegionCount> regionTexts;  // the countries of each region (regions.ini)

    std::string description;       // the profile's description
    std::string title;             // the report's title, when the host gives one
    std::string creationTimeText;  // when the report was made
    std::string rangeText;         // the analysed range

    std::string homePagePath;      // the home page's base folder or URL, "/" when none
    std::string homePageURL;       // the same as given; a URL loses its trailing slash
    std::string homePageUser;
    std::string homePagePassword;  // never shown or written anywhere
    // Set when a page title fetch cannot reach the server: the run asks for
    // no more titles (pagetitles/PageTitles.h).
    int32_t stopFetchingTitles = 0;
    FilterStringList defaultPages;
    // The site of a hit that names none (or of every hit when the profile
    // overrides multi-homing): made from homePageURL by the first hit that
    // needs it (webanalysis/HitClassifier.h).
    std::string homePageSite;
    bool homePageSiteKnown = false;
    // The rebuilt URLs of hits on that site, by their raw URL, made by the
    // first hit that needs them (webanalysis/HitClassifier.h).
    std::unique_ptr<RebuiltURLMemo, RebuiltURLMemoDeleter> rebuiltURLs;
    int32_t defaultPageIsPage = 0;  // 1: a default page name has a document extension

    FileTypeList documentTypes;
    FileTypeList downloadTypes;
    std::vector<std::string> fetchTitleTypes;
    std::vector<std::string> usDomains;
    std::vector<OrgType> orgTypes;
    std::string defaultDomainText;  // the host text of the default domain, read at the first hit
    std::string homeCountry;  // "*": every country is home
    uint32_t creationTime = 0;

    std::unique_ptr<SummaryTable, SummaryTableArrayDeleter> carryOverVisitorTable;  // an array of one
    TemplateTables templateTables;

    int32_t sortBy = 0;
    uint16_t runLogFormat = 1;  // 7 or 8 once the run analyses a referrer or agent log
    uint16_t reportKind = 0;    // 1 document or spreadsheet output, 3 text output (set when the report starts)
    uint16_t graphCounter = 0;  // the number of the report's next graph image

    RunAttachment* attachment(RunAttachmentKind kind) const {
        return attachments[static_cast<size_t>(kind)].get();
    }
};

// Every attachment of the context starts a new period (RenewForPeriod);
// called wherever the context's TemplateTables block is reset for the next
// period. Null does nothing.
void AnalysisContext_RenewAttachments(AnalysisContext* context);
// Every attachment of the context completes its results (FinishAnalysis).
// Null does nothing.
void AnalysisContext_FinishAttachments(AnalysisContext* context);
// A new state for a new visitor row, from the first attachment that
// follows visitors (null: none does).
VisitorState* AnalysisContext_NewVisitorState(AnalysisContext* context);
// Every attachment takes the context's slots and range anew (TakeRange).
// Null does nothing.
void AnalysisContext_TakeRange(AnalysisContext* context);

// A new context with its size, version and an empty TemplateTables block
// (1840, 1296); null when memory is short.
std::unique_ptr<AnalysisContext> AnalysisContext_New();

// Frees everything the context owns except the tables and the vocabulary:
// the lists, the company file, the attachments, the URL replacements and the
// string map; with removeTemp the run's two temporary files are removed
// (only by the context that made them). Null does nothing.
void AnalysisContext_FreeContents(AnalysisContext* context, bool removeTemp);

// AnalysisContext_FreeContents with removal, the tables (TemplateTables_
// FreeTables without progress pumping) and the carry-over visitor table,
// then the context. Null does nothing.
void AnalysisContext_Free(AnalysisContext* context);

// Frees the run's report vocabulary (ReportRun_FreeStrings) and its context,
// and clears the run's pointer. Answers 1.
int ReportRun_DestroyAnalysis(ReportRun* run);

// Frees the vocabulary of the run's context and clears its pointer.
void ReportRun_FreeStrings(ReportRun* run);

// Builds the run's context: the vocabulary of the run's language, the
// module INI settings and limits, the organisation types, home country and
// regions, the time slots and their texts, the home page of the profile
// file, the temporary files, the wanted tables, the company file, intranet
// list and campaigns, the string map and URL replacements, the attachments,
// with withTables the 54 tables, the visitor and carry-over visitor tables,
// and last the translation session of the profile. Answers 1 with the
// context on the run, or 0 with none (memory short, or the vocabulary
// incomplete).
int CreateRunAnalysis(ReportRun* run, bool withTables);

// Builds a context for run (a stored period) as a copy of the settings of
// sourceRun's context: vocabulary, type and domain lists, organisation
// types, home country, time slots, limits, home page, temporary file names
// (not their ownership), intranet list and campaigns, and the attachments
// that clone themselves; its own company file. Not made: content groups,
// URL replacements, string map, region texts, translation. Answers 1, or 0
// (nothing on run) when sourceRun has no context or memory is short.
int CloneRunAnalysis(ReportRun* run, const ReportRun* sourceRun, bool withTables);

// A context for a run that reads records of the source run's logs in its
// place (a day of a range analysed day by day, a stored day read again):
// CloneRunAnalysis with tables, then everything else a run of the profile
// analyses records with: region texts, string map, URL replacements,
// content groups, query-string and commerce analyses as the run selects
// them, and the profile's translation session on run. Answers 1, or 0
// (memory short, or sourceRun has no context).
int CloneRunAnalysisForRecords(ReportRun* run, const ReportRun* sourceRun);

// The loaders CreateRunAnalysis runs, each on the run's context (the
// others are analysis/RunSettings.h). The profile's description and home
// page: base folder or URL, user and password, default pages.
void HomePage_Load(const AnalysisProfile& profile, AnalysisContext* context);

ZAN_NAMESPACE_END

#endif  // ZAN_FLAVOR_STREAM
