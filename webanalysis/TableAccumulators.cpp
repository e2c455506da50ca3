#include "webanalysis/TableAccumulators.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/IntranetMatch.h"
#include "webanalysis/AccumulatorSupport.h"
#include "webanalysis/AgentTables.h"
#include "webanalysis/ContentGroupCounts.h"
#include "webanalysis/GeoRegions.h"
#include "webanalysis/PathsAnalysis.h"
#include "foundation/Engine.h"
#include "foundation/FileType.h"
#include "foundation/HostTexts.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrecFields.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace accumulate {

namespace {

// The place of a name among a table's row place hints: its length and its
// first and last eight bytes (all of a shorter name) mixed, so that names
// alike but for a few characters near their end (pages and referrers that
// differ in a number) mostly land apart.
size_t NameSketch(const char* name, size_t length) {
    uint64_t head = 0, tail = 0;
    if (length >= 8) {
        std::memcpy(&head, name, 8);
        std::memcpy(&tail, name + length - 8, 8);
    } else if (length >= 4) {
        // Two words that overlap in the middle cover every byte.
        uint32_t first = 0, last = 0;
        std::memcpy(&first, name, 4);
        std::memcpy(&last, name + length - 4, 4);
        head = first;
        tail = last;
    } else {
        for (size_t i = 0; i < length; ++i) head = head << 8 | static_cast<unsigned char>(name[i]);
    }
    uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length;
    mixed *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> 32) % kRowPlaceHints;
}

}  // namespace

RowRef RowBySketch(AnalysisContext* context, size_t index, SummaryTable* table, const char* name) {
    return RowBySketch(context, index, table, TableNameKey{name, static_cast<uint32_t>(std::strlen(name)), 0});
}

namespace {

// RowBySketch's lookup when the hint did not hold the row: out of line, so
// that the hint's check needs no saved registers.
// The hint is found again from the name's sketch: the check before holds
// fewer values in registers so.
[[gnu::noinline]] RowRef RowLookedUp(AnalysisContext* context, size_t index, SummaryTable* table, TableNameKey key) {
    uint32_t& hint = context->rowPlaceHints[index][NameSketch(key.text, key.length)];
    key.hash = TableNameHash(key.text, key.length);
    RowRef found = Row(table, key);
    if (found.row) context->lastRowPlace[index] = hint = static_cast<uint32_t>(found.number);
    return found;
}

}  // namespace

RowRef RowBySketch(AnalysisContext* context, size_t index, SummaryTable* table, TableNameKey key) {
    const uint32_t place = context->rowPlaceHints[index][NameSketch(key.text, key.length)];
    if (NameTableItem* row = SummaryTable_RowAtPlace(table, place, key)) {
        context->lastRowPlace[index] = place;
        return {row, static_cast<int32_t>(place), false};
    }
    return RowLookedUp(context, index, table, key);
}

RowRef RowByHash(AnalysisContext* context, size_t index, SummaryTable* table, const TableNameKey& name) {
    // The hash's high bits pick the hint: its low bits alone may fall
    // together for names alike.
    size_t pick = static_cast<size_t>((uint64_t{name.hash} * 0x9E3779B97F4A7C15ull) >> 32) % kRowPlaceHints;
    uint32_t& hint = context->rowPlaceHints[index][pick];
    if (NameTableItem* row = SummaryTable_RowAtPlace(table, hint, name)) {
        context->lastRowPlace[index] = hint;
        return {row, static_cast<int32_t>(hint), false};
    }
    RowRef found = Row(table, name);
    if (found.row) context->lastRowPlace[index] = hint = static_cast<uint32_t>(found.number);
    return found;
}

}  // namespace accumulate

using namespace accumulate;

