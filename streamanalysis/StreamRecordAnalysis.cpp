#include "streamanalysis/StreamRecordAnalysis.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/HitFilters.h"
#include "analysis/IntranetMatch.h"
#include "analysis/NameTableItem.h"
#include "analysis/PageURL.h"
#include "analysis/ReportRun.h"
#include "analysis/SearchEngines.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableNameOrder.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "logsource/LogFormat.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "streamanalysis/StreamDaySummary.h"
#include "streamanalysis/StreamHitClasses.h"
#include "streamanalysis/StreamHitURL.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;

// dwStreamFlags bits of a media record.
enum StreamFlag : uint32_t {
    kFlagStat3 = 0x2,
    kFlagTotalClients = 0x4,
    kFlagFileLength = 0x8,
    kFlagDuration = 0x10,
    kFlagClientOs = 0x20,
    kFlagPacketsSent = 0x80,
    kFlagPacketsResent = 0x100,
    kFlagCpu = 0x400,
    kFlagQuality = 0x800,
};

constexpr uint32_t kDefaultViewPercentCutoff = 200;
// Longest referrer query kept in a TopReferers row.
constexpr size_t kReferrerQueryKept = 35;
// Longest record URL a form hit keeps as its page.
constexpr size_t kPageLimit = 1300;
// Entries of a visit's path.
constexpr int32_t kPathCapacity = 6;

struct ViewPercentCutoffState {
    uint32_t value = 0;
    bool read = false;
};

// Where the rows a client's last record counted in were found, for the
// tables whose row the client's own name picks (its user row, its company
// row): kept at a place picked by the client's visitor row number, and
// tried first by the client's next record. A place that no longer holds
// the name (the entry is shared, or the row went) only sends the count to
// the lookup.
struct ClientPlaces {
    static constexpr size_t kCount = size_t{1} << 13;
    struct Entry {
        int32_t user = -1;
        int32_t company = -1;
        // The entry of the player memo the client's last record used.
        int32_t player = -1;
    };
    Entry entries[kCount];
};

// Where the visitor row of a client's name (its cookie, else its host) was
// last found, at a place picked by a print of the name: a client's next
// record tries the row there before both names are hashed for the lookup.
struct VisitorPlaces {
    static constexpr size_t kCount = size_t{1} << 13;
    VisitorPlaces() { std::fill(std::begin(entries), std::end(entries), -1); }
    int32_t entries[kCount];
};

// Where each report table's rows were last found, kept in the engine: a
// table's next record mostly counts in a row it counted in lately, and a
// row tried at its place (SummaryTable_RowAtPlace, which checks its name)
// costs far less than a lookup by name. A place that no longer holds the
// name only sends the count to the lookup.
struct RowPlaces {
    // Rows counted by a name without a key: the last few places, tried in
    // turn, the most recent first.
    static constexpr size_t kWays = 4;
    // Rows counted by a key: one place for each of the hash classes. A
    // site's streams, pages and folders run to some dozens: with a class
    // for each few of them most find their row at its place (the places of
    // all tables take some 67 KB).
    static constexpr size_t kKeyed = 256;
    struct Table {
        int32_t ways[kWays];  // most recent first
        int32_t keyed[kKeyed];
    };
    RowPlaces() {
        for (Table& table : tables) {
            std::fill(std::begin(table.ways), std::end(table.ways), -1);
            std::fill(std::begin(table.keyed), std::end(table.keyed), -1);
        }
    }
    Table tables[StreamTable::kCount];
    ClientPlaces clients;
    VisitorPlaces visitors;
    // Where a page was last found in its server row's page list, at a place
    // picked by a print of the page (a site's servers list the same few
    // dozen pages): tried before the list is searched.
    static constexpr size_t kServerPages = 256;
    uint32_t serverPages[kServerPages] = {};
};

// A print of a name (its length and its last eight bytes, or all of a
// shorter one), to pick a place by.
size_t NamePrint(const TableNameKey& name) {
    uint64_t bytes = 0;
    if (name.length >= 8)
        std::memcpy(&bytes, name.text + name.length - 8, 8);
    else
        for (uint32_t i = name.length; i-- > 0;) bytes = bytes << 8 | static_cast<unsigned char>(name.text[i]);
    bytes = (bytes ^ name.length) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(bytes >> 40);
}

// One record on its way through AnalyzeRecord.
struct Hit {
    Hit(ReportRun* r, AnalysisContext* c, ZanRecord* rec)
        : run(r),
          context(c),
          record(rec),
          block(&c->templateTables),
          tables(&TheStreamTables()),
          places(&TheEngine().State<RowPlaces>()) {}

    ReportRun* run;
    AnalysisContext* context;
    ZanRecord* record;
    TemplateTables* block;
    StreamTableList* tables;  // the engine's, asked once per record
    RowPlaces* places;        // the engine's, asked once per record
    bool media = false;
    bool success = false;
    uint32_t slot = 0;
    NameTableItem* visitor = nullptr;
    // The client's places (null: the record has no visitor row). Those of
    // a new visitor row name another client's rows: they are not tried.
    ClientPlaces::Entry* client = nullptr;
    // The facts of the record's domain, once asked for (see DomainFactsOf).
    const AnalysisContext::DomainFacts* domainFacts = nullptr;
    bool newRow = false;
    bool newVisit = false;
    // The visitor's previous page time as the record found it: the visit's
    // own step moves it on before the document step times the page.
    uint32_t previousPageTime = 0;
    // The company of the record's domain (the intranet list, then the
    // company file), looked up for a successful media record when a table
    // of the visitors' origin is on.
    bool companyFound = false;
    CompanyRecord company;
    HitURL url;
    // The full URL measured and hashed, for the tables that count it (see
    // UrlKey).
    TableNameKey urlKey{};
    bool urlKeyMade = false;
    // The record's host measured, and hashed when a lookup needs it, for
    // the visitor, user and company lookups (see HostName, HostKey).
    TableNameKey hostKey{};
    bool hostKeyMade = false;
    bool hostKeyHashed = false;
    bool isPage = false;
    bool isUpload = false;
    // The record's URL as its page, copied in before anything reads it,
    // and its length.
    char page[kPageLimit + 1];
    size_t pageLength = 0;
};

bool On(const Hit& hit, uint32_t table) { return (*hit.tables)[table].enabled != 0; }

bool SearchTablesOn(const Hit& hit) {
    return On(hit, T::TopSearchEngines) || On(hit, T::TopSearchKeywords) || On(hit, T::TopSearchKeyPhrases) ||
           On(hit, T::TopSearchPhraseEngines);
}

bool OriginTablesOn(const Hit& hit) {
    return On(hit, T::TopCountries) || On(hit, T::TopVisitors) || On(hit, T::TopStates) || On(hit, T::TopCities) ||
           On(hit, T::TopCompanies);
}

// The name of a country or state code in the report vocabulary; the code
// itself when the vocabulary has none.
std::string_view CodedNameOf(const std::vector<CodedName>* list, std::string_view code) {
    if (list)
        for (const CodedName& entry : *list)
            if (entry.code.size() == code.size() && strncasecmp(entry.code.data(), code.data(), code.size()) == 0)
                return entry.name;
    return code;
}

const char* Text(const char* text) { return text ? text : ""; }

// Whether text begins with the three letters of upper, in either case (a
// shorter text stops at its zero).
bool BeginsWithNoCase3(const char* text, const char (&upper)[4]) {
    for (size_t i = 0; i < 3; ++i)
        if (qv::text::AsciiUpper(text[i]) != upper[i]) return false;
    return true;
}

// Puts place first among a table's remembered places, the ones before way
// moving back by one (the one at way, if any, drops out).
inline void MoveToFront(RowPlaces::Table& places, size_t way, int32_t place) {
    static_assert(RowPlaces::kWays == 4);
    int32_t* ways = places.ways;
    if (way >= 3) ways[3] = ways[2];
    if (way >= 2) ways[2] = ways[1];
    if (way >= 1) ways[1] = ways[0];
    ways[0] = place;
}

// Row's lookup by name, when no place it tried holds the name: out of
// line, so that the rows found at their places (nearly all) take a short
// road.
[[gnu::noinline]] NameTableItem* RowByName(Hit& hit, uint32_t table, TableNameKey key, int32_t* place) {
    SummaryTable* t = &hit.block->tables[table];
    RowPlaces::Table& places = hit.places->tables[table];
    key.hash = TableNameHash(key.text, key.length);
    uint32_t found = SummaryTable_FindOrAddNameKey(t, key);
    if (!found) return nullptr;
    MoveToFront(places, RowPlaces::kWays - 1, static_cast<int32_t>(found - 1));
    if (place) *place = static_cast<int32_t>(found - 1);
    (*hit.tables)[table].untouched = 0;
    return SummaryTable_Row(t, found - 1);
}

