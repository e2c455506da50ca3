/*
 * Carries open visits from one analysis context to another and keeps account of those that pass
 * from one day to the next. Row numbers in a visitor's key lists, path and last page hold only in
 * their own context, so each is turned into a name and looked up in the other context's table.
 * Visits that were handed in and have ended stay behind as closed rows, whose flags tell whether
 * the visitor came back. These marks must be added before live visitors, because adding them
 * closes idle rows. For a merge, the open visits can instead be taken out whole and their exit
 * pages counted separately.
 */
#include "streamresults/StreamVisitHandOn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "webanalysis/PeriodMerge.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The key lists a stream visitor keeps, and the table their keys number.
struct KeyedList {
    uint32_t list;
    uint32_t table;
};
constexpr KeyedList kKeyedLists[] = {
    {kKeysDocuments, StreamTable::TopDocuments},
    {kKeysDownloads, StreamTable::TopDownloads},
    {kKeysUploads, StreamTable::TopUploads},
    {kKeysDirectories, StreamTable::TopDirectory},
};
// Entries of a visit's path: (row | kind << 16), kind 1 a form.
constexpr uint32_t kPathCapacity = 6;
constexpr uint32_t kFormKind = 1;

// The row of `to` named as row `key` of `from` (made when missing), or -1
// when `from` has no such row; -2 when memory runs out.
int64_t Rekey(const SummaryTable* from, SummaryTable* to, int64_t key) {
    const NameTableItem* row = SummaryTable_Row(from, key);
    if (!row || !row->name || row->isOther) return -1;
    // The answer is the row number plus one, with 0 for failure, hence the minus one below.
    uint32_t found = SummaryTable_FindOrAddName(to, row->name);
    return found ? static_cast<int64_t>(found) - 1 : -2;
}

// A closed row can keep its name, so the name alone does not show that a visitor is live.
bool IsLiveVisitor(const NameTableItem* row) { return row && !row->isOther && !row->isFree && row->name; }

// The key lists of copy must exist already; the caller makes them first. An empty source path
// leaves the path of copy untouched.
bool CopyPath(const SummaryTable* tablesA, SummaryTable* tablesB, const SubKeyList& from, NameTableItem* copy) {
    SubKeyList& path = copy->keyLists()[kKeysPathSteps];
    if (from.count == 0) return true;
    uint32_t room = std::max(kPathCapacity, from.count);
    if (path.capacity < static_cast<int32_t>(room)) {
        // Kept apart from path.keys until checked: when realloc fails, the old block is still
        // valid and still belongs to the row.
        auto* grown = static_cast<int32_t*>(std::realloc(path.keys, room * sizeof(int32_t)));
        if (!grown) return false;
        path.keys = grown;
        path.capacity = static_cast<int32_t>(room);
    }
    path.count = 0;
    for (uint32_t i = 0; i < from.count; ++i) {
        // For example 0x10005 is kind 1, row 5 of TopForms. If the form of that name is row 2 in
        // the other context, the entry becomes 0x10002.
        uint32_t entry = static_cast<uint32_t>(from.keys[i]);
        uint32_t kind = entry >> 16;
        uint32_t table = kind == kFormKind ? StreamTable::TopForms : StreamTable::TopDocuments;
        int64_t row = Rekey(&tablesA[table], &tablesB[table], entry & 0xFFFFu);
        if (row == -2) return false;
        // A page that is not found, or whose row no longer fits a step,
        // leaves the path.
        if (row < 0 || row > 0xFFFF) continue;
        // Skipped steps leave no gap, so count can end below from.count but never above it, and
        // the room made before the loop is enough.
        path.keys[path.count++] = static_cast<int32_t>(static_cast<uint32_t>(row) | kind << 16);
    }
    return true;
}

}  // namespace

std::bitset<StreamTable::kCount> HandOnTables() {
    std::bitset<StreamTable::kCount> tables;
    for (const KeyedList& keyed : kKeyedLists) tables.set(keyed.table);
    // Needed for paths and last pages as well, whatever kKeyedLists holds.
    tables.set(StreamTable::TopDocuments);
    tables.set(StreamTable::TopForms);
    tables.set(StreamTable::TopAuthUsers);
    return tables;
}

