/*
 * Answers the report tokens that draw on the analysis tables: hour summaries, the bandwidth
 * timeline, ranked sections, user tables with joined columns, stream tables and advertisements.
 * GetTableTokenValue packs the request into a Call and offers it to four groups in a fixed order;
 * the first that knows the name ends the search. Many names are matched by their beginning, so
 * longer names must be tried before shorter ones they start with. Most sections go on to
 * ExpandReportElement with a table, while sort tokens reorder a table for later tokens. Joined
 * columns also share state between calls, in which a Desc token chooses the row.
 */
#include "streamreport/TableTokens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/MonthSlots.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TimeSlots.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/Engine.h"
#include "foundation/ValueFormat.h"
#include "platform/text/Ascii.h"
#include "platform/text/Html.h"
#include "report/Joinwell.h"
#include "streamanalysis/StreamDaySummary.h"
#include "streamanalysis/StreamTableSorting.h"
#include "streamanalysis/StreamTableValues.h"
#include "streamreport/ReportElement.h"
#include "streamreport/TokenValue.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;

// The two answers of the end-of-chapter tokens handled here: the first when the chapter has
// something to show, the second when it has not.
constexpr const char* kKeep = "%%Keep%%";
constexpr const char* kRemoveChapter = "%%RemoveChapter%%";
// Limit for reading bytesBySlot; a context with more slots is clipped to it.
constexpr uint32_t kSlotArraySize = 32;
constexpr uint32_t kSecondsPerDay = 86400;
// Room for a joined text and a row name.
constexpr size_t kJoinedTextSize = 4096;

// The state of one join between the tokens of a report.
struct JoinState {
    // The next table row to try when rows without joined data are left out. It runs on from one
    // Desc token to the next, whatever index the template asks for.
    uint32_t rowCounter = 0;
    // The row the last Desc token looked at; when unjoined rows are left out, the other cells of
    // the line are taken from it.
    uint32_t rememberedRow = 0;
    // What the look-up gave for that row, held for the JoinwellData token; empty when it found
    // nothing.
    std::string data;
};
// Each join has its own state, so walking one user table does not move the row counter of the
// other.
struct TableTokenState {
    JoinState address;
    JoinState authUser;
};
// The state is held by the engine and lasts from token to token until ClearTableTokenState resets
// it.
TableTokenState& State() { return TheEngine().State<TableTokenState>(); }

// One token asked of the family.
struct Call : TokenValueWriter {
    ReportRun* run;
    AnalysisContext* context;
    std::string token;
    void* statusCallback;

    // Bytes in whole kilobytes, a started kilobyte counting as one.
    void Kilobytes(uint64_t bytes) const {
        char text[48];
        // 1024 bytes give 1, 1025 give 2 and 0 gives 0. Dividing before rounding up keeps a very
        // large sum from overflowing, which adding 1023 first could do.
        FormatThousandsU64(text, sizeof text, bytes / 1024 + (bytes % 1024 ? 1 : 0));
        Put(std::string(text) + "KB");
    }
    bool Is(const char* name) const { return qv::text::EqualsNoCase(token, name); }
    // Whether the token is the parts joined (without making the name).
    bool Is(std::initializer_list<std::string_view> parts) const {
        return qv::text::EqualsJoinedNoCase(token, parts);
    }
    bool Begins(const char* prefix) const { return qv::text::StartsWithNoCase(token, prefix); }
    // Whether the token begins with the parts joined.
    bool Begins(std::initializer_list<std::string_view> parts) const {
        return qv::text::StartsWithJoinedNoCase(token, parts);
    }