// The row of name in a report table, added when missing; the table counts
// as touched. Null when memory runs out. With place, the row is first
// tried there (a caller that knows where its name stands: a fixed row, or a
// name it keeps), and place receives where it was found. The name comes
// measured: every try compares a row's name of its length only.
[[gnu::always_inline]] inline NameTableItem* Row(Hit& hit, uint32_t table, std::string_view name,
                                                 int32_t* place = nullptr) {
    SummaryTable* t = &hit.block->tables[table];
    const TableNameKey key{name.data(), static_cast<uint32_t>(name.size()), 0};
    if (place)
        if (NameTableItem* row = SummaryTable_RowAtPlace(t, static_cast<size_t>(*place), key)) {
            (*hit.tables)[table].untouched = 0;
            return row;
        }
    RowPlaces::Table& places = hit.places->tables[table];
    // The places are tried with the name measured (no hash yet), most
    // recent first; the one that holds it moves to the front.
    for (size_t way = 0; way < RowPlaces::kWays; ++way) {
        int32_t at = places.ways[way];
        if (NameTableItem* row = SummaryTable_RowAtPlace(t, static_cast<size_t>(at), key)) {
            MoveToFront(places, way, at);
            if (place) *place = at;
            (*hit.tables)[table].untouched = 0;
            return row;
        }
    }
    return RowByName(hit, table, key, place);
}

// The same for a name not measured yet; a null name is the empty one.
[[gnu::always_inline]] inline NameTableItem* Row(Hit& hit, uint32_t table, const char* name,
                                                 int32_t* place = nullptr) {
    return Row(hit, table, std::string_view(Text(name)), place);
}

// 1 + the row of a measured name in a report table, added when missing (0
// when memory runs out); the table counts as touched.
[[gnu::always_inline]] inline uint32_t FindOrAddKeyed(Hit& hit, uint32_t table, const TableNameKey& key) {
    SummaryTable* t = &hit.block->tables[table];
    int32_t& place = hit.places->tables[table].keyed[key.hash % RowPlaces::kKeyed];
    uint32_t found = 0;
    if (SummaryTable_RowAtPlace(t, static_cast<size_t>(place), key)) {
        found = static_cast<uint32_t>(place) + 1;
    } else {
        found = SummaryTable_FindOrAddNameKey(t, key);
        if (!found) return 0;
        place = static_cast<int32_t>(found - 1);
    }
    (*hit.tables)[table].untouched = 0;
    return found;
}

// A name measured already as a key: only its hash is made.
TableNameKey KeyOf(std::string_view name) {
    return TableNameKey{name.data(), static_cast<uint32_t>(name.size()), TableNameHash(name.data(), name.size())};
}

// Row for a table of many names met in turn (pages, streams), too many for
// the few places Row tries: the name is hashed and its place is kept by
// hash.
[[gnu::always_inline]] inline NameTableItem* KeyedRow(Hit& hit, uint32_t table, const TableNameKey& key) {
    uint32_t found = FindOrAddKeyed(hit, table, key);
    return found ? SummaryTable_Row(&hit.block->tables[table], found - 1) : nullptr;
}

NameTableItem* KeyedRow(Hit& hit, uint32_t table, const char* name) {
    return KeyedRow(hit, table, MakeTableNameKey(name ? name : ""));
}

// The record's host as a key, measured and hashed the first time a table
// asks.
const TableNameKey& HostKey(Hit& hit) {
    if (!hit.hostKeyHashed) {
        if (!hit.hostKeyMade) {
            hit.hostKey = MakeTableNameKey(hit.record->szHost);
            hit.hostKeyMade = true;
        } else {
            hit.hostKey.hash = TableNameHash(hit.hostKey.text, hit.hostKey.length);
        }
        hit.hostKeyHashed = true;
    }
    return hit.hostKey;
}

// The record's host measured only (its hash may be missing), for a try of
// a row at its place.
const TableNameKey& HostName(Hit& hit) {
    if (!hit.hostKeyMade) {
        const char* host = hit.record->szHost;
        hit.hostKey = TableNameKey{host, static_cast<uint32_t>(std::strlen(host)), 0};
        hit.hostKeyMade = true;
    }
    return hit.hostKey;
}

// The record's full URL as a key, measured and hashed the first time a
// table asks.
const TableNameKey& UrlKey(Hit& hit) {
    if (!hit.urlKeyMade) {
        hit.urlKey = KeyOf(std::string_view(hit.url.text, hit.url.length));
        hit.urlKeyMade = true;
    }
    return hit.urlKey;
}

// 1 + the row of a name made from the record's URL (its folder, its
// stream), added when missing (0 when memory runs out); the table counts as
// touched. One URL always makes the same name: the row is first tried at
// the place kept for the URL's hash class, and the name, measured only, is
// hashed when the row is not there. The name (at most kHitURLLimit bytes)
// may be a part of a longer text: it is copied out to be looked up.
[[gnu::always_inline]] inline uint32_t FindOrAddByUrl(Hit& hit, uint32_t table, std::string_view name) {
    SummaryTable* t = &hit.block->tables[table];
    int32_t& place = hit.places->tables[table].keyed[UrlKey(hit).hash % RowPlaces::kKeyed];
    uint32_t found = 0;
    if (SummaryTable_RowAtPlace(t, static_cast<size_t>(place),
                                TableNameKey{name.data(), static_cast<uint32_t>(name.size()), 0})) {
        found = static_cast<uint32_t>(place) + 1;
    } else {
        char copy[kHitURLLimit + 1];
        CopyCut(copy, sizeof copy, name);
        found = SummaryTable_FindOrAddNameKey(t, MakeTableNameKey(copy));
        if (!found) return 0;
        place = static_cast<int32_t>(found - 1);
    }
    (*hit.tables)[table].untouched = 0;
    return found;
}

// Puts a table's fixed rows in, in their order, when it has none yet.
bool FixedRows(Hit& hit, uint32_t table, const char* const* names, size_t count) {
    SummaryTable* t = &hit.block->tables[table];
    if (!t->items.empty()) return true;
    for (size_t i = 0; i < count; ++i)
        if (!SummaryTable_FindOrAddName(t, names[i])) return false;
    return true;
}

[[gnu::always_inline]] inline bool CountHitIn(Hit& hit, uint32_t table, std::string_view name,
                                              int32_t* place = nullptr) {
    NameTableItem* row = Row(hit, table, name, place);
    if (!row) return false;
    NameTableItem_CountSlotHit(row, hit.slot);
    return true;
}

[[gnu::always_inline]] inline bool CountHitAndVisitIn(Hit& hit, uint32_t table, std::string_view name, bool visit,
                                                      int32_t* place = nullptr) {
    NameTableItem* row = Row(hit, table, name, place);
    if (!row) return false;
    NameTableItem_CountSlotHit(row, hit.slot);
    if (visit) NameTableItem_CountSlotVisit(row, hit.slot);
    return true;
}

bool CountHitAndVisitIn(Hit& hit, uint32_t table, const char* name, bool visit, int32_t* place = nullptr) {
    return CountHitAndVisitIn(hit, table, std::string_view(Text(name)), visit, place);
}

const char* GenericText(const AnalysisContext* context, size_t position, const char* fallback) {
    if (context->reportStrings && !context->reportStrings->generic[position].empty())
        return context->reportStrings->generic[position].c_str();
    return fallback;
}

// The row name of what no name fits, measured, for the memos that compare
// it at every record.
std::string_view OtherName(const AnalysisContext* context) {
    if (context->reportStrings && !context->reportStrings->generic[kGenericOthers].empty())
        return context->reportStrings->generic[kGenericOthers];
    return "Other";
}

const char* LegendText(const AnalysisContext* context, size_t position, const char* fallback) {
    if (context->reportStrings && !context->reportStrings->legends[position].empty())
        return context->reportStrings->legends[position].c_str();
    return fallback;
}

// --- Totals -----------------------------------------------------------------

void CountTotals(Hit& hit) {
    const ZanRecord& r = *hit.record;
    TemplateTables& b = *hit.block;
    uint32_t flags = r.dwStreamFlags;
    bool inSlots = hit.slot < 32;
    if (r.wMethod == REC_METHOD_OTHER && inSlots) ++b.otherMethodBySlot[hit.slot];
    if (hit.success) {
        ++b.dayHits;
        b.bufferTime += r.dwBufferTime;
    }
    if (!(flags & kFlagClientOs)) ++b.hitsWithoutClientOs;
    if (flags & kFlagPacketsSent) b.packetsSent += r.dwPacketsSent;
    if (flags & kFlagPacketsResent) b.packetsResent += r.dwPacketsResent;
    if (hit.success && (flags & kFlagTotalClients)) b.maxTotalClients = std::max(b.maxTotalClients, r.dwTotalClients);
    if (flags & kFlagQuality) {
        b.qualitySum += r.dwQuality;
        ++b.qualityCount;
    }
    if (!inSlots) return;
    ++b.hitsBySlot[hit.slot];
    if (hit.success)
        b.bytesBySlot[hit.slot] += static_cast<double>(r.dwBytes);
    else
        ++b.failedHitsBySlot[hit.slot];
}

