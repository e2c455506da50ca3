/*
 * Drives opening, searching, rewriting, reading and closing a profile's results database over
 * index files in the test's own folders. Opens of one profile share a single counted instance, so
 * use counts are checked as well as pointers. Reads, searches and rewrites share one position in
 * the index, which makes their order matter: a rewrite lands on the record read last. Where a test
 * checks what was stored, it rereads the index with Records() instead of asking the instance. The
 * test of the profile's span works on period entries alone, with no database open.
 */
#include "resultsdb/FleetbaseDatabase.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>

#include "resultsdb/FleetbaseTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

// Adds one helper to the shared fixture for tests that need an index with a chosen run of days,
// independent of any log span.
class FleetbaseDatabaseTest : public FleetbaseTest {
protected:
    // Opens the database over a new index of the days from first to last.
    FleetbaseDatabase* OpenWithIndex(uint32_t first, uint32_t last) {
        // The index has to be there before the open: the call below passes no log span, and an
        // open with neither a span nor an index answers null.
        fs::create_directories(daily());
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so does not
        // compile in a function that returns a pointer. Callers check the result for null
        // themselves.
        EXPECT_EQ(CreateMasterFile(master(), first, last), 1);
        return OpenFleetbaseDatabase(profile.get(), nullptr, 0, 0, 0);
    }
};

TEST_F(FleetbaseDatabaseTest, TheFirstOpenMakesTheFoldersAndTheIndexForTheLogs) {
    // The span touches three days, 17 May from 10:00, 18 May, and 19 May up to 01:00, so three
    // records are expected. The first starts at midnight of 17 May, not at 10:00.
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 17, 10), Utc(2015, 5, 19, 1), 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(daily(), app() + Flavor::kModuleFolder + "/datfiles/00000001.dat/daily");
    EXPECT_EQ(db->DailyFolder, daily());
    EXPECT_EQ(db->StorageKind, kFleetbaseFiles);
    EXPECT_EQ(Records(master()).size(), 3u);
    FleetbasePeriodEntry entry;
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1) << "the position starts on record 0";
    EXPECT_EQ(entry.Start, Utc(2015, 5, 17));
    CloseFleetbaseDatabase(db);
    EXPECT_EQ(FleetbaseUseCount(), 0);
    EXPECT_EQ(OpenFleetbaseInstance(), nullptr);

    ProfilePtr elsewhere = NewProfile("00000002");
    // The stored text has backslashes and one at the end. Both are normalised before the kind
    // folder is appended, so the result is "shared/results/daily" without a doubled separator.
    std::snprintf(elsewhere->FleetbaseRepository, sizeof elsewhere->FleetbaseRepository, "%s",
                  (dir / "shared\\results\\").c_str());
    EXPECT_EQ(daily(elsewhere.get()), dir / "shared/results/daily") << "a repository names the database folder";
}

TEST_F(FleetbaseDatabaseTest, ASecondOpenSharesTheInstanceAndOnlyTheLastCloseClosesIt) {
    SetLogs(profile.get(), Utc(2015, 5, 17), Utc(2015, 5, 17, 12));
    FleetbaseDatabase* first = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 17), Utc(2015, 5, 17), 1);
    ASSERT_NE(first, nullptr);
    // This span would need 32 daily records, 1 May to 1 June. The index still holds one
    // afterwards, which shows that a second open only adds a use and does not extend the index.
    FleetbaseDatabase* second = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 1), Utc(2015, 6, 1), 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(FleetbaseUseCount(), 2);
    EXPECT_EQ(Records(master()).size(), 1u) << "the shared instance is answered as it is";
    // The descriptor is kept apart from the instance because it is probed again after the last
    // close, when the instance may no longer be read. fcntl with F_GETFD answers -1 for a
    // descriptor that is not open.
    int fd = first->MasterFile;
    CloseFleetbaseDatabase(second);
    EXPECT_EQ(FleetbaseUseCount(), 1);
    EXPECT_EQ(OpenFleetbaseInstance(), first);
    EXPECT_GE(::fcntl(fd, F_GETFD), 0) << "the index stays open";
    // Gives back the remaining use without needing the pointer. The count goes from 1 to 0, and
    // that is what closes the index file.
    CloseOpenFleetbaseDatabase();
    EXPECT_EQ(FleetbaseUseCount(), 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the last close closes the index";
    CloseOpenFleetbaseDatabase();  // nothing open: nothing happens
    CloseFleetbaseDatabase(nullptr);
    EXPECT_EQ(FleetbaseUseCount(), 0);
}

