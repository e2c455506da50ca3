// The web engine's day-by-day analysis of a range.
#include "webanalysis/DayByDayAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "webanalysis/PathStepCode.h"
#include "webanalysis/PathsAnalysis.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/ReverseDNS.h"
#include "analysis/SummaryTable.h"
#include "analysis/TimeSlots.h"
#include "webanalysis/VisitClosing.h"
#include "logsource/FileInfo.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kHour = 3600;
constexpr uint16_t kPeriodHours = 24;
constexpr uint16_t kPeriodSlotKind = kStoredDaySlotKind;

// The key lists whose keys are row numbers of one table, and that table.
struct KeyedList {
    uint32_t list;
    uint16_t table;
};
constexpr KeyedList kKeyedLists[] = {
    {kKeysDocuments, TopDocuments}, {kKeysDownloads, TopDownloads}, {kKeysUploads, TopUploads},
    {kKeysForms, TopForms},         {kKeysDirectories, TopDirectory}, {kKeysAdViews, TopAdViews},
    {kKeysAdClicks, TopAdClicks},   {kKeysQueries, TopQueries},
};

// What became of a visit handed on to the next day.
enum class Handed { kOpen, kStale, kContinued };

struct ByDay {
    AnalysisContext* main = nullptr;
    AnalysisContext* current = nullptr;  // the period being read
    std::unordered_map<std::string, Handed> handed;
};

struct Period {
    ReportRunPtr run;
    uint32_t dayStart = 0;
    uint32_t index = 0;  // the day's place in the range
    AnalysisContext* context() const { return run->analysis; }
};

// A visit closed in a period. Its session statistics count in the run's
// own slots: a visit counts once in each slot it overlaps, which the hour
// slots of a period, added into longer slots, would not give.
void CloseVisitOfPeriod(AnalysisContext* main, AnalysisContext* period, NameTableItem* visitor) {
    // The run's rows first, so that it makes them in their fixed order.
    if (main && !visitor->isOther && !visitor->isFree && !(visitor->flags & kRowFailedVisitFilters) &&
        period->templateTables.version >= kStoredFormVersion)
        CountUserSessionStats(main, visitor);
    CloseVisit(period, visitor);
}

// The period's session statistics were counted in the run's slots instead.
void DropSessionStats(Period& period) {
    SummaryTable* tables = period.context()->templateTables.tables;
    if (tables) SummaryTable_Free(&tables[UserSessionStats], UserSessionStats, false);
}

// What closes the visits of the period being read while a range is read
// day by day; a visit of any other context closes as usual.
class ByDayCloser final : public VisitCloser {
public:
    explicit ByDayCloser(ByDay* state) : state_(state) {}
    void Close(AnalysisContextBase* shared, NameTableItem* visitor) const override {
        AnalysisContext* context = static_cast<AnalysisContext*>(shared);
        if (context != state_->current) {
            CloseVisit(context, visitor);
            return;
        }
        auto handed = visitor->name ? state_->handed.find(visitor->name) : state_->handed.end();
        if (visitor->lastUse < context->firstSlotStart) {
            // Handed on and never hit again: the day before closes it.
            if (handed != state_->handed.end()) handed->second = Handed::kStale;
            return;
        }
        if (handed != state_->handed.end() && handed->second == Handed::kOpen) handed->second = Handed::kContinued;
        CloseVisitOfPeriod(state_->main, context, visitor);
    }

private:
    ByDay* state_;
};

// The row number in `to` of row `key` of `from`, by name (the row is made
// when missing); -1 when there is none or memory runs out.
int32_t Rekey(SummaryTable* from, SummaryTable* to, int32_t key) {
    const NameTableItem* row = SummaryTable_Row(from, key);
    if (!row || !row->name) return -1;
    uint32_t found = SummaryTable_FindOrAddName(to, row->name);
    return found ? static_cast<int32_t>(found - 1) : -1;
}

