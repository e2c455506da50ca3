// The report run through its exports, as the host drives it: creation with
// the log selection, the record loop with its percent, the summary and the
// close, and the runs that fail or are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/DNSCache.h"
#include "webanalysis/HitTestSupport.h"
#include "analysis/ReportRun.h"
#include "analysis/ReverseDNS.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "remotelogs/UrlTransfer.h"
#include "webreport/ReportRunControl.h"
#include "tests/support/FailingReads.h"
#include "tests/support/TempDir.h"
#include "zanthor/ActivityView.h"
#include "zanthor/Network.h"
#include "zanthor/ReportDefinition.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace report_run_test {

// The last second of the third day: 259199 seconds after the start of March 1.
constexpr uint32_t kMarch3End = kHitTestMarch1 + 3 * 86400 - 1;

// Builds one access-log line with a time in the hour from 10:00 UTC: 75 gives 10:01:15. Values
// must stay below 3600, because the hour is fixed, and host and URL must be short enough for the
// 200 bytes, or the line loses its end.
std::string LogLine(const char* host, uint32_t secondsAfter10, const char* url) {
    char line[200];
    std::snprintf(line, sizeof line, "%s - - [01/Mar/2024:10:%02u:%02u +0000] \"GET %s HTTP/1.0\" 200 10\n", host,
                  secondsAfter10 / 60, secondsAfter10 % 60, url);
    return line;
}

// The times (seconds after 10:00) of the records that reached the analysis
// step, and when to fail it.
std::vector<uint32_t> gAnalysed;
// The number of records to accept before one fails: with 2 the third record fails. -1 matches no
// count, so nothing fails.
int gFailAt = -1;
// Takes the place of the library's analysis step. It answers 0 for failure before it notes the
// record, so gAnalysed holds only the accepted ones. The 36000 taken off are the ten hours from
// midnight to 10:00.
int CountingAnalysis(ReportRun*, ZanRecord* record) {
    if (static_cast<int>(gAnalysed.size()) == gFailAt) return 0;
    gAnalysed.push_back(record->tTime - kHitTestMarch1 - 36000);
    return 1;
}

ReportRun* Inside(ZanReportRun* run) { return reinterpret_cast<ReportRun*>(run); }

// Gives each test a written profile with its logs and closes the runs that the test leaves open.
// Runs made through Create are tracked in open_; a test that closes one itself must do so through
// Close.
class ReportRunTest : public HitAnalysisTest {
protected:
    void SetUp() override {
        HitAnalysisTest::SetUp();
        SetSuccessReturnCodes("");
        // Kept so that a test can replace one step and leave the others as the library set them.
        wiredSteps_ = engine.Wiring<DNSRecordSteps>();
        gAnalysed.clear();
        gFailAt = -1;
    }
    void TearDown() override {
        // The runs go before the profile, because closing a run still reads the profile's log
        // list.
        for (ZanReportRun* run : open_) ZAN_CloseReport(run, 0);
        if (profile_) {
            FileInfo_CloseAll(&profile_->LogFiles);
            FileInfo_Clear(&profile_->LogFiles);
        }
        profile_.reset();
        HitAnalysisTest::TearDown();
        SetSuccessReturnCodes(nullptr);
        engine.SetCancelFlag(nullptr);
    }

