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
#include <string>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/ImportBatch.h"
#include "warehouse/LocalTime.h"

namespace warehouse {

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
