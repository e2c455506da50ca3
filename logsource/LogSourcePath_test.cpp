/*
 * Tests the log-path normalisation and the date-order selector through their public functions. The
 * fixture gives the test its own engine and makes UTC the local time zone, so expected texts can
 * be written as constants. Table-driven cases pass the time as an argument; the tests of the
 * export and the callback fix the engine's clock first, because those functions read the time from
 * the current engine.
 */
#include "logsource/LogSourcePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/CalendarFields.h"
#include "foundation/Engine.h"

namespace {
namespace log_source_path_test {

// Seconds of a UTC date and time (the tests run with TZ=UTC).
int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // timegm reads the fields as UTC whatever TZ says, so this helper also works before SetUp has
    // set the zone.
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second);
    return static_cast<int64_t>(timegm(&fields));
}

// The clock of the date tokens is fixed on an engine of the test's own.
class LogPathTest : public ::testing::Test {
protected:
    // The formatter breaks times down with localtime_r. With TZ set to UTC and reread by tzset,
    // that breakdown agrees with the seconds Utc() builds, on a machine in whatever zone.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Must stand before current_, whose initialiser takes this engine; members are destroyed in
    // reverse, so the scope ends while the engine still exists.
    zan::Engine engine_;
    zan::ScopedEngine current_{engine_};
};

TEST_F(LogPathTest, DateTokens) {
    // Two days after a leap day: "%date-2" lands on 29 February 2024, and "%date+30" on 1 April.
    const int64_t march2 = Utc(2024, 3, 2, 7, 8, 9);
    // On 1 January the yesterday tokens must change day, month and year together: 31 December 2023
    // gives "123123" for month, day and year.
    const int64_t january = Utc(2024, 1, 1, 23, 59, 58);
    struct Case {
        int64_t now;
        const char* path;
        const char* normalized;
    } cases[] = {
        // The "%" that closes one token and the one that opens the next are two characters.
        {march2, "logs\\ex%yy%%mm%%dd%.log", "logs\\ex240302.log"},
        {march2, "%date-1%logs\\ex%yy%%mm%%dd%.log", "logs\\ex240301.log"},
        {march2, "%date+0%ex%yy%%mm%%dd%.log", zan::Flavor::kStream ? "%date+0%ex240302.log" : "ex240302.log"},
        {march2, "%DATE-2%%Year%-%Month%-%Day%", "24-02-29"},
        // The streaming-media engine leaves "%date+" as written; "%date-" it knows.
        {march2, "ex%date+30%%yyyy%%mm%%dd%.log",
         zan::Flavor::kStream ? "ex%date+30%20240302.log" : "ex20240401.log"},
        {march2, "ex%date+1%%dd%-%DATE-1%%dd%.log", zan::Flavor::kStream ? "ex%date+1%02-01.log" : "ex03-01.log"},
        {march2, "%yyyy%/%hour%%minute%%second%", "2024/070809"},
        {march2, "%ymonth%%yday%%yyear%", "030124"},
        // The yesterday tokens ignore a "%date" token before them.
        {march2, "%date-10%%dd%-%yday%", "21-01"},
        // A "%date" token runs to the next "%", or to the end.
        {march2, "a%date-1x%%dd%", "a01"},
        {march2, "a%date-1", "a"},
        {january, "%Mon%|%mon%|%MON%|%mOn%", "Jan|jan|JAN|Jan"},
        {january, "%ymonth%%yday%%yyear%/%mm%%dd%%yy%", "123123/010124"},
        // Anything else that starts with "%" stays.
        {march2, "100%done%x%%yy%", "100%done%x%24"},
        {march2, "%", "%"},
        {march2, "ex%YY%%MM%%DD%.log", "ex240302.log"},
        {march2, "%yy", "%yy"},
    };
    // None of these paths has a relative start, so the empty base folder plays no part in the
    // results.
    for (const Case& c : cases)
        EXPECT_EQ(c.normalized, zan::NormalizeLogPath(c.path, "", c.now)) << c.path;
}

