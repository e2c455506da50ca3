#include "foundation/TimeFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/CalendarFields.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "tests/support/TempDir.h"

namespace zan {
namespace {
namespace time_functions_test {

// Sets TZ for the life of the object and puts the old value back.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (hadOld_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// Zones given as rules, so they need no zone database: UTC, five hours west
// with daylight saving, half an hour east, fourteen hours east, and
// three and a half hours west with daylight saving.
const char* const kZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "<+14>-14",
                              "NST3:30NDT,M3.2.0,M11.1.0"};

// Fields as the record holds them: years since 1900, months 0-11.
struct tm Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return qv::CalendarFields(year + 1900, month + 1, day, hour, minute, second);
}

TEST(Y2K, MktimeExGivesTheSameUtcTimeInEveryZone) {
    for (const char* zone : kZones) {
        ScopedZone scoped(zone);
        uint32_t out = 0;
        Y2K_mktimeEx(0, 0, 0, 0, 1, 100, &out);
        EXPECT_EQ(946684800u, out) << zone;
        // Summer, when the zones with rules are in daylight saving.
        Y2K_mktimeEx(12, 0, 0, 5, 15, 37, &out);
        EXPECT_EQ(2128680000u, out) << zone;
    }
}

TEST(Y2K, MkGMTIsExactWhereTheZoneOnceHadAnotherOffset) {
    // Moscow kept +4 all year in 2011-2014 and +3 since: correcting a local
    // conversion by today's offset would be an hour out.
    if (!qvtest::FileExists("/usr/share/zoneinfo/Europe/Moscow")) GTEST_SKIP() << "no zone database";
    ScopedZone scoped("Europe/Moscow");
    struct tm t = Fields(112, 6, 1);
    EXPECT_EQ(1341100800u, Y2K_mkGMT(&t));
}

TEST(Y2K, MkGMTIgnoresTheDaylightSavingFlag) {
    ScopedZone scoped("EST5EDT,M3.2.0,M11.1.0");
    struct tm t = Fields(100, 0, 1);
    t.tm_isdst = 1;
    EXPECT_EQ(946684800u, Y2K_mkGMT(&t));
    EXPECT_EQ(0, t.tm_isdst);
    EXPECT_EQ(6, t.tm_wday);  // the record is normalised: 2000-01-01 was a Saturday
}

TEST(Y2K, TwoDigitYearsAndDatesAfter2038) {
    ScopedZone scoped("UTC0");
    struct Case {
        int yearField;
        int month, day, hour, minute, second;
        uint32_t expected;
        int storedYear;  // the year field after the call
    } cases[] = {
        {37, 5, 15, 12, 0, 0, 2128680000u, 137},
        {38, 0, 19, 3, 14, 8, 2147483648u, 138},    // one second past the signed 32-bit range
        {40, 0, 1, 0, 0, 0, 2208988800u, 140},
        {69, 0, 1, 0, 0, 0, 3124224000u, 169},      // 2069: representable as an unsigned value
        {70, 0, 1, 0, 0, 0, 0u, 70},
        {99, 11, 31, 23, 59, 59, 946684799u, 99},
        {100, 0, 1, 0, 0, 0, 946684800u, 100},
        {136, 1, 29, 10, 20, 30, 2087893230u, 136},
        {205, 11, 31, 23, 59, 59, 4291747199u, 205},
        {206, 1, 7, 6, 28, 14, 4294967294u, 206},   // the last representable second
        {206, 1, 7, 6, 28, 15, Y2K_TIME_INVALID, 206},
        {207, 0, 1, 0, 0, 0, Y2K_TIME_INVALID, 207},
        {70, 0, 1, -1, 0, 0, Y2K_TIME_INVALID, 69},  // 1969-12-31 23:00
    };
    for (const Case& c : cases) {
        struct tm local = Fields(c.yearField, c.month, c.day, c.hour, c.minute, c.second);
        struct tm utc = local;
        EXPECT_EQ(c.expected, Y2K_mktime(&local)) << c.yearField;
        EXPECT_EQ(c.expected, Y2K_mkGMT(&utc)) << c.yearField;
        EXPECT_EQ(c.storedYear, utc.tm_year) << c.yearField;
    }
}

TEST(Y2K, MktimeReadsLocalFieldsAndFailureIsNeverShiftedByTheZone) {
    ScopedZone scoped("EST5EDT,M3.2.0,M11.1.0");
    struct tm winter = Fields(100, 0, 1);
    winter.tm_isdst = -1;
    EXPECT_EQ(946684800u + 5 * 3600, Y2K_mktime(&winter));
    struct tm summer = Fields(140, 6, 1);
    summer.tm_isdst = -1;
    EXPECT_EQ(2224713600u + 4 * 3600, Y2K_mktime(&summer));
    EXPECT_EQ(1, summer.tm_isdst);

    uint32_t out = 0;
    Y2K_mktimeEx(0, 0, 0, 0, 1, 300, &out);
    EXPECT_EQ(Y2K_TIME_INVALID, out);
    struct tm far = Fields(300, 0, 1);
    EXPECT_EQ(Y2K_TIME_INVALID, Y2K_mkGMT(&far));
    EXPECT_EQ(Y2K_TIME_INVALID, Y2K_mktime(nullptr));
    EXPECT_EQ(Y2K_TIME_INVALID, Y2K_mkGMT(nullptr));
    Y2K_mktimeEx(0, 0, 0, 0, 1, 100, nullptr);  // no out: nothing happens
}

TEST(RangeDayCount, WholeDaysAndAPartToTheEarlierOfEndAndNow) {
    struct Case {
        uint32_t start, end, now, days;
    } cases[] = {
        {1000, 1000, 5000, 0},      {1000, 1001, 5000, 1},          {0, 86400, 999999, 1},
        {0, 86401, 999999, 2},      {0, 999999, 86400 * 3, 3},      {5000, 9000, 4000, 0},
        {1000, 87400, 1u << 30, 1}, {1000, 87401, 1u << 30, 2},     {1000, 1u << 30, 1000 + 3 * 86400, 3},
        {5000, 1000, 1u << 30, 0},  {0, 0xFFFFFFFEu, 0xFFFFFFFEu, 49711},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " now " + std::to_string(c.now));
        EXPECT_EQ(RangeDayCount(c.start, c.end, c.now), c.days);
    }
}

