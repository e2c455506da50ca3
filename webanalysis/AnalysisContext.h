// The web engine's analysis context of a report run: everything one run of
// the analysis keeps besides the run record itself.
//
//   - what both engines' contexts hold (analysis/AnalysisContextBase.h): the
//     settings of the module INI and of the profile, the company file, the
//     intranet list, the advertising campaigns, the report vocabulary, the
//     time slots and their texts, the two temporary files and the
//     TemplateTables block with the 54 report tables and the visitor table;
//   - the region lists (regions.ini), the string map and the carry-over
//     visitor table of an incremental run;
//   - the named analyses selected for the run (URL replacement rules, and
//     through RunAttachment the content groups, paths profiles, query and
//     commerce analyses of the parts of the engine that provide them);
//   - what the per-hit analysis keeps between hits: the description of the
//     hit, the places rows were last found at, the day record's text.
//
// CreateRunAnalysis builds the context of a report run and hangs it on the
// run, which owns it until ReportRun_DestroyAnalysis. The incremental road
// builds one context per stored period with CloneRunAnalysis, which copies
// the settings of the run's context without reading the data files again.
// A context is used on the host's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/AnalysisContextBase.h"
#include "analysis/PageURL.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/Flavor.h"
#include "foundation/StrMap.h"
#include "profile/FilterString.h"
#include "profile/URLReplacement.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kAnalysisContextSize = 48321;

// The largest limit of a cached table's top list (the other limits are
// analysis/AnalysisContextBase.h).
inline constexpr uint32_t kLargestMaxTopCount = 64000;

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
// The loader of each kind (null: a run has none of that kind). The engine
// holds them (Engine::Wiring): the library fills them in when it makes the
// engine, a test hands its own to its engine.
struct RunAttachmentLoaders {
    std::array<RunAttachmentLoader, kRunAttachmentKinds> byKind{};
};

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
struct AgentMemo;
struct HitAnalysisDeleter {
    void operator()(HitAnalysis* hit) const;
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

struct AnalysisContext : AnalysisContextBase {
    // Made with the engine's own visit closer.
    AnalysisContext();
    ~AnalysisContext();

    std::unique_ptr<StrMap, StrMapDeleter> stringMap;
    // The engine's memo of the agents last looked up in stringMap
    // (webanalysis/AgentTables.cpp), found at the context's first hit.
    AgentMemo* agentMemo = nullptr;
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
    // The VisitorTracking row and the TopCompanies row a visitor row's last
    // hit counted in, at a place picked by the visitor row's address (made
    // with the first such hit): the visitor's next hit, and the close of its
    // visit, count there when a live row of the very name they look for
    // stands there, else they look the name up.
    struct VisitorRowPlaces {
        uint32_t tracking = 0;
        uint32_t company = 0;
    };
    static constexpr int kVisitorRowPlaceBits = 14;
    std::vector<VisitorRowPlaces> visitorRowPlaces;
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
    // The description of the hit being analysed, made with the run's first
    // hit and reused for every later one (its texts keep their storage).
    std::unique_ptr<HitAnalysis, HitAnalysisDeleter> hitAnalysis;

    // The start of slot 0: rangeStart, rounded down to the day for day
    // slots (analysis/TimeSlots.h).
    uint32_t firstSlotStart = 0;

    std::array<std::string, kRegionCount> regionTexts;  // the countries of each region (regions.ini)
    std::string title;  // the report's title, when the host gives one

    // The site of a hit that names none (or of every hit when the profile
    // overrides multi-homing): made from homePageURL by the first hit that
    // needs it (webanalysis/HitClassifier.h).
    std::string homePageSite;
    bool homePageSiteKnown = false;
    // The rebuilt URLs of hits on that site, by their raw URL, made by the
    // first hit that needs them (webanalysis/HitClassifier.h).
    std::unique_ptr<RebuiltURLMemo, RebuiltURLMemoDeleter> rebuiltURLs;

    std::string defaultDomainText;  // the host text of the default domain, read at the first hit

    std::unique_ptr<SummaryTable, SummaryTableArrayDeleter> carryOverVisitorTable;  // an array of one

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

