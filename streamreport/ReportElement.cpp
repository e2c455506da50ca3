/*
 * Turns one cell of a report template's table section into its text or control marker.
 * ExpandReportElement splits the token into section and cell name, reads its row and sub-index,
 * and packs them with the table and the caller's buffer into a Cell. Expand then tries the cell
 * names in a fixed order, and the first one the cell begins with decides which helper writes the
 * answer. Because the tests are by beginning, a longer name has to stand before a shorter one that
 * it starts with. The engine keeps the section last announced to the host, and the stream tables'
 * shared state says whether a table has data and how many rows the template shows.
 */
#include "streamreport/ReportElement.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "analysis/CountryNames.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableAccessors.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ValueFormat.h"
#include "pagetitles/PageTitles.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "platform/text/Html.h"
#include "streamanalysis/StreamTableValues.h"
#include "streamreport/StreamGraphs.h"
#include "streamreport/TokenValue.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;
using qv::text::StartsWithNoCase;

constexpr const char* kRemove = "%%Remove%%";
// The host's text that announces the section being written.
constexpr uint16_t kWritingSectionText = 5598;
// A URL row of this length or longer gets no title.
constexpr size_t kMaxTitleURL = 260;
// Room for a page title.
constexpr size_t kTitleSize = 1024;
// Country and state codes are read up to this many characters.
constexpr size_t kRegionCodeLength = 40;
// The size the debug figures count per row.
constexpr uint64_t kRowRecordSize = 580;
// Digits of one step of a path text.
constexpr size_t kPathStepDigits = 8;

// The section a progress text was last shown for.
struct ElementProgress {
    // Kept in the engine's state and not in a Cell, so it lasts from one cell to the next and the
    // host is told only when the section changes.
    std::string lastSection;
};

// The match is by beginning and without regard to case, so an entry also covers longer section
// names that start with it.
bool OneOf(std::string_view section, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (StartsWithNoCase(section, prefix)) return true;
    return false;
}

// The tables whose rows are URLs.
bool IsURLSection(std::string_view section) {
    return OneOf(section, {"TopDocuments", "TopBottom", "TopEntry", "TopPagesWithStreams", "TopExit", "TopSinglePage"});
}

// The sections whose descriptions are file names or URLs.
bool IsFileSection(std::string_view section) {
    // Holds all the prefixes of IsURLSection and more. This list decides which names Description
    // passes through FileLink, while the shorter one decides which rows get a fetched page title.
    return OneOf(section, {"TopDocuments", "TopBottom", "TopEntry", "TopPagesWithStreams", "TopExit",
                           "TopSinglePage", "TopDownloads", "TopWaitStream", "TopPlayRewindForward", "TopCPUUsage",
                           "TopServerCPUUsage", "TopViewPercent", "BottomViewPercent", "TopTotalClients",
                           "TopDirectory"});
}

// One cell asked of the element processor.
struct Cell : TokenValueWriter {
    ReportRun* run;
    AnalysisContext* context;
    std::string_view token;
    // The token's tail after the section name, index included; empty when the token is no longer
    // than the section name.
    std::string_view cell;
    std::string_view section;
    SummaryTable* table;
    uint32_t tableNo;
    // Where the totals of the shown rows begin.
    uint32_t firstRow;
    ZAN_StatusFn status;
    // 1 for the TopBottom sections, whose rows are counted from the bottom by StreamRowAt.
    int reversed;
    // The row index in the token. It is stored unsigned, so a negative index becomes a very large
    // one and lies past the table.
    uint32_t n;
    // The second index of the token: a server, a detail entry or, for Desc2 and ServerHits2, the
    // row.
    uint32_t m;

    bool html() const { return context && context->outputKind == kOutputHtml; }

    // A text of a log line or a page: escaped in an HTML report.
    void PutText(std::string_view text) const { html() ? Put(qv::text::HtmlEscaped(text)) : Put(text); }
    // An empty marker drops the template line, whereas Put with an empty text keeps the line and
    // leaves the cell blank. The helpers choose between the two on purpose.
    void Nothing() const { Marker(""); }
    void Format(const char* format, double x) const {
        char text[64];
        std::snprintf(text, sizeof text, format, x);
        Put(text);
    }
    // Bytes as whole kilobytes, a started one counting, without a suffix.
    void Kilobytes(double bytes) const {
        char text[48];
        // Adding 1023 before dividing makes a started kilobyte count: 1 byte gives 1 and 2049
        // bytes give 3.
        FormatThousands(text, sizeof text, (bytes + 1023) / 1024);
        Put(text);
    }

