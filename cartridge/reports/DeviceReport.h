// The device report's reading of the status log: which entries belong to
// the report (the device's own entries, and the monitor's HELLO and GOODBYE
// from the device's first entry on, within the time range), how they are
// classified and stored, and the summary of the listed window into state
// durations (ReportTotals).
//
// The report state is process-wide (TheDeviceReport): one report runs at a
// time under the report mutex, and only the thread that holds it touches
// the state. Entries read from the log are the status-log library's
// (QVLS_FreeMemory gives them back); the closing entry is the report's own.
//
// The status log is outside input: an entry with a field id outside the
// known ones is marked INVALID_FIELD, an entry older than the one before it
// OUT_OF_SEQUENCE; neither is fatal, and neither wipes what was gathered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/statuslog/StatusLog.h"

namespace qvm {

// Time ranges of a report (MemorizedReport TimeRange).
enum ReportRange : int {
    kRangeAllOfLog = 0,
    kRangeToday = 1,
    kRangeYesterday = 2,
    kRangeThisMonth = 3,
    kRangeLastMonth = 4,
    kRangeLast50 = 5,
};
// How many log entries the range "Last 50 log entries" lists.
inline constexpr size_t kLastEntries = 50;

// The id a STATUS or INIT kind field takes once classified, so that it
// counts no more.
inline constexpr int32_t kClassifiedKind = 10000;

struct ReportEvent {
    int32_t FieldCount;
    QVLS_ReadField* Fields;
    int32_t ActionCount;    // id-6 fields after the kind field
    uint32_t ProfileID;     // of the report's device
    const char* Mark;       // a kind the summary gave the entry (OUT_OF_SEQUENCE, ...), or null
    bool Own;               // the closing entry: freed with free(), not through the log library
};

struct ReportTotals {
    int64_t UpTime, DownTime;
    int32_t UpCount, DownCount;
    int64_t MinUp, MaxUp, MinDown, MaxDown;  // a minimum is -1 while unset
    int64_t FirstTime, LastTime;
    bool Up, Down;
};

struct DeviceReportState {
    std::vector<ReportEvent> Events;  // every stored entry, in report order
    size_t WindowStart = 0;           // the first entry of the listed window
    int EventCount = 0;               // listed events from WindowStart
    std::string DeviceName, DeviceType, HostName;
    int CurrentEvent = -1;  // the listed event chosen by the last Var_Alert_Event_Type
    ReportTotals Totals{};
    // What the summary met in the window.
    int OutOfSequence = 0;
    int InvalidFields = 0;
    int Crashes = 0;

    // The listed event of a row (null outside the listed window).
    const ReportEvent* Listed(int row) const;
};
DeviceReportState& TheDeviceReport();

// Whether an entry of time entryTime falls in the range at time now (local
// time): 0 and 5 take every entry; 1 the current day; 2 the previous
// calendar day (31 December on 1 January); 3 the current month; 4 the
// previous month (December of the previous year in January).
bool IsInReportTimeRange(int64_t entryTime, int64_t now, int range);

// Whether an entry belongs to the report of the profile: its time (that of
// its first field) is in the range, and it names the profile (field 8, which
// sets *seen) or it is a HELLO or GOODBYE once *seen is set.
bool IsReportLogEntry(const QVLS_ReadField* fields, int count, uint32_t profileId, int range, int64_t now,
                      bool* seen);

// Joins a STATUS or INIT kind with the state word after it: the kind field
// takes the id kClassifiedKind and the state field becomes the kind field
// (STATUS_UP, STATUS_DOWN, STATUS_DISABLED, STATUS_ACTION, INIT_UP,
// INIT_DOWN, INIT_DISABLED).
void ClassifyLogEntry(QVLS_ReadField* fields, int count);

// Appends an entry to the state's events (the array grows geometrically).
// With keepLast non-zero only the last keepLast entries are kept: older
// ones are given back as new ones come. Answers the stored event, or null
// when memory ran out (the entry is then not the state's).
ReportEvent* StoreReportEvent(DeviceReportState& state, QVLS_ReadField* fields, int count, uint32_t profileId,
                              size_t keepLast = 0);

// Reads the entries of the profile's report from the status log at path
// into the state (classified and stored; for the last-50 range only the
// last 50 are kept). goOn(line) runs before each read (line from 1) and
// after each stored entry; when it answers false reading ends with what it
// has. now() is the time the range is judged against. Damaged lines are
// passed over by the log library. kNoLog when the log cannot be opened,
// kNoMemory when an entry could not be stored.
enum class ReadOutcome { kDone, kNoLog, kNoMemory };
ReadOutcome ReadReportEntries(DeviceReportState& state, const std::string& logPath, uint32_t profileId, int range,
                              const std::function<int64_t()>& now, const std::function<bool(int line)>& goOn);

// Appends the closing entry: a GOODBYE of time now, so that the last state
// lasts until now. False when memory ran out.
bool StoreClosingEvent(DeviceReportState& state, int64_t now, uint32_t profileId);

// Sets the listed window for the range: every stored entry, or for the
// last-50 range the last 50 log entries and the closing entry.
void SetReportWindow(DeviceReportState& state, int range);

// All totals, counts, maxima and times 0, minima -1, flags cleared.
void ResetReportTotals(ReportTotals& totals);

// The state of a summary run between entries.
struct SummaryRun {
    int64_t LastChange = 0;
    int CurrentClass = 3;  // 1 up, 2 down, 3 neither
    int64_t Run = 0;
};
// Adds the time since the last state change to the current class's total
// and run; a run that ends (the new class differs) updates the minimum and
// maximum. The last change becomes time, the current class cls.
void AccumulateStateTime(ReportTotals& totals, SummaryRun& run, int64_t time, int cls);

// Summarises the listed window into state.Totals and the host name. Before
// each entry progress(number from 1) runs; when it answers false the
// summary ends with what it has.
void SummarizeReportWindow(DeviceReportState& state, const std::function<bool(int)>& progress = {});

// The kind of an event as the report lists it: its mark, else the first
// word of its kind field (empty when it has none).
std::string ReportEventKind(const ReportEvent& event);

// Gives every stored entry back and clears the state (totals and names
// included).
void FreeReportEvents(DeviceReportState& state);

}  // namespace qvm