    // The profile of the named logs (written with their lines), its log list
    // built as ZAN_CloseURL builds it. dns: the profile's DNSLookup.
    void MakeProfile(const std::vector<std::string>& logs, int dns = 0) {
        std::string paths;
        for (size_t i = 0; i < logs.size(); ++i) {
            std::string path = dataFolder() + "access" + std::to_string(i) + ".log";
            qvtest::WriteFile(path, logs[i]);
            // Several logs go into one LogFilePath value, joined by a bar.
            paths += (i ? "|" : "") + path;
        }
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                     "LogFilePath=" + paths + "\r\nHomePageBaseDir=http://www.shop.example/\r\n"
                     "DNSLookup=" + std::to_string(dns) + "\r\n");
        profile_.reset(AnalysisProfile_New());
        ASSERT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        FileInfo_Build("00000001", profile_->ODBCDataSource, &profile_->Servers, &profile_->LogFiles, 0, nullptr);
    }

    // ZAN_Cre8Report of the profile over [start, end]; closed with the test.
    ZanReportRun* Create(uint32_t start = kHitTestMarch1, uint32_t end = kMarch3End, char* outputPath = nullptr,
                         const std::vector<ContentListEntry>& content = {}, int32_t mode = ZAN_REPORT_MODE_ANALYSE) {
        // A value that creation does not answer, so a status that was left unwritten shows up.
        status_ = 0xABCD;
        ZanReportRun* run = ZAN_Cre8Report(nullptr, profile_.get(), profilePath().c_str(), nullptr, outputPath, 0, 0,
                                           start, end, mode, 0, nullptr, nullptr, nullptr,
                                           content.empty() ? nullptr : content.data(),
                                           static_cast<uint16_t>(content.size()), 0, &status_);
        if (run) open_.push_back(run);
        return run;
    }
    void Close(ZanReportRun* run) {
        // Taken off the list before the close, so that TearDown does not close the run a second
        // time.
        std::erase(open_, run);
        EXPECT_EQ(0, ZAN_CloseReport(run, 0));
    }
    // ZAN_PeekReport until it answers 0xFFFF; the records read.
    static uint32_t Drive(ZanReportRun* run) {
        uint32_t records = 0;
        uint16_t flag = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            uint16_t answer = ZAN_PeekReport(run, nullptr, &flag);
            // Added before the answer is looked at, because a step that answers done may still
            // have read a record.
            records += flag;
            if (answer == ZAN_REPORT_DONE) break;
            EXPECT_EQ(ZAN_REPORT_MORE, answer);
        }
        return records;
    }
    static std::string SummaryError() {
        char text[ZAN_SUMMARY_ERROR_SIZE];
        ZAN_GetSummaryErrMsg(text);
        return text;
    }
    // Only the analysis step is set and the others keep the defaults of DNSRecordSteps. A test
    // that needs the library's other steps starts from wiredSteps_ instead.
    void CountRecordsInstead() {
        DNSRecordSteps steps;
        steps.analyze = &CountingAnalysis;
        engine.SetWiring(steps);
    }

    uint16_t status_ = 0;
    std::vector<ZanReportRun*> open_;
    DNSRecordSteps wiredSteps_;  // the steps the library gave the engine
};

TEST_F(ReportRunTest, TheHostsSequenceCountsEveryRecordOfTheRange) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a.html") + LogLine("10.0.0.2", 10, "/b.html") +
                 LogLine("10.0.0.3", 20, "/c.html")});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(0, status_);
    EXPECT_EQ(3u, Drive(run));
    EXPECT_EQ(3u, ADT_GetReportRecCount(run));
    EXPECT_EQ(3u, Inside(run)->recordsPassed);
    // Further calls stay at the end.
    EXPECT_EQ(ZAN_REPORT_DONE, ZAN_PeekReport(run, nullptr, nullptr));
    ASSERT_NE(nullptr, Inside(run)->analysis);
    // The three records lie within 20 seconds, so the first slot holds them all.
    EXPECT_EQ(3u, Inside(run)->analysis->templateTables.hitsBySlot[0]);
    // No report engine: the analysis is ended, the answer is 0.
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Inside(run)->summaryDone);
    EXPECT_EQ("", SummaryError());
    Close(run);
}