    // Tests the beginning only, so an index after the name does no harm: "Hits[3]" is Hits. It
    // also means that "ServerHits" would take "ServerHits2" if it were asked first.
    bool Is(const char* name) const { return StartsWithNoCase(cell, name); }

    // The name of a row (bottom counting applied).
    std::string RowName(uint32_t row) const {
        // A missing row and a row without a name both give the empty string, so RowExists treats
        // them alike.
        const NameTableItem* item = StreamRowAt(table, reversed, row);
        return item && item->name ? std::string(item->name) : std::string();
    }
    const NameTableItem* Row(uint32_t row) const { return StreamRowAt(table, reversed, row); }
    bool RowExists(uint32_t row) const { return !RowName(row).empty(); }
    // A figure of a row: the count when not 0, "0" when the row exists,
    // nothing when it does not.
    void CountOrZero(uint64_t figure, uint32_t row) const {
        if (figure)
            Count(figure);
        else
            ZeroOrNothing(row);
    }
    void ZeroOrNothing(uint32_t row) const { RowExists(row) ? Put("0") : Nothing(); }

    // The base of the percentages: the hits of all rows of the table, not just those the template
    // shows. The sum is 64 bits wide because the rows' 32-bit counts could overflow a narrower
    // one.
    uint64_t AllHits() const {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < StreamRowCount(table); ++i)
            if (const NameTableItem* item = table->items[i]) sum += item->hits;
        return sum;
    }
    // The rows the template shows: first row up to the highest row it asks
    // for, within the table.
    template <typename Figure>
    double ShownSum(Figure figure) const {
        // The highest row is an index, so one is added for the end. With first row 0, highest row
        // 9 and 25 rows, rows 0 to 9 are summed; with 4 rows the table's size ends the loop. Rows
        // are taken in table order, without bottom counting.
        uint32_t highest = tableNo < T::kCount ? TheStreamTables()[tableNo].highestRow : 0;
        uint32_t end = std::min<uint32_t>(highest + 1, StreamRowCount(table));
        double sum = 0;
        for (uint32_t i = firstRow; i < end; ++i)
            if (const NameTableItem* item = table->items[i]) sum += figure(item);
        return sum;
    }
    uint32_t ServerCounter(const NameTableItem* item, uint32_t index) const {
        // The sub-entries are an untyped block whose layout depends on subKind, so the kind must
        // be checked before the cast. An index past the block gives 0, the same as a server
        // without hits.
        if (!item || item->subKind != SubEntryKind::ServerCounts || !item->subEntries || index >= item->subCount)
            return 0;
        return static_cast<const uint32_t*>(item->subEntries)[index];
    }
    // Null without a run or a profile. ServerCount is then 0 and ServerName answers nothing for
    // any index.
    const ServerList* Servers() const { return run && run->profile ? &run->profile->Servers : nullptr; }
    uint32_t ServerCount() const { return Servers() ? ServerList_Count(Servers()) : 0; }
    void ServerName(int64_t index) const {
        // The index is signed and 64 bits wide so that it can take both a negative "not found" and
        // the full range of an unsigned sub-index without changing its value.
        if (index < 0 || index >= ServerCount()) return Nothing();
        char name[SERVERINFO_NAME_SIZE + 1] = "";
        ServerList_GetServerName(Servers(), static_cast<uint32_t>(index), name);
        Put(name);
    }
};

// --- Titles and descriptions -------------------------------------------------

// A page title is the page's own markup text: its character references are
// read first, so that the report (which escapes it as text) shows "&amp;"
// as "&" once. References to characters outside printable ASCII stay as
// they are.
std::string TitleText(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (size_t i = 0; i < title.size();) {
        size_t semi = title[i] == '&' ? title.find(';', i) : std::string_view::npos;
        // The semicolon must lie within eight characters of the ampersand, so a stray ampersand
        // followed much later by a semicolon is not taken for a reference.
        if (semi != std::string_view::npos && semi - i <= 8) {
            std::string_view name = title.substr(i + 1, semi - i - 1);
            long code = 0;
            if (name == "amp") code = '&';
            else if (name == "lt") code = '<';
            else if (name == "gt") code = '>';
            else if (name == "quot") code = '"';
            else if (name == "apos") code = '\'';
            else if (name.size() > 1 && name[0] == '#') {
                bool hex = name[1] == 'x' || name[1] == 'X';
                std::string digits(name.substr(hex ? 2 : 1));
                char* end = nullptr;
                code = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, hex ? 16 : 10);
                // The whole text must be digits: "#38x" leaves something unread, gets code 0 and
                // is copied as it stands.
                if (!end || *end) code = 0;
            }
            if (code >= 32 && code < 127) {
                out += static_cast<char>(code);
                // Continuing behind the semicolon means that a decoded ampersand is not read
                // again: "&amp;lt;" becomes "&lt;" and not "<".
                i = semi + 1;
                continue;
            }
        }
        out += title[i++];
    }
    return out;
}

