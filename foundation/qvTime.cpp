/*
 * Turns local wall-clock seconds or calendar fields into true times and formats them through the C
 * library. Results depend on the process's time zone, except for UTC values and FormatGmt.
 */
#include "foundation/qvTime.h"

#include "common/CalendarFields.h"
#include "foundation/TimeFunctions.h"

ZAN_NAMESPACE_BEGIN

qvTime::qvTime(int64_t value, int isUTC) : value_(value) {
    if (isUTC) return;
    // In EST5EDT a July value gains 18000 here and loses 3600 below, a net 14400. Daylight saving
    // is judged from the value as passed, not from the shifted one.
    value_ += LocalZoneOffset();
    time_t local = static_cast<time_t>(value);
    struct tm breakdown;
    if (::localtime_r(&local, &breakdown) && breakdown.tm_isdst > 0) value_ -= 3600;
}

qvTime::qvTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving) {
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second, daylightSaving);
    value_ = static_cast<int64_t>(::mktime(&fields));
}

qvTime qvTime::Now() { return qvTime(static_cast<int64_t>(::time(nullptr)), 1); }

namespace {

char* FormatBreakdown(const struct tm* breakdown, const char* format, char* out, size_t size) {
    if (!out || size == 0) return out;
    out[0] = '\0';
    if (!breakdown || !format) return out;
    // strftime answers 0 when the text does not fit and leaves the buffer's contents undefined, so
    // it is emptied again.
    if (::strftime(out, size, format, breakdown) == 0) out[0] = '\0';
    return out;
}

}  // namespace

char* qvTime::Format(const char* format, char* out, size_t size) const {
    time_t t = static_cast<time_t>(value_);
    struct tm breakdown;
    return FormatBreakdown(::localtime_r(&t, &breakdown), format, out, size);
}

char* qvTime::FormatGmt(const char* format, char* out, size_t size) const {
    time_t t = static_cast<time_t>(value_);
    struct tm breakdown;
    return FormatBreakdown(::gmtime_r(&t, &breakdown), format, out, size);
}

ZAN_NAMESPACE_END
