/*
 * Builds a database folder with the kinds of file a database can leave behind, deletes it, and
 * compares what remains on disk. The cases differ in where the folder lies, which flag the profile
 * carries and whether the index is locked. Deletion takes the index lock before it removes files,
 * so a test that holds that lock sees the folder untouched.
 */
#include "resultsdb/FleetbaseDeletion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/MasterFileLock.h"

ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

// Holds the builder of a full database folder that the tests below start from.
class FleetbaseDeletionTest : public FleetbaseTest {
protected:
    // A database of three days, two of them with period files and
    // companions, its cache, a damaged index kept aside and a leftover
    // temporary file.
    void MakeDatabase(AnalysisProfile* p) {
        SetLogs(p, Utc(2015, 5, 15), Utc(2015, 5, 17));
        // Opened only to have the folders and a three-record index made, then closed again so that
        // no use is left when the deletion runs.
        FleetbaseDatabase* db = OpenFleetbaseDatabase(p, nullptr, Utc(2015, 5, 15), Utc(2015, 5, 17), 1);
        // A failure here returns from this helper only; the calling test runs on.
        ASSERT_NE(db, nullptr);
        CloseFleetbaseDatabase(db);
        // 17 May gets no files although the index names one for it, so deletion also meets a
        // listed period file that does not exist.
        for (int day : {15, 16}) {
            std::string name = PeriodFileName(Utc(2015, 5, day));
            qvtest::WriteFile(PathIn(daily(p), name), "period");
            qvtest::WriteFile(PathIn(daily(p), name.substr(0, 8) + ".roi"), "companion");
        }
        // 1 April is outside the indexed days, so this file can be found only by scanning the
        // folder for names of the period form.
        qvtest::WriteFile(PathIn(daily(p), PeriodFileName(Utc(2015, 4, 1))), "a day the index lost");
        qvtest::WriteFile(PathIn(daily(p), kTimeRangeCacheName), "[Default]\r\n");
        qvtest::WriteFile(master(p) + ".bad", "old damage");
        qvtest::WriteFile(PathIn(daily(p), ".~master.dat.Ab12Cd"), "left by a crash");
        // Such a name has 21 characters: 2 for ".~", 12 for the period file name and 7 for the dot
        // with its six-character ending.
        qvtest::WriteFile(PathIn(daily(p), ".~" + PeriodFileName(Utc(2015, 5, 16)) + ".Zx9Yw8"), "a period's too");
    }
};

TEST_F(FleetbaseDeletionTest, TheDefaultFolderGoesWhole) {
    MakeDatabase(profile.get());
    EXPECT_TRUE(DeleteFleetbaseDatabase(profile.get()));
    EXPECT_FALSE(fs::exists(FleetbaseFolder(*profile)));
    // Only the daily folder and the database folder are removed; their parent is left even if it
    // is now empty.
    EXPECT_TRUE(fs::exists(app() + Flavor::kModuleFolder + "/datfiles"));
}

// A repository may name a folder that holds other files: only what the
// database owns is removed, and a folder only when it is left empty.
TEST_F(FleetbaseDeletionTest, OnlyWhatTheDatabaseOwnsGoesFromARepositoryFolder) {
    std::string shared = dir / "shared";
    std::snprintf(profile->FleetbaseRepository, sizeof profile->FleetbaseRepository, "%s", shared.c_str());
    MakeDatabase(profile.get());
    qvtest::WriteFile(shared + "/notes.txt", "keep");
    qvtest::WriteFile(daily() + "/readme.txt", "keep too");
    qvtest::WriteFile(daily() + "/55580600.DAT", "not a period file name");
    // Has the right beginning and ending but is only 18 characters long, and what lies between is
    // no period file name.
    qvtest::WriteFile(daily() + "/.~notes.dat.Zx9Yw8", "not a period's temporary file");

    EXPECT_TRUE(DeleteFleetbaseDatabase(profile.get()));
    std::vector<std::string> left;
    for (const auto& item : fs::recursive_directory_iterator(shared))
        left.push_back(item.path().string().substr(shared.size()));
    // The iterator gives entries in no defined order, so they are sorted before comparing.
    std::sort(left.begin(), left.end());
    // "/daily" stays because removing a folder fails while it still holds files.
    EXPECT_EQ(left, (std::vector<std::string>{"/daily", "/daily/.~notes.dat.Zx9Yw8", "/daily/55580600.DAT",
                                              "/daily/readme.txt", "/notes.txt"}));
}

TEST_F(FleetbaseDeletionTest, AProfileWithoutADatabaseDeletesNothing) {
    MakeDatabase(profile.get());
    profile->FleetbaseFlag = 0;
    EXPECT_TRUE(DeleteFleetbaseDatabase(profile.get()));
    EXPECT_TRUE(fs::exists(master()));
    EXPECT_TRUE(fs::exists(PathIn(daily(), PeriodFileName(Utc(2015, 5, 15)))));
    // The open made for this flag gives no database, so the answer is false and the file-form
    // index is not touched.
    profile->FleetbaseFlag = 2;
    EXPECT_FALSE(DeleteFleetbaseDatabase(profile.get())) << "an ODBC database is not this engine's to drop";
    EXPECT_TRUE(fs::exists(master()));
    profile->FleetbaseFlag = 1;
    EXPECT_TRUE(DeleteFleetbaseDatabase(nullptr));
    ProfilePtr none = NewProfile("00000009");
    EXPECT_TRUE(DeleteFleetbaseDatabase(none.get())) << "nothing there: nothing left";
}

TEST_F(FleetbaseDeletionTest, ADatabaseBeingUpdatedIsNotDeleted) {
    MakeDatabase(profile.get());
    MasterFileLock update;
    // While this lock is held, the deletion's own attempt to take it answers Busy, and it returns
    // before the first file is removed.
    ASSERT_EQ(update.Acquire(master()), LockResult::Locked);
    EXPECT_FALSE(DeleteFleetbaseDatabase(profile.get()));
    EXPECT_TRUE(fs::exists(master()));
    EXPECT_TRUE(fs::exists(PathIn(daily(), PeriodFileName(Utc(2015, 5, 15)))));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("being updated by another program. It was not deleted."), std::string::npos)
        << Messages()[0];
    update.Release();
    // Succeeds on the same folder, so the lock was the only obstacle and the refused attempt left
    // nothing held.
    EXPECT_TRUE(DeleteFleetbaseDatabase(profile.get()));
}

}  // namespace
ZAN_NAMESPACE_END
