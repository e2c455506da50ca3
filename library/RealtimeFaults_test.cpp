// A realtime report whose range update cannot write a period's record back
// into the index: the update of the range stops at that period, the
// database is closed and nothing more is read, analysed or written; the
// host is told why. The write fails for real: every descriptor the process
// holds on master.dat is swapped for a read-only one on the same file while
// the update runs (root may write a file whatever its mode says).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM  // the web engine's analysis
#include "webanalysis/AnalysisContext.h"
#include "webreport/ReportRunControl.h"
#include "profile/AnalysisProfileFiles.h"
#include "library/RealtimeTestFixture.h"
#include "webresults/PeriodFile.h"
#include "webresults/RealtimeAnalysis.h"
#include "tests/support/FailingReads.h"
#include "tests/support/LogLines.h"

ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

using qvtest::weblog::Line;

// Four days with records, and one of the fifth so that they are complete.
std::string FourDays() {
    return Line("10.0.0.1", "01/Mar/2024:09:00:00", "/index.html") +
           Line("10.0.0.1", "01/Mar/2024:09:01:00", "/shoes.html") +
           Line("10.0.0.2", "02/Mar/2024:10:00:00", "/index.html") +
           Line("10.0.0.3", "03/Mar/2024:11:00:00", "/index.html") +
           Line("10.0.0.3", "03/Mar/2024:11:02:00", "/cart.html") +
           Line("10.0.0.4", "04/Mar/2024:12:00:00", "/index.html") +
           Line("10.0.0.5", "05/Mar/2024:08:00:00", "/index.html");
}
const std::vector<uint32_t> kHitsOfFourDays = {2, 1, 2, 1};

// The host's status callback: the first text of the update (the first
// period of the range is about to be updated) makes master.dat read-only.
std::string gMaster;
int gSwapped = 0;
int32_t ReadOnlyIndexOnFirstStatus(int32_t, const char*, int32_t) {
    if (gSwapped == 0 && !gMaster.empty()) gSwapped = qvtest::FailWritesOf(gMaster);
    return 0;
}

// The report engine: counts its calls and keeps the hits of the first
// four slots (the days of the range).
int gEngineCalls = 0;
std::vector<uint32_t> gDayHits;
int32_t CountingEngine(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run, void*, void*,
                       void*) {
    ++gEngineCalls;
    gDayHits.clear();
    if (const ReportRun* inside = reinterpret_cast<const ReportRun*>(run); inside && inside->analysis)
        gDayHits.assign(inside->analysis->templateTables.hitsBySlot, inside->analysis->templateTables.hitsBySlot + 4);
    return 0;
}

class RealtimeIndexFault : public RealtimeShopTest {
protected:
    void SetUp() override {
        RealtimeShopTest::SetUp();
        WriteShopLog(FourDays());
        ReadShopLog(profile.get(), "shop");
        gMaster.clear();
        gSwapped = 0;
        gEngineCalls = 0;
    }
    void TearDown() override {
        gMaster.clear();
        CloseLogs(profile.get());
        RealtimeShopTest::TearDown();
    }

    ZanReportRun* MakeRun(uint32_t start, uint32_t end) {
        return MakeAnalyseRun(profile.get(), "00000001.wlp", start, end);
    }
    bool PeriodFileOf(uint32_t start) { return fs::exists(PathIn(daily(), PeriodFileName(start))); }
};

