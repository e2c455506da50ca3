// Universal and local seconds of the warehouse's stored times.
//
// The engines count a hit's time as its wall-clock time taken as UTC (local
// seconds); the import turns that into universal time for storing.
//
// A data set stores the times of its hits as universal time (a timestamp in
// PostgreSQL, seconds since 1970 in SQLite); a reader hands them over as the
// local seconds since 1970 that a log line of the machine would carry: the
// universal time plus the zone's offset at that instant (daylight saving
// included), as the C library's zone (TZ) tells it.
#pragma once

#include <cstdint>

namespace warehouse {

// Converts one way and the other, keeping the offset of the last quarter
// hour asked (zones change their offset on quarter hours), so that a run of
// hits of the same hour costs one look-up of the zone.
class LocalTime {
public:
    // Local seconds of a universal time.
    int64_t FromUniversal(int64_t universal);
    // Universal seconds of a local time; a local time that a change to
    // daylight saving skips, or that a change back repeats, is taken with
    // the offset the C library chooses.
    static int64_t ToUniversal(int64_t local);
    // The same, keeping the offset of the last local quarter hour asked.
    int64_t ToUniversalCached(int64_t local);

private:
    int64_t quarter_ = INT64_MIN;
    int64_t offset_ = 0;
    int64_t localQuarter_ = INT64_MIN;
    int64_t localOffset_ = 0;
};

}  // namespace warehouse
