/*
 * Runs log transfers against real files in a temporary folder. The tests write a profile whose
 * LogFilePath names local logs or an FTP address, open a transfer by the profile's file name, and
 * check either the refusal or what closing the transfer leaves in the profile. The fixture's two
 * log lines, 30 seconds apart, are the source of the expected times and URLs.
 */
#include "logsource/LogReadingTestFixture.h"
#include "remotelogs/UrlTransfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/EngineTestFixture.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "profile/AnalysisProfileFiles.h"
#include "tests/support/TempDir.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/LogList.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN
namespace {

class UrlTransferTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        ASSERT_NE(Register(), 0xFFFF);
        std::filesystem::create_directories(ProfileFolder());
        logs = dir / "logs/";
        std::filesystem::create_directories(logs);
        qvtest::WriteFile(logs + "a.log",
                          "10.0.0.1 - - [17/May/2015:10:00:00 +0000] \"GET /a HTTP/1.0\" 200 1\n"
                          "10.0.0.1 - - [17/May/2015:10:00:30 +0000] \"GET /b HTTP/1.0\" 200 1\n");
    }
    void TearDown() override {
        // A fatal failure in SetUp or a test that writes no profile leaves this null. The first
        // test has already called ZAN_FreeURL by now, so the call here is then a second one on the
        // same profile.
        if (profile) {
            ZAN_FreeURL(profile);
            AnalysisProfile_Free(profile);
        }
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
    }
    // Writes profile 00000001.wlp with these [Profile] lines and reads it.
    void WriteProfile(const std::string& lines) {
        qvtest::WriteFile(ProfileFolder() + "00000001.wlp", "[Profile]\r\nVersion=5\r\n" + lines);
        profile = ZAN_GetSet("00000001.wlp");
        ASSERT_NE(profile, nullptr);
    }

    std::string logs;
    AnalysisProfile* profile = nullptr;
};

TEST_F(UrlTransferTest, LocalLogsPassThroughAndCloseScansThem) {
    WriteProfile("LogFilePath=" + logs + "*.log\r\n");
    void* transfer = nullptr;
    ASSERT_EQ(ZAN_OpenURL(nullptr, "00000001.wlp", &transfer), ZAN_URL_OK);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(ZAN_PeekURL(), ZAN_URL_FAILED);  // nothing to fetch: ended at once
    EXPECT_EQ(ZAN_GetURLDonePercent(transfer), 0);
    EXPECT_EQ(ZAN_CloseURL(0, transfer, profile), 0);
    EXPECT_EQ(+profile->FastRefresh, 1);
    // 1431856800 is 17 May 2015 10:00:00 UTC, the first log line; the last record lies 30 seconds
    // later, at 1431856830. The unary plus hands the macro a copy of the value instead of a
    // reference to the field.
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, 1431856800u);
    EXPECT_EQ(+profile->LastRecordTime.Seconds, 1431856830u);
    EXPECT_EQ(ZAN_LogList_Count(profile), 1u);

    uint32_t opened = 0;
    // The range spans 100 seconds from the first record, so both lines fall inside it.
    void* run = ZAN_LogList_OpenRange(profile, 1431856800u, 1431856900u, &opened);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(opened, 1u);
    ZanLogListRecord record;
    // ReadNext answers 3 while it delivers a record and 1 once the list is used up.
    ASSERT_EQ(ZAN_LogList_ReadNext(run, &record), 3);
    EXPECT_STREQ(record.record.url, "/a");
    ASSERT_EQ(ZAN_LogList_ReadNext(run, &record), 3);
    EXPECT_STREQ(record.record.url, "/b");
    EXPECT_EQ(ZAN_LogList_ReadNext(run, &record), 1);
    EXPECT_EQ(ZAN_LogList_DonePercent(run), 100u);
    ZAN_LogList_Close(run);

    EXPECT_EQ(ZAN_FreeURL(profile), 0);
    EXPECT_EQ(ZAN_LogList_Count(profile), 0u);
}

TEST_F(UrlTransferTest, NoLogsAnswerTheScanBits) {
    // Only a.log exists in the folder, so this pattern matches no file.
    WriteProfile("LogFilePath=" + logs + "none*.log\r\n");
    void* transfer = nullptr;
    ASSERT_EQ(ZAN_OpenURL(nullptr, "00000001.wlp", &transfer), ZAN_URL_OK);
    // The streaming-media engine counts any scan result but 0 as a built list.
    EXPECT_EQ(ZAN_CloseURL(0, transfer, profile), Flavor::kStream ? 0 : 2 | 8);
    EXPECT_EQ(+profile->FastRefresh, Flavor::kStream ? 1 : 0);
}

TEST_F(UrlTransferTest, RemoteSourcesWithoutNetworkAndUnreadableProfilesAreRefused) {
    // Starting from a non-null value proves that a refused open resets the pointer to null.
    void* transfer = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZAN_OpenURL(nullptr, "00000009.wlp", &transfer), ZAN_URL_FAILED);
    EXPECT_EQ(transfer, nullptr);
    WriteProfile("LogFilePath=ftp://127.0.0.1:1/logs/*.log\r\n");  // no network libraries: refused
    EXPECT_EQ(ZAN_OpenURL(nullptr, "00000001.wlp", &transfer), ZAN_URL_FAILED);
    EXPECT_EQ(transfer, nullptr);
    EXPECT_EQ(ZAN_CloseURL(0, nullptr, nullptr), 0);
}

}  // namespace
ZAN_NAMESPACE_END