// An open instance answered for another profile would hand it the first
// profile's periods: it is refused instead.
TEST_F(FleetbaseDatabaseTest, AnotherProfilesOpenIsRefusedWhileOneIsOpen) {
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 17), Utc(2015, 5, 17), 1);
    ASSERT_NE(db, nullptr);
    ProfilePtr other = NewProfile("00000002");
    // The refusal must leave the running instance as it was: one message, the use count still 1,
    // and no index made for the second profile.
    EXPECT_EQ(OpenFleetbaseDatabase(other.get(), nullptr, Utc(2015, 5, 17), Utc(2015, 5, 17), 1), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("profile 00000002 cannot be opened while the results database of profile "
                                 "00000001 is in use"),
              std::string::npos)
        << Messages()[0];
    EXPECT_EQ(FleetbaseUseCount(), 1);
    EXPECT_FALSE(fs::exists(master(other.get()))) << "nothing of the other database is made";

    ProfilePtr copy = NewProfile("00000001");  // another record of the same profile
    // Profiles are matched by what they hold, not by address, so this open counts as a second use
    // of the same instance. Two closes are therefore needed before the other profile can be
    // opened.
    EXPECT_EQ(OpenFleetbaseDatabase(copy.get(), nullptr, 0, 0, 0), db);
    CloseFleetbaseDatabase(db);
    CloseFleetbaseDatabase(db);
    EXPECT_NE(OpenFleetbaseDatabase(other.get(), nullptr, Utc(2015, 5, 17), Utc(2015, 5, 17), 1), nullptr);
}

TEST_F(FleetbaseDatabaseTest, ProfilesWithoutAFileDatabaseOpenNothing) {
    // Each row stops the open for a different reason. The two name rows have flag 1 and a valid
    // span, so only the missing folder can stop them; the last row has a usable name but nothing
    // to build an index from.
    struct Case {
        const char* name;
        uint16_t flag;
        uint32_t first;
    } cases[] = {
        {"00000001", 0, Utc(2015, 5, 17)},  // no results database
        {"00000001", 2, Utc(2015, 5, 17)},  // an ODBC data source
        {"", 1, Utc(2015, 5, 17)},          // no name: no default folder
        {"..", 1, Utc(2015, 5, 17)},
        {"00000001", 1, 0},                 // no log span and no index yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flag " + std::to_string(c.flag) + " first " + std::to_string(c.first));
        ProfilePtr p = NewProfile(c.name);
        p->FleetbaseFlag = c.flag;
        EXPECT_EQ(OpenFleetbaseDatabase(p.get(), nullptr, c.first, c.first, 1), nullptr);
        EXPECT_EQ(FleetbaseUseCount(), 0);
    }
    // A refused open must not leave an empty database folder behind, which later runs could take
    // for a database.
    EXPECT_FALSE(fs::exists(app() + Flavor::kModuleFolder + "/datfiles/00000001.dat"));
}

TEST_F(FleetbaseDatabaseTest, TheCurrentPeriodIsTheFirstOpenDayEndingAtOrAfterTheFirstLogRecord) {
    const uint32_t may15 = Utc(2015, 5, 15), may16 = Utc(2015, 5, 16), may17 = Utc(2015, 5, 17);
    // Three records result, with indexes 0, 1 and 2 for 15, 16 and 17 May; the 10 seconds into 17
    // May are enough to include that day.
    FleetbaseDatabase* db = OpenWithIndex(may15, may17 + 10);
    ASSERT_NE(db, nullptr);
    // 15 May closed, 16 May filled to its last second: current.
    FleetbasePeriodEntry entry;
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
    // One second past End marks a day as closed. A value equal to End means the day is filled to
    // its last second but still open, as set for 16 May below.
    entry.LastAnalysed = entry.End + 1;
    ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
    // This read continues with record 1, since the rewrite wrote over record 0 and left the
    // position after it.
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
    entry.LastAnalysed = entry.End;
    ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);

    // The first row lies in 15 May, but that day is closed, so the search moves on to index 1. 16
    // May plus 86399 is that day's last second and still matches it; one second more belongs to
    // index 2. A time after the last record finds nothing.
    struct Case {
        uint32_t firstLog;
        int found;
        uint32_t index;
    } cases[] = {{may15 + 5, 1, 1}, {may16 + 86399, 1, 1}, {may16 + 86400, 1, 2}, {may17 + 86400, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLog - may15);
        SetLogs(profile.get(), c.firstLog, c.firstLog);
        FleetbasePeriodEntry current;
        uint32_t index = 99;
        ASSERT_EQ(FindCurrentPeriod(db, profile.get(), &current, &index), c.found);
        if (!c.found) continue;
        EXPECT_EQ(index, c.index);
        FleetbasePeriodEntry again;
        // Reading straight after the search must return the same record, so a caller can read it
        // and then rewrite it without moving the position.
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &again), 1) << "the position is left on the current record";
        EXPECT_EQ(again.Start, current.Start);
    }
    CloseFleetbaseDatabase(db);
}