namespace {

constexpr uint16_t kIISFormat = 3;
constexpr uint16_t kReferrerLogFormat = 7;
constexpr uint32_t kNotModified = 304;
constexpr size_t kAdPathLength = 1024;
constexpr size_t kExtensionPathLength = 260;
constexpr size_t kReferringSiteLength = 200;
constexpr char kCompanySeparator = '\x1e';
constexpr std::array<std::string_view, 7> kEnglishWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The first '/' or '\\' from text on, else the text's end (its zero byte,
// or limit where it is cut). Read sixteen bytes at a time where the
// processor has the registers, then eight, while they lie before limit: the
// lowest byte flagged in a word is a zero, '/' or '\\' (a flag above it may
// be false, none below).
const char* SeparatorOrEnd(const char* text, const char* limit) {
#if defined(__SSE2__)
    const __m128i slashes = _mm_set1_epi8('/'), backslashes = _mm_set1_epi8('\\');
    while (limit - text >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(bytes, slashes), _mm_cmpeq_epi8(bytes, backslashes));
        const __m128i found = _mm_or_si128(separators, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
        if (const auto flags = static_cast<unsigned>(_mm_movemask_epi8(found))) return text + std::countr_zero(flags);
        text += 16;
    }
#endif
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    while (limit - text >= 8) {
        uint64_t word;
        std::memcpy(&word, text, 8);
        uint64_t slash = word ^ (kOnes * '/'), backslash = word ^ (kOnes * '\\');
        uint64_t flags = (((word - kOnes) & ~word) | ((slash - kOnes) & ~slash) | ((backslash - kOnes) & ~backslash)) &
                         kHighs;
        if (flags) return text + (std::countr_zero(flags) >> 3);
        text += 8;
    }
    while (text < limit && *text && !IsSeparator(*text)) ++text;
    return text;
}

// szURL without its query (room REC_URL_SIZE).
void URLWithoutQuery(const ZanRecord* record, char* out) {
    CopyCut(out, record->szURL, REC_URL_SIZE - 1);
    if (char* q = std::strchr(out, '?')) *q = '\0';
}

const char* TextOf(const char* text) { return text ? text : ""; }

// QVUI_stricmpf(a, b) == 0, without the call: ASCII letters in either case
// and '\\' as '/'. The home page's path is short, and most URLs differ from
// it within a few characters.
bool SameFileName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = IsSeparator(*a) ? '/' : qv::text::AsciiLower(*a);
        char y = IsSeparator(*b) ? '/' : qv::text::AsciiLower(*b);
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// SiteSchemeLength's answer for a "file:///" referrer: its site is the
// referrer as it stands.
constexpr size_t kWholeReferrer = static_cast<size_t>(-1);

// The length of the scheme a referrer of that length begins with, any case:
// "http://", "https://" or "ftp://"; 0 for another one or none, and
// kWholeReferrer for "file:///". A referrer of eight bytes or more is read
// as one word folded to lower case.
size_t SiteSchemeLength(const char* referrer, size_t length) {
    if (length < 8) {
        for (std::string_view scheme : {std::string_view("http://"), std::string_view("ftp://")})
            if (StartsWithNoCase(referrer, scheme.data())) return scheme.size();
        return 0;
    }
    uint64_t word;
    std::memcpy(&word, referrer, 8);
    word = qv::text::AsciiLower8(word);
    char head[8];
    std::memcpy(head, &word, 8);
    if (std::memcmp(head, "http://", 7) == 0) return 7;
    if (std::memcmp(head, "https://", 8) == 0) return 8;
    if (std::memcmp(head, "ftp://", 6) == 0) return 6;
    if (std::memcmp(head, "file:///", 8) == 0) return kWholeReferrer;
    return 0;
}

// The paths analysis marks which roots a new page or form row is (row flags
// 4 and 0x80) and records the visit's forward and reverse steps; the visit
// has seen no page until its first page or form is counted.
void PathSteps_MarkRoots(AnalysisContext* context, const RowRef& page) {
    PathsAnalysis_MarkNewPageRow(context, page.row, page.number);
}
int PathSteps_Record(AnalysisContext* context, NameTableItem* visitor, const RowRef& page, bool isForm) {
    bool firstPage = KeyCount(visitor, kKeysDocuments) == 0 && KeyCount(visitor, kKeysForms) == 0;
    return PathsAnalysis_RecordPage(context, visitor, page.row, page.number, isForm, firstPage);
}

// The visit's first page (or form) counts in TopEntryPage.
template <class Name>
bool CountEntryPage(AnalysisContext* context, const Name& url, uint32_t slot) {
    ClearEmpty(TopEntryPage);
    RowRef entry = Row(context, TopEntryPage, url);
    if (!entry.row) return false;
    NameTableItem_CountHitAndVisit(entry.row, slot, true);
    return true;
}

// The host text of the default domain, read once per run (the host texts
// are guarded by a lock).
const char* DefaultDomainText(AnalysisContext* context) {
    if (context->defaultDomainText.empty()) context->defaultDomainText = LoadResourceString(kHostTextDefaultDomain);
    return context->defaultDomainText.c_str();
}

// Whether the record's domain is the default domain (any case): mostly the
// very text, compared whole (within the record's room, without a call for a
// short text) before any case folding.
bool IsDefaultDomain(AnalysisContext* context, const ZanRecord* record) {
    const char* text = DefaultDomainText(context);
    size_t size = context->defaultDomainText.size() + 1;
    if (size <= sizeof record->szDomain && SameBytes(record->szDomain, text, size)) return true;
    return strcasecmp(record->szDomain, text) == 0;
}

// Every URL of the list (after %xx decoding) occurs in the upper-cased path.
bool AllOccur(const std::vector<std::string>& urls, const char* upperPath) {
    if (urls.empty()) return false;
    char decoded[kAdURLListSize];
    for (const std::string& url : urls) {
        CopyCut(decoded, url.c_str(), sizeof decoded - 1);
        DecodeURLEscapes(decoded);
        if (!std::strstr(upperPath, decoded)) return false;
    }
    return true;
}

bool CountAd(AnalysisContext* context, uint16_t table, uint32_t list, const std::string& name, uint32_t slot,
             NameTableItem* visitor) {
    ClearEmpty(TopAds);
    ClearEmpty(table);
    RowRef ad = Row(context, TopAds, name.c_str());
    if (!ad.row) return false;
    NameTableItem_CountHit(ad.row, slot);
    RowRef kind = Row(context, table, name.c_str());
    if (!kind.row) return false;
    NameTableItem_CountHit(kind.row, slot);
    return CountVisitPerVisit(visitor, list, kind.number, kind.row, slot);
}

bool CountHitAndVisitIn(AnalysisContext* context, uint16_t table, const char* name, uint32_t slot,
                        bool newVisit = true) {
    RowRef ref = Row(context, table, name);
    if (!ref.row) return false;
    NameTableItem_CountHitAndVisit(ref.row, slot, newVisit);
    return true;
}

// The same for a name whose length is known.
[[gnu::always_inline]] inline bool CountHitAndVisitIn(AnalysisContext* context, uint16_t table, std::string_view name,
                                                      uint32_t slot, bool newVisit = true) {
    RowRef ref = Row(context, table, name.data(), name.size());
    if (!ref.row) return false;
    NameTableItem_CountHitAndVisit(ref.row, slot, newVisit);
    return true;
}

// Creates the fixed rows of a table, in order, with its first hit of the run.
template <class NameOf>
bool MakeFixedRows(AnalysisContext* context, uint16_t table, int count, NameOf&& nameOf) {
    if (!Descriptor(table).empty) return true;
    ClearEmpty(table);
    for (int i = 0; i < count; ++i)
        if (!Row(context, table, nameOf(i).data()).row) return false;
    return true;
}

// Whether the bytes at text are name's: a name shorter than a word (a
// weekday's) compared byte by byte, without a call.
bool SameShortName(const char* text, std::string_view name) {
    if (name.size() >= 8) return SameBytes(text, name.data(), name.size());
    for (size_t i = 0; i < name.size(); ++i)
        if (text[i] != name[i]) return false;
    return true;
}

// The row of name (ended by a zero byte) looked up in the table: a row that
// is not at its fixed place, or not indexed there. Out of line: the rows of
// a table made by MakeFixedRows stand at their places.
[[gnu::noinline]] NameTableItem* FixedRowLookedUp(SummaryTable* t, size_t place, std::string_view name) {
    if (place < t->items.size()) {
        NameTableItem* row = t->items[place];
        if (row->name && row->list != NameTableItem::List::Free && !row->indexed &&
            std::strcmp(row->name, name.data()) == 0)
            return row;
    }
    return Row(t, name.data()).row;
}

// The row of name (ended by a zero byte), found first at its fixed place
// (rows made in order): an indexed row there is compared by its length
// first, without a call for a short name.
inline NameTableItem* FixedRow(AnalysisContext* context, uint16_t table, size_t place, std::string_view name) {
    SummaryTable* t = Table(context, table);
    if (place < t->items.size()) [[likely]] {
        NameTableItem* row = t->items[place];
        if (row->indexed && row->nameLength == name.size() && row->name &&
            row->list != NameTableItem::List::Free && SameShortName(row->name, name))
            return row;
    }
    return FixedRowLookedUp(t, place, name);
}

// "00:00-00:59" .. "23:00-23:59" (each ended by a zero byte).
constexpr std::array<std::array<char, 12>, 24> kHourRowNames = [] {
    std::array<std::array<char, 12>, 24> made{};
    for (int h = 0; h < 24; ++h) {
        const char digits[2] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10)};
        const char text[12] = {digits[0], digits[1], ':', '0', '0', '-', digits[0], digits[1], ':', '5', '9', '\0'};
        for (size_t i = 0; i < 12; ++i) made[static_cast<size_t>(h)][i] = text[i];
    }
    return made;
}();

