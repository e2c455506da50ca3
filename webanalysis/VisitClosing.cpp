// The web engine's visit closing; the streaming-media engine closes its
// sessions itself.
#include "webanalysis/VisitClosing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/DayRecord.h"
#include "webanalysis/HitAnalysis.h"
#include "analysis/NameTableItem.h"
#include "webanalysis/PathsAnalysis.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "webanalysis/TableSorting.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "webanalysis/AccumulatorSupport.h"
#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char kDefaultActivityTimeFormat[] = "%B %d, %Y";
constexpr uint32_t kLongestExitName = 1023;

// The rows of the three visit-length tables.
constexpr uint32_t kDurationMinutes = 60;
constexpr uint32_t kMostViews = 100;

ReportTableDescriptor& Descriptor(uint32_t table) { return TheReportTableDescriptors()[table]; }

SummaryTable* Tables(AnalysisContext* context) {
    return context ? context->templateTables.tables : nullptr;
}

// A text of the run's vocabulary, or its English default. Every closed
// visit names a few rows so: the run's own text is taken without a call.
inline std::string_view Generic(const AnalysisContext* context, size_t position) {
    if (context && context->reportStrings) {
        const std::string& text = context->reportStrings->generic[position];
        if (!text.empty()) [[likely]]
            return text;
    }
    return DefaultGenericText(position);
}

// The row of name in the table, added when new; null when it cannot be.
NameTableItem* RowNamed(SummaryTable* table, const char* name) {
    uint32_t found = SummaryTable_FindOrAddName(table, name);
    return found ? table->items[found - 1] : nullptr;
}

// Names of fewer than 8 bytes ("0-1", "42") are compared without a call or
// a loop: from 4 bytes on as two half words, below that by the first,
// middle and last bytes, which between them are all of them.
inline bool SameRowName(const char* a, const char* b, size_t length) {
    if (length >= 8) [[likely]]
        return SameBytes(a, b, length);
    if (length >= 4) return SameHalfWords(a, b, length);
    if (length == 0) return true;
    const size_t middle = length / 2, last = length - 1;
    return ((a[0] ^ b[0]) | (a[middle] ^ b[middle]) | (a[last] ^ b[last])) == 0;
}

// The same for a row of the fixed rows EnsureFixedRows made in order: found
// first at its place (a live row of that very name there: an indexed row's
// length is known, so only names of the same length are compared), else by
// name. Every closed visit counts into a few of them.
// The name ends in a NUL byte after its size.
inline NameTableItem* FixedRowNamed(SummaryTable* table, size_t place, std::string_view name) {
    if (place < table->items.size()) {
        NameTableItem* row = table->items[place];
        if (row && row->indexed && !row->isFree && row->name && row->nameLength == name.size() &&
            SameRowName(row->name, name.data(), name.size()))
            return row;
    }
    return RowNamed(table, name.data());
}

using PagePlaces = decltype(AnalysisContext::exitRowPlace);
// The look-up of a page's row when the remembered place does not hold it.
[[gnu::noinline]] NameTableItem* PageRowLookedUp(SummaryTable* table, size_t& place, const char* name) {
    uint32_t found = SummaryTable_FindOrAddName(table, name);
    if (!found) return nullptr;
    place = found - 1;
    return table->items[found - 1];
}
// The row of a page's name (of the length given) in the exit or
// single-page table, tried first at the place remembered for that page (its
// row number and kind): most visits end on pages that ended visits before.
// That place is tried inline, only a row name of the length compared.
[[gnu::always_inline]] inline NameTableItem* PageRowNamed(SummaryTable* table, PagePlaces& places, bool form,
                                                          int64_t pageRow, const char* name, size_t length) {
    size_t& place = places[(static_cast<uint64_t>(pageRow) * 2 + (form ? 1 : 0)) % places.size()];
    if (NameTableItem* row =
            SummaryTable_RowAtPlace(table, place, TableNameKey{name, static_cast<uint32_t>(length), 0})) [[likely]]
        return row;
    return PageRowLookedUp(table, place, name);
}

// The day's text of a time (empty for 0).
// True when the text of format (strftime) stays the same for a whole UTC
// day: it names no conversion finer than a day.
bool DateOnlyFormat(const char* format) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (*++p == 'E' || *p == 'O') ++p;
        if (*p == '\0' || !std::strchr("aAbBhCdDeFgGjmuUVwWxyYnt%", *p)) return false;
    }
    return true;
}

// The strftime format of the run's day texts.
std::string_view ActivityTimeFormat(const AnalysisContext* context) {
    if (context->reportStrings && !context->reportStrings->intl[kIntlReportActivityTimeFmt].empty())
        return context->reportStrings->intl[kIntlReportActivityTimeFmt];
    return kDefaultActivityTimeFormat;
}