// Shows the title of the page a row names. A row without a usable name drops the line, while a
// title that cannot be had leaves the cell blank and the rest of the line in place.
void URLTitle(const Cell& c) {
    std::string name = c.RowName(c.n);
    if (name.empty() || name.size() >= kMaxTitleURL) return c.Nothing();
    // The row's URL on the home page's site: its scheme and host (with the
    // port), or under a local home page's folder.
    std::string url = name;
    char scheme[QVUI_MAX_SCHEME] = "", path[QVUI_MAX_PATH] = "";
    char homeScheme[QVUI_MAX_SCHEME] = "", homeHost[QVUI_MAX_PATH] = "", homePath[QVUI_MAX_PATH] = "";
    char homePort[QVUI_MAX_PATH] = "";
    QVUI_ParseURL(name.c_str(), scheme, nullptr, path, nullptr);
    QVUI_ParseURL(c.context->homePageURL.c_str(), homeScheme, homeHost, homePath, homePort);
    // A row whose scheme is already the home page's is fetched under its own name. Any other row
    // gets an address built from the home page's scheme and the row's path.
    if (!qv::text::EqualsNoCase(scheme, homeScheme)) {
        char built[QVUI_MAX_PATH * 3] = "";
        if (qv::text::EqualsNoCase(homeScheme, "file")) {
            // A local home page has no host, so the row's path is appended directly to the home
            // page's folder path.
            QVUI_BuildURL(built, sizeof built, homeScheme, "", (std::string(homePath) + path).c_str());
        } else {
            std::string host = homeHost;
            if (homePort[0]) host += std::string(":") + homePort;
            QVUI_BuildURL(built, sizeof built, homeScheme, host.c_str(), path);
        }
        url = built;
    }
    // Tested before the fetch, so that once fetching has been stopped the remaining rows cost no
    // further attempts.
    if (c.context->stopFetchingTitles) return c.Put("");
    char title[kTitleSize] = "";
    // The host's status callback has another form than the title fetch's.
    if (!FetchRowTitle(c.context, url.c_str(), title, sizeof title, nullptr))
        return c.Put("");
    // The references are decoded first and PutText escapes afterwards; without the decoding, an
    // HTML report would escape the title's ampersands twice.
    c.PutText(TitleText(title));
}

void CompanyTitle(const Cell& c) {
    std::string name = c.RowName(c.n);
    if (name.empty()) return c.Nothing();
    // The host's status callback hears the company check's texts.
    CompanyCheckStatusFn status;
    // Fits the check's single text to the host's three arguments, with 0 for kind and flag.
    // Without a host callback the status function stays empty.
    if (ZAN_StatusFn report = c.status) status = [report](const char* text) { report(0, text, 0); };
    std::string title = CompanyTitleOfRow(c.context, name, status);
    c.PutText(title);
}

// URL sections fetch a page title and companies are looked up; for other sections the row's name
// is its title.
void Title(const Cell& c) {
    if (IsURLSection(c.section)) return URLTitle(c);
    if (StartsWithNoCase(c.section, "TopCompanies")) return CompanyTitle(c);
    std::string name = c.RowName(c.n);
    name.empty() ? c.Nothing() : c.PutText(name);
}

// A file: name of the documents tables as a link: a name that climbs from
// the data folder ("file:///..") is put under it, and the separators and
// drive colons after the scheme are the forms a browser reads.
std::string FileLink(std::string name) {
    if (!StartsWithNoCase(name, "file:")) return name;
    if (name.compare(5, 5, "///..") == 0) {
        std::string folder = TheEngine().DataFolder();
        std::string link = "file:///" + folder;
        if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) link += '/';
        link += name.substr(8);
        name = link;
    }
    for (size_t i = name.size(); i-- > 5;) {
        if (name[i] == '\\') name[i] = '/';
        else if (name[i] == ':') name[i] = '|';
    }
    return name;
}