std::string_view HourRowName(int hour) { return {kHourRowNames[static_cast<size_t>(hour)].data(), 11}; }

std::string_view ShortWeekday(const AnalysisContext* context, int day) {
    return context->reportStrings ? std::string_view(context->reportStrings->shortWeekdays[static_cast<size_t>(day)])
                                  : kEnglishWeekdays[static_cast<size_t>(day)];
}

}  // namespace

namespace {

// The key of text: the visitor row's own (it was hashed when the row was
// indexed) when the row is indexed under that very text, else made anew.
TableNameKey KeyOf(const char* text, const NameTableItem* visitor) {
    if (visitor && visitor->indexed && visitor->name && std::strcmp(visitor->name, text) == 0)
        return TableNameKey{text, visitor->nameLength, visitor->nameHash};
    return MakeTableNameKey(text);
}

// The key of the record's host, as KeyOf makes it, without a string
// compare: the row's name is compared over its length with the host's
// room, which holds every byte read (a shorter host differs at its end, as
// the name holds no zero byte).
TableNameKey HostKeyOf(const ZanRecord* record, const NameTableItem* visitor) {
    const char* host = record->szHost;
    if (visitor && visitor->indexed && visitor->name) {
        uint32_t length = visitor->nameLength;
        if (length < sizeof record->szHost && host[length] == '\0' && SameBytes(visitor->name, host, length))
            return TableNameKey{host, length, visitor->nameHash};
    }
    return MakeTableNameKey(host);
}

// VisitorTracking_CountHit, with the hit's visitor row (null: none) whose
// name is usually the one looked up here, and the host's and the alias's
// keys when the visitor's lookup made them (null: made here). A returning
// visitor's hit tries the row its last hit counted in first.
int CountVisitorTracking(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                         const NameTableItem* visitor, const TableNameKey* hostKey = nullptr,
                         const TableNameKey* aliasKeyMade = nullptr, bool returning = false) {
    if (!Enabled(d, VisitorTracking) || Full(d, VisitorTracking)) return 1;
    ClearEmpty(d, VisitorTracking);
    const char* alias = record->szSessionId[0] ? record->szSessionId : record->lpszCookie;
    bool hasAlias = alias && *alias;
    // The visitor is named by the alias when there is one, else by the host.
    TableNameKey nameKey, aliasKey{};
    if (hostKey && aliasKeyMade) {
        nameKey = *hostKey;
        aliasKey = *aliasKeyMade;
    } else {
        nameKey = hasAlias ? MakeTableNameKey(record->szHost) : HostKeyOf(record, visitor);
        if (hasAlias) aliasKey = KeyOf(alias, visitor);
    }
    uint32_t flags = 0;
    SummaryTable* table = Table(context, VisitorTracking);
    const TableNameKey* aliasArg = hasAlias ? &aliasKey : nullptr;
    AnalysisContext::VisitorRowPlaces* places = returning ? VisitorRowPlacesOf(context, visitor) : nullptr;
    uint32_t found = places ? SummaryTable_FindOrAddKeyAt(kTableModeRows, &flags, context, table, places->tracking,
                                                          nameKey, aliasArg, record->tTime, 0, 0, 0)
                            : SummaryTable_FindOrAddKey(kTableModeRows, &flags, context, table, nameKey, aliasArg,
                                                        record->tTime, 0, 0, 0);
    if (found == 0) return 0;
    NameTableItem* row = table->items[found - 1];
    if (places)
        places->tracking = found - 1;
    else
        RememberVisitorTrackingRow(context, visitor, found - 1);
    NameTableItem_CountHit(row, slot);
    if (record->tTime > row->lastPageTime) row->lastPageTime = record->tTime;
    return 1;
}

}  // namespace

int VisitorTracking_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot) {
    return CountVisitorTracking(TheReportTableDescriptors(), context, record, slot, nullptr);
}

int Ads_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor) {
    // Most runs have no campaigns: that is asked first.
    if (context->adEntries.empty()) return 1;
    if (!Enabled(TopAds) && !Enabled(TopAdClicks) && !Enabled(TopAdViews)) return 1;
    char path[kAdPathLength + 1];
    size_t n = CopyCut(path, record->lpszURLPath, kAdPathLength);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 'a' && c <= 'z') path[i] = static_cast<char>(c - 32);
    }
    for (const AdViewsEntry& entry : context->adEntries) {
        bool matched = false;
        if (AllOccur(entry.viewURLs, path)) {
            matched = true;
            if (!CountAd(context, TopAdViews, kKeysAdViews, entry.name, slot, visitor)) return 0;
        }
        if (AllOccur(entry.clickURLs, path)) {
            matched = true;
            if (!CountAd(context, TopAdClicks, kKeysAdClicks, entry.name, slot, visitor)) return 0;
        }
        if (matched) break;
    }
    return 1;
}