// The 8 bytes at text as one word.
inline uint64_t Word8(const char* text) {
    uint64_t value;
    std::memcpy(&value, text, 8);
    return value;
}
// True when a byte of the word is 0.
inline bool HoldsZeroByte(uint64_t value) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return ((value - kOnes) & ~value & (kOnes << 7)) != 0;
}

// True when the day field a holds the text of b: the same bytes up to b's
// end (those after it are not asked), what the day's record compares. Word
// by word without a call, up to the word that holds b's end: the first two
// words tell for a text of fewer than 16 bytes, the third for one of fewer
// than 24 (every month's under the default format). The last word ends
// with the field and may overlap the one before.
[[gnu::always_inline]] inline bool SameDayText(const char (&a)[kDayTextSize], const char (&b)[kDayTextSize]) {
    static_assert(kDayTextSize >= 16);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    auto word = [](const char* text, size_t at) {
        uint64_t value;
        std::memcpy(&value, text + at, 8);
        return value;
    };
    auto holdsZero = [](uint64_t value) { return ((value - kOnes) & ~value & (kOnes << 7)) != 0; };
    const uint64_t y0 = word(b, 0), y1 = word(b, 8);
    if (((word(a, 0) ^ y0) | (word(a, 8) ^ y1)) != 0) return false;
    if (holdsZero(y1) || holdsZero(y0)) [[likely]]
        return true;
    for (size_t at = 16; at < kDayTextSize; at += 8) {
        const size_t from = std::min<size_t>(at, kDayTextSize - 8);
        const uint64_t y = word(b, from);
        if (word(a, from) != y) return false;
        if (holdsZero(y)) return true;
    }
    return true;
}

void DayText(const AnalysisContext* context, uint32_t time, char (&text)[kDayTextSize]) {
    text[0] = '\0';
    if (time == 0) return;
    const char* format = ActivityTimeFormat(context).data();
    DayTextMemo& memo = TheEngine().State<DayTextMemo>();
    if (memo.Recall(format, nullptr, time, text)) return;
    std::time_t t = static_cast<std::time_t>(time);
    std::tm broken{};
    if (!gmtime_r(&t, &broken)) return;
    if (std::strftime(text, sizeof text, format, &broken) == 0) text[0] = '\0';
    memo.Keep(format, nullptr, time, DateOnlyFormat, text);
}

// The page a visit ended on or saw alone: a row of TopForms or TopDocuments.
const NameTableItem* PageRow(AnalysisContext* context, bool form, int64_t row) {
    SummaryTable* tables = Tables(context);
    return SummaryTable_Row(&tables[form ? TopForms : TopDocuments], row);
}

// Makes the fixed rows of a visit-length table the first time a run counts
// in it; false when a row cannot be added (the rest are then made at the
// next visit, in order).
template <class NameOf>
[[gnu::noinline]] bool MakeFixedRows(SummaryTable* table, ReportTableDescriptor& descriptor, uint32_t rows,
                                     NameOf nameOf) {
    for (uint32_t i = 0; i < rows; ++i)
        if (!RowNamed(table, nameOf(i).data())) return false;
    descriptor.empty = 0;
    return true;
}
// Every closed visit asks: the rows made already are told inline.
template <class NameOf>
inline bool EnsureFixedRows(SummaryTable* table, ReportTableDescriptor& descriptor, uint32_t rows, NameOf nameOf) {
    if (!descriptor.empty) [[likely]]
        return true;
    return MakeFixedRows(table, descriptor, rows, nameOf);
}

std::string_view SessionRowName(const AnalysisContext* context, uint32_t i) {
    static constexpr size_t kRows[] = {kGenericVisitors, kGenericUniqueVisitors, kGenericFirstTimeVisitors,
                                       kGenericVisitorMinutes};
    return Generic(context, kRows[i]);
}

// The four UserSessionStats rows, made in order on first use; false when one
// cannot be added.
bool EnsureSessionRows(AnalysisContext* context, SummaryTable* table, ReportTableDescriptor& descriptor) {
    return EnsureFixedRows(table, descriptor, 4, [&](uint32_t i) { return SessionRowName(context, i); });
}

}  // namespace


