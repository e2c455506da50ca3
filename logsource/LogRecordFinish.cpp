#include "logsource/LogRecordFinish.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "foundation/UtilityHooks.h"
#include "logsource/CookieSettings.h"
#include "logsource/LogFormat.h"
#include "logsource/LogSourcePath.h"
#include "logsource/zanrecFields.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// ---- Small ASCII helpers -------------------------------------------------

using qv::text::AsciiLower;
using qv::text::AsciiUpper;
using qv::text::IsDigit;
using qv::text::StartsWithNoCase;

// A token of a date text: the separators of sep collapse.
struct Token {
    const char* text = nullptr;
    size_t length = 0;
};

bool IsSep(char c, const char* seps) {
    for (; *seps; ++seps)
        if (*seps == c) return true;
    return false;
}

Token NextToken(const char*& p, const char* end, const char* seps) {
    while (p < end && *p && IsSep(*p, seps)) ++p;
    Token token;
    if (p >= end || !*p) return token;
    token.text = p;
    while (p < end && *p && !IsSep(*p, seps)) ++p;
    token.length = static_cast<size_t>(p - token.text);
    return token;
}

// A date or time field's number; -1, which no field accepts, for a value
// far outside any field's range (so that no arithmetic on it overflows).
int TokenInt(const Token& token) {
    if (!token.text) return 0;
    constexpr long kFieldLimit = 1000000;
    long value = LogFieldToLong(token.text);
    return value < -kFieldLimit || value > kFieldLimit ? -1 : static_cast<int>(value);
}

// ---- Time -----------------------------------------------------------------

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The machine's zone, read once per log open: its offset and, per hour of
// the log, whether daylight saving time is in force (logs run in time
// order, so one remembered hour nearly always answers). One per engine.
struct ZoneCache {
    bool valid = false;
    long offset = 0;
    bool hasDaylight = false;
    uint32_t hour = ~0u;
    bool hourInDaylight = false;
};
ZoneCache& Zone() { return TheEngine().State<ZoneCache>(); }

}  // namespace

uint32_t FieldsToGMT(const struct tm& t) {
    int64_t days = DaysFromCivil(1900 + t.tm_year, static_cast<unsigned>(t.tm_mon + 1), 1) + (t.tm_mday - 1);
    int64_t seconds = days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    return ToTimeValue(seconds);
}

uint32_t LogGMTToLocalWallClock(uint32_t gmt, const struct tm& fields) {
    ZoneCache& zone = Zone();
    if (!zone.valid) {
        zone.offset = LocalZoneOffset();
        zone.hasDaylight = ::daylight != 0;
        zone.hour = ~0u;
        zone.valid = true;
    }
    uint32_t local = gmt - static_cast<uint32_t>(zone.offset);
    if (zone.hasDaylight) {
        uint32_t hour = gmt / 3600;
        if (hour != zone.hour) {
            struct tm copy = fields;
            copy.tm_isdst = -1;
            Y2K_mktime(&copy);
            zone.hour = hour;
            zone.hourInDaylight = copy.tm_isdst > 0;
        }
        if (zone.hourInDaylight) local += 3600;
    }
    return local;
}

namespace {

bool IsExplicitOrder(int order) {
    return order == 8 || order == 9 || order == 10 || order == 34 || order == 35 || order == 36;
}

// The selector's code when one is set, else the system's date order.
int CurrentDateOrder() {
    int32_t code = LogDateOrder();
    if (IsExplicitOrder(code)) return code;
    return TheEngine().Dates().SystemDateOrder;
}

bool ParseCommonDate(const char* text, struct tm& t, bool& local) {
    const char* end = text + std::strlen(text);
    const char* comma = std::strchr(text, ',');
    const char* slash = std::strchr(text, '/');
    bool commaForm = comma && (!slash || comma < slash);
    const char* seps = commaForm ? ",: " : "/: ";
    const char* p = text;
    if (commaForm) NextToken(p, end, seps);  // the weekday
    Token day = NextToken(p, end, seps);
    Token month = NextToken(p, end, seps);
    Token year = NextToken(p, end, seps);
    Token hour = NextToken(p, end, seps);
    Token minute = NextToken(p, end, seps);
    Token second = NextToken(p, end, seps);
    Token zone = NextToken(p, end, seps);
    t.tm_mday = TokenInt(day);
    t.tm_mon = month.text ? MonthFromName(month.text) : -1;
    if (t.tm_mon < 0) return false;
    t.tm_year = year.text ? YearFromText(year.text) : -1;
    if (t.tm_year < 0) return false;
    t.tm_hour = TokenInt(hour);
    t.tm_min = TokenInt(minute);
    t.tm_sec = TokenInt(second);
    long zoneValue = 0;
    if (zone.text) {
        const char* z = zone.text;
        if (zone.length > 1 && (z[1] == '+' || z[1] == '-')) ++z;
        zoneValue = LogFieldToLong(z);
    }
    local = zoneValue != 0 || (!commaForm && TheEngine().Settings().ForceZeroOffsetToGMT == 1);
    return true;
}

// The usual Common date, "dd/Mon/yyyy:hh:mm:ss +hhmm" and nothing more,
// read at fixed places: the time ParseCommonDate, ValidateTimeFields and
// the conversion give it, without its tokens.
//
// Lines of one minute share all but the seconds: the minute of the last
// date read is kept (its fields, whether they are valid and its seconds
// since 1970), and a date that differs from it only in its seconds takes
// it and adds them.
struct UsualDateCache {
    bool valid = false;
    char text[26] = {};  // the date as read, seconds included
    struct tm fields {};  // seconds 0
    bool zoneIsZero = false;
    bool hourValid = false;     // ValidateTimeFields of fields at minute 0
    bool minuteValid = false;   // ValidateTimeFields of fields
    int64_t hourSeconds = 0;    // the hour read as UTC, when hourValid
    int64_t minuteSeconds = 0;  // the minute read as UTC, when valid
    // For a minute of zone +0000 read as GMT: what the local wall clock adds
    // to its times (a minute lies within one hour, whose daylight saving
    // time LogGMTToLocalWallClock decides), and the zone facts it was read
    // under.
    bool shiftKnown = false;
    uint32_t shift = 0;
    uint32_t zoneGeneration = 0;
};
// The engine's cache.
UsualDateCache& EngineUsualDate() { return TheEngine().State<UsualDateCache>(); }

inline bool DigitAt(const char* text, int i) { return static_cast<unsigned>(text[i] - '0') < 10u; }
inline int TwoDigitsAt(const char* text, int i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); }