    // Null when the context has no tables or the number lies beyond them, so the fixed numbers in
    // the section lists are checked here before they index anything.
    SummaryTable* table(uint32_t number) const {
        const TemplateTables& t = context->templateTables;
        return t.tables && number < t.tableCount ? &t.tables[number] : nullptr;
    }
    uint32_t slots() const { return std::min<uint32_t>(context->slotCount, kSlotArraySize); }
    // The bytes of the whole timeline, which the hour percentages are measured against.
    double AllSlotBytes() const {
        double sum = 0;
        for (uint32_t s = 0; s < slots(); ++s) sum += context->templateTables.bytesBySlot[s];
        return sum;
    }
    uint32_t RowIndex() const { return static_cast<uint32_t>(ParseTokenRowIndex(token.c_str())); }

    // The element processor with another token, section and table.
    void ElementAs(const std::string& asked, const char* section, uint32_t tableNumber, uint32_t firstRow = 0) const {
        // The value, its size and the marker flag are those of the original request, so the answer
        // lands in the caller's buffer even when another token is asked in its place.
        ExpandReportElement(run, context, value, size, asked.c_str(), section, table(tableNumber), tableNumber,
                            firstRow, markerFlag, statusCallback);
    }
    void Element(const char* section, uint32_t tableNumber, uint32_t firstRow = 0) const {
        ElementAs(token, section, tableNumber, firstRow);
    }
};

// Builds the name under which an hour's row is looked up: 9 gives "09:00-09:59". Even two
// ten-digit numbers from an odd index fit into the buffer.
std::string HourName(uint32_t hour) {
    char name[32];
    std::snprintf(name, sizeof name, "%02u:00-%02u:59", hour, hour);
    return name;
}

uint64_t HourBytes(const SummaryTable* hours, const std::vector<uint16_t>& list) {
    uint64_t sum = 0;
    for (uint16_t hour : list) sum += SummaryTable_BytesByName(hours, HourName(hour).c_str());
    return sum;
}

// Without report strings the list is empty, and the sums made from it are 0.
std::vector<uint16_t> HourList(const Call& call, bool work) {
    const ReportStrings* strings = call.context->reportStrings.get();
    if (!strings) return {};
    return work ? strings->workHours : strings->afterHours;
}

uint64_t HourHits(const SummaryTable* table, const std::vector<uint16_t>& list) {
    uint64_t sum = 0;
    for (uint16_t hour : list) sum += SummaryTable_HitsByName(table, HourName(hour).c_str());
    return sum;
}

// --- Hour byte and wait summaries -------------------------------------------

bool HourSummaryToken(const Call& call) {
    const SummaryTable* hours = call.table(T::TopHours);
    // Asked ahead of the "TopBytesHours" group below, whose prefix these two names share and which
    // would otherwise take them.
    if (call.Begins("TopBytesHoursSent")) {
        call.Kilobytes(SummaryTable_BytesByName(hours, HourName(call.RowIndex()).c_str()));
        return true;
    }
    if (call.Begins("TopBytesHoursPercent")) {
        // The share is taken of the timeline's bytes, not of the sum of the hour table.
        call.PercentValue(static_cast<double>(SummaryTable_BytesByName(hours, HourName(call.RowIndex()).c_str())),
                          call.AllSlotBytes());
        return true;
    }
    if (call.Begins("TopBytesHours")) {
        // The total is summed over 24 hour names in the same way as the work and after hours, so
        // the three sets can share one loop.
        std::vector<uint16_t> allHours;
        for (uint16_t hour = 0; hour < 24; ++hour) allHours.push_back(hour);
        const std::pair<const char*, std::vector<uint16_t>> sets[] = {
            {"Total", allHours}, {"WorkHours", HourList(call, true)}, {"AfterHours", HourList(call, false)}};
        for (const auto& [name, list] : sets) {
            // The whole name must match here, as in "TopBytesHoursWorkHoursSent"; a name with more
            // behind it goes on to the element processor.
            if (call.Is({"TopBytesHours", name, "Sent"})) {
                call.Kilobytes(HourBytes(hours, list));
                return true;
            }
            if (call.Is({"TopBytesHours", name, "Percent"})) {
                call.PercentValue(static_cast<double>(HourBytes(hours, list)), call.AllSlotBytes());
                return true;
            }
        }
        call.Element("TopBytesHours", T::TopHours);
        return true;
    }
    const SummaryTable* waits = call.table(T::TopWaitHours);
    char text[64];
    // This and the three tests that follow match whole names and must come before the
    // "TopWaitHours" prefix, which covers them too.
    if (call.Is("TopWaitHoursWorkHoursAverage")) {
        std::snprintf(text, sizeof text, "%1.2f", AverageWorkHoursWait(call.context, waits));
        call.Put(text);
        return true;
    }
    if (call.Is("TopWaitHoursWorkHoursHits")) {
        call.Count(HourHits(waits, HourList(call, true)));
        return true;
    }
    if (call.Is("TopWaitHoursAfterHoursAverage")) {
        std::snprintf(text, sizeof text, "%.2f", AverageAfterHoursWait(call.context, waits));
        call.Put(text);
        return true;
    }
    if (call.Is("TopWaitHoursAfterHoursHits")) {
        call.Count(HourHits(waits, HourList(call, false)));
        return true;
    }
    if (call.Begins("TopWaitHours")) {
        call.Element("TopWaitHours", T::TopWaitHours);
        return true;
    }
    // A sort token changes the order of the table and leaves the value empty, so a template has to
    // name it before the rows it is meant for. It is tested before "TopWaitTime", which is its own
    // beginning.
    if (call.Begins("TopWaitTimeSort")) {
        SortTableByKey(call.table(T::TopPlayRewindForward), kStreamSortWait);
        return true;
    }
    if (call.Begins("TopWaitTime")) {
        call.Element("TopWaitTime", T::TopPlayRewindForward);
        return true;
    }
    return false;
}

