/*
 * Checks when GetFleetbaseTimeRange answers from its cache file and when it opens the database and
 * scans the index. The tests let a first call make the index for the logs of 15 to 17 May, then
 * FillRecords rewrites its records on disk and Touch sets its modification time. Order matters:
 * rewriting the index changes its time, so Touch has to come after FillRecords, and WriteCache has
 * to carry the time last set for the cache to count.
 */
#include "resultsdb/FleetbaseTimeRange.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/ini/Ini.h"
#include "resultsdb/FleetbaseTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

class FleetbaseTimeRangeTest : public FleetbaseTest {
protected:
    std::string cache() const { return PathIn(daily(), kTimeRangeCacheName); }
    // Sets the modification time of master.dat.
    void Touch(uint32_t seconds) {
        // The first element is the access time and the second the modification time; the cache
        // stamp is compared with the second.
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, master().c_str(), times, 0), 0);
    }
    long CacheValue(const char* key) {
        char text[64];
        ::GetPrivateProfileString("Default", key, "missing", text, sizeof text, cache().c_str());
        // The default "missing" has no digits and reads as 0, so a result of 0 can mean an absent
        // key as well as a stored 0.
        return std::strtol(text, nullptr, 10);
    }
    void WriteCache(long modTime, long first, long last) {
        qvtest::WriteFile(cache(), "[Default]\r\nModTime=" + std::to_string(modTime) + "\r\nFirstRecordTime=" +
                                       std::to_string(first) + "\r\nLastRecordTime=" + std::to_string(last) + "\r\n");
    }
    // Stores something in the records of 16 and 17 May.
    void FillRecords() {
        std::vector<FleetbasePeriodEntry> records = Records(master());
        // The indices below rely on the three days of the logs: record 0 is 15 May and stays
        // empty.
        ASSERT_EQ(records.size(), 3u);
        // 16 May becomes closed and 17 May partial up to 01:00. The span must therefore run from
        // the start of 16 May to 01:00 on 17 May, leaving out the empty first day.
        records[1].LastAnalysed = records[1].End + 1;
        records[2].LastAnalysed = records[2].Start + 3600;
        std::vector<uint8_t> bytes = EncodeMasterFile(records);
        qvtest::WriteFile(master(), std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(FleetbaseTimeRangeTest, ProfilesWithoutADatabaseOrLogsGetNoSpanAndNothingIsMade) {
    SetLogs(profile.get(), Utc(2015, 5, 15), Utc(2015, 5, 17));
    for (uint16_t flag : {0, 2}) {  // none, and an ODBC data source this engine cannot read
        SCOPED_TRACE(flag);
        // Values other than 0 show that the call itself clears the span, even when it finds no
        // database.
        profile->FleetbaseFirstTime = 5;
        profile->FleetbaseLastTime = 6;
        profile->FleetbaseFlag = flag;
        GetFleetbaseTimeRange(profile.get());
        EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, 0u);
        EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, 0u);
        EXPECT_FALSE(fs::exists(FleetbaseFolder(*profile)));
    }
    profile->FleetbaseFlag = 1;
    SetLogs(profile.get(), 0, 0);
    GetFleetbaseTimeRange(profile.get());
    EXPECT_FALSE(fs::exists(FleetbaseFolder(*profile))) << "no logs and no index: no folders, no cache";
    GetFleetbaseTimeRange(nullptr);
}

