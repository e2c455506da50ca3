/*
 * Adds one day's stream analysis to a longer stored one, in place. MergeIncrementContext checks
 * the two runs and hands their contexts to Merge_MergeContexts, which first fixes the slot mapping
 * that the per-slot arrays and the table rows share. Ordinary rows go through StoredRowOf, which
 * finds or adds the stored counterpart, and then MergeItem, which adds the figures. The path table
 * has to come last, because its names refer to document and form rows that must already exist on
 * the stored side. The increment is changed on the way: visits are closed, repeated user visits
 * cleared and row texts moved out.
 */
#include "streamanalysis/StreamMerge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/ProgressDispatch.h"
#include "platform/ini/Ini.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "streamanalysis/StreamRunAnalysis.h"

ZAN_NAMESPACE_BEGIN

namespace {

// An increment is read as one day of hourly slots, so its per-slot arrays are used at indexes 0 to
// 23 although they hold 32 entries.
constexpr uint32_t kIncrementHours = 24;
// Hex digits in one path group; it has to agree with the %08x that PutGroup prints.
constexpr uint32_t kGroupWidth = 8;
// The top bit of a group, clear of the row number in bits 0 to 15 and of the form kind in bit 16,
// so setting and clearing it loses neither.
constexpr uint32_t kReindexMark = 0x80000000u;
constexpr uint32_t kFormKind = 1;

// Changes the shared table list and leaves the rows alone: what the stored table already holds
// stays there, without the increment's counts.
void SwitchOff(uint32_t table) {
    StreamTableState& entry = TheStreamTables()[table];
    entry.enabled = 0;
    entry.untouched = 1;
}

// Keeps the first message: a text already in error is not overwritten, and a null error is
// accepted. A long table name is cut to fit the buffer.
void Fail(std::string* error, const char* what, uint32_t table) {
    if (!error || !error->empty()) return;
    char text[160];
    std::snprintf(text, sizeof text, "no memory to merge %s of table %u (%s)", what, table,
                  StreamTableName(table) ? StreamTableName(table) : "");
    *error = text;
}

// Rounds the stored slot length up to whole hours; the hours of a slot.
uint32_t StoredHoursPerSlot(AnalysisContext* stored) {
    // A length of 0 counts as one hour and stays 0 in the context.
    if (stored->slotLength == 0) return 1;
    uint32_t hours = stored->slotLength / 3600;
    // The rounded length is written back because Merge_StoredSlot compares slotLength with 3600.
    // For 5400 seconds the division gives 1, the remainder makes it 2, and slotLength becomes
    // 7200.
    if (stored->slotLength % 3600 != 0) {
        ++hours;
        stored->slotLength = hours * 3600;
    }
    return hours;
}

// Treats the increment as a single day, so a second call for the same increment would count that
// day twice. The strict comparisons let the day already stored keep its record on a tie.
void FoldDay(TemplateTables* stored, const TemplateTables* increment) {
    auto copy = [](char (&to)[kDayTextSize], const char (&from)[kDayTextSize]) {
        std::memcpy(to, from, kDayTextSize);
        to[kDayTextSize - 1] = '\0';
    };
    if (increment->dayHits > stored->maxValue1) {
        stored->maxValue1 = increment->dayHits;
        copy(stored->label1, increment->dayText);
    }
    // A day without hits cannot become the minimum: with 50 stored, a day of 0 changes nothing,
    // while a day of 30 takes over both value and label.
    if (increment->dayHits != 0 && increment->dayHits < stored->minValue1) {
        stored->minValue1 = increment->dayHits;
        copy(stored->label2, increment->dayText);
    }
    if (increment->dayVisits > stored->maxValue2) {
        stored->maxValue2 = increment->dayVisits;
        copy(stored->label3, increment->dayText);
    }
    if (increment->dayVisits != 0 && increment->dayVisits < stored->minValue2) {
        stored->minValue2 = increment->dayVisits;
        copy(stored->label4, increment->dayText);
    }
    // Without a start time there is no weekday. Such a day has already competed for the records
    // above, but enters neither the day counts nor the weekday and weekend sums.
    if (increment->dayStart == 0) return;
    ++stored->dayCount;
    time_t t = increment->dayStart;
    struct tm fields {};
    // The weekday is taken in UTC: 172800 is 3 January 1970, a Saturday, so tm_wday is 6 and the
    // day goes to the weekend. A time that gmtime_r cannot convert counts as a weekday.
    bool weekend = gmtime_r(&t, &fields) && (fields.tm_wday == 0 || fields.tm_wday == 6);
    if (weekend) {
        ++stored->weekendCount;
        stored->weekendHits += increment->dayHits;
        stored->weekendVisits += increment->dayVisits;
    } else {
        ++stored->weekdayCount;
        stored->weekdayHits += increment->dayHits;
        stored->weekdayVisits += increment->dayVisits;
    }
}

// Adds the increment's hours of one per-slot array into the stored slots.
template <class Value>
void MergeSlots(const AnalysisContext* stored, const StreamMergeSlots& slots, Value (&to)[32], const Value (&from)[32]) {
    for (uint32_t s = slots.startSlot; s < kIncrementHours; ++s) {
        uint32_t slot = Merge_StoredSlot(stored, slots, s);
        // With slotOffset within the first day, stored slots do not fall as the hour rises, so the
        // first one out of range ends the loop. The test against 32 keeps to the array even when
        // slotCount is larger.
        if (slot >= stored->slotCount || slot >= 32) break;
        to[slot] += from[s];
    }
}

// subEntries is untyped, so a stored list of another kind is left alone rather than having
// counters added into it. Having nothing to merge is a success; false means that memory ran out.
bool MergeServerCounts(NameTableItem* to, const NameTableItem* from) {
    if (from->subKind != SubEntryKind::ServerCounts || !from->subEntries || from->subCount == 0) return true;
    if (to->subEntries && to->subKind != SubEntryKind::ServerCounts) return true;
    if (to->subCount < from->subCount) {
        uint32_t* grown =
            static_cast<uint32_t*>(std::realloc(to->subEntries, static_cast<size_t>(from->subCount) * sizeof(uint32_t)));
        // On failure realloc leaves the old block valid and owned by the row, so the row's fields
        // are assigned only after this test.
        if (!grown) return false;
        // realloc does not clear the new tail, and the additions below need zeros there. With 2
        // stored counters and 4 in the increment, entries 2 and 3 start at 0 and end as the
        // increment's values.
        std::fill(grown + to->subCount, grown + from->subCount, 0u);
        to->subEntries = grown;
        to->subCount = from->subCount;
        to->subCapacity = static_cast<int32_t>(from->subCount);
        to->subKind = SubEntryKind::ServerCounts;
    }
    uint32_t* counts = static_cast<uint32_t*>(to->subEntries);
    const uint32_t* add = static_cast<const uint32_t*>(from->subEntries);
    for (uint32_t i = 0; i < from->subCount; ++i) counts[i] += add[i];
    return true;
}

// Details are matched by name within the row, a null name being looked up as an empty one. A
// failure part way leaves the earlier details added.
bool MergeSearchDetails(NameTableItem* to, const NameTableItem* from) {
    if (from->subKind != SubEntryKind::SearchDetails || !from->subEntries) return true;
    SearchDetail* const* details = static_cast<SearchDetail* const*>(from->subEntries);
    for (uint32_t i = 0; i < from->subCount; ++i) {
        SearchDetail* detail = SearchDetail_FindOrAdd(to, details[i]->name ? details[i]->name : "");
        if (!detail) return false;
        detail->hits += details[i]->hits;
        detail->visits += details[i]->visits;
    }
    return true;
}

// The groups of a path name, each as its value; false for a name that is
// not made of whole groups.
bool ParseGroups(const char* name, std::vector<uint32_t>* groups) {
    groups->clear();
    size_t length = std::strlen(name);
    // An empty name passes this test and yields no groups, so callers find nothing to rewrite in
    // it.
    if (length % kGroupWidth != 0) return false;
    for (size_t at = 0; at < length; at += kGroupWidth) {
        uint32_t value = 0;
        for (size_t k = 0; k < kGroupWidth; ++k) {
            char c = name[at + k];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
            // Each digit moves the value up four bits: "0001000a" becomes 0x0001000a, which is
            // kind 1 and row 10.
            value = value << 4 | digit;
        }
        groups->push_back(value);
    }
    return true;
}

// Overwrites exactly eight characters and copies no terminator, so the name keeps its length and
// the other groups their places.
void PutGroup(char* at, uint32_t value) {
    char text[kGroupWidth + 1];
    std::snprintf(text, sizeof text, "%08x", value);
    std::memcpy(at, text, kGroupWidth);
}

}  // namespace

