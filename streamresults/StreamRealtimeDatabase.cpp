#include "streamresults/StreamRealtimeDatabase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/HandedInVisits.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReverseDNS.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/FileInfo.h"
#include "logsource/LogFile.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "platform/fs/Path.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/PeriodStorage.h"
#include "resultsdb/RealtimeUpdate.h"
#include "streamanalysis/StreamMerge.h"
#include "streamanalysis/StreamReportRun.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamresults/StreamPeriodFile.h"
#include "streamresults/StreamPeriodStorage.h"
#include "streamresults/StreamVisitHandOn.h"

ZAN_NAMESPACE_BEGIN

namespace {

// A record of the update is analysed at once or queued for its look-up.
int TakeRecord(ReportRun* run, ZanRecord* record) {
    if (const char* failure = TakeRunRecord(run, record)) {
        run->errorText = failure;
        return kAddRecordsFailed;
    }
    return TheEngine().AbortRequested() ? kAddRecordsCancelled : 0;
}

void CopyDayText(char (&to)[kDayTextSize], const char (&from)[kDayTextSize]) {
    std::memcpy(to, from, kDayTextSize);
    to[kDayTextSize - 1] = '\0';
}

// A context of its own for the stored period, beside the increment run.
ReportRunPtr NewPeriodRun(ReportRun* run) {
    ReportRunPtr period(ReportRun_NewRealtime(run));
    if (!period || !CloneRunAnalysis(period.get(), run, false)) return nullptr;
    return period;
}

// The visitors handed in from the day before while a period's records are
// analysed into the increment's context (which carries them): a visit that
// ends is marked, continued or not (a visitor taken over that did not hit
// again is left to the stored period).
class HandedIn final : public HandedInVisits {
public:
    HandedIn(uint32_t dayStart, std::vector<HandedVisitMark>* marks) : HandedInVisits(dayStart), marks_(marks) {}
    void Ended(const NameTableItem& visitor, bool continued) override {
        try {
            marks_->push_back({visitor.name, continued});
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }

    bool outOfMemory = false;
    // Made before the increment's first record (once): the stored period
    // and the visits the increment goes on with. False ends the update.
    std::function<bool()> begin;

private:
    std::vector<HandedVisitMark>* marks_;
};

// Before the increment takes its first record: the begin of the visits its
// context carries, once.
int BeginIncrement(ReportRun* run) {
    HandedIn* handed = run && run->analysis ? dynamic_cast<HandedIn*>(run->analysis->handedIn) : nullptr;
    if (!handed || !handed->begin) return 0;
    std::function<bool()> begin = std::move(handed->begin);
    handed->begin = nullptr;
    return begin() ? 0 : kAddRecordsFailed;
}

// The increment goes on with the visits open where it starts: those of the
// stored period when it resumes the day, else those of the stored day before
// that may go on after the midnight (flagged kRowHandedIn); and the users of
// TopAuthUsers seen within the time-out. *marks gets the stored period's
// marks. False when memory runs out; a day before that cannot be read hands
// nothing on.
bool TakeOverOpenVisits(ReportRun* run, ReportRun* period, FleetbaseDatabase* database,
                        const FleetbasePeriodEntry& work, const char* profilePath,
                        std::vector<HandedVisitMark>* marks) {
    AnalysisContext* increment = run->analysis;
    if (work.LastAnalysed != 0) {
        *marks = HandedVisitMarks(period->analysis);
        return HandOnStreamVisitors(period->analysis, increment, {}, {}) &&
               HandOnAuthUserTimes(period->analysis, increment, work.LastAnalysed);
    }
    FleetbasePeriodEntry before;
    if (!database || work.Start < kDaySeconds || !FindPeriodEntry(database, work.Start - kDaySeconds, &before) ||
        before.LastAnalysed == 0)
        return true;
    ReportRunPtr scratch = NewPeriodRun(run);
    if (!scratch) return false;
    // Only the visitors and the tables they name are wanted of a period
    // file; a data source gives the whole period.
    int read = kPeriodCannotOpen;
    if (database->StorageKind == kFleetbaseFiles && IsPeriodFileName(before.DataFile)) {
        EnableAllTables();  // as ReadPeriodData: a stored period holds every table
        const std::bitset<StreamTable::kCount> wanted = HandOnTables();
        read = ReadStreamPeriodInto(PathIn(database->DailyFolder, before.DataFile),
                                    &scratch->analysis->templateTables, nullptr, &wanted);
    } else {
        read = ReadPeriodData(before, database, scratch->analysis, profilePath, 1);
    }
    if (read != kPeriodRead || !scratch->analysis->templateTables.visitorTable) {
        FleetbaseTrace("period %s: the day before cannot be read (%d); no visit is taken over",
                       PeriodLabel(work.Start).c_str(), read);
        return true;
    }
    const uint64_t timeout = increment->sessionTimeout;
    return HandOnStreamVisitors(
               scratch->analysis, increment,
               [&](const NameTableItem* row) { return row->lastUse + timeout >= work.Start; },
               [](const NameTableItem*, NameTableItem* copy) {
                   copy->flags = (copy->flags & ~(kRowHandedOn | kRowContinued)) | kRowHandedIn;
               }) &&
           HandOnAuthUserTimes(scratch->analysis, increment, work.Start);
}

// The visits still open at the increment's end go to the stored period
// (re-keyed to its rows, with the marks), so that the merge closes none:
// the next increment goes on with them. False when memory runs out.
bool KeepOpenVisits(AnalysisContext* stored, AnalysisContext* increment, const std::vector<HandedVisitMark>& marks) {
    SummaryTable* visitors = stored->templateTables.visitorTable;
    if (!visitors || !increment->templateTables.visitorTable) return false;
    SummaryTable_Free(visitors, StreamTable::kVisitors, false);
    if (!AddHandedVisitMarks(stored, marks) || !HandOnStreamVisitors(increment, stored, {}, {}) ||
        !HandOnAuthUserTimes(increment, stored, 0))
        return false;
    SummaryTable_Free(increment->templateTables.visitorTable, StreamTable::kVisitors, false);
    return true;
}

// True when the period's stored data are a period file that is there and
// not empty: whether it is missing is known without reading it, and it is
// read only when records are added to it.
bool StoredPeriodFileThere(const FleetbasePeriodEntry& entry, const FleetbaseDatabase* database) {
    if (entry.LastAnalysed == 0 || !database || database->StorageKind != kFleetbaseFiles ||
        !IsPeriodFileName(entry.DataFile))
        return false;
    struct stat info;
    const std::string path = qv::fs::ResolvePath(PathIn(database->DailyFolder, entry.DataFile));
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}


}  // namespace

StreamDayRecord StreamDayRecord::Of(const TemplateTables& b) {
    StreamDayRecord r;
    r.dayCount = b.dayCount;
    r.weekdayHits = b.weekdayHits;
    r.weekdayVisits = b.weekdayVisits;
    r.weekdayCount = b.weekdayCount;
    r.weekendHits = b.weekendHits;
    r.weekendVisits = b.weekendVisits;
    r.weekendCount = b.weekendCount;
    r.maxValue1 = b.maxValue1;
    r.minValue1 = b.minValue1;
    r.maxValue2 = b.maxValue2;
    r.minValue2 = b.minValue2;
    CopyDayText(r.label1, b.label1);
    CopyDayText(r.label2, b.label2);
    CopyDayText(r.label3, b.label3);
    CopyDayText(r.label4, b.label4);
    return r;
}

void KeepPeriodDayOpen(TemplateTables* p, const StreamDayRecord& saved, const TemplateTables& increment) {
    p->dayCount = saved.dayCount;
    p->weekdayHits = saved.weekdayHits;
    p->weekdayVisits = saved.weekdayVisits;
    p->weekdayCount = saved.weekdayCount;
    p->weekendHits = saved.weekendHits;
    p->weekendVisits = saved.weekendVisits;
    p->weekendCount = saved.weekendCount;
    p->maxValue1 = saved.maxValue1;
    p->minValue1 = saved.minValue1;
    p->maxValue2 = saved.maxValue2;
    p->minValue2 = saved.minValue2;
    CopyDayText(p->label1, saved.label1);
    CopyDayText(p->label2, saved.label2);
    CopyDayText(p->label3, saved.label3);
    CopyDayText(p->label4, saved.label4);
    if (increment.dayStart == 0) return;
    if (p->dayStart == 0) {
        p->dayStart = increment.dayStart;
        CopyDayText(p->dayText, increment.dayText);
    }
    p->dayHits += increment.dayHits;
    p->dayVisits += increment.dayVisits;
}

int AddToCurrentDatabase(void* hostObject, const FleetbasePeriodEntry& entry, FileInfo* list, ReportRun* run,
                         uint32_t count, uint32_t index, ZAN_StatusFn status, uint32_t* lastTime, int* more) {
    // The stream analysis slots its own counters: the run's context is
    // slotted by the period's hours already.
    return AddPeriodRecords(hostObject, entry, list, run, count, index, status, lastTime, more,
                            {&ReadNextRunRecord, &TakeRecord, nullptr, &BeginIncrement});
}

int AddPeriod(ReportRun* run, FleetbasePeriodEntry* entry, FleetbaseDatabase* database, void* hostObject,
              uint32_t count, uint32_t index, const char* profilePath, uint16_t* state, ZAN_StatusFn status,
              std::string* error) {
    auto fail = [&](uint16_t why, const std::string& text) { return StopPeriodStep(why, text, state, error); };
    *state = kAddNothing;
    if (!run || !run->analysis || !run->profile || !entry) return fail(kAddFailed, "the period has no report run");
    const std::string label = PeriodLabel(entry->Start);
    // The run's visits close as an update's (made so with the run).
    if (!ClosesVisitsAsUpdate(*run->analysis.shared()))
        return fail(kAddFailed, "the run of the period " + label + " does not close its visits as an update");

    // The stored period, in a context of its own. A period file that is
    // there is read only once records are to be added to it: a call that
    // finds nothing new (the day closed as the logs go on past it) leaves
    // it unread.
    ReportRunPtr period;
    bool missing = false;
    const bool readLater = StoredPeriodFileThere(*entry, database);
    auto readStored = [&]() -> std::string {
        period = NewPeriodRun(run);
        if (!period) return "out of memory for the stored period " + label;
        const int read = ReadPeriodData(*entry, database, period->analysis, profilePath, 1);
        if (read == kPeriodRead) return {};
        if (readLater || (read != kPeriodCannotOpen && read != kPeriodEmpty))
            return "the stored period " + label + " cannot be read";
        missing = read == kPeriodCannotOpen && entry->LastAnalysed != 0;
        if (!StreamFreshTables(period->analysis)) return "out of memory for the period " + label;
        return {};
    };
    if (readLater) {
        EnableAllTables();  // as the read does: a stored period holds every table
    } else if (std::string why = readStored(); !why.empty()) {
        return fail(kAddFailed, why);
    }
    const FleetbasePeriodEntry work = PeriodToWork(*entry, missing);

    // The increment: fresh tables in the run's context, with the visits it
    // goes on with.
    if (!StreamFreshTables(run->analysis)) return fail(kAddFailed, "out of memory for the records of " + label);
    std::vector<HandedVisitMark> marks;
    std::string notBegun;
    uint32_t last = work.LastAnalysed;
    int more = 0;
    int added = kAddRecordsFailed;
    HandedIn handed(work.Start, &marks);
    handed.begin = [&]() {
        if (readLater) notBegun = readStored();
        if (notBegun.empty() && !TakeOverOpenVisits(run, period.get(), database, work, profilePath, &marks))
            notBegun = "out of memory while taking over the open visits of " + label;
        return notBegun.empty();
    };
    {
        HandedInScope during(run->analysis.shared(), &handed);
        added = AddToCurrentDatabase(hostObject, work, &run->profile->LogFiles, run, count, index, status, &last,
                                     &more);
        // Every record queued leaves the FIFO before the period is stored.
        added = DrainPeriodRecords(run, added);
    }
    if (handed.outOfMemory && added != kAddRecordsCancelled) {
        added = kAddRecordsFailed;
        run->errorText = "out of memory for the visits of the day before";
    }
    if (!notBegun.empty()) return fail(kAddFailed, notBegun);
    FleetbasePeriodEntry advanced;
    std::string why;
    if (uint16_t ended = EndPeriodAnalysis(*run, work, missing, added, last, more, &advanced, &why);
        ended != kAddAdded)
        return fail(ended, why);

    if (added == kAddRecordsAdded) {
        if (!period) return fail(kAddFailed, "the stored period " + label + " was not read");
        TemplateTables& stored = period->analysis->templateTables;
        const StreamDayRecord day = StreamDayRecord::Of(stored);
        if (!KeepOpenVisits(period->analysis, run->analysis, marks))
            return fail(kAddFailed, "out of memory for the open visits of " + label);
        const uint32_t from = index * 100 / std::max<uint32_t>(count, 1);
        MergeResult merged = MergeIncrementContext(period.get(), run, 0, from, from, false, 0, work.Start, &why);
        if (merged == kMergeCancelled) {
            TheEngine().RequestAbort();
            return fail(kAddCancelled, "");
        }
        if (merged != kMergeDone)
            return fail(kAddFailed, "the records of " + label + " could not be merged into the stored period: " + why);
        KeepPeriodDayOpen(&stored, day, run->analysis->templateTables);
        if (WritePeriodData(advanced, database, period->analysis, &why) != kStreamPeriodWritten) {
            *state = kAddWriteFailed;
            if (error) *error = why;
            return 0;
        }
    }
    return CommitPeriodStep(added == kAddRecordsAdded, missing, more, advanced, state, entry);
}

namespace {

// The hits a period holds: those of its slots, and of its open day.
std::pair<uint64_t, uint32_t> PeriodHits(const AnalysisContext* context) {
    const TemplateTables& block = context->templateTables;
    uint64_t slots = 0;
    for (uint32_t hits : block.hitsBySlot) slots += hits;
    return {slots, block.dayHits};
}

}  // namespace

DayFromTheLogs ReadStoredDayFromTheLogs(ReportRun* run, const FleetbasePeriodEntry& entry,
                                        const AnalysisContext* stored, ReportRunPtr* day) {
    const std::string label = PeriodLabel(entry.Start);
    auto notHeld = [&](const std::string& why) {
        FleetbaseTrace("period %s: %s; the stored day is merged as it is", label.c_str(), why.c_str());
        return DayFromTheLogs::kNotHeld;
    };
    if (!run || !run->analysis || !run->profile || !stored || !day || entry.LastAnalysed == 0)
        return notHeld("nothing to read again");
    try {
        // The day's records analysed as the update analyses an increment
        // that starts the day, but without the visitors of the day before.
        // Its visits still open at the end stay in its visitor table, as in
        // a stored period; its rows keep the order of the records (a stored
        // period has the rows of its open visits first).
        ReportRunPtr fresh = NewPeriodRun(run);
        if (!fresh) return notHeld("out of memory for the day read again");
        SetPeriodSlots(fresh->analysis, entry.Start);
        if (!StreamFreshTables(fresh->analysis)) return notHeld("out of memory for the day read again");
        FleetbasePeriodEntry work = entry;
        work.LastAnalysed = 0;
        work.End = std::min(entry.End, entry.LastAnalysed);
        uint32_t last = 0;
        int more = 0;
        int added =
            AddToCurrentDatabase(nullptr, work, &run->profile->LogFiles, fresh.get(), 1, 0, nullptr, &last, &more);
        added = DrainPeriodRecords(fresh.get(), added);
        if (added == kAddRecordsCancelled || TheEngine().AbortRequested()) {
            DNSFifo_CancelPending();
            TheEngine().RequestAbort();
            return DayFromTheLogs::kCancelled;
        }
        if (added == kAddRecordsNone) return notHeld("the logs no longer hold its records");
        if (added != kAddRecordsAdded) {
            DNSFifo_CancelPending();
            return notHeld("its records could not be analysed again" +
                           (fresh->errorText.empty() ? std::string() : " (" + fresh->errorText + ")"));
        }
        if (PeriodHits(fresh->analysis) != PeriodHits(stored)) return notHeld("the logs hold other records of it");
        FleetbaseTrace("period %s: read again from the logs from its midnight, without the visits of the day before",
                       label.c_str());
        *day = std::move(fresh);
        return DayFromTheLogs::kRead;
    } catch (const std::bad_alloc&) {
        return notHeld("out of memory while reading it again");
    }
}

namespace {

// The streaming-media engine makes and ends its own run of the update.
class StreamPeriodUpdate final : public PeriodUpdateSteps {
public:
    ReportRun* MakeRun(AnalysisProfile* profile, const char* profileFile, uint32_t start, uint32_t end,
                       bool* noRecords) override {
        uint16_t status = 0;
        StreamRunRequest request;
        request.profile = profile;
        request.profileFile = profileFile;
        request.start = start;
        request.end = end;
        request.mode = kRunModeDatabaseUpdate;
        request.title = profile->Description;
        ReportRun* run = CreateStreamReportRun(request, &status);
        *noRecords = status == kStreamNoLogData;
        if (run) CloseVisitsAsUpdate(run->analysis.shared());
        return run;
    }

    void CloseRun(ReportRun* run) override { CloseStreamReportRun(run); }

    int AddPeriod(ReportRun* run, FleetbasePeriodEntry* entry, FleetbaseDatabase* database, void* hostObject,
                  const char* profilePath, uint16_t* state, std::string* error) override {
        return zan::AddPeriod(run, entry, database, hostObject, 1, 0, profilePath, state, nullptr, error);
    }
};

}  // namespace

int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done,
                               const UpdateRunHooks&) {
    StreamPeriodUpdate steps;
    return UpdateCurrentPeriod(profile, host, done, steps);
}

ZAN_NAMESPACE_END
