/*
 * Checks how an index is made, extended, refused and repaired, and how its lock behaves between
 * two descriptors. The index tests put files into the fixture's daily folder, call
 * EnsureMasterFileRange or CreateMasterFile, and then read the result back as records or raw
 * bytes. The repair tests also look at the messages shown to the user and at the file kept aside.
 * The lock tests work on plain files in a temporary folder, since the lock does not look at the
 * contents.
 */
#include "resultsdb/MasterFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/MasterFileLock.h"

ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

class MasterFileTest : public FleetbaseTest {
protected:
    // The tests write into the daily folder before the code under test runs, so it has to exist by
    // then.
    void SetUp() override {
        FleetbaseTest::SetUp();
        fs::create_directories(daily());
    }
    // Replaces the index directly, without its lock, with records a test has changed by hand.
    void Write(const std::vector<FleetbasePeriodEntry>& entries) {
        std::vector<uint8_t> bytes = EncodeMasterFile(entries);
        qvtest::WriteFile(master(), std::string(bytes.begin(), bytes.end()));
    }
    void WritePeriodFile(uint32_t start) { qvtest::WriteFile(PathIn(daily(), PeriodFileName(start)), "period"); }
};

TEST_F(MasterFileTest, ANewIndexHasTheHeaderAndOneRecordPerDayAtItsOffset) {
    ASSERT_EQ(EnsureMasterFileRange(master(), Utc(1999, 12, 22, 18), Utc(1999, 12, 24, 6)), 1);
    std::string bytes = qvtest::ReadFile(master());
    // 448 + 3 * 64 = 640 bytes: both end days count, although the span starts at 18:00 and ends at
    // 06:00.
    ASSERT_EQ(bytes.size(), 448u + 3 * 64) << "a 448-byte header and three days";
    // The stored-format version, little-endian: 1296 (769 in the streaming-media engine).
    EXPECT_EQ(bytes.substr(0, 4), Flavor::kStream ? std::string("\x01\x03\0\0", 4) : std::string("\x10\x05\0\0", 4));
    EXPECT_EQ(bytes.find_first_not_of('\0', 4), 448u) << "the rest of the header is zero";
    // The file name is the day's start in hexadecimal: 0x38616600 is 945907200, midnight UTC of 23
    // December 1999.
    EXPECT_EQ(bytes.substr(448 + 64, 12), "38616600.dat") << "record 1 (23 December 1999) at 448 + 64";
    std::vector<FleetbasePeriodEntry> records = Records(master());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Start, Utc(1999, 12, 22));
    // End is the last second of the day itself, not the start of the next one.
    EXPECT_EQ(records[2].End, Utc(1999, 12, 24, 23, 59, 59));
    for (const FleetbasePeriodEntry& r : records) EXPECT_EQ(r.LastAnalysed, 0u);

    fs::remove(master());
    ASSERT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 17, 10), Utc(2015, 5, 17, 11)), 1);
    EXPECT_EQ(Records(master()).size(), 1u) << "logs of one UTC date make one record";
}

TEST_F(MasterFileTest, LogsReachingFurtherInsertDaysInFrontAndAppendBehindKeepingTheOldRecords) {
    ASSERT_EQ(CreateMasterFile(master(), Utc(2015, 5, 17), Utc(2015, 5, 18)), 1);
    std::vector<FleetbasePeriodEntry> old = Records(master());
    // End + 1 marks a closed day and Start + 600 one analysed for ten minutes; two different
    // values show whether records were mixed up.
    old[0].LastAnalysed = old[0].End + 1;
    old[1].LastAnalysed = old[1].Start + 600;
    Write(old);

    // Three days (14 to 16 May) go in front, which moves the old records to places 3 and 4; 18 May
    // is covered already, so nothing is appended.
    ASSERT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 14, 23), Utc(2015, 5, 18, 12)), 1);
    std::vector<FleetbasePeriodEntry> grown = Records(master());
    ASSERT_EQ(grown.size(), 5u);
    EXPECT_EQ(grown[0].Start, Utc(2015, 5, 14));
    EXPECT_EQ(grown[2].Start, Utc(2015, 5, 16));
    EXPECT_EQ(grown[2].LastAnalysed, 0u);
    EXPECT_EQ(grown[3].LastAnalysed, old[0].LastAnalysed) << "the old records keep their contents";
    EXPECT_EQ(grown[4].LastAnalysed, old[1].LastAnalysed);

    // 15 May lies inside the index, so just 19 and 20 May are added behind: 5 + 2 = 7 records, and
    // the old ones keep their places.
    ASSERT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 15), Utc(2015, 5, 20, 1)), 1);
    std::vector<FleetbasePeriodEntry> appended = Records(master());
    ASSERT_EQ(appended.size(), 7u);
    EXPECT_EQ(appended[0].Start, Utc(2015, 5, 14)) << "the index never shrinks";
    EXPECT_EQ(appended[4].LastAnalysed, old[1].LastAnalysed);
    EXPECT_EQ(appended[6].Start, Utc(2015, 5, 20));
}