TEST_F(ReportRunTest, TheRunWritesItsReportDefinitionAndTheCloseRemovesIt) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a.html")});
    // Links the element TopDocuments to the chapter Pages, which is where the object name Pages1
    // expected below comes from.
    qvtest::WriteFile(engine.DatfilesFolder() + "chapters.txt", "TopDocuments Most requested pages,Pages\r\n");
    ContentListEntry pages{};
    pages.Include = 1;
    std::strcpy(pages.ElementName, "TopDocumentsBeginSection");
    pages.SectionKind = SECTION_KIND_TABLE;
    pages.RowLimit = 10;
    char definitionPath[WCT_PATH_SIZE];
    // Asked for before the run exists: the path does not depend on the run, so the same text
    // serves for the checks after the close.
    wct_GetWctFilePath(definitionPath);
    ZanReportRun* run = Create(kHitTestMarch1, kMarch3End, nullptr, {pages});
    ASSERT_NE(nullptr, run);
    std::string definition = qvtest::ReadFile(definitionPath);
    EXPECT_NE(std::string::npos, definition.find("[Object1]\r\nName=Pages1\r\n")) << definition;
    EXPECT_NE(std::string::npos, definition.find("Name=TopDocumentsTable1\r\n")) << definition;
    Close(run);
    EXPECT_FALSE(std::filesystem::exists(definitionPath));

    // Without the chapter list there is no definition, so no run.
    std::filesystem::remove(engine.DatfilesFolder() + "chapters.txt");
    // Here WriteWctFile fails, the last step of creation that can refuse a run, and nothing may be
    // left on the disk.
    EXPECT_EQ(nullptr, Create(kHitTestMarch1, kMarch3End, nullptr, {pages}));
    EXPECT_FALSE(std::filesystem::exists(definitionPath));
}

// The logs have records at 0, 20, 40 and at 10, 30, 50 seconds. Reading one file after the other
// would give 0, 20, 40, 10, 30, 50; the expected order shows that the earliest record of the open
// logs is taken each time.
TEST_F(ReportRunTest, TwoInterleavedLogsComeOutInTimeOrder) {
    ASSERT_NE(0xFFFF, Register());
    CountRecordsInstead();
    MakeProfile({LogLine("10.0.0.1", 0, "/a") + LogLine("10.0.0.1", 20, "/b") + LogLine("10.0.0.1", 40, "/c"),
                 LogLine("10.0.0.2", 10, "/x") + LogLine("10.0.0.2", 30, "/y") + LogLine("10.0.0.2", 50, "/z")});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(6u, Drive(run));
    EXPECT_EQ((std::vector<uint32_t>{0, 10, 20, 30, 40, 50}), gAnalysed);
}

TEST_F(ReportRunTest, LogSelectionCases) {
    ASSERT_NE(0xFFFF, Register());
    // The only log record is of March 1, so a range on April 1 finds none and the stored-data
    // times alone decide.
    const uint32_t april1 = kHitTestMarch1 + 31 * 86400;
    struct Case {
        const char* name;
        uint32_t storedFirst, storedLast;  // the profile's stored-data times
        bool made;
    } cases[] = {
        {"no stored data", 0, 0, false},
        {"stored data overlapping the range", april1 - 86400, april1 + 3600, true},
        {"stored data before the range", kHitTestMarch1, kHitTestMarch1 + 86400, false},
        {"stored data after the range", april1 + 2 * 86400, april1 + 3 * 86400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeProfile({LogLine("10.0.0.1", 0, "/a")});
        profile_->FleetbaseFirstTime = c.storedFirst;
        profile_->FleetbaseLastTime = c.storedLast;
        ZanReportRun* run = Create(april1, april1 + 86400 - 1);
        // The status is the same whether or not the run is made; only the returned pointer tells
        // the two apart.
        EXPECT_EQ(ZAN_REPORT_NO_RECORDS, status_);
        EXPECT_EQ(c.made, run != nullptr);
        // The list of the range is closed and emptied.
        EXPECT_EQ(0, profile_->LogFiles.entryCount);
        if (run) {
            EXPECT_EQ(0u, Drive(run));
            Close(run);
        }
    }
}

TEST_F(ReportRunTest, RemoteLogsNotFetchedGiveNoRun) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    // Only the protocol changes. The log stays a local file, so the test needs no server, and
    // listReady alone stands for a finished transfer.
    profile_->Servers.Protocol = LOG_PROTOCOL_FTP;
    TheTransferState().listReady = 0;
    EXPECT_EQ(nullptr, Create());
    // Logs that were not fetched are a failure, not an empty range, so the status must not become
    // ZAN_REPORT_NO_RECORDS.
    EXPECT_EQ(0, status_);
    // Fetched: the run is made.
    TheTransferState().listReady = 1;
    ZanReportRun* run = Create();
    // Put back before the assertion, so that a failure there does not leave the shared transfer
    // state set for later tests.
    TheTransferState().listReady = 0;
    ASSERT_NE(nullptr, run);
    EXPECT_NE("", Inside(run)->firstLogPath);
}