// "..\" drops the last folder of the base and keeps the separator before it: "C:\app\data\"
// becomes "C:\app\". A root stays itself, a base without a separator leaves nothing in front, and
// "...\" is no relative start because its third character is a dot.
TEST_F(LogPathTest, RelativeStartResolvesAgainstTheBaseFolder) {
    const int64_t now = Utc(2024, 3, 2);
    struct Case {
        const char* path;
        const char* base;
        const char* normalized;
    } cases[] = {
        {"..\\logs\\a.log", "C:\\app\\data\\", "C:\\app\\logs\\a.log"},
        {".\\a.log", "C:\\app\\data\\", "C:\\app\\data\\a.log"},
        {"../logs/a.log", "/srv/app/data/", "/srv/app/logs/a.log"},
        {"./%yy%.log", "/srv/app/data/", "/srv/app/data/24.log"},
        {"..\\a.log", "C:\\", "C:\\a.log"},
        {"..\\a.log", "data", "a.log"},
        {"../a.log", "/", "/a.log"},
        {"..\\a.log", "C:", "C:a.log"},
        {"logs\\a.log", "C:\\app\\", "logs\\a.log"},
        {"...\\a.log", "C:\\app\\", "...\\a.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.normalized, zan::NormalizeLogPath(c.path, c.base, now)) << c.path << " in " << c.base;
}

TEST_F(LogPathTest, LongPathsHaveNoLimitAndTheExportNeverOverrunsItsBuffer) {
    const int64_t now = Utc(2024, 3, 2);
    const std::string folder(600, 'f');
    EXPECT_EQ("/" + folder + "/ex24.log", zan::NormalizeLogPath("/" + folder + "/ex%yy%.log", "", now));

    // The exported function takes no time, so the engine's clock has to be fixed for the calls
    // below.
    zan::SetLogPathNow(engine_, now);
    // The system's path buffer: 350 bytes. A result that would not fit leaves the path as it was.
    char buffer[LOG_PATH_BUFFER_SIZE + 8];
    // The eight extra bytes and the "#" fill act as a guard: a write past the nominal buffer size
    // would change the byte checked at the end.
    std::memset(buffer, '#', sizeof buffer);
    std::string longRelative = ".\\" + std::string(300, 'a');
    std::strcpy(buffer, longRelative.c_str());
    // The base has 101 characters and the rest of the path 300, so the result needs 402 bytes with
    // its terminator, more than the 350 allowed.
    NormalizeLogPath(buffer, (std::string(100, 'b') + "\\").c_str());
    EXPECT_EQ(longRelative, buffer);
    EXPECT_EQ('#', buffer[LOG_PATH_BUFFER_SIZE]);

    // A caller's path longer than 349 characters has at least its own room.
    std::string longer = std::string(500, 'x') + "%yyyy%";
    // 506 characters go in and 504 come out. The string object keeps its old length after the
    // write in place, so the comparison goes through c_str(), which stops at the new terminator.
    std::string copy = longer;
    NormalizeLogPath(copy.data(), "");
    EXPECT_EQ(std::string(500, 'x') + "2024", std::string(copy.c_str()));

    char small[LOG_PATH_BUFFER_SIZE] = "..\\logs\\ex%yy%%mm%%dd%.log";
    NormalizeLogPath(small, "C:\\app\\data\\");
    EXPECT_STREQ("C:\\app\\logs\\ex240302.log", small);
    NormalizeLogPath(nullptr, "x");
    char unchanged[LOG_PATH_BUFFER_SIZE] = "a%dd%";
    // A null base folder counts as an empty one; the date tokens are still replaced.
    NormalizeLogPath(unchanged, nullptr);
    EXPECT_STREQ("a02", unchanged);
}

TEST_F(LogPathTest, CallbackUsesTheEnginesDataFolder) {
    // The callback takes no base folder, only the engine's. The result mixes separators because
    // those of the path are kept as written.
    engine_.ReplaceDataFolder("/var/lib/quorvane/data/");
    zan::SetLogPathNow(engine_, Utc(2024, 3, 2));
    std::string destination = "old";
    zan::NormalizeLogPathCallback(destination, "..\\logs\\ex%yy%%mm%%dd%.log");
    EXPECT_EQ("/var/lib/quorvane/logs\\ex240302.log", destination);
    zan::NormalizeLogPathCallback(destination, nullptr);
    EXPECT_EQ("", destination);
}

TEST_F(LogPathTest, AFixedNowIsTheOwnOfTheEngineThatSetIt) {
    const int64_t fixed = Utc(2024, 3, 2);
    zan::SetLogPathNow(engine_, fixed);
    EXPECT_EQ(fixed, zan::LogPathNow());
    {
        // The nested scope makes the second engine current for this block only; the check after
        // the block shows that the first engine and its fixed time are back.
        zan::Engine other;
        zan::ScopedEngine scope(other);
        EXPECT_NE(fixed, zan::LogPathNow()) << "another engine reads the system clock";
    }
    EXPECT_EQ(fixed, zan::LogPathNow());
}

TEST(LogDateOrder, OnlyTheDateOrderCodesAreTaken) {
    zan::Engine engine;
    zan::ScopedEngine scope(engine);
    EXPECT_EQ(0, zan::LogDateOrder()) << "a new engine has no selector";
    for (int32_t code : {8, 9, 10, 34, 35, 36}) {
        EXPECT_EQ(1, zan::SetLogDateOrder(code)) << code;
        EXPECT_EQ(code, zan::LogDateOrder());
    }
    // Sets a valid code first, so that the first refused code has something to clear; the end of
    // the loop does the same for the next one.
    zan::SetLogDateOrder(9);
    for (int32_t code : {7, 0, 11, 33, 37, -8}) {
        EXPECT_EQ(0, zan::SetLogDateOrder(code)) << code;
        EXPECT_EQ(0, zan::LogDateOrder()) << "a refused code clears the selector";
        zan::SetLogDateOrder(35);
    }
}

}  // namespace log_source_path_test
}  // namespace