TEST_F(MasterFileTest, WithoutALogSpanAMissingIndexIsNotMadeAndAnExistingOneIsKept) {
    EXPECT_EQ(EnsureMasterFileRange(master(), 0, 0), 0);
    EXPECT_FALSE(fs::exists(master()));
    // One end of 0 is enough to make it no range.
    EXPECT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 17), 0), 0);
    ASSERT_EQ(CreateMasterFile(master(), Utc(2015, 5, 17), Utc(2015, 5, 17)), 1);
    EXPECT_EQ(EnsureMasterFileRange(master(), 0, 0), 1);
    EXPECT_EQ(Records(master()).size(), 1u) << "a log span of 0 reaches back to nothing";
    EXPECT_EQ(CreateMasterFile(master(), Utc(2015, 5, 1), Utc(2015, 5, 17)), 0) << "an index is never replaced";
    EXPECT_EQ(Records(master()).size(), 1u);
}

TEST_F(MasterFileTest, AnIndexLockedByAnUpdateIsNotExtendedButStillServes) {
    ASSERT_EQ(CreateMasterFile(master(), Utc(2015, 5, 17), Utc(2015, 5, 17)), 1);
    MasterFileLock update;
    ASSERT_EQ(update.Acquire(master()), LockResult::Locked);
    // The answer is still 1, because a sound index exists; the two missing days are added by the
    // same call once the lock is free.
    EXPECT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 16), Utc(2015, 5, 18)), 1);
    EXPECT_EQ(Records(master()).size(), 1u);
    update.Release();
    EXPECT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 16), Utc(2015, 5, 18)), 1);
    EXPECT_EQ(Records(master()).size(), 3u);
}

// A damaged index is kept as master.dat.bad, the user is told, and the index
// is made again from its sound records and the period files of the folder.
TEST_F(MasterFileTest, ADamagedIndexIsKeptAsideAndMadeAgainFromWhatIsLeft) {
    const uint32_t may14 = Utc(2015, 5, 14), may15 = Utc(2015, 5, 15), may16 = Utc(2015, 5, 16),
                   may17 = Utc(2015, 5, 17);
    // One way of damaging the same sound four-day index, with what should be left of it after the
    // repair.
    struct Case {
        const char* what;
        std::string (*damage)(const std::string& good);
        bool salvaged;     // the partial record of 15 May survives
        bool lastIsSound;  // the record of 17 May survives
        // A sound record is kept as it is; for 16 May only a record that is
        // lost gives way to its period file.
        bool may16Closed = true;
    } cases[] = {
        {"cut before the first record", [](const std::string& good) { return good.substr(0, 448 + 20); }, false,
         false},
        {"header only", [](const std::string& good) { return good.substr(0, 448); }, false, false},
        {"empty", [](const std::string&) { return std::string(); }, false, false},
        {"cut inside the last record", [](const std::string& good) { return good.substr(0, good.size() - 10); },
         true, false, false},
        {"a record of no day in the middle",
         [](const std::string& good) {
             std::string bad = good;
             // This hits byte 448 + 128 + 20 = 596, inside the third record, so 16 May is lost
             // while its neighbours stay whole.
             bad.replace(448 + 64 * 2 + 20, 4, "\x01\x02\x03\x04");
             return bad;
         },
         true, true},
        {"a record name leading out of the folder",
         [](const std::string& good) {
             std::string bad = good;
             // The length of 12 is given so that the zero at the end of the literal is written too
             // and the name field is filled exactly.
             bad.replace(448 + 64 * 2, 12, "../../x.dat\0", 12);
             return bad;
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps an earlier case's master.dat.bad and period files out
        // of the result.
        fs::remove_all(daily());
        fs::create_directories(daily());
        Messages().clear();
        std::vector<FleetbasePeriodEntry> good = PeriodEntriesFor(may14, may17);
        good[1].LastAnalysed = may15 + 3600;  // partial
        Write(good);
        // 14 and 17 May get no period file, so they can come back only from sound records in the
        // damaged index.
        WritePeriodFile(may15);
        WritePeriodFile(may16);
        std::string damaged = c.damage(qvtest::ReadFile(master()));
        qvtest::WriteFile(master(), damaged);

        // With no range asked for, the rebuilt days come from the damaged file and the folder
        // alone.
        ASSERT_EQ(EnsureMasterFileRange(master(), 0, 0), 1);
        EXPECT_EQ(qvtest::ReadFile(master() + ".bad"), damaged) << "the damaged file is kept whole";
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find("was damaged"), std::string::npos) << Messages()[0];
        EXPECT_NE(Messages()[0].find("master.dat.bad"), std::string::npos) << Messages()[0];
        std::vector<FleetbasePeriodEntry> rebuilt = Records(master());
        // The period files of 15 and 16 May guarantee two days, even when no record could be read.
        ASSERT_GE(rebuilt.size(), 2u);
        for (const FleetbasePeriodEntry& r : rebuilt) {
            SCOPED_TRACE(r.DataFile);
            if (r.Start == may15)
                EXPECT_EQ(r.LastAnalysed, c.salvaged ? may15 + 3600 : r.End + 1);
            else if (r.Start == may16)
                EXPECT_EQ(r.LastAnalysed, c.may16Closed ? r.End + 1 : 0) << "a day with a period file is closed";
            else
                EXPECT_EQ(r.LastAnalysed, 0u) << "a day without one is empty";
        }
        // The span shows what was salvaged. Cut inside the last record, the file shrinks from 704
        // to 694 bytes: 14 to 16 May are whole and 17 May is gone, so the index ends at 16 May.
        EXPECT_EQ(rebuilt.front().Start, c.salvaged ? may14 : may15);
        EXPECT_EQ(rebuilt.back().Start, c.lastIsSound ? may17 : may16);
    }
}

TEST_F(MasterFileTest, ARepairedIndexAlsoCoversTheWantedDays) {
    qvtest::WriteFile(master(), "garbage");
    WritePeriodFile(Utc(2015, 5, 15));
    // The period file gives 15 May and the range 17 and 18 May; 16 May fills the gap, since the
    // index has no holes, which makes four records.
    ASSERT_EQ(EnsureMasterFileRange(master(), Utc(2015, 5, 17, 12), Utc(2015, 5, 18, 1)), 1);
    std::vector<FleetbasePeriodEntry> rebuilt = Records(master());
    ASSERT_EQ(rebuilt.size(), 4u);
    EXPECT_EQ(rebuilt[0].LastAnalysed, rebuilt[0].End + 1);
    EXPECT_EQ(rebuilt[3].Start, Utc(2015, 5, 18));

    fs::remove(master());
    // Without the period file there is no day left to build from, neither in the folder nor in the
    // seven bytes of garbage.
    fs::remove(PathIn(daily(), PeriodFileName(Utc(2015, 5, 15))));
    qvtest::WriteFile(master(), "garbage");
    Messages().clear();
    EXPECT_EQ(EnsureMasterFileRange(master(), 0, 0), 0) << "nothing to make an index of";
    EXPECT_FALSE(fs::exists(master()));
    EXPECT_EQ(qvtest::ReadFile(master() + ".bad"), "garbage");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("no index could be made"), std::string::npos) << Messages()[0];
}