// --- The bandwidth timeline -------------------------------------------------

// The first and last second of a slot, "start - end", or the start alone
// when both read the same; UTC calendar times as the slots are counted.
std::string SlotRangeLabel(const AnalysisContext* context, uint32_t slot) {
    if (slot >= context->slotCount) return "";
    uint32_t start = context->startTime + slot * context->slotLength;
    // The end is the slot's last second, not the start of the next slot: with a start at midnight
    // and slots of 3600 seconds, slot 2 reads "02:00:00 - 02:59:59". A length of 0 would otherwise
    // put the end before the start.
    uint32_t end = context->slotLength > 0 ? start + context->slotLength - 1 : start;
    // The format follows the slot length: minutes and seconds below a minute, the time of day
    // below a day, and from there on the date.
    const char* format = context->slotLength < 60               ? "%M:%S"
                         : context->slotLength < kSecondsPerDay ? "%H:%M:%S"
                                                                : "%m/%d";
    auto text = [format](uint32_t seconds) {
        time_t t = seconds;
        std::tm parts{};
        gmtime_r(&t, &parts);
        char out[64] = "";
        std::strftime(out, sizeof out, format, &parts);
        return std::string(out);
    };
    std::string first = text(start), last = text(end);
    // A one-day slot that starts at midnight has the same date at both ends and is shown once.
    return first == last ? first : first + " - " + last;
}

// Either condition is enough. Months differ in length, so their names come from GetMonthSlotName
// and not from a multiple of slotLength.
bool SlotsAreMonths(const AnalysisContext* context) {
    return context->calendarSlots == 2 || RealtimeMonthMode() != MonthMode::kNone;
}

bool BandwidthToken(const Call& call) {
    if (call.Begins("TopBandwidthInterval")) {
        uint32_t slot = call.RowIndex();
        std::string label;
        if (SlotsAreMonths(call.context)) {
            // A slot past the count leaves the label empty, as SlotRangeLabel does for the other
            // kind of slots.
            if (slot < call.context->slotCount) GetMonthSlotName(slot, call.context, &label);
        } else {
            label = SlotRangeLabel(call.context, slot);
        }
        label.empty() ? call.Marker("") : call.Put(label);
        return true;
    }
    if (call.Begins("TopBandwidthBandwidth")) {
        uint32_t slot = call.RowIndex();
        // An index past the array reads as 0 bytes; it is checked against the array's size because
        // it comes from the template.
        double bytes = slot < kSlotArraySize ? call.context->templateTables.bytesBySlot[slot] : 0;
        char text[48];
        FormatThousands(text, sizeof text, (bytes + 1023) / 1024);
        call.Put(text);
        return true;
    }
    if (call.Begins("TopBandwidth")) {
        call.Element("TopBandwidth", T::TopBandwidth);
        return true;
    }
    return false;
}

