// The import session of the process: opened by Warehouse_Init on a data
// source and a data set, closed by Warehouse_Done.
//
// The session holds two connections to the data source: A (creating tables,
// the lock, checking import ranges; each statement committed on its own) and
// B (writing names, hits and recorded ranges in one transaction per log,
// committed when the log's range is recorded or the session is done). A
// failed write rolls the log back and leaves the session failed: importing
// answers -1 until the next Warehouse_Init. One
// session at a time: Warehouse_Init with the session's own connection text
// and data set answers that it is open; with another one it is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/ImportBatch.h"
#include "warehouse/LocalTime.h"

namespace warehouse {

// A recorded import range of a log: [starting, ending] in the log's record
// times, and how many of the log's records carry the ending second (unknown
// for ranges recorded without counting them: then every record of that
// second counts as imported).
struct ImportedRange {
    uint32_t starting = 0, ending = 0;
    std::optional<uint64_t> endingCount;
};

// What the records of the log about to be imported are measured against:
// the recorded ranges that the log's range meets (gathered by the checks
// before its first record), and the count of its records at its own last
// second. A record inside one of those ranges was imported already, except
// the records of a range's ending second beyond its count.
struct LogCut {
    std::vector<ImportedRange> met;
    std::vector<uint64_t> seenAtEnding;  // per met range
    uint32_t ending = 0;                 // the log's last second as checked
    uint64_t atEnding = 0;               // the log's records at that second
    bool checked = false;                // a check gave the log's range
    bool started = false;                // records came since
};

struct ImportSession {
    bool open = false;
    std::string connectionText;  // compared, never traced
    std::string dataSet;
    std::string workSet;  // "<set>000"
    DbConnection a;
    DbConnection b;
    // The dialect and the writer detected when the session opened: what a
    // reader or a chooser opened meanwhile detects does not change them.
    DriverState driver;
    LocalTime localTime;  // records carry local seconds, the data set keeps UTC
    uint32_t records = 0;
    uint32_t startTick = 0;
    bool failed = false;
    // The lock row was put by this session and not yet removed: an abort
    // removes it after the rollback (before it, the embedded database still
    // holds the open log's writes and refuses the delete).
    bool lockTaken = false;
    LogCut cut;
    ImportBatch batch;
};

// The pause between two tries of the lock (QVSleep unless a test sets
// another; empty: back to QVSleep).
void SetLockPause(std::function<void(uint32_t milliseconds)> pause);
inline constexpr uint32_t kLockPauseMilliseconds = 1000;
// Test seam across processes: a test that runs an importer as another
// program cannot call SetLockPause, so QVSleep's pause between two tries is
// kLockPauseMilliseconds unless $QUORVANE_WAREHOUSE_LOCK_PAUSE_MS names a
// shorter one. This parses that setting: digits only, at most
// kLockPauseMilliseconds; anything else (or none) keeps the full pause, so the
// setting can only shorten the wait, never lengthen or break it.
uint32_t LockPauseMilliseconds(const char* setting);
inline constexpr int kLockTries = 7;

ImportSession& TheImportSession();

}  // namespace warehouse