TEST(FieldToInt, ReadsTheNumberAtTheStartOfAField) {
    struct Case {
        const char* field;
        long expected;
    } cases[] = {
        {"12:30:45", 12},
        {"  -7x", -7},
        {"+42/Dec", 42},
        {"abc", 0},
        {"", 0},
        {nullptr, 0},
        {"12345678901234567890", 1234567890123456789L},  // only 19 characters are read
        {"00000000000000000042", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, FieldToLong(c.field)) << (c.field ? c.field : "(null)");
        if (c.expected > -1000 && c.expected < 1000) {
            EXPECT_EQ(c.expected, FieldToInt(c.field));
        }
    }
}

TEST(Breakdown, LocalAndUtcBreakdownsOfValuesBeyond2038) {
    ScopedZone scoped("EST5EDT,M3.2.0,M11.1.0");
    uint32_t value = 3000000000u;  // 2065-01-24 05:20:00 UTC
    struct tm utcFields, localFields;
    struct tm* utc = GmTimeOf(&value, &utcFields);
    ASSERT_NE(nullptr, utc);
    EXPECT_EQ(165, utc->tm_year);
    EXPECT_EQ(0, utc->tm_mon);
    EXPECT_EQ(24, utc->tm_mday);
    EXPECT_EQ(5, utc->tm_hour);
    struct tm* local = LocalTimeOf(&value, &localFields);
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(0, local->tm_hour);
    EXPECT_EQ(0, local->tm_isdst);
    EXPECT_EQ(nullptr, GmTimeOf(nullptr, &utcFields));
}

DateTimeVocabulary English(int16_t order, char dateSeparator, char timeSeparator) {
    static const char* const shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const longDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                           "Saturday"};
    static const char* const shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const longMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    DateTimeVocabulary v;
    for (int i = 0; i < 7; ++i) v.shortWeekdays[i] = shortDays[i], v.longWeekdays[i] = longDays[i];
    for (int i = 0; i < 12; ++i) v.shortMonths[i] = shortMonths[i], v.longMonths[i] = longMonths[i];
    v.dateOrder = order;
    v.dateSeparator = dateSeparator;
    v.timeSeparator = timeSeparator;
    return v;
}

