// The results database through the engine's exports: its paths, the index
// read for display, its deletion with a profile or on its own, and the
// incremental update's hold on the index.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/ProfileExports.h"
#include "profile/AnalysisProfileFiles.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/MasterFileLock.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/ResultsDatabase.h"
#include "zanthor/ServerList.h"

// Checks what the engine's exported database calls return and what they leave on disk. The tests
// plant files or open a database through the fixture's profile, call an export, then compare the
// result code with the folder contents. FleetbaseFlag decides whether the index is read or deleted
// at all, so tests change it between calls on the same database. Where a test opens a database
// itself, it closes it before asking for its deletion.
ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

class ResultsDatabaseExports : public FleetbaseTest {};

TEST_F(ResultsDatabaseExports, ThePathsOfADatabaseAndItsKindFolders) {
    char database[FLEETBASE_PATH_SIZE], kind[FLEETBASE_PATH_SIZE];
    std::string expected = app() + Flavor::kModuleFolder + "/datfiles/00000001.dat";
    EXPECT_EQ(ConstructFleetbasePath(profile.get(), database, nullptr, 0), database);
    EXPECT_EQ(database, expected);
    struct Case {
        int32_t kind;
        const char* name;
    } cases[] = {{0, "/daily"}, {1, "/weekly"}, {2, "/monthly"}, {3, "/quartrly"}, {4, "/yearly"}, {5, nullptr}};
    // The call returns the kind buffer when one is given. Kind 5 is out of range and must empty
    // that buffer, which still holds the yearly path from the round before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ConstructFleetbasePath(profile.get(), database, kind, c.kind), kind);
        EXPECT_EQ(kind, c.name ? expected + c.name : std::string());
    }
    // With its leading slash the repository takes FLEETBASE_PATH_SIZE - 4 characters, which fits
    // with the terminator. "/daily" adds 6 more, 2 past the buffer size, so kind must come back
    // empty while database stays whole.
    std::string longRepository(FLEETBASE_PATH_SIZE - 5, 'r');
    std::snprintf(profile->FleetbaseRepository, sizeof profile->FleetbaseRepository, "/%s", longRepository.c_str());
    ConstructFleetbasePath(profile.get(), database, kind, 0);
    EXPECT_STREQ(database, ("/" + longRepository).c_str());
    EXPECT_STREQ(kind, "") << "a folder that does not fit is not cut into another one";
}

TEST_F(ResultsDatabaseExports, TheCompanionOfAPeriodFileIsRemovedBesideIt) {
    std::string period = dir / "db.dat/daily/386d4380.dat";
    fs::create_directories(dir / "db.dat/daily");
    qvtest::WriteFile(period, "period");
    qvtest::WriteFile(dir / "db.dat/daily/386d4380.roi", "companion");
    if (zan::Flavor::kStream) {
        // The stream engine keeps nothing beside a period file.
        EXPECT_EQ(FBCartridgeSpecificDelete(period.c_str()), 0);
        EXPECT_TRUE(fs::exists(dir / "db.dat/daily/386d4380.roi"));
        EXPECT_TRUE(fs::exists(period));
        return;
    }
    EXPECT_EQ(FBCartridgeSpecificDelete(period.c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "db.dat/daily/386d4380.roi"));
    EXPECT_TRUE(fs::exists(period));
    // The file name has no dot but its folder db.dat does. A search for the last dot in the whole
    // path would pick the folder's, so the check after this makes sure the folder survives.
    EXPECT_EQ(FBCartridgeSpecificDelete((dir / "db.dat/daily/386d4380").c_str()), 0) << "no dot in the name";
    EXPECT_TRUE(fs::exists(dir / "db.dat"));
    EXPECT_EQ(FBCartridgeSpecificDelete(period.c_str()), -1) << "already gone";
}