// --- User tables with joined columns ----------------------------------------

struct UserTable {
    const char* section;   // "TopUsers"
    const char* joinName;  // "TopUser" for the JoinwellTitle and JoinwellData tokens
    // The token with which a template ends its use of the join; it releases the look-up.
    const char* closeToken;
    uint32_t tableNumber;
    // The profile's join (read as a member of the packed profile record).
    const JoinwellTable* (*join)(const AnalysisProfile*);
    // Must succeed before fetch is called; JoinedDescription runs it after the connection is made.
    int (*prepare)(const AnalysisProfile*);
    int (*fetch)(const AnalysisProfile*, const char*, char*, size_t);
    // Says which of the two join states belongs to this table.
    JoinState TableTokenState::*state;
};

const JoinwellTable* AuthUserJoin(const AnalysisProfile* profile) { return profile->JoinwellAuthUser; }
const JoinwellTable* AddressJoin(const AnalysisProfile* profile) { return profile->JoinwellIP; }

// The names are not built alike: the join tokens of this table begin with the section name, those
// of the address table with "TopUser", without the final s.
const UserTable kAuthUsers{"TopAuthUsers", "TopAuthUsers", "Close_JoinwellAuthUser", T::TopAuthUsers,
                           AuthUserJoin, Joinwell_PrepareAuthUser, Joinwell_FetchAuthUser, &TableTokenState::authUser};
const UserTable kAddresses{"TopUsers", "TopUser", "Close_JoinwellDomain", T::TopUsers, AddressJoin,
                           Joinwell_PrepareAddress, Joinwell_FetchAddress, &TableTokenState::address};

// One test for the callers: null stands for no run, no profile, no join, or a join that is
// switched off.
const JoinwellTable* JoinOf(const Call& call, const UserTable& users) {
    const AnalysisProfile* profile = call.run ? call.run->profile : nullptr;
    const JoinwellTable* join = profile ? users.join(profile) : nullptr;
    return join && join->Enabled ? join : nullptr;
}

// The row's name written by a Desc token, looked up in the join.
void JoinedDescription(const Call& call, const UserTable& users) {
    const JoinwellTable* join = JoinOf(call, users);
    const AnalysisProfile* profile = call.run ? call.run->profile : nullptr;
    // The order matters: a join that is not null proves that run and profile are there, and the
    // connection must stand before prepare. If one of them fails, the row is shown as a plain
    // table cell.
    if (!join || !Joinwell_Connect(join) || !users.prepare(profile))
        return call.Element(users.section, users.tableNumber);
    JoinState& state = State().*users.state;
    state.data.clear();
    const bool showOnly = join->ShowOnlyJoinwell == 1;
    const SummaryTable* table = call.table(users.tableNumber);
    // Runs once unless unjoined rows are left out. Then each turn takes the next row, writes its
    // Desc cell over the one before and looks up its name, until a row has joined data. If rows 0
    // and 1 have none and row 2 has, the first Desc token ends on row 2 and the next one starts at
    // row 3.
    for (;;) {
        std::string asked = call.token;
        uint32_t row = 0;
        if (showOnly) {
            // The index in the template's token is replaced by the counter, since the lines shown
            // and the rows of the table no longer run in step.
            asked = std::string(users.section) + "Desc[" + std::to_string(state.rowCounter) + "]";
            row = state.rememberedRow = state.rowCounter++;
        } else {
            row = state.rememberedRow = call.RowIndex();
        }
        call.ElementAs(asked, users.section, users.tableNumber);
        // The look-up takes the row's name itself, not the value as the
        // report shows it.
        char name[kJoinedTextSize] = "";
        ReportList_GetItemText(table, 0, row, name, sizeof name);
        char joined[kJoinedTextSize] = "";
        state.data = name[0] && users.fetch(profile, name, joined, sizeof joined) ? joined : "";
        // An empty name ends the walk, so a table in which no row has joined data cannot keep the
        // loop going.
        if (!name[0] || !showOnly || !state.data.empty()) break;
    }
}