// Copies a visitor's path steps (forward and reverse lists: the depth, then
// one code per page) into its copy in the next period, each page re-keyed by
// name to the next period's TopDocuments or TopForms row (made when
// missing). False when memory runs out.
bool HandOnPathSteps(AnalysisContext* a, AnalysisContext* b, const SubKeyList* lists, NameTableItem* copy) {
    for (uint32_t list : {static_cast<uint32_t>(kKeysPathSteps), static_cast<uint32_t>(kKeysReversePathSteps)}) {
        const SubKeyList& from = lists[list];
        if (from.count == 0) continue;
        std::vector<int32_t> codes;
        codes.reserve(from.count);
        codes.push_back(from.keys[0]);
        for (uint32_t i = 1; i < from.count; ++i) {
            uint32_t code = static_cast<uint32_t>(from.keys[i]);
            bool form = (code & kFormStepBit) != 0;
            const NameTableItem* page = PathStepRow(a, code);
            if (!page || !page->name) break;  // the path ends at a page no longer known
            SummaryTable* table = &b->templateTables.tables[form ? TopForms : TopDocuments];
            uint32_t found = SummaryTable_FindOrAddName(table, page->name);
            if (!found) return false;
            // The next period is not read yet: its rows are numbered by
            // their places, as the analysis numbers the pages it makes.
            NameTableItem* row = table->items[found - 1];
            row->rowNumber = found - 1;
            codes.push_back(static_cast<int32_t>(row->rowNumber | (form ? kFormStepBit : 0)));
        }
        SubKeyList& to = copy->keyLists()[list];
        if (!SubKeyList_Reserve(to, codes.size())) return false;
        std::copy(codes.begin(), codes.end(), to.keys);
        to.count = static_cast<uint32_t>(codes.size());
    }
    return true;
}

// Hands the open visitors of prev on to next's visitor table, oldest first
// (so that they expire in order). False when memory runs out.
bool HandOn(ByDay& state, Period& prev, Period& next) {
    state.handed.clear();
    return HandOnOpenVisitors(
        prev.context(), next.context(), [](const NameTableItem* row) { return !(row->flags & kRowHandedOn); },
        [&state](NameTableItem* row, NameTableItem*) {
            row->flags |= kRowHandedOn;
            state.handed.emplace(row->name, Handed::kOpen);
        });
}

// After next was read: the handed visits that continued stay with next; the
// others are closed by prev, and their untouched copies left alone by next.
void SettleHanded(ByDay& state, Period& prev, Period& next) {
    AnalysisContext* b = next.context();
    SummaryTable* to = b->templateTables.visitorTable;
    for (auto& [name, fate] : state.handed) {
        if (fate != Handed::kOpen) continue;
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Find(to, name.c_str(), nullptr, &flags);
        NameTableItem* copy = found ? to->items[found - 1] : nullptr;
        if (copy && copy->lastUse >= b->firstSlotStart) {
            fate = Handed::kContinued;
        } else {
            fate = Handed::kStale;
            if (copy) copy->flags |= kRowHandedOn;
        }
    }
    for (NameTableItem* row : prev.context()->templateTables.visitorTable->items) {
        if (!row || !row->name || !(row->flags & kRowHandedOn)) continue;
        auto fate = state.handed.find(row->name);
        if (fate != state.handed.end() && fate->second == Handed::kStale) {
            CloseVisitOfPeriod(state.main, prev.context(), row);
            fate->second = Handed::kContinued;  // closed once
        }
    }
}

// Every open visit of the last day is closed there.
void CloseLastDay(ByDay& state, Period& last) {
    for (NameTableItem* row : last.context()->templateTables.visitorTable->items) {
        if (!row || row->isOther || row->isFree || (row->flags & kRowHandedOn)) continue;
        CloseVisitOfPeriod(state.main, last.context(), row);
        row->flags |= kRowHandedOn;
    }
}

std::string DayText(uint32_t dayStart) {
    time_t t = dayStart;
    struct tm fields {};
    char text[16] = "?";
    if (gmtime_r(&t, &fields)) std::strftime(text, sizeof text, "%Y-%m-%d", &fields);
    return text;
}

