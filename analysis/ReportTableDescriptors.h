// The 54 report tables of the web engine: their fixed numbers and names, and
// one descriptor per table that says whether the current report wants the
// table, whether it got its first row yet, how many rows the report shows
// and keeps, and whether it is full.
//
// A table's number is the same everywhere: its index in a run's array of
// tables and in the descriptors, its place in stored results and ODBC tables,
// and (through its name) the key by which report templates and the module
// INI section "MaxTableSizes" name it. Names are compared without regard to
// case.
//
// The descriptors are the engine's (foundation/Engine.h) and belong to the
// one report run that may exist at a time: the run's set-up resets them
// (PrepareReportTables, MarkWantedTables), the accumulators clear `empty` and
// set `full`, and the end of the run and the report read them. They are not
// locked. A new engine starts with them as at load time. The
// streaming-media engine keeps a list of its own (66 tables).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/CurrentEngine.h"
#include "foundation/Flavor.h"
#include "zanthor/ContentList.h"

ZAN_NAMESPACE_BEGIN

enum ReportTableNumber : uint16_t {
    TopWeekdays = 0,
    TopHours = 1,
    TopExtensions = 2,
    TopSuffixes = 3,
    TopCountries = 4,
    TopForms = 5,
    TopDownloads = 6,
    TopDocuments = 7,
    TopDirectory = 8,
    TopCompanies = 9,
    TopUsers = 10,
    TopReferers = 11,
    TopBrowsers = 12,
    TopPlatforms = 13,
    TopCities = 14,
    TopStates = 15,
    TopVisitors = 16,
    TopServerErrors = 17,
    TopClientErrors = 18,
    TopFormErrors = 19,
    GeneralStats = 20,
    TechnicalStats = 21,
    ActivityStats = 22,
    TopReferingSites = 23,
    TopBottom = 24,
    TopEntryPage = 25,
    TopExit = 26,
    TopSinglePage = 27,
    ObsoleteTopPaths = 28,
    TopAds = 29,
    TopAdClicks = 30,
    TopAdViews = 31,
    TopSpiders = 32,
    TopNetscape = 33,
    TopExplorer = 34,
    TopUploads = 35,
    TopAuthUsers = 36,
    TopBandwidth = 37,
    TopPaths = 38,
    TopSearchKeywords = 39,
    TopSearchEngines = 40,
    Top404Errors = 41,
    TopSearchKeyPhrases = 42,
    TopSearchEnginesKeyPhraseDetail = 43,
    TopContentGroups = 44,
    VisitorTracking = 45,
    NewVsReturningUsers = 46,
    TopEntryRequest = 47,
    TopQueries = 48,
    TopReversePaths = 49,
    TopVisitsByDuration = 50,
    TopViewsPerVisit = 51,
    UserSessionStats = 52,
    TopGeoRegions = 53,
};

inline constexpr uint16_t kReportTableCount = 54;

// Rows TopBandwidth keeps at the end of a run, whatever the report asks.
inline constexpr int32_t kBandwidthKeepRows = 2048;

// The table's name; null for a number of 54 or more.
const char* ReportTableName(uint32_t table);
// The number of the table of that name (any case), or -1.
int ReportTableByName(std::string_view name);

struct ReportTableDescriptor {
    const char* name;
    int32_t enabled;        // 1: the current report wants the table; accumulators skip it otherwise
    int32_t empty;          // 1 until the table gets its first row in this run
    uint16_t rowLimit;      // rows the report shows: the largest count its elements ask for
    uint16_t rowLimit2;     // a second row count, reset with rowLimit
    int32_t keepRows;       // rows kept when the table is sorted and cut at the end of the run
    int32_t wantsSnapshot;  // 1: the end of the run takes an unsorted copy of the rows
    int32_t full;           // 1: the table reached its MaxTableSizes limit in this run
};

using ReportTableDescriptors = std::array<ReportTableDescriptor, kReportTableCount>;

// The descriptors of the engine that asked last: the accumulators ask for
// them dozens of times per hit, and the engine's state list is a few calls
// and loads away. Forgotten when those descriptors go.
struct ReportTableDescriptorsMemo {
    const Engine* engine = nullptr;
    ReportTableDescriptors* descriptors = nullptr;
};
extern ReportTableDescriptorsMemo gReportTableDescriptorsMemo;

// Finds the current engine's descriptors in its state and remembers them.
ReportTableDescriptors& RememberReportTableDescriptors();

// The engine's descriptors, in table-number order.
inline ReportTableDescriptors& TheReportTableDescriptors() {
    const Engine* engine = gCurrentEngine;
    if (engine && engine == gReportTableDescriptorsMemo.engine) [[likely]]
        return *gReportTableDescriptorsMemo.descriptors;
    return RememberReportTableDescriptors();
}

// Sets the descriptors for a report from its content list (entries may be
// null when count is 0): every table is disabled and emptied with no row
// counts, then a table is enabled by every entry whose element name begins
// with the table's name (any case; so "TopSearchEnginesKeyPhraseDetail"
// also enables TopSearchEngines), its rowLimit raised to the entry's row
// limit. ObsoleteTopPaths stays disabled, and VisitorTracking takes the
// rowLimit of TopUsers.
void MarkWantedTables(const ContentListEntry* entries, uint16_t count);

// The kept-row counts of a run: every table's keepRows becomes the largest
// row limit among the entries named exactly as the table followed by
// "BeginSection" (any case), 0 when none is; VisitorTracking then takes the
// count of TopUsers and TopBandwidth gets 2048. Without a list every table
// keeps 0 rows but those two.
void ApplyContentRowLimits(const ContentListEntry* entries, uint16_t count);

// The per-run settings of the descriptors, made when a report run is
// created: the kept-row counts of ApplyContentRowLimits and no table full.
// Nothing of a previous run survives it.
void PrepareReportTables(const ContentListEntry* entries, uint16_t count);

ZAN_NAMESPACE_END