bool UserTableToken(const Call& call, const UserTable& users) {
    const std::string_view section = users.section;
    const bool addresses = users.tableNumber == T::TopUsers;
    if (addresses && call.Begins("TopUsersEndChapter")) {
        call.Marker(StreamRowCount(call.table(T::TopServerPackets)) > 0 ? kKeep : kRemoveChapter);
        return true;
    }
    if (call.Begins({section, "Desc"})) {
        JoinedDescription(call, users);
        return true;
    }
    // These cells belong to the line whose Desc token came before. When unjoined rows are left out
    // they take the remembered row, so a first line that shows table row 2 also shows the hits of
    // row 2. A template must therefore ask for Desc first.
    for (const char* cell : {"Hits", "AsPercent", "Users"}) {
        if (!call.Begins({section, cell})) continue;
        const JoinwellTable* join = JoinOf(call, users);
        if (join && join->ShowOnlyJoinwell == 1)
            call.ElementAs(std::string(section) + cell + "[" + std::to_string((State().*users.state).rememberedRow) + "]",
                           users.section, users.tableNumber);
        else
            call.Element(users.section, users.tableNumber);
        return true;
    }
    if (call.Begins({users.joinName, "JoinwellTitle"})) {
        const JoinwellTable* join = JoinOf(call, users);
        std::string title = join ? join->ReportTitle : "";
        // The title is plain text and is escaped for HTML output alone.
        call.Put(call.context->outputKind == kOutputHtml ? qv::text::HtmlEscaped(title) : title);
        return true;
    }
    if (call.Begins({users.joinName, "JoinwellData"})) {
        // The look-up escaped each value and joined them with its markup.
        call.Put((State().*users.state).data);
        return true;
    }
    if (call.Begins(users.closeToken)) {
        Joinwell_Release();
        return true;
    }
    // Takes what is left of the section, so it has to follow the special cells above, which begin
    // with the same name.
    if (call.Begins(users.section)) {
        call.Element(users.section, users.tableNumber);
        return true;
    }
    return false;
}

// --- Sections answered by the element processor ------------------------------

struct Section {
    const char* prefix;
    uint32_t table;
};