namespace {

int CountEntryRequest(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                      int newVisitor, LazyNameKey* url) {
    if (!newVisitor) return 1;
    ClearEmpty(d, TopEntryRequest);
    if (record->dwHitClass & REC_FORM) {
        char withoutQuery[REC_URL_SIZE];
        URLWithoutQuery(record, withoutQuery);
        return CountHitAndVisitIn(context, TopEntryRequest, withoutQuery, slot) ? 1 : 0;
    }
    LazyNameKey own(record->szURL);
    // Counted at the first hit of each visit, whose requests seldom repeat
    // one after another: the row is looked for by its sketch straight away,
    // not first where the last entry request's row was.
    const std::string_view request = (url ? url : &own)->View();
    RowRef entry = RowBySketch(context, TopEntryRequest, Table(context, TopEntryRequest),
                               TableNameKey{request.data(), static_cast<uint32_t>(request.size()), 0});
    if (!entry.row) return 0;
    NameTableItem_CountHitAndVisit(entry.row, slot, true);
    return 1;
}

}  // namespace

int EntryRequest_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor,
                          LazyNameKey* url) {
    return CountEntryRequest(TheReportTableDescriptors(), context, record, slot, newVisitor, url);
}

int HomePage_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, bool overrideMultiHome) {
    bool home;
    if (record->wLogFormat == kIISFormat && !TheEngine().Settings().OverrideIISHomePage) {
        const char* path = TextOf(record->lpszURLPath);
        while (IsSeparator(*path)) ++path;
        home = *path == '\0';
    } else {
        home = SameFileName(record->szURL, context->homePagePath.c_str());
        if (home && record->szSite[0] && !overrideMultiHome)
            home = !context->homePageURL.empty() && StartsWithNoCase(record->szURL, context->homePageURL.c_str());
    }
    if (home && slot < 32) ++context->templateTables.homePageHitsBySlot[slot];
    return 1;
}

namespace {

int CountDocuments(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                   NameTableItem* visitor, LazyNameKey* url) {
    if (Full(d, TopDocuments)) return 1;
    if (!Enabled(d, TopDocuments) && !Enabled(d, TopEntryPage) && !Enabled(d, TopExit) && !Enabled(d, TopPaths) &&
        !Enabled(d, TopSinglePage) && !Enabled(d, TopBottom) && !Enabled(d, TopReversePaths))
        return 1;
    if (record->dwHitClass & REC_UPLOAD) return 1;
    ++context->templateTables.pageViews;
    ClearEmpty(d, TopDocuments);
    ClearEmpty(d, TopBottom);
    ClearEmpty(d, TopPaths);
    ClearEmpty(d, TopReversePaths);

    LazyNameKey own(record->szURL);
    LazyNameKey& key = url ? *url : own;
    RowRef page = Row(context, TopDocuments, key.View());
    if (!page.row) return 0;
    if (page.created) PathSteps_MarkRoots(context, page);
    NameTableItem_CountHit(page.row, slot);
    if (!PathSteps_Record(context, visitor, page, false)) return 0;
    if (visitor) PageTiming(visitor, context->templateTables.tables, 0, page.number, record->tTime);

    bool newVisit = false;
    if (!CountVisitPerVisit(visitor, kKeysDocuments, page.number, page.row, slot, &newVisit)) return 0;
    if (newVisit && visitor && KeyCount(visitor, kKeysDocuments) == 1 && KeyCount(visitor, kKeysForms) == 0 &&
        !CountEntryPage(context, key.View(), slot))
        return 0;
    return 1;
}

}  // namespace

int Documents_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                       LazyNameKey* url) {
    return CountDocuments(TheReportTableDescriptors(), context, record, slot, visitor, url);
}

namespace {

int CountDownloads(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                   NameTableItem* visitor, LazyNameKey* url) {
    if (!record->lpszURLExt || !Enabled(d, TopDownloads)) return 1;
    // The download types decide as the document types do.
    if (!context->downloadTypes.Match(record->lpszURLExt, record->wMethod)) return 1;
    ClearEmpty(d, TopDownloads);
    LazyNameKey own(record->szURL);
    RowRef file = Row(context, TopDownloads, (url ? url : &own)->View());
    if (!file.row) return 0;
    NameTableItem_CountHit(file.row, slot);
    return CountVisitPerVisit(visitor, kKeysDownloads, file.number, file.row, slot) ? 1 : 0;
}

}  // namespace

int Downloads_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                       LazyNameKey* url) {
    return CountDownloads(TheReportTableDescriptors(), context, record, slot, visitor, url);
}

int Uploads_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                     LazyNameKey* url) {
    if (!Enabled(TopUploads)) return 1;
    ClearEmpty(TopUploads);
    LazyNameKey own(record->szURL);
    RowRef file = Row(context, TopUploads, (url ? url : &own)->View());
    if (!file.row) return 0;
    NameTableItem_CountHit(file.row, slot);
    return CountVisitPerVisit(visitor, kKeysUploads, file.number, file.row, slot) ? 1 : 0;
}

namespace {

int CountExtensions(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot) {
    if (record->dwStatus == kNotModified) return 1;
    ClearEmpty(d, TopExtensions);
    // The extension is looked up where it stands, up to its query mark.
    const char* ext = "";
    size_t length = 0;
    char path[kExtensionPathLength + 1];
    if (record->lpszURLExt) {
        ext = record->lpszURLExt;
        while (length < REC_URL_SIZE - 1 && ext[length] && ext[length] != '?') ++length;
    } else {
        CopyCut(path, record->lpszURLPath, kExtensionPathLength);
        if (char* q = std::strchr(path, '?')) *q = '\0';
        const char* dot = std::strrchr(path, '.');
        if (dot && dot[1]) {
            ext = dot + 1;
            length = std::strlen(ext);
        } else if (const FilterString* page = context->defaultPages.get(); page && page->Text) {
            if (const char* pageDot = std::strrchr(page->Text, '.')) {
                ext = pageDot + 1;
                length = strnlen(ext, kExtensionPathLength);
                if (const char* q = static_cast<const char*>(std::memchr(ext, '?', length)))
                    length = static_cast<size_t>(q - ext);
            }
        }
    }
    RowRef row = Row(context, TopExtensions, ext, length);
    if (!row.row) return 0;
    NameTableItem_CountHit(row.row, slot);
    row.row->bytes += record->dwBytes;
    return 1;
}

}  // namespace