TEST_F(ResultsDatabaseExports, TheIndexIsReadAsItStands) {
    // Starts at 99 so that the 0 checked below must have been written by the call, even though no
    // index exists.
    uint32_t count = 99;
    EXPECT_EQ(ZAN_ResultsDatabase_ReadIndex(profile.get(), nullptr, 0, &count), ZAN_RESULTSDB_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(fs::exists(master())) << "reading makes nothing";

    fs::create_directories(daily());
    std::vector<FleetbasePeriodEntry> entries = PeriodEntriesFor(Utc(2015, 5, 15), Utc(2015, 5, 17));
    // LastAnalysed decides the state: one second past End gives closed, 60 seconds after Start
    // gives partial. The range makes three entries, so the two records passed below are fewer than
    // the count returned.
    entries[0].LastAnalysed = entries[0].End + 1;
    entries[1].LastAnalysed = entries[1].Start + 60;
    std::vector<uint8_t> bytes = EncodeMasterFile(entries);
    qvtest::WriteFile(master(), std::string(bytes.begin(), bytes.end()));
    ZanPeriodRecord records[2];
    ASSERT_EQ(ZAN_ResultsDatabase_ReadIndex(profile.get(), records, 2, &count), ZAN_RESULTSDB_READ);
    EXPECT_EQ(count, 3u) << "the count of the whole index";
    // The name is the period's start in hexadecimal: 0x55553700 is 1431648000, midnight UTC on 15
    // May 2015.
    EXPECT_STREQ(records[0].DataFile, "55553700.dat");
    EXPECT_EQ(records[0].State, ZAN_PERIOD_CLOSED);
    EXPECT_EQ(records[1].State, ZAN_PERIOD_PARTIAL);
    EXPECT_EQ(records[1].LastAnalysed, entries[1].Start + 60);
    EXPECT_EQ(FleetbaseUseCount(), 0);

    // The index is still on disk, so the flag alone changes the result.
    profile->FleetbaseFlag = 0;
    EXPECT_EQ(ZAN_ResultsDatabase_ReadIndex(profile.get(), records, 2, &count), ZAN_RESULTSDB_NONE);
    profile->FleetbaseFlag = 2;
    EXPECT_EQ(ZAN_ResultsDatabase_ReadIndex(profile.get(), records, 2, &count), ZAN_RESULTSDB_FAILED);
}

TEST_F(ResultsDatabaseExports, TheDatabaseGoesWithItsProfileOnlyWhenAskedFor) {
    std::string folder = ProfileFolder();
    fs::create_directories(folder);
    // The keeping pass runs first, so the second pass opens the index that survived it and then
    // removes it. The profile file is written again in both passes because ZAN_DeleteSet removes
    // it either way.
    for (int32_t deleteDatabase : {0, 1}) {
        SCOPED_TRACE(deleteDatabase);
        qvtest::WriteFile(folder + "00000001." + Flavor::kProfileExtension, "[Profile]\r\nVersion=5\r\n");
        SetLogs(profile.get(), Utc(2015, 5, 15), Utc(2015, 5, 16));
        FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 15), Utc(2015, 5, 16), 1);
        ASSERT_NE(db, nullptr);
        CloseFleetbaseDatabase(db);
        std::string name = std::string("00000001.") + Flavor::kProfileExtension;
        ZAN_DeleteSet(profile.get(), name.c_str(), deleteDatabase, 0);
        EXPECT_FALSE(fs::exists(folder + name));
        EXPECT_EQ(fs::exists(master()), deleteDatabase == 0);
    }
    // The last pass deleted the database, so it is made again for the deletion without the
    // profile.
    ASSERT_EQ(OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 15), Utc(2015, 5, 16), 1) != nullptr, true);
    CloseOpenFleetbaseDatabase();
    profile->FleetbaseFlag = 0;
    ZAN_DeleteRealtimeDatabase(profile.get());
    EXPECT_TRUE(fs::exists(master())) << "FleetbaseFlag 0: nothing is deleted";
    profile->FleetbaseFlag = 1;
    ZAN_DeleteRealtimeDatabase(profile.get());
    EXPECT_FALSE(fs::exists(FleetbaseFolder(*profile)));
    ZAN_DeleteRealtimeDatabase(nullptr);
}

#if !ZAN_FLAVOR_STREAM  // the streaming engine reads no web log and stores no period yet
// Two updates of one database at once (two processes, or two opens of its
// index) would interleave their writes: the second fails at once.
TEST_F(ResultsDatabaseExports, AnUpdateFailsAtOnceWhileAnotherHoldsTheIndex) {
    profile->RealtimeAnalysis = 1;
    std::string log = dataFolder() + "shop.log";
    // One hit on each of two days, which must give two records in the index.
    qvtest::WriteFile(log,
                      "10.0.0.1 - - [15/May/2015:10:00:00 +0000] \"GET / HTTP/1.0\" 200 10 \"-\" \"-\"\n"
                      "10.0.0.1 - - [16/May/2015:10:00:00 +0000] \"GET / HTTP/1.0\" 200 10 \"-\" \"-\"\n");
    ServerList_AddServer(&profile->Servers, "shop", log.c_str(), "", "");
    ZanRealtimeHost host{1, nullptr};
    EXPECT_EQ(ZAN_UpdateRealtime(&host, profile.get(), nullptr), REALTIME_UPDATE_ADDED);
    EXPECT_EQ(Records(master()).size(), 2u) << "the update made the index for the logs";
    EXPECT_EQ(FleetbaseUseCount(), 0) << "and closed it at its end";
    // (The day's run says that this scratch folder has no language file.)
    for (const std::string& m : Messages()) EXPECT_EQ(m.find("results database"), std::string::npos) << m;
    Messages().clear();

    MasterFileLock other;
    ASSERT_EQ(other.Acquire(master()), LockResult::Locked);
    // Cleared first so that the 1 checked below comes from the refused call.
    profile->RealtimeNothingAdded = 0;
    EXPECT_EQ(ZAN_UpdateRealtime(&host, profile.get(), nullptr), REALTIME_UPDATE_IN_USE);
    EXPECT_EQ(+profile->RealtimeNothingAdded, 1) << "the host need not call again";
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Quorvane Error : The results database of profile 00000001 is being updated by "
                                 "another program"),
              std::string::npos)
        << Messages()[0];
    EXPECT_EQ(FleetbaseUseCount(), 0);
    // While this lock is held an update returns in use, so it must go before the next one.
    other.Release();

    std::vector<FleetbasePeriodEntry> closed = Records(master());
    // Both days now count as analysed past their end, so the update finds no period to do although
    // the log is still there.
    for (FleetbasePeriodEntry& e : closed) e.LastAnalysed = e.End + 1;
    std::vector<uint8_t> bytes = EncodeMasterFile(closed);
    qvtest::WriteFile(master(), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(ZAN_UpdateRealtime(&host, profile.get(), nullptr), REALTIME_UPDATE_NO_PERIOD);

    // The index still holds closed periods only, yet the result is now failed, so a missing log
    // outweighs having no period to update.
    fs::remove(log);
    EXPECT_EQ(ZAN_UpdateRealtime(&host, profile.get(), nullptr), REALTIME_UPDATE_FAILED) << "no log";
}
#endif

}  // namespace
ZAN_NAMESPACE_END