bool SectionToken(const Call& call) {
    // The search tables keep their numbers as templates know them.
    static constexpr Section kFirst[] = {
        {"TopExtensions", 2}, {"Top404Errors", 41},
    };
    // Longer names stand before their beginnings: with "TopSearchEngines" first,
    // "TopSearchEnginesKeyPhraseDetail" would be read from table 40 instead of 43. Keep this order
    // when adding a row. Names with a log prefix share a table with their plain form but hand over
    // their own prefix as the section.
    static constexpr Section kSearch[] = {
        {"TopSearchKeyPhrasesEngineDetail", 42},
        {"TopSearchKeywordsEngineDetail", 39},
        {"TopSearchEnginesKeyPhraseDetail", 43},
        {"TopSearchEnginesKeywordDetail", 40},
        {"TopSearchEngines", 40},
        {"TopSearchKeywords", 39},
        {"TopSearchKeyPhrases", 42},
        {"TopSuffixes", 3},
        {"TopCities", 14},
        {"TopStates", 15},
        {"TopVisitors", 16},
        {"TopServerErrors", 17},
        {"TopClientErrors", 18},
        {"TopFormErrors", 19},
        {"RefererLogTopReferers", 11},
        {"TopReferers", 11},
        {"RefererLogTopReferingSites", 23},
        {"TopReferingSites", 23},
        {"AgentLogTopPlayers", 44},
        {"TopPlayers", 44},
        {"AgentLogTopBrowsers", 12},
        {"TopBrowsers", 12},
    };
    static constexpr Section kLast[] = {
        {"AgentLogTopPlatforms", 13}, {"TopPlatforms", 13}, {"TopCompanies", 9}, {"TopConnectionSpeeds", 55},
        {"TopCountries", 4},          {"TopForms", 5},      {"TopDownloads", 6}, {"TopWaitStream", 54},
        {"TopBottomWaitStream", 54},
    };
    for (const Section& s : kFirst)
        if (call.Begins(s.prefix)) {
            call.Element(s.prefix, s.table);
            return true;
        }
    if (BandwidthToken(call)) return true;
    for (const Section& s : kSearch)
        if (call.Begins(s.prefix)) {
            call.Element(s.prefix, s.table);
            return true;
        }
    if (call.Begins("TopUserSessions")) {
        // The visits are not one of the numbered tables, so their table is passed directly, with 0
        // in place of a number.
        ExpandReportElement(call.run, call.context, call.value, call.size, call.token.c_str(), "TopUserSessions",
                            call.context->templateTables.visitorTable, 0, 0, call.markerFlag, call.statusCallback);
        return true;
    }
    if (UserTableToken(call, kAuthUsers) || UserTableToken(call, kAddresses)) return true;
    for (const Section& s : kLast)
        if (call.Begins(s.prefix)) {
            // The companies section is handed a first row of 1, the other sections 0.
            call.Element(s.prefix, s.table, s.table == T::TopCompanies ? 1 : 0);
            return true;
        }
    return false;
}

// --- Stream tables ------------------------------------------------------------

bool StreamTableToken(const Call& call) {
    SummaryTable* streams = call.table(T::TopPlayRewindForward);
    SummaryTable* servers = call.table(T::TopServerPackets);
    struct Sort {
        const char* prefix;
        SummaryTable* table;
        int key;
    };
    auto chapterEnd = [&](bool keep) { call.Marker(keep ? kKeep : kRemoveChapter); };
    // Here and below, the comma runs the action and then answers true. Quality, play, CPU and view
    // percent sort the same streams table, so each sort replaces the order left by the one before,
    // and a section's rows must be asked for before the next sort token.
    if (call.Begins("TopStreamQualitySort")) return SortTableByKey(streams, kStreamSortQuality), true;
    if (call.Begins("TopBottomStreamQualitySort")) return SortTableByKey(streams, kStreamSortQualityUp), true;
    // The chapter is kept by the total of its own figure and not by the number of rows: a table
    // with rows but a quality total of 0 loses this chapter. The other end-of-chapter tests below
    // work alike.
    if (call.Begins("TopStreamQualityEndChapter"))
        return chapterEnd(StreamQualityCountTotal(streams, T::TopPlayRewindForward) > 0), true;
    if (call.Begins("TopStreamQuality")) return call.Element("TopStreamQuality", T::TopPlayRewindForward), true;
    if (call.Begins("TopPlayRewindForwardSort")) return SortTableByKey(streams, kStreamSortStat3), true;
    if (call.Begins("TopPlayRewindForwardEndChapter"))
        return chapterEnd(StreamColumnTotal(streams, T::TopPlayRewindForward) > 0), true;
    if (call.Begins("TopPlayRewindForward"))
        return call.Element("TopPlayRewindForward", T::TopPlayRewindForward), true;
    if (call.Begins("TopCPUUsageSort")) return SortTableByKey(streams, kStreamSortCpu), true;
    if (call.Begins("TopCPUUsageEndChapter"))
        return chapterEnd(StreamCpuSampleTotal(streams, T::TopPlayRewindForward) > 0), true;
    if (call.Begins("TopCPUUsage")) return call.Element("TopCPUUsage", T::TopPlayRewindForward), true;
    // The server figures come from the server table, so sorting them leaves the order of the
    // streams alone.
    if (call.Begins("TopServerCPUUsageSort")) return SortTableByKey(servers, kStreamSortCpu), true;
    if (call.Begins("TopServerCPUUsageEndChapter"))
        return chapterEnd(StreamCpuSampleTotal(servers, T::TopServerPackets) > 0), true;
    if (call.Begins("TopServerCPUUsage")) return call.Element("TopServerCPUUsage", T::TopServerPackets), true;
    if (call.Begins("TopViewPercentSort")) return SortTableByKey(streams, kStreamSortViewPercent), true;
    // "TopBottom" catches what longer names have not taken, so "TopBottomViewPercent" must stay
    // ahead of it.
    static constexpr Section kSections[] = {
        {"TopViewPercent", 56}, {"TopBottomViewPercent", 56}, {"TopHitsViewPercent", 60},
        {"TopReturnCodes", 61}, {"TopTotalClients", 57},      {"TopDocuments", 7},
        {"TopDirectory", 8},    {"TopBottom", 7},             {"TopEntry", 25},
        {"TopPagesWithStreams", 58}, {"TopExit", 26},         {"TopSinglePage", 27},
        {"TopPaths", 38},
    };
    for (const Section& s : kSections)
        if (call.Begins(s.prefix)) {
            call.Element(s.prefix, s.table);
            return true;
        }
    return false;
}