// Chooses the text by section: a code looked up as a country or state name, a path spelled out as
// its pages, a media type's label, a file link, or the plain row name. Whichever comes out empty,
// a failed lookup included, drops the line.
void Description(const Cell& c) {
    std::string text;
    if (OneOf(c.section, {"TopCountries", "TopVisitors"})) {
        std::string code = c.RowName(c.n).substr(0, kRegionCodeLength);
        if (!code.empty()) text = std::string(LookupCountryName(c.context, code));
    } else if (StartsWithNoCase(c.section, "TopStates")) {
        std::string code = c.RowName(c.n).substr(0, kRegionCodeLength);
        if (!code.empty()) text = std::string(LookupStateName(c.context, code));
    } else if (StartsWithNoCase(c.section, "TopPaths")) {
        text = StreamPathText(c.context, c.table, c.n);
    } else if (StartsWithNoCase(c.section, "TopExtensions")) {
        char label[QVUI_MAX_PATH + 1] = "";
        LookupMediaTypeLabel(c.table, c.reversed, c.n, label, sizeof label);
        text = label;
    } else if (IsFileSection(c.section)) {
        text = FileLink(c.RowName(c.n));
    } else {
        text = c.RowName(c.n);
    }
    text.empty() ? c.Nothing() : c.PutText(text);
}

// The steps of the row's path, the first bold, the others in italics, each
// numbered and on a line of its own.
void PathCell(const Cell& c) {
    std::string path = StreamPathText(c.context, c.table, c.n);
    if (path.empty()) return c.Nothing();
    std::string out;
    size_t at = 0;
    for (int step = 0; at <= path.size(); ++step) {
        size_t end = path.find("\r\n", at);
        // The last step has no line break after it, so its length is left open and takes the rest
        // of the text.
        size_t length = end == std::string::npos ? std::string::npos : end - at;
        std::string_view text = std::string_view(path).substr(at, length);
        out += step == 0 ? "<B>" : "<I>";
        out += std::to_string(step + 1) + ". ";
        out += c.html() ? qv::text::HtmlEscaped(text) : std::string(text);
        out += step == 0 ? "</B>" : "</I>";
        out += "<BR>";
        if (end == std::string::npos) break;
        // Steps over both characters of the line break.
        at = end + 2;
    }
    // Written with Put because the steps were escaped one by one above; PutText would escape the
    // tags too and show them as text.
    c.Put(out);
}

// --- Search details ----------------------------------------------------------

// The 20 search detail tokens; true when the token is one of them.
bool SearchDetail(const Cell& c) {
    struct Form {
        const char* prefix;
        const char* ownName;    // the row's own name
        const char* otherName;  // the name of a detail entry
        // True when the rows are engines and the entries keywords or phrases, false for the
        // reverse.
        bool engineFirst;
    };
    static constexpr Form kForms[] = {
        {"TopSearchEnginesKeywordDetail", "EngineName", "KeywordName", true},
        {"TopSearchKeywordsEngineDetail", "KeywordName", "EngineName", false},
        {"TopSearchEnginesKeyPhraseDetail", "EngineName", "KeyPhraseName", true},
        {"TopSearchKeyPhrasesEngineDetail", "KeyPhraseName", "EngineName", false},
    };
    const int64_t row = c.n, entry = c.m;
    for (const Form& form : kForms) {
        if (!StartsWithNoCase(c.token, form.prefix)) continue;
        std::string_view rest = c.token.substr(std::strlen(form.prefix));
        char name[1024] = "";
        if (StartsWithNoCase(rest, form.ownName)) {
            if (form.engineFirst)
                SearchEngineDetail_EngineName(c.table, row, entry, name, sizeof name);
            else
                SearchKeywordDetail_KeywordName(c.table, row, entry, name, sizeof name);
            // A missing name drops the line for entry 0 only; for later entries the cell is left
            // blank and the line stays.
            if (!name[0] && entry == 0) c.Nothing();
            else c.PutText(name);
            return true;
        }
        if (StartsWithNoCase(rest, form.otherName)) {
            if (form.engineFirst)
                SearchEngineDetail_KeywordName(c.table, row, entry, name, sizeof name);
            else
                SearchKeywordDetail_EngineName(c.table, row, entry, name, sizeof name);
            name[0] ? c.PutText(name) : c.Nothing();
            return true;
        }
        const uint32_t* hits = form.engineFirst ? SearchEngineDetail_Hits(c.table, row, entry)
                                                : SearchKeywordDetail_Hits(c.table, row, entry);
        if (StartsWithNoCase(rest, "Hits")) {
            // A missing entry and one with zero hits are treated alike and drop the line.
            hits && *hits ? c.Count(*hits) : c.Nothing();
            return true;
        }
        if (StartsWithNoCase(rest, "AsPercent")) {
            // The share is of the hits of all the table's rows, not of the row the entry belongs
            // to.
            hits && *hits ? c.Percent(*hits, c.AllHits()) : c.Nothing();
            return true;
        }
        if (StartsWithNoCase(rest, "Users")) {
            const uint32_t* users = form.engineFirst ? SearchEngineDetail_Users(c.table, row, entry)
                                                     : SearchKeywordDetail_Users(c.table, row, entry);
            users && *users ? c.Count(*users) : c.Nothing();
            return true;
        }
    }
    return false;
}

