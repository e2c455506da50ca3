// The streaming-media engine's list of its 66 report tables: their names
// and which tables a run fills. The shared layers' stream code marks tables
// touched through it, so it is built beside them (the web engine builds
// nothing of it).
#include "analysis/StreamReportTables.h"

#if ZAN_FLAVOR_STREAM

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kTableNames[StreamTable::kCount] = {
    "TopWeekdays",        "TopHours",           "TopExtensions",       "TopSuffixes",
    "TopCountries",       "TopForms",           "TopDownloads",        "TopDocuments",
    "TopDirectory",       "TopCompanies",       "TopUsers",            "TopReferers",
    "TopBrowsers",        "TopPlatforms",       "TopCities",           "TopStates",
    "TopVisitors",        "TopServerErrors",    "TopClientErrors",     "TopFormErrors",
    "GeneralStats",       "TechnicalStats",     "ActivityStats",       "TopReferingSites",
    "TopBottom",          "TopEntry",           "TopExit",             "TopSinglePage",
    "ObsoleteTopPaths",   "TopAds",             "TopAdClicks",         "TopAdViews",
    "TopSpiders",         "TopNetscape",        "TopExplorer",         "TopUploads",
    "TopAuthUsers",       "TopBandwidth",       "TopPaths",            "TopSearchEngines",
    "TopSearchKeywords",  "Top404Errors",       "TopSearchKeyPhrases", "TopSearchPhraseEngines",
    "TopPlayers",         "TopNetShow",         "TopRealNetwork",      "TopAverageBandwidth",
    "TopErrorsByStream",  "TopClientsByStream", "TopAudioCodec",       "TopVideoCodec",
    "TopLanguage",        "TopWaitHours",       "TopWaitStream",       "TopConnectionSpeeds",
    "TopPlayRewindForward", "TopTotalClients",  "TopPagesWithStreams", "TopViewPercent",
    "TopHitsViewPercent", "TopReturnCodes",     "TopServerPackets",    "TopStreamReturnCode",
    "",                   "",
};

// The engine's table list, set to its defaults when first used.
struct StreamTablesState {
    StreamTableList list;
    StreamTablesState() { StreamTableList_SetDefaults(&list); }
};

}  // namespace

const char* StreamTableName(uint32_t table) { return table < StreamTable::kCount ? kTableNames[table] : nullptr; }

StreamTableList& TheStreamTables() { return TheEngine().State<StreamTablesState>().list; }

void StreamTableList_Reset(StreamTableList* list) {
    for (StreamTableState& entry : *list) entry = StreamTableState{0, 1, 0, 0};
}

void StreamTableList_SetDefaults(StreamTableList* list) {
    StreamTableList_Reset(list);
    for (uint32_t table : {StreamTable::GeneralStats, StreamTable::TechnicalStats, StreamTable::ActivityStats})
        (*list)[table].enabled = 1;
}

ZAN_NAMESPACE_END

#endif  // ZAN_FLAVOR_STREAM
