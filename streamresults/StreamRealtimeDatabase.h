// The streaming-media engine's update of a profile's results database (the
// stream definitions of UpdateRealtimeDatabase, AddPeriod and
// AddToCurrentDatabase of resultsdb/RealtimeUpdate.h) and its realtime
// analysis of a range.
//
// A period (a UTC day) is updated in three steps: the new records of the
// day, those after the period's resume point up to AddLimit, are analysed
// into a fresh increment (the run's own context, slotted by the day's hours
// as the stream analysis slots its counters); the stored period is read
// into a context of its own (fresh tables when nothing is stored); the
// increment is merged into it (MergeIncrementContext of streamanalysis/
// StreamMerge.h) and the period written back through the storage seam
// (streamresults/StreamPeriodStorage.h). The stored period keeps its day open in
// the day record (the day's hits and visits, not yet counted among the
// days), so that a report over several stored days counts each day once.
//
// A visit is counted once, as one pass over the logs counts it, also when
// it goes on across two updates of a day or across a midnight
// (streamresults/StreamVisitHandOn.h): the stored period keeps its open visits in
// its visitor table; the increment goes on with them (those of the stored
// period when it resumes the day, those of the stored day before that may
// go on after the midnight when it starts the day), and its visits still
// open at its end go to the stored period instead of being closed by the
// merge. A visitor taken over from the day before that does not hit again
// is the day before's to close.
//
// The realtime analysis of a range first brings every period of the range
// up to date, then reads each stored period into a context of its own and
// merges it into the run's context at its place in the run's slots, so that
// the run holds the tables of the whole range as one run over its logs
// would. A period's open visits end in the run: in the next day when it
// went on with them, else at the time of their last page (and at the end
// of the range for the last period's). The first period of the range that
// went on with visits of the day before (a day the range leaves out) holds
// them as continued visits, where one pass from its midnight counts new
// visits: that day is read again from the logs as such a pass reads it, up
// to where it is stored (ReadStoredDayFromTheLogs). When the logs no longer
// hold the records the day stored, the stored day is merged as it is, and
// the trace says so.
//
// Whatever fails leaves the stored period and its record as they were: a
// failed read, analysis, merge (kMergeFailed: no partly merged period is
// ever stored) or write, and a cancel. Runs on the host's thread.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "analysis/TemplateTables.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/RangeDatabase.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// Results of RunStreamRealtimeAnalysis (those of resultsdb/RangeDatabase.h,
// the values of the web engine's realtime analysis).
enum StreamRealtimeResult : int {
    kStreamRealtimeDone = kRangeDone,
    kStreamRealtimeNoPeriods = kRangeNoPeriods,      // no database, no period of the range, or a record cannot be read
    kStreamRealtimeNoDatabase = kRangeNoDatabase,    // FleetbaseFlag is 0
    kStreamRealtimeLoadFailed = kRangeLoadFailed,    // a period could not be read, updated or stored
    kStreamRealtimeMergeFailed = kRangeMergeFailed,  // a period could not be merged (the error text says why)
    kStreamRealtimeCancelled = kRangeCancelled,
    // A period record could not be written back; nothing more was done.
    kStreamRealtimeIndexNotWritten = kRangeIndexNotWritten,
    kStreamRealtimeNoData = kRangeNoData,  // no period of the range holds data
};

// The realtime analysis of the run's range (see above) on the run's
// context, whose slots stay as the run chose them. The range is narrowed to
// the profile's logs and stored span. status (may be null) is given the
// update texts and, per period, the host's text 5674 with the period's
// date (as (null, text, null)). With updateOnly only the update is made
// and the run's tables are left empty. *error (may be null) says why for a
// failure.
int RunStreamRealtimeAnalysis(AnalysisProfile* profile, const char* profilePath, ReportRun* run,
                              ZAN_StatusFn status, bool updateOnly, std::string* error);

// What ReadStoredDayFromTheLogs found.
enum class DayFromTheLogs {
    kRead,       // *day holds the day as one pass from its midnight reads it
    kNotHeld,    // the logs no longer hold the records the day stored, or they could not be analysed
    kCancelled,  // the host asked to cancel (the abort flag is set)
};

// The stored period of entry read again from the logs, in a context of its
// own cloned from run's (slotted by the period's hours) as the update
// stores a day read from its start, but with no visit of the day before
// going on: the records from its midnight up to its resume point (the whole
// day once closed), the visits still open at their end kept open. stored is
// the period as read from the database: when the logs give the day other
// hits than it holds (records rotated away or rewritten), the day is not
// taken (kNotHeld, with a trace).
DayFromTheLogs ReadStoredDayFromTheLogs(ReportRun* run, const FleetbasePeriodEntry& entry,
                                        const AnalysisContext* stored, ReportRunPtr* day);

// The day record of a stored period as it stood before a merge.
struct StreamDayRecord {
    uint32_t dayCount = 0, weekdayHits = 0, weekdayVisits = 0, weekdayCount = 0;
    uint32_t weekendHits = 0, weekendVisits = 0, weekendCount = 0;
    uint32_t maxValue1 = 0, minValue1 = 0, maxValue2 = 0, minValue2 = 0;
    char label1[kDayTextSize] = {}, label2[kDayTextSize] = {}, label3[kDayTextSize] = {},
         label4[kDayTextSize] = {};
    static StreamDayRecord Of(const TemplateTables& block);
};

// The kept day of a stored period: what the merge of an increment folded
// into the period's days is taken back (saved), and the increment's open
// day is added to the period's open day instead.
void KeepPeriodDayOpen(TemplateTables* period, const StreamDayRecord& saved, const TemplateTables& increment);

ZAN_NAMESPACE_END