// Creation without a path leaves the run's path empty. A relative path loses its "./" and is
// placed below the run's data files folder, and the host's buffer receives the same text.
TEST_F(ReportRunTest, OutputPathIsResolvedAndWrittenBack) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    ZanReportRun* none = Create();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ("", Inside(none)->outputPath);
    Close(none);

    char path[ZAN_REPORT_PATH_SIZE] = "./reports/shop.htm";
    ZanReportRun* run = Create(kHitTestMarch1, kMarch3End, path);
    ASSERT_NE(nullptr, run);
    std::string expected = Inside(run)->datfilesFolder + "reports/shop.htm";
    EXPECT_EQ(expected, Inside(run)->outputPath);
    EXPECT_EQ(expected, path);
}

TEST_F(ReportRunTest, ContentListSetsTheKeptRows) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    auto entry = [](const char* element, uint16_t rows) {
        ContentListEntry e{};
        e.Include = 1;
        std::snprintf(e.ElementName, sizeof e.ElementName, "%s", element);
        e.SectionKind = SECTION_KIND_TABLE;
        e.RowLimit = rows;
        return e;
    };
    // Two entries name the same section in different case, with 5 and 12 rows, and 12 is kept. The
    // 40 rows of TopDocumentsDetail do not reach the table, as that name is not its section name.
    ZanReportRun* run = Create(kHitTestMarch1, kMarch3End, nullptr,
                               {entry("TopDocumentsBeginSection", 5), entry("topdocumentsbeginsection", 12),
                                entry("TopDocumentsDetail", 40), entry("TopUsersBeginSection", 7)});
    ASSERT_NE(nullptr, run);
    // Creation fills these shared descriptors from the content list, so they are read while the
    // run is open.
    const ReportTableDescriptors& d = TheReportTableDescriptors();
    EXPECT_EQ(12, d[TopDocuments].keepRows);
    EXPECT_EQ(7, d[VisitorTracking].keepRows);
    EXPECT_EQ(2048, d[TopBandwidth].keepRows);
    EXPECT_EQ(0, d[TopDirectory].keepRows);
}

// The profile asks for look-ups in both halves; whether the run keeps them depends on the network
// libraries.
TEST_F(ReportRunTest, OnlyARunWithLookupsOpensTheDNSCache) {
    MakeProfile({LogLine("10.0.0.1", 0, "/a")}, 1);
    // The network libraries were not asked for: look-ups are off.
    ASSERT_NE(0xFFFF, Register());
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(0u, Inside(run)->dnsLookup);
    EXPECT_FALSE(TheDNSCache().IsOpen());
    Drive(run);
    Close(run);
    EXPECT_FALSE(qvtest::FileExists(dataFolder() + "NSLOOKUP.DTX"));
    // The library is registered anew, this time with a pointer for the network answer, which asks
    // for the libraries.
    engine.DeRegister(0);

    // With the network libraries the run opens the cache and closes it
    // (no record is read: no look-up leaves the machine).
    int32_t net = 0;
    ASSERT_NE(0xFFFF, Register(0, &net));
    ASSERT_EQ(1, net);
    ZanReportRun* withLookups = Create();
    ASSERT_NE(nullptr, withLookups);
    EXPECT_EQ(1u, Inside(withLookups)->dnsLookup);
    EXPECT_TRUE(TheDNSCache().IsOpen());
    Close(withLookups);
    EXPECT_FALSE(TheDNSCache().IsOpen());
    EXPECT_TRUE(qvtest::FileExists(dataFolder() + "NSLOOKUP.DTX"));
}