namespace {

// AdvanceDayRecord when the day's text has to be made: out of line, so that
// the hits of a day that was advanced to already stay short. 1, so that
// the per-hit step ends in it.
[[gnu::noinline]] int AdvanceDayRecordMakingText(AnalysisContext* context, uint32_t time, std::string_view format) {
    TemplateTables& record = context->templateTables;
    AnalysisContext::DayAdvanced& last = context->dayAdvanced;
    const int64_t day = time / 86400;
    char text[kDayTextSize] = {};
    DayText(context, time, text);
    TemplateTables_AdvanceDay(&record, text, time);
    last.day = -1;
    if (time == 0 || std::strncmp(text, record.dayText, kDayTextSize) != 0) return 1;
    if (format != last.checkedFormat) {
        last.checkedFormat = format;
        last.checkedDateOnly = DateOnlyFormat(last.checkedFormat.c_str());
    }
    if (!last.checkedDateOnly) return 1;
    last.day = day;
    last.format = format;
    std::memcpy(last.field, record.dayText, kDayTextSize);
    return 1;
}

// The rest of the check below for a format or a day's text of a length the
// inline part leaves (a format outside 8 to 16 bytes, a text of 16 bytes or
// more), the day and the format's length found the same: out of line, so
// that the usual hit makes no call. 1.
[[gnu::noinline]] int AdvanceDayRecordChecking(AnalysisContext* context, uint32_t time, std::string_view format) {
    const AnalysisContext::DayAdvanced& last = context->dayAdvanced;
    if (SameBytes(format.data(), last.format.data(), format.size()) &&
        SameDayText(context->templateTables.dayText, last.field))
        return 1;
    return AdvanceDayRecordMakingText(context, time, format);
}

// AdvanceDayRecord, inline in the per-hit step; 1.
[[gnu::always_inline]] inline int AdvanceDayRecordIn(AnalysisContext* context, uint32_t time) {
    const AnalysisContext::DayAdvanced& last = context->dayAdvanced;
    // Every hit comes here: one of the day the record was left at, under
    // the same date-only format, with the day's text as it was left, would
    // find that text already there.
    std::string_view format = ActivityTimeFormat(context);
    const size_t length = format.size();
    if (time == 0 || time / 86400 != last.day || length != last.format.size())
        return AdvanceDayRecordMakingText(context, time, format);
    // The usual format (8 to 16 bytes) is two words that may overlap, and
    // the usual day's text (under 24 bytes) ends in the field's first three
    // words: both are told here without a call. Any other length is left to
    // the whole check.
    if (length < 8 || length > 16) [[unlikely]]
        return AdvanceDayRecordChecking(context, time, format);
    const char* a = format.data();
    const char* b = last.format.data();
    if (((Word8(a) ^ Word8(b)) | (Word8(a + length - 8) ^ Word8(b + length - 8))) != 0)
        return AdvanceDayRecordMakingText(context, time, format);
    const char* text = context->templateTables.dayText;
    const uint64_t y0 = Word8(last.field), y1 = Word8(last.field + 8);
    if (((Word8(text) ^ y0) | (Word8(text + 8) ^ y1)) != 0) return AdvanceDayRecordMakingText(context, time, format);
    if (HoldsZeroByte(y1) || HoldsZeroByte(y0)) [[likely]]
        return 1;
    static_assert(kDayTextSize >= 24);
    const uint64_t y2 = Word8(last.field + 16);
    if (Word8(text + 16) != y2) return AdvanceDayRecordMakingText(context, time, format);
    if (HoldsZeroByte(y2)) return 1;
    return AdvanceDayRecordChecking(context, time, format);
}

}  // namespace

void AdvanceDayRecord(AnalysisContext* context, uint32_t time) {
    if (context) AdvanceDayRecordIn(context, time);
}

int AdvanceDayRecordStep(HitAnalysis& hit) {
    if (hit.context && hit.record) AdvanceDayRecordIn(hit.context, hit.record->tTime);
    return 1;
}

namespace {

// CountNewVsReturning, inline in CloseVisit.
[[gnu::always_inline]] inline int CountNewVsReturningIn(SummaryTable* tables, uint32_t slot, uint32_t visitorFlags,
                                                        AnalysisContext* context, ReportTableDescriptors& d) {
    size_t position = kGenericUnknownVisitors;
    if (visitorFlags & kRowSentCookie)
        position = (visitorFlags & kRowFirstHitCookie) ? kGenericReturningUsers : kGenericNewUsers;
    // Every closed visit counts here: each kind's row is looked for first
    // where the run last found it (a live, non-top row of that very name;
    // only a row name of the text's length is compared).
    size_t kind = position == kGenericUnknownVisitors ? 0 : position == kGenericNewUsers ? 1 : 2;
    SummaryTable* table = &tables[NewVsReturningUsers];
    const std::string_view text = Generic(context, position);
    size_t scratch = 0;
    size_t& place = context ? context->visitorKindRowPlace[kind] : scratch;
    NameTableItem* row =
        SummaryTable_RowAtPlace(table, place, TableNameKey{text.data(), static_cast<uint32_t>(text.size()), 0});
    if (!row) {
        uint32_t found = SummaryTable_FindOrAddName(table, text.data());
        if (!found) return 0;
        place = found - 1;
        row = table->items[found - 1];
    }
    NameTableItem_CountVisit(row, slot);
    if (visitorFlags & kRowSentCookie) d[NewVsReturningUsers].empty = 0;
    return 1;
}

}  // namespace

