// The web engine's report tables; the streaming-media engine has its own.
#include "analysis/ReportTableDescriptors.h"

#include <cstring>

#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// In table-number order.
constexpr const char* kNames[kReportTableCount] = {
    "TopWeekdays", "TopHours", "TopExtensions", "TopSuffixes", "TopCountries", "TopForms",
    "TopDownloads", "TopDocuments", "TopDirectory", "TopCompanies", "TopUsers", "TopReferers",
    "TopBrowsers", "TopPlatforms", "TopCities", "TopStates", "TopVisitors", "TopServerErrors",
    "TopClientErrors", "TopFormErrors", "GeneralStats", "TechnicalStats", "ActivityStats", "TopReferingSites",
    "TopBottom", "TopEntryPage", "TopExit", "TopSinglePage", "ObsoleteTopPaths", "TopAds",
    "TopAdClicks", "TopAdViews", "TopSpiders", "TopNetscape", "TopExplorer", "TopUploads",
    "TopAuthUsers", "TopBandwidth", "TopPaths", "TopSearchKeywords", "TopSearchEngines", "Top404Errors",
    "TopSearchKeyPhrases", "TopSearchEnginesKeyPhraseDetail", "TopContentGroups", "VisitorTracking",
    "NewVsReturningUsers", "TopEntryRequest",
    "TopQueries", "TopReversePaths", "TopVisitsByDuration", "TopViewsPerVisit", "UserSessionStats", "TopGeoRegions",
};

constexpr const char kBeginSection[] = "BeginSection";

bool IsStatisticsSection(uint16_t table) {
    return table == GeneralStats || table == TechnicalStats || table == ActivityStats;
}

// The entry's element name: its field need not hold a terminating zero.
std::string_view ElementName(const ContentListEntry& entry) {
    return std::string_view(entry.ElementName, ::strnlen(entry.ElementName, sizeof entry.ElementName));
}

using qv::text::EqualsNoCase;

// True when the element is named as the table followed by "BeginSection",
// or by "JoinwellBeginSection": the name a user table's element takes when
// the profile joins it with an outside table.
bool IsTableSection(std::string_view element, std::string_view table) {
    if (element.size() <= table.size() || !qv::text::StartsWithNoCase(element, table)) return false;
    std::string_view rest = element.substr(table.size());
    constexpr std::string_view kJoinwell = "Joinwell";
    if (qv::text::StartsWithNoCase(rest, kJoinwell)) rest.remove_prefix(kJoinwell.size());
    return EqualsNoCase(rest, kBeginSection);
}

void ResetDescriptors(ReportTableDescriptors& descriptors) {
    for (uint16_t n = 0; n < kReportTableCount; ++n) {
        ReportTableDescriptor& d = descriptors[n];
        d.name = kNames[n];
        d.enabled = IsStatisticsSection(n) ? 1 : 0;
        d.empty = 1;
        d.rowLimit = 0;
        d.rowLimit2 = 0;
        d.keepRows = 0;
        d.wantsSnapshot = n == TopReferingSites ? 1 : 0;
        d.full = 0;
    }
}

// The engine's descriptors: those of its one report run. Their going
// forgets the memo, so that an engine made later at the same place never
// finds the descriptors of the one before.
struct RunDescriptors {
    RunDescriptors() { ResetDescriptors(descriptors); }
    ~RunDescriptors() {
        if (gReportTableDescriptorsMemo.descriptors == &descriptors)
            gReportTableDescriptorsMemo = ReportTableDescriptorsMemo{};
    }
    RunDescriptors(const RunDescriptors&) = delete;
    RunDescriptors& operator=(const RunDescriptors&) = delete;
    ReportTableDescriptors descriptors;
};

}  // namespace

const char* ReportTableName(uint32_t table) { return table < kReportTableCount ? kNames[table] : nullptr; }

int ReportTableByName(std::string_view name) {
    for (uint16_t n = 0; n < kReportTableCount; ++n)
        if (EqualsNoCase(name, kNames[n])) return n;
    return -1;
}

ReportTableDescriptorsMemo gReportTableDescriptorsMemo;

ReportTableDescriptors& RememberReportTableDescriptors() {
    Engine& engine = TheEngine();
    ReportTableDescriptors& descriptors = engine.State<RunDescriptors>().descriptors;
    gReportTableDescriptorsMemo = ReportTableDescriptorsMemo{&engine, &descriptors};
    return descriptors;
}

void MarkWantedTables(const ContentListEntry* entries, uint16_t count) {
    ReportTableDescriptors& descriptors = TheReportTableDescriptors();
    for (ReportTableDescriptor& d : descriptors) {
        d.enabled = 0;
        d.empty = 1;
        d.rowLimit = 0;
        d.rowLimit2 = 0;
    }
    if (entries) {
        for (uint16_t n = 0; n < kReportTableCount; ++n) {
            ReportTableDescriptor& d = descriptors[n];
            for (uint16_t e = 0; e < count; ++e) {
                if (!qv::text::StartsWithNoCase(ElementName(entries[e]), d.name)) continue;
                d.enabled = 1;
                if (entries[e].RowLimit > d.rowLimit) d.rowLimit = entries[e].RowLimit;
            }
        }
    }
    ReportTableDescriptor& obsolete = descriptors[ObsoleteTopPaths];
    obsolete.enabled = 0;
    obsolete.empty = 1;
    obsolete.rowLimit = 0;
    obsolete.rowLimit2 = 0;
    descriptors[VisitorTracking].rowLimit = descriptors[TopUsers].rowLimit;
}

void ApplyContentRowLimits(const ContentListEntry* entries, uint16_t count) {
    ReportTableDescriptors& descriptors = TheReportTableDescriptors();
    if (entries) {
        for (ReportTableDescriptor& d : descriptors) {
            uint16_t largest = 0;
            for (uint16_t e = 0; e < count; ++e)
                if (IsTableSection(ElementName(entries[e]), d.name) && entries[e].RowLimit > largest)
                    largest = entries[e].RowLimit;
            d.keepRows = largest;
        }
    }
    descriptors[VisitorTracking].keepRows = descriptors[TopUsers].keepRows;
    descriptors[TopBandwidth].keepRows = kBandwidthKeepRows;
}

void PrepareReportTables(const ContentListEntry* entries, uint16_t count) {
    // Every run starts from no kept rows and nothing full, so that a run
    // without a content list never cuts its tables to the row counts of the
    // report before it.
    for (ReportTableDescriptor& d : TheReportTableDescriptors()) {
        d.keepRows = 0;
        d.full = 0;
    }
    ApplyContentRowLimits(entries, count);
}

ZAN_NAMESPACE_END