int Extensions_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot) {
    return CountExtensions(TheReportTableDescriptors(), context, record, slot);
}

namespace {

int CountDirectory(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                   NameTableItem* visitor) {
    if (!Enabled(d, TopDirectory)) return 1;
    if (StartsWithNoCase(TextOf(record->lpszURL), "http://")) return 1;
    ClearEmpty(d, TopDirectory);
    // The folder is the head of the URL, looked up where it stands: the
    // URL is read at most to its first few separators, not measured or
    // copied.
    const char* folder = record->szURL;
    const char* limit = folder + (REC_URL_SIZE - 1);
    const char* path = folder;
    const std::string& home = context->homePageURL;
    if (!home.empty() && StartsWithNoCase(folder, home.c_str())) {
        path = folder + strnlen(folder, std::min<size_t>(home.size(), REC_URL_SIZE - 1));
    } else if (StartsWithNoCase(folder, "http://")) {
        path = SeparatorOrEnd(folder + 7, limit);
    }
    // The folder ends at the separator after its first one (the site and
    // its first folder), after that first one alone (the site root) or at
    // the first one of a path that starts without one; else at the URL's
    // end.
    const char* end;
    if (path < limit && IsSeparator(*path)) {
        end = SeparatorOrEnd(path + 1, limit);
        if (end == limit || !*end) end = path + 1;
    } else {
        end = SeparatorOrEnd(path, limit);
    }
    size_t length = static_cast<size_t>(end - folder);
    RowRef row = Row(context, TopDirectory, folder, length);
    if (!row.row) return 0;
    NameTableItem_CountHit(row.row, slot);
    if (!CountVisitPerVisit(visitor, kKeysDirectories, row.number, row.row, slot)) return 0;
    if (record->dwStatus != kNotModified) {
        ++row.row->transfers;
        row.row->bytes += record->dwBytes;
    }
    return 1;
}

}  // namespace

int Directory_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor) {
    return CountDirectory(TheReportTableDescriptors(), context, record, slot, visitor);
}

namespace {

// known: the referrer's first '?', else its end, when a step before found
// it (null: found here).
int CountReferrers(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                   int newVisitor, int32_t* siteRow, const char* known = nullptr) {
    *siteRow = -1;
    if (!newVisitor && record->wLogFormat != kReferrerLogFormat) return 1;
    char* referrer = record->lpszReferrer;
    const char* noReferrer = GenericText(context, kGenericNoReferrer, "No Referrer");
    // The referrer is measured once, for both tables, in one pass to its
    // query mark (or its end) and one over its query.
    size_t length = 0;
    char* query = nullptr;
    if (referrer) {
        // known is the same text's '?' (or end), found by an earlier step.
        char* stop = known ? referrer + (known - referrer) : ::strchrnul(referrer, '?');
        length = static_cast<size_t>(stop - referrer);
        if (*stop) {
            query = stop;
            length += 1 + std::strlen(stop + 1);
        }
    }
    if (Enabled(d, TopReferers)) {
        ClearEmpty(d, TopReferers);
        // A long query is cut in the record itself, for the steps after;
        // the referrer's length follows the cut.
        if (query && static_cast<size_t>(referrer + length - query - 1) > kReferrerQueryKept) {
            query[1 + kReferrerQueryKept] = '\0';
            length = static_cast<size_t>(query + 1 + kReferrerQueryKept - referrer);
        }
        // The hits counted here are mostly the first of their visits, whose
        // referrers seldom repeat one after another: the row is looked for
        // by its sketch straight away, not first where the last referrer's
        // row was.
        RowRef row = length ? RowBySketch(context, TopReferers, Table(context, TopReferers),
                                          TableNameKey{referrer, static_cast<uint32_t>(length), 0})
                            : Row(context, TopReferers, noReferrer);
        if (!row.row) return 0;
        NameTableItem_CountHitAndVisit(row.row, slot, true);
    }
    if (Enabled(d, TopReferingSites)) {
        ClearEmpty(d, TopReferingSites);
        // The site: the referrer cut to kReferringSiteLength, up to the
        // first '/', '\\' or ':' after its scheme, which becomes a '/'. Only
        // the site is copied.
        char site[kReferringSiteLength + 1];
        size_t cut = std::min(length, kReferringSiteLength);
        size_t siteLength = cut;
        if (cut == 0) {
            siteLength = CopyCut(site, noReferrer, kReferringSiteLength);
        } else {
            size_t end = cut;
            size_t at = SiteSchemeLength(referrer, length);
            if (at != kWholeReferrer) {
                const char* mark = std::strpbrk(referrer + at, "/\\:");
                if (mark && mark < referrer + cut) end = static_cast<size_t>(mark - referrer);
            }
            std::memcpy(site, referrer, end);
            siteLength = end;
            if (end < cut) site[siteLength++] = '/';
            site[siteLength] = '\0';
        }
        RowRef row = Row(context, TopReferingSites, site, siteLength);
        if (!row.row) return 0;
        NameTableItem_CountHitAndVisit(row.row, slot, true);
        *siteRow = row.number;
    }
    return 1;
}

}  // namespace

int Referrers_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor,
                       int32_t* siteRow) {
    return CountReferrers(TheReportTableDescriptors(), context, record, slot, newVisitor, siteRow);
}

