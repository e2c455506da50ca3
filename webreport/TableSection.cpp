/*
 * Answers one token of a report table with the text of one cell. TableSection_Render splits the
 * token into section word and column word, packs everything into a Cell, lets RenderCell choose
 * the text by column and copies it, cut to size, into the caller's buffer. Rows are looked up
 * through the Cell, where a row number out of range gives null and mostly ends as an empty text.
 * Server columns read the row from the parameters and use the index for the server instead. Graph
 * columns go through RenderLinkToken, which draws the graph and answers with its name.
 */
#include "webreport/TableSection.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/TableAccessors.h"
#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "foundation/ValueFormat.h"
#include "pagetitles/PageTitles.h"
#include "report/GraphSpec.h"
#include "report/ReportText.h"
#include "report/TokenKeywords.h"
#include "webanalysis/RunTexts.h"
#include "webanalysis/SummaryTableValues.h"
#include "webanalysis/TableAccumulators.h"
#include "webreport/GraphDrawing.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Room for a row name or a title read for an answer.
constexpr size_t kNameSize = 4096;
// Country and state codes are read up to this many characters.
constexpr size_t kRegionCodeLength = 39;
constexpr char kCompanySeparator = '\x1e';

// Counts and kilobytes share this one formatter through double, which holds whole numbers exactly
// up to 2^53.
std::string Thousands(double value) {
    char text[64];
    FormatThousands(text, sizeof text, value);
    return text;
}

std::string Percent(uint64_t part, uint64_t total) {
    char text[32];
    FormatPercent64(text, sizeof text, part, total);
    return text;
}