// --- The visitor's context --------------------------------------------------

// 1 to go on; 0 on memory failure; -1 when the record's analysis ends here
// (its visitor is rejected by the filters).
int FindVisitor(Hit& hit) {
    ZanRecord& r = *hit.record;
    uint32_t flags = 0;
    TableNameKey cookie{};
    if (r.lpszCookie && *r.lpszCookie)
        cookie = TableNameKey{r.lpszCookie, static_cast<uint32_t>(std::strlen(r.lpszCookie)), 0};
    const bool hasCookie = cookie.length != 0;
    SummaryTable* visitors = hit.block->visitorTable;
    const uint32_t timeout = hit.context->sessionTimeout;
    int32_t& place =
        hit.places->visitors.entries[NamePrint(hasCookie ? cookie : HostName(hit)) % VisitorPlaces::kCount];
    uint32_t found = 0;
    if (!SummaryTable_FindAtPlace(kTableModeVisitors, &flags, hit.context, visitors, static_cast<size_t>(place),
                                  HostName(hit), hasCookie ? &cookie : nullptr, r.tTime, timeout, 0, 0, &found))
        return 0;
    if (!found) {
        if (hasCookie) cookie.hash = TableNameHash(cookie.text, cookie.length);
        found = SummaryTable_FindOrAddKey(kTableModeVisitors, &flags, hit.context, visitors, HostKey(hit),
                                          hasCookie ? &cookie : nullptr, r.tTime, timeout, 0, 0);
        if (!found) return 0;
    }
    place = static_cast<int32_t>(found - 1);
    NameTableItem* visitor = SummaryTable_Row(hit.block->visitorTable, found - 1);
    if (!visitor) return 0;
    hit.visitor = visitor;
    hit.newRow = (flags & kLookupNewRow) != 0;
    hit.client = &hit.places->clients.entries[(found - 1) % ClientPlaces::kCount];
    hit.previousPageTime = visitor->lastPageTime;
    if ((hit.newRow || r.wLogFormat == LOGFMT_REFERER) && hit.run && !Filters_PassHit(hit.run, &r)) {
        visitor->flags |= kRowFailedVisitFilters;
        return -1;
    }
    if (visitor->flags & kRowFailedVisitFilters) return -1;
    if (hit.media && !visitor->visitCounted) {
        ++hit.block->dayVisits;
        if (hit.slot < 32) ++hit.block->visitsBySlot[hit.slot];
        visitor->visitCounted = 1;
        hit.newVisit = true;
    }
    if (hit.media) {
        NameTableItem_CountSlotHit(visitor, hit.slot);
        visitor->bytes += static_cast<double>(r.dwBytes);
    }
    return 1;
}

bool CountUser(Hit& hit) {
    if (!On(hit, T::TopUsers)) return true;
    uint32_t flags = 0;
    SummaryTable* users = &hit.block->tables[T::TopUsers];
    // The client's user row is named by its host, as its visitor row is.
    uint32_t found = 0;
    if (hit.client && !hit.newRow &&
        !SummaryTable_FindAtPlace(kTableModeRows, &flags, hit.context, users, static_cast<size_t>(hit.client->user),
                                  HostName(hit), nullptr, hit.record->tTime, 0, 0, hit.context->maxTopCount, &found))
        return false;
    if (!found) {
        found = SummaryTable_FindOrAddKey(kTableModeRows, &flags, hit.context, users, HostKey(hit), nullptr,
                                          hit.record->tTime, 0, 0, hit.context->maxTopCount);
        if (!found) return false;
    }
    if (hit.client) hit.client->user = static_cast<int32_t>(found - 1);
    (*hit.tables)[T::TopUsers].untouched = 0;
    if (hit.media) {
        NameTableItem* row = SummaryTable_Row(users, found - 1);
        if (!row) return false;
        // The user's first media record counts its visit, also when a web
        // page of the user made the row.
        bool first = (flags & kLookupNewRow) || row->hits == 0;
        NameTableItem_CountSlotHit(row, hit.slot);
        if (first) NameTableItem_CountSlotVisit(row, hit.slot);
    }
    return true;
}

// The page, the visitor's texts, the entry page.
bool KeepVisitorTexts(Hit& hit) {
    ZanRecord& r = *hit.record;
    NameTableItem* v = hit.visitor;
    if (!v) return true;
    if (!hit.media && hit.isPage) {
        if (!NameTableItem_SetText(v, kVisitLastNonMediaPage, hit.page)) return false;
        if (!NameTableItem_SetText(v, kVisitAgent, Text(r.lpszAgent))) return false;
    }
    if (!hit.media && r.lpszReferrer && *r.lpszReferrer && std::strcmp(r.lpszReferrer, "-") != 0)
        if (!NameTableItem_SetText(v, kVisitReferrer, r.lpszReferrer)) return false;
    if (v->visitCounted && (hit.media || hit.isPage)) {
        if (!NameTableItem_SetText(v, kVisitLastPage, hit.page)) return false;
        v->lastPageTime = r.tTime;
    }
    if (hit.media && v->texts[kVisitLastNonMediaPage] && *v->texts[kVisitLastNonMediaPage]) {
        // A site has few pages that lead to its streams: the row is tried at
        // the places its table counted in lately before its name is hashed.
        NameTableItem* row = Row(hit, T::TopPagesWithStreams, v->texts[kVisitLastNonMediaPage]);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
    }
    if (hit.newRow || !v->texts[kVisitEntryPage])
        if (!NameTableItem_SetText(v, kVisitEntryPage, hit.page)) return false;
    if (hit.newVisit && v->texts[kVisitEntryPage]) {
        NameTableItem* row = KeyedRow(hit, T::TopEntry, v->texts[kVisitEntryPage]);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
        NameTableItem_CountSlotVisit(row, hit.slot);
    }
    if (hit.newVisit && SearchTablesOn(hit)) {
        const char* referrer = v->texts[kVisitReferrer];
        if (!AnalyzeSearchKeywords(hit.run, hit.context, referrer, hit.slot, true)) return false;
        if (!AnalyzeSearchPhrase(hit.run, hit.context, referrer, hit.slot, true)) return false;
    }
    return true;
}

// --- Agents and players -----------------------------------------------------

// The rows an agent text counts in: the spider's name when it is one, the
// browser, and the version row of Explorer or Netscape.
struct AgentRows {
    std::string logged, other;  // what they were made from (the agent before its cut)
    bool spider = false;
    std::string spiderName, browser, version;
    uint32_t versionTable = 0;  // 0: no version row
    // Where the rows were last found.
    int32_t spiderPlace = -1, browserPlace = -1, versionPlace = -1;
};

void ClassifyAgentText(std::string_view agent, AgentRows& rows) {
    char upperBuffer[kAgentNameSize];
    std::string_view upper = UpperCopy(agent, upperBuffer, sizeof upperBuffer);
    char name[kAgentNameSize];
    rows.spider = IsSpiderUpper(upper);
    rows.spiderName.clear();
    if (rows.spider) {
        std::string_view spider = agent.substr(0, std::min(agent.size(), kAgentNameSize - 1));
        if (!qv::text::StartsWithNoCase(spider, "Mozilla")) spider = spider.substr(0, spider.find('/'));
        CopyCut(name, sizeof name, spider);
        rows.spiderName = name;
    }
    size_t length = 0;
    const char* browser = NameOfAgentText(agent, false, rows.other.c_str(), &length);
    CopyCut(name, sizeof name, std::string_view(browser, length));
    rows.browser = name;
    rows.version.clear();
    rows.versionTable = 0;
    if (rows.browser == "Microsoft Internet Explorer") {
        char version[32] = "Explorer ";
        size_t at = std::strlen(version);
        if (agent.find("Microsoft Internet Explorer/4") != std::string_view::npos) {
            std::memcpy(version + at, "4.", 2);
        } else if (size_t msie = agent.find("MSIE "); msie != std::string_view::npos) {
            std::string_view two = agent.substr(msie + 5, 2);
            std::memcpy(version + at, two.data(), two.size());
            at -= 2 - two.size();
        } else {
            std::memcpy(version + at, "1.", 2);
        }
        version[at + 2] = 'x';
        version[at + 3] = '\0';
        rows.version = version;
        rows.versionTable = T::TopExplorer;
    } else if (rows.browser == "Netscape") {
        char version[kAgentNameSize + 16];
        std::string_view after;
        if (size_t slash = agent.find('/'); slash != std::string_view::npos) {
            after = agent.substr(slash + 1);
            size_t dot = after.find('.');
            after = after.substr(0, dot == std::string_view::npos ? after.size() : dot + 1);
        }
        after = after.substr(0, std::min(after.size(), kAgentNameSize - 1));
        std::snprintf(version, sizeof version, "%s %.*sx", name, static_cast<int>(after.size()), after.data());
        rows.version = version;
        rows.versionTable = T::TopNetscape;
    }
}

