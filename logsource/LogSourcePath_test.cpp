#include "logsource/LogSourcePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/CalendarFields.h"
#include "foundation/Engine.h"

namespace {

// Seconds of a UTC date and time (the tests run with TZ=UTC).
int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second);
    return static_cast<int64_t>(timegm(&fields));
}

class LogPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { zan::SetLogPathNow(0); }
};

TEST(LogProtocol, PrefixesDetectionAndSkipping) {
    EXPECT_STREQ("file:///", zan::GetProtocolPrefix(LOG_PROTOCOL_FILE));
    EXPECT_STREQ("ftp://", zan::GetProtocolPrefix(LOG_PROTOCOL_FTP));
    EXPECT_STREQ("http://", zan::GetProtocolPrefix(LOG_PROTOCOL_HTTP));
    EXPECT_STREQ("odbc:", zan::GetProtocolPrefix(LOG_PROTOCOL_ODBC));
    EXPECT_STREQ("unkProtocol://", zan::GetProtocolPrefix(3));
    EXPECT_STREQ("unkProtocol://", zan::GetProtocolPrefix(-1));

    struct Case {
        const char* text;
        int32_t protocol;
        const char* rest;
    } cases[] = {
        {"ODBC:DSN=logs", 4, "DSN=logs"},   {"File:///c:\\a.log", 0, "c:\\a.log"},
        {"HTTP://h/a.log", 2, "h/a.log"},   {"ftp://h/a.log", 1, "h/a.log"},
        {"c:\\logs\\a.log", 0, "c:\\logs\\a.log"}, {"file://h/a", 0, "file://h/a"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.protocol, zan::DetectProtocol(c.text)) << c.text;
        EXPECT_STREQ(c.rest, zan::SkipProtocolPrefix(c.text)) << c.text;
    }
    EXPECT_EQ(0, zan::DetectProtocol(nullptr));
    EXPECT_EQ(nullptr, zan::SkipProtocolPrefix(nullptr));
}

TEST(LogProtocol, SplitLogURL) {
    struct Case {
        const char* url;
        int32_t protocol;
        const char* host;
        int32_t port;
        const char* path;
    } cases[] = {
        {"http://h:8080/logs/ex.log", 2, "h", 8080, "/logs/ex.log"},
        {"ftp://logs.example:2121", 1, "logs.example", 2121, "/"},
        {"http://logs.example", 2, "logs.example", 80, "/"},
        {"FTP://h/w3svc1\\ex.log", 1, "h", 21, "/w3svc1\\ex.log"},
        {"ftp://h\\logs\\ex.log", 1, "h", 21, "\\logs\\ex.log"},
        {"http://h:99999/a", 2, "h", 0, "/a"},
        {"http://h:/a", 2, "h", 0, "/a"},
        {"file:///d|/w3svc1/ex.log", 0, "", 0, "d:\\w3svc1\\ex.log"},
        {"file:///logs/a.log", 0, "", 0, "logs/a.log"},
        {"c:\\logs\\a.log", 0, "", 0, "c:\\logs\\a.log"},
        {"\\\\server\\share\\a.log", 0, "", 0, "\\\\server\\share\\a.log"},
        {"..\\logs\\a.log", 0, "", 0, "..\\logs\\a.log"},
        {"odbc:DSN=weblogs;UID=x", 4, "", 0, "odbc:DSN=weblogs;UID=x"},
        {"/var/log/httpd/access_log", 0, "", 0, "/var/log/httpd/access_log"},
        {"logs/a.log", 0, "", 0, "logs/a.log"},
    };
    for (const Case& c : cases) {
        std::string path, host = "stale";
        int32_t port = -1;
        EXPECT_EQ(c.protocol, zan::SplitLogURL(path, c.url, &host, &port)) << c.url;
        EXPECT_EQ(c.host, host) << c.url;
        EXPECT_EQ(c.port, port) << c.url;
        EXPECT_EQ(c.path, path) << c.url;
    }
    std::string path;
    EXPECT_EQ(2, zan::SplitLogURL(path, "http://h/x", nullptr, nullptr));
    EXPECT_EQ("/x", path);
}