int CountNewVsReturning(SummaryTable* tables, uint32_t slot, uint32_t visitorFlags, AnalysisContext* context) {
    return CountNewVsReturningIn(tables, slot, visitorFlags, context, TheReportTableDescriptors());
}

namespace {

// The length of a page row's name, capped at most: an indexed row's was
// measured when it was indexed.
inline size_t NameLength(const NameTableItem* page, size_t most) {
    if (page->indexed) return std::min<size_t>(page->nameLength, most);
    return strnlen(page->name, most);
}

// The exit row of a visit's last page (a live page row with a name) counts
// the visit: its name is the page's, cut to the longest an exit name may
// be; a name within that is used as it stands.
[[gnu::always_inline]] inline void CountExitRow(AnalysisContext* context, SummaryTable* exitTable,
                                                const NameTableItem* page, bool isForm, int64_t pageRow,
                                                uint32_t pageSlot) {
    char cut[kLongestExitName + 1];
    const char* name = page->name;
    size_t length = NameLength(page, kLongestExitName);
    if (length == kLongestExitName) {
        std::memcpy(cut, page->name, length);
        cut[length] = '\0';
        name = cut;
    }
    NameTableItem* row = PageRowNamed(exitTable, context->exitRowPlace, isForm, pageRow, name, length);
    if (row) NameTableItem_CountHitAndVisit(row, pageSlot, true);
}

// The single-page row of a visit's one page (a live page row with a name):
// named as the page is, uncut.
[[gnu::always_inline]] inline void CountSinglePageRow(AnalysisContext* context, SummaryTable* singlePageTable,
                                                      const NameTableItem* page, bool isForm, int64_t pageRow,
                                                      uint32_t pageSlot) {
    size_t length = page->indexed ? page->nameLength : std::strlen(page->name);
    NameTableItem* row = PageRowNamed(singlePageTable, context->singlePageRowPlace, isForm, pageRow, page->name, length);
    if (row) NameTableItem_CountHitAndVisit(row, pageSlot, true);
}

// CountExitPage and CountSinglePageVisit with the slot of the visitor's last
// page given: a closing visit works it out once for both.
void CountExitPageIn(AnalysisContext* context, SummaryTable* exitTable, NameTableItem* visitor, uint32_t pageSlot) {
    const bool isForm = visitor->lastPageIsForm != 0;
    const NameTableItem* page = PageRow(context, isForm, visitor->lastPageRow);
    if (page && page->name) CountExitRow(context, exitTable, page, isForm, visitor->lastPageRow, pageSlot);
}

// The page of a single-page visit (isForm: of its forms' list, else of its
// documents'); null when there is none.
inline const SubKeyList* SinglePageList(NameTableItem* visitor, int isForm) {
    const SubKeyList* lists = visitor->keyLists();
    if (!lists) return nullptr;
    const SubKeyList& list = lists[isForm ? kKeysForms : kKeysDocuments];
    return list.count == 0 ? nullptr : &list;
}

void CountSinglePageVisitIn(AnalysisContext* context, SummaryTable* singlePageTable, int isForm,
                            NameTableItem* visitor, uint32_t pageSlot, ReportTableDescriptors& d) {
    d[TopSinglePage].empty = 0;
    const SubKeyList* list = SinglePageList(visitor, isForm);
    if (!list) return;
    const int64_t pageRow = list->keys[list->count - 1];
    const NameTableItem* page = PageRow(context, isForm != 0, pageRow);
    if (page && page->name) CountSinglePageRow(context, singlePageTable, page, isForm != 0, pageRow, pageSlot);
}

// Both for a closing visit with a page view, in one call: its exit row and,
// when it saw a single page (singleKind 1 for a form, 0 for a document; -1
// for a visit of more pages), its single-page row. That page is mostly the
// last one, looked up once for both.
[[gnu::noinline]] void CountLastPagesIn(AnalysisContext* context, SummaryTable* tables, NameTableItem* visitor,
                                        uint32_t pageSlot, int singleKind, ReportTableDescriptors& d) {
    const bool lastIsForm = visitor->lastPageIsForm != 0;
    const NameTableItem* last = PageRow(context, lastIsForm, visitor->lastPageRow);
    if (last && last->name) CountExitRow(context, &tables[TopExit], last, lastIsForm, visitor->lastPageRow, pageSlot);
    if (singleKind < 0) return;
    d[TopSinglePage].empty = 0;
    const SubKeyList* list = SinglePageList(visitor, singleKind);
    if (!list) return;
    const bool isForm = singleKind != 0;
    const int64_t pageRow = list->keys[list->count - 1];
    const NameTableItem* page =
        pageRow == visitor->lastPageRow && isForm == lastIsForm ? last : PageRow(context, isForm, pageRow);
    if (page && page->name) CountSinglePageRow(context, &tables[TopSinglePage], page, isForm, pageRow, pageSlot);
}

}  // namespace

