#include "common/WeekSchedule.h"

#include <cstdio>
#include <cstring>

#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"

namespace qv {

namespace {

bool InRange(int day, int hour) {
    return day >= 0 && day < WEEK_BOOL_SCHED_T::kDays && hour >= 0 && hour < WEEK_BOOL_SCHED_T::kHours;
}

bool LocalTime(long time, struct tm* out) {
    time_t value = static_cast<time_t>(time);
    return localtime_r(&value, out) != nullptr;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

// A section name as an INI header line holds it: a ']' would end the name
// there, a line break would end the line, and blanks at its start are trimmed
// when the file is read, so a schedule saved under such a name (a filter named
// "Hours [weekdays]") could never be found again. Those characters are
// written as "%5D", "%0D", "%0A" and, at the start, "%20" and "%09"; every
// other name is kept as it stands, so stored files read as before.
std::string HeaderName(std::string name) {
    std::string out;
    out.reserve(name.size());
    bool start = true;
    for (char c : name) {
        if (c == ']') out += "%5D";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else if (start && c == ' ') out += "%20";
        else if (start && c == '\t') out += "%09";
        else out += c;
        if (c != ' ' && c != '\t') start = false;
    }
    return out;
}

std::string TimeRangeSection(const char* name) { return HeaderName(std::string(OrEmpty(name)) + "_TimeRange"); }

}  // namespace

BOOL_SCHED_T::BOOL_SCHED_T() { std::memset(Hours, 1, sizeof Hours); }

WEEK_BOOL_SCHED_T::WEEK_BOOL_SCHED_T(const time_range& range) { *this = range; }

WEEK_BOOL_SCHED_T& WEEK_BOOL_SCHED_T::operator=(const time_range& range) {
    for (int d = 0; d < kDays; ++d) {
        bool dayOn = (range.Days >> d) & 1u;
        for (int h = 0; h < kHours; ++h) days_[d].Hours[h] = dayOn && ((range.Hours >> h) & 1u) ? 1 : 0;
    }
    return *this;
}

bool WEEK_BOOL_SCHED_T::contains(long time) const {
    struct tm t;
    return LocalTime(time, &t) && contains(&t);
}

bool WEEK_BOOL_SCHED_T::contains(const struct tm* t) const { return t && contains(t->tm_wday, t->tm_hour); }

bool WEEK_BOOL_SCHED_T::contains(int day, int hour) const {
    return InRange(day, hour) && days_[day].Hours[hour] != 0;
}

void WEEK_BOOL_SCHED_T::enable(int day, int hour) {
    if (InRange(day, hour)) days_[day].Hours[hour] = 1;
}

void WEEK_BOOL_SCHED_T::disable(int day, int hour) {
    if (InRange(day, hour)) days_[day].Hours[hour] = 0;
}

void WEEK_BOOL_SCHED_T::SetAll(bool on) {
    for (auto& day : days_) std::memset(day.Hours, on ? 1 : 0, sizeof day.Hours);
}

std::string WEEK_BOOL_SCHED_T::SectionName(const char* name1, const char* name2) {
    return HeaderName(std::string(OrEmpty(name1)) + "_" + OrEmpty(name2) + "_WEEK_BOOL_SCHED_T");
}

std::string WEEK_BOOL_SCHED_T::DayValue(int day) const {
    std::string value = kValuePrefix;
    for (int h = 0; h < kHours; ++h) value += contains(day, h) ? '1' : '0';
    return value;
}

namespace {

// Sets the hours of a day from its stored value (read into 128 characters).
void ApplyDayValue(BOOL_SCHED_T& day, const char* value) {
    std::memset(day.Hours, 1, sizeof day.Hours);
    const size_t prefixLength = std::strlen(WEEK_BOOL_SCHED_T::kValuePrefix);
    if (std::strncmp(value, WEEK_BOOL_SCHED_T::kValuePrefix, prefixLength) != 0) return;
    size_t length = std::strlen(value);
    for (int h = 0; h < WEEK_BOOL_SCHED_T::kHours; ++h) {
        size_t at = prefixLength + static_cast<size_t>(h);
        if (at < length && value[at] == '0') day.Hours[h] = 0;
    }
}

}  // namespace

void WEEK_BOOL_SCHED_T::load(const char* iniFile, const char* name1, const char* name2) {
    std::string section = SectionName(name1, name2);
    for (int d = 0; d < kDays; ++d) {
        char key[16];
        std::snprintf(key, sizeof key, "day%d", d);
        char value[128];
        GetPrivateProfileString(section.c_str(), key, "", value, sizeof value, iniFile);
        ApplyDayValue(days_[d], value);
    }
}

namespace {
const char* const kDayKeys[WEEK_BOOL_SCHED_T::kDays] = {"day0", "day1", "day2", "day3", "day4", "day5", "day6"};
}  // namespace

void WEEK_BOOL_SCHED_T::load(const ini::Document& doc, const char* name1, const char* name2) {
    std::string section = SectionName(name1, name2);
    for (int d = 0; d < kDays; ++d) {
        std::string value(doc.Get(section, kDayKeys[d]).value_or("").substr(0, 127));
        ApplyDayValue(days_[d], value.c_str());
    }
}

void WEEK_BOOL_SCHED_T::save(ini::Document& doc, const char* name1, const char* name2) const {
    std::string section = SectionName(name1, name2);
    for (int d = 0; d < kDays; ++d) doc.Set(section, kDayKeys[d], DayValue(d));
}

bool WEEK_BOOL_SCHED_T::save(const char* iniFile, const char* name1, const char* name2) const {
    std::string section = SectionName(name1, name2);
    bool ok = true;
    for (int d = 0; d < kDays; ++d) {
        char key[16];
        std::snprintf(key, sizeof key, "day%d", d);
        if (!WritePrivateProfileString(section.c_str(), key, DayValue(d).c_str(), iniFile)) ok = false;
    }
    return ok;
}

bool WEEK_BOOL_SCHED_T::SaveToBuffer(const char* file, const char* name1, const char* name2, char* buffer,
                                     unsigned long size) const {
    if (!buffer || size == 0) return false;
    std::string text = "[" + SectionName(name1, name2) + "]\r\n";
    if (file && name2) {
        for (int d = 0; d < kDays; ++d) text += "day" + std::to_string(d) + "=" + DayValue(d) + "\r\n";
    }
    if (text.size() + 1 > size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool time_range::contains(long time) const {
    struct tm t;
    return LocalTime(time, &t) && contains(&t);
}

bool time_range::contains(const struct tm* t) const {
    if (!t || t->tm_wday < 0 || t->tm_wday > 31 || t->tm_hour < 0 || t->tm_hour > 31) return false;
    if (!((Days >> t->tm_wday) & 1u)) return false;
    return ((Hours >> t->tm_hour) & 1u) != 0;
}

void time_range::load(const char* iniFile, const char* name) {
    std::string section = TimeRangeSection(name);
    Days = static_cast<uint32_t>(GetPrivateProfileInt(section.c_str(), "Days", 127, iniFile));
    Hours = static_cast<uint32_t>(GetPrivateProfileInt(section.c_str(), "Hours", 16777215, iniFile));
}

void time_range::load(const ini::Document& doc, const char* name) {
    std::string section = TimeRangeSection(name);
    auto read = [&](const char* key, uint32_t fallback) {
        auto value = doc.Get(section, key);
        if (!value || value->empty()) return fallback;
        return static_cast<uint32_t>(static_cast<int>(ini::ParseInt(std::string(*value))));
    };
    Days = read("Days", 127);
    Hours = read("Hours", 16777215);
}

bool time_range::save(const char* iniFile, const char* name) const {
    std::string section = TimeRangeSection(name);
    char days[16], hours[16];
    std::snprintf(days, sizeof days, "%u", Days);
    std::snprintf(hours, sizeof hours, "%u", Hours);
    bool ok = WritePrivateProfileString(section.c_str(), "Days", days, iniFile) != 0;
    return WritePrivateProfileString(section.c_str(), "Hours", hours, iniFile) != 0 && ok;
}

void ConvertHourDayToSchedule(WEEK_BOOL_SCHED_T& schedule, unsigned startHour, unsigned endHour,
                              const int dayFlags[7]) {
    bool anyDay = false;
    for (int d = 0; d < 7; ++d) anyDay = anyDay || dayFlags[d] != 0;
    if ((startHour == 0 || endHour == 0) && !anyDay) return;
    if ((startHour == 0 && endHour == 0) || startHour > 23 || endHour > 23) {
        startHour = 0;
        endHour = 23;
    }
    schedule.SetAll(false);
    for (int d = 0; d < 7; ++d) {
        if (anyDay && !dayFlags[d]) continue;
        for (unsigned h = startHour; h <= endHour; ++h) schedule.enable(d, static_cast<int>(h));
    }
}

}  // namespace qv