// --- Figures of a row --------------------------------------------------------

// The row whose packets a packet cell shows: by day name (table 0), by hour
// (table 1), by place without bottom counting (56 and 62); null when there
// is none, and for other tables.
const NameTableItem* PacketRow(const Cell& c, bool* counted) {
    *counted = true;
    switch (c.tableNo) {
        case T::TopWeekdays: {
            // There are seven day names, so a larger index, including a negative one made
            // unsigned, must be stopped before the names are read.
            if (c.n > 6) return nullptr;
            const ReportStrings* strings = c.context->reportStrings.get();
            if (!strings) return nullptr;
            // Looked up by name, so the answer does not depend on the order of the rows in the
            // table.
            return StreamRowByName(c.table, strings->shortWeekdays[c.n].c_str());
        }
        case T::TopHours: {
            // Large enough for any index: two ten-digit numbers and the fixed text make 27
            // characters. An hour past 23 simply gives a name to look up.
            char name[32];
            std::snprintf(name, sizeof name, "%02u:00-%02u:59", c.n, c.n);
            return StreamRowByName(c.table, name);
        }
        case T::TopPlayRewindForward:
        case T::TopServerPackets: return StreamRowAt(c.table, 0, c.n);
        default: *counted = false; return nullptr;
    }
}

// Sent, Received, ResentPercent, Resent and PacketTotal; true when the cell
// is one of them.
bool PacketCell(const Cell& c) {
    enum Kind { kSent, kReceived, kResentPercent, kResent, kTotal };
    // ResentPercent stands before Resent, which would otherwise take it, as the test is by
    // beginning.
    static constexpr std::pair<const char*, Kind> kCells[] = {
        {"Sent", kSent}, {"Received", kReceived}, {"ResentPercent", kResentPercent}, {"Resent", kResent},
        {"PacketTotal", kTotal}};
    for (const auto& [name, kind] : kCells) {
        if (!c.Is(name)) continue;
        bool counted = false;
        const NameTableItem* row = PacketRow(c, &counted);
        // Rows of the stream and server tables are taken by place: one past
        // the table has nothing to show.
        if (!row && (c.tableNo == T::TopPlayRewindForward || c.tableNo == T::TopServerPackets)) {
            c.Nothing();
            return true;
        }
        // A day or an hour without a row falls back to the empty figures and shows zeros, so the
        // table keeps its full set of lines.
        const RowMediaFigures& figures = row ? NameTableItem_Figures(row) : kNoMediaFigures;
        uint64_t sent = figures.packetsSent, received = figures.packetsReceived, resent = figures.packetsResent;
        switch (kind) {
            case kSent: c.Thousands(sent); break;
            case kReceived: c.Thousands(received); break;
            // The share is of the packets sent: 1,000 resent of 4,000 sent is 25%.
            case kResentPercent: c.Percent(resent, sent); break;
            case kResent: c.Thousands(resent); break;
            case kTotal: c.Thousands(sent + received + resent); break;
        }
        return true;
    }
    return false;
}

bool IsCpuTable(uint32_t tableNo) { return tableNo == T::TopPlayRewindForward || tableNo == T::TopServerPackets; }

// A quality of 0 stands for no figure. The day and hour tables have fixed lines and show "n/a"; in
// other tables the remove marker is given.
void Quality(const Cell& c) {
    double quality = StreamQuality(c.table, c.tableNo, c.reversed, c.n);
    if (quality != 0)
        c.Format("%2.2f%%", quality);
    else if (c.tableNo == T::TopWeekdays || c.tableNo == T::TopHours)
        c.Put("n/a");
    else
        c.Marker(kRemove);
}

void Time(const Cell& c) {
    const NameTableItem* row = c.Row(c.n);
    // The average viewing time in whole seconds. Both parts are tested first, which also keeps the
    // division from a zero count. An average below one second becomes 0 and is treated as no time.
    uint64_t seconds = row && row->viewSeconds && row->viewCount ? row->viewSeconds / row->viewCount : 0;
    if (seconds == 0) return c.RowExists(c.n) ? c.Put("") : c.Nothing();
    char text[48];
    // Hours are not wrapped at 24. 7,500 seconds over 2 views are 3,750 seconds, shown as
    // 01:02:30.
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    c.Put(text);
}