// A period for the day that starts at dayStart, its context cloned from the
// run's and counting the day's 24 hours.
bool MakePeriod(ReportRun* main, uint32_t dayStart, uint32_t from, uint32_t to, Period* period) {
    period->dayStart = dayStart;
    period->run.reset(ReportRun_New(main->profile, main->profileFile.c_str(), nullptr, 0, from, to,
                                    kRunModeAnalyse, nullptr, main->language.c_str(), main->contentList,
                                    main->contentCount));
    if (!period->run) return false;
    period->run->overrideMultiHome = main->overrideMultiHome;
    // The day's records are analysed as the run would: its reverse DNS, URL
    // replacements, content groups and translation.
    period->run->dnsLookup = main->dnsLookup;
    period->run->dnsTimeout = main->dnsTimeout;
    if (!CloneRunAnalysisForRecords(period->run.get(), main)) return false;
    AnalysisContext* context = period->context();
    context->slotCount = kPeriodHours;
    context->slotKind = kPeriodSlotKind;
    context->slotLength = kHour;
    context->rangeStart = dayStart;
    context->firstSlotStart = dayStart;
    context->rangeEnd = dayStart + kDaySeconds - 1;
    AnalysisContext_TakeRange(context);
    return true;
}

// Reads the records of the logs open for a range into run (the main run or
// a period's), through the DNS FIFO and the hit filters, as the run reads
// its records; the logs are closed afterwards.
bool ReadOpenRange(ReportRun* main, ReportRun* run, uint64_t* records, uint32_t* latest) {
    AnalysisProfile* profile = main->profile;
    DNS_Open(run);
    bool ok = true;
    for (;;) {
        ZanRecord* record = nullptr;
        int read = ReadNextRunRecord(run, &profile->LogFiles, profile, &record);
        if (read == kLogReadFailed) {
            main->errorText = kLogReadFailedText;
            ok = false;
        }
        if (read != 3) break;
        ++*records;
        ++run->recordsRead;
        if (latest && record->tTime > *latest) *latest = record->tTime;
        if (!QueueRecordForDNS(run, record)) {
            ZanRecord_Free(record);
            ok = false;
            break;
        }
        if (CheckDNS(run) == kCheckDNSStepFailed) {
            ok = false;
            break;
        }
    }
    if (ok && DNSFifo_DrainAll(run) == kCheckDNSStepFailed) ok = false;
    DNS_Close(run);
    FileInfo_CloseAll(&profile->LogFiles);
    if (run != main) {
        main->recordsPassed += run->recordsPassed;
        main->recordsOutOfOrder += run->recordsOutOfOrder;
    }
    return ok;
}

// Why the records of a range could not be analysed: a log that failed
// under the reader (ReadOpenRange noted it in the main run), else memory.
std::string ReadFailure(const ReportRun* main) {
    return main->errorText == kLogReadFailedText ? "a log could not be read to its end" : "out of memory";
}

// Reads the day's records from..to into the period.
bool ReadDay(ReportRun* main, Period& period, uint32_t from, uint32_t to, uint64_t* records,
             uint32_t* latest = nullptr) {
    AnalysisProfile* profile = main->profile;
    FileInfo_CloseAll(&profile->LogFiles);
    char firstPath[kLogFilePathSize] = "";
    if (FileInfo_OpenRange(&profile->LogFiles, profile, from, to, firstPath, nullptr, nullptr) == 0) return true;
    return ReadOpenRange(main, period.run.get(), records, latest);
}

// The first day at or after day `day` of the range (days of kDaySeconds from
// firstDay) that holds a record up to `to`; the range's last day when no
// earlier one does. Opens the logs for the rest of the range once, so that
// a run of empty days costs one look.
uint32_t NextDayWithRecords(ReportRun* main, uint32_t firstDay, uint32_t day, uint32_t days, uint32_t to) {
    AnalysisProfile* profile = main->profile;
    FileInfo* list = &profile->LogFiles;
    const uint32_t start = firstDay + day * kDaySeconds;
    uint32_t found = days - 1;
    FileInfo_CloseAll(list);
    if (FileInfo_OpenRange(list, profile, start, to, nullptr, nullptr, nullptr) != 0) {
        const uint32_t earliest = list->earliestFirstRecordTime;
        if (earliest >= start && earliest <= to) found = std::min(found, (earliest - firstDay) / kDaySeconds);
    }
    FileInfo_CloseAll(list);
    return std::max(found, day);
}