// The rows of the last few agent texts, kept in the engine: a visitor's
// records repeat their agent, and a site sees few agents at a time.
struct AgentRowsMemo {
    static constexpr size_t kSize = 4;
    AgentRows entries[kSize];
    size_t next = 0;
};

// The rows of an agent text as logged; the text is cut at a double blank
// only when its rows are made.
AgentRows& RowsOfAgent(std::string_view logged, std::string_view other) {
    AgentRowsMemo& memo = TheEngine().State<AgentRowsMemo>();
    for (AgentRows& rows : memo.entries)
        if (rows.logged == logged && rows.other == other && !rows.browser.empty()) return rows;
    AgentRows& rows = memo.entries[memo.next];
    memo.next = (memo.next + 1) % AgentRowsMemo::kSize;
    rows.logged.assign(logged);
    rows.other = other;
    ClassifyAgentText(CutAtDoubleBlank(logged), rows);
    rows.spiderPlace = rows.browserPlace = rows.versionPlace = -1;
    return rows;
}

bool ClassifyAgent(Hit& hit) {
    if (!(On(hit, T::TopBrowsers) || On(hit, T::TopPlatforms) || On(hit, T::TopSpiders) || On(hit, T::TopNetscape) ||
          On(hit, T::TopExplorer)))
        return true;
    const char* agentText = hit.visitor ? hit.visitor->texts[kVisitAgent] : nullptr;
    if (!agentText || !*agentText) return true;
    AgentRows& rows = RowsOfAgent(agentText, OtherName(hit.context));
    if (rows.spider &&
        !CountHitAndVisitIn(hit, T::TopSpiders, rows.spiderName, hit.newVisit, &rows.spiderPlace))
        return false;
    if (!CountHitAndVisitIn(hit, T::TopBrowsers, rows.browser, hit.newVisit, &rows.browserPlace))
        return false;
    if (rows.versionTable &&
        !CountHitAndVisitIn(hit, rows.versionTable, rows.version, hit.newVisit, &rows.versionPlace))
        return false;
    return true;
}

// "v." and the version cut before its last '.'.
void VersionRow(const char* version, char* out, size_t size) {
    std::string_view text = Text(version);
    size_t dot = text.rfind('.');
    if (dot != std::string_view::npos) text = text.substr(0, dot);
    std::snprintf(out, size, "v.%.*s", static_cast<int>(std::min<size_t>(text.size(), size)), text.data());
}

// The player row of a player program's text, the version row of its
// version text and the platform row of a client's system text, kept for
// the sets met, with the places their rows were last found at. A site's
// clients are a handful of players on a handful of systems: the memo holds
// them all, each where the print of its texts puts it (a set that lands on
// another's entry takes it over).
struct PlayerRows {
    std::string exe, os, exeVersion, other;  // what they were made from (the program text before its cut)
    std::string player, platform, version;
    // Which version table the player's version goes to, named once when
    // the rows are made.
    enum class VersionTable { None, NetShow, RealNetwork } versionTable = VersionTable::None;
    bool made = false;
    int32_t playerPlace = -1, platformPlace = -1, versionPlace = -1;
};

// The last (up to) eight bytes of text as a number.
uint64_t TailBytes(std::string_view text) {
    uint64_t bytes = 0;
    // Most texts have eight bytes or more: a copy of a fixed size is one
    // load, where one of a size known only here is a call.
    if (text.size() >= 8)
        std::memcpy(&bytes, text.data() + text.size() - 8, 8);
    else if (!text.empty())
        std::memcpy(&bytes, text.data(), text.size());
    return bytes;
}

// A print of a player set's texts (their lengths and last bytes): it
// places the set in the memo, whose one entry there is then compared.
uint64_t SourcePrint(std::string_view exe, std::string_view os, std::string_view exeVersion) {
    uint64_t lengths = exe.size() | (os.size() << 20) | (static_cast<uint64_t>(exeVersion.size()) << 40);
    uint64_t print = lengths ^ (TailBytes(exe) * 0x9E3779B97F4A7C15u) ^ std::rotl(TailBytes(os), 21) ^
                     std::rotl(TailBytes(exeVersion), 42);
    return print ^ (print >> 29) ^ (print >> 47);
}

struct PlayerRowsMemo {
    static constexpr size_t kSize = 64;
    PlayerRows entries[kSize];
};

bool SameRowsSource(const PlayerRows& rows, std::string_view exe, std::string_view os, std::string_view exeVersion,
                    std::string_view other) {
    return rows.made && rows.exe == exe && rows.os == os && rows.exeVersion == exeVersion && rows.other == other;
}

PlayerRows& RowsOfPlayer(std::string_view exe, std::string_view os, const char* exeVersion, std::string_view other) {
    PlayerRowsMemo& memo = TheEngine().State<PlayerRowsMemo>();
    std::string_view version = Text(exeVersion);
    PlayerRows& rows = memo.entries[SourcePrint(exe, os, version) % PlayerRowsMemo::kSize];
    if (SameRowsSource(rows, exe, os, version, other)) return rows;
    rows.exe.assign(exe);
    rows.os.assign(os);
    rows.exeVersion.assign(version);
    rows.other = other;
    size_t length = 0;
    const char* named = NameOfAgentText(CutAtDoubleBlank(exe), true, rows.other.c_str(), &length);
    char text[kAgentNameSize];
    CopyCut(text, sizeof text, std::string_view(named, length));
    rows.player = text;
    char upperBuffer[kAgentNameSize];
    const char* platform = PlatformOfUpper(UpperCopy(os, upperBuffer, sizeof upperBuffer));
    if (platform)
        rows.platform = platform;
    else
        rows.platform = other;
    VersionRow(exeVersion, text, sizeof text);
    rows.version = text;
    rows.versionTable = rows.player == "Microsoft Media Player" ? PlayerRows::VersionTable::NetShow
                        : rows.player == "Real Network Player"  ? PlayerRows::VersionTable::RealNetwork
                                                                : PlayerRows::VersionTable::None;
    rows.playerPlace = rows.platformPlace = rows.versionPlace = -1;
    rows.made = true;
    return rows;
}

bool CountPlayers(Hit& hit) {
    const ZanRecord& r = *hit.record;
    if (!(On(hit, T::TopPlayers) || On(hit, T::TopNetShow) || On(hit, T::TopRealNetwork) || On(hit, T::TopPlatforms)))
        return true;
    if (!r.lpszHostExe || !*r.lpszHostExe) return true;
    // A client keeps its player: the memo entry its last record used is
    // compared with the texts first, without measuring them.
    PlayerRowsMemo& memo = TheEngine().State<PlayerRowsMemo>();
    const std::string_view other = OtherName(hit.context);
    PlayerRows* kept = hit.client && hit.client->player >= 0 ? &memo.entries[hit.client->player] : nullptr;
    if (!(kept && kept->made && std::strcmp(kept->exe.c_str(), r.lpszHostExe) == 0 &&
          std::strcmp(kept->os.c_str(), Text(r.lpszClientOS)) == 0 &&
          std::strcmp(kept->exeVersion.c_str(), Text(r.lpszHostExeVersion)) == 0 && kept->other == other)) {
        kept = &RowsOfPlayer(r.lpszHostExe, Text(r.lpszClientOS), r.lpszHostExeVersion, other);
        if (hit.client) hit.client->player = static_cast<int32_t>(kept - memo.entries);
    }
    PlayerRows& rows = *kept;
    const std::string& player = rows.player;
    if (On(hit, T::TopPlayers) &&
        !CountHitAndVisitIn(hit, T::TopPlayers, player, hit.newVisit, &rows.playerPlace))
        return false;
    if (rows.versionTable == PlayerRows::VersionTable::NetShow && On(hit, T::TopNetShow)) {
        if (!CountHitAndVisitIn(hit, T::TopNetShow, rows.version, hit.newVisit, &rows.versionPlace))
            return false;
    } else if (rows.versionTable == PlayerRows::VersionTable::RealNetwork && On(hit, T::TopRealNetwork)) {
        if (!CountHitAndVisitIn(hit, T::TopRealNetwork, rows.version, hit.newVisit, &rows.versionPlace))
            return false;
    }
    if (On(hit, T::TopPlatforms) &&
        !CountHitAndVisitIn(hit, T::TopPlatforms, rows.platform, hit.newVisit, &rows.platformPlace))
        return false;
    return true;
}

// --- Pages, files and folders -----------------------------------------------