TEST_F(RealtimeIndexFault, ARecordThatWillNotWriteEndsTheRangeUpdateAtOnce) {
    // One update call stores the first day and closes it; the index holds
    // the other days empty.
    ZanRealtimeHost host{};
    host.UpdateEnabled = 1;
    ASSERT_EQ(ZAN_UpdateRealtime(&host, profile.get(), nullptr), REALTIME_UPDATE_ADDED) << LastSummaryError();
    ASSERT_EQ(Records(master()).size(), 5u);
    ASSERT_EQ(Records(master())[1].LastAnalysed, 0u);
    const std::string index = qvtest::ReadFile(master());

    // The range's update is about to bring Mar 2..4 up to date when the
    // index stops taking writes: the first record that would not write
    // ends it with 10, and the database is closed.
    gMaster = master();
    ZanReportRun* run = MakeRun(kMarch1, kMarch1 + 4 * kDay);
    ASSERT_NE(run, nullptr);
    std::string error;
    EXPECT_EQ(RunRealtimeAnalysis(profile.get(), ProfileFilePath(*profile).c_str(), reinterpret_cast<ReportRun*>(run),
                                  &profile->Servers, &ReadOnlyIndexOnFirstStatus, false, &error),
              kRealtimeIndexNotWritten);
    EXPECT_GE(gSwapped, 1) << "master.dat was open while the range was updated";
    EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
    EXPECT_EQ(FleetbaseUseCount(), 0) << "the database is closed";
    ZAN_CloseReport(run, 0);
    // Nothing after the failed record: the later days were neither analysed
    // nor stored, and the index is as it was.
    EXPECT_FALSE(PeriodFileOf(kMarch1 + 2 * kDay));
    EXPECT_FALSE(PeriodFileOf(kMarch1 + 3 * kDay));
    EXPECT_EQ(qvtest::ReadFile(master()), index);

    // Through the export the host is told why, gets no report, and the run
    // is closed.
    gSwapped = 0;
    run = MakeRun(kMarch1, kMarch1 + 4 * kDay);
    ASSERT_NE(run, nullptr);
    ClearSummaryError();
    EXPECT_EQ(ZAN_DoRealtime(run, 0, nullptr, &ReadOnlyIndexOnFirstStatus, nullptr, &CountingEngine),
              ZAN_REALTIME_FAILED);
    EXPECT_GE(gSwapped, 1);
    EXPECT_NE(LastSummaryError().find("could not be written"), std::string::npos) << LastSummaryError();
    EXPECT_EQ(gEngineCalls, 0);
    EXPECT_EQ(HostReportRun(), nullptr) << "closed";
    EXPECT_EQ(FleetbaseUseCount(), 0);
    EXPECT_FALSE(PeriodFileOf(kMarch1 + 2 * kDay));
    EXPECT_EQ(qvtest::ReadFile(master()), index);

    // Once the index takes writes again the same report brings every day up
    // to date and counts each record once (the day whose record failed is
    // analysed again from its start, not added to what was written of it).
    gMaster.clear();
    run = MakeRun(kMarch1, kMarch1 + 4 * kDay);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(ZAN_DoRealtime(run, 0, nullptr, nullptr, nullptr, &CountingEngine), ZAN_REALTIME_DONE)
        << LastSummaryError();
    EXPECT_EQ(gEngineCalls, 1);
    EXPECT_EQ(gDayHits, kHitsOfFourDays);
}

TEST_F(RealtimeIndexFault, ARangeUpdateOfSeveralDaysStoresTheRecordsOfEach) {
    // Only the first day stored; the report's range update brings the next
    // three up to date one after the other on the same run, each with its
    // own records (the reading of one day's window does not end the next).
    ZanRealtimeHost host{};
    host.UpdateEnabled = 1;
    ASSERT_EQ(ZAN_UpdateRealtime(&host, profile.get(), nullptr), REALTIME_UPDATE_ADDED) << LastSummaryError();
    ZanReportRun* run = MakeRun(kMarch1, kMarch1 + 4 * kDay);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(ZAN_DoRealtime(run, 0, nullptr, nullptr, nullptr, &CountingEngine), ZAN_REALTIME_DONE)
        << LastSummaryError();
    EXPECT_EQ(gDayHits, kHitsOfFourDays);
    for (uint32_t day = 1; day < 4; ++day) EXPECT_TRUE(PeriodFileOf(kMarch1 + day * kDay)) << "day " << day + 1;
}

}  // namespace
ZAN_NAMESPACE_END

#endif  // !ZAN_FLAVOR_STREAM