void CountExitPage(AnalysisContext* context, SummaryTable* exitTable, NameTableItem* visitor) {
    CountExitPageIn(context, exitTable, visitor, TimeSlotOfTime(context, visitor->lastPageTime));
}

void CountSinglePageVisit(AnalysisContext* context, SummaryTable* singlePageTable, int isForm,
                          NameTableItem* visitor) {
    CountSinglePageVisitIn(context, singlePageTable, isForm, visitor, TimeSlotOfTime(context, visitor->lastPageTime),
                           TheReportTableDescriptors());
}

namespace {

// Names of fixed rows, written when compiled: every closed visit names one
// of each table, and reads it from here without a guard or a call. Each
// name ends in a NUL byte.
template <size_t N>
struct FixedRowNames {
    static constexpr size_t kWidth = 8;
    char text[N][kWidth] = {};
    uint8_t length[N] = {};

    constexpr std::string_view operator[](size_t i) const { return {text[i], length[i]}; }
    // Appends a text, or a number in decimal, to name i.
    constexpr void Append(size_t i, const char* more) {
        while (*more) text[i][length[i]++] = *more++;
    }
    constexpr void Append(size_t i, uint32_t value) {
        char digits[10] = {};
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (count) text[i][length[i]++] = digits[--count];
    }
};

// TopVisitsByDuration: "0-1" .. "59-60", "> 60", then the row of a visit of
// exactly the longest span ("60-61"), which is made only when needed.
constexpr size_t kExactlyLongestRow = kDurationMinutes + 1;
constexpr FixedRowNames<kDurationMinutes + 2> kDurationRowNames = [] {
    FixedRowNames<kDurationMinutes + 2> names;
    for (uint32_t i = 0; i <= kDurationMinutes; ++i) {
        const size_t row = i < kDurationMinutes ? i : kExactlyLongestRow;
        names.Append(row, i);
        names.Append(row, "-");
        names.Append(row, i + 1);
    }
    names.Append(kDurationMinutes, "> ");
    names.Append(kDurationMinutes, kDurationMinutes);
    return names;
}();

// TopViewsPerVisit: "1" .. "100", "> 100".
constexpr FixedRowNames<kMostViews + 1> kViewsRowNames = [] {
    FixedRowNames<kMostViews + 1> names;
    for (uint32_t i = 0; i < kMostViews; ++i) names.Append(i, i + 1);
    names.Append(kMostViews, "> ");
    names.Append(kMostViews, kMostViews);
    return names;
}();

static_assert(kDurationRowNames[0] == "0-1" && kDurationRowNames[59] == "59-60");
static_assert(kDurationRowNames[kDurationMinutes] == "> 60" && kDurationRowNames[kExactlyLongestRow] == "60-61");
static_assert(kViewsRowNames[0] == "1" && kViewsRowNames[99] == "100" && kViewsRowNames[kMostViews] == "> 100");

}  // namespace