// The 1200 records lie two seconds apart, up to 2398 seconds after 10:00, which stays within the
// hour that LogLine can write.
TEST_F(ReportRunTest, PercentIsRefreshedOnTheFirstCallAndEvery500Records) {
    ASSERT_NE(0xFFFF, Register());
    std::string log;
    for (uint32_t i = 0; i < 1200; ++i) log += LogLine("10.0.0.1", i * 2, "/a");
    MakeProfile({log});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    std::vector<uint32_t> refreshedAt;  // records read before the call
    std::vector<uint32_t> percents;
    for (;;) {
        int32_t refreshed = 0;
        // Read before the call, so the list holds the count each refresh started from. The first
        // call starts at 0, the 500th at 499 and the 1000th at 999.
        uint32_t before = ADT_GetReportRecCount(run);
        uint16_t answer = ZAN_PeekReport(run, &refreshed, nullptr);
        if (refreshed) {
            refreshedAt.push_back(before);
            percents.push_back(ADT_GetReportDonePercent(run));
        }
        if (answer == ZAN_REPORT_DONE) break;
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 499, 999}), refreshedAt);
    ASSERT_EQ(3u, percents.size());
    EXPECT_LT(percents[0], percents[1]);
    EXPECT_LT(percents[1], percents[2]);
    // At the third refresh about 200 records are still to come, so the percent must not have
    // reached 100.
    EXPECT_LT(percents[2], 100u);
}

// A null handle is a case the host can cause: the summary answers 0 and takes its text from entry
// 5595 of the string file.
TEST_F(ReportRunTest, SummaryWithoutARunSetsHostText5595) {
    qvtest::WriteFile(stringFile(), "5595=There is no report to summarize.\n");
    ASSERT_NE(0xFFFF, Register());
    EXPECT_EQ(0, ZAN_DoSummary(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("There is no report to summarize.", SummaryError());
}

// What HostReportEngine found in the progress slot. The slot is filled only while the summary
// runs, so it has to be caught from inside the callback.
ZAN_PercentFn gSlotDuringReport = nullptr;
int HostPercent(uint32_t) { return 1; }
void HostIdle() {}
// Plays the host's report engine. It answers 0, which the summary takes as success, only when the
// script path names the expected report script, so a wrong path makes the summary fail.
int32_t HostReportEngine(const char* scriptPath, const char*, const char*, const char*, const char*, ZanReportRun*,
                         void*, void*, void*) {
    gSlotDuringReport = TheEngine().Progress().PercentCallback;
    return std::strstr(scriptPath, "qv_script/qv_runreport.pl") ? 0 : 1;
}

TEST_F(ReportRunTest, SummaryHoldsTheHostsPercentCallbackAndRestoresTheSlots) {
    ASSERT_NE(0xFFFF, Register(0, nullptr, &HostIdle));
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    Drive(run);
    gSlotDuringReport = nullptr;
    EXPECT_EQ(1, ZAN_DoSummary(run, &HostPercent, nullptr, &HostReportEngine));
    EXPECT_EQ(&HostPercent, gSlotDuringReport);
    // The slot was empty before the summary and must be empty again, while the idle callback given
    // at registration must still be there.
    EXPECT_EQ(nullptr, engine.Progress().PercentCallback);
    EXPECT_EQ(nullptr, engine.Progress().RealtimeProgressCallback);
    EXPECT_EQ(&HostIdle, engine.Progress().IdleCallback);
}

// A record that cannot be queued is not dropped in silence: the run ends
// with an error, the record goes back to the pool.
TEST_F(ReportRunTest, ARecordThatCannotBeQueuedEndsTheRunWithAnError) {
    // Without a registration the FIFO has no slots.
    MakeProfile({LogLine("10.0.0.1", 0, "/a") + LogLine("10.0.0.1", 10, "/b")});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    int32_t refreshed = 0;
    uint16_t flag = 0;
    // The log has two lines, so done on the first call cannot come from the end of the log.
    EXPECT_EQ(ZAN_REPORT_DONE, ZAN_PeekReport(run, &refreshed, &flag));
    // The record was read, so the flag is 1, but it did not enter the queue, so the record count
    // below stays 0.
    EXPECT_EQ(1, flag);
    EXPECT_EQ(1, refreshed);
    EXPECT_EQ(100u, ADT_GetReportDonePercent(run));
    EXPECT_EQ(0u, ADT_GetReportRecCount(run));
    EXPECT_TRUE(Inside(run)->failed);
    EXPECT_EQ(nullptr, Inside(run)->analysis);
    // Later calls return at once: the second line of the log is not read and the flag goes back to
    // 0.
    EXPECT_EQ(ZAN_REPORT_DONE, ZAN_PeekReport(run, nullptr, &flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, nullptr));
    EXPECT_EQ("A record could not be queued (out of memory); the report stops there.", SummaryError());
    Close(run);
}

// A failed record step leaves a run that answers 0xFFFF, has no context,
// and whose summary reports the failure instead of reading freed memory.
TEST_F(ReportRunTest, AFailedRecordStepEndsTheRunAndTheSummaryReportsIt) {
    ASSERT_NE(0xFFFF, Register());
    CountRecordsInstead();
    // The records at 0 and 1 seconds are accepted and the one at 2 seconds fails, with seven more
    // behind it in the log.
    gFailAt = 2;
    std::string log;
    for (uint32_t i = 0; i < 10; ++i) log += LogLine("10.0.0.1", i, "/a");
    MakeProfile({log});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    Drive(run);
    EXPECT_EQ(2u, gAnalysed.size());
    EXPECT_TRUE(Inside(run)->failed);
    EXPECT_EQ(nullptr, Inside(run)->analysis);
    EXPECT_EQ(100u, ADT_GetReportDonePercent(run));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ZAN_REPORT_DONE, ZAN_PeekReport(run, nullptr, nullptr));
    EXPECT_EQ(2u, gAnalysed.size());
    // A report engine is given here, so the answer 0 comes from the failed run and not from a
    // missing engine.
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, &HostReportEngine));
    EXPECT_EQ("The analysis of a record failed (out of memory); the report stops there.", SummaryError());
    Close(run);
    // Checked again after the close, because records still in the queue must be dropped there and
    // not analysed.
    EXPECT_EQ(2u, gAnalysed.size());
}