// True when the logs open for the range hold records without times of
// their own (referrer and agent logs): every open log's first record.
bool OpenLogsWithoutTimes(const FileInfo* list) {
    bool any = false;
    for (uint32_t i = 0; i < list->entryCount; ++i) {
        const ZanRecord* next = list->entries[i]->next;
        if (!next) continue;
        if (!(next->dwFlags & REC_NOTIME)) return false;
        any = true;
    }
    return any;
}

}  // namespace

bool HandOnOpenVisitors(AnalysisContext* from, AnalysisContext* to,
                        const std::function<bool(const NameTableItem* row)>& take,
                        const std::function<void(NameTableItem* row, NameTableItem* copy)>& handed) {
    if (!from || !to || !from->templateTables.visitorTable || !to->templateTables.visitorTable ||
        !from->templateTables.tables || !to->templateTables.tables)
        return false;
    AnalysisContext* a = from;
    AnalysisContext* b = to;
    SummaryTable* source = a->templateTables.visitorTable;
    SummaryTable* target = b->templateTables.visitorTable;
    std::vector<NameTableItem*> open;
    for (NameTableItem* row : source->items)
        if (row && !row->isOther && !row->isFree && row->name && (!take || take(row))) open.push_back(row);
    std::stable_sort(open.begin(), open.end(),
                     [](const NameTableItem* x, const NameTableItem* y) { return x->lastUse < y->lastUse; });
    SummaryTable* tablesA = a->templateTables.tables;
    SummaryTable* tablesB = b->templateTables.tables;
    std::vector<HandedVisitor> copies;
    copies.reserve(open.size());
    for (NameTableItem* row : open) {
        uint32_t flags = 0;
        uint32_t found = SummaryTable_Insert(target, row->name, nullptr, row->lastUse, true, &flags);
        if (!found) return false;
        NameTableItem* copy = target->items[found - 1];
        copy->flags = row->flags & ~(kRowHandedOn | kRowContinued | kRowHandedIn);
        copy->viewSeconds = row->viewSeconds;
        copy->viewCount = row->viewCount;
        copy->bytes = row->bytes;
        copy->lastPageIsForm = row->lastPageIsForm;
        if (row->visitorState) {
            NameTableItem_FreeVisitorState(copy);
            copy->visitorState = row->visitorState->HandOn();
            if (!copy->visitorState) return false;
        }
        copy->lastPageTime = row->lastPageTime;
        copy->lastPageRow = row->lastPageTime == 0 ? row->lastPageRow
                            : Rekey(&tablesA[row->lastPageIsForm ? TopForms : TopDocuments],
                                    &tablesB[row->lastPageIsForm ? TopForms : TopDocuments], row->lastPageRow);
        if (const SubKeyList* lists = row->keyLists()) {
            if (!NameTableItem_EnsureSubKeyLists(copy)) return false;
            for (const KeyedList& keyed : kKeyedLists) {
                const SubKeyList& keys = lists[keyed.list];
                for (uint32_t i = 0; i < keys.count; ++i) {
                    int32_t key = Rekey(&tablesA[keyed.table], &tablesB[keyed.table], keys.keys[i]);
                    if (key >= 0 && !NameTableItem_AddUniqueKey(copy, keyed.list, key) &&
                        !NameTableItem_EnsureSubKeyLists(copy))
                        return false;
                }
            }
            if (!HandOnPathSteps(a, b, lists, copy)) return false;
        }
        copies.emplace_back(row, copy);
        if (handed) handed(row, copy);
    }
    if (copies.empty()) return true;
    for (auto& attachment : a->attachments)
        if (attachment && !attachment->HandOnVisitors(*a, *b, copies)) return false;
    return true;
}

MergeResult AnalyzeOneDay(ReportRun* run, uint32_t dayStart, ReportRunPtr* period, OneDayCounts* counts,
                          std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return kMergeFailed;
    };
    if (!run || !run->analysis || !run->profile || !period) return fail("the run has no analysis to copy");
    try {
        dayStart -= dayStart % kDaySeconds;
        DNS_Close(run);  // the period reads the records
        auto day = std::make_unique<Period>();
        uint32_t dayEnd = dayStart + (kDaySeconds - 1);
        if (!MakePeriod(run, dayStart, dayStart, dayEnd, day.get()))
            return fail("out of memory while making the period of " + DayText(dayStart));
        OneDayCounts found;
        if (!ReadDay(run, *day, dayStart, dayEnd, &found.records, &found.latest))
            return fail("the records of " + DayText(dayStart) + " could not be analysed (" + ReadFailure(run) + ")");
        run->recordsRead += found.records;
        if (counts) *counts = found;
        *period = std::move(day->run);
        return kMergeDone;
    } catch (const std::bad_alloc&) {
        return fail("out of memory while analysing " + DayText(dayStart));
    }
}