// The counts of a closing visit's length, views and session slots: inline
// in CloseVisit, which every visit goes through.
namespace {

[[gnu::always_inline]] inline void CountVisitDurationIn(SummaryTable* tables, NameTableItem* visitor,
                                                       ReportTableDescriptors& d) {
    if (!d[TopVisitsByDuration].enabled) return;
    SummaryTable* table = &tables[TopVisitsByDuration];
    const auto& names = kDurationRowNames;
    if (!EnsureFixedRows(table, d[TopVisitsByDuration], kDurationMinutes + 1, [&](uint32_t i) { return names[i]; }))
        return;
    uint32_t minutes = visitor->viewSeconds / 60;
    // A visit of exactly the longest span counts in a row of its own,
    // "60-61", made beside the fixed rows when first needed.
    const std::string_view name =
        minutes == kDurationMinutes ? names[kExactlyLongestRow] : names[std::min(minutes, kDurationMinutes)];
    NameTableItem* row = FixedRowNamed(table, std::min(minutes, kDurationMinutes), name);
    if (!row) return;
    ++row->visits;
    row->hits += visitor->viewCount;
}

[[gnu::always_inline]] inline void CountViewsPerVisitIn(SummaryTable* tables, NameTableItem* visitor,
                                                       ReportTableDescriptors& d) {
    if (!d[TopViewsPerVisit].enabled) return;
    SummaryTable* table = &tables[TopViewsPerVisit];
    const auto& names = kViewsRowNames;
    if (!EnsureFixedRows(table, d[TopViewsPerVisit], kMostViews + 1, [&](uint32_t i) { return names[i]; })) return;
    uint32_t views = visitor->viewCount;
    if (views == 0) return;
    uint32_t place = std::min(views - 1, kMostViews);
    if (NameTableItem* row = FixedRowNamed(table, place, names[place])) ++row->visits;
}

// The slots a visit of some length (or one before the first slot's
// start) was in, walked one by one: out of line, as few visits need it.
struct SessionRows {
    NameTableItem* visitors;
    NameTableItem* firstTime;
    NameTableItem* minutes;
};
[[gnu::noinline]] void WalkSessionSlots(AnalysisContext* context, SummaryTable* sessionTable, SessionRows rows,
                                        int64_t begin, int64_t end, bool newCookie) {
    NameTableItem* visitors = rows.visitors;
    NameTableItem* firstTime = rows.firstTime;
    NameTableItem* minutes = rows.minutes;
    const int64_t length = context->slotLength;
    const int64_t duration = end - begin;
    const bool hoursOfADay = context->slotKind == kHoursOfADaySlotKind;
    // Whether the visit was in the slot before (or, for the first slot,
    // before the day began).
    bool inPrevious = hoursOfADay && begin < static_cast<int64_t>(context->firstSlotStart);
    // The slots that end before the visit begins are passed over at once
    // (the one before the first slot visited leaves inPrevious false), and
    // the walk stops at the first slot past the visit: no later slot holds
    // any of it.
    uint32_t first = 0;
    if (length > 0 && begin >= static_cast<int64_t>(context->firstSlotStart) + length) {
        int64_t passed = (begin - static_cast<int64_t>(context->firstSlotStart)) / length;
        first = static_cast<uint32_t>(std::min<int64_t>(passed, SlotCounter::kSlots));
        inPrevious = false;
    }
    for (uint32_t i = first; i < context->slotCount && i < SlotCounter::kSlots; ++i) {
        int64_t slotStart = static_cast<int64_t>(context->firstSlotStart) + i * length;
        int64_t slotEnd = slotStart + length;
        if (length > 0 && slotStart > begin && slotStart >= end) break;
        // A visit of one moment counts in the slot that holds it.
        if (!(begin < slotEnd && (end > slotStart || begin >= slotStart))) {
            inPrevious = false;
            continue;
        }
        NameTableItem_CountHit(visitors, i);
        if (newCookie) NameTableItem_CountHit(firstTime, i);
        if (hoursOfADay && inPrevious) {
            if (NameTableItem* goingOn = RowNamed(sessionTable, kVisitorsGoingOnRow)) NameTableItem_CountHit(goingOn, i);
            if (newCookie)
                if (NameTableItem* goingOn = RowNamed(sessionTable, kFirstTimeGoingOnRow))
                    NameTableItem_CountHit(goingOn, i);
        }
        inPrevious = hoursOfADay;
        int64_t seconds;
        if (begin <= slotStart && end >= slotEnd)
            seconds = length;  // the visit covers the slot
        else if (begin >= slotStart && end <= slotEnd)
            seconds = duration;  // the slot covers the visit
        else if (begin < slotStart)
            seconds = end - slotStart;  // the visit ends in the slot
        else
            seconds = slotEnd - begin;  // the visit begins in the slot
        SlotCounter_Add(&minutes->hitSlots, i, static_cast<uint32_t>(seconds));
    }
}

[[gnu::always_inline]] inline void CountSessionSlotsIn(AnalysisContext* context, NameTableItem* visitor,
                                                      SummaryTable* sessionTable) {
    bool newCookie = (visitor->flags & kRowSentCookie) && !(visitor->flags & kRowFirstHitCookie);
    NameTableItem* visitors = FixedRowNamed(sessionTable, 0, SessionRowName(context, 0));
    // The first-time row is needed only for a visitor whose cookie is new.
    NameTableItem* firstTime = newCookie ? FixedRowNamed(sessionTable, 2, SessionRowName(context, 2)) : nullptr;
    NameTableItem* minutes = FixedRowNamed(sessionTable, 3, SessionRowName(context, 3));
    if (!visitors || (newCookie && !firstTime) || !minutes) return;

    const int64_t length = context->slotLength;
    const int64_t end = visitor->lastUse;
    const int64_t duration = visitor->viewSeconds;
    const int64_t begin = end - duration;
    // Most visits are of one moment (a single hit): one that falls on or
    // after the first slot's start counts in the slot that holds it alone,
    // with no minutes, and was not going on in the slot before.
    if (duration == 0 && length > 0 && begin >= static_cast<int64_t>(context->firstSlotStart)) {
        const int64_t held = (begin - static_cast<int64_t>(context->firstSlotStart)) / length;
        if (held < context->slotCount && held < SlotCounter::kSlots) {
            NameTableItem_CountHit(visitors, static_cast<uint32_t>(held));
            if (newCookie) NameTableItem_CountHit(firstTime, static_cast<uint32_t>(held));
        }
        return;
    }
    WalkSessionSlots(context, sessionTable, {visitors, firstTime, minutes}, begin, end, newCookie);
}

[[gnu::always_inline]] inline void CountUserSessionStatsIn(AnalysisContext* context, SummaryTable* tables,
                                                          NameTableItem* visitor, ReportTableDescriptors& d) {
    if (!d[UserSessionStats].enabled) return;
    SummaryTable* table = &tables[UserSessionStats];
    if (!EnsureSessionRows(context, table, d[UserSessionStats])) return;
    CountSessionSlotsIn(context, visitor, table);
}

}  // namespace

