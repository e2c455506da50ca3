// What the realtime analysis of a range does the same way in both engines:
// the results database opened for the call with its index locked, the
// periods of the range found and brought up to date one step each, their
// records read, and the host's progress, cancel and status lines. Each
// engine reads and merges the stored periods its own way
// (webresults/RealtimeAnalysis.h, streamresults/StreamRealtimeDatabase.h),
// and answers the results below under its own names.
//
// Host thread only; the abort flag and progress slots are those of the
// update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/MasterFileLock.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

// Results of the realtime analysis of a range.
enum RangeResult : int {
    kRangeDone = 0,
    // The database cannot be opened, no period overlaps the range, or a
    // record cannot be read.
    kRangeNoPeriods = 2,
    kRangeNoDatabase = 4,        // FleetbaseFlag is 0
    kRangeLoadFailed = 5,        // a period could not be read, updated or stored, or the index cannot be locked
    kRangeMergeFailed = 6,       // a period could not be merged (the error text says why)
    kRangeCancelled = 7,
    kRangeIndexNotWritten = 10,  // a period record could not be written back; nothing more was done
    kRangeNoData = 22,           // no period of the range holds data
};

// The results database of one call: the index lock is released and the
// database closed on every way out.
struct RangeDatabase {
    FleetbaseDatabase* database = nullptr;
    MasterFileLock lock;

    RangeDatabase() = default;
    ~RangeDatabase();
    RangeDatabase(const RangeDatabase&) = delete;
    RangeDatabase& operator=(const RangeDatabase&) = delete;

    // Opens the profile's database (its logs span logFirst..logLast), locks
    // the index of a database in files and finds the periods first..last
    // that overlap start..end. kRangeDone; kRangeNoPeriods when the database
    // cannot be opened or no period overlaps; kRangeLoadFailed when the
    // index is locked by another program or cannot be locked. *error (may
    // be null) says why.
    int Open(AnalysisProfile* profile, const char* profilePath, uint32_t logFirst, uint32_t logLast, uint32_t start,
             uint32_t end, uint32_t* first, uint32_t* last, std::string* error);

    // The records first..last of the index into *entries: kRangeDone, or
    // kRangeNoPeriods when one cannot be read.
    int ReadEntries(uint32_t first, uint32_t last, std::vector<FleetbasePeriodEntry>* entries, std::string* error);
};

// The engine's step on one period of the range (its AddPeriod on the run
// the engine keeps for it), as AddPeriod of resultsdb/RealtimeUpdate.h
// answers: 1 when handled with *entry advanced, else 0 with *state and
// *error.
class RangePeriodStep {
public:
    virtual ~RangePeriodStep() = default;
    virtual int Update(FleetbasePeriodEntry* entry, FleetbaseDatabase* database, uint32_t count, uint32_t index,
                       uint16_t* state, std::string* error) = 0;
};

// Brings the periods first..last of the index that overlap the logs
// (firstLog..lastLog) and are not closed up to date, one step each, and
// writes each advanced record back. status (may be null) gets the update's
// status text before each period. kRangeDone; kRangeNoPeriods when a record
// cannot be read; kRangeLoadFailed when a period could not be loaded,
// analysed or stored (the period and its record as they were);
// kRangeCancelled; kRangeIndexNotWritten at once when an advanced record
// could not be written back. Periods done before a failure keep their new
// state. *error (may be null) says why.
int UpdateRangePeriods(FleetbaseDatabase* database, AnalysisProfile* profile, uint32_t first, uint32_t last,
                       uint32_t firstLog, uint32_t lastLog, ZAN_StatusFn status, RangePeriodStep& step,
                       std::string* error);

// True when the host has asked to cancel, or does so now when told the
// percent done (the abort flag is then set).
bool RangeCancelled(int32_t percent);

// *error (may be null) takes why; answers result.
int FailRange(std::string* error, int result, const std::string& why);

// A status line for the host: status (may be null) gets text as (0, text, 0).
void SayRangeStatus(ZAN_StatusFn status, const std::string& text);

ZAN_NAMESPACE_END