// Takes the minute of a usual date into the cache from its minute digits
// (read for a date of the hour and zone the cache holds).
void TakeUsualMinute(const char* text, UsualDateCache& cache) {
    const int minute = TwoDigitsAt(text, 15);
    std::memcpy(cache.text, text, sizeof cache.text);
    cache.fields.tm_min = minute;
    // The minute is the one field of the hour that ValidateTimeFields has
    // still to pass.
    cache.minuteValid = cache.hourValid && minute <= 59;
    cache.shiftKnown = false;
    if (cache.minuteValid) cache.minuteSeconds = cache.hourSeconds + minute * 60;
}

// Reads the minute of a usual date (text of 26 characters) into the cache;
// false, the cache unchanged, for any other shape. A date of the hour and
// zone the cache holds already (most new minutes) reads its minute alone.
bool ReadUsualMinute(const char* text, UsualDateCache& cache) {
    auto digit = [text](int i) { return DigitAt(text, i); };
    if (cache.valid && std::memcmp(text, cache.text, 15) == 0 && digit(15) && digit(16) && text[17] == ':' &&
        digit(18) && digit(19) && std::memcmp(text + 20, cache.text + 20, 6) == 0) {
        TakeUsualMinute(text, cache);
        return true;
    }
    if (!(digit(0) && digit(1) && text[2] == '/' && text[6] == '/' && digit(7) && digit(8) && digit(9) &&
          digit(10) && text[11] == ':' && digit(12) && digit(13) && text[14] == ':' && digit(15) && digit(16) &&
          text[17] == ':' && digit(18) && digit(19) && text[20] == ' ' && (text[21] == '+' || text[21] == '-') &&
          digit(22) && digit(23) && digit(24) && digit(25)))
        return false;
    struct tm t {};
    // A month of three letters, so that no separator hides in it.
    t.tm_mon = MonthFromName(text + 3);
    if (t.tm_mon < 0) return false;
    const int year = TwoDigitsAt(text, 7) * 100 + TwoDigitsAt(text, 9);
    if (year >= 100 && year < 1900) return false;
    t.tm_year = year < 70 ? year + 100 : year < 100 ? year : year - 1900;
    t.tm_mday = TwoDigitsAt(text, 0);
    t.tm_hour = TwoDigitsAt(text, 12);
    cache.valid = true;
    cache.fields = t;
    cache.zoneIsZero = text[22] == '0' && text[23] == '0' && text[24] == '0' && text[25] == '0';
    cache.hourValid = ValidateTimeFields(&t) != 0;
    if (cache.hourValid) {
        int64_t days = DaysFromCivil(1900 + t.tm_year, static_cast<unsigned>(t.tm_mon + 1), 1) + (t.tm_mday - 1);
        cache.hourSeconds = days * 86400 + t.tm_hour * 3600;
    }
    TakeUsualMinute(text, cache);
    return true;
}

// Whether the 26 bytes of text equal the cached date's but for the two
// digits of its seconds (text[18] and text[19]): as two overlapping loads of
// sixteen bytes where the processor has the registers.
inline bool SameMinuteAsCached(const char* text, const UsualDateCache& cache) {
    static_assert(sizeof cache.text == 26);
#if defined(__SSE2__)
    const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto equal = [&load](const char* a, const char* b) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(a), load(b))));
    };
    // The second load covers bytes 10 to 25, the seconds at its bits 8 and 9.
    return equal(text, cache.text) == 0xFFFFu && (equal(text + 10, cache.text + 10) | 0x0300u) == 0xFFFFu;
#else
    return std::memcmp(text, cache.text, 18) == 0 && std::memcmp(text + 20, cache.text + 20, 6) == 0;
#endif
}