// A missing key reads as 0, and a value other than 1 leaves the path merge on.
bool TopPathsMergeDisabled() {
    return GetPrivateProfileInt("Defaults", "DisableTopPathsThroughSite", 0, ModuleIniPath().c_str()) == 1;
}

// The hour must not lie below startSlot, as the subtraction is unsigned. The result is not limited
// here; MergeSlots and SlotMap test it against slotCount and 32.
uint32_t Merge_StoredSlot(const AnalysisContext* stored, const StreamMergeSlots& slots, uint32_t hour) {
    // Calendar slots: the day of the month or the month of the year.
    if (stored->calendarSlots == 1 || stored->calendarSlots == 2) return StreamSlotOfTime(stored, slots.calendarTime);
    uint32_t h = hour - slots.startSlot;
    // Joins the days into one run of hours. If the first day is merged from hour 5, its hours 5 to
    // 23 give 0 to 18; on the next day, with periodOffset 1, slotOffset 5 and startSlot 0, hour 0
    // gives 24 + 0 - 5 = 19.
    uint32_t runHour = slots.periodOffset == 0 ? h : slots.periodOffset * kIncrementHours + h - slots.slotOffset;
    if (stored->slotLength == 3600) return runHour;
    uint32_t daysPerSlot = slots.hoursPerSlot / kIncrementHours;
    // Slots shorter than a day divide the running hour: with 6-hour slots, running hour 19 falls
    // in slot 3. Longer slots go by whole days: 168 hours are 7 days, so periodOffset 9 gives slot
    // 1 for all its hours, and slotOffset plays no part.
    if (daysPerSlot == 0) return slots.hoursPerSlot ? runHour / slots.hoursPerSlot : runHour;
    return slots.periodOffset / daysPerSlot;
}