TEST_F(FleetbaseDatabaseTest, ARewriteWritesOverTheRecordJustReadAndNeverIntoTheHeader) {
    fs::create_directories(daily());
    ASSERT_EQ(CreateMasterFile(master(), Utc(2015, 5, 15), Utc(2015, 5, 16)), 1);
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, 0, 0, 0);
    ASSERT_NE(db, nullptr);
    FleetbasePeriodEntry entry = NewPeriodEntry(Utc(2015, 5, 15));
    // The position is on record 0, so the place one record back would fall inside the header. The
    // rewrite has to refuse this and write nothing.
    EXPECT_EQ(RewriteLastFleetbaseEntry(db, entry), 0) << "no record read yet";
    SetFleetbaseEntryPointer(db, 1);
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
    // A read that fails at the end must not move the position, or the rewrite that follows would
    // miss record 1.
    EXPECT_EQ(ReadNextFleetbaseEntry(db, &entry), 0) << "the end of the index";
    entry.LastAnalysed = entry.Start + 60;
    ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
    CloseFleetbaseDatabase(db);
    std::vector<FleetbasePeriodEntry> records = Records(master());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].LastAnalysed, 0u);
    EXPECT_EQ(records[1].LastAnalysed, entry.Start + 60);
}

// The record of a day is found wherever the position stood, and a rewrite
// after it lands on that record; a time that starts no record finds nothing.
TEST_F(FleetbaseDatabaseTest, APeriodIsFoundByItsStartAndCanBeRewrittenInPlace) {
    const uint32_t may15 = Utc(2015, 5, 15), may16 = Utc(2015, 5, 16), may17 = Utc(2015, 5, 17);
    FleetbaseDatabase* db = OpenWithIndex(may15, may17 + 10);
    ASSERT_NE(db, nullptr);
    FleetbasePeriodEntry entry;
    // Record 2 is 17 May, one past the day sought, so a search that only ran forward from here
    // would not find 16 May.
    SetFleetbaseEntryPointer(db, 2);  // past the day sought
    ASSERT_TRUE(FindPeriodEntry(db, may16, &entry));
    EXPECT_EQ(entry.Start, may16);
    entry.LastAnalysed = may16 + 60;
    ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
    // One second after a start lies inside a recorded day, yet it does not match: the search
    // compares starts and does not look for the day holding the time. The second value is the day
    // after the last record.
    for (uint32_t missing : {may15 + 1, may17 + 86400, 0u}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(FindPeriodEntry(db, missing, &entry));
    }
    CloseFleetbaseDatabase(db);
    std::vector<FleetbasePeriodEntry> records = Records(master());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].LastAnalysed, 0u);
    EXPECT_EQ(records[1].LastAnalysed, may16 + 60);
    EXPECT_EQ(records[2].LastAnalysed, 0u);
}

