/*
 * Scans small log files written to a temporary folder and checks what the scan leaves in the
 * profile. SetUp makes a fresh profile on an engine with system date order 0. A test then writes
 * logs, adds them to the profile's server list and calls the scan or the fast refresh. The results
 * are read back from the profile's date order code, record times, file list and corrupt count, and
 * in places from the profile file on disk. The day-first logs are the common input, because their
 * dates fit only one of the orders tried.
 */
#include "logsource/LogReadingTestFixture.h"
#include "logsource/ProfileLogScan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/EngineTestFixture.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"
#include "logsource/zanrec.h"
#include "platform/fs/Path.h"
#include "profile/AnalysisProfile.h"
#include "profile/AnalysisProfileFiles.h"
#include "tests/support/TempDir.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/LogList.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace profile_log_scan_test {

// An IIS log line of 2001-03-<day> <hh>:00:00 with the date written
// day/month/year.
std::string IisLineDayFirst(int day, int hour) {
    char text[200];
    // Day 20 and hour 7 give "20/03/01, 7:00:00" and /page20.html. The tests pass days above 12,
    // which cannot be read as months, so a month-first reading of the line has to fail.
    std::snprintf(text, sizeof text,
                  "192.168.114.201, -, %02d/03/01, %d:00:00, W3SVC2, SERVER, 172.21.13.45, 4502, 163, 3223, 200, 0, "
                  "GET, /page%d.html, -,\n",
                  day, hour, day);
    return text;
}

// struct tm counts years from 1900 and months from 0, so March 2001 is stored as 101 and 2. timegm
// takes the fields as UTC, which keeps the expected seconds independent of the machine's time
// zone.
uint32_t Utc(int year, int month, int day, int hour) {
    struct tm f = {};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    return static_cast<uint32_t>(timegm(&f));
}

class ProfileLogScanTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        // The settings are changed in a copy and handed back whole. With system order 0 the codes
        // are tried as 8, 9, 10, so the day-first code 9 is not the first attempt.
        DateSettings dates = engine.Dates();
        dates.SystemDateOrder = 0;
        dates.DateOrder = 0;
        engine.ReplaceDates(dates);
        profile = AnalysisProfile_New();
        std::snprintf(profile->Name, sizeof profile->Name, "%s", "0000000A");
        std::snprintf(profile->Extension, sizeof profile->Extension, "%s", "wlp");
        std::snprintf(profile->Description, sizeof profile->Description, "%s", "Day first");
        logs = dir / "logs/";
        std::filesystem::create_directories(logs);
        // The folder must exist before a scan can write the profile file into it.
        std::filesystem::create_directories(ProfileFolder());
    }
    void TearDown() override {
        // The file list is part of the profile, so it is closed and cleared before the profile is
        // freed. This also ends a range that a test has left open.
        FileInfo_CloseAll(&profile->LogFiles);
        FileInfo_Clear(&profile->LogFiles);
        AnalysisProfile_Free(profile);
        LogReadingTestFixture::TearDown();
    }
    // Four records in two files, from 20 March 07:00 to 23 March 10:00. The one wildcard entry
    // covers both files, hence the two file entries expected after a scan.
    void WriteDayFirstLogs() {
        qvtest::WriteFile(logs + "ex1.log", IisLineDayFirst(20, 7) + IisLineDayFirst(21, 8));
        qvtest::WriteFile(logs + "ex2.log", IisLineDayFirst(22, 9) + IisLineDayFirst(23, 10));
        ServerList_AddServer(&profile->Servers, "web", (logs + "ex*.log").c_str(), "", "");
    }

    AnalysisProfile* profile = nullptr;
    std::string logs;
};

TEST_F(ProfileLogScanTest, DayFirstLogsOnAMonthFirstSystemSetTheDateOrderAndRewriteTheProfile) {
    WriteDayFirstLogs();
    std::string file = ProfileFilePath(*profile);
    // The file must be absent here, or its presence after the scan would prove nothing.
    ASSERT_FALSE(qv::fs::Exists(file));
    EXPECT_EQ(AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers), 1);
    // The unary plus makes a value of its own, since EXPECT_EQ takes its arguments by reference
    // and would otherwise bind to the field itself.
    EXPECT_EQ(+profile->LogFileFormat, 9);
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, Utc(2001, 3, 20, 7));
    EXPECT_EQ(+profile->LastRecordTime.Seconds, Utc(2001, 3, 23, 10));
    // Both files together hold less than 1 KB; the expected 2 counts a whole KB for each.
    EXPECT_EQ(+profile->TotalLogSizeKB, 2);
    EXPECT_EQ(+profile->LogFiles.entryCount, 2);
    // The first, failed attempt's problem file is taken back.
    int32_t corrupt = profile->Servers.Corrupt;
    EXPECT_EQ(corrupt, 0);
    EXPECT_STREQ(profile->Servers.CorruptFile, "");
    std::string text;
    ASSERT_TRUE(qv::fs::ReadFile(file, &text));
    EXPECT_NE(text.find("LogFileFormat=9"), std::string::npos);
    EXPECT_EQ(LogDateOrder(), 9);
}