bool HandOnStreamVisitors(AnalysisContext* from, AnalysisContext* to,
                          const std::function<bool(const NameTableItem* row)>& take,
                          const std::function<void(const NameTableItem* row, NameTableItem* copy)>& handed) {
    if (!from || !to || !from->templateTables.visitorTable || !to->templateTables.visitorTable ||
        !from->templateTables.tables || !to->templateTables.tables)
        return false;
    SummaryTable* source = from->templateTables.visitorTable;
    SummaryTable* target = to->templateTables.visitorTable;
    std::vector<const NameTableItem*> open;
    for (const NameTableItem* row : source->items)
        if (IsLiveVisitor(row) && (!take || take(row))) open.push_back(row);
    // Leaves before the target is set up, so with nothing to hand on its visitor table is not
    // touched.
    if (open.empty()) return true;
    // Stable, so visitors with the same last use keep the order of the source table.
    std::stable_sort(open.begin(), open.end(),
                     [](const NameTableItem* x, const NameTableItem* y) { return x->lastUse < y->lastUse; });
    // A visitor table as the analysis makes it: with its Others row.
    if (target->items.empty() && target->freeCount == 0 && !SummaryTable_Init(to, target, true)) return false;
    const SummaryTable* tablesA = from->templateTables.tables;
    SummaryTable* tablesB = to->templateTables.tables;
    for (const NameTableItem* row : open) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Insert(target, row->name, nullptr, row->lastUse, true, &flags);
        // Nothing is taken back on a failure: the rows copied so far stay in the target.
        if (!found) return false;
        NameTableItem* copy = target->items[found - 1];
        // The other flags go along, kRowHandedIn among them, so EndedTheDayBefore and
        // ContinuedVisitors can still judge the copy.
        copy->flags = row->flags & ~(kRowFoundByAlias | kRowClosed);
        copy->hits = row->hits;
        copy->bytes = row->bytes;
        copy->visitCounted = row->visitCounted;
        copy->viewSeconds = row->viewSeconds;
        copy->viewCount = row->viewCount;
        copy->lastPageTime = row->lastPageTime;
        copy->lastPageIsForm = row->lastPageIsForm;
        // lastPageRow numbers a row of one of two tables, and lastPageIsForm decides which. The
        // wrong table would give the name of an unrelated page.
        const uint32_t pages = row->lastPageIsForm ? StreamTable::TopForms : StreamTable::TopDocuments;
        int64_t last = Rekey(&tablesA[pages], &tablesB[pages], row->lastPageRow);
        if (last == -2) return false;
        // A last page that cannot be found does not stop the visit from being handed on; it goes
        // on with -1.
        copy->lastPageRow = last < 0 ? -1 : static_cast<int32_t>(last);
        for (uint32_t k = 0; k < kVisitTextCount; ++k)
            if (row->texts[k] && !NameTableItem_SetText(copy, k, row->texts[k])) return false;
        // A visitor without key lists has no path either, since the path is one of these lists.
        if (const SubKeyList* lists = row->keyLists()) {
            if (!NameTableItem_EnsureSubKeyLists(copy)) return false;
            for (const KeyedList& keyed : kKeyedLists) {
                const SubKeyList& keys = lists[keyed.list];
                for (uint32_t i = 0; i < keys.count; ++i) {
                    int64_t key = Rekey(&tablesA[keyed.table], &tablesB[keyed.table], keys.keys[i]);
                    if (key == -2) return false;
                    if (key >= 0 && !NameTableItem_AddUniqueKey(copy, keyed.list, static_cast<int32_t>(key)) &&
                        !NameTableItem_EnsureSubKeyLists(copy))
                        return false;
                }
            }
            if (!CopyPath(tablesA, tablesB, lists[kKeysPathSteps], copy)) return false;
        }
        // Called once the copy is complete, so whatever the callback changes in it is not
        // overwritten here.
        if (handed) handed(row, copy);
    }
    return true;
}

bool HandOnAuthUserTimes(const AnalysisContext* from, AnalysisContext* to, uint32_t since) {
    if (!from || !to || !from->templateTables.tables || !to->templateTables.tables) return false;
    const SummaryTable& users = from->templateTables.tables[StreamTable::TopAuthUsers];
    SummaryTable* target = &to->templateTables.tables[StreamTable::TopAuthUsers];
    // The time-out of the context that goes on with the visits (a stored
    // period read back may not have one).
    const uint64_t timeout = std::max(from->sessionTimeout, to->sessionTimeout);
    for (const NameTableItem* row : users.items) {
        // A last use of 0 means there is no time to hand on.
        if (!row || row->isOther || row->isFree || !row->name || row->lastUse == 0) continue;
        // Added in 64 bits, as a sum that wrapped at 32 would make a recent user look long gone.
        // With a time-out of 1800 and since 10000, a last use of 8200 is kept and 8199 is skipped.
        if (uint64_t{row->lastUse} + timeout < since) continue;
        uint32_t found = SummaryTable_FindOrAddName(target, row->name);
        if (!found) return false;
        NameTableItem* user = target->items[found - 1];
        // A later time already in the target wins, so handing on the same users twice changes
        // nothing.
        user->lastUse = std::max(user->lastUse, row->lastUse);
    }
    return true;
}