bool DebugCell(const Cell& c) {
    const SummaryTable* t = c.table;
    uint32_t rows = StreamRowCount(t);
    if (c.Is("DebugTableName")) {
        std::string_view name = c.section;
        // Drops the ten characters of "DebugTable" so that the name of the table itself is left.
        if (StartsWithNoCase(name, "DebugTable")) name.remove_prefix(10);
        c.Put(name);
    } else if (c.Is("DebugElemCount")) {
        c.Count(rows);
    } else if (c.Is("DebugElemTopCount")) {
        c.Count(t ? t->topCount : 0);
    } else if (c.Is("DebugElemDelCount")) {
        c.Count(t ? t->freeCount : 0);
    } else if (c.Is("DebugElemNameSize")) {
        uint64_t size = 0;
        // Each name counts with its terminator; rows without a name add nothing.
        for (uint32_t i = 0; i < rows; ++i)
            if (const NameTableItem* row = t->items[i]; row && row->name) size += std::strlen(row->name) + 1;
        c.Count(size);
    } else if (c.Is("DebugElemSize")) {
        c.Count(rows * kRowRecordSize);
    } else {
        return false;
    }
    return true;
}

// The cells in the order they are tested.
void Expand(const Cell& c) {
    // The range of the table number is tested first, because it guards the read of the stream
    // tables' state. A number outside it counts as a table without data, so its section and
    // chapter are removed.
    const bool noData = c.tableNo >= T::kCount || TheStreamTables()[c.tableNo].untouched == 1;
    if (c.Is("BeginSection")) return c.Marker("%%BookMark%%");
    if (c.Is("EndSection")) return c.Marker(noData ? kRemove : "%%Keep%%");
    if (c.Is("BeginChapter")) return c.Marker("%%BookMarkChapter%%");
    if (c.Is("EndChapter")) return c.Marker(noData ? "%%RemoveChapter%%" : "%%Keep%%");
    if (c.Is("Title")) return Title(c);
    // Stands before the general cells, so that hits, users and percentages of a detail entry are
    // not answered with those of the whole row.
    if (SearchDetail(c)) return;
    if (c.Is("DescURL")) {
        std::string name = c.RowName(c.n);
        if (name.empty()) return c.Nothing();
        // These names hold a URL, a tab and a referrer. Without a tab the whole name is the URL,
        // and DescReferrer below shows a blank.
        return c.PutText(name.substr(0, name.find('\t')));
    }
    if (c.Is("DescReferrer")) {
        std::string name = c.RowName(c.n);
        size_t tab = name.find('\t');
        return c.PutText(tab == std::string::npos ? std::string() : name.substr(tab + 1));
    }
    if (c.Is("Desc2")) {
        // Takes the row from the second index, unlike Desc.
        std::string name = c.RowName(c.m);
        return name.empty() ? c.Nothing() : c.PutText(name);
    }
    if (c.Is("Desc")) return Description(c);
    if (c.Is("Path")) return PathCell(c);
    // The indexes change places here: the second is the row and the first the server. This test
    // and the sorted one must come before ServerHits, which would match both.
    if (c.Is("ServerHits2")) return c.CountOrZero(c.ServerCounter(c.Row(c.m), c.n), c.m);
    if (c.Is("ServerHitsSorted")) {
        // Gives the index of the row's counter at rank m, so that the servers can be listed by
        // hits. A negative answer means there is no such counter and is read as 0.
        int32_t k = NameTableItem_NthLargestSubEntry(c.table, c.n, c.reversed != 0, c.m);
        uint32_t counter = k < 0 ? 0 : c.ServerCounter(c.Row(c.n), static_cast<uint32_t>(k));
        if (counter) return c.Count(counter);
        // The countries table drops the line at a zero counter, where other tables show "0" for an
        // existing row.
        if (StartsWithNoCase(c.token, "TopCountriesServerHitsSorted")) return c.Nothing();
        return c.ZeroOrNothing(c.n);
    }
    if (c.Is("ServerHits")) {
        uint32_t counter = c.ServerCounter(c.Row(c.n), c.m);
        if (counter) return c.Count(counter);
        if (StartsWithNoCase(c.token, "Top404ErrorsServerHits")) return c.Nothing();
        return c.ZeroOrNothing(c.n);
    }
    if (c.Is("Hits") || c.Is("Streams")) {
        const NameTableItem* row = c.Row(c.n);
        return c.CountOrZero(row ? row->hits : 0, c.n);
    }
    if (c.Is("Length")) {
        uint32_t length = c.tableNo == T::TopPlayRewindForward ? StreamLength(c.table, c.tableNo, c.reversed, c.n) : 0;
        // A length of 0 is marked with a star. In tables other than TopPlayRewindForward the
        // length is 0 by definition, so the star is always there.
        return c.Put(std::to_string(length) + (length == 0 ? " *" : ""));
    }
    if (c.Is("ViewAverage")) return c.Count(StreamViewAverage(c.table, c.tableNo, c.reversed, c.n));
    if (c.Is("ViewPercent")) {
        double percent = StreamViewPercent(c.table, c.tableNo, c.reversed, c.n);
        return percent != 0 ? c.Format("%4.2f%%", percent) : c.Put("0.00%");
    }
    if (c.Is("Count")) return c.Count(StreamColumnValue(c.table, c.tableNo, c.reversed, c.n));
    if (c.Is("Average")) return c.Format("%1.2f", StreamAverage(c.table, c.tableNo, c.reversed, c.n, nullptr));
    if (PacketCell(c)) return;
    if (c.Is("CPUUsage")) {
        // Tables without processor figures show a plain zero, while a CPU table whose figure is
        // not available gives the remove marker below.
        if (!IsCpuTable(c.tableNo)) return c.Put("0.00%");
        int na = 0;
        double usage = StreamCpuUsage(c.table, c.tableNo, c.reversed, c.n, &na);
        return na ? c.Marker(kRemove) : c.Format("%2.2f%%", usage);
    }
    if (c.Is("MaxUsage")) {
        if (!IsCpuTable(c.tableNo)) return c.Put("0.00%");
        return c.Format("%2.2f%%", StreamMaxUsage(c.table, c.tableNo, c.reversed, c.n));
    }
    if (c.Is("Quality")) return Quality(c);
    if (c.Is("ServerAsPercent")) {
        uint32_t counter = c.ServerCounter(c.Row(c.n), c.m);
        // The line is dropped only when the row itself is missing; an existing row without hits
        // for this server shows a share of zero.
        if (!counter && !c.RowExists(c.n)) return c.Nothing();
        return c.Percent(counter, c.AllHits());
    }
    if (c.Is("AsPercent")) {
        const NameTableItem* row = c.Row(c.n);
        uint32_t hits = row ? row->hits : 0;
        if (!hits && !c.RowExists(c.n)) return c.Nothing();
        return c.Percent(hits, c.AllHits());
    }
    if (c.Is("Users")) {
        const NameTableItem* row = c.Row(c.n);
        return c.CountOrZero(row ? row->visits : 0, c.n);
    }
    if (c.Is("ServerName2Sorted"))
        return c.ServerName(NameTableItem_NthLargestSubEntry(c.table, c.n, c.reversed != 0, c.m));
    if (c.Is("ServerName2")) return c.ServerName(c.m);
    if (c.Is("Time")) return Time(c);
    if (c.Is("TotalHits"))
        return c.Count(static_cast<uint64_t>(c.ShownSum([](const NameTableItem* r) { return r->hits; })));
    if (c.Is("TotalUsers"))
        return c.Count(static_cast<uint64_t>(c.ShownSum([](const NameTableItem* r) { return r->visits; })));
    if (c.Is("TotalAsPercent"))
        return c.Percent(static_cast<uint64_t>(c.ShownSum([](const NameTableItem* r) { return r->hits; })),
                         c.AllHits());
    if (c.Is("Bytes")) {
        const NameTableItem* row = c.Row(c.n);
        double bytes = row ? row->bytes : 0;
        return bytes > 0 ? c.Kilobytes(bytes) : c.ZeroOrNothing(c.n);
    }
    if (c.Is("TotalBytes")) return c.Kilobytes(c.ShownSum([](const NameTableItem* r) { return r->bytes; }));
    if (c.Is("NonCachedAsPercent")) {
        const NameTableItem* row = c.Row(c.n);
        uint32_t nonCached = row ? row->transfers : 0;
        if (!nonCached && !c.RowExists(c.n)) return c.Nothing();
        // The share is of the row's own hits, unlike AsPercent, which takes the whole table as its
        // base.
        return c.Percent(nonCached, row ? row->hits : 0);
    }
    if (c.Is("NonCachedBytes")) {
        double bytes = RowSlotDoubleSum(c.table, c.reversed, c.n);
        return bytes > 0 ? c.Kilobytes(bytes) : c.ZeroOrNothing(c.n);
    }
    if (c.Is("TotalNonCachedBytes")) {
        const SummaryTable* table = c.table;
        uint32_t highest = c.tableNo < T::kCount ? TheStreamTables()[c.tableNo].highestRow : 0;
        uint32_t end = std::min<uint32_t>(highest + 1, StreamRowCount(table));
        double sum = 0;
        // Uses the same range of rows as ShownSum, but RowSlotDoubleSum wants a row's place and
        // not the row, so the loop is written out. Bottom counting is off, as it is there.
        for (uint32_t i = c.firstRow; i < end; ++i) sum += RowSlotDoubleSum(table, 0, i);
        return c.Kilobytes(sum);
    }
    if (DebugCell(c)) return;
    // The graph of the section (streamreport/StreamGraphs.h); a graph the
    // template may not change shows nothing.
    if (c.Is("NoeditGraph")) return c.Nothing();
    if (c.Is("Graph"))
        return ExpandGraphCell(c.run, c.context, c.value, c.size, c.cell.data(), c.section.data(), c.table, c.tableNo,
                               c.reversed, c.firstRow, c.markerFlag, reinterpret_cast<void*>(c.status));
    // An unknown cell name leaves a blank and keeps its line.
    c.Put("");
}

