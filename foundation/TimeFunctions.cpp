#include "foundation/TimeFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/CalendarFields.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

uint32_t ToTimeValue(int64_t seconds) {
    if (seconds < 0 || seconds >= static_cast<int64_t>(kInvalidTime)) return kInvalidTime;
    return static_cast<uint32_t>(seconds);
}

uint32_t RangeDayCount(uint32_t start, uint32_t end, uint32_t now) {
    constexpr uint32_t kDaySeconds = 86400;
    uint32_t last = end < now ? end : now;
    if (last <= start) return 0;
    uint32_t span = last - start;
    return span / kDaySeconds + (span % kDaySeconds ? 1 : 0);
}

long LocalZoneOffset() {
    ::tzset();
    return ::timezone;
}

namespace {

// The two-digit-year rule: 0 to 69 are 2000 to 2069.
void ApplyCenturyRule(struct tm* fields) {
    if (fields->tm_year < 70) fields->tm_year += 100;
}

// Copies at most 19 characters of a field, so that a field running on into
// the rest of a line converts only its own digits' worth.
void CopyField(const char* field, char (&copy)[20]) {
    size_t n = 0;
    if (field)
        while (n < 19 && field[n]) {
            copy[n] = field[n];
            ++n;
        }
    copy[n] = '\0';
}

}  // namespace

int FieldToInt(const char* field) {
    char copy[20];
    CopyField(field, copy);
    // As the C library's atoi: the long value cut to int.
    return static_cast<int>(std::strtol(copy, nullptr, 10));
}

long FieldToLong(const char* field) {
    char copy[20];
    CopyField(field, copy);
    return std::strtol(copy, nullptr, 10);
}

struct tm* LocalTimeOf(const uint32_t* time, struct tm* out) {
    if (!time || !out) return nullptr;
    time_t t = static_cast<time_t>(*time);
    return ::localtime_r(&t, out);
}

struct tm* GmTimeOf(const uint32_t* time, struct tm* out) {
    if (!time || !out) return nullptr;
    time_t t = static_cast<time_t>(*time);
    return ::gmtime_r(&t, out);
}

// --- Name tables used without a report vocabulary ---------------------------

namespace {

struct NameTables {
    std::mutex lock;
    std::string shortWeekdays[7], longWeekdays[7], shortMonths[12], longMonths[12];
};

NameTables& Tables() { return TheEngine().State<NameTables>(); }

// Fills a table from the host texts when its first entry is still empty. The
// texts are copied: the host's texts go away at deregistration, the tables
// stay for the life of the engine. Without a host text source nothing is
// kept, so that the texts are loaded once the engine is registered.
template <size_t N>
void FillTable(std::string (&table)[N], uint16_t firstId) {
    if (!table[0].empty() || !TheEngine().Utilities().loadResourceString) return;
    for (size_t i = 0; i < N; ++i) table[i] = TheEngine().Utilities().Text(static_cast<uint16_t>(firstId + i));
}

template <size_t N>
void PointAt(const std::string (&table)[N], const char* (&names)[N]) {
    for (size_t i = 0; i < N; ++i) names[i] = table[i].empty() ? kMissingHostText : table[i].c_str();
}

}  // namespace

DateTimeVocabulary SystemDateTimeVocabulary() {
    NameTables& tables = Tables();
    DateTimeVocabulary vocabulary;
    {
        std::lock_guard<std::mutex> guard(tables.lock);
        FillTable(tables.shortMonths, kShortMonthTextId);
        FillTable(tables.longMonths, kLongMonthTextId);
        FillTable(tables.shortWeekdays, kShortWeekdayTextId);
        FillTable(tables.longWeekdays, kLongWeekdayTextId);
        // The tables are never emptied once filled, so the pointers stay valid.
        PointAt(tables.shortMonths, vocabulary.shortMonths);
        PointAt(tables.longMonths, vocabulary.longMonths);
        PointAt(tables.shortWeekdays, vocabulary.shortWeekdays);
        PointAt(tables.longWeekdays, vocabulary.longWeekdays);
    }
    SystemDateSettings settings = TheEngine().Utilities().SystemDate();
    vocabulary.dateOrder = settings.order;
    vocabulary.dateSeparator = settings.dateSeparator;
    vocabulary.timeSeparator = settings.timeSeparator;
    return vocabulary;
}

// --- The report date formatter ------------------------------------------------

namespace {

// Appends to a fixed buffer, keeping room for the terminating zero.
class BoundedText {
public:
    // out must have room for size >= 1 bytes.
    BoundedText(char* out, size_t size) : out_(out), room_(size - 1) {}

    void Put(const char* text) {
        if (!text) return;
        for (; *text && length_ < room_; ++text) out_[length_++] = *text;
    }
    void Put(char c) {
        if (length_ < room_) out_[length_++] = c;
    }
    void Number(const char* format, long value) {
        char digits[32];
        std::snprintf(digits, sizeof digits, format, value);
        Put(digits);
    }
    size_t Finish() {
        out_[length_] = '\0';
        return length_;
    }

private:
    char* out_;
    size_t room_;
    size_t length_ = 0;
};

const char* Name(const char* const* names, int index, int count) {
    return index >= 0 && index < count ? names[index] : nullptr;
}

}  // namespace

