/*
 * Converts between universal and local seconds through the C library's zone, with two separate
 * caches that each hold the offset of the last 900-second block asked for in their direction.
 */
#include "warehouse/LocalTime.h"

#include <ctime>

namespace warehouse {

namespace {

constexpr int64_t kQuarter = 900;

// Rounds towards minus infinity, so times before 1970 get their own quarter: -1 / 900 is 0, but
// FloorDiv(-1, 900) is -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t LocalTime::FromUniversal(int64_t universal) {
    const int64_t quarter = FloorDiv(universal, kQuarter);
    if (quarter != quarter_) {
        const time_t t = static_cast<time_t>(universal);
        struct tm local {};
        offset_ = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
        quarter_ = quarter;
    }
    return universal + offset_;
}

int64_t LocalTime::ToUniversalCached(int64_t local) {
    const int64_t quarter = FloorDiv(local, kQuarter);
    if (quarter != localQuarter_) {
        localOffset_ = local - ToUniversal(local);
        localQuarter_ = quarter;
    }
    return local - localOffset_;
}

int64_t LocalTime::ToUniversal(int64_t local) {
    const time_t t = static_cast<time_t>(local);
    struct tm broken {};
    if (!gmtime_r(&t, &broken)) return local;
    // Lets mktime work out daylight saving; the 0 left by gmtime_r would state standard time.
    broken.tm_isdst = -1;
    const time_t universal = mktime(&broken);
    return universal == static_cast<time_t>(-1) ? local : static_cast<int64_t>(universal);
}

}  // namespace warehouse