void Merge_RecordVisitPaths(AnalysisContext*, AnalysisContext* increment) { CloseAllVisits(increment); }

namespace {

// The stored slot of each increment hour merged, worked out once for all the
// rows of a merge: hours first to end go to slot[hour].
struct SlotMap {
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t slot[kIncrementHours] = {};

    // end can be set from first because first is declared before it, and members are initialised
    // in declaration order.
    SlotMap(const AnalysisContext* stored, const StreamMergeSlots& slots) : first(slots.startSlot), end(first) {
        for (uint32_t s = first; s < kIncrementHours; ++s, ++end) {
            slot[s] = Merge_StoredSlot(stored, slots, s);
            // The break comes before ++end, so the hour that fell outside is left out. With hourly
            // slots, slotCount 24, periodOffset 1 and slotOffset 5, hour 4 gives slot 23, hour 5
            // gives 24, and end stays at 5.
            if (slot[s] >= stored->slotCount || slot[s] >= 32) break;
        }
    }
};

// The stored row of an increment row's name, added when missing (1-based,
// 0 when memory runs out): SummaryTable_FindOrAddName with the hash the
// increment row's index keeps, unless its name was changed in place since.
uint32_t StoredRowOf(SummaryTable* table, const NameTableItem* from, bool nameAsIndexed) {
    // A hash is of use only while it belongs to the current text; looked up under the hash of its
    // old text, a rewritten name would miss its stored row.
    if (!nameAsIndexed || !from->indexed) return SummaryTable_FindOrAddName(table, from->name);
    if (table->count == 0 && table->freeCount == 0 && table->items.empty()) SummaryTable_Init(nullptr, table, false);
    const TableNameKey key{from->name, from->nameLength, from->nameHash};
    uint32_t flags = 0;
    // An empty table skips the lookup and inserts with flags at 0; otherwise the flags left by the
    // failed lookup are passed on to the insert.
    if (table->count != 0)
        if (uint32_t found = SummaryTable_FindKey(table, key, nullptr, &flags)) return found;
    return SummaryTable_InsertKey(table, key, nullptr, 0, false, &flags);
}

// Returns 0 as soon as memory runs out, with the figures added so far left in the stored row, so
// callers must give up the whole merge.
int MergeItem(const SlotMap& map, NameTableItem* to, NameTableItem* from, uint32_t tableNumber) {
    const double* fromBytes = tableNumber == StreamTable::TopBandwidth && from->subKind == SubEntryKind::SlotBytes
                                  ? static_cast<const double*>(from->subEntries)
                                  : nullptr;
    double* toBytes = nullptr;
    // Obtained before any figure is added, so a failure here leaves the row's counts as they were.
    if (fromBytes && !(toBytes = NameTableItem_SlotBytes(to))) return 0;
    for (uint32_t s = map.first; s < map.end; ++s) {
        const uint32_t slot = map.slot[s];
        // A slot of 0 is passed over: it adds nothing, and a counter's
        // slot at 1 would widen for it.
        if (uint32_t n = from->hitSlots.Get(s)) to->hitSlots.Add(slot, n);
        if (uint32_t n = from->visitSlots.Get(s)) to->visitSlots.Add(slot, n);
        if (!NameTableItem_AddBufferTime(to, slot, NameTableItem_BufferSlot(from, s))) return 0;
        if (fromBytes) toBytes[slot] += fromBytes[s];
    }
    to->hits += from->hits;
    to->visits += from->visits;
    to->transfers += from->transfers;
    to->bytes += from->bytes;
    to->viewSeconds += from->viewSeconds;
    to->viewCount += from->viewCount;
    // Taken over rather than added: the stored flag becomes that of the increment row, whatever it
    // was before.
    to->visitCounted = from->visitCounted;
    if (const RowMediaFigures* f = from->figures) {
        RowMediaFigures* t = NameTableItem_MakeFigures(to);
        if (!t) return 0;
        t->bufferTime += f->bufferTime;
        t->stat3Count += f->stat3Count;
        t->packetsReceived += f->packetsReceived;
        t->packetsSent += f->packetsSent;
        t->packetsResent += f->packetsResent;
        t->bytes64 += f->bytes64;
        t->views += f->views;
        t->viewedSeconds += f->viewedSeconds;
        t->spare += f->spare;
        t->cpuCount += f->cpuCount;
        t->cpuSum += f->cpuSum;
        t->extra += f->extra;
        t->qualitySum += f->qualitySum;
        t->qualityCount += f->qualityCount;
        // Peaks do not add up: 40 stored and 55 in the increment leave 55, not 95.
        t->cpuMax = std::max(t->cpuMax, f->cpuMax);
        t->maxTotalClients = std::max(t->maxTotalClients, f->maxTotalClients);
        // A length is replaced, not summed, and a 0 in the increment does not erase a known one.
        if (f->clipLength != 0) t->clipLength = f->clipLength;
        t->returnCode = f->returnCode;
    } else if (to->figures) {
        // The increment's code (none) replaces the stored one.
        to->figures->returnCode = 0;
    }
    // A text the increment lacks leaves the stored one as it is.
    for (uint32_t k = 0; k < kVisitTextCount; ++k) {
        if (!from->texts[k]) continue;
        // Ownership of the text moves to the stored row. Clearing the increment's pointer
        // afterwards keeps the same block from being freed twice.
        std::free(to->texts[k]);
        to->texts[k] = from->texts[k];
        from->texts[k] = nullptr;
    }
    // Text counts are merged here by the kind of the list alone; server counts and search details
    // are left to Merge_MergeTable, which picks them by table number.
    if (from->subKind == SubEntryKind::TextCounts && from->subEntries) {
        const TextCount* entries = static_cast<const TextCount*>(from->subEntries);
        for (uint32_t i = 0; i < from->subCount; ++i)
            if (!NameTableItem_AddTextCount(to, entries[i].text, entries[i].count)) return 0;
    }
    return 1;
}

}  // namespace

