// The streaming-media engine's 66 report tables: their numbers (those of
// templates, stored results and ODBC tables), their names, and the engine's
// list of which tables a run fills.
//
// The list is state of the engine: the template pre-scan resets it before it
// scans a template (every table off and untouched, no rows asked for) and
// switches on the tables the template uses; the analysis set-up may switch
// them all on; an accumulator counts nothing into a table that is off, and
// marks a table touched when it first counts into it.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct StreamTable {
    enum Number : uint32_t {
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
        TopEntry = 25,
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
        TopSearchEngines = 39,
        TopSearchKeywords = 40,
        Top404Errors = 41,
        TopSearchKeyPhrases = 42,
        TopSearchPhraseEngines = 43,
        TopPlayers = 44,
        TopNetShow = 45,
        TopRealNetwork = 46,
        TopAverageBandwidth = 47,
        TopErrorsByStream = 48,
        TopClientsByStream = 49,
        TopAudioCodec = 50,
        TopVideoCodec = 51,
        TopLanguage = 52,
        TopWaitHours = 53,
        TopWaitStream = 54,
        TopConnectionSpeeds = 55,
        TopPlayRewindForward = 56,
        TopTotalClients = 57,
        TopPagesWithStreams = 58,
        TopViewPercent = 59,
        TopHitsViewPercent = 60,
        TopReturnCodes = 61,
        TopServerPackets = 62,
        TopStreamReturnCode = 63,
        Reserved64 = 64,
        Reserved65 = 65,
    };
    static constexpr uint32_t kCount = 66;
    // The number the visitor table's rows are released with.
    static constexpr uint32_t kVisitors = 0xFFFF;
};

// The name of a table ("TopWeekdays"; "" for the two reserved numbers), null
// past the last table.
const char* StreamTableName(uint32_t table);

// One entry of the engine's table list.
struct StreamTableState {
    uint32_t enabled = 0;
    uint32_t untouched = 1;
    uint16_t highestRow = 0;  // the highest row index the template asks for
    uint16_t spare = 0;
};
using StreamTableList = std::array<StreamTableState, StreamTable::kCount>;

// The list of this engine; on first use as StreamTableList_Reset leaves it
// with the three statistics sections on.
StreamTableList& TheStreamTables();
// Every table off and untouched, no rows asked for (the template pre-scan's
// start).
void StreamTableList_Reset(StreamTableList* list);
// The list a run starts with: only the three statistics sections (20, 21,
// 22) on, every table untouched.
void StreamTableList_SetDefaults(StreamTableList* list);

ZAN_NAMESPACE_END