TEST_F(LogPathTest, DateTokens) {
    const int64_t march2 = Utc(2024, 3, 2, 7, 8, 9);
    const int64_t january = Utc(2024, 1, 1, 23, 59, 58);
    struct Case {
        int64_t now;
        const char* path;
        const char* normalized;
    } cases[] = {
        // The "%" that closes one token and the one that opens the next are two characters.
        {march2, "logs\\ex%yy%%mm%%dd%.log", "logs\\ex240302.log"},
        {march2, "%date-1%logs\\ex%yy%%mm%%dd%.log", "logs\\ex240301.log"},
        {march2, "%date+0%ex%yy%%mm%%dd%.log", "ex240302.log"},
        {march2, "%DATE-2%%Year%-%Month%-%Day%", "24-02-29"},
        {march2, "ex%date+30%%yyyy%%mm%%dd%.log", "ex20240401.log"},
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
    for (const Case& c : cases)
        EXPECT_EQ(c.normalized, zan::NormalizeLogPath(c.path, "", c.now)) << c.path;
}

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

    zan::SetLogPathNow(now);
    // The system's path buffer: 350 bytes. A result that would not fit leaves the path as it was.
    char buffer[LOG_PATH_BUFFER_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    std::string longRelative = ".\\" + std::string(300, 'a');
    std::strcpy(buffer, longRelative.c_str());
    NormalizeLogPath(buffer, (std::string(100, 'b') + "\\").c_str());
    EXPECT_EQ(longRelative, buffer);
    EXPECT_EQ('#', buffer[LOG_PATH_BUFFER_SIZE]);

    // A caller's path longer than 349 characters has at least its own room.
    std::string longer = std::string(500, 'x') + "%yyyy%";
    std::string copy = longer;
    NormalizeLogPath(copy.data(), "");
    EXPECT_EQ(std::string(500, 'x') + "2024", std::string(copy.c_str()));

    char small[LOG_PATH_BUFFER_SIZE] = "..\\logs\\ex%yy%%mm%%dd%.log";
    NormalizeLogPath(small, "C:\\app\\data\\");
    EXPECT_STREQ("C:\\app\\logs\\ex240302.log", small);
    NormalizeLogPath(nullptr, "x");
    char unchanged[LOG_PATH_BUFFER_SIZE] = "a%dd%";
    NormalizeLogPath(unchanged, nullptr);
    EXPECT_STREQ("a02", unchanged);
}

TEST_F(LogPathTest, CallbackUsesTheEnginesDataFolder) {
    zan::Engine engine;
    zan::ScopedEngine scoped(engine);
    engine.DataFolder = "/var/lib/quorvane/data/";
    zan::SetLogPathNow(Utc(2024, 3, 2));
    std::string destination = "old";
    zan::NormalizeLogPathCallback(destination, "..\\logs\\ex%yy%%mm%%dd%.log");
    EXPECT_EQ("/var/lib/quorvane/logs\\ex240302.log", destination);
    zan::NormalizeLogPathCallback(destination, nullptr);
    EXPECT_EQ("", destination);
}

TEST(LogDateOrder, OnlyTheDateOrderCodesAreTaken) {
    for (int32_t code : {8, 9, 10, 34, 35, 36}) {
        EXPECT_EQ(1, zan::SetLogDateOrder(code)) << code;
        EXPECT_EQ(code, zan::LogDateOrder());
    }
    zan::SetLogDateOrder(9);
    for (int32_t code : {7, 0, 11, 33, 37, -8}) {
        EXPECT_EQ(0, zan::SetLogDateOrder(code)) << code;
        EXPECT_EQ(0, zan::LogDateOrder()) << "a refused code clears the selector";
        zan::SetLogDateOrder(35);
    }
    zan::SetLogDateOrder(0);
}

}  // namespace