// Works out a slot map for a single row; Merge_MergeTable builds one for the whole table instead.
int Merge_MergeItem(AnalysisContext* stored, NameTableItem* to, NameTableItem* from, const StreamMergeSlots& slots,
                    uint32_t tableNumber) {
    return MergeItem(SlotMap(stored, slots), to, from, tableNumber);
}

int Merge_MergeTable(AnalysisContext* stored, SummaryTable* storedTable, SummaryTable* incrementTable,
                     const StreamMergeSlots& slots, uint32_t tableNumber) {
    const SlotMap map(stored, slots);
    for (size_t i = 0; i < incrementTable->items.size(); ++i) {
        NameTableItem* from = incrementTable->items[i];
        if (!from || !from->name || from->isFree) continue;
        NameTableItem* to = nullptr;
        if (from->isOther) {
            // The Others rows merge into each other.
            if (storedTable->items.empty() && !SummaryTable_Init(stored, storedTable, true)) return 0;
            // If the stored table's first row is not an Others row, the increment's one is looked
            // up by name below like an ordinary row.
            if (storedTable->items[0]->isOther) to = storedTable->items[0];
        }
        if (!to) {
            // The path rows' names were rewritten in place for the merge.
            uint32_t row = StoredRowOf(storedTable, from, tableNumber != StreamTable::TopPaths);
            if (!row) return 0;
            // Row numbers start at 1, with 0 kept for failure, hence the - 1.
            to = storedTable->items[row - 1];
        }
        // A user counts one visit, at the first media record of the user:
        // a user the stored table counted already is not counted again.
        if (tableNumber == StreamTable::TopUsers && to->visits != 0) {
            // Cleared in the increment row, so MergeItem needs no special case: a user with 1
            // visit on each side stays at 1, while hits and bytes still add up. A newly added
            // stored row has no visits yet and takes the increment's.
            from->visits = 0;
            from->visitSlots.Reset();
        }
        if (!MergeItem(map, to, from, tableNumber)) return 0;
        switch (tableNumber) {
            case StreamTable::TopCountries:
            case StreamTable::TopServerErrors:
            case StreamTable::TopClientErrors:
            case StreamTable::Top404Errors:
                if (!MergeServerCounts(to, from)) return 0;
                break;
            case StreamTable::TopSearchEngines:
            case StreamTable::TopSearchKeywords:
            case StreamTable::TopSearchKeyPhrases:
            case StreamTable::TopSearchPhraseEngines:
                if (!MergeSearchDetails(to, from)) return 0;
                break;
            default: break;
        }
    }
    return 1;
}