std::vector<HandedVisitMark> HandedVisitMarks(const AnalysisContext* context) {
    std::vector<HandedVisitMark> marks;
    const SummaryTable* visitors = context ? context->templateTables.visitorTable : nullptr;
    if (!visitors) return marks;
    // A closed row without kRowHandedOn is an ordinary ended visit and gives no mark.
    for (const NameTableItem* row : visitors->items)
        if (row && row->isFree && row->name && (row->flags & kRowHandedOn))
            marks.push_back({row->name, (row->flags & kRowContinued) != 0});
    return marks;
}

bool AddHandedVisitMarks(AnalysisContext* context, const std::vector<HandedVisitMark>& marks) {
    SummaryTable* visitors = context ? context->templateTables.visitorTable : nullptr;
    if (!visitors) return false;
    // Without marks the table is left as it is, not even given its Others row.
    if (marks.empty()) return true;
    if (visitors->items.empty() && visitors->freeCount == 0 && !SummaryTable_Init(context, visitors, true))
        return false;
    for (const HandedVisitMark& mark : marks) {
        uint32_t flags = 0;
        // Inserted with time 0, which is what lets the drop after the loop close the marks.
        uint32_t found = SummaryTable_Insert(visitors, mark.name.c_str(), nullptr, 0, true, &flags);
        if (!found) return false;
        visitors->items[found - 1]->flags = kRowHandedOn | (mark.continued ? kRowContinued : 0);
    }
    // Every mark is idle since time 0 and the table holds no other visitor
    // yet: each is closed, keeping its name and flags.
    SummaryTable_DropIdleItems(context, visitors, 1, 0);
    return true;
}

std::unordered_set<std::string> ContinuedVisitors(const AnalysisContext* period, uint32_t dayStart) {
    std::unordered_set<std::string> names;
    const SummaryTable* visitors = period ? period->templateTables.visitorTable : nullptr;
    if (!visitors) return names;
    for (const NameTableItem* row : visitors->items) {
        if (!row || !row->name || row->isOther) continue;
        // A closed row needs both flags; a live one must be handed in and used since the day
        // began. With dayStart 86400, a live row last used at 86400 counts and one at 86399 does
        // not.
        if (row->isFree ? (row->flags & kRowHandedOn) && (row->flags & kRowContinued)
                        : (row->flags & kRowHandedIn) && row->lastUse >= dayStart)
            names.insert(row->name);
    }
    return names;
}

// A visitor that was not handed in never qualifies, however old its last use. A last use exactly
// at dayStart already belongs to the new day.
bool EndedTheDayBefore(const NameTableItem* visitor, uint32_t dayStart) {
    return visitor && (visitor->flags & kRowHandedIn) && visitor->lastUse < dayStart;
}

std::vector<OpenVisitExit> TakeOpenVisits(AnalysisContext* period, uint32_t dayStart) {
    std::vector<OpenVisitExit> open;
    SummaryTable* visitors = period ? period->templateTables.visitorTable : nullptr;
    if (!visitors) return open;
    for (const NameTableItem* row : visitors->items) {
        // Visits that ended the day before are left out of the answer, yet their rows go with the
        // table below.
        if (!IsLiveVisitor(row) || EndedTheDayBefore(row, dayStart)) continue;
        const char* page = row->texts[kVisitLastPage];
        // Name and page are copied into strings, because the rows are freed before the answer is
        // used. A missing page becomes empty, which CountExitPage takes as no exit.
        open.push_back({row->name, page ? page : "", row->lastPageTime});
    }
    SummaryTable_Free(visitors, StreamTable::kVisitors, false);
    return open;
}

bool CountExitPage(AnalysisContext* context, const std::string& lastPage, uint32_t time) {
    // Nothing to count is a success; false is kept for a row that could not be made.
    if (!context || !context->templateTables.tables || lastPage.empty()) return true;
    SummaryTable* exits = &context->templateTables.tables[StreamTable::TopExit];
    uint32_t found = SummaryTable_FindOrAddName(exits, lastPage.c_str());
    if (!found) return false;
    NameTableItem* row = SummaryTable_Row(exits, found - 1);
    uint32_t slot = StreamSlotOfTime(context, time);
    NameTableItem_CountSlotHit(row, slot);
    NameTableItem_CountSlotVisit(row, slot);
    return true;
}

ZAN_NAMESPACE_END