TEST_F(ProfileLogScanTest, DecidedDateOrderIsKeptEvenWhenLogsDoNotRead) {
    WriteDayFirstLogs();
    // Code 8 reads 20/03/01 with 20 as the month, which fails. As the code is set before the scan,
    // no other order is tried in its place.
    profile->LogFileFormat = 8;
    // The logs are listed but give no time: the streaming-media engine
    // answers that the profile is not usable.
    EXPECT_EQ(AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers), ZAN_FLAVOR_STREAM ? 0 : 1);
    EXPECT_EQ(+profile->LogFileFormat, 8);
    EXPECT_FALSE(qv::fs::Exists(ProfileFilePath(*profile)));
    int32_t corrupt = profile->Servers.Corrupt;
    // The failed reading stays on record here, while the first test has it taken back once code 9
    // succeeds.
    EXPECT_EQ(corrupt, 1);
}

TEST_F(ProfileLogScanTest, DateOrderCodeIsNotTakenAsALineFormat) {
    // Code 10 (year-month-day) is also the number of a line format; the logs
    // are still read by their own format.
    qvtest::WriteFile(logs + "a.log",
                      "10.0.0.1 - - [17/May/2015:10:00:00 +0000] \"GET /a HTTP/1.0\" 200 1\n"
                      "10.0.0.1 - - [17/May/2015:10:00:30 +0000] \"GET /b HTTP/1.0\" 200 1\n");
    ServerList_AddServer(&profile->Servers, "web", (logs + "a.log").c_str(), "", "");
    profile->LogFileFormat = 10;
    EXPECT_EQ(AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers), 1);
    // 17 May 2015 10:00:00 UTC; the second line is 30 seconds later.
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, 1431856800u);
    EXPECT_EQ(+profile->LastRecordTime.Seconds, 1431856830u);
    // The range starts at the very second of the first record, and /a is still expected, so the
    // start belongs to the range.
    EXPECT_EQ(FileInfo_OpenRange(&profile->LogFiles, profile, 1431856800u, 1431856830u, nullptr, nullptr, nullptr), 1);
    ZanRecord* record = nullptr;
    // 3 is the answer that comes with a record. The check is an ASSERT because the record is
    // dereferenced next.
    ASSERT_EQ(FileInfo_ReadNextRecord(&profile->LogFiles, profile, &record), 3);
    EXPECT_STREQ(record->lpszURL, "/a");
    ZanRecord_Free(record);
}

TEST_F(ProfileLogScanTest, NoLogsAnswerTheBuildBitsWithNoTimes) {
    ServerList_AddServer(&profile->Servers, "web", (logs + "none*.log").c_str(), "", "");
    // A stale time is planted, so that the zero expected below shows that the scan resets it.
    profile->FirstRecordTime.Seconds = 5;
#if ZAN_FLAVOR_STREAM
    // The streaming-media engine answers only whether the profile is usable.
    EXPECT_EQ(AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers), 0);
#else
    EXPECT_EQ(AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers), kListNothingFound | kScanNoTimes);
#endif
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, 0u);
    EXPECT_EQ(+profile->LogFiles.entryCount, 0);
}

// The system's own code comes first and the other two follow in ascending order: order 1 gives 9,
// 8, 10.
TEST_F(ProfileLogScanTest, DateOrderAttemptsFollowTheSystemOrder) {
    int32_t codes[3];
    DateOrderAttempts(0, codes);
    EXPECT_EQ((std::vector<int32_t>{codes[0], codes[1], codes[2]}), (std::vector<int32_t>{8, 9, 10}));
    DateOrderAttempts(1, codes);
    EXPECT_EQ((std::vector<int32_t>{codes[0], codes[1], codes[2]}), (std::vector<int32_t>{9, 8, 10}));
    DateOrderAttempts(2, codes);
    EXPECT_EQ((std::vector<int32_t>{codes[0], codes[1], codes[2]}), (std::vector<int32_t>{10, 8, 9}));
}

TEST_F(ProfileLogScanTest, FastRefreshOfPlainLocalLogsReadsTheirSpan) {
    WriteDayFirstLogs();
    profile->LogFileFormat = 9;
    std::string seen;
    // The callback is a lambda without captures and cannot reach the local string; a static
    // pointer can be used inside it without being captured.
    static std::string* description;
    description = &seen;
    EXPECT_EQ(LogFastRefresh(profile, 0, 0, [](const char* text) { *description = text; }), 1);
    EXPECT_EQ(seen, "Day first");
    EXPECT_EQ(+profile->FastRefresh, 1);
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, Utc(2001, 3, 20, 7));
    EXPECT_EQ(+profile->LastRecordTime.Seconds, Utc(2001, 3, 23, 10));
    // The scan in the first test leaves 9 here, the fast refresh 0, although the profile holds
    // code 9.
    EXPECT_EQ(LogDateOrder(), 0);
}

TEST_F(ProfileLogScanTest, FastRefreshOfAnFtpProfileIsNeverFast) {
    ServerList_SetProtocol(&profile->Servers, 1);
    ServerList_AddServer(&profile->Servers, "ftp", "/logs/ex*.log", "user", "pass");
    // The answer is 1 even so; only the FastRefresh field tells that the fast way was not taken.
    EXPECT_EQ(LogFastRefresh(profile, 0, 0, nullptr), 1);
    EXPECT_EQ(+profile->FastRefresh, 0);
    EXPECT_TRUE(profile->LogSourceFlags & PROFILE_SOURCE_FTP);
}

}  // namespace profile_log_scan_test
}  // namespace
ZAN_NAMESPACE_END