int Merge_MergeCompanies(AnalysisContext* stored, SummaryTable* storedTable, SummaryTable* incrementTable,
                         const StreamMergeSlots& slots) {
    // Sets up an empty table with true, as Merge_MergeTable does for Others rows; left to
    // StoredRowOf, it would be set up with false.
    if (storedTable->items.empty() && !SummaryTable_Init(stored, storedTable, true)) return 0;
    MergeDuplicateItems(incrementTable);
    const SlotMap map(stored, slots);
    // The Others row is not merged; a table made without one (no company
    // cache time) has a company in its first row.
    for (size_t i = 0; i < incrementTable->items.size(); ++i) {
        NameTableItem* from = incrementTable->items[i];
        if (!from || from->isFree || !from->name || from->isOther) continue;
        uint32_t row = StoredRowOf(storedTable, from, true);
        if (!row) return 0;
        if (!MergeItem(map, storedTable->items[row - 1], from, StreamTable::TopCompanies)) return 0;
    }
    return 1;
}

void Merge_ReindexPathRefs(SummaryTable* paths, uint32_t first, uint32_t oldGroup, uint32_t newRow, bool form) {
    // For a form at row 12 this gives 0x8001000c, written as "8001000c". The mask keeps the row
    // number from spilling into the kind.
    uint32_t marked = (newRow & 0xFFFFu) | kReindexMark | (form ? kFormKind << 16 : 0);
    std::vector<uint32_t> groups;
    // Earlier rows can be left out because Merge_ReindexAllPaths goes through the rows in order
    // and has already handled their groups.
    for (size_t r = first; r < paths->items.size(); ++r) {
        NameTableItem* row = paths->items[r];
        if (!row || !row->name || !ParseGroups(row->name, &groups)) continue;
        for (size_t g = 0; g < groups.size(); ++g)
            if (groups[g] == oldGroup) PutGroup(row->name + g * kGroupWidth, marked);
    }
}

