// A point in time and a span between two, as the commerce analysis compares
// campaign periods with hit times.
//
// The value is seconds since 1970 held in 64 bits, so that times after
// January 2038 still compare and subtract correctly; -1 stands for a date
// that could not be represented (it compares earlier than every real time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class qvTimeSpan {
public:
    explicit qvTimeSpan(int64_t seconds = 0) : seconds_(seconds) {}
    int64_t TotalSeconds() const { return seconds_; }

private:
    int64_t seconds_;
};

class qvTime {
public:
    qvTime() = default;
    // isUTC non-zero: value is already a true time and is kept. Zero: value is
    // a local wall-clock time counted in seconds (as log times are) and is
    // made a true time: the zone's offset west of UTC is added, and 3600 is
    // subtracted when the local breakdown of value is in daylight saving.
    qvTime(int64_t value, int isUTC);
    // The local time of the fields (month 1-12) as mktime reads them with the
    // given daylight-saving flag (1 on, 0 off, negative: let mktime decide);
    // -1 when they cannot be represented.
    qvTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving);

    static qvTime Now();

    int64_t Value() const { return value_; }

    // strftime of the local (Format) or UTC (FormatGmt) breakdown into out
    // (room for size bytes). Answers out; an empty text when the breakdown or
    // the formatting fails. Nothing is written when out is null or size 0.
    char* Format(const char* format, char* out, size_t size) const;
    char* FormatGmt(const char* format, char* out, size_t size) const;

    // This time minus the other.
    qvTimeSpan Difference(const qvTime& other) const { return qvTimeSpan(value_ - other.value_); }

    bool operator>(const qvTime& other) const { return value_ > other.value_; }
    bool operator<(const qvTime& other) const { return value_ < other.value_; }
    bool operator>=(const qvTime& other) const { return value_ >= other.value_; }
    bool operator<=(const qvTime& other) const { return value_ <= other.value_; }
    bool operator==(const qvTime& other) const { return value_ == other.value_; }

private:
    int64_t value_ = 0;
};

ZAN_NAMESPACE_END