// The time on the visitor's previous page goes to the visitor and to that
// page's row; this row becomes the previous page.
void TimePreviousPage(Hit& hit, int32_t row) {
    NameTableItem* v = hit.visitor;
    if (!v) return;
    uint32_t now = hit.record->tTime;
    if (uint32_t previous = hit.previousPageTime) {
        uint32_t seconds = std::max(now, previous) - previous;
        v->viewSeconds += seconds;
        ++v->viewCount;
        if (NameTableItem* previous = SummaryTable_Row(&hit.block->tables[T::TopDocuments], v->lastPageRow)) {
            previous->viewSeconds += seconds;
            ++previous->viewCount;
        }
    }
    v->lastPageIsForm = 0;
    v->lastPageRow = row;
    v->lastPageTime = now;
}

// The visit's path (key list 11): (row, kind 0) appended, at most six
// entries, the last never repeated.
bool AppendToPath(NameTableItem* visitor, int32_t row) {
    if (!NameTableItem_EnsureSubKeyLists(visitor)) return false;
    SubKeyList& path = visitor->keyLists()[kKeysPathSteps];
    if (path.capacity < kPathCapacity) {
        auto* grown = static_cast<int32_t*>(std::realloc(path.keys, kPathCapacity * sizeof(int32_t)));
        if (!grown) return false;
        path.keys = grown;
        path.capacity = kPathCapacity;
    }
    AppendKindValue(&path.count, reinterpret_cast<uint32_t*>(path.keys), static_cast<uint32_t>(row), 0);
    return true;
}

bool CountDocument(Hit& hit) {
    if (!(On(hit, T::TopDocuments) || On(hit, T::TopEntry) || On(hit, T::TopExit) || On(hit, T::TopPaths) ||
          On(hit, T::TopSinglePage) || On(hit, T::TopBottom)))
        return true;
    SummaryTable* t = &hit.block->tables[T::TopDocuments];
    uint32_t found = FindOrAddKeyed(hit, T::TopDocuments, UrlKey(hit));
    if (!found) return false;
    NameTableItem* row = SummaryTable_Row(t, found - 1);
    int32_t number = static_cast<int32_t>(found - 1);
    ++hit.block->pageViews;
    NameTableItem_CountSlotHit(row, hit.slot);
    if (hit.visitor) {
        if (On(hit, T::TopPaths) && !AppendToPath(hit.visitor, number)) return false;
        TimePreviousPage(hit, number);
        if (NameTableItem_AddUniqueKey(hit.visitor, kKeysDocuments, number)) NameTableItem_CountSlotVisit(row, hit.slot);
    }
    return true;
}

bool CountFile(Hit& hit, uint32_t table, uint32_t keyList) {
    if (!On(hit, table)) return true;
    SummaryTable* t = &hit.block->tables[table];
    uint32_t found = FindOrAddKeyed(hit, table, UrlKey(hit));
    if (!found) return false;
    NameTableItem* row = SummaryTable_Row(t, found - 1);
    NameTableItem_CountSlotHit(row, hit.slot);
    if (hit.visitor && NameTableItem_AddUniqueKey(hit.visitor, keyList, static_cast<int32_t>(found - 1)))
        NameTableItem_CountSlotVisit(row, hit.slot);
    return true;
}

// The extension after the last '.' of the last path part of text (its
// query cut), or empty.
std::string_view ExtensionOf(std::string_view text) {
    text = text.substr(0, text.find('?'));
    // One walk back from the end to the last part's start: the last '.'
    // met before a separator starts the extension (find_last_of would call
    // a search of its set for every character).
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '.') return text.substr(i + 1);
        if (text[i] == '/' || text[i] == '\\') break;
    }
    return {};
}

bool CountExtension(Hit& hit) {
    if (hit.record->dwStatus == 304) return true;
    std::string_view extension;
    if (const char* ext = hit.url.extension()) {
        // The built URL runs to its length: its extension is measured by it.
        extension = std::string_view(ext, hit.url.length - static_cast<size_t>(hit.url.extensionPosition));
        extension = extension.substr(0, extension.find('?'));
    }
    if (extension.empty()) extension = ExtensionOf(Text(hit.record->lpszURL));
    if (extension.empty() && hit.context->defaultPages && hit.context->defaultPages->Text)
        extension = ExtensionOf(hit.context->defaultPages->Text);
    char name[64];
    name[0] = '\0';
    if (!extension.empty()) CopyCut(name, sizeof name, extension);
    NameTableItem* row = KeyedRow(hit, T::TopExtensions, KeyOf(std::string_view(name, std::min(extension.size(), sizeof name - 1))));
    if (!row) return false;
    NameTableItem_CountSlotHit(row, hit.slot);
    row->bytes += static_cast<double>(hit.record->dwBytes);
    return true;
}

// Where the first '/' or '\\' at or after from stands in text; its size when
// none does.
size_t SeparatorAt(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == '/' || text[i] == '\\') return i;
    return text.size();
}

bool CountDirectory(Hit& hit) {
    if (!On(hit, T::TopDirectory) || qv::text::StartsWithNoCase(Text(hit.record->lpszURL), "http://")) return true;
    // The full URL up to its first path segment below the home page prefix
    // (or the host); a root URL gives its separator.
    std::string_view url(hit.url.text, hit.url.length);
    size_t start = hit.url.pathPosition;
    const std::string& home = hit.context->homePagePath;
    if (!home.empty() && url.size() >= home.size() && strncasecmp(url.data(), home.data(), home.size()) == 0)
        start = std::max(start, home.size() - (home.back() == '/' ? 1 : 0));
    size_t first = SeparatorAt(url, start);
    size_t end = first == url.size() ? url.size() : SeparatorAt(url, first + 1);
    end = end == url.size() ? url.size() : end + 1;
    // The folder is the URL's beginning (the URL fits a name's room).
    static_assert(sizeof hit.url.text == kHitURLLimit + 1);
    SummaryTable* t = &hit.block->tables[T::TopDirectory];
    uint32_t found = FindOrAddByUrl(hit, T::TopDirectory, url.substr(0, end));
    if (!found) return false;
    NameTableItem* row = SummaryTable_Row(t, found - 1);
    NameTableItem_CountSlotHit(row, hit.slot);
    if (hit.visitor && NameTableItem_AddUniqueKey(hit.visitor, kKeysDirectories, static_cast<int32_t>(found - 1)))
        NameTableItem_CountSlotVisit(row, hit.slot);
    if (hit.record->dwStatus != 304) {
        ++row->transfers;
        row->bytes += static_cast<double>(hit.record->dwBytes);
    }
    return true;
}

// --- Referrers, users, geography --------------------------------------------

bool CountReferrers(Hit& hit) {
    bool referrerLog = hit.record->wLogFormat == LOGFMT_REFERER;
    if (!hit.newVisit && !referrerLog) return true;
    const char* text = hit.visitor ? hit.visitor->texts[kVisitReferrer] : nullptr;
    if (referrerLog && hit.record->lpszReferrer) text = hit.record->lpszReferrer;
    std::string_view referrer = Text(text);
    char name[kHitURLLimit + 1];
    if (On(hit, T::TopReferers)) {
        if (referrer.empty()) {
            CopyCut(name, sizeof name, GenericText(hit.context, kGenericNoReferrer, "No Referrer"));
        } else {
            std::string_view kept = referrer;
            if (size_t q = kept.find('?'); q != std::string_view::npos)
                kept = kept.substr(0, std::min(kept.size(), q + 1 + kReferrerQueryKept));
            CopyCut(name, sizeof name, kept);
        }
        if (!CountHitAndVisitIn(hit, T::TopReferers, name, true)) return false;
    }
    if (On(hit, T::TopReferingSites)) {
        if (referrer.empty()) {
            CopyCut(name, sizeof name, GenericText(hit.context, kGenericNoReferrer, "No Referrer"));
        } else if (qv::text::StartsWithNoCase(referrer, "file:///")) {
            CopyCut(name, sizeof name, referrer);
        } else {
            CopyCut(name, sizeof name, referrer);
            size_t from = 0;
            for (const char* scheme : {"http://", "https://", "ftp://"})
                if (qv::text::StartsWithNoCase(referrer, scheme)) from = std::strlen(scheme);
            if (char* end = std::strpbrk(name + std::min(from, std::strlen(name)), "/\\:")) {
                end[0] = '/';
                end[1] = '\0';
            }
        }
        if (!CountHitAndVisitIn(hit, T::TopReferingSites, name, true)) return false;
    }
    return true;
}