// Belongs after all rewriting, since the marks are what tells new numbers from old ones.
// "80000005" becomes "00000005", and the kind bits stay.
void Merge_ClearReindexMarks(SummaryTable* paths) {
    std::vector<uint32_t> groups;
    for (NameTableItem* row : paths->items) {
        if (!row || !row->name || !ParseGroups(row->name, &groups)) continue;
        for (size_t g = 0; g < groups.size(); ++g)
            if (groups[g] & kReindexMark) PutGroup(row->name + g * kGroupWidth, groups[g] & ~kReindexMark);
    }
}

// The marks prevent double rewriting: if increment row 3 is stored row 5, and increment row 5 is
// stored row 7, an unmarked 5 written for the 3 would later be taken for the old 5 and turned into
// 7. The documents and forms tables must be merged before this call, so that their page names can
// be found.
void Merge_ReindexAllPaths(AnalysisContext* stored, AnalysisContext* increment, SummaryTable* paths) {
    TemplateTables& from = increment->templateTables;
    TemplateTables& to = stored->templateTables;
    std::vector<uint32_t> groups;
    for (size_t r = 0; r < paths->items.size(); ++r) {
        NameTableItem* row = paths->items[r];
        if (!row || !row->name || !ParseGroups(row->name, &groups)) continue;
        for (size_t g = 0; g < groups.size(); ++g) {
            uint32_t group = groups[g];
            if (group & kReindexMark) continue;
            bool form = (group >> 16) == kFormKind;
            uint32_t table = form ? StreamTable::TopForms : StreamTable::TopDocuments;
            const NameTableItem* page = SummaryTable_Row(&from.tables[table], group & 0xFFFFu);
            if (!page || !page->name) continue;
            uint32_t found = SummaryTable_Find(&to.tables[table], page->name, nullptr, nullptr);
            // SummaryTable_Find counts rows from 1, with 0 for not found, while groups count from
            // 0; the reduced number must also fit the 16 row bits.
            if (!found || found - 1 > 0xFFFFu) continue;
            Merge_ReindexPathRefs(paths, static_cast<uint32_t>(r), group, found - 1, form);
            // The group just rewritten is marked now: read the row again.
            ParseGroups(row->name, &groups);
        }
    }
    Merge_ClearReindexMarks(paths);
}

