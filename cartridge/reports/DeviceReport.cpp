/*
 * Collects the log entries of one profile and works out from them how long and how often it was up
 * or down. ReadReportEntries filters each entry, joins its kind and state into one word and hands
 * its fields to the report state. StoreClosingEvent can then add an end mark, SetReportWindow
 * chooses the stored entries that become rows, and SummarizeReportWindow walks those rows in time
 * order. That order matters, since each step works on what the one before left in the state.
 * FreeReportEvents gives everything back.
 */
#include "cartridge/reports/DeviceReport.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qvm {
namespace {

bool LocalDay(int64_t time, std::tm* out) {
    const std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, out) != nullptr;
}

// Compares the whole text, so "DOWN" followed by more words does not match here, unlike in
// ReportEventKind, which takes the first word.
bool TextIs(const QVLS_ReadField& field, const char* word) { return ::strcasecmp(field.text, word) == 0; }

// The first word of a text (up to its first blank).
std::string FirstWord(const char* text, size_t size) {
    // The bounded length keeps the search inside the field even without a terminator. "DOWN host"
    // gives "DOWN"; a leading blank gives an empty word.
    const size_t length = strnlen(text, size);
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', length));
    return std::string(text, blank ? static_cast<size_t>(blank - text) : length);
}

// Own marks fields allocated here with calloc, which go to free; the others came from the log
// library and must go back to it with their count.
void FreeEvent(ReportEvent& event) {
    if (event.Own)
        std::free(event.Fields);
    else
        QVLS_FreeMemory(&event.Fields, event.FieldCount);
    event.Fields = nullptr;
}

// kClassifiedKind is the id that ClassifyLogEntry writes itself; were it unknown here, the entries
// it rewrites would be marked INVALID_FIELD.
bool IsKnownField(int32_t id) { return (id >= 1 && id <= 12) || id == kClassifiedKind; }

}  // namespace

// Rows count from the window's start: with WindowStart 10, row 0 is Events[10]. The pointer is
// good until Events next changes.
const ReportEvent* DeviceReportState::Listed(int row) const {
    if (row < 0 || row >= EventCount) return nullptr;
    const size_t index = WindowStart + static_cast<size_t>(row);
    return index < Events.size() ? &Events[index] : nullptr;
}

DeviceReportState& TheDeviceReport() {
    static DeviceReportState state;
    return state;
}

bool IsInReportTimeRange(int64_t entryTime, int64_t now, int range) {
    // Neither range is bounded by time; the last entries are chosen by count while reading and in
    // SetReportWindow.
    if (range == kRangeAllOfLog || range == kRangeLast50) return true;
    std::tm entry{}, today{};
    if (!LocalDay(entryTime, &entry) || !LocalDay(now, &today)) return false;
    switch (range) {
        case kRangeToday:
            // The day of the year repeats, so the year must match too.
            return entry.tm_year == today.tm_year && entry.tm_yday == today.tm_yday;
        case kRangeYesterday: {
            // The day before today at noon: the calendar's previous day, across a
            // year's end and a change of daylight saving time alike.
            std::tm noon = today;
            noon.tm_hour = 12;
            noon.tm_min = noon.tm_sec = 0;
            // mktime normalises day 0: on 1 January it yields 31 December of the year before.
            noon.tm_mday -= 1;
            // A negative flag makes mktime work out daylight saving for that day instead of
            // reusing today's.
            noon.tm_isdst = -1;
            const std::time_t before = std::mktime(&noon);
            std::tm yesterday{};
            if (before == static_cast<std::time_t>(-1) || !LocalDay(before, &yesterday)) return false;
            return entry.tm_year == yesterday.tm_year && entry.tm_yday == yesterday.tm_yday;
        }
        case kRangeThisMonth:
            return entry.tm_year == today.tm_year && entry.tm_mon == today.tm_mon;
        case kRangeLastMonth: {
            // Month numbers start at 0, so in January the previous month is 11 of the year before:
            // January 2000 looks for December 1999.
            const int year = today.tm_mon == 0 ? today.tm_year - 1 : today.tm_year;
            const int month = today.tm_mon == 0 ? 11 : today.tm_mon - 1;
            return entry.tm_year == year && entry.tm_mon == month;
        }
        default:
            return false;
    }
}