void CountVisitDuration(AnalysisContext* context, NameTableItem* visitor) {
    CountVisitDurationIn(Tables(context), visitor, TheReportTableDescriptors());
}
void CountViewsPerVisit(AnalysisContext* context, NameTableItem* visitor) {
    CountViewsPerVisitIn(Tables(context), visitor, TheReportTableDescriptors());
}
void CountSessionSlots(AnalysisContext* context, NameTableItem* visitor, SummaryTable* sessionTable) {
    CountSessionSlotsIn(context, visitor, sessionTable);
}
void CountUserSessionStats(AnalysisContext* context, NameTableItem* visitor) {
    CountUserSessionStatsIn(context, Tables(context), visitor, TheReportTableDescriptors());
}

void FillUserSessionStats(AnalysisContext* context) {
    SummaryTable* tables = Tables(context);
    if (!tables || !Descriptor(UserSessionStats).enabled) return;
    SummaryTable* table = &tables[UserSessionStats];
    // The rows come with the first visit counted: a run without one has no
    // visitor sessions to show, and gets no section of zeros.
    uint32_t flags = 0;
    if (SummaryTable_Find(table, SessionRowName(context, 0).data(), nullptr, &flags) == 0) return;
    if (!EnsureSessionRows(context, table, Descriptor(UserSessionStats))) return;
    NameTableItem* unique = RowNamed(table, SessionRowName(context, 1).data());
    if (!unique) return;
    uint32_t slots = std::min<uint32_t>(context->slotCount, SlotCounter::kSlots);
    // Every visitor of the run is a row here: each is read as the mask of
    // the slots it was seen in, not slot by slot, and the visitors of each
    // slot are added to the row at once.
    const uint32_t wanted = slots >= SlotCounter::kSlots ? ~0u : (1u << slots) - 1;
    uint32_t seenIn[SlotCounter::kSlots] = {};
    for (const NameTableItem* row : tables[VisitorTracking].items)
        for (uint32_t seen = row->hitSlots.NonZeroSlots() & wanted; seen != 0; seen &= seen - 1)
            ++seenIn[std::countr_zero(seen)];
    for (uint32_t slot = 0; slot < SlotCounter::kSlots; ++slot) {
        unique->hits += seenIn[slot];
        SlotCounter_Add(&unique->hitSlots, slot, seenIn[slot]);
    }
}