MergeResult Merge_MergeContexts(AnalysisContext* stored, AnalysisContext* increment, uint32_t periodOffset,
                                uint32_t from, uint32_t to, bool offsetFlag, uint32_t slotOffset,
                                uint32_t calendarTime, std::string* error) {
    TemplateTables& s = stored->templateTables;
    TemplateTables& inc = increment->templateTables;
    if (!s.tables || !inc.tables) {
        if (error) *error = "a context to merge has no tables";
        return kMergeFailed;
    }
    StreamMergeSlots slots;
    // An offset of 24 or more gives 24, so no hourly slot is merged, while the totals below still
    // are.
    slots.startSlot = offsetFlag ? std::min(slotOffset, kIncrementHours) : 0;
    // May change stored->slotLength, so it has to come before the first use of Merge_StoredSlot.
    slots.hoursPerSlot = StoredHoursPerSlot(stored);
    slots.periodOffset = periodOffset;
    // Set even without offsetFlag: a later day starts at hour 0 but still needs the shift caused
    // by the hours left out of the first day.
    slots.slotOffset = slotOffset;
    slots.calendarTime = calendarTime;

    Merge_RecordVisitPaths(stored, increment);
    FoldDay(&s, &inc);

    MergeSlots(stored, slots, s.visitsBySlot, inc.visitsBySlot);
    MergeSlots(stored, slots, s.domesticHitsBySlot, inc.domesticHitsBySlot);
    MergeSlots(stored, slots, s.foreignHitsBySlot, inc.foreignHitsBySlot);
    MergeSlots(stored, slots, s.unknownCountryHitsBySlot, inc.unknownCountryHitsBySlot);
    MergeSlots(stored, slots, s.hitsBySlot, inc.hitsBySlot);
    MergeSlots(stored, slots, s.homePageHitsBySlot, inc.homePageHitsBySlot);
    MergeSlots(stored, slots, s.furtherBySlot, inc.furtherBySlot);
    MergeSlots(stored, slots, s.bytesBySlot, inc.bytesBySlot);
    MergeSlots(stored, slots, s.failedHitsBySlot, inc.failedHitsBySlot);
    MergeSlots(stored, slots, s.otherMethodBySlot, inc.otherMethodBySlot);

    const StreamTableList& list = TheStreamTables();
    // The flag decides about these totals alone; the rows of the table are merged further down
    // without a look at it.
    if (list[StreamTable::TopServerErrors].enabled)
        for (uint32_t i = 0; i < 4; ++i) s.serverErrors[i] += inc.serverErrors[i];
    if (list[StreamTable::TopClientErrors].enabled)
        for (uint32_t i = 0; i < 5; ++i) s.clientErrors[i] += inc.clientErrors[i];
    s.keptCounter1 += inc.keptCounter1;
    s.keptCounter2 += inc.keptCounter2;
    s.pageViews += inc.pageViews;
    s.dayKept1 += inc.dayKept1;
    s.dayKept2 += inc.dayKept2;
    s.furtherCounter += inc.furtherCounter;
    s.packetsSent += inc.packetsSent;
    s.packetsResent += inc.packetsResent;
    s.total64 += inc.total64;
    s.bufferTime += inc.bufferTime;
    s.hitsWithoutClientOs += inc.hitsWithoutClientOs;
    s.playedSeconds += inc.playedSeconds;
    s.playedSecondsWithoutLength += inc.playedSecondsWithoutLength;
    s.qualitySum += inc.qualitySum;
    s.qualityCount += inc.qualityCount;
    s.maxTotalClients = std::max(s.maxTotalClients, inc.maxTotalClients);

    const uint32_t cutoff = GetBigTableCutoff();
    // Limits the loop to table numbers that both contexts have.
    const uint32_t count = std::min(inc.tableCount, s.tableCount);
    uint32_t merged = 0;
    for (uint32_t n = 0; n < count; ++n) {
        SummaryTable* storedTable = &s.tables[n];
        SummaryTable* incrementTable = &inc.tables[n];
        int ok = 1;
        // The limit is tested on the stored rows before the merge, so a table exactly at the limit
        // is still merged and may grow past it.
        if (n == StreamTable::TopCompanies || n == StreamTable::TopUsers) {
            if (storedTable->count > cutoff)
                SwitchOff(n);
            else if (n == StreamTable::TopUsers)
                ok = Merge_MergeTable(stored, storedTable, incrementTable, slots, n);
            else
                ok = Merge_MergeCompanies(stored, storedTable, incrementTable, slots);
        } else if (n != StreamTable::TopPaths) {
            ok = Merge_MergeTable(stored, storedTable, incrementTable, slots, n);
        }
        if (!ok) {
            Fail(error, "a row", n);
            return kMergeFailed;
        }
        // Counts row entries, free ones and those of a table just switched off included; the sum
        // serves the trace alone.
        merged += static_cast<uint32_t>(incrementTable->items.size());
        // With from 20, to 60 and 40 tables, table 10 reports 20 + 10 * 40 / 40 = 30, and the last
        // one 59. The 64-bit product cannot overflow before the division.
        int32_t percent = static_cast<int32_t>(from + static_cast<uint64_t>(n) * (to - from) / (count ? count : 1));
        // A cancel undoes nothing: the tables up to this one stay merged in the stored context,
        // and the path table is not reached.
        if (DispatchProgress(0, nullptr, "", 0, percent, 0) == kDispatchCancel) return kMergeCancelled;
    }

    if (StreamTable::TopPaths < count) {
        SummaryTable* storedPaths = &s.tables[StreamTable::TopPaths];
        SummaryTable* incrementPaths = &inc.tables[StreamTable::TopPaths];
        if (storedPaths->count > cutoff || TopPathsMergeDisabled()) {
            SwitchOff(StreamTable::TopPaths);
        } else if (!incrementPaths->items.empty()) {
            // Kept by row index, with an empty text for a missing row or name, so that the loop
            // after the merge can pair them again.
            std::vector<std::string> names;
            names.reserve(incrementPaths->items.size());
            for (NameTableItem* row : incrementPaths->items) names.emplace_back(row && row->name ? row->name : "");
            Merge_ReindexAllPaths(stored, increment, incrementPaths);
            int ok = Merge_MergeTable(stored, storedPaths, incrementPaths, slots, StreamTable::TopPaths);
            // Runs before ok is tested, so a failed merge gives the names back too. Rewriting
            // keeps each name's length, so the copy fits and the terminator stays in place.
            for (size_t i = 0; i < names.size(); ++i) {
                NameTableItem* row = incrementPaths->items[i];
                if (row && row->name && std::strlen(row->name) == names[i].size())
                    std::memcpy(row->name, names[i].data(), names[i].size());
            }
            if (!ok) {
                Fail(error, "a row", StreamTable::TopPaths);
                return kMergeFailed;
            }
            merged += static_cast<uint32_t>(incrementPaths->items.size());
        }
    }
    FleetbaseTrace("Call count: %u", merged);
    return kMergeDone;
}

MergeResult MergeIncrementContext(ReportRun* stored, ReportRun* increment, uint32_t periodOffset, uint32_t from,
                                  uint32_t to, bool offsetFlag, uint32_t slotOffset, uint32_t calendarTime,
                                  std::string* error) {
    // Merge_MergeContexts uses both contexts without testing the pointers, so null ones have to be
    // stopped here.
    if (!stored || !increment || !stored->analysis || !increment->analysis) {
        if (error) *error = "a run to merge has no analysis";
        return kMergeFailed;
    }
    return Merge_MergeContexts(stored->analysis, increment->analysis, periodOffset, from, to, offsetFlag, slotOffset,
                               calendarTime, error);
}

ZAN_NAMESPACE_END