// Hours are not wrapped into days: 3725 seconds give "01:02:05" and 90000 give "25:00:00".
std::string Duration(uint64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// Whole kilobytes, a started kilobyte counting as one.
double Kilobytes(double bytes) { return static_cast<double>(static_cast<uint64_t>((bytes + 1023) / 1024)); }

// A value's text; for 0 the zero of its format when the row exists with a
// name, else nothing.
std::string ValueOrZero(uint64_t value, std::string text, const char* zero, bool named) {
    if (value != 0) return text;
    return named ? zero : "";
}

// The row number of a cell: valid when it is not negative and fits.
bool ValidRowNumber(int64_t row) { return row >= 0 && row <= INT32_MAX; }

// A table number beyond the descriptors gets a default-made one instead of a read past the end of
// the array.
ReportTableDescriptor DescriptorOf(uint16_t tableNumber) {
    if (tableNumber < kReportTableCount) return TheReportTableDescriptors()[tableNumber];
    return ReportTableDescriptor{};
}

// Serves two decisions: Title fetches a page title for these codes, and Desc may turn their row
// names into file links.
bool IsPageCode(int32_t code) {
    switch (code) {
        case kTokTopBottom: case kTokTopBottomEntryPage: case kTokTopBottomEntryRequest: case kTokTopDocuments:
        case kTokTopEntryPage: case kTokTopEntryRequest: case kTokTopExit: case kTokTopSinglePage: return true;
    }
    return false;
}

// The codes whose row names may be file: links.
bool IsFileLinkCode(int32_t code) {
    return IsPageCode(code) || code == kTokTopDirectory || code == kTokTopDownloads;
}

// A file: row name made a link: "file:///.." names a place relative to the
// data folder, so the folder is put in its place; then every '\' becomes '/'
// and every ':' '|' after the "file:".
std::string FileLink(const std::string& name) {
    std::string link = name;
    // The name must have at least five characters, or compare throws. Desc makes sure of it by
    // calling this just for names that start with "file:".
    if (link.compare(5, 5, "///..") == 0) {
        std::string saved = link.substr(8);
        std::string folder = TheEngine().DatfilesFolder();
        // The folder's own leading '/' is the third slash of "file:///".
        if (!folder.empty() && folder[0] == '/') folder.erase(0, 1);
        link.resize(8);
        link += folder;
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') link += '/';
        link += saved;
    }
    for (size_t i = 5; i < link.size(); ++i) {
        if (link[i] == '\\') link[i] = '/';
        if (link[i] == ':') link[i] = '|';
    }
    return link;
}

// One cell being answered.
struct Cell {
    // The pointers are borrowed from the caller and used during one call of TableSection_Render.
    // run, and with it context, may be null.
    ReportRun* run;
    AnalysisContext* context;
    const char* token;
    const char* sectionWord;
    SummaryTable* table;
    uint16_t tableNumber;
    // The first row a section shows: it is added to the index for a cell and is the start of most
    // totals.
    uint16_t extra;
    int32_t index;
    const char* parameters;
    int32_t code;
    bool reversed;

    // Added in 64 bits so that a large index can't overflow. An index of 2147483647 with extra 1
    // gives 2147483648, which ValidRowNumber then refuses.
    int64_t rowNumber() const { return static_cast<int64_t>(index) + extra; }
    uint32_t rowCount() const { return SummaryTable_RowCount(table); }
    // The row of the cell, or null when it does not exist.
    const NameTableItem* row(int64_t n) const {
        return ValidRowNumber(n) ? SummaryTable_ValueRow(table, reversed, static_cast<uint32_t>(n)) : nullptr;
    }
    std::string name(int64_t n) const {
        const NameTableItem* item = row(n);
        return item && item->name ? item->name : "";
    }
    // The sum over the whole table, including rows beyond the row limit; it is the 100 percent of
    // the percentage columns that compare with the table.
    uint64_t allHits() const { return SummaryTable_SumHits(table, UINT32_MAX, 0); }
};

std::string Desc(const Cell& c, const std::string& name) {
    // Leaves a missing or nameless row blank before any country or state is looked up with an
    // empty code.
    if (name.empty()) return name;
    if (IsFileLinkCode(c.code)) {
        if (name.size() >= 5 && qv::text::StartsWithNoCase(name, "file:")) return FileLink(name);
        return name;
    }
    switch (c.code) {
        // Without a separator, find gives npos and the whole name is kept.
        case kTokTopCompanies: return name.substr(0, name.find(kCompanySeparator));
        case kTokTopCountries:
        case kTokTopVisitors: {
            std::string code = name.substr(0, kRegionCodeLength);
            return std::string(LookupCountryName(c.context, code));
        }
        case kTokTopStates: {
            std::string code = name.substr(0, kRegionCodeLength);
            return std::string(LookupStateName(c.context, code));
        }
    }
    return name;
}

// The title shown beside a row. Pages have theirs fetched by URL and companies have one of their
// own; for the other sections the row name serves as title.
std::string Title(const Cell& c, const std::string& name) {
    if (IsPageCode(c.code)) {
        // A page without a title gives an empty text, not its name, also when fetching has been
        // stopped for the context.
        if (name.empty() || !c.context || c.context->stopFetchingTitles) return "";
        std::string url = PageTitleURLOfRow(c.context, name.c_str());
        char title[kNameSize] = "";
        if (url.empty() ||
            !FetchRowTitle(c.context, url.c_str(), title, sizeof title, c.run ? c.run->statusCallback : nullptr))
            return "";
        return title;
    }
    if (c.code == kTokTopCompanies) return CompanyTitleOfRow(c.context, name, nullptr);
    return name;
}

// --- Server columns --------------------------------------------------------

std::string ServerName(const ReportRun* run, int64_t server) {
    // The range is checked while the number is still signed and 64 bits wide, so the cast below
    // can't turn a negative number into a valid one.
    if (server < 0 || server >= ServerList_Count(&run->profile->Servers)) return "";
    char name[SERVERINFO_NAME_SIZE] = "";
    ServerList_GetServerName(&run->profile->Servers, static_cast<uint32_t>(server), name);
    return name;
}

// The hits of server n in a row (its n-th per-server counter); 0 when the
// row or the counter does not exist.
uint32_t ServerHitsOf(const NameTableItem* row, int64_t server) {
    // subEntries has no type of its own, so subKind must say ServerCounts before it is read as an
    // array of 32-bit counters. A row may hold fewer counters than there are servers, hence the
    // check against subCount.
    if (!row || row->subKind != SubEntryKind::ServerCounts || !row->subEntries || server < 0 ||
        server >= row->subCount)
        return 0;
    return static_cast<const uint32_t*>(row->subEntries)[server];
}

// Here the roles are turned round: the number after the last ':' of the parameters is the table
// row, and index plus extra is the server. Parameters ending in ":3" with index 1 and extra 0 ask
// for server 1 in row 3.
std::string ServerColumn(const Cell& c, int32_t column) {
    const char* colon = c.parameters ? std::strrchr(c.parameters, ':') : nullptr;
    // Without a colon every server column is empty, even the server names that need no row.
    if (!colon) return "";
    // Text without digits reads as 0 and so means row 0. A number too large is held at the limit
    // of 64 bits, which the row lookup refuses.
    int64_t p = std::strtoll(colon + 1, nullptr, 10);
    int64_t server = c.rowNumber();
    const NameTableItem* row = c.row(p);
    bool named = row && row->name && row->name[0];
    switch (column) {
        case kColServerHits2:
        case kColServerHits: {
            uint32_t hits = ServerHitsOf(row, server);
            // For this section a zero stays blank in this column, while kColServerHits2 still
            // shows "0" for a named row.
            if (hits == 0 && column == kColServerHits && c.code == kTokTop404Errors) return "";
            return ValueOrZero(hits, Thousands(hits), "0", named);
        }
        case kColServerAsPercent: {
            uint32_t hits = ServerHitsOf(row, server);
            // The share is taken of the hits of the whole table, not of the row or of the server.
            return ValueOrZero(hits, Percent(hits, c.allHits()), "0%", named);
        }
        case kColServerHitsSorted: {
            // In the sorted columns the server number is a rank. It is turned into the position of
            // the counter with that rank in the row, and a negative position counts as no hits.
            int32_t nth = row ? NameTableItem_NthLargestSubEntry(c.table, p, c.reversed, server) : -1;
            uint32_t hits = nth >= 0 ? ServerHitsOf(row, nth) : 0;
            if (hits == 0 && c.code == kTokTopCountries) return "";
            return ValueOrZero(hits, Thousands(hits), "0", named);
        }
        case kColServerName2: return c.run && c.run->profile ? ServerName(c.run, server) : "";
        case kColServerName2Sorted: {
            if (!c.run || !c.run->profile || !row) return "";
            // Ranked by the same call as kColServerHitsSorted, so that a name and the hits beside
            // it belong to the same server.
            int32_t nth = NameTableItem_NthLargestSubEntry(c.table, p, c.reversed, server);
            return nth >= 0 ? ServerName(c.run, nth) : "";
        }
    }
    return "";
}

// --- Totals ----------------------------------------------------------------

// The rows a total sums: from extra to the row limit (the row count for
// some sections), always below the row count; the companies' rows 1 to the
// row limit, never their Others row 0.
struct ShownRows {
    uint32_t start;
    // The first row no longer summed. With a row limit of 10, companies get {1, 11}, which is rows
    // 1 to 10.
    uint32_t end;
};
ShownRows Shown(const Cell& c, int32_t column) {
    uint32_t limit = DescriptorOf(c.tableNumber).rowLimit;
    if (c.code == kTokTopCompanies) return {1, limit + 1u};
    bool allRows = false;
    switch (column) {
        case kColTotalAsPercent:
            // The entry sections are recognised by codes made for their totals, which differ from
            // the section codes in IsPageCode. The code found for the full token is therefore
            // needed here.
            allRows = c.code == kTokTopBottomEntryPageTotalAsPercent || c.code == kTokTopBottomEntryRequestTotalAsPercent;
            break;
        case kColTotalHits: allRows = c.code == kTokTopVisitsByDuration || c.code == kTokTopViewsPerVisit; break;
        case kColTotalUsers:
            allRows = c.code == kTokTopBottomEntryPageTotalUsers || c.code == kTokTopBottomEntryRequestTotalUsers ||
                      c.code == kTokTopVisitsByDuration || c.code == kTokTopViewsPerVisit;
            break;
    }
    return {c.extra, allRows ? c.rowCount() : limit};
}

std::string Total(const Cell& c, int32_t column) {
    ShownRows rows = Shown(c, column);
    switch (column) {
        // The sum functions take the end before the start. Rows are compared with all hits of the
        // table, so shown rows with 75 of 100 hits give three quarters even when further rows are
        // cut off.
        case kColTotalAsPercent: return Percent(SummaryTable_SumHits(c.table, rows.end, rows.start), c.allHits());
        // Rounded once, after summing. Three rows of 100 bytes each show 1 in their cells, but
        // their total of 300 bytes is also 1, not 3.
        case kColTotalBytes: return Thousands(Kilobytes(SummaryTable_SumBytes(c.table, rows.end, rows.start)));
        case kColTotalHits: return Thousands(static_cast<double>(SummaryTable_SumHits(c.table, rows.end, rows.start)));
        case kColTotalUsers:
            return Thousands(static_cast<double>(SummaryTable_SumUsers(c.table, rows.end, rows.start)));
    }
    return "";
}

// --- Cells -----------------------------------------------------------------

std::string RenderCell(const Cell& c, int32_t column, char* buffer, size_t size) {
    int64_t n = c.rowNumber();
    const NameTableItem* row = c.row(n);
    std::string name = row && row->name ? row->name : "";
    bool named = !name.empty();
    ReportTableDescriptor descriptor = DescriptorOf(c.tableNumber);
    switch (column) {
        case kColAsPercent: {
            uint32_t hits = row ? row->hits : 0;
            return ValueOrZero(hits, Percent(hits, c.allHits()), "0%", named);
        }
        case kColBeginChapter: return "%%BookMarkChapter%%";
        case kColBeginSection: return "%%BookMark%%";
        case kColBytes:
        case kColNonCachedBytes: {
            // One byte already counts as 1 kilobyte, and 0 bytes stay 0. ValueOrZero wants a whole
            // number, so it is told just whether there is anything to show.
            double kilobytes = Kilobytes(row ? row->bytes : 0);
            return ValueOrZero(kilobytes != 0 ? 1 : 0, Thousands(kilobytes), "0", named);
        }
        case kColDebugElemCount: return Thousands(c.rowCount());
        case kColDebugElemDelCount: return Thousands(c.table ? c.table->freeCount : 0);
        case kColDebugElemTopCount: return Thousands(c.table ? c.table->topCount : 0);
        case kColDebugElemNameSize: return Thousands(c.rowCount() ? Table_NameBytes(c.table) : 0);
        case kColDebugElemSize: return Thousands(c.table ? Table_RowBytes(c.table) : 0);
        case kColDebugElemSubElemCount: return Thousands(c.table ? Table_SubEntryCount(c.table) : 0);
        case kColDebugElemSubElemSize: return Thousands(c.table ? Table_SubEntryBytes(c.table, c.tableNumber) : 0);
        case kColDebugTableName: return c.sectionWord;
        case kColDesc:
        case kColXlateDesc: return Desc(c, name);
        case kColDescReferrer:
        case kColDescURL: {
            // The row name holds two texts with a tab between them: the referrer column takes the
            // part after the tab, the URL column the part before it.
            char part[kNameSize] = "";
            if (column == kColDescReferrer)
                TextAfterTab(name.c_str(), part, sizeof part);
            else
                TextBeforeTab(name.c_str(), part, sizeof part);
            return part;
        }
        case kColEndChapter: return descriptor.empty == 1 ? "%%RemoveChapter%%" : "%%Keep%%";
        case kColEndSection: return descriptor.empty == 1 ? "%%Remove%%" : "%%Keep%%";
        case kColGraph:
        case kColNoeditGraph:
            // A graph needs at least one row from extra on: with extra 1 and a single row nothing
            // is drawn, and the buffer stays as empty as TableSection_Render made it.
            if (c.extra < c.rowCount())
                RenderLinkToken(c.context, buffer, size, c.code, c.table, c.tableNumber, c.extra, c.token,
                                c.sectionWord, c.parameters);
            // The drawn graph's name comes back through the buffer and is copied out, so that it
            // returns like any other cell. The test of size keeps size - 1 from wrapping round at
            // 0.
            return size ? std::string(buffer, strnlen(buffer, size - 1)) : std::string();
        case kColHits: {
            uint32_t hits = row ? row->hits : 0;
            return ValueOrZero(hits, Thousands(hits), "0", named);
        }
        case kColNonCachedAsPercent: {
            uint32_t nonCached = row ? NameTableItem_Transfers(row) : 0;
            // Unlike the other percentages, this one is a share of the row's own hits: 10
            // transfers of 40 hits are a quarter, whatever the rest of the table holds.
            return ValueOrZero(nonCached, Percent(nonCached, row ? row->hits : 0), "0%", named);
        }
        case kColServerAsPercent:
        case kColServerHits:
        case kColServerHits2:
        case kColServerHitsSorted:
        case kColServerName2:
        case kColServerName2Sorted: return ServerColumn(c, column);
        case kColThreshold: return descriptor.full == 1 ? "yes" : "no";
        case kColTime: {
            // The row number is narrowed to 32 bits after the check has passed. An average of 0
            // gives an empty cell, not "00:00:00", even when the row has a name.
            uint32_t seconds = ValidRowNumber(n) ? SummaryTable_Average(c.table, c.reversed, static_cast<uint32_t>(n)) : 0;
            return seconds ? Duration(seconds) : "";
        }
        case kColTitle: return Title(c, name);
        case kColTotalAsPercent:
        case kColTotalBytes:
        case kColTotalHits:
        case kColTotalUsers: return Total(c, column);
        case kColUsers: {
            uint32_t visits = row ? row->visits : 0;
            return ValueOrZero(visits, Thousands(visits), "0", named);
        }
    }
    return "";
}

// Cuts the text to the room there is and ends it with a zero byte: "abcdef" in a buffer of 4
// becomes "abc". memmove also allows text that overlaps the buffer.
void Put(char* buffer, size_t size, std::string_view text) {
    if (!buffer || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    std::memmove(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

void TableSection_Render(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                         SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                         const char* parameters) {
    // Emptied first, so each early return below leaves an empty answer and not what the buffer
    // held before.
    Put(buffer, size, "");
    if (!token || !sectionWord) return;
    size_t sectionLength = std::strlen(sectionWord);
    // The column word is read at token + sectionLength, which would lie past the end of a shorter
    // token.
    if (std::strlen(token) < sectionLength) return;
    // The values follow the order of the fields in Cell, so a field moved there has to move here
    // too.
    Cell c{run,   run ? run->analysis : nullptr,
           token, sectionWord,
           table, tableNumber,
           extra, index,
           parameters ? parameters : "",
           MainKeywordCode(token, true),
           qv::text::StartsWithNoCase(token, "TopBottom")};
    // The code of the full token comes first, as some totals have codes of their own; the section
    // word decides when the token gives none.
    if (c.code < 0) c.code = MainKeywordCode(sectionWord, true);
    int32_t column = ColumnWordCode(token + sectionLength);
    if (column < 0) return;
    Put(buffer, size, RenderCell(c, column, buffer, size));
}

// Draws the graph that the bracketed parameters describe and writes its name into the buffer.
// Answers 0 when there is a graph, and 1 with an empty buffer when there is none.
int RenderLinkToken(AnalysisContext* context, char* buffer, size_t size, int32_t code, SummaryTable* table,
                    uint16_t tableNumber, uint16_t extra, const char* token, const char*, const char* parameters) {
    Put(buffer, size, "");
    if (!context || !parameters || parameters[0] != '[') return 1;
    // Decided by three codes here, not by the start of the token as in TableSection_Render,
    // because callers hand over the code itself.
    bool reversed = code == kTokTopBottom || code == kTokTopBottomEntryPage || code == kTokTopBottomEntryRequest;
    // The parser takes a writable text, so it gets a copy, without the opening bracket, and the
    // caller's parameters stay as they are.
    std::string text = parameters + 1;
    GraphSpec spec;
    if (ParseGraphSpec(text.data(), &spec, context->runLogFormat) != 1) return 1;
    std::string name;
    DrawGraph(context, &spec, table, extra, tableNumber, reversed, token, &name);
    // An empty name is the sign that no graph was drawn.
    if (name.empty()) return 1;
    Put(buffer, size, name);
    return 0;
}

ZAN_NAMESPACE_END