// A log that fails under its reader in the middle is no complete log: the
// run ends with an error that the summary reports, not with a report of
// the records read before the failure.
TEST_F(ReportRunTest, ALogThatFailsInTheMiddleEndsTheRunWithAnError) {
    ASSERT_NE(0xFFFF, Register());
    std::string log;
    // A line takes 67 bytes, so the log has about 134,000.
    for (uint32_t i = 0; i < 2000; ++i) log += LogLine("10.0.0.1", i, "/a");  // far more than one reader buffer
    MakeProfile({log});
    ZanReportRun* run = Create();
    ASSERT_NE(nullptr, run);
    uint16_t flag = 0;
    // The first steps must succeed, so that the failure strikes a run that is already under way
    // with its log open.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ZAN_REPORT_MORE, ZAN_PeekReport(run, nullptr, &flag));
    ASSERT_EQ(1, qvtest::FailReadsOf(dataFolder() + "access0.log"));
    Drive(run);
    // Records already in the reader's buffer still come out after the reads begin to fail, so the
    // count passes 5. It stays below 2000 because the rest of the log cannot be read.
    EXPECT_GT(ADT_GetReportRecCount(run), 5u);
    EXPECT_LT(ADT_GetReportRecCount(run), 2000u);
    EXPECT_TRUE(Inside(run)->failed);
    EXPECT_EQ(nullptr, Inside(run)->analysis);
    EXPECT_EQ(100u, ADT_GetReportDonePercent(run));
    EXPECT_EQ(0, ZAN_DoSummary(run, nullptr, nullptr, &HostReportEngine));
    // The run must be told apart from one that came to the normal end of its log: both stop with
    // ZAN_REPORT_DONE, and only the failure leaves this text.
    EXPECT_EQ(kLogReadFailedText, SummaryError());
    Close(run);
}