namespace {

int CountAuthUsers(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot) {
    // Most hits name no user: that is asked first.
    if (!record->lpszUser || !record->lpszUser[0] || !Enabled(d, TopAuthUsers)) return 1;
    ClearEmpty(d, TopAuthUsers);
    RowRef user = Row(context, TopAuthUsers, record->lpszUser);
    if (!user.row) return 0;
    NameTableItem_CountHit(user.row, slot);
    uint32_t now = record->tTime;
    if (user.created || user.row->lastUse < now) {
        if (user.created || now - user.row->lastUse > context->cachedTime) NameTableItem_CountVisit(user.row, slot);
        user.row->lastUse = std::max(user.row->lastUse, now);
    }
    return 1;
}

}  // namespace

int AuthUsers_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot) {
    return CountAuthUsers(TheReportTableDescriptors(), context, record, slot);
}

namespace {

int CountSuffixes(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                  int newVisitor) {
    if (!Enabled(d, TopSuffixes)) return 1;
    const char* domain = record->szDomain;
    size_t length = strnlen(domain, REC_DOMAIN_SIZE - 1);
    // The suffix follows the last dot that has more than two characters
    // after it; none when there is no such dot (a two-letter suffix alone)
    // or when it is digits and dots only (a numeric address).
    if (length < 4) return 1;
    const char* dot = static_cast<const char*>(::memrchr(domain, '.', length - 3));
    if (!dot) return 1;
    const char* rest = dot + 1;
    if (std::all_of(rest, domain + length, [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) return 1;
    std::string_view suffix(rest, static_cast<size_t>(domain + length - rest));
    for (size_t i = 0; i < context->orgTypes.size(); ++i) {
        const std::string& type = context->orgTypes[i].suffix;
        if (type.size() != suffix.size() || strncasecmp(type.data(), suffix.data(), suffix.size()) != 0) continue;
        ClearEmpty(d, TopSuffixes);
        return CountHitAndVisitIn(context, TopSuffixes, OrgTypeLabel(*context, i), slot, newVisitor != 0)
                   ? 1
                   : 0;
    }
    return 1;
}

}  // namespace

int Suffixes_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor) {
    return CountSuffixes(TheReportTableDescriptors(), context, record, slot, newVisitor);
}

namespace {

int CountGeography(ReportTableDescriptors& d, AnalysisContext* context, const ReportRun* run, ZanRecord* record,
                   uint32_t slot, int newVisitor, const CompanyLookupResult& company, bool found) {
    if (!newVisitor) return 1;
    char code[REC_DOMAIN_SIZE] = {'U', 'S', '\0'};
    size_t codeLength = 2;
    bool numeric = false;
    if (found) {
        codeLength = CopyCut(code, company.country.c_str(), sizeof code - 1);
    } else {
        const char* dot = std::strrchr(record->szDomain, '.');
        const char* suffix = dot ? dot + 1 : nullptr;
        numeric = !suffix || std::all_of(suffix, suffix + std::strlen(suffix), [](char c) { return c >= '0' && c <= '9'; });
        if (!numeric) {
            bool us = std::any_of(context->usDomains.begin(), context->usDomains.end(),
                                  [&](const std::string& d) { return strcasecmp(d.c_str(), suffix) == 0; });
            if (!us) {
                if (std::strlen(suffix) <= 2)
                    codeLength = CopyCut(code, suffix, 2);
                else
                    numeric = true;
            }
        }
    }
    if (!numeric)
        for (char* p = code; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    // Every name below is looked up by its length, the code's too.
    std::string_view country(code, codeLength);

    const std::string& home = context->homeCountry;
    bool everyHome = home == "*";
    // Whether a numeric client is at home is never asked.
    bool atHome = !numeric && (everyHome || strcasecmp(code, home.c_str()) == 0);
    TemplateTables& totals = context->templateTables;
    if (slot < 32) {
        if (numeric)
            ++totals.numericHitsBySlot[slot];
        else if (!atHome)
            ++totals.foreignHitsBySlot[slot];
        else
            ++totals.domesticHitsBySlot[slot];
    }

    if (!numeric && !Full(d, TopCountries) && Enabled(d, TopCountries)) {
        ClearEmpty(d, TopCountries);
        RowRef row = Row(context, TopCountries, country.data(), country.size());
        if (!row.row) return 0;
        NameTableItem_CountHitAndVisit(row.row, slot, true);
        const ServerList* servers = run && run->profile ? &run->profile->Servers : nullptr;
        if (!NameTableItem_CountPerServer(row.row, record->wServer, servers)) return 0;
    }
    if (!Full(d, TopGeoRegions) && Enabled(d, TopGeoRegions)) {
        ClearEmpty(d, TopGeoRegions);
        std::string_view region = numeric ? (context->reportStrings
                                                 ? std::string_view(context->reportStrings->regions[kRegionUnknown])
                                                 : std::string_view("GeoRegionUnknown"))
                                          : std::string_view(FindGeoRegion(context, country));
        if (!CountHitAndVisitIn(context, TopGeoRegions, region, slot)) return 0;
    }
    if (Enabled(d, TopVisitors)) {
        ClearEmpty(d, TopVisitors);
        std::string_view name;
        if (numeric) {
            name = GenericView(context, kGenericUnknownVisitors, "Unknown");
        } else if (everyHome) {
            name = LookupCountryName(context, home);
        } else if (atHome) {
            name = country;
        } else {
            name = LegendView(context, kLegendInternational, "International");
        }
        if (!CountHitAndVisitIn(context, TopVisitors, name, slot)) return 0;
    }
    if (!numeric && found && Enabled(d, TopStates) && (std::strcmp(code, "US") == 0 || std::strcmp(code, "CA") == 0) &&
        !company.state.empty()) {
        ClearEmpty(d, TopStates);
        if (!CountHitAndVisitIn(context, TopStates, std::string_view(company.state), slot)) return 0;
    }
    if (!numeric && found && Enabled(d, TopCities) && atHome && !company.city.empty() && company.city != "N/A") {
        ClearEmpty(d, TopCities);
        std::string city = company.city;
        city += ", ";
        if (!company.state.empty()) {
            city += LookupStateName(context, company.state);
            city += ", ";
        }
        city += LookupCountryName(context, company.country);
        if (!CountHitAndVisitIn(context, TopCities, std::string_view(city), slot)) return 0;
    }
    return 1;
}

}  // namespace

int Geography_CountVisit(AnalysisContext* context, const ReportRun* run, ZanRecord* record, uint32_t slot,
                         int newVisitor, const CompanyLookupResult& company, bool found) {
    return CountGeography(TheReportTableDescriptors(), context, run, record, slot, newVisitor, company, found);
}

namespace {

// Companies_CountHit with the host's key when the visitor's lookup made it
// (null: made here). A returning visitor's hit (a visitor row and no new
// visitor) tries the row its visit's last hit counted in first, and hashes
// no name when that row is the one.
int CountCompanies(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                   int newVisitor, const std::string& intranetCompany, const NameTableItem* visitor,
                   const TableNameKey* hostKey) {
    if (Full(d, TopCompanies) || (!Enabled(d, TopCompanies) && !Enabled(d, TopStates) && !Enabled(d, TopCities))) return 1;
    ClearEmpty(d, TopCompanies);
    char name[REC_HOST_SIZE + REC_DOMAIN_SIZE + 256];
    TableNameKey key;
    bool hashed = true;
    if (IsDefaultDomain(context, record)) {
        // A client of the default domain is a company of its own, named by
        // its host: mostly the visitor's own name, hashed already. The host
        // is looked up where it stands (the row copies its name).
        if (record->szHost[0]) {
            key = hostKey ? *hostKey : HostKeyOf(record, visitor);
        } else {
            CopyCut(name, LoadResourceString(kHostTextDefaultCountry), sizeof name - 1);
            key = KeyOf(name, visitor);
        }
    } else {
        size_t n = CopyCut(name, record->szDomain, REC_DOMAIN_SIZE - 1);
        name[n++] = kCompanySeparator;
        n += CopyCut(name + n, intranetCompany.c_str(), sizeof name - 1 - n);
        // Measured only: hashed when it is looked up.
        key = TableNameKey{name, static_cast<uint32_t>(n), 0};
        hashed = false;
    }
    SummaryTable* table = Table(context, TopCompanies);
    const uint32_t time = record->tTime;
    // A new visitor's hit remembers nothing: its visit's next hit looks its
    // row up and remembers it for the hits after.
    AnalysisContext::VisitorRowPlaces* places = newVisitor ? nullptr : VisitorRowPlacesOf(context, visitor);
    uint32_t found = 0;
    if (places &&
        !SummaryTable_FindAtPlace(kTableModeRows, nullptr, context, table, places->company, key, nullptr, time,
                                  context->cachedTime, context->maxCachedCount, context->maxTopCount, &found))
        return 0;
    if (found == 0) {
        if (!hashed) key.hash = TableNameHash(key.text, key.length);
        found = SummaryTable_FindOrAddKey(kTableModeRows, nullptr, context, table, key, nullptr, time,
                                          context->cachedTime, context->maxCachedCount, context->maxTopCount);
        if (found == 0) return 0;
    }
    if (places) places->company = found - 1;
    NameTableItem_CountHitAndVisit(table->items[found - 1], slot, newVisitor != 0);
    return 1;
}

}  // namespace

int Companies_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor,
                       const std::string& intranetCompany, const NameTableItem* visitor) {
    return CountCompanies(TheReportTableDescriptors(), context, record, slot, newVisitor, intranetCompany, visitor,
                          nullptr);
}

namespace {

int CountWeekdays(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
                  int newVisitor) {
    const ReportTableDescriptor& desc = d[TopWeekdays];
    if (!desc.enabled) return 1;
    if (desc.empty && !MakeFixedRows(context, TopWeekdays, 7, [&](int day) { return ShortWeekday(context, day); }))
        return 0;
    // 1 January 1970 was a Thursday (weekday 4, Sunday being 0).
    uint32_t weekday = (record->tTime / 86400 + 4) % 7;
    NameTableItem* row = FixedRow(context, TopWeekdays, weekday, ShortWeekday(context, static_cast<int>(weekday)));
    if (!row) return 0;
    NameTableItem_CountHitAndVisit(row, slot, newVisitor != 0);
    return 1;
}

}  // namespace

int Weekdays_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor) {
    return CountWeekdays(TheReportTableDescriptors(), context, record, slot, newVisitor);
}