namespace {

// The VisitorTracking row of the closing visitor: where its hits counted
// when a live, non-top row of its very name stands there (the row the
// lookup would answer), else looked up.
NameTableItem* VisitorTrackingRowOf(AnalysisContext* context, SummaryTable* table, const NameTableItem* visitor) {
    const std::vector<AnalysisContext::VisitorRowPlaces>& places = context->visitorRowPlaces;
    if (visitor->indexed && !places.empty()) {
        // Another visitor may have left its row at the same place: the name
        // tells.
        const uint32_t place = places[accumulate::VisitorRowPlaceOf(visitor)].tracking;
        if (NameTableItem* row =
                SummaryTable_RowAtPlace(table, place, TableNameKey{visitor->name, visitor->nameLength, 0}))
            return row;
    }
    uint32_t flags = 0;
    // An indexed visitor's name was measured and hashed when it was
    // indexed: VisitorTracking hashes names alike.
    TableNameKey key = visitor->indexed ? TableNameKey{visitor->name, visitor->nameLength, visitor->nameHash}
                                        : MakeTableNameKey(visitor->name);
    uint32_t found = SummaryTable_FindKey(table, key, nullptr, &flags);
    return found ? table->items[found - 1] : nullptr;
}

}  // namespace

namespace {

// TimeSlotOfTime, with the month mode read once for the visit: the slots of
// a run outside the month modes are told inline.
[[gnu::always_inline]] inline uint32_t ClosingSlotOf(const AnalysisContext* context, uint32_t time, MonthMode mode) {
    if (mode != MonthMode::kNone) [[unlikely]]
        return TimeSlotOfTime(context, time);
    if (context->slotCount == 0 || context->slotLength == 0) return 0;
    return EvenSlotOfTime(context->firstSlotStart, context->slotCount, context->slotLength, time);
}

}  // namespace

void CloseVisit(AnalysisContext* context, NameTableItem* visitor) {
    SummaryTable* tables = Tables(context);
    if (!tables || !visitor) return;
    const MonthMode mode = RealtimeMonthMode();
    uint32_t slot = ClosingSlotOf(context, visitor->lastUse, mode);

    if (visitor->name)
        if (NameTableItem* row = VisitorTrackingRowOf(context, &tables[VisitorTracking], visitor))
            NameTableItem_CountVisit(row, slot);
    bool excluded = visitor->flags & kRowFailedVisitFilters;
    if (visitor->isOther || visitor->isFree || excluded) {
        if (excluded) NameTableItem_FreeVisitorState(visitor);
        return;
    }
    if (visitor->visitorState) {
        visitor->visitorState->Close(context);
        NameTableItem_FreeVisitorState(visitor);
    }
    // The tables' descriptors, found once for the visit's counts.
    ReportTableDescriptors& d = TheReportTableDescriptors();
    if (!CountNewVsReturningIn(tables, slot, visitor->flags, context, d)) return;

    if (visitor->lastPageTime != 0) {
        d[TopExit].empty = 0;
        // A visitor with a page view has its key lists already, mostly.
        if (visitor->subKind != SubEntryKind::KeyLists && !NameTableItem_EnsureSubKeyLists(visitor)) return;
        TemplateTables& totals = context->templateTables;
        if (visitor->viewCount != 0 && visitor->viewSeconds != 0) {
            ++totals.timedVisits;
            totals.visitSeconds += visitor->viewSeconds;
        }
        // The visit's last use is mostly its last page's time.
        uint32_t pageSlot =
            visitor->lastPageTime == visitor->lastUse ? slot : ClosingSlotOf(context, visitor->lastPageTime, mode);
        const SubKeyList* lists = visitor->keyLists();
        uint32_t documents = lists[kKeysDocuments].count;
        uint32_t forms = lists[kKeysForms].count;
        const int singleKind = documents == 1 && forms == 0 ? 0 : documents == 0 && forms == 1 ? 1 : -1;
        CountLastPagesIn(context, tables, visitor, pageSlot, singleKind, d);
        CloseVisitPathsOf(context, tables, lists, d);
    }
    if (context->templateTables.version >= kStoredFormVersion) {
        CountVisitDurationIn(tables, visitor, d);
        CountViewsPerVisitIn(tables, visitor, d);
        CountUserSessionStatsIn(context, tables, visitor, d);
    }
}

void CloseAllVisits(AnalysisContext* context) {
    if (!context || !context->templateTables.visitorTable) return;
    SummaryTable& visitors = *context->templateTables.visitorTable;
    for (size_t i = 0; i < visitors.items.size(); ++i) CloseVisit(context, visitors.items[i]);
}

void FinishAnalysisForSummary(ReportRun* run) {
    if (!run || !run->analysis) return;
    AnalysisContext* context = run->analysis;
    // The memo of rebuilt URLs serves the reading of hits only: given back
    // before the tables are closed, sorted and reported (a hit read later
    // makes it again).
    context->rebuiltURLs.reset();
    AdvanceDayRecord(context, 0);
    CloseAllVisits(context);
    FillUserSessionStats(context);
    SortAllTables(run, true);
    AnalysisContext_FinishAttachments(context);
}

ZAN_NAMESPACE_END