// A flock belongs to the open file description, so two opens in one process compete just as two
// processes do.
TEST(MasterFileLockTest, ASecondLockOfTheIndexIsBusyUntilTheFirstGoes) {
    qvtest::TempDir dir;
    std::string path = dir / "master.dat";
    qvtest::WriteFile(path, "index");
    MasterFileLock first, second;
    ASSERT_EQ(first.Acquire(path), LockResult::Locked);
    EXPECT_EQ(second.Acquire(path), LockResult::Busy) << "another open of the same file, as another process";
    first.Release();
    EXPECT_EQ(second.Acquire(path), LockResult::Locked);
    // Acquire opens without creating, so a missing file is a failure and not a new empty index.
    EXPECT_EQ(first.Acquire(dir / "missing.dat"), LockResult::Failed);
}

TEST(MasterFileLockTest, ALockTakenOnAReplacedIndexMovesToTheNewFile) {
    qvtest::TempDir dir;
    std::string path = dir / "master.dat";
    qvtest::WriteFile(path, "old");
    // Opened before the rename, this descriptor stays on the old file, which the path no longer
    // names.
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    qvtest::WriteFile(dir / "new", "new index");
    ASSERT_EQ(::rename((dir / "new").c_str(), path.c_str()), 0);

    MasterFileLock lock;
    ASSERT_EQ(lock.AcquireOn(&fd, path), LockResult::Locked);
    char text[16] = {};
    // Nine bytes are the whole of the new text, so the position was at 0 after the switch.
    ASSERT_EQ(::read(fd, text, sizeof text - 1), 9);
    EXPECT_STREQ(text, "new index") << "the caller's descriptor now reads the index the path names";
    MasterFileLock other;
    // A fresh open reaches the new file; Busy proves that the lock sits there and not on the old
    // one.
    EXPECT_EQ(other.Acquire(path), LockResult::Busy);
    // Release unlocks a borrowed descriptor but leaves it open, so the test closes it.
    lock.Release();
    ::close(fd);
}

}  // namespace
ZAN_NAMESPACE_END