// --- Advertisements -----------------------------------------------------------

struct AdFigures {
    uint64_t views = 0, viewUsers = 0, clicks = 0, clickUsers = 0;
};

// Adds up the advertisements in rows first up to, but not including, end. The ads table gives the
// names, and the figures are looked up by name in the views and clicks tables, whose rows may
// stand in another order.
AdFigures AdsOf(const Call& call, uint32_t first, uint32_t end) {
    const SummaryTable* ads = call.table(T::TopAds);
    const SummaryTable* clicks = call.table(T::TopAdClicks);
    const SummaryTable* views = call.table(T::TopAdViews);
    AdFigures f;
    // The end is clipped to the row count, which lets UINT32_MAX stand for the whole table.
    for (uint32_t i = first; i < std::min(end, StreamRowCount(ads)); ++i) {
        const NameTableItem* row = ads->items[i];
        if (!row || !row->name) continue;
        f.views += SummaryTable_HitsByName(views, row->name);
        f.viewUsers += SummaryTable_UsersByName(views, row->name);
        f.clicks += SummaryTable_HitsByName(clicks, row->name);
        f.clickUsers += SummaryTable_UsersByName(clicks, row->name);
    }
    return f;
}

bool AdToken(const Call& call) {
    // Past this test the name is claimed: the paths below end in true, even for an advertisement
    // token that is not known.
    if (!call.Begins("TopAds")) return false;
    // These go straight to the element processor and need none of the sums made below.
    for (const char* cell : {"TopAdsDesc", "TopAdsDebugTableName", "TopAdsDebugElemCount", "TopAdsDebugElemNameSize",
                             "TopAdsDebugElemSize", "TopAdsBeginSection", "TopAdsEndSection", "TopAdsBeginChapter",
                             "TopAdsEndChapter"})
        if (call.Begins(cell)) {
            call.Element("TopAds", T::TopAds);
            return true;
        }
    // The totals cover rows 0 to highestRow, while the percentages compare them with the whole
    // table: 30 shown views out of 40 are counted as 30 of 40.
    const uint32_t shownEnd = TheStreamTables()[T::TopAds].highestRow + 1u;
    const AdFigures shown = AdsOf(call, 0, shownEnd);
    const AdFigures all = AdsOf(call, 0, UINT32_MAX);
    if (call.Begins("TopAds_Views_TotalUsers")) return call.Count(shown.viewUsers), true;
    if (call.Begins("TopAds_Views_TotalHits")) return call.Count(shown.views), true;
    if (call.Begins("TopAds_Views_TotalAsPercent")) return call.Percent(shown.views, all.views), true;
    if (call.Begins("TopAds_Clicks_TotalUsers")) return call.Count(shown.clickUsers), true;
    if (call.Begins("TopAds_Clicks_TotalHits")) return call.Count(shown.clicks), true;
    if (call.Begins("TopAds_Clicks_TotalAsPercent")) return call.Percent(shown.clicks, all.clicks), true;
    // The click-through totals set clicks against views of the same shown rows, not against the
    // whole table.
    if (call.Begins("TopAds_ClickThru_TotalUsers")) return call.Percent(shown.clickUsers, shown.viewUsers), true;
    if (call.Begins("TopAds_ClickThru_TotalHits")) return call.Percent(shown.clicks, shown.views), true;

    // One advertisement: its name first, as the Desc cell of its row gives it.
    size_t bracket = call.token.rfind('[');
    std::string tail = bracket == std::string::npos ? std::string() : call.token.substr(bracket);
    // The index is carried over, so "TopAds_Views_Hits[3]" first asks for "TopAdsDesc[3]". A
    // figure found below replaces that text in the value.
    call.ElementAs("TopAdsDesc" + tail, "TopAds", T::TopAds);
    uint32_t n = call.RowIndex();
    char name[kJoinedTextSize] = "";
    ReportList_GetItemText(call.table(T::TopAds), 0, n, name, sizeof name);
    // A row without a name has no figures to look up, and the answer of the Desc cell stands.
    if (!name[0]) return true;
    // A range of one row makes the sum that of a single advertisement: for row 3 it runs from 3 up
    // to 4, the end not included.
    const AdFigures row = AdsOf(call, n & 0xFFFF, (n & 0xFFFF) + 1);
    if (call.Begins("TopAds_Views_Hits")) return call.Count(row.views), true;
    if (call.Begins("TopAds_Views_Users")) return call.Count(row.viewUsers), true;
    if (call.Begins("TopAds_Views_AsPercent")) return call.Percent(row.views, all.views), true;
    if (call.Begins("TopAds_Clicks_Hits")) return call.Count(row.clicks), true;
    if (call.Begins("TopAds_Clicks_Users")) return call.Count(row.clickUsers), true;
    if (call.Begins("TopAds_Clicks_AsPercent")) return call.Percent(row.clicks, all.clicks), true;
    if (call.Begins("TopAds_ClickThru_Hits")) return call.Percent(row.clicks, row.views), true;
    if (call.Begins("TopAds_ClickThru_Users")) return call.Percent(row.clickUsers, row.viewUsers), true;
    // Reached by click-through names that none of the tests above took; other unknown names keep
    // the text of the Desc cell.
    if (call.Begins("TopAds_ClickThru_")) return call.Put("0%"), true;
    return true;
}

}  // namespace

// Sets both joins back to row 0 with no data. Without it, a walk that leaves out unjoined rows
// would go on where the last one stopped.
void ClearTableTokenState() { State() = TableTokenState{}; }

int GetTableTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                       int* markerFlag, void* statusCallback) {
    if (!context) return 0;
    // The value is emptied before the search, so sort tokens and names that nobody answers leave
    // an empty text. Without a context it is not touched.
    if (value && size) value[0] = '\0';
    if (!token) return 0;
    // The inner braces fill the writer that Call derives from; the token is copied into a string,
    // so the caller's text is not changed.
    Call call{{value, size, markerFlag}, run, context, token, statusCallback};
    // The first group that answers stops the rest, so the order is part of the rules:
    // "TopBottomWaitStream" has to be taken by SectionToken before StreamTableToken sees it, where
    // "TopBottom" would claim it for another table.
    bool answered = HourSummaryToken(call) || SectionToken(call) || StreamTableToken(call) || AdToken(call);
    return answered ? 1 : 0;
}

ZAN_NAMESPACE_END