// Accepts an entry whose field 8 holds the profile's number. A HELLO or GOODBYE is also accepted
// without that number, but only once seen is set, so starts and stops before the profile's first
// accepted entry are left out. The caller must keep the same seen through one read.
bool IsReportLogEntry(const QVLS_ReadField* fields, int count, uint32_t profileId, int range, int64_t now,
                      bool* seen) {
    if (!fields || count <= 0) return false;
    // Tested first, so an entry outside the range does not set seen either.
    if (!IsInReportTimeRange(fields[0].time, now, range)) return false;
    for (int i = 0; i < count; ++i) {
        const QVLS_ReadField& field = fields[i];
        if (field.id == 4 && (TextIs(field, "HELLO") || TextIs(field, "GOODBYE"))) {
            if (seen && *seen) return true;
        } else if (field.id == 8) {
            char* end = nullptr;
            const unsigned long long id = std::strtoull(field.text, &end, 10);
            // The whole text must be a number: "12x" or an empty text matches no profile.
            if (end != field.text && *end == '\0' && id == profileId) {
                if (seen) *seen = true;
                return true;
            }
        }
    }
    return false;
}

// Turns a kind and the state after it into one word: field 4 "STATUS" followed by field 5 "DOWN"
// leaves "STATUS_DOWN" under id 4. The old kind moves to kClassifiedKind, so ReportEventKind finds
// the joined word first. If no field 5 follows, the entry is left without that kind.
void ClassifyLogEntry(QVLS_ReadField* fields, int count) {
    if (!fields) return;
    enum { kNone, kStatus, kInit } pending = kNone;
    for (int i = 0; i < count; ++i) {
        QVLS_ReadField& field = fields[i];
        if (field.id == 4 && (TextIs(field, "STATUS") || TextIs(field, "INIT"))) {
            pending = TextIs(field, "STATUS") ? kStatus : kInit;
            field.id = kClassifiedKind;
        } else if (field.id == 5 && pending != kNone) {
            const char* joined;
            // The fallbacks differ: an unlisted word after STATUS becomes STATUS_ACTION, which
            // changes no state, but after INIT it counts as up.
            if (pending == kStatus)
                joined = TextIs(field, "DISABLED") ? "STATUS_DISABLED"
                         : TextIs(field, "DOWN")   ? "STATUS_DOWN"
                         : TextIs(field, "UP")     ? "STATUS_UP"
                                                   : "STATUS_ACTION";
            else
                joined = TextIs(field, "DISABLED") ? "INIT_DISABLED" : TextIs(field, "DOWN") ? "INIT_DOWN" : "INIT_UP";
            std::strcpy(field.text, joined);
            field.id = 4;
            pending = kNone;
        }
    }
}