size_t FormatDateTime(char* out, size_t size, const char* format, const struct tm* time,
                      const DateTimeVocabulary* vocabulary) {
    if (!out || size == 0) return 0;
    BoundedText text(out, size);
    if (!format || !time) return text.Finish();

    DateTimeVocabulary system;
    if (!vocabulary) {
        system = SystemDateTimeVocabulary();
        vocabulary = &system;
    }
    const char dateSeparator[2] = {vocabulary->dateSeparator, '\0'};
    const char timeSeparator[2] = {vocabulary->timeSeparator, '\0'};
    const int order = vocabulary->dateOrder;

    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            text.Put(*p);
            continue;
        }
        char code = *++p;
        if (!code) break;  // a "%" at the end ends the output
        switch (code) {
        case '%': text.Put('%'); break;
        case 'a': text.Put(Name(vocabulary->shortWeekdays, time->tm_wday, 7)); break;
        case 'A': text.Put(Name(vocabulary->longWeekdays, time->tm_wday, 7)); break;
        case 'b': text.Put(Name(vocabulary->shortMonths, time->tm_mon, 12)); break;
        case 'B': text.Put(Name(vocabulary->longMonths, time->tm_mon, 12)); break;
        case 'd': text.Number("%02ld", time->tm_mday); break;
        case 'H': text.Number("%02ld", time->tm_hour); break;
        case 'j': text.Number("%03ld", time->tm_yday + 1L); break;
        case 'm': text.Number("%02ld", time->tm_mon + 1L); break;
        case 'M': text.Number("%02ld", time->tm_min); break;
        case 'p': text.Put(time->tm_hour < 12 ? "am" : "pm"); break;
        case 'S': text.Number("%02ld", time->tm_sec); break;
        case 'y': {
            long year = static_cast<int16_t>(time->tm_year);
            text.Number("%02ld", year > 99 ? year - 100 : year);
            break;
        }
        case 'Y': text.Number("%04ld", time->tm_year + 1900L); break;
        case 'D': {
            long year = time->tm_year < 1900 ? time->tm_year + 1900L : time->tm_year;
            long month = time->tm_mon + 1L, day = time->tm_mday;
            char date[64];
            if (order == 0)
                std::snprintf(date, sizeof date, "%02ld%s%02ld%s%04ld", month, dateSeparator, day, dateSeparator, year);
            else if (order == 1)
                std::snprintf(date, sizeof date, "%02ld%s%02ld%s%04ld", day, dateSeparator, month, dateSeparator, year);
            else if (order == 2)
                std::snprintf(date, sizeof date, "%04ld%s%02ld%s%02ld", year, dateSeparator, month, dateSeparator, day);
            else
                break;
            text.Put(date);
            break;
        }
        case 'T': {
            if (order < 0 || order > 2) break;
            char clock[64];
            std::snprintf(clock, sizeof clock, "%02ld%s%02ld%s%02ld", static_cast<long>(time->tm_hour), timeSeparator,
                          static_cast<long>(time->tm_min), timeSeparator, static_cast<long>(time->tm_sec));
            text.Put(clock);
            break;
        }
        default: break;  // unknown sequences write nothing
        }
    }
    return text.Finish();
}

ZAN_NAMESPACE_END

// --- Exports -----------------------------------------------------------------

using namespace zan;

uint32_t Y2K_mktime(struct tm* fields) {
    if (!fields) return kInvalidTime;
    return qv::Guarded(kInvalidTime, [&] {
        ApplyCenturyRule(fields);
        // mktime's own failure value -1 lies outside the range as well.
        return ToTimeValue(static_cast<int64_t>(::mktime(fields)));
    });
}

uint32_t Y2K_mkGMT(struct tm* fields) {
    if (!fields) return kInvalidTime;
    return qv::Guarded(kInvalidTime, [&] {
        ApplyCenturyRule(fields);
        // Read as UTC directly rather than as local time corrected by the zone's
        // current offset, which is wrong for dates when the zone had another one.
        fields->tm_isdst = 0;
        return ToTimeValue(static_cast<int64_t>(::timegm(fields)));
    });
}

void Y2K_mktimeEx(uint16_t hour, uint16_t minute, uint16_t second, uint16_t month, uint16_t day, uint16_t year,
                  uint32_t* out) {
    if (!out) return;
    qv::Guarded([&] {
        // The fields are already years since 1900 and months 0-11.
        struct tm fields = qv::CalendarFields(year + 1900, month + 1, day, hour, minute, second);
        *out = Y2K_mkGMT(&fields);
    });
}

uint32_t ZAN_FormatDateTime(char* out, uint32_t size, const char* format, const struct tm* time, int16_t dateOrder,
                            char dateSeparator, char timeSeparator) {
    if (out && size) out[0] = '\0';
    return qv::Guarded(0u, [&] {
        DateTimeVocabulary vocabulary = SystemDateTimeVocabulary();
        vocabulary.dateOrder = dateOrder;
        vocabulary.dateSeparator = dateSeparator;
        vocabulary.timeSeparator = timeSeparator;
        return static_cast<uint32_t>(FormatDateTime(out, size, format, time, &vocabulary));
    });
}