TEST_F(FleetbaseDatabaseTest, TheRangePeriodsRunFromTheFirstEndingAtTheStartToTheOneHoldingTheEnd) {
    const uint32_t may15 = Utc(2015, 5, 15);
    fs::create_directories(daily());
    ASSERT_EQ(CreateMasterFile(master(), may15, may15 + 3 * 86400), 1);  // 15 to 18 May
    // Records 0 to 3 are 15 to 18 May. In the third row the start is the last second of 15 May, so
    // record 0 still counts, and the end is the first second of 17 May, which gives record 2. A
    // start before the index begins at record 0.
    struct Case {
        uint32_t start, end;
        int found;
        uint32_t first, last;
    } cases[] = {
        {may15 + 3600, may15 + 7200, 1, 0, 0},
        {may15 - 86400, may15 + 86400 + 5, 1, 0, 1},
        {may15 + 86399, may15 + 2 * 86400, 1, 0, 2},
        {may15 + 2 * 86400, may15 + 30 * 86400, 1, 2, 3},  // runs out at the last record
        {may15 + 4 * 86400, may15 + 5 * 86400, 0, 0, 0},   // after every record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start - may15) + ".." + std::to_string(c.end - may15));
        // Opened anew for each row, because a search that finds nothing gives the use back itself.
        // After such a result db must be neither used nor closed again, which is why the close
        // below stands inside the condition.
        FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, 0, 0, 0);
        ASSERT_NE(db, nullptr);
        uint32_t first = 99, last = 99;
        ASSERT_EQ(FindRangePeriods(db, c.start, c.end, &first, &last), c.found);
        if (c.found) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
            CloseFleetbaseDatabase(db);
        }
        EXPECT_EQ(FleetbaseUseCount(), 0) << "not found: the use is closed";
    }
}

int gReads = 0;
// Stands in for a real period reader and opens no file. It answers kPeriodRead only when the path
// ends in the expected 12-character name and the mode arrives as 1, so a wrong path or a lost mode
// shows up in the result.
int CountingReader(const FleetbasePeriodEntry&, const std::string& path, AnalysisContext*, int mode) {
    ++gReads;
    return path.size() > 12 && path.compare(path.size() - 12, 12, "5557da00.dat") == 0 && mode == 1 ? kPeriodRead
                                                                                                      : kPeriodBad;
}

TEST_F(FleetbaseDatabaseTest, PeriodsAreReadFromTheirFileByTheGivenReader) {
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 5, 17), Utc(2015, 5, 17), 1);
    ASSERT_NE(db, nullptr);
    // The file name is the day's start time in hexadecimal: 1431820800 is 5557da00.
    FleetbasePeriodEntry entry = NewPeriodEntry(Utc(2015, 5, 17));
    ASSERT_STREQ(entry.DataFile, "5557da00.dat");
    gReads = 0;
    const PeriodReaders none;
    const PeriodReaders counting{&CountingReader, nullptr};
    // The entry holds no data yet, and that is decided before the reader is looked at; otherwise
    // the missing reader would give kPeriodCannotOpen.
    EXPECT_EQ(ReadFleetbasePeriod(entry, db, nullptr, none, 1), kPeriodEmpty) << "nothing stored: not read";
    entry.LastAnalysed = entry.End + 1;
    EXPECT_EQ(ReadFleetbasePeriod(entry, db, nullptr, none, 1), kPeriodCannotOpen) << "no reader given";
    EXPECT_EQ(ReadFleetbasePeriod(entry, db, nullptr, counting, 1), kPeriodRead);
    std::snprintf(entry.DataFile, sizeof entry.DataFile, "../../../etc/x");
    EXPECT_EQ(ReadFleetbasePeriod(entry, db, nullptr, counting, 1), kPeriodBad);
    // The counting reader also answers kPeriodBad for a path it does not know, so the result alone
    // would not show who refused the name. The count staying at 1 proves that the reader was not
    // called for it.
    EXPECT_EQ(gReads, 1);
    CloseFleetbaseDatabase(db);
}

TEST_F(FleetbaseDatabaseTest, TheProfilesSpanGrowsByWhatEachRecordHolds) {
    FleetbasePeriodEntry may16 = NewPeriodEntry(Utc(2015, 5, 16));
    FleetbasePeriodEntry may17 = NewPeriodEntry(Utc(2015, 5, 17));
    UpdateProfileDatabaseRange(profile.get(), may16);
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, 0u) << "an empty record holds nothing";
    may17.LastAnalysed = may17.Start + 100;
    UpdateProfileDatabaseRange(profile.get(), may17);
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, may17.Start);
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, may17.Start + 100);
    may16.LastAnalysed = may16.End + 1;
    // The days arrive out of order here. The earlier day moves the first time back to 16 May but
    // must not pull the last time back from 17 May.
    UpdateProfileDatabaseRange(profile.get(), may16);
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, may16.Start);
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, may17.Start + 100);
    may17.LastAnalysed = may17.End + 1;
    UpdateProfileDatabaseRange(profile.get(), may17);
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, may17.End) << "a closed day holds up to its last second";
}

}  // namespace
ZAN_NAMESPACE_END