TEST_F(ReportRunTest, ASecondHostRunIsRefusedWhileTheFirstIsOpen) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    ZanReportRun* first = Create();
    ASSERT_NE(nullptr, first);
    // Refused before anything is set up, so the cookie settings, the queue and the log list of the
    // first run stay as they are.
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ("Another report run is open; close it first.", SummaryError());
    // The first run is untouched and runs to its end.
    EXPECT_EQ(1u, Drive(first));
    Close(first);
    ZanReportRun* second = Create();
    ASSERT_NE(nullptr, second);
    // The refusal left an error text; making the next run clears it.
    EXPECT_EQ("", SummaryError());
}

TEST_F(ReportRunTest, RefusedRuns) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    // Activity files that cannot be made (no data folder to hold them).
    const std::string data = engine.DataFolder();
    // The activity files need a folder below the data folder. With a path that does not exist
    // ReportRun_StartActivity fails, and creation has to give up after the logs were already
    // selected.
    engine.ReplaceDataFolder(data + "no/such/folder/");
    EXPECT_EQ(nullptr, Create(kHitTestMarch1, kMarch3End, nullptr, {}, ZAN_REPORT_MODE_ACTIVITY | 1));
    EXPECT_EQ("The activity-detail files could not be made.", SummaryError());
    engine.ReplaceDataFolder(data);
    // The host's cancel flag stops the log selection.
    int32_t cancel = 1;
    // The engine keeps the address, not the value, so setting the variable to 0 further down lifts
    // the cancel without another call.
    engine.SetCancelFlag(&cancel);
    EXPECT_EQ(nullptr, Create());
    EXPECT_EQ(0, status_);
    EXPECT_EQ("The report was cancelled.", SummaryError());
    // Neither left a run open.
    cancel = 0;
    // Succeeds only if both refusals left the host's entry null and the profile's log list usable.
    EXPECT_NE(nullptr, Create());
}