// The GMT time of a usual Common date (its 26 bytes hold no NUL), its
// minute read into the cache unless it is there already: 1 with *gmt and
// *second set, 0 for a usual date that is no valid time, -1 for any other
// text. Inline in both readers below.
[[gnu::always_inline]] inline int ReadUsualGMT(const char* text, UsualDateCache& cache, uint32_t* gmt, int* second) {
    if (!(cache.valid && SameMinuteAsCached(text, cache) && DigitAt(text, 18) && DigitAt(text, 19)) &&
        !ReadUsualMinute(text, cache))
        return -1;
    *second = TwoDigitsAt(text, 18);
    if (!cache.minuteValid || *second > 59) return 0;
    *gmt = ToTimeValue(cache.minuteSeconds + *second);
    return *gmt == kInvalidTime ? 0 : 1;
}

// Whether the GMT time of the cache's minute is the log's wall clock
// already: a zone of its own, or +0000 when the setting asks.
inline bool UsualTimeIsWallClock(const UsualDateCache& cache) {
    return !cache.zoneIsZero || TheEngine().Settings().ForceZeroOffsetToGMT == 1;
}

// The time of a usual Common date of the given length: 1 with *time set, 0
// for a usual date that is no valid time, -1 for any other text
// (ParseCommonDate reads it). A date of zone +0000 taken as GMT takes the
// local wall clock's shift of its minute when the minute's first date found
// it, as long as the zone facts stay the same.
[[gnu::always_inline]] inline int ReadUsualTime(const char* text, size_t length, uint32_t* time) {
    if (length != sizeof UsualDateCache::text) return -1;
    UsualDateCache& cache = EngineUsualDate();
    uint32_t gmt = 0;
    int second = 0;
    if (const int read = ReadUsualGMT(text, cache, &gmt, &second); read <= 0) return read;
    if (UsualTimeIsWallClock(cache)) {
        *time = gmt;
        return 1;
    }
    const uint32_t generation = LogTimeZoneGeneration();
    if (cache.shiftKnown && cache.zoneGeneration == generation) {
        *time = gmt + cache.shift;
        return 1;
    }
    struct tm t = cache.fields;
    t.tm_sec = second;
    *time = LogGMTToLocalWallClock(gmt, t);
    cache.shift = *time - gmt;
    cache.zoneGeneration = generation;
    cache.shiftKnown = true;
    return 1;
}

int ReadUsualCommonTime(const char* text, uint32_t* time) {
    return ReadUsualTime(text, std::strlen(text), time);
}

// ReadUsualCommonTime for a date text whose length the caller knows (it
// holds no NUL before it).
int ReadUsualCommonTimeOf(const char* text, size_t length, uint32_t* time) {
    return ReadUsualTime(text, length, time);
}

bool ParseEMWACDate(const char* text, struct tm& t) {
    const char* end = text + std::strlen(text);
    const char* p = text;
    const char* seps = ": ";
    Token month = NextToken(p, end, seps);
    Token day = NextToken(p, end, seps);
    Token hour = NextToken(p, end, seps);
    Token minute = NextToken(p, end, seps);
    Token second = NextToken(p, end, seps);
    Token year = NextToken(p, end, seps);
    t.tm_mon = month.text ? MonthFromName(month.text) : -1;
    if (t.tm_mon < 0) return false;
    t.tm_mday = TokenInt(day);
    t.tm_hour = TokenInt(hour);
    t.tm_min = TokenInt(minute);
    t.tm_sec = TokenInt(second);
    t.tm_year = year.text ? YearFromText(year.text) : -1;
    return t.tm_year >= 0;
}