bool CountAuthUser(Hit& hit) {
    const char* user = hit.record->lpszUser;
    if (!On(hit, T::TopAuthUsers) || !user || !*user || std::strcmp(user, "-") == 0) return true;
    NameTableItem* row = Row(hit, T::TopAuthUsers, user);
    if (!row) return false;
    NameTableItem_CountSlotHit(row, hit.slot);
    uint32_t now = hit.record->tTime;
    if (row->lastUse == 0 || now > row->lastUse + hit.context->sessionTimeout) NameTableItem_CountSlotVisit(row, hit.slot);
    row->lastUse = now;
    return true;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The org type and country code of the record's domain, made the first
// time a domain is met (and again when another domain took its place).
const AnalysisContext::DomainFacts& DomainFactsOf(Hit& hit) {
    if (hit.domainFacts) return *hit.domainFacts;
    static_assert(sizeof AnalysisContext::DomainFacts::domain == REC_DOMAIN_SIZE);
    const AnalysisContext& c = *hit.context;
    std::string_view domain(hit.record->szDomain, strnlen(hit.record->szDomain, REC_DOMAIN_SIZE - 1));
    AnalysisContext::DomainFacts& facts =
        hit.context->domainFacts[NamePrint(TableNameKey{domain.data(), static_cast<uint32_t>(domain.size()), 0}) %
                                 AnalysisContext::kDomainFactsCount];
    hit.domainFacts = &facts;
    if (facts.made && facts.length == domain.size() && std::memcmp(facts.domain, domain.data(), domain.size()) == 0)
        return facts;
    facts.made = true;
    facts.length = static_cast<uint8_t>(domain.size());
    std::memcpy(facts.domain, domain.data(), domain.size());
    facts.orgType = -1;
    facts.code[0] = '\0';
    if (AllDigits(domain)) return facts;
    // The org type: the ending after the last '.' that leaves more than two
    // characters.
    std::string_view suffix;
    for (size_t i = domain.size(); i-- > 0;)
        if (domain[i] == '.' && domain.size() - i - 1 > 2) {
            suffix = domain.substr(i + 1);
            break;
        }
    if (!suffix.empty())
        for (size_t i = 0; i < c.orgTypes.size(); ++i) {
            const OrgType& type = c.orgTypes[i];
            if (type.suffix.size() == suffix.size() &&
                strncasecmp(type.suffix.data(), suffix.data(), suffix.size()) == 0) {
                facts.orgType = static_cast<int32_t>(i);
                break;
            }
        }
    // The country: a generic label is the US, a label of two letters or
    // fewer names its country.
    size_t dot = domain.rfind('.');
    std::string_view label = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    bool generic = std::any_of(c.usDomains.begin(), c.usDomains.end(), [&](const std::string& d) {
        return d.size() == label.size() && strncasecmp(d.data(), label.data(), label.size()) == 0;
    });
    if (generic)
        CopyCut(facts.code, sizeof facts.code, "US");
    else if (!label.empty() && label.size() <= 2)
        CopyCut(facts.code, sizeof facts.code, label);
    for (char* p = facts.code; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return facts;
}

bool CountSuffix(Hit& hit) {
    if (!On(hit, T::TopSuffixes)) return true;
    const int32_t found = DomainFactsOf(hit).orgType;
    if (found < 0) return true;
    const AnalysisContext& c = *hit.context;
    const OrgType& type = c.orgTypes[static_cast<size_t>(found)];
    const std::string& label = c.reportStrings && type.labelPosition < kSuffixCount
                                   ? c.reportStrings->suffixes[type.labelPosition]
                                   : type.suffix;
    return CountHitAndVisitIn(hit, T::TopSuffixes, label, hit.newVisit);
}

bool CountCountry(Hit& hit) {
    const AnalysisContext& c = *hit.context;
    char code[8] = "";
    if (hit.companyFound && hit.company.szCountry[0]) {
        CopyCut(code, sizeof code, hit.company.szCountry);
        for (char* p = code; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    } else {
        std::memcpy(code, DomainFactsOf(hit).code, sizeof code);
    }
    bool known = code[0] != '\0';
    bool everyHome = c.homeCountry == "*";
    bool domestic = known && (everyHome || strcasecmp(code, c.homeCountry.c_str()) == 0);
    // The origin totals are shown as shares of the sessions: each session
    // counts once, with its first hit's origin.
    if (hit.newVisit && hit.slot < 32) {
        if (!known)
            ++hit.block->unknownCountryHitsBySlot[hit.slot];
        else if (domestic)
            ++hit.block->domesticHitsBySlot[hit.slot];
        else
            ++hit.block->foreignHitsBySlot[hit.slot];
    }
    if (known && On(hit, T::TopCountries)) {
        NameTableItem* row = Row(hit, T::TopCountries, code);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
        if (hit.newVisit) NameTableItem_CountSlotVisit(row, hit.slot);
        const ServerList* servers = hit.run && hit.run->profile ? &hit.run->profile->Servers : nullptr;
        if (servers && !NameTableItem_CountServerHit(row, hit.record->wServer, servers)) return false;
    }
    if (On(hit, T::TopVisitors)) {
        const char* name = !known      ? LegendText(&c, kLegendUnknown, "Unknown")
                           : !domestic ? LegendText(&c, kLegendInternational, "International")
                                       : code;
        if (!CountHitAndVisitIn(hit, T::TopVisitors, name, hit.newVisit)) return false;
    }
    if (!known || !hit.companyFound) return true;
    const CompanyRecord& company = hit.company;
    if (On(hit, T::TopStates) && company.szState[0] && (std::strcmp(code, "US") == 0 || std::strcmp(code, "CA") == 0))
        if (!CountHitAndVisitIn(hit, T::TopStates, company.szState, hit.newVisit)) return false;
    if (On(hit, T::TopCities) && domestic && company.szCity[0] && std::strcmp(company.szCity, "N/A") != 0) {
        const std::vector<CodedName>* states = c.reportStrings ? &c.reportStrings->states : nullptr;
        const std::vector<CodedName>* countries = c.reportStrings ? &c.reportStrings->countries : nullptr;
        std::string_view country = CodedNameOf(countries, company.szCountry);
        char city[sizeof company.szCity + 256];
        if (company.szState[0]) {
            std::string_view state = CodedNameOf(states, company.szState);
            std::snprintf(city, sizeof city, "%s, %.*s, %.*s", company.szCity, static_cast<int>(state.size()),
                          state.data(), static_cast<int>(country.size()), country.data());
        } else {
            std::snprintf(city, sizeof city, "%s, %.*s", company.szCity, static_cast<int>(country.size()),
                          country.data());
        }
        if (!CountHitAndVisitIn(hit, T::TopCities, city, hit.newVisit)) return false;
    }
    return true;
}

bool CountCompany(Hit& hit) {
    if (!(On(hit, T::TopCompanies) || On(hit, T::TopStates) || On(hit, T::TopCities))) return true;
    // The domain; an unresolved one gives the host (or the unknown-host
    // text when the record has none).
    const ZanRecord& r = *hit.record;
    const std::string& unresolved = TheEngine().DefaultDomain();
    const char* name = r.szDomain;
    if (!r.szDomain[0] || (!unresolved.empty() && strcasecmp(r.szDomain, unresolved.c_str()) == 0))
        name = r.szHost[0] ? r.szHost : TheEngine().DefaultCountry().c_str();
    SummaryTable* t = &hit.block->tables[T::TopCompanies];
    const bool byHost = name == r.szHost;
    // Measured only: hashed when it is looked up.
    TableNameKey key = byHost ? HostName(hit) : TableNameKey{name, static_cast<uint32_t>(std::strlen(name)), 0};
    const uint32_t time = hit.record->tTime;
    // A client's records name one company: its last record's row is tried
    // first.
    uint32_t found = 0;
    if (hit.client && !hit.newRow &&
        !SummaryTable_FindAtPlace(kTableModeRows, nullptr, hit.context, t, static_cast<size_t>(hit.client->company),
                                  key, nullptr, time, hit.context->sessionTimeout, 0, hit.context->maxTopCount,
                                  &found))
        return false;
    if (!found) {
        key = byHost ? HostKey(hit) : TableNameKey{key.text, key.length, TableNameHash(key.text, key.length)};
        found = SummaryTable_FindOrAddKey(kTableModeRows, nullptr, hit.context, t, key, nullptr, time,
                                          hit.context->sessionTimeout, 0, hit.context->maxTopCount);
        if (!found) return false;
    }
    if (hit.client) hit.client->company = static_cast<int32_t>(found - 1);
    (*hit.tables)[T::TopCompanies].untouched = 0;
    NameTableItem* row = SummaryTable_Row(t, found - 1);
    if (!row) return false;
    NameTableItem_CountSlotHit(row, hit.slot);
    if (hit.newVisit) NameTableItem_CountSlotVisit(row, hit.slot);
    return true;
}

// --- Time of day and the media figures ---------------------------------------

const char* const kHourRows[24] = {
    "00:00-00:59", "01:00-01:59", "02:00-02:59", "03:00-03:59", "04:00-04:59", "05:00-05:59",
    "06:00-06:59", "07:00-07:59", "08:00-08:59", "09:00-09:59", "10:00-10:59", "11:00-11:59",
    "12:00-12:59", "13:00-13:59", "14:00-14:59", "15:00-15:59", "16:00-16:59", "17:00-17:59",
    "18:00-18:59", "19:00-19:59", "20:00-20:59", "21:00-21:59", "22:00-22:59", "23:00-23:59",
};
// Every hour row has the same length.
constexpr size_t kHourRowLength = 11;

void AddPackets(RowMediaFigures& figures, const ZanRecord& r) {
    figures.packetsReceived += r.dwPacketsReceived;
    figures.packetsSent += r.dwPacketsSent;
    figures.packetsResent += r.dwPacketsResent;
}

[[gnu::always_inline]] inline bool CountTimeRow(Hit& hit, uint32_t table, std::string_view name, int32_t place) {
    const ZanRecord& r = *hit.record;
    NameTableItem* row = Row(hit, table, name, &place);
    if (!row) return false;
    NameTableItem_CountSlotHit(row, hit.slot);
    if (hit.newVisit) NameTableItem_CountSlotVisit(row, hit.slot);
    RowMediaFigures* figures = NameTableItem_MakeFigures(row);
    if (!figures) return false;
    AddPackets(*figures, r);
    figures->bytes64 += r.dwBytes;
    if (r.dwStreamFlags & kFlagQuality) {
        figures->qualitySum += r.dwQuality;
        ++figures->qualityCount;
    }
    return true;
}

constexpr std::string_view kDefaultDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The name of a weekday's row: the report's short name, else the default.
std::string_view DayRow(const AnalysisContext& c, int weekday) {
    if (c.reportStrings && !c.reportStrings->shortWeekdays[weekday].empty())
        return c.reportStrings->shortWeekdays[weekday];
    return kDefaultDays[weekday];
}

bool CountWeekdayAndHour(Hit& hit) {
    const AnalysisContext& c = *hit.context;
    // The record's weekday and hour in UTC, as the web engine reckons them:
    // 1 January 1970 was a Thursday (weekday 4, Sunday being 0).
    uint32_t time = hit.record->tTime;
    int weekday = static_cast<int>((time / 86400 + 4) % 7);
    int hour = static_cast<int>((time / 3600) % 24);
    if (hit.block->tables[T::TopWeekdays].items.empty()) {
        const char* days[7];
        for (int i = 0; i < 7; ++i) days[i] = DayRow(c, i).data();
        if (!FixedRows(hit, T::TopWeekdays, days, 7)) return false;
    }
    // A table's fixed rows stand in their order.
    if (!CountTimeRow(hit, T::TopWeekdays, DayRow(c, weekday), weekday)) return false;
    const std::string_view hourRow(kHourRows[hour], kHourRowLength);
    if (!FixedRows(hit, T::TopHours, kHourRows, 24)) return false;
    if (!CountTimeRow(hit, T::TopHours, hourRow, hour)) return false;
    if (On(hit, T::TopWaitHours)) {
        if (!FixedRows(hit, T::TopWaitHours, kHourRows, 24)) return false;
        int32_t place = hour;
        NameTableItem* row = Row(hit, T::TopWaitHours, hourRow, &place);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
        RowMediaFigures* figures = NameTableItem_MakeFigures(row);
        if (!figures) return false;
        figures->bufferTime += hit.record->dwBufferTime;
    }
    if (On(hit, T::TopWaitStream)) {
        uint32_t found = FindOrAddKeyed(hit, T::TopWaitStream, UrlKey(hit));
        if (!found) return false;
        NameTableItem* row = SummaryTable_Row(&hit.block->tables[T::TopWaitStream], found - 1);
        NameTableItem_CountSlotHit(row, hit.slot);
        RowMediaFigures* figures = NameTableItem_MakeFigures(row);
        if (!figures) return false;
        figures->bufferTime += hit.record->dwBufferTime;
    }
    return true;
}

// The rows of a fixed class table, measured when compiled.
template <size_t N>
struct MeasuredRows {
    explicit constexpr MeasuredRows(const char* const (&names)[N]) {
        for (size_t i = 0; i < N; ++i) rows[i] = names[i];
    }
    std::string_view rows[N];
};
constexpr MeasuredRows<kViewPercentClassCount> kViewPercentRows(kViewPercentClasses);
constexpr MeasuredRows<kConnectionSpeedClassCount> kSpeedRows(kConnectionSpeedClasses);

bool CountViewPercentAndSpeed(Hit& hit) {
    const ZanRecord& r = *hit.record;
    if (On(hit, T::TopHitsViewPercent) && (r.dwStreamFlags & (kFlagFileLength | kFlagDuration))) {
        if (!FixedRows(hit, T::TopHitsViewPercent, kViewPercentClasses, kViewPercentClassCount)) return false;
        int32_t place = static_cast<int32_t>(ViewPercentClass(r.dwDuration, r.dwFileLength));
        if (!CountHitIn(hit, T::TopHitsViewPercent, kViewPercentRows.rows[place], &place)) return false;
    }
    if (On(hit, T::TopConnectionSpeeds)) {
        if (!FixedRows(hit, T::TopConnectionSpeeds, kConnectionSpeedClasses, kConnectionSpeedClassCount)) return false;
        int speed = ConnectionSpeedClass(r.dwAverageBandwidth);
        int32_t place = speed;
        if (speed >= 0 && !CountHitIn(hit, T::TopConnectionSpeeds, kSpeedRows.rows[speed], &place))
            return false;
    }
    return true;
}

bool CountStream(Hit& hit) {
    const ZanRecord& r = *hit.record;
    uint32_t found = FindOrAddByUrl(hit, T::TopPlayRewindForward, std::string_view(hit.page, hit.pageLength));
    if (!found) return false;
    NameTableItem* row = SummaryTable_Row(&hit.block->tables[T::TopPlayRewindForward], found - 1);
    NameTableItem_CountSlotHit(row, hit.slot);
    RowMediaFigures* figures = NameTableItem_MakeFigures(row);
    if (!figures) return false;
    uint32_t flags = r.dwStreamFlags;
    if (flags & kFlagStat3) figures->stat3Count += r.dwStat3Count;
    AddPackets(*figures, r);
    if ((flags & kFlagFileLength) && r.dwFileLength) figures->clipLength = r.dwFileLength;
    if ((flags & kFlagFileLength) && (flags & kFlagDuration)) {
        bool view = true;
        if (figures->clipLength) {
            uint32_t limit =
                static_cast<uint32_t>(static_cast<uint64_t>(figures->clipLength) * ViewPercentCutoff() / 100u);
            view = limit >= r.dwDuration;
        }
        if (view) {
            ++figures->views;
            figures->viewedSeconds += r.dwDuration;
        }
        hit.block->playedSeconds += r.dwDuration;
        if (r.dwFileLength == 0) hit.block->playedSecondsWithoutLength += r.dwDuration;
    }
    if (flags & kFlagCpu) {
        ++figures->cpuCount;
        figures->cpuSum += r.dwServerCpu;
        figures->cpuMax = std::max(figures->cpuMax, r.dwServerCpu);
    }
    if (flags & kFlagQuality) {
        figures->qualitySum += r.dwQuality;
        ++figures->qualityCount;
    }
    figures->bufferTime += r.dwBufferTime;
    return NameTableItem_AddBufferTime(row, hit.slot, r.dwBufferTime) != 0;
}

// Counts the record's page in the server row's page list (as
// NameTableItem_AddTextCount does): the entry where the page was last found
// is tried first, and only an entry that holds another text sends the page
// to the list's search.
bool CountServerPage(Hit& hit, NameTableItem* row) {
    const TableNameKey page{hit.page, static_cast<uint32_t>(hit.pageLength), 0};
    uint32_t& place = hit.places->serverPages[NamePrint(page) % RowPlaces::kServerPages];
    if (row->subKind == SubEntryKind::TextCounts && place < row->subCount) {
        TextCount& entry = static_cast<TextCount*>(row->subEntries)[place];
        if (std::strcmp(entry.text, hit.page) == 0) {
            ++entry.count;
            return true;
        }
    }
    const uint32_t found = NameTableItem_AddTextCount(row, hit.page, 1);
    if (!found) return false;
    place = found - 1;
    return true;
}

bool CountServerAndClients(Hit& hit) {
    const ZanRecord& r = *hit.record;
    const char* server = r.lpszServerName && *r.lpszServerName && std::strcmp(r.lpszServerName, "-") != 0
                             ? r.lpszServerName
                             : nullptr;
    if (server) {
        NameTableItem* row = Row(hit, T::TopServerPackets, server);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
        if (hit.newVisit) NameTableItem_CountSlotVisit(row, hit.slot);
        RowMediaFigures* figures = NameTableItem_MakeFigures(row);
        if (!figures) return false;
        AddPackets(*figures, r);
        figures->bytes64 += r.dwBytes;
        if (r.dwStreamFlags & kFlagCpu) {
            ++figures->cpuCount;
            figures->cpuSum += r.dwServerCpu;
            figures->cpuMax = std::max(figures->cpuMax, r.dwServerCpu);
        }
        if (!CountServerPage(hit, row)) return false;
    }
    if (On(hit, T::TopTotalClients) && hit.success && (r.dwStreamFlags & kFlagTotalClients)) {
        uint32_t found = FindOrAddKeyed(hit, T::TopTotalClients, UrlKey(hit));
        if (!found) return false;
        NameTableItem* row = SummaryTable_Row(&hit.block->tables[T::TopTotalClients], found - 1);
        NameTableItem_CountSlotHit(row, hit.slot);
        RowMediaFigures* figures = NameTableItem_MakeFigures(row);
        if (!figures) return false;
        figures->maxTotalClients = std::max(figures->maxTotalClients, r.dwTotalClients);
    }
    return true;
}

// The return code row of a status, made once and kept with the place it
// was last found at; a log shows few statuses.
struct ReturnCodeRow {
    uint32_t status = 0;
    bool made = false;
    bool known = false;  // the status has a text of its own
    char name[64] = {};
    size_t length = 0;  // of name
    int32_t place = -1;
};

struct ReturnCodeRows {
    static constexpr size_t kSize = 16;
    ReturnCodeRow entries[kSize];
};

ReturnCodeRow& ReturnCodeRowOf(uint32_t status) {
    ReturnCodeRow& entry = TheEngine().State<ReturnCodeRows>().entries[status % ReturnCodeRows::kSize];
    if (!entry.made || entry.status != status) {
        entry.status = status;
        ReturnCodeClass(status, entry.name, sizeof entry.name);
        entry.length = std::strlen(entry.name);
        entry.known = StreamReturnCodeText(status) != nullptr;
        entry.place = -1;
        entry.made = true;
    }
    return entry;
}

bool CountReturnCodes(Hit& hit) {
    const ZanRecord& r = *hit.record;
    if (On(hit, T::TopReturnCodes)) {
        ReturnCodeRow& code = ReturnCodeRowOf(r.dwStatus);
        NameTableItem* row = Row(hit, T::TopReturnCodes, std::string_view(code.name, code.length), &code.place);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
        RowMediaFigures* figures = NameTableItem_MakeFigures(row);
        if (!figures) return false;
        figures->returnCode = code.known ? r.dwStatus : 0;
    }
    if (On(hit, T::TopStreamReturnCode) && r.dwStatus >= 400) {
        char url[kHitURLLimit + 1];
        CopyCut(url, sizeof url, Text(r.lpszURL));
        NameTableItem* row = KeyedRow(hit, T::TopStreamReturnCode, url);
        if (!row) return false;
        NameTableItem_CountSlotHit(row, hit.slot);
        // The status as "%d" writes it, without a printf for each error.
        char status[16];
        *std::to_chars(status, status + sizeof status - 1, static_cast<int>(r.dwStatus)).ptr = '\0';
        if (!NameTableItem_AddTextCount(row, status, 1)) return false;
    }
    return true;
}

// The media tables of a successful record, in their order.
bool CountMediaTables(Hit& hit) {
    if (!ClassifyAgent(hit)) return false;
    if (hit.isPage && !hit.isUpload && !CountDocument(hit)) return false;
    if (hit.isUpload) {
        if (!CountFile(hit, T::TopUploads, kKeysUploads)) return false;
    } else if (hit.url.extension() && !CountFile(hit, T::TopDownloads, kKeysDownloads)) {
        return false;
    }
    if (!hit.isUpload && !CountExtension(hit)) return false;
    return CountDirectory(hit) && CountReferrers(hit) && CountAuthUser(hit) && CountPlayers(hit) &&
           CountSuffix(hit) && CountCountry(hit) && CountCompany(hit) && CountWeekdayAndHour(hit) &&
           CountViewPercentAndSpeed(hit) && CountStream(hit) && CountServerAndClients(hit);
}

// The log kind of the run. False: the record is ignored.
bool TakesLogKind(AnalysisContext* context, uint16_t format) {
    uint16_t& kind = context->reportKind;
    if (format == LOGFMT_REFERER || format == LOGFMT_AGENT) {
        if (kind != kReportKindDefault && kind != format) return false;
        if (kind != format) {
            kind = format;
            if (format == LOGFMT_REFERER)
                EnableReferrerLogTables();
            else
                EnableAgentLogTables();
        }
        return true;
    }
    kind = format;
    return true;
}

}  // namespace

uint32_t ViewPercentCutoff() {
    ViewPercentCutoffState& state = TheEngine().State<ViewPercentCutoffState>();
    if (!state.read) {
        state.value = static_cast<uint32_t>(
            GetPrivateProfileInt("Defaults", "ViewPercentCutoff", kDefaultViewPercentCutoff, ModuleIniPath().c_str()));
        state.read = true;
    }
    return state.value;
}

void ResetViewPercentCutoff() { TheEngine().State<ViewPercentCutoffState>() = {}; }

int SetOwnedString(char** slot, const char* text) {
    if (!slot) return 0;
    std::free(*slot);
    *slot = nullptr;
    if (!text) return 1;
    *slot = strdup(text);
    return *slot ? 1 : 0;
}

void EnableReferrerLogTables() {
    for (uint32_t t : {T::TopReferingSites, T::TopReferers}) TheStreamTables()[t].enabled = 1;
}

void EnableAgentLogTables() {
    for (uint32_t t : {T::TopPlayers, T::TopBrowsers, T::TopPlatforms, T::TopSpiders, T::TopNetscape, T::TopExplorer,
                       T::TopNetShow, T::TopRealNetwork, T::TopEntry, T::TopExit})
        TheStreamTables()[t].enabled = 1;
}

void ClassifyHit(ReportRun*, ZanRecord* record) {
    if (record) record->dwHitClass = REC_HIT | REC_PAGE;
}

int AnalyzeRunRecord(ReportRun* run, ZanRecord* record) {
    if (!run || !run->analysis) return 0;
    return AnalyzeRecord(run, run->analysis, record);
}

int AnalyzeRecord(ReportRun* run, AnalysisContext* context, ZanRecord* record) {
    if (!context || !record) return 0;
    if (!context->templateTables.tables || !context->templateTables.visitorTable) return 0;
    Hit hit(run, context, record);
    // 1. Media flag and slot; 2. the log kind.
    hit.media = record->wLogFormat == LOGFMT_W3C_MEDIA || record->wLogFormat == LOGFMT_COMMON_MEDIA;
    hit.success = record->bSuccess == 1;
    hit.slot = StreamSlotOfTime(context, record->tTime);
    if (!TakesLogKind(context, record->wLogFormat)) return 1;
    // 3. The day.
    CloseDaySummary(context, record->tTime);
    // 4. The visitor; 5. the users.
    if (hit.success) {
        int visitor = FindVisitor(hit);
        if (visitor <= 0) return visitor == 0 ? 0 : 1;
        if (!CountUser(hit)) return 0;
    }
    // 6. The intranet names the domain; the company of a media record's
    // domain (each record asks, so every hit of a visitor counts under one
    // country; the context remembers the file's answer for each domain).
    // Most runs have no intranet list: their records skip the call.
    if (!context->intranetEntries.empty())
        IntranetEntries_Match(context->intranetEntries, record->szHost, record->szDomain, sizeof record->szDomain,
                              nullptr);
    if (hit.success && hit.media && OriginTablesOn(hit))
        hit.companyFound = CompanyDB_Lookup(context, context->companyFileSize, record->szDomain, &hit.company) != 0;
    // 7. Totals; 8. other methods end here.
    if (hit.media) CountTotals(hit);
    if (record->wMethod == REC_METHOD_OTHER) return 1;
    // 9. The full URL and the kinds of request.
    const char* protocol = Text(record->lpszProtocol);
    BuildHitURL(run, context, record, BeginsWithNoCase3(protocol, "FTP"), BeginsWithNoCase3(protocol, "MMS"), &hit.url);
    // A form: posted, or asked for with a query (the URL's build found it).
    bool form = record->wMethod == REC_METHOD_POST || (record->wMethod == REC_METHOD_GET && hit.url.hasQuery);
    hit.isUpload = IsUploadHit(record);
    hit.isPage = IsPageURL(context, hit.url.text, hit.url.extension(), record->wMethod) != 0;
    hit.pageLength = strnlen(Text(record->lpszURL), (form ? kPageLimit + 1 : REC_URL_SIZE) - 1);
    std::memcpy(hit.page, Text(record->lpszURL), hit.pageLength);
    hit.page[hit.pageLength] = '\0';
    // 10. The visitor's texts; 11. web records end here.
    if (hit.success && !KeepVisitorTexts(hit)) return 0;
    // A referrer log holds no media records: its referrers are counted
    // here, or a referrer-log report would stay empty.
    if (!hit.media && hit.success && record->wLogFormat == LOGFMT_REFERER) return CountReferrers(hit) ? 1 : 0;
    if (!hit.media) return 1;
    // 12. The media tables; 13. return codes and stream errors of them all.
    if (hit.success && !CountMediaTables(hit)) return 0;
    return CountReturnCodes(hit) ? 1 : 0;
}

ZAN_NAMESPACE_END