MergeResult AnalyzeRangeByDay(ReportRun* run, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return kMergeFailed;
    };
    if (!run || !run->analysis || !run->profile || !run->analysis->templateTables.tables)
        return fail("the run has no analysis to merge into");
    try {
        const uint32_t from = run->startTime;
        const uint32_t to = std::max(run->endTime, run->startTime);
        uint64_t records = 0;
        AnalysisProfile* profile = run->profile;

        // Logs without times have no days: they are read as one period,
        // straight into the run, as one pass reads them.
        DNS_Close(run);
        FileInfo_CloseAll(&profile->LogFiles);
        if (FileInfo_OpenRange(&profile->LogFiles, profile, from, to, nullptr, nullptr, nullptr) != 0 &&
            OpenLogsWithoutTimes(&profile->LogFiles)) {
            if (!ReadOpenRange(run, run, &records, nullptr))
                return fail("the records could not be analysed (" + ReadFailure(run) + ")");
            profile->LogFiles.recordsRead = records;
            return kMergeDone;
        }
        FileInfo_CloseAll(&profile->LogFiles);

        ByDay state;
        state.main = run->analysis;
        const ByDayCloser closer(&state);

        const uint32_t firstDay = from - from % kDaySeconds;
        const uint32_t lastDay = to - to % kDaySeconds;
        const uint32_t days = (lastDay - firstDay) / kDaySeconds + 1;
        uint32_t slotOffset = 0;
        std::unique_ptr<Period> previous;
        // The first and the last day are always made (they set where the
        // run's slots begin and close its last visits); between them only
        // the days that hold records, so that empty days cost nothing.
        for (uint32_t i = 0; i < days;) {
            uint32_t dayStart = firstDay + i * kDaySeconds;
            uint32_t dayFrom = std::max(dayStart, from);
            uint32_t dayTo = std::min(dayStart + (kDaySeconds - 1), to);
            auto period = std::make_unique<Period>();
            period->index = i;
            if (!MakePeriod(run, dayStart, dayFrom, dayTo, period.get()))
                return fail("out of memory while making the period of " + DayText(dayStart));
            if (i == 0) Merge_SlotOffset(run->analysis, period->context(), &slotOffset);
            if (previous && !HandOn(state, *previous, *period))
                return fail("out of memory while handing the open visits of " + DayText(previous->dayStart) +
                            " on");
            state.current = period->context();
            period->context()->visitCloser = &closer;
            if (!ReadDay(run, *period, dayFrom, dayTo, &records))
                return fail("the records of " + DayText(dayStart) + " could not be analysed (" + ReadFailure(run) +
                            ")");
            state.current = nullptr;
            uint32_t percentFrom = i * 100 / days;
            if (previous) {
                SettleHanded(state, *previous, *period);
                DropSessionStats(*previous);
                MergeResult merged = MergeIncrementContext(run, previous->run.get(), previous->index, percentFrom,
                                                           percentFrom, previous->index == 0, false, slotOffset,
                                                           previous->dayStart, error);
                if (merged != kMergeDone) return merged;
                previous.reset();
            }
            if (i + 1 == days) {
                CloseLastDay(state, *period);
                DropSessionStats(*period);
                MergeResult merged = MergeIncrementContext(run, period->run.get(), i, percentFrom, 100, i == 0, true,
                                                           slotOffset, dayStart, error);
                if (merged != kMergeDone) return merged;
            } else {
                previous = std::move(period);
            }
            i = i + 1 < days ? NextDayWithRecords(run, firstDay, i + 1, days, to) : days;
        }
        profile->LogFiles.recordsRead = records;
        return kMergeDone;
    } catch (const std::bad_alloc&) {
        return fail("out of memory while analysing the range day by day");
    }
}

ZAN_NAMESPACE_END