// On success the state owns the fields; on nullptr they still belong to the caller, who must free
// them. The returned pointer lasts until Events changes again. A keepLast of 0 keeps everything.
ReportEvent* StoreReportEvent(DeviceReportState& state, QVLS_ReadField* fields, int count, uint32_t profileId,
                              size_t keepLast) {
    try {
        if (keepLast != 0 && state.Events.size() >= 2 * keepLast) {
            // Only the last keepLast are wanted: give back the older half at once,
            // so that each entry is moved a bounded number of times.
            const size_t drop = state.Events.size() - keepLast + 1;
            for (size_t i = 0; i < drop; ++i) FreeEvent(state.Events[i]);
            state.Events.erase(state.Events.begin(), state.Events.begin() + static_cast<ptrdiff_t>(drop));
        }
        state.Events.push_back(ReportEvent{count, fields, 0, profileId, nullptr, false});
        return &state.Events.back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Adds to what the state already holds. The number given to goOn counts entries read, including
// rejected ones, and a false answer ends the read with kDone, keeping what was stored.
ReadOutcome ReadReportEntries(DeviceReportState& state, const std::string& logPath, uint32_t profileId, int range,
                              const std::function<int64_t()>& now, const std::function<bool(int line)>& goOn) {
    QVLS_LogRecord log;
    if (!QVLS_LogStatusFileStartup(logPath.c_str(), &log)) return ReadOutcome::kNoLog;
    // Entries of other profiles are passed over without being decoded.
    const std::string id = std::to_string(profileId);
    const char* ids[] = {id.c_str()};
    QVLS_SetReadFilter(&log, 8, ids, 1);
    const size_t keep = range == kRangeLast50 ? kLastEntries : 0;
    bool seen = false;
    uint32_t unused = 0;
    char work[512];
    ReadOutcome outcome = ReadOutcome::kDone;
    for (int line = 1;; ++line) {
        if (goOn && !goOn(line)) break;
        int count = 0;
        QVLS_ReadField* fields = QVLS_ReadEntryFromLogStatusFile(nullptr, &log, 0, &unused, 4, &count, work);
        if (!fields) break;
        // The clock is asked anew for each entry, so a read that runs past midnight judges later
        // entries by the new day.
        if (!IsReportLogEntry(fields, count, profileId, range, now ? now() : std::time(nullptr), &seen)) {
            QVLS_FreeMemory(&fields, count);
            continue;
        }
        ClassifyLogEntry(fields, count);
        if (!StoreReportEvent(state, fields, count, profileId, keep)) {
            // The store failed and did not take the fields, so they are released here.
            QVLS_FreeMemory(&fields, count);
            outcome = ReadOutcome::kNoMemory;
            break;
        }
        if (goOn && !goOn(line)) break;
    }
    QVLS_LogStatusFileCleanup(&log);
    // Storing lets up to twice the wanted number pile up; this brings it to the exact count, for
    // example dropping 23 of 73.
    if (keep != 0 && state.Events.size() > keep) {
        const size_t drop = state.Events.size() - keep;
        for (size_t i = 0; i < drop; ++i) FreeEvent(state.Events[i]);
        state.Events.erase(state.Events.begin(), state.Events.begin() + static_cast<ptrdiff_t>(drop));
    }
    return outcome;
}

// The end mark is one zeroed field that this code allocates itself, hence Own is true. Call it
// after reading, so that it comes last and its time closes the run still open.
bool StoreClosingEvent(DeviceReportState& state, int64_t now, uint32_t profileId) {
    auto* field = static_cast<QVLS_ReadField*>(std::calloc(1, sizeof(QVLS_ReadField)));
    if (!field) return false;
    field->id = 4;
    std::strcpy(field->text, "GOODBYE");
    field->time = static_cast<int32_t>(now);
    try {
        state.Events.push_back(ReportEvent{1, field, 0, profileId, nullptr, true});
    } catch (const std::bad_alloc&) {
        std::free(field);
        return false;
    }
    return true;
}

// EventCount is fixed here, so an event stored later is no row until this is called again.
void SetReportWindow(DeviceReportState& state, int range) {
    const size_t stored = state.Events.size();
    state.WindowStart = 0;
    // The last 50 log entries and the closing entry after them.
    if (range == kRangeLast50 && stored > kLastEntries + 1) state.WindowStart = stored - (kLastEntries + 1);
    state.EventCount = static_cast<int>(stored - state.WindowStart);
}

void ResetReportTotals(ReportTotals& totals) {
    totals = ReportTotals{};
    // -1 stands for no finished run yet; a starting 0 would pass for the shortest run.
    totals.MinUp = totals.MinDown = -1;
}

// Charges the time since the last change to the class that was in force, then switches to cls: 1
// is up, 2 down, 3 neither. With UP at 100, UP at 160 and DOWN at 200, UpTime grows by 60 and 40,
// and one run of 100 sets both MinUp and MaxUp.
void AccumulateStateTime(ReportTotals& totals, SummaryRun& run, int64_t time, int cls) {
    const int64_t difference = time - run.LastChange;
    if (difference > 0) {
        if (run.CurrentClass == 1) {
            run.Run += difference;
            totals.UpTime += difference;
            // A repeated up entry extends the run; the shortest and longest are updated when
            // another class ends it.
            if (cls != 1) {
                if (totals.MinUp == -1 || run.Run < totals.MinUp) totals.MinUp = run.Run;
                if (totals.MaxUp == 0 || run.Run > totals.MaxUp) totals.MaxUp = run.Run;
                run.Run = 0;
            }
        } else if (run.CurrentClass == 2) {
            run.Run += difference;
            totals.DownTime += difference;
            if (cls != 2) {
                if (totals.MinDown == -1 || run.Run < totals.MinDown) totals.MinDown = run.Run;
                if (totals.MaxDown == 0 || run.Run > totals.MaxDown) totals.MaxDown = run.Run;
                run.Run = 0;
            }
        }
    }
    run.LastChange = time;
    run.CurrentClass = cls;
}

void SummarizeReportWindow(DeviceReportState& state, const std::function<bool(int)>& progress) {
    ReportTotals& totals = state.Totals;
    ResetReportTotals(totals);
    state.HostName.clear();
    state.OutOfSequence = state.InvalidFields = state.Crashes = 0;
    enum { kNone, kStarted, kStopped } started = kNone;
    SummaryRun run;
    int64_t mark = 0;
    bool hostKnown = false;
    for (int row = 0; row < state.EventCount; ++row) {
        // Stopping early leaves totals for the rows walked so far.
        if (progress && !progress(row + 1)) break;
        ReportEvent& event = state.Events[state.WindowStart + static_cast<size_t>(row)];
        if (!event.Fields || event.FieldCount <= 0) continue;
        const int64_t time = event.Fields[0].time;
        // mark is the latest time accepted, and a skipped entry does not move it: of 100, 90, 95,
        // 110 both 90 and 95 are skipped. Equal times pass.
        if (time < mark) {
            // Written with a clock set back, or by a second writer: the entry is
            // shown as such and passed over; what was gathered stays.
            event.Mark = "OUT_OF_SEQUENCE";
            ++state.OutOfSequence;
            continue;
        }
        mark = time;
        if (totals.FirstTime == 0) totals.FirstTime = time;
        totals.LastTime = time;

        event.ActionCount = 0;
        bool invalid = false;
        for (int i = 0; i < event.FieldCount; ++i) {
            const QVLS_ReadField& field = event.Fields[i];
            if (field.id == 1 && !hostKnown) {
                state.HostName.assign(field.text, strnlen(field.text, sizeof field.text));
                hostKnown = true;
            } else if (field.id == 4) {
                event.ActionCount = 0;  // actions count from the kind on
            } else if (field.id == 6) {
                ++event.ActionCount;
            } else if (!IsKnownField(field.id)) {
                invalid = true;
            }
        }
        if (invalid) {
            event.Mark = "INVALID_FIELD";
            ++state.InvalidFields;
        }
        // A mark set above comes back as the kind and matches no branch below, so an invalid entry
        // counts for the first and last time but changes no state.
        const std::string kind = ReportEventKind(event);
        const char* k = kind.c_str();
        if (::strcasecmp(k, "HELLO") == 0) {
            // A second start with no stop between them means the earlier run never said goodbye.
            if (started == kStarted) {
                event.Mark = "CARTRIDGE_CRASH";
                ++state.Crashes;
            } else {
                totals.Up = totals.Down = false;
            }
            started = kStarted;
            // Moves the starting point without charging anything, so the time since the last
            // counted entry goes to neither up nor down.
            run.LastChange = time;
        } else if (::strcasecmp(k, "GOODBYE") == 0) {
            // The closing entry after a stop is no crash: it only ends the time.
            if (started == kStopped && !event.Own) {
                event.Mark = "CARTRIDGE_CRASH";
                ++state.Crashes;
            } else {
                totals.Up = totals.Down = false;
            }
            started = kStopped;
            // Class 3 charges the time up to the stop, and the time after it to neither total.
            AccumulateStateTime(totals, run, time, 3);
        } else if (::strcasecmp(k, "UP") == 0 || ::strcasecmp(k, "STATUS_UP") == 0 ||
                   ::strcasecmp(k, "INIT_UP") == 0) {
            // Counts changes, not entries: UP, STATUS_UP, DOWN, UP makes an UpCount of 2.
            if (!totals.Up) {
                ++totals.UpCount;
                totals.Up = true;
                totals.Down = false;
            }
            AccumulateStateTime(totals, run, time, 1);
        } else if (::strcasecmp(k, "DOWN") == 0 || ::strcasecmp(k, "STATUS_DOWN") == 0 ||
                   ::strcasecmp(k, "INIT_DOWN") == 0) {
            if (!totals.Down) {
                ++totals.DownCount;
                totals.Down = true;
                totals.Up = false;
            }
            AccumulateStateTime(totals, run, time, 2);
        } else if (::strcasecmp(k, "DISABLED") == 0 || ::strcasecmp(k, "STATUS_DISABLED") == 0 ||
                   ::strcasecmp(k, "INIT_DISABLED") == 0) {
            // With both flags cleared, the next up or down entry counts as a new change.
            totals.Up = totals.Down = false;
            AccumulateStateTime(totals, run, time, 3);
        } else if (::strcasecmp(k, "RECOVERY") == 0 || ::strcasecmp(k, "STATUS_ACTION") == 0) {
            // An action leaves class and LastChange alone, so the current run goes on through it.
            event.ActionCount = 0;
        }
    }
    // No finished run was found, so the report gets 0 rather than the marker.
    if (totals.MinUp == -1) totals.MinUp = 0;
    if (totals.MinDown == -1) totals.MinDown = 0;
}

std::string ReportEventKind(const ReportEvent& event) {
    // The mark wins over the logged kind, so a marked row shows its mark instead.
    if (event.Mark) return event.Mark;
    for (int i = 0; event.Fields && i < event.FieldCount; ++i)
        if (event.Fields[i].id == 4) return FirstWord(event.Fields[i].text, sizeof event.Fields[i].text);
    return "";
}

// Leaves the state ready for another read, with no current event. Pointers from Listed or
// StoreReportEvent are dead afterwards.
void FreeReportEvents(DeviceReportState& state) {
    for (ReportEvent& event : state.Events) FreeEvent(event);
    state.Events.clear();
    state.Events.shrink_to_fit();
    state.WindowStart = 0;
    state.EventCount = 0;
    state.CurrentEvent = -1;
    state.DeviceName.clear();
    state.DeviceType.clear();
    state.HostName.clear();
    ResetReportTotals(state.Totals);
}

}  // namespace qvm