TEST_F(ReportRunTest, AnActivityRunWritesViewBuffersThatItsCloseRemoves) {
    std::string strings = qvtest::SourceDir() + "/host/strings/en.txt";
    ASSERT_NE(0xFFFF, Register(0, nullptr, nullptr, nullptr, strings.c_str()));
    MakeProfile({LogLine("10.0.0.1", 0, "/a.html") +
                 "10.0.0.2 - - [01/Mar/2024:10:00:10 +0000] \"GET /missing.html HTTP/1.0\" 404 0\n" +
                 LogLine("10.0.0.3", 20, "/c.html")});
    // The other steps must be the library's, since they write the activity. Only the analysis is
    // replaced, to show that an activity run does not reach it.
    DNSRecordSteps steps = wiredSteps_;  // the library's steps, analysis counted
    steps.analyze = &CountingAnalysis;
    engine.SetWiring(steps);
    status_ = 0xABCD;
    // Called directly because Create has no parameters for the activity name, the line width and
    // the split kind. The run is therefore added to open_ by hand.
    ZanReportRun* run = ZAN_Cre8Report(nullptr, profile_.get(), profilePath().c_str(), "Shop activity", nullptr, 80,
                                       0, kHitTestMarch1, kMarch3End, ZAN_REPORT_MODE_ACTIVITY | 1, 6, nullptr,
                                       nullptr, nullptr, nullptr, 0, 0, &status_);
    ASSERT_NE(nullptr, run) << SummaryError();
    open_.push_back(run);
    EXPECT_EQ(0, status_);
    EXPECT_EQ(3u, Drive(run));
    EXPECT_TRUE(gAnalysed.empty());  // written, not analysed
    EXPECT_FALSE(Inside(run)->failed);

    // Split by result: one buffer per result, its label behind the key.
    ASSERT_EQ(2, ADT_ViewReportCount(run));
    struct Buffer {
        const char* label;
        std::vector<const char*> urls;
        const char* absent;
    } buffers[] = {{"Successful", {"a.html", "c.html"}, "missing.html"}, {"Failed", {"missing.html"}, "a.html"}};
    std::string folder;
    for (int32_t n = 0; n < 2; ++n) {
        const Buffer& b = buffers[n];
        SCOPED_TRACE(b.label);
        // Chooses the current buffer. The file name asked for below belongs to that buffer, so
        // this call has to come first.
        ADT_SetViewReportBuffer(run, n);
        ASSERT_EQ(n, ADT_GetViewReportBufferNum(run));
        ASSERT_NE(nullptr, ADT_GetViewReportDescPtr(run, n));
        // The label starts 260 bytes into the description; the key lies in front of it.
        EXPECT_STREQ(b.label, ADT_GetViewReportDescPtr(run, n) + 260);
        char path[ZAN_ACTIVITY_PATH_SIZE] = "";
        ASSERT_NE(nullptr, ADT_GetReportASCII_Filename(run, path));
        folder = std::filesystem::path(path).parent_path().string();
        const std::string text = qvtest::ReadFile(path);
        // The header names the profile file, the first log the selection
        // found and the activity.
        EXPECT_NE(std::string::npos, text.find("Activity Detail for " + profilePath())) << text;
        EXPECT_NE(std::string::npos, text.find("Log File:\t\x01\x0e" + dataFolder() + "access0.log")) << text;
        EXPECT_NE(std::string::npos, text.find("Activity:\t\x01\x0eShop activity\r\n")) << text;
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the break the A of "Activity" would become part of the escape.
        EXPECT_NE(std::string::npos, text.find("Report Type:\t\x01\x0e" "Activity Events")) << text;
        size_t events = 0;
        for (size_t at = text.find("Event:"); at != std::string::npos; at = text.find("Event:", at + 1)) ++events;
        EXPECT_EQ(b.urls.size(), events) << text;
        for (const char* url : b.urls) EXPECT_NE(std::string::npos, text.find(url)) << url;
        // The record with status 404 must be in the Failed buffer only, and the two with 200 in
        // the other only.
        EXPECT_EQ(std::string::npos, text.find(b.absent)) << text;
    }
    // A find limited to position 0 is a test for the prefix: the run's private folder must lie
    // below the data folder.
    EXPECT_EQ(0u, folder.rfind(dataFolder(), 0)) << folder;
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    Close(run);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ReportRunTest, ARealtimeStepRunCopiesTheSettingsButNotTheContext) {
    ASSERT_NE(0xFFFF, Register());
    MakeProfile({LogLine("10.0.0.1", 0, "/a")});
    char path[ZAN_REPORT_PATH_SIZE] = "out.htm";
    ZanReportRun* run = Create(kHitTestMarch1, kMarch3End, path);
    ASSERT_NE(nullptr, run);
    const ReportRun* from = Inside(run);
    // The step run is freed at the end of the test, before TearDown closes the run it was copied
    // from and frees the profile that both point to.
    ReportRunPtr step(ReportRun_NewRealtime(from));
    ASSERT_NE(nullptr, step);
    EXPECT_EQ(from->startTime, step->startTime);
    EXPECT_EQ(from->endTime, step->endTime);
    EXPECT_EQ(from->mode, step->mode);
    EXPECT_EQ(from->outputPath, step->outputPath);
    EXPECT_EQ(from->datfilesFolder, step->datfilesFolder);
    EXPECT_EQ(from->profile, step->profile);
    EXPECT_EQ(nullptr, step->analysis);
    ASSERT_NE(nullptr, step->recordQueue);
    // The step run needs a queue of its own, so that its records do not mix with those of the run
    // it was copied from.
    EXPECT_NE(from->recordQueue, step->recordQueue);
    EXPECT_NE(nullptr, step->tableLimits);
}

}  // namespace report_run_test
}  // namespace
ZAN_NAMESPACE_END