namespace {

int CountHours(ReportTableDescriptors& d, AnalysisContext* context, ZanRecord* record, uint32_t slot,
               int newVisitor) {
    const ReportTableDescriptor& desc = d[TopHours];
    if (!desc.enabled) return 1;
    if (desc.empty && !MakeFixedRows(context, TopHours, 24, HourRowName)) return 0;
    uint32_t hour = (record->tTime / 3600) % 24;
    NameTableItem* row = FixedRow(context, TopHours, hour, HourRowName(static_cast<int>(hour)));
    if (!row) return 0;
    NameTableItem_CountHitAndVisit(row, slot, newVisitor != 0);
    return 1;
}

}  // namespace

int Hours_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, int newVisitor) {
    return CountHours(TheReportTableDescriptors(), context, record, slot, newVisitor);
}

int Forms_CountHit(AnalysisContext* context, ZanRecord* record, uint32_t slot, NameTableItem* visitor,
                   int newVisitor, bool isPage) {
    TemplateTables& totals = context->templateTables;
    ++totals.formSubmissions;
    bool success = record->bSuccess != 0;
    if (success) {
        char url[REC_URL_SIZE];
        URLWithoutQuery(record, url);
        if (!Full(TopForms) && (Enabled(TopForms) || Enabled(TopEntryPage) || Enabled(TopExit) ||
                                Enabled(TopPaths) || Enabled(TopReversePaths) || Enabled(TopSinglePage))) {
            for (uint16_t t : {TopForms, TopPaths, TopReversePaths}) ClearEmpty(t);
            RowRef form = Row(context, TopForms, url);
            if (!form.row) return 0;
            if (form.created) PathSteps_MarkRoots(context, form);
            NameTableItem_CountHit(form.row, slot);
            if (!isPage) {
                if (!PathSteps_Record(context, visitor, form, true)) return 0;
                if (visitor) PageTiming(visitor, totals.tables, 1, form.number, record->tTime);
            }
            bool newVisit = false;
            if (!CountVisitPerVisit(visitor, kKeysForms, form.number, form.row, slot, &newVisit)) return 0;
            if (newVisit && visitor && KeyCount(visitor, kKeysDocuments) == 0 && KeyCount(visitor, kKeysForms) == 1 &&
                !CountEntryPage(context, url, slot))
                return 0;
        }
    } else {
        ++totals.failedFormSubmissions;
    }
    if (Enabled(TopFormErrors)) {
        ClearEmpty(TopFormErrors);
        const char* name = success ? GenericText(context, kGenericSuccessfulForms, "Successful Forms Submitted")
                                   : GenericText(context, kGenericFailedForms, "Failed Forms Submitted");
        if (!CountHitAndVisitIn(context, TopFormErrors, name, slot, newVisitor != 0)) return 0;
    }
    return 1;
}

