// The realtime analysis of a range: a report made from the stored periods of
// the profile's results database instead of from its logs. The report run
// the host made for the range first has every period of the range brought
// up to date with the new log records (the period step of the incremental
// update, resultsdb/RealtimeUpdate.h); then, unless only the update was
// asked for, each stored period of the range is loaded into a context of its
// own and merged into the run's context (webanalysis/PeriodMerge.h), so that
// the run ends with the tables of the whole range in its own time slots,
// visits across midnight counted once, as one run over the range's logs
// counts them. A visit that began before the range and went on after its
// first midnight is a new visit at its first hit in the range in such a run,
// while the stored first day holds it as the continuation of a visit: that
// day is then read again from the logs (the stored day stands when the logs
// no longer hold it, or the database is in a data source).
//
// The database is opened once per call and closed on every way out. Host
// thread only; the abort flag and progress slots are those of the update.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/RangeDatabase.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

// Results of RunRealtimeAnalysis (those of resultsdb/RangeDatabase.h).
enum RealtimeResult : int {
    kRealtimeDone = kRangeDone,
    // The database cannot be opened, no period overlaps the range, or a
    // record cannot be read.
    kRealtimeNoPeriods = kRangeNoPeriods,
    kRealtimeNoDatabase = kRangeNoDatabase,  // FleetbaseFlag is 0
    // A stored period cannot be loaded, or a period could not be updated or
    // stored.
    kRealtimeLoadFailed = kRangeLoadFailed,
    kRealtimeMergeFailed = kRangeMergeFailed,  // memory ran out while merging a period (the error text says where)
    kRealtimeCancelled = kRangeCancelled,
    // A period record could not be written back; nothing more was done.
    kRealtimeIndexNotWritten = kRangeIndexNotWritten,
    kRealtimeNoData = kRangeNoData,  // no period of the range holds data
};

// The realtime analysis of run's range (see above). status (may be null) is
// the host's status callback, given the update and merge texts (kind 0).
// *error (may be null) says why for a failure.
int RunRealtimeAnalysis(AnalysisProfile* profile, const char* profilePath, ReportRun* run, ServerList* servers,
                        ZAN_StatusFn status, bool updateOnly, std::string* error);

// Brings the periods first..last of the index that overlap the logs
// (firstLog..lastLog) and are not closed up to date, each with the period
// step on run's context. 0; kRealtimeNoPeriods when a record cannot be read;
// kRealtimeLoadFailed when a period could not be loaded, analysed or stored
// (the period and its record as they were); kRealtimeCancelled;
// kRealtimeIndexNotWritten at once when an advanced record could not be
// written back. Periods done before a failure keep their new state.
int UpdatePeriodsOfRange(FleetbaseDatabase* database, ReportRun* run, AnalysisProfile* profile, ServerList* servers,
                         const char* profilePath, uint32_t first, uint32_t last, uint32_t firstLog, uint32_t lastLog,
                         ZAN_StatusFn status, std::string* error);

// The time slots of a short range (range kind 1): a range of at most a day
// gets its hours (kind 8), a longer one its UTC days (kind 9 up to 7 days,
// 10 up to 14; beyond that the general choice). The run's start and end move
// to the slot boundaries (the end of a day range to the next midnight), the
// context's range follows them, and the slots cover the whole moved range: a
// range ending within an hour or a day has a slot for that hour or day.
void SetRangeSlots(ReportRun* run);

// The end of a realtime report that produced no report; nothing to do.
void EndRealtimeAnalysis(ReportRun* run);

ZAN_NAMESPACE_END
