// Week schedules: for each hour of each weekday, whether something applies
// (a filter's time criterion, a monitor profile's active hours, a pager's
// delivery hours), and the compact day and hour masks of a time range.
//
// Days are numbered as tm_wday: 0 Sunday .. 6 Saturday; hour h runs from h:00
// to h:59.
//
// Stored forms, in INI files:
//   [<name1>_<name2>_WEEK_BOOL_SCHED_T]
//   day0=BOOL_SCHED_T:<24 digits "0" or "1", hours 0 to 23>
//   ... day1 to day6 alike
// and for a time range
//   [<name>_TimeRange]
//   Days=<unsigned decimal>    bit d for weekday d, default 127
//   Hours=<unsigned decimal>   bit h for hour h, default 16777215
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qv {

namespace ini {
class Document;
}

// The hours of one day: 24 one-byte flags, 1 on and 0 off. A new day has
// every hour on.
struct BOOL_SCHED_T {
    unsigned char Hours[24];
    BOOL_SCHED_T();
    bool operator==(const BOOL_SCHED_T&) const = default;
};

class time_range;

// Seven days of 24 hour flags. Owns no other storage; copying copies all 168
// flags.
class WEEK_BOOL_SCHED_T {
public:
    static constexpr int kDays = 7;
    static constexpr int kHours = 24;
    // Prefix of each stored day value.
    static constexpr const char* kValuePrefix = "BOOL_SCHED_T:";
    // Longest text SaveToBuffer writes besides the two names, NUL excluded.
    static constexpr size_t kBufferTextSize = 331;

    // Every hour of every day on.
    WEEK_BOOL_SCHED_T() = default;
    WEEK_BOOL_SCHED_T(const WEEK_BOOL_SCHED_T&) = default;
    WEEK_BOOL_SCHED_T& operator=(const WEEK_BOOL_SCHED_T&) = default;
    ~WEEK_BOOL_SCHED_T() = default;

    // For each day d: when bit d of range.Days is set, hour h is on exactly
    // when bit h of range.Hours is set; otherwise the whole day is off.
    explicit WEEK_BOOL_SCHED_T(const time_range& range);
    WEEK_BOOL_SCHED_T& operator=(const time_range& range);

    // Whether the local weekday and hour of a time (seconds since 1970) are on.
    bool contains(long time) const;
    // The flag of t->tm_wday, t->tm_hour; false for a null t or fields out of
    // range.
    bool contains(const struct tm* t) const;
    // The flag of (day, hour); false when day is not 0-6 or hour not 0-23.
    bool contains(int day, int hour) const;
    // Set / clear one flag; out-of-range arguments change nothing.
    void enable(int day, int hour);
    void disable(int day, int hour);
    // Sets every flag to on (true) or off (false).
    void SetAll(bool on);

    // Reads the seven day keys of the section named from name1 and name2 in
    // iniFile. A value starting with "BOOL_SCHED_T:" turns hour h on unless
    // its character 13 + h is "0" (a value cut short leaves the missing
    // hours on); a missing key or any other value turns the whole day on.
    void load(const char* iniFile, const char* name1, const char* name2);
    // Writes the seven day keys. False when a write failed.
    bool save(const char* iniFile, const char* name1, const char* name2) const;
    // The same on an INI file held in memory (one read or write of the file
    // for a whole record).
    void load(const ini::Document& doc, const char* name1, const char* name2);
    void save(ini::Document& doc, const char* name1, const char* name2) const;
    // Writes the section as an INI file holds it into buffer, from its start:
    // the header line "[name1_name2_WEEK_BOOL_SCHED_T]" and the seven
    // "dayN=..." lines, each ending with CR LF, then a NUL. A null file or
    // name2 writes the header line only. The text needs the lengths of the
    // names plus kBufferTextSize characters and the NUL; when it does not fit
    // in size, buffer becomes empty (size > 0) and the answer is false.
    bool SaveToBuffer(const char* file, const char* name1, const char* name2, char* buffer,
                      unsigned long size) const;

    // "name1_name2_WEEK_BOOL_SCHED_T" (null names read as empty), with the
    // characters a header line cannot hold written as "%5D" (']'), "%0D",
    // "%0A", and blanks at its start as "%20" and "%09".
    static std::string SectionName(const char* name1, const char* name2);
    // The stored value of one day: "BOOL_SCHED_T:" and 24 digits.
    std::string DayValue(int day) const;

    bool operator==(const WEEK_BOOL_SCHED_T&) const = default;

private:
    BOOL_SCHED_T days_[kDays];
};

// A pair of masks: bit d of Days for weekday d, bit h of Hours for hour h.
class time_range {
public:
    uint32_t Days = 127;
    uint32_t Hours = 0xFFFFFF;

    time_range() = default;
    time_range(const time_range&) = default;
    time_range& operator=(const time_range&) = default;
    ~time_range() = default;

    // The local weekday and hour of a time tested as below.
    bool contains(long time) const;
    // False when bit tm_wday of Days or bit tm_hour of Hours is clear (or t is
    // null or out of range), else true.
    bool contains(const struct tm* t) const;
    // Days and Hours from the section "<name>_TimeRange" (defaults 127 and
    // 16777215).
    void load(const char* iniFile, const char* name);
    void load(const ini::Document& doc, const char* name);
    // Writes Days and Hours as unsigned decimal numbers. False when a write
    // failed.
    bool save(const char* iniFile, const char* name) const;
};

// Turns the older filter form (one hour span and seven day flags, Sunday
// first) into a schedule:
//  1. when start or end is 0 and no day flag is set, nothing changes;
//  2. no day flag set means every day;
//  3. when both hours are 0, or either is above 23, the span is 0 to 23;
//  4. every flag is cleared, then hours start to end (inclusive; none when
//     start > end) are set on each selected day.
void ConvertHourDayToSchedule(WEEK_BOOL_SCHED_T& schedule, unsigned startHour, unsigned endHour,
                              const int dayFlags[7]);

}  // namespace qv