// Replaces the first "%s" of the host's text by text.
std::string WithSection(const char* format, std::string_view section) {
    std::string out = format ? format : "";
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, section);
    return out;
}

}  // namespace

// Spells out a path row, whose name is a chain of eight-digit hexadecimal page numbers, as page
// names separated by line breaks. "0000000A0000001F" is the page numbered 10, then the page
// numbered 31. The row is taken without bottom counting.
std::string StreamPathText(AnalysisContext* context, const SummaryTable* table, uint32_t n) {
    const NameTableItem* row = StreamRowAt(table, 0, n);
    if (!context || !row || !row->name) return "";
    const TemplateTables& tables = context->templateTables;
    const SummaryTable* documents =
        tables.tables && T::TopDocuments < tables.tableCount ? &tables.tables[T::TopDocuments] : nullptr;
    std::string text;
    std::string_view steps(row->name);
    // Moves on by whole steps, so a tail of fewer than eight digits is ignored.
    for (size_t at = 0; at + kPathStepDigits <= steps.size(); at += kPathStepDigits) {
        uint32_t code = 0;
        for (size_t d = 0; d < kPathStepDigits; ++d) {
            char ch = steps[at + d];
            // A character that is not a hexadecimal digit counts as 0 and does not end the path.
            uint32_t digit = ch >= '0' && ch <= '9'   ? ch - '0'
                             : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                             : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                      : 0;
            code = code * 16 + digit;
        }
        const NameTableItem* page = nullptr;
        // Compares the number stored in each row and not its place, so the documents table may be
        // sorted without breaking the paths. The search stops at the first match.
        for (uint32_t i = 0; i < StreamRowCount(documents) && !page; ++i)
            if (const NameTableItem* item = documents->items[i]; item && item->rowNumber == code) page = item;
        // A step without a page, or a page without a name, ends the path.
        if (!page || !page->name || !page->name[0]) break;
        if (!text.empty()) text += "\r\n";
        text += page->name;
    }
    return text;
}

