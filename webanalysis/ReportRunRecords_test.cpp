// The records of a run: read from the profile's logs, classified, and put
// back in time order by the run's 30-second window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webanalysis/HitTestSupport.h"
#include "analysis/ReportRun.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Each test gets a profile whose logs are read through FileInfo_OpenRange and pulled record by
// record.
class ReadNextRunRecordTest : public HitAnalysisTest {
protected:
    void SetUp() override {
        HitAnalysisTest::SetUp();
        SetSuccessReturnCodes("");
    }
    void TearDown() override {
        // The list of logs lies inside profile_, so it is closed and then cleared before the base
        // fixture's TearDown runs.
        if (profile_) {
            FileInfo_CloseAll(&profile_->LogFiles);
            FileInfo_Clear(&profile_->LogFiles);
        }
        HitAnalysisTest::TearDown();
        SetSuccessReturnCodes(nullptr);
    }
    // A run over March 1-3 of a profile whose one log holds the lines.
    ReportRun* RunOverLog(const std::string& lines) {
        std::string log = dataFolder() + "access.log";
        qvtest::WriteFile(log, lines);
        // The expected URLs rest on two of these keys: HomePageBaseDir supplies their host part,
        // and HomePageDefaults names the page that is dropped from the end of a path.
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                     "LogFilePath=" + log + "\r\nHomePageBaseDir=http://www.shop.example/\r\n"
                     "HomePageDefaults=index.html\r\n");
        ReportRun* run = MakeRun();
        FileInfo* list = &profile_->LogFiles;
        // The answer is a set of flags; only kListFileTaken has to be among them.
        EXPECT_NE(0, FileInfo_Build("00000001", profile_->ODBCDataSource, &profile_->Servers, list, 0, nullptr) &
                         kListFileTaken);
        // The range ends on its last second: 3 * 86400 - 1 = 259199 seconds after the start of
        // March 1 is 23:59:59 on March 3.
        EXPECT_EQ(1, FileInfo_OpenRange(list, profile_.get(), kHitTestMarch1, kHitTestMarch1 + 3 * 86400 - 1,
                                        nullptr, nullptr, nullptr));
        return run;
    }
};

TEST_F(ReadNextRunRecordTest, RecordsLeaveInTimeOrderClassifiedAndCounted) {
    // The second line is 20 seconds late, the fourth 40 seconds after it.
    ReportRun* run = RunOverLog(
        "10.0.0.1 - - [01/Mar/2024:10:00:30 +0000] \"GET /a/index.html?x=1 HTTP/1.0\" 200 10\n"
        "10.0.0.2 - - [01/Mar/2024:10:00:10 +0000] \"POST /order.cgi HTTP/1.0\" 200 20\n"
        "10.0.0.3 - - [01/Mar/2024:10:00:40 +0000] \"GET /b HTTP/1.0\" 200 30\n"
        "10.0.0.4 - - [01/Mar/2024:10:01:20 +0000] \"GET /c.htm HTTP/1.0\" 200 40\n");
    FileInfo* list = &profile_->LogFiles;
    // The URL is copied into a string, since the record it comes from is freed within the loop.
    struct Out {
        std::string url;
        uint32_t hitClass;
    };
    std::vector<uint32_t> times;
    std::vector<Out> out;
    ZanRecord* record = nullptr;
    // The answer 3 means a record was handed over, which the caller then has to free.
    while (ReadNextRunRecord(run, list, profile_.get(), &record) == 3) {
        ASSERT_NE(nullptr, record);
        times.push_back(record->tTime - kHitTestMarch1);
        out.push_back({record->szURL, record->dwHitClass});
        ZanRecord_Free(record);
    }
    EXPECT_EQ(nullptr, record);
    // Seconds since midnight: 10:00:10 is 10 * 3600 + 10 = 36010. It comes first although its line
    // is the second in the log.
    EXPECT_EQ((std::vector<uint32_t>{36010, 36030, 36040, 36080}), times);
    ASSERT_EQ(4u, out.size());
    // The indexes follow time order, so out[0] is the POST.
    EXPECT_EQ("http://www.shop.example/order.cgi", out[0].url);
    EXPECT_EQ(REC_HIT | REC_FORM, out[0].hitClass);
    // Here "/a/index.html?x=1" has lost both its default page and its query, and further down "/b"
    // has gained a closing slash.
    EXPECT_EQ("http://www.shop.example/a/", out[1].url);
    EXPECT_EQ(REC_HIT | REC_PAGE, out[1].hitClass);
    EXPECT_EQ("http://www.shop.example/b/", out[2].url);
    EXPECT_EQ(4u, FileInfo_GetRecordsRead(list));
    // At the end the answer stays 1.
    EXPECT_EQ(1, ReadNextRunRecord(run, list, profile_.get(), &record));
    EXPECT_EQ(nullptr, record);
}

TEST_F(ReadNextRunRecordTest, NoOpenLogIsTheEnd) {
    ReportRun* run = MakeRun();
    // A pointer that is neither null nor usable shows that the call itself writes the null.
    ZanRecord* record = reinterpret_cast<ZanRecord*>(1);
    EXPECT_EQ(1, ReadNextRunRecord(run, &profile_->LogFiles, profile_.get(), &record));
    EXPECT_EQ(nullptr, record);
    EXPECT_EQ(1, ReadNextRunRecord(nullptr, &profile_->LogFiles, profile_.get(), &record));
}

}  // namespace
ZAN_NAMESPACE_END