int TwoDigits(const char* p) {
    if (!IsDigit(p[0]) || !IsDigit(p[1])) return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

bool ParseZeusDate(const char* text, struct tm& t) {
    if (std::strlen(text) < 13) return false;
    char yearText[3] = {text[0], text[1], '\0'};
    if (TwoDigits(text) < 0) return false;
    t.tm_year = YearFromText(yearText);
    int month = TwoDigits(text + 2);
    if (month < 1 || month > 12 || t.tm_year < 0) return false;
    t.tm_mon = month - 1;
    t.tm_mday = TwoDigits(text + 4);
    t.tm_hour = TwoDigits(text + 7);
    t.tm_min = TwoDigits(text + 9);
    t.tm_sec = TwoDigits(text + 11);
    return true;
}

// ---- Success codes -----------------------------------------------------------

constexpr int kMaxSuccessCodes = 19;
constexpr size_t kSuccessCodesText = 99;

struct SuccessCodes {
    bool loaded = false;
    int count = 0;
    char text[kSuccessCodesText] = {};
    const char* codes[kMaxSuccessCodes] = {};
};
// The codes of the latest run; one set per engine.
SuccessCodes& Success() { return TheEngine().State<SuccessCodes>(); }

void LoadSuccessCodes(const char* text) {
    SuccessCodes& success = Success();
    success = SuccessCodes{};
    success.loaded = true;
    CopyCut(success.text, sizeof success.text, text ? text : "");
    char* p = success.text;
    while (*p && success.count < kMaxSuccessCodes) {
        while (*p == ' ') ++p;
        if (!*p) break;
        success.codes[success.count++] = p;
        while (*p && *p != ' ') ++p;
        if (*p) *p++ = '\0';
    }
}

// A status or byte count: a field of one to nine digits and nothing else
// (nearly every one) is read at once; any other goes to LogFieldToLong,
// which gives the same value for those.
// [Cookie] Enable and Validate as the streaming-media engine reads them:
// the run's settings, else the module INI's (read once).
struct StreamCookieFlags {
    bool loaded = false;
    int enable = 1;
    int validate = 1;
};

StreamCookieFlags CurrentStreamCookieFlags() {
    // Both kept in one state of the engine: asked for every line.
    RunCookies& cookies = TheEngine().State<RunCookies>();
    if (const CookieSettings* run = cookies.settings.get()) return {true, run->Enable, run->Validate};
    if (!cookies.iniFlagsRead) [[unlikely]] {
        CookieSettings settings{};
        ReadCookieSettings(&settings);
        cookies.iniEnable = settings.Enable;
        cookies.iniValidate = settings.Validate;
        cookies.iniFlagsRead = true;
    }
    return {true, cookies.iniEnable, cookies.iniValidate};
}

// Reads a visitor id of the product's plug-in, six runs of decimal digits
// separated by '.', '.', '.', '-', '.', from the start of text: true when
// text opens with one. *end is the byte after what was read (after the id's
// last digit when true, else the first byte that does not fit the form);
// before it lie only digits, '.' and '-'.
inline __attribute__((always_inline)) bool PassDigits(char*& p) {
    if (!IsDigit(*p)) return false;
    do ++p;
    while (IsDigit(*p));
    return true;
}
inline __attribute__((always_inline)) bool ScanStreamVisitorId(char* text, char** end) {
    char* p = text;
    const bool id = PassDigits(p) && *p == '.' && PassDigits(++p) && *p == '.' && PassDigits(++p) && *p == '.' &&
                    PassDigits(++p) && *p == '-' && PassDigits(++p) && *p == '.' && PassDigits(++p);
    *end = p;
    return id;
}

// The streaming-media engine's cookie: "-" or cookies switched off become
// empty; with validation only a visitor id of the plug-in's form is kept,
// taken from the first "name=value" part (of a ';'-separated list) whose
// value has that form, or from a cookie that is such an id itself; else the
// record has no cookie (null). Every part looked at has its ';' made a NUL.
[[maybe_unused]] void ReduceStreamCookie(ZanRecord* record) {
    char* cookie = record->lpszCookie;
    if (!cookie || !cookie[0]) return;
    if (cookie[0] == '-' && cookie[1] == '\0') {
        cookie[0] = '\0';
        return;
    }
    const StreamCookieFlags flags = CurrentStreamCookieFlags();
    if (!flags.enable) {
        cookie[0] = '\0';
        return;
    }
    if (!flags.validate) return;
    // Mostly the cookie is an id itself, read in one pass.
    char* end = nullptr;
    const bool id = ScanStreamVisitorId(cookie, &end);
    if (id && *end == '\0') return;
    // What was read holds no '=': a cookie without one is no id.
    if (!std::strchr(end, '=')) {
        record->lpszCookie = nullptr;
        return;
    }
    for (char* part = cookie;;) {
        char* p = part;
        while (*p && *p != '=' && *p != ';') ++p;
        if (*p == '=') {
            char* value = p + 1;
            const bool valueId = ScanStreamVisitorId(value, &p);
            if (valueId && (*p == ';' || *p == '\0')) {
                *p = '\0';
                record->lpszCookie = value;
                return;
            }
            while (*p && *p != ';') ++p;
        }
        if (!*p) {
            record->lpszCookie = nullptr;
            return;
        }
        *p = '\0';
        part = p + 1;
    }
}

inline __attribute__((always_inline)) long FieldNumber(const char* field) {
    unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(field[0])) - '0';
    if (digit < 10) {
        long value = static_cast<long>(digit);
        int i = 1;
        for (; i < 9; ++i) {
            digit = static_cast<unsigned>(static_cast<unsigned char>(field[i])) - '0';
            if (digit >= 10) break;
            value = value * 10 + static_cast<long>(digit);
        }
        if (field[i] == '\0') return value;
    }
    return LogFieldToLong(field);
}

// FieldNumber where it is the rare way (behind the eight-byte reading): a
// call, so that its unrolled digits stay out of the caller.
[[gnu::noinline]] long FieldNumberOutOfLine(const char* field) { return FieldNumber(field); }

