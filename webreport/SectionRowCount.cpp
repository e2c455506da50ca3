// The row counts of the Num... words: how many rows the report script
// writes for a section.
#include "webreport/TableSection.h"

#include <algorithm>
#include <iterator>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/SummaryTableValues.h"
#include "foundation/StringHelpers.h"
#include "zanthor/ServerList.h"

// Answers how many rows a section needs by finding the script's word in a constant list, where
// each word is paired with a report table and a counting rule. The rule decides whether the number
// comes from the table's rows, one row's sub-entries, the profile's servers or the time slots.
// Servers are settled first, because they come from the run's profile and need no analysis; the
// other rules need a context, either passed in or taken from the run. A result of -1 means that
// there is nothing to count for this word or row, while 0 is a real count.
ZAN_NAMESPACE_BEGIN

namespace {

// The server and slot rules do not use a word's table. A new rule needs its own case in
// TableSection_RowCount, or it falls through to the -1 at the end.
enum class Rule {
    kRows,            // the table's rows
    kRowsLessOthers,  // the table's rows but its Others row 0
    kSubEntries,      // the sub-entries (steps, details, values) of row index of the table
    kServers,         // the log sources of the profile; 0 for a single one
    kBandwidthSlots,  // the slots up to the last one with bytes in any TopBandwidth row
    kSlots,           // the run's time slots
};

// The table member is an index into the run's template tables; TableOf checks it against their
// count on each use.
struct RowCountWord {
    const char* word;
    uint16_t table;
    Rule rule;
};

// Words are compared whole, so NumTopDocuments does not catch NumTopDocumentsSection, and the
// order is free as long as no word appears twice; of two equal words the first would win. One
// table may serve several words under different rules: NumTopPathRoots counts the rows of
// TopPaths, NumTopPathDetails the sub-entries of one such row. The 0 given as table for
// NumServerStats and NumUserSessionStats is only a filler.
constexpr RowCountWord kWords[] = {
    {"NumActivityLevelByDayOfWeek", TopWeekdays, Rule::kRows},
    {"NumMostActiveCompanies", TopCompanies, Rule::kRowsLessOthers},
    {"NumMostActiveCountries", TopCountries, Rule::kRows},
    {"NumMostDownloadedFiles", TopDownloads, Rule::kRows},
    {"NumMostUploadsFiles", TopUploads, Rule::kRows},
    {"NumNewVsReturningUsers", NewVsReturningUsers, Rule::kRows},
    {"NumServerStats", 0, Rule::kServers},
    {"NumSummaryActivityByHour", TopHours, Rule::kRows},
    {"NumTop404Errors", Top404Errors, Rule::kRows},
    {"NumTopAdsClicks", TopAdClicks, Rule::kRows},
    {"NumTopAdsViewClicks", TopAds, Rule::kRows},
    {"NumTopAdsViews", TopAdViews, Rule::kRows},
    {"NumTopAuthUsers", TopAuthUsers, Rule::kRows},
    {"NumTopBandWidth", TopBandwidth, Rule::kBandwidthSlots},
    {"NumTopBottom", TopDocuments, Rule::kRows},
    {"NumTopBrowsers", TopBrowsers, Rule::kRows},
    {"NumTopCities", TopCities, Rule::kRows},
    {"NumTopClientErrors", TopClientErrors, Rule::kRows},
    {"NumTopContentGroups", TopContentGroups, Rule::kRows},
    {"NumTopDirectory", TopDirectory, Rule::kRows},
    {"NumTopDocuments", TopDocuments, Rule::kRows},
    {"NumTopEntryPages", TopEntryPage, Rule::kRows},
    {"NumTopEntryRequests", TopEntryRequest, Rule::kRows},
    {"NumTopExitPages", TopExit, Rule::kRows},
    {"NumTopDocumentsSection", TopDocuments, Rule::kRows},
    {"NumTopEntryPagesSection", TopEntryPage, Rule::kRows},
    {"NumTopEntryRequestsSection", TopEntryRequest, Rule::kRows},
    {"NumTopExitPagesSection", TopExit, Rule::kRows},
    {"NumTopExplorer", TopExplorer, Rule::kRows},
    {"NumTopExtensions", TopExtensions, Rule::kRows},
    {"NumTopFormErrors", TopFormErrors, Rule::kRows},
    {"NumTopForms", TopForms, Rule::kRows},
    {"NumTopGeoRegions", TopGeoRegions, Rule::kRows},
    {"NumTopNetscape", TopNetscape, Rule::kRows},
    {"NumTopPathDetails", TopPaths, Rule::kSubEntries},
    {"NumTopPathRoots", TopPaths, Rule::kRows},
    {"NumTopPlatforms", TopPlatforms, Rule::kRows},
    {"NumTopQueries", TopQueries, Rule::kRows},
    {"NumTopQueryParameters", TopQueries, Rule::kSubEntries},
    {"NumTopReferers", TopReferers, Rule::kRows},
    {"NumTopReferingSites", TopReferingSites, Rule::kRows},
    {"NumTopReversePathsDetails", TopReversePaths, Rule::kSubEntries},
    {"NumTopReversePathsRoots", TopReversePaths, Rule::kRows},
    {"NumTopSearchEngines", TopSearchEngines, Rule::kRows},
    {"NumTopSearchEnginesKeyPhraseDetail", TopSearchEnginesKeyPhraseDetail, Rule::kRows},
    {"NumTopSearchEnginesKeyPhraseDetailEngineName", TopSearchEnginesKeyPhraseDetail, Rule::kSubEntries},
    {"NumTopSearchEnginesKeyPhraseDetailKeyPhraseName", TopSearchEnginesKeyPhraseDetail, Rule::kSubEntries},
    {"NumTopSearchEnginesKeywordDetail", TopSearchEngines, Rule::kRows},
    {"NumTopSearchEnginesKeywordDetailEngineName", TopSearchEngines, Rule::kRows},
    {"NumTopSearchEnginesKeywordDetailKeywordName", TopSearchEngines, Rule::kSubEntries},
    {"NumTopSearchKeyPhrases", TopSearchKeyPhrases, Rule::kRows},
    {"NumTopSearchKeyPhrasesEngineDetail", TopSearchKeyPhrases, Rule::kRows},
    {"NumTopSearchKeyPhrasesEngineDetailEngineName", TopSearchKeyPhrases, Rule::kRows},
    {"NumTopSearchKeyPhrasesEngineDetailKeyPhraseName", TopSearchKeyPhrases, Rule::kSubEntries},
    {"NumTopSearchKeywords", TopSearchKeywords, Rule::kRows},
    {"NumTopSearchKeywordsEngineDetail", TopSearchKeywords, Rule::kRows},
    {"NumTopSearchKeywordsEngineDetailEngineName", TopSearchKeywords, Rule::kSubEntries},
    {"NumTopSearchKeywordsEngineDetailKeywordName", TopSearchKeywords, Rule::kRows},
    {"NumTopServerErrors", TopServerErrors, Rule::kRows},
    {"NumTopSingleAccessPages", TopSinglePage, Rule::kRows},
    {"NumTopSpiders", TopSpiders, Rule::kRows},
    {"NumTopStatesProv", TopStates, Rule::kRows},
    {"NumTopSuffixes", TopSuffixes, Rule::kRows},
    {"NumTopUsers", VisitorTracking, Rule::kRows},
    {"NumTopViewsPerVisit", TopViewsPerVisit, Rule::kRows},
    {"NumTopVisitsByDuration", TopVisitsByDuration, Rule::kRows},
    {"NumUserSessionStats", 0, Rule::kSlots},
};

// The slots of a TopBandwidth row's byte array.
constexpr uint32_t kSlotArraySize = 32;

// The context must not be null. The limit is the run's own tableCount, so a table the run does not
// hold gives null instead of a read past the array.
const SummaryTable* TableOf(const AnalysisContext* context, uint16_t number) {
    const TemplateTables& t = context->templateTables;
    return t.tables && number < t.tableCount ? &t.tables[number] : nullptr;
}

// Highest is one past the last slot with bytes found so far, and each row is searched only from
// there on, since lower slots could not raise it. If row 0 has its last bytes in slot 5, highest
// becomes 6; row 1 then starts at slot 6, and bytes in slot 9 raise it to 10. Empty slots in
// between are counted, and no bytes at all gives 0.
int32_t BandwidthSlots(const AnalysisContext* context, const SummaryTable* table) {
    // Limits the search to the byte array: a run with 40 slots is searched only in slots 0 to 31.
    uint32_t slots = std::min<uint32_t>(context->slotCount, kSlotArraySize);
    uint32_t rows = SummaryTable_RowCount(table);
    int32_t highest = 0;
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t slot = static_cast<uint32_t>(highest); slot < slots; ++slot)
            if (SummaryTable_SlotBytes(table, row, slot) != 0) highest = static_cast<int32_t>(slot) + 1;
    return highest;
}

}  // namespace