int PageTiming(NameTableItem* visitor, SummaryTable* tables, int isForm, int32_t row, uint32_t time) {
    int timed = 0;
    if (visitor->lastPageTime) {
        if (time < visitor->lastPageTime) time = visitor->lastPageTime;
        uint32_t seconds = time - visitor->lastPageTime;
        visitor->viewSeconds += seconds;
        if (tables) {
            SummaryTable* table = &tables[visitor->lastPageIsForm ? TopForms : TopDocuments];
            if (NameTableItem* last = SummaryTable_Row(table, visitor->lastPageRow)) {
                last->viewSeconds += seconds;
                ++last->viewCount;
            }
        }
        visitor->viewCount = std::max<uint32_t>(visitor->viewCount, 1) + 1;
        timed = 1;
    } else {
        ++visitor->viewCount;
    }
    visitor->lastPageIsForm = isForm ? 1 : 0;
    visitor->lastPageTime = time;
    visitor->lastPageRow = row;
    return timed;
}

int IntranetMatch(const AnalysisContext* context, const char* host, char* domain, size_t domainSize,
                  std::string* company) {
    return IntranetEntries_Match(context->intranetEntries, host, domain, domainSize, company);
}

int VisitorTrackingStep(HitAnalysis& hit) {
    ReportTableDescriptors& d = DescriptorsOf(hit);
    return CountVisitorTracking(d, hit.context, hit.record, hit.slot, hit.visitor, hit.keyed ? &hit.hostKey : nullptr,
                                hit.keyed ? &hit.aliasKey : nullptr, !hit.newVisitor);
}

int IntranetMatchStep(HitAnalysis& hit) {
    hit.intranetCompany.clear();
    // Most runs have no intranet entries, and nothing matches then.
    if (hit.context->intranetEntries.empty()) return 1;
    IntranetMatch(hit.context, hit.record->szHost, hit.record->szDomain, sizeof hit.record->szDomain,
                  &hit.intranetCompany);
    return 1;
}

// The accumulators of a successful hit, in their fixed order.
int SuccessfulHitTablesStep(HitAnalysis& hit) {
    AnalysisContext* context = hit.context;
    ZanRecord* record = hit.record;
    uint32_t slot = hit.slot;
    NameTableItem* visitor = hit.visitor;
    int newVisitor = hit.newVisitor;
    bool upload = (record->dwHitClass & REC_UPLOAD) != 0;
    bool overrideMultiHome = hit.run && hit.run->overrideMultiHome;
    // The descriptors are fetched once for every table below.
    ReportTableDescriptors& d = DescriptorsOf(hit);

    if (!Ads_CountHit(context, record, slot, visitor)) return 0;
    if (!ContentGroupsStep(hit)) return 0;
    // The URL is hashed once for the tables below that count it.
    LazyNameKey url(record->szURL);
    if (!CountEntryRequest(d, context, record, slot, newVisitor, &url)) return 0;
    if (!upload && !HomePage_CountHit(context, record, slot, overrideMultiHome)) return 0;
    if (record->dwHitClass & REC_PAGE) {
        if (!CountDocuments(d, context, record, slot, visitor, &url)) return 0;
        if (visitor) visitor->flags |= kRowCountedPage;
    }
    if (upload) {
        if (!Uploads_CountHit(context, record, slot, visitor, &url)) return 0;
    } else {
        if (!CountDownloads(d, context, record, slot, visitor, &url)) return 0;
        if (!CountExtensions(d, context, record, slot)) return 0;
    }
    if (!CountDirectory(d, context, record, slot, visitor)) return 0;
    if (!CountReferrers(d, context, record, slot, newVisitor, &hit.referringSiteRow, hit.referrerStop)) return 0;
    if (!CountAuthUsers(d, context, record, slot)) return 0;
    if (!Agents_CountHit(d, context, record, slot, newVisitor)) return 0;
    if (!CountSuffixes(d, context, record, slot, newVisitor)) return 0;
    if (!CountGeography(d, context, hit.run, record, slot, newVisitor, hit.company, hit.companyFound)) return 0;
    if (!CountCompanies(d, context, record, slot, newVisitor, hit.intranetCompany, visitor,
                        hit.keyed ? &hit.hostKey : nullptr))
        return 0;
    if (!CountWeekdays(d, context, record, slot, newVisitor)) return 0;
    if (!CountHours(d, context, record, slot, newVisitor)) return 0;
    // A visitor followed by the commerce analysis: its state sees the hit
    // with the TopReferingSites row of the hit (0 when none).
    if (visitor && visitor->visitorState &&
        !visitor->visitorState->Hit(context, record, slot, newVisitor != 0, std::max<int32_t>(hit.referringSiteRow, 0)))
        return 0;
    return 1;
}

int FormsStep(HitAnalysis& hit) {
    if (!(hit.record->dwHitClass & REC_FORM)) return 1;
    if (!Forms_CountHit(hit.context, hit.record, hit.slot, hit.visitor, hit.newVisitor,
                        (hit.record->dwHitClass & REC_PAGE) != 0))
        return 0;
    if (hit.visitor) hit.visitor->flags |= kRowCountedPage;
    return 1;
}

ZAN_NAMESPACE_END