// FieldNumber for a field with at least eight readable bytes: a field that
// opens with one to seven digits and then a byte that is none (its NUL or
// any other, where FieldNumber too reads the digits only) is read from its
// eight bytes at once, the bytes behind the digits dropped; any other goes
// to FieldNumber.
inline __attribute__((always_inline)) long FieldNumberIn8(const char* field) {
    uint64_t word;
    std::memcpy(&word, field, sizeof word);
    // A byte is a digit when its high half is 3 and it stays so plus 6; a
    // carry out of a byte that is no digit only changes the bytes behind
    // it, which are not looked at.
    const uint64_t high = 0xF0F0F0F0F0F0F0F0ull, threes = 0x3030303030303030ull;
    const uint64_t off = ((word & high) ^ threes) | (((word + 0x0606060606060606ull) & high) ^ threes);
    const uint64_t offBytes = ((((off & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | off) & 0x8080808080808080ull);
    if (offBytes) {
        const unsigned n = static_cast<unsigned>(__builtin_ctzll(offBytes)) >> 3;
        if (n > 0) {
            // The digits moved to the top: the first stands in the lowest
            // byte that is not zero; pairs, then fours, then all eight
            // become their values.
            word <<= 8 * (8 - n);
            word = (word & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
            word = (word & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
            return static_cast<long>((word & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
        }
    }
    return FieldNumberOutOfLine(field);
}

std::string_view DefaultText(const std::string& loaded, uint16_t id) {
    return loaded.empty() ? std::string_view(LoadResourceString(id)) : std::string_view(loaded);
}

// Copies n bytes; the short texts of a record's host fields are moved in
// two overlapping words (no byte beyond the n is read or written).
inline void CopyShort(char* out, const char* in, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + n - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + n - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
    } else {
        std::memcpy(out, in, n);
    }
}

}  // namespace

long LogFieldToLong(const char* field) {
    if (!field) return 0;
    const char* p = field;
    const char* end = field + 19;
    while (p < end && *p && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Beyond the range of long the value stops at its limit, as strtol's
    // does (19 digits fit an unsigned long).
    unsigned long value = 0;
    while (p < end && IsDigit(*p)) value = value * 10 + static_cast<unsigned long>(*p++ - '0');
    constexpr unsigned long kMax = static_cast<unsigned long>(LONG_MAX);
    if (negative) return value > kMax ? LONG_MIN : -static_cast<long>(value);
    return value > kMax ? LONG_MAX : static_cast<long>(value);
}

void SetSuccessReturnCodes(const char* codes) {
    if (!codes) {
        Success() = SuccessCodes{};
        return;
    }
    LoadSuccessCodes(codes);
}

namespace {
std::atomic<uint32_t> gZoneGeneration{0};
}  // namespace

void ResetLogTimeZone() {
    Zone().valid = false;
    gZoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

uint32_t LogTimeZoneGeneration() { return gZoneGeneration.load(std::memory_order_relaxed); }

int ParseSlashDate(const char* text, int order, struct tm* fields) {
    if (!text || !fields) return 0;
    size_t length = std::strlen(text);
    if (length > 49) length = 49;
    const char* end = text + length;
    const char* dateSeps = IsExplicitOrder(order) ? ", /.-" : ", /";
    const char* timeSeps = IsExplicitOrder(order) ? ", /.-:" : ", /:";
    const char* p = text;
    int values[6] = {0, 0, 0, 0, 0, 0};
    Token tokens[6];
    for (int i = 0; i < 6; ++i) {
        tokens[i] = NextToken(p, end, i >= 3 ? timeSeps : dateSeps);
        values[i] = TokenInt(tokens[i]);
    }
    int month, day;
    Token yearToken;
    int kind = order == 8 || order == 34 ? 0 : order == 9 || order == 35 ? 1 : order == 10 || order == 36 ? 2 : order;
    if (kind == 1) {
        day = values[0], month = values[1], yearToken = tokens[2];
    } else if (kind == 2) {
        yearToken = tokens[0], month = values[1], day = values[2];
    } else {
        month = values[0], day = values[1], yearToken = tokens[2];
    }
    // A year token runs into the next separator; read it from a copy.
    char yearText[20] = {};
    if (yearToken.text) std::memcpy(yearText, yearToken.text, yearToken.length < 19 ? yearToken.length : 19);
    *fields = {};
    fields->tm_mon = month - 1;
    fields->tm_mday = day;
    fields->tm_year = yearToken.text ? YearFromText(yearText) : -1;
    fields->tm_hour = values[3];
    fields->tm_min = values[4];
    fields->tm_sec = values[5];
    return ValidateTimeFields(fields);
}

int ParseLogDate(uint32_t format, ZanRecord* record) {
    if (!record || !record->lpszDate) return 0;
    const char* text = record->lpszDate;
    // A common line with the media tail carries a common date.
    if (Flavor::kStream && format == LOGFMT_COMMON_MEDIA) format = LOGFMT_COMMON;
    if (format == LOGFMT_COMMON) {
        uint32_t time = 0;
        int usual = ReadUsualCommonTime(text, &time);
        if (usual == 0) return 0;
        if (usual > 0) {
            record->tTime = time;
            return 1;
        }
    }
    struct tm t {};
    bool local = true;
    switch (format) {
        case LOGFMT_COMMON:
            if (!ParseCommonDate(text, t, local)) return 0;
            break;
        case LOGFMT_IIS:
        case LOGFMT_WINFORMAT:
            if (!ParseSlashDate(text, CurrentDateOrder(), &t)) return 0;
            local = format == LOGFMT_IIS;
            if (format == LOGFMT_WINFORMAT) {
                int32_t code = LogDateOrder();
                if (code >= 8 && code <= 10) SetLogDateOrder(code + 26);
            }
            break;
        case LOGFMT_EMWAC:
            if (!ParseEMWACDate(text, t)) return 0;
            local = true;
            break;
        case LOGFMT_ZEUS:
            if (!ParseZeusDate(text, t)) return 0;
            local = false;
            break;
        default:
            return 0;
    }
    if (!ValidateTimeFields(&t)) return 0;
    uint32_t gmt = FieldsToGMT(t);
    if (gmt == kInvalidTime) return 0;
    record->tTime = local ? gmt : LogGMTToLocalWallClock(gmt, t);
    return 1;
}

[[gnu::noinline]] int SetLogMethodCode(ZanRecord* record, const char* method) {
    if (!record) return 0;
    if (!method) method = "";
    // A media server's W3C line is a GET whatever it logged.
    if (Flavor::kStream && record->wLogFormat == LOGFMT_W3C_MEDIA) {
        record->wMethod = REC_METHOD_GET;
        return 1;
    }
    // Letters only differ from their other case in bit 5.
    if ((method[0] | 0x20) == 'g' && (method[1] | 0x20) == 'e' && (method[2] | 0x20) == 't') {
        record->wMethod = REC_METHOD_GET;
    } else if (StartsWithNoCase(method, "PUT")) {
        record->wMethod = REC_METHOD_PUT;
    } else if (StartsWithNoCase(method, "POST")) {
        record->wMethod = REC_METHOD_POST;
    } else if (StartsWithNoCase(method, "HEAD")) {
        record->wMethod = REC_METHOD_HEAD;
    } else {
        record->wMethod = REC_METHOD_OTHER;
        // Any other HTTP method (OPTIONS, DELETE, PROPFIND, ...) is a real
        // request; only a method that is no method name breaks the line.
        size_t n = 0;
        for (; method[n]; ++n) {
            char c = method[n];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')) return 0;
        }
        return n <= 32 ? 1 : 0;
    }
    return 1;
}

int NormalizeLogMethod(ZanRecord* record) {
    if (!record || !record->lpszMethod) return 0;
    char* method = record->lpszMethod;
    // The usual methods as logged need neither the upper-casing nor the
    // searches below, whose answer for them is 2.
    auto is = [method](const char* usual) {
        size_t i = 0;
        while (usual[i] && method[i] == usual[i]) ++i;
        return !usual[i] && !method[i];
    };
    if (is("GET") || is("POST") || is("HEAD")) return 2;
    for (char* p = method; *p; ++p) *p = AsciiUpper(*p);
    if (std::strstr(method, "SENT")) {
        std::memcpy(method, "GET", 4);
        return 1;
    }
    if (std::strstr(method, "CREATED")) {
        std::memcpy(method, "PUT", 4);
        return 1;
    }
    if (StartsWithNoCase(method, "GET") || StartsWithNoCase(method, "POST") || StartsWithNoCase(method, "HEAD"))
        return 2;
    return 0;
}

namespace {

// The engine's three default labels as every record gets them: each cut to
// its field, with the length to copy (the NUL included). Made again
// whenever the engine's labels change; while one of them is empty (the host
// text stands in for it) the copy is not kept.
struct HostDefaultLabels {
    static constexpr int kFields = 3;  // domain, organisation type, country
    static constexpr size_t kRoom[kFields] = {REC_DOMAIN_SIZE, REC_ORGTYPE_SIZE, REC_COUNTRY_SIZE};
    // The engine's DefaultLabelsVersion the copy shows, plus one; 0 while
    // there is none.
    uint64_t shown = 0;
    // Every label with its NUL is 8 to 16 bytes (the usual ones are): each
    // is written as its first and its last eight bytes.
    bool inTwoWords = false;
    uint64_t head[kFields] = {}, tail[kFields] = {};
    uint8_t size[kFields] = {};
    char text[kFields][REC_DOMAIN_SIZE] = {};
};
static_assert(REC_ORGTYPE_SIZE <= REC_DOMAIN_SIZE && REC_COUNTRY_SIZE <= REC_DOMAIN_SIZE,
              "every label fits the domain's room");

[[gnu::noinline]] void MakeHostDefaultLabels(Engine& engine, HostDefaultLabels& labels) {
    const std::string_view texts[HostDefaultLabels::kFields] = {
        DefaultText(engine.DefaultDomain(), kHostTextDefaultDomain),
        DefaultText(engine.DefaultOrgType(), kHostTextDefaultOrgType),
        DefaultText(engine.DefaultCountry(), kHostTextDefaultCountry)};
    labels.inTwoWords = true;
    for (int i = 0; i < HostDefaultLabels::kFields; ++i) {
        const size_t room = HostDefaultLabels::kRoom[i];
        const size_t n = texts[i].size() < room ? texts[i].size() : room - 1;
        char* text = labels.text[i];
        std::memcpy(text, texts[i].data(), n);
        text[n] = '\0';
        labels.size[i] = static_cast<uint8_t>(n + 1);
        if (n + 1 >= 8 && n + 1 <= 16) {
            std::memcpy(&labels.head[i], text, 8);
            std::memcpy(&labels.tail[i], text + n + 1 - 8, 8);
        } else {
            labels.inTwoWords = false;
        }
    }
    const bool kept =
        !engine.DefaultDomain().empty() && !engine.DefaultOrgType().empty() && !engine.DefaultCountry().empty();
    labels.shown = kept ? uint64_t{engine.DefaultLabelsVersion()} + 1 : 0;
}

// szHost of a host of 60 characters or more: its dotted suffix of at most
// 55 characters (cut to 59), the whole host cut when it has none, the
// default country when it holds no dot.
[[gnu::cold, gnu::noinline]] void KeepLongHost(Engine& engine, ZanRecord* record, const char* host, size_t length) {
    const char* remembered = nullptr;
    for (const char* p = host + length; p-- > host;) {
        if (*p != '.') continue;
        size_t suffix = static_cast<size_t>(host + length - p);
        if (suffix <= 55) {
            remembered = p;
        } else {
            CopyCut(record->szHost, 60, remembered ? remembered : host);
            return;
        }
    }
    CopyCut(record->szHost, REC_HOST_SIZE, DefaultText(engine.DefaultCountry(), kHostTextDefaultCountry));
}

// SetHostDefaults for a host of the given length.
inline __attribute__((always_inline)) void SetHostDefaultsOf(ZanRecord* record, const char* host, size_t length) {
    Engine& engine = TheEngine();
    if (length < 60) [[likely]] {
        CopyShort(record->szHost, host, length + 1);
    } else {
        KeepLongHost(engine, record, host, length);
    }
    HostDefaultLabels& labels = engine.State<HostDefaultLabels>();
    if (labels.shown != uint64_t{engine.DefaultLabelsVersion()} + 1) [[unlikely]]
        MakeHostDefaultLabels(engine, labels);
    // Only the label and its NUL are written: what follows in a field is
    // left as it was.
    auto put = [&labels](char* field, int i) {
        if (labels.inTwoWords) [[likely]] {
            std::memcpy(field, &labels.head[i], 8);
            std::memcpy(field + labels.size[i] - 8, &labels.tail[i], 8);
        } else {
            CopyShort(field, labels.text[i], labels.size[i]);
        }
    };
    put(record->szDomain, 0);
    put(record->szOrgType, 1);
    put(record->szCountry, 2);
}

}  // namespace

void SetHostDefaults(ZanRecord* record) {
    if (!record) return;
    const char* host = record->lpszClientHost ? record->lpszClientHost : "";
    SetHostDefaultsOf(record, host, std::strlen(host));
}

void RewriteDynamicPageURL(ZanRecord* record) {
    if (!record || TheEngine().Settings().DisableColdFusion == 1) return;
    char* url = record->lpszURL;
    if (!url || !*url) return;
    static constexpr char kTemplate[] = "dbml.exe?template=";
    constexpr size_t kTemplateLength = sizeof kTemplate - 1;
    // The marker holds a '?': a URL without one among its first 259
    // characters cannot match (most do not).
    const char* query = std::strchr(url, '?');
    if (!query || query - url >= 259) return;
    size_t length = ::strnlen(url, 259);
    // Only '?' lowers to '?': the marker can begin only eight bytes before
    // a '?' of the URL, so those places alone are tried, in order.
    constexpr size_t kQueryInTemplate = 8;
    static_assert(kTemplate[kQueryInTemplate] == '?');
    size_t found = length;
    for (const char* q = query; q; q = static_cast<const char*>(std::memchr(q + 1, '?', url + length - (q + 1)))) {
        const auto at = static_cast<size_t>(q - url);
        if (at < kQueryInTemplate) continue;
        const size_t i = at - kQueryInTemplate;
        if (i + kTemplateLength > length) break;
        size_t k = 0;
        while (k < kTemplateLength && AsciiLower(url[i + k]) == kTemplate[k]) ++k;
        if (k == kTemplateLength) {
            found = i;
            break;
        }
    }
    if (found == length) return;
    size_t pageStart = found + kTemplateLength;
    bool hasPage = false;
    for (size_t i = pageStart; i + 4 <= length; ++i)
        if (url[i] == '.' && AsciiLower(url[i + 1]) == 'd' && AsciiLower(url[i + 2]) == 'b' &&
            AsciiLower(url[i + 3]) == 'm') {
            hasPage = true;
            break;
        }
    if (!hasPage) return;
    std::memmove(url, url + pageStart, std::strlen(url + pageStart) + 1);
    if (char* amp = std::strchr(url, '&')) *amp = '?';
}

// The success codes of [defaults] SuccessReturnCodes of the module INI: read
// once, by the first record finished, out of the finishing's way.
namespace {
[[maybe_unused, gnu::cold, gnu::noinline]] void LoadSuccessCodesFromIni() {
    char codes[kSuccessCodesText] = {};
    std::string ini = TheEngine().Utilities().ModuleIni();
    GetPrivateProfileString("defaults", "SuccessReturnCodes", "", codes, sizeof codes, ini.c_str());
    LoadSuccessCodes(codes);
}
}  // namespace

// FinishLogRecord; kInLine: a status and bytes sent that are set lie in
// the line buffer, eight bytes readable from each, and statusLength, when
// not 0, is the status text's length.
template <bool kInLine>
inline __attribute__((always_inline)) void FinishLogRecordOf(ZanRecord* record, size_t statusLength = 0) {
    // The streaming-media engine knows no success codes of its own: the
    // status is the logged one, and the codes are not looked up.
    const SuccessCodes* success = nullptr;
    if constexpr (!Flavor::kStream) {
        success = &Success();
        if (!success->loaded) [[unlikely]]
            LoadSuccessCodesFromIni();
    }
    if (record->lpszReferrer && record->lpszReferrer[0] == '-' && record->lpszReferrer[1] == '\0')
        record->lpszReferrer[0] = '\0';
    if constexpr (Flavor::kStream) {
        ReduceStreamCookie(record);
    } else if (record->lpszCookie && record->lpszCookie[0]) {
        record->dwFlags |= REC_HASCOOKIE;
        ExtractVisitorCookie(record);
    }
    const char* status = record->lpszStatus ? record->lpszStatus : "";
    // Mostly three digits, which need no look for the text's end.
    if (kInLine && statusLength == 3 && DigitAt(status, 0) && DigitAt(status, 1) && DigitAt(status, 2))
        record->dwStatus = static_cast<uint32_t>((status[0] - '0') * 100 + TwoDigitsAt(status, 1));
    else
        record->dwStatus = static_cast<uint32_t>(
            kInLine ? (record->lpszStatus ? FieldNumberIn8(status) : FieldNumberOutOfLine(status)) : FieldNumber(status));
    if constexpr (!Flavor::kStream) {
        for (int i = 0; i < success->count; ++i)
            if (std::strcmp(status, success->codes[i]) == 0) {
                record->dwStatus = 200;
                break;
            }
    }
    if (record->dwStatus >= 200 && record->dwStatus <= 399)
        record->bSuccess = 1;
    else if (record->dwStatus < 100)
        record->bSuccess = record->lpszProtocol && qv::text::StartsWithNoCase(record->lpszProtocol, "FTP") ? 1 : 0;
    else
        record->bSuccess = 0;
    // Of the line's texts only the bytes sent are in the line buffer.
    const bool put = record->wMethod == REC_METHOD_PUT;
    const char* bytes = put ? record->lpszBytesReceived : record->lpszBytesSent;
    record->dwBytes = !bytes || bytes[0] == '-'
                          ? 0
                          : static_cast<uint32_t>(kInLine ? (put ? FieldNumberOutOfLine(bytes) : FieldNumberIn8(bytes))
                                                          : FieldNumber(bytes));
    record->dwRecordSize = ZAN_RECORD_SIZE_VALUE;
    record->tTimeCopy = record->tTime;
    record->wReserved = 0;
}

void FinishLogRecord(ZanRecord* record) {
    if (!record) return;
    FinishLogRecordOf<false>(record);
}

[[gnu::noinline]] int FinishCommonRecord(uint32_t format, ZanRecord* record) {
    if (!record) return 0;
    RewriteDynamicPageURL(record);
    if (!ParseLogDate(format, record)) return 0;
    if (!SetLogMethodCode(record, record->lpszMethod)) return 0;
    SetHostDefaults(record);
    FinishLogRecord(record);
    return 1;
}

int FinishCommonRecord(uint32_t format, ZanRecord* record, size_t hostLength, size_t dateLength, bool queryless,
                       bool get, size_t statusLength) {
    if (!record || !record->lpszClientHost || !record->lpszDate) return FinishCommonRecord(format, record);
    // A URL without '?' names no dynamic page.
    if (!queryless) RewriteDynamicPageURL(record);
    // A Common date of the usual shape is read without measuring it; any
    // other the general way.
    if (format == LOGFMT_COMMON || (Flavor::kStream && format == LOGFMT_COMMON_MEDIA)) {
        uint32_t time = 0;
        const int usual = ReadUsualCommonTimeOf(record->lpszDate, dateLength, &time);
        if (usual == 0) return 0;
        if (usual > 0) {
            record->tTime = time;
        } else if (!ParseLogDate(format, record)) {
            return 0;
        }
    } else if (!ParseLogDate(format, record)) {
        return 0;
    }
    if (get) {
        record->wMethod = REC_METHOD_GET;
    } else if (!SetLogMethodCode(record, record->lpszMethod)) {
        return 0;
    }
    SetHostDefaultsOf(record, record->lpszClientHost, hostLength);
    FinishLogRecordOf<true>(record, statusLength);
    return 1;
}

size_t ZanRecord_FillDefaults(ZanRecord* record, char* block, const char* url, const char* referrer,
                              const char* agent) {
    if (!record || !block) return 0;
    char* p = block;
    auto put = [&p](const char* text) {
        char* start = p;
        size_t n = std::strlen(text);
        std::memmove(p, text, n);
        p[n] = '\0';
        p += n + 1;
        return start;
    };
    // The caller's texts may live in the block's old buffer, never in the
    // block itself, so they can be written in order.
    record->lpszClientHost = put("localhost");
    record->lpszSite = put("");
    record->lpszUser = put("");
    record->lpszDate = put("01/Jan/1997:00:00:00 +0000");
    record->lpszMethod = put("GET");
    record->lpszURL = put(url ? url : "/");
    record->lpszProtocol = put("HTTP/1.0");
    record->lpszStatus = put("200");
    record->lpszBytesSent = put("0");
    record->lpszReferrer = put(referrer ? referrer : "-");
    record->lpszAgent = put(agent ? agent : "");
    record->lpszBytesReceived = put("0");
    record->lpszServerName = put("");
    record->lpszCookie = put("");
    size_t used = static_cast<size_t>(p - block);
    record->dwRecordSize = static_cast<uint32_t>(used);
    std::memcpy(record->szHost, "localhost", 10);
    record->szSite[0] = '\0';
    Engine& engine = TheEngine();
    CopyCut(record->szDomain, REC_DOMAIN_SIZE, DefaultText(engine.DefaultDomain(), kHostTextDefaultDomain));
    CopyCut(record->szOrgType, REC_ORGTYPE_SIZE, DefaultText(engine.DefaultOrgType(), kHostTextDefaultOrgType));
    CopyCut(record->szCountry, REC_COUNTRY_SIZE, DefaultText(engine.DefaultCountry(), kHostTextDefaultCountry));
    record->wMethod = REC_METHOD_GET;
    record->dwStatus = 200;
    record->bSuccess = 1;
    record->fIncremental = 0;
    return used;
}

ZAN_NAMESPACE_END