// The index matters only to the sub-entry rule, where it is the row whose entries are counted; the
// last parameter is not used.
int32_t TableSection_RowCount(ReportRun* run, AnalysisContext* context, const char* token, int32_t index, int32_t) {
    if (!token) return -1;
    const RowCountWord* word = std::find_if(std::begin(kWords), std::end(kWords),
                                            [&](const RowCountWord& w) { return AsciiCompareNoCase(w.word, token) == 0; });
    if (word == std::end(kWords)) return -1;
    // Has to stay ahead of the context checks below, which would return 0 for a run that has a
    // profile but no analysis yet.
    if (word->rule == Rule::kServers) {
        uint32_t servers = run && run->profile ? ServerList_Count(&run->profile->Servers) : 0;
        // A single server is reported as 0, so the results run 0, 0, 2, 3 for none, one, two and
        // three servers.
        return servers == 1 ? 0 : static_cast<int32_t>(servers);
    }
    // A context passed by the caller wins over the run's own.
    if (!context && run) context = run->analysis;
    // Without an analysis the sub-entry rule answers as it does for a row that does not exist, and
    // the other rules report an empty section.
    if (!context) return word->rule == Rule::kSubEntries ? -1 : 0;
    const SummaryTable* table = TableOf(context, word->table);
    switch (word->rule) {
        case Rule::kRows: return static_cast<int32_t>(SummaryTable_RowCount(table));
        // The test for rows comes first because the count is unsigned and 0 - 1 would wrap around.
        // A table of 12 rows gives 11, an empty one 0.
        case Rule::kRowsLessOthers: {
            uint32_t rows = SummaryTable_RowCount(table);
            return rows > 0 ? static_cast<int32_t>(rows - 1) : 0;
        }
        // A negative index is stopped before the cast, which would turn -1 into 4294967295. A row
        // without sub-entries gives 0, a missing row -1.
        case Rule::kSubEntries: {
            // Only a row that exists has sub-entries to count.
            const NameTableItem* row =
                index >= 0 ? SummaryTable_ValueRow(table, false, static_cast<uint32_t>(index)) : nullptr;
            return row ? static_cast<int32_t>(row->subCount) : -1;
        }
        case Rule::kBandwidthSlots: return BandwidthSlots(context, table);
        case Rule::kSlots: return context->slotCount;
        // Already answered above; the case is listed so that the switch names every rule.
        case Rule::kServers: break;
    }
    return -1;
}

ZAN_NAMESPACE_END
