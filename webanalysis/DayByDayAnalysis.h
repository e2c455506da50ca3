// A run's range analysed one UTC day at a time: each day of the range is
// read from the profile's logs into a period of its own (an analysis context
// cloned from the run's, counting 24 hour slots from the day's start), and
// the periods are merged into the run's context one after another
// (webanalysis/PeriodMerge.h), so that the run ends with the tables one
// analysis of the whole range gives.
//
// Visits that are open at a midnight go on into the next day: before a day
// is read, the open visitors of the day before are handed on to it (their
// key lists re-keyed to the new period's rows by name). A visitor that hits
// again within the time-out continues its visit there and is closed there;
// one that does not is closed by the day it ended in. The session
// statistics of every visit (visitors per slot) count in the run's own
// slots, since a visit's hours added into a longer slot would count it
// more than once. So a visit that crosses midnight is counted once.
//
// Only the days that hold records are made (and the range's first and last
// day): a run of empty days is passed in one look at the logs, so the cost
// follows the days with records, not the length of the range. Logs without
// times (referrer and agent logs, whose range is the whole calendar) have
// no days: their records are read into the run as one period.
//
// The logs must have been listed, the run made with its context and tables
// (ZAN_AnalyzeRun_New), and no record read yet. Host thread only; while it
// runs it closes the visits of the day being read its own way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "webanalysis/PeriodMerge.h"
#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;

// Copies the open visitors of `from` (a day's context) into the visitor
// table of `to` (the next day's, its tables made, nothing read yet), oldest
// first so that they expire in order: each copy keeps the visit's length,
// page views, bytes and flags, its commerce state (VisitorState::HandOn),
// and its last page, key lists and path steps re-keyed by name to the rows
// of `to` (made when missing); then the attachments of `from` carry their
// own marks of the visits (RunAttachment::HandOnVisitors). take (may be
// empty: every row) chooses the rows; handed (may be empty) is told of each
// row and its copy. False when memory runs out.
bool HandOnOpenVisitors(AnalysisContext* from, AnalysisContext* to,
                        const std::function<bool(const NameTableItem* row)>& take,
                        const std::function<void(NameTableItem* row, NameTableItem* copy)>& handed);

// Analyses the run's range day by day and merges the days into the run's
// context; days without records are passed over, and logs without times
// are read into the run as one period. kMergeDone; kMergeCancelled when the host asked to cancel during
// a merge; kMergeFailed with *error when memory ran out or a day's logs
// could not be analysed. The run's record counters count every day's
// records.
MergeResult AnalyzeRangeByDay(ReportRun* run, std::string* error);

// What one day's analysis read.
struct OneDayCounts {
    uint64_t records = 0;  // records taken from the logs
    uint32_t latest = 0;   // time of the latest of them, 0 when none
};

// Analyses the one UTC day that starts at dayStart into a period of its
// own: a context cloned from the run's, counting the day's 24 hours, with
// the profile's records of that day (the run's own range is not consulted).
// The visits still open at the day's end stay open, as a stored day keeps
// them to be resumed. kMergeDone with *period (a run of its own, owning the
// period's context); kMergeFailed with *error when memory ran out or the
// records could not be analysed.
MergeResult AnalyzeOneDay(ReportRun* run, uint32_t dayStart, ReportRunPtr* period, OneDayCounts* counts,
                          std::string* error);

ZAN_NAMESPACE_END