// The entry point: announces a new section to the host, then answers the cell into the caller's
// buffer.
void ExpandReportElement(ReportRun* run, AnalysisContext* context, char* value, uint32_t size, const char* token,
                         const char* section, SummaryTable* table, uint32_t tableNumber, uint32_t firstRow,
                         int* markerFlag, void* statusCallback) {
    if (!value || size == 0) return;
    // Emptied before the other arguments are checked, so that an early return still leaves the
    // caller a terminated string.
    value[0] = '\0';
    if (!context || !token || !section) return;
    std::string_view whole(token);
    size_t sectionLength = std::strlen(section);
    auto status = reinterpret_cast<ZAN_StatusFn>(statusCallback);
    if (status) {
        std::string& last = TheEngine().State<ElementProgress>().lastSection;
        // The text is sent when the section differs from the last one announced, not once for each
        // cell. Cells of sections A, A, B, A give three texts.
        if (last != section) {
            last = section;
            std::string text = WithSection(LoadResourceString(kWritingSectionText), section);
            status(0, text.c_str(), 0);
        }
    }
    // The first braces fill the writer with buffer, size and flag; the rest follow the field order
    // of Cell. The length is compared before the cut because substr throws when its start lies
    // past the end. Only the section's length is used here, so the caller must pass the section
    // that the token begins with.
    Cell c{{value, size, markerFlag},
           run,
           context,
           whole,
           whole.size() > sectionLength ? whole.substr(sectionLength) : std::string_view(),
           section,
           table,
           tableNumber,
           firstRow,
           status,
           StartsWithNoCase(whole, "TopBottom") ? 1 : 0,
           static_cast<uint32_t>(ParseTokenRowIndex(token)),
           static_cast<uint32_t>(ParseTokenSubIndex(token))};
    Expand(c);
}

ZAN_NAMESPACE_END