TEST_F(FleetbaseTimeRangeTest, TheScanMakesTheIndexForTheLogsAndReadsTheSpanItHolds) {
    SetLogs(profile.get(), Utc(2015, 5, 15, 8), Utc(2015, 5, 17, 9));
    GetFleetbaseTimeRange(profile.get());
    EXPECT_EQ(Records(master()).size(), 3u);
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, 0u) << "nothing stored yet";
    EXPECT_EQ(FleetbaseUseCount(), 0) << "the use taken is closed";
    EXPECT_TRUE(fs::exists(cache()));

    FillRecords();
    // A time well in the past. Left at the present second, the index would get a cache with stamp
    // 0, and the check of ModTime below would fail.
    Touch(Utc(2020, 1, 1));
    GetFleetbaseTimeRange(profile.get());
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, Utc(2015, 5, 16));
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, Utc(2015, 5, 17, 1));
    EXPECT_EQ(CacheValue("ModTime"), static_cast<long>(Utc(2020, 1, 1)));
    EXPECT_EQ(CacheValue("FirstRecordTime"), static_cast<long>(Utc(2015, 5, 16)));
    EXPECT_EQ(CacheValue("LastRecordTime"), static_cast<long>(Utc(2015, 5, 17, 1)));
}

TEST_F(FleetbaseTimeRangeTest, AValidCacheOfAnUnchangedIndexSparesTheOpenAndARewriteScansAgain) {
    SetLogs(profile.get(), Utc(2015, 5, 15), Utc(2015, 5, 17));
    GetFleetbaseTimeRange(profile.get());
    FillRecords();
    Touch(Utc(2020, 1, 1));
    // A cache whose span the index does not hold shows whether the index
    // was read; logs reaching further show whether it was opened.
    WriteCache(Utc(2020, 1, 1), 1000, 2000);
    // These logs reach beyond the index on both sides, so opening the database would add records;
    // the count of 3 below shows it was not opened.
    SetLogs(profile.get(), Utc(2015, 5, 1), Utc(2015, 6, 1));
    GetFleetbaseTimeRange(profile.get());
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, 1000u);
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, 2000u);
    EXPECT_EQ(Records(master()).size(), 3u) << "the database was not opened";

    // The cache still carries 1 January, so its stamp no longer matches.
    Touch(Utc(2020, 1, 2));  // any rewrite of a record changes the time
    GetFleetbaseTimeRange(profile.get());
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, Utc(2015, 5, 16));
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, Utc(2015, 5, 17, 1));
    // 1 May to 1 June is 31 + 1 days.
    EXPECT_EQ(Records(master()).size(), 32u) << "opened for the logs' span";
    EXPECT_EQ(CacheValue("FirstRecordTime"), static_cast<long>(Utc(2015, 5, 16)));

    // Each row fails one condition of a usable cache: a first time of 0, a last time of 0, or a
    // stamp that differs from the index's time of 3 January.
    struct Case {
        const char* what;
        long modTime, first, last;
    } untrusted[] = {
        {"no first time", static_cast<long>(Utc(2020, 1, 3)), 0, 2000},
        {"no last time", static_cast<long>(Utc(2020, 1, 3)), 1000, 0},
        {"another modification time", static_cast<long>(Utc(2020, 1, 4)), 1000, 2000},
    };
    for (const Case& c : untrusted) {
        SCOPED_TRACE(c.what);
        Touch(Utc(2020, 1, 3));
        // Written anew in each round, because the call before it replaced the cache with the span
        // it scanned.
        WriteCache(c.modTime, c.first, c.last);
        GetFleetbaseTimeRange(profile.get());
        EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, Utc(2015, 5, 16));
    }
}

// The cache's stamp has whole seconds: a cache written in the second its
// index was last changed would survive a second change within that second.
TEST_F(FleetbaseTimeRangeTest, ACacheOfAnIndexChangedThisSecondIsNotTrusted) {
    SetLogs(profile.get(), Utc(2015, 5, 15), Utc(2015, 5, 17));
    GetFleetbaseTimeRange(profile.get());
    FillRecords();  // changed now
    GetFleetbaseTimeRange(profile.get());
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, Utc(2015, 5, 16));
    // An absent key would read as 0 too; the first record time checked next shows that the cache
    // really was written.
    EXPECT_EQ(CacheValue("ModTime"), 0) << "written as not to be trusted";
    EXPECT_EQ(CacheValue("FirstRecordTime"), static_cast<long>(Utc(2015, 5, 16)));
}

}  // namespace
ZAN_NAMESPACE_END