std::string Format(const char* format, const struct tm& t, const DateTimeVocabulary& v, size_t size = 100) {
    char out[100];
    size_t length = FormatDateTime(out, size, format, &t, &v);
    EXPECT_EQ(std::strlen(out), length);
    return out;
}

TEST(FormatDateTime, SequencesInEveryDateOrder) {
    uint32_t value = 952146367;  // 2000-03-04 05:06:07 UTC, a Saturday
    struct tm t;
    ASSERT_TRUE(GmTimeOf(&value, &t));
    EXPECT_EQ("04.03.2000 05:06:07", Format("%D %T", t, English(1, '.', ':')));
    EXPECT_EQ("03/04/2000 05:06:07", Format("%D %T", t, English(0, '/', ':')));
    EXPECT_EQ("2000-03-04 05.06.07", Format("%D %T", t, English(2, '-', '.')));
    EXPECT_EQ("[|]", Format("[%D|%T]", t, English(7, '/', ':')));  // unknown order: nothing
    EXPECT_EQ("Sat Saturday Mar March", Format("%a %A %b %B", t, English(0, '/', ':')));
    EXPECT_EQ("04 03 00 2000 05 06 07 064 am % ", Format("%d %m %y %Y %H %M %S %j %p %% %q", t, English(0, '/', ':')));
    EXPECT_EQ("100", Format("100%", t, English(0, '/', ':')));

    t.tm_hour = 12;
    EXPECT_EQ("pm", Format("%p", t, English(0, '/', ':')));
    t.tm_year = 205;
    EXPECT_EQ("105 2105", Format("%y %Y", t, English(0, '/', ':')));
    t.tm_year = 2000;  // a record holding the full year
    EXPECT_EQ("03/04/2000", Format("%D", t, English(0, '/', ':')));
    t.tm_wday = 9;  // out of range: no name
    EXPECT_EQ("<>", Format("<%a>", t, English(0, '/', ':')));
}

TEST(FormatDateTime, HonoursTheBufferSize) {
    uint32_t value = 952146367;
    struct tm t;
    ASSERT_TRUE(GmTimeOf(&value, &t));
    DateTimeVocabulary v = English(1, '.', ':');
    EXPECT_EQ("04.0", Format("%D %T", t, v, 5));
    EXPECT_EQ("", Format("%D %T", t, v, 1));
    EXPECT_EQ("04.03.2000 05:06:0", Format("%D %T", t, v, 19));

    char guard[4] = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(0u, FormatDateTime(guard, 0, "%D", &t, &v));
    EXPECT_STREQ("xyz", guard);  // size 0 writes nothing

    char out[8] = "";
    EXPECT_EQ(0u, FormatDateTime(out, sizeof out, nullptr, &t, &v));
    EXPECT_STREQ("", out);
}

const char* TestHostText(uint16_t id) {
    static std::string texts[300];
    std::string& text = texts[id - 5500];
    text = "text" + std::to_string(id);
    return text.c_str();
}

// Formats with the system settings and the host's texts; exit status 0 when
// the text is as expected.
int FormatWithSystemSettingsAndHostTexts() {
    Engine engine;
    ScopedEngine current(engine);
    engine.Utilities().systemDateSettings = [] { return SystemDateSettings{1, '-', '.'}; };
    engine.Utilities().loadResourceString = &TestHostText;
    uint32_t value = 952146367;
    struct tm t;
    if (!GmTimeOf(&value, &t)) return 1;
    char out[100];
    FormatDateTime(out, sizeof out, "%D %T %b %B %a %A", &t, nullptr);
    // March is month 2, Saturday day 6.
    const char* expected = "04-03-2000 05.06.07 text5630 text5642 text5658 text5665";
    if (std::strcmp(expected, out) == 0) return 0;
    std::fprintf(stderr, "got '%s'\n", out);
    return 1;
}

TEST(FormatDateTime, WithoutVocabularyUsesTheSystemSettingsAndHostTexts) {
    // The name tables are filled once per process and kept, so this runs in a
    // child process of its own to leave the other tests the real host texts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FormatWithSystemSettingsAndHostTexts()), ::testing::ExitedWithCode(0), "");
}

}  // namespace time_functions_test
}  // namespace
}  // namespace zan
