// The streaming-media engine's open visits between two contexts of the
// results database: a stored period keeps the visits still open at its end
// in its visitor table, the next increment of the same day (or the first
// one of the next day) takes them over and goes on with them, and a
// realtime analysis closes each visit once, where it ended.
//
// The visitor rows of a stored period:
//   - live rows are the visits open at the period's end. A visitor handed
//     in from the day before carries kRowHandedIn: once it hit again in
//     this day (its last use at or after the day's start) the visit is this
//     day's to close; until then it is the day before's;
//   - closed rows (free, off the index, counted among the free rows) flagged
//     kRowHandedOn mark a visitor handed in from the day before whose visit
//     has ended here; kRowContinued when it hit again here first.
// So the stored form keeps its layout: marks are rows a reader of the
// visitor table takes as closed visitors.
//
// A visitor row's key lists name rows of its own context's tables: a row
// handed on is re-keyed by name to the rows of the other context (rows made
// when missing, with no counts), and so are its last page and its path.
//
// Host thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/StreamReportTables.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;

// The report tables of `from` that HandOnStreamVisitors and
// HandOnAuthUserTimes read (the rows the visitors' key lists, paths and last
// pages number, and the users): a stored period read only to hand its
// visitors on needs no other.
std::bitset<StreamTable::kCount> HandOnTables();

// Copies the live visitor rows of `from` that take accepts (empty: every
// one) into the visitor table of `to` (its tables made; the visitor table
// may hold rows already, but none of the same names), oldest first so that
// they expire in order. Each copy keeps its time, flags, counts, texts and
// visit fields; its key lists, path and last page are re-keyed to the rows
// of `to`. handed (may be empty) is told of each row and its copy. False
// when memory runs out.
bool HandOnStreamVisitors(AnalysisContext* from, AnalysisContext* to,
                          const std::function<bool(const NameTableItem* row)>& take,
                          const std::function<void(const NameTableItem* row, NameTableItem* copy)>& handed);

// The last use of the TopAuthUsers rows of `from` at or after since - the
// visit time-out (the longer of the two contexts'), given to the row of the same name in `to` (made when
// missing) when later than its own: a user seen within the time-out goes on
// with its visit there. False when memory runs out.
bool HandOnAuthUserTimes(const AnalysisContext* from, AnalysisContext* to, uint32_t since);

// A visitor handed in from the day before whose visit ended in this period.
struct HandedVisitMark {
    std::string name;
    bool continued = false;  // it hit again in this period first
};

// The marks the visitor table of context holds (see above).
std::vector<HandedVisitMark> HandedVisitMarks(const AnalysisContext* context);
// Adds the marks to the visitor table of context as closed rows (to be
// done before live rows are added to it). False when memory runs out.
bool AddHandedVisitMarks(AnalysisContext* context, const std::vector<HandedVisitMark>& marks);

// The visitors of the day before that a period starting at dayStart went on
// with: its marks flagged continued, and its live rows handed in that hit
// again in the day.
std::unordered_set<std::string> ContinuedVisitors(const AnalysisContext* period, uint32_t dayStart);

// A visitor handed in from the day before that never hit again in the
// period that starts at dayStart: its visit ended in the day before.
bool EndedTheDayBefore(const NameTableItem* visitor, uint32_t dayStart);

// An open visit taken out of a stored period: what its close counts.
struct OpenVisitExit {
    std::string name;
    std::string lastPage;  // empty: the visit counts no exit
    uint32_t lastPageTime = 0;
};

// Takes the open visits out of a stored period that starts at dayStart
// (its visitor table left empty, so that a merge closes none of them): each
// one but those that ended the day before.
std::vector<OpenVisitExit> TakeOpenVisits(AnalysisContext* period, uint32_t dayStart);

// The exit of a closed visit: a hit and a visit of lastPage in TopExit, in
// the context's slot of time (as the close of a visitor row counts it).
// False when memory runs out.
bool CountExitPage(AnalysisContext* context, const std::string& lastPage, uint32_t time);

ZAN_NAMESPACE_END
