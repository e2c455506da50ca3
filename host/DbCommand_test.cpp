// quorvane db: a profile's results database shown and deleted through the
// engine, as a user runs the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace db_command_test {

namespace fs = std::filesystem;

// Runs the program's db actions on a profile built anew for each test, and checks the exit status,
// the printed text and the files left on disk. Contains matches fragments, so an expectation holds
// only the part of the output it is about. The fixture writes a log and a profile but no database;
// show or store-day creates that, so a test that patches or locks master.dat has to run show
// first. The runs whose times are compared use UTC, because a period file is named after the Unix
// second its day starts, in hex.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An application folder with profile 00000001.wlp, whose results database
// is kept in files, over a log of three UTC days (15 to 17 May 2015).
class DbCommandTest : public ::testing::Test {
protected:
    // Each day gets one request of 100 bytes at 10:00 UTC. The store-day totals (1 hit, 1 visit, 1
    // page view, 100 bytes) and the three periods of show follow from these lines, so a change
    // here changes those expectations.
    void SetUp() override {
        fs::create_directories(app() + "qvm_log/datfiles");
        fs::create_directories(dir / "data");
        std::string log;
        for (int day : {15, 16, 17})
            log += "192.0.2.1 - - [" + std::to_string(day) +
                   "/May/2015:10:00:00 +0000] \"GET /a.html HTTP/1.1\" 200 100\n";
        qvtest::WriteFile(dir / "access.log", log);
        WriteProfile(1);
    }
    // Replaces the whole profile, so a test can call it again after SetUp to change the flag. With
    // 0 the profile keeps no results database.
    void WriteProfile(int fleetbaseFlag) {
        qvtest::WriteFile(app() + "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop\r\nLogFilePath=" + (dir / "access.log") +
                              "\r\nFleetbaseFlag=" + std::to_string(fleetbaseFlag) + "\r\nRealtimeAnalysis=1\r\n");
    }
    // Ends in a slash because callers append relative paths directly; daily() has none, so its
    // callers add their own.
    std::string app() const { return dir / "app/"; }
    std::string daily() const { return app() + "qvm_log/datfiles/00000001.dat/daily"; }
    // TZ=UTC keeps the day borders and the printed times independent of the machine's zone.
    qvtest::ProgramResult Run(const std::string& action) {
        return qvtest::RunQuorvane({"db", action, "00000001", "--app", app(), "--data", dir / "data"}, {"TZ=UTC"});
    }
    // Sets the last analysed time of record n of master.dat.
    void SetLastAnalysed(int n, uint32_t value) {
        // Opened without O_CREAT: master.dat has to exist already, so a run of show comes first.
        int fd = ::open((daily() + "/master.dat").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The value is stored low byte first whatever the host's byte order: 1431734400
        // (0x55568880) becomes 80 88 56 55.
        uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        // Records are 64 bytes each and start at byte 448, with this field 28 bytes in: record 0
        // has it at 476, record 1 at 540.
        ASSERT_EQ(::pwrite(fd, bytes, 4, 448 + 64 * n + 28), 4);
        ::close(fd);
    }

    qvtest::TempDir dir;
};

TEST_F(DbCommandTest, ShowListsThePeriodsAndTheSpanAndDeleteRemovesTheDatabase) {
    // This first run also creates master.dat, which the later steps patch.
    auto shown = Run("show");
    ASSERT_EQ(shown.status, 0) << shown.err << shown.out;
    EXPECT_TRUE(Contains(shown.out, "database: " + daily() + "/master.dat\n")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "periods: 3\n")) << shown.out;
    // 0x55553700 is 1431648000, the midnight that starts 15 May. The dash stands for a record that
    // has no last analysed time yet.
    EXPECT_TRUE(Contains(shown.out, "  55553700.dat  2015-05-15 00:00:00  2015-05-15 23:59:59  -  "))
        << shown.out;
    // Two days on: 1431648000 + 2 * 86400 = 1431820800, which is 0x5557da00.
    EXPECT_TRUE(Contains(shown.out, "  5557da00.dat  2015-05-17 00:00:00  2015-05-17 23:59:59  -  "));
    // Three periods are listed, yet the range is empty, since it counts analysed time and not the
    // mere presence of records.
    EXPECT_TRUE(Contains(shown.out, "range: nothing stored\n")) << shown.out;

    // A day is closed when its last analysed time reaches the next midnight, 1431734400, one
    // second past the printed end of the period.
    SetLastAnalysed(0, 1431648000 + 86400);  // 15 May closed
    SetLastAnalysed(1, 1431734400 + 3600);   // 16 May up to 01:00:00
    shown = Run("show");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.out, "2015-05-15 23:59:59  2015-05-16 00:00:00  closed\n")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "2015-05-16 23:59:59  2015-05-16 01:00:00  partial\n")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, "2015-05-17 23:59:59  -                    empty\n")) << shown.out;
    // The range runs from the start of the first analysed day to the last analysed time,
    // 1431734400 + 3600 = 1431738000. The empty 17 May does not extend it.
    EXPECT_TRUE(Contains(shown.out, "range: 2015-05-15 00:00:00 (1431648000) - 2015-05-16 01:00:00 (1431738000)\n"))
        << shown.out;

    qvtest::WriteFile(daily() + "/55553700.dat", "period");
    qvtest::WriteFile(daily() + "/55553700.roi", "companion");
    auto deleted = Run("delete");
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_TRUE(Contains(deleted.out, "deleted the results database " + daily() + "/master.dat\n")) << deleted.out;
    // The whole 00000001.dat folder has to go, not just the files in daily.
    EXPECT_FALSE(fs::exists(app() + "qvm_log/datfiles/00000001.dat"));
    EXPECT_TRUE(fs::exists(app() + "qvm_log/datfiles/00000001.wlp")) << "the profile stays";
    // Deleting when nothing is left still succeeds with status 0, so a repeated delete is no
    // error.
    deleted = Run("delete");
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_TRUE(Contains(deleted.out, "no results database to delete\n")) << deleted.out;
}

TEST_F(DbCommandTest, ADatabaseBeingUpdatedIsNotDeleted) {
    ASSERT_EQ(Run("show").status, 0);
    int fd = ::open((daily() + "/master.dat").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // flock belongs to this open file, so the program, opening master.dat itself, meets the lock.
    // It lasts until the close at the end, which is why fd stays open across the run. LOCK_NB
    // makes the test fail at once rather than hang if the lock is taken.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as an update of another program holds it
    auto deleted = Run("delete");
    EXPECT_EQ(deleted.status, 1);
    EXPECT_TRUE(Contains(deleted.err, "is being updated by another program. It was not deleted.")) << deleted.err;
    EXPECT_TRUE(fs::exists(daily() + "/master.dat"));
    ::close(fd);
}

TEST_F(DbCommandTest, AProfileWithoutADatabaseSaysSo) {
    // Has to come before the first run, since show under flag 1 would create the folder that is
    // checked to be absent below.
    WriteProfile(0);
    for (const char* action : {"show", "delete"}) {
        SCOPED_TRACE(action);
        auto result = Run(action);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(Contains(result.out, "the profile keeps no results database (FleetbaseFlag 0)\n")) << result.out;
    }
    EXPECT_FALSE(fs::exists(app() + "qvm_log/datfiles/00000001.dat"));
    // An unknown action is a usage error (2), whereas a well-formed request for a profile that has
    // no file fails with 1.
    auto usage = qvtest::RunQuorvane({"db", "list", "00000001"});
    EXPECT_EQ(usage.status, 2);
    auto missing = qvtest::RunQuorvane({"db", "show", "00000007", "--app", app()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Contains(missing.err, "cannot read the profile 00000007")) << missing.err;
}

TEST_F(DbCommandTest, DumpShowsAPeriodFilesHeaderTotalsAndTables) {
    // The name is the day again: 0x38616600 is 945907200, 23 December 1999, the date in the damage
    // message below.
    const std::string sample = qvtest::SourceDir() + "/tests/fixtures/period/38616600.dat";
    auto dumped = qvtest::RunQuorvane({"db", "dump", sample, "--app", app()}, {"TZ=UTC"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // The fragments leave out the rest of a table row where only its number and name matter.
    for (const char* line : {"(6011 bytes)\n",
                             "header: record at 4171, commerce block none, two-parameter block none, version 1296\n",
                             "totals: hits 0, visits 0, page views 0, bytes 0\n", "   7  TopDocuments",
                             "realtime visitors (companion): none\n"})
        EXPECT_TRUE(Contains(dumped.out, line)) << line << "\n" << dumped.out;
    EXPECT_TRUE(Contains(dumped.out, "TopDocuments                             1         1\n")) << dumped.out;

    // A copy cut short is refused, and so is a missing file.
    std::string cut = qvtest::ReadFile(sample);
    // 5000 of 6011 bytes keep the record offset 4171 inside the file, so the refusal cannot rest
    // on that offset alone.
    cut.resize(5000);
    qvtest::WriteFile(dir / "38616600.dat", cut);
    auto damaged = qvtest::RunQuorvane({"db", "dump", dir / "38616600.dat", "--app", app()}, {"TZ=UTC"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(Contains(damaged.err, "damaged or from a newer version (24)")) << damaged.err;
    EXPECT_TRUE(Contains(damaged.err, "Corrupt Fleetbase database for Dec/23/1999.")) << damaged.err;
    // A file that cannot be opened gives code 21, apart from the 24 of a damaged one.
    auto missing = qvtest::RunQuorvane({"db", "dump", dir / "none.dat", "--app", app()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Contains(missing.err, "cannot be opened (21)")) << missing.err;
}

TEST_F(DbCommandTest, DumpStreamShowsAStreamPeriodFile) {
    const std::string sample = qvtest::SourceDir() + "/tests/fixtures/period/stream-empty.dat";
    auto dumped = qvtest::RunQuorvane({"db", "dump", sample, "--stream", "--app", app()}, {"TZ=UTC"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    for (const char* line : {"period file: 6676 bytes\n", "header: TemplateTables at 4532\n",
                             "record: version 769, 66 tables stored, descriptors at 512, visitor descriptor at 4472\n",
                             "  37 TopBandwidth                0         0", "  65 (reserved)",
                             "     (visitors)                  0         0"})
        EXPECT_TRUE(Contains(dumped.out, line)) << line << "\n" << dumped.out;

    // The web engine's file is not a stream period file, nor is a cut one.
    std::string cut = qvtest::ReadFile(sample);
    // The cut falls before both the visitor descriptor at 4472 and TemplateTables at 4532.
    cut.resize(3000);
    qvtest::WriteFile(dir / "69a77600.dat", cut);
    // The first file is the one that dump reads without --stream, so the option decides which
    // layout is accepted.
    for (std::string file : {qvtest::SourceDir() + "/tests/fixtures/period/38616600.dat", dir / "69a77600.dat"}) {
        auto damaged = qvtest::RunQuorvane({"db", "dump", file, "--stream", "--app", app()}, {"TZ=UTC"});
        EXPECT_EQ(damaged.status, 1) << file;
        EXPECT_TRUE(Contains(damaged.err, "damaged or from a newer version (24)")) << damaged.err;
    }
}

TEST_F(DbCommandTest, StoreDayAnalysesOneDayIntoItsPeriodFileAndRecord) {
    // No show runs before this, so store-day has to create the database by itself.
    auto stored = qvtest::RunQuorvane(
        {"db", "store-day", "00000001", "2015-05-16", "--app", app(), "--data", dir / "data"}, {"TZ=UTC"});
    ASSERT_EQ(stored.status, 0) << stored.err << stored.out;
    // The logs go on into the 17th: the day is complete.
    EXPECT_TRUE(Contains(stored.out, "stored: 2015-05-16 00:00:00 - 2015-05-16 23:59:59, 1 records, last analysed "
                                     "2015-05-17 00:00:00 (closed)\n"))
        << stored.out;
    EXPECT_TRUE(Contains(stored.out, "period file: " + daily() + "/55568880.dat (")) << stored.out;
    EXPECT_TRUE(Contains(stored.out, "header: record at ")) << stored.out;
    EXPECT_TRUE(Contains(stored.out, "totals: hits 1, visits 1, page views 1, bytes 100\n")) << stored.out;
    EXPECT_TRUE(Contains(stored.out, "TopDocuments                             1         1\n")) << stored.out;
    EXPECT_TRUE(fs::exists(daily() + "/55568880.dat"));
    auto shown = Run("show");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.out, "  55568880.dat  2015-05-16 00:00:00  2015-05-16 23:59:59  2015-05-17 00:00:00  closed\n"))
        << shown.out;
    // Storing the 16th leaves the record of the 17th empty, although the log has a line for that
    // day.
    EXPECT_TRUE(Contains(shown.out, "2015-05-17 23:59:59  -                    empty\n")) << shown.out;

    // Storing the day again replaces its file, and leaves no temporary.
    stored = qvtest::RunQuorvane(
        {"db", "store-day", "00000001", "2015-05-16 12:00", "--app", app(), "--data", dir / "data"}, {"TZ=UTC"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    // With start position 0, rfind returns 0 only for a name that begins with ".~", so any other
    // result passes.
    for (const auto& entry : fs::directory_iterator(daily()))
        EXPECT_NE(entry.path().filename().string().rfind(".~", 0), 0u) << entry.path();
}

TEST_F(DbCommandTest, StoreDayRefusesADayWithoutRecordsAProfileWithoutFilesAndABadDay) {
    // The log ends on 17 May, so 20 May has no records to store, which is a failure (1) and not an
    // empty success.
    auto empty = qvtest::RunQuorvane(
        {"db", "store-day", "00000001", "2015-05-20", "--app", app(), "--data", dir / "data"}, {"TZ=UTC"});
    EXPECT_EQ(empty.status, 1) << empty.out;
    EXPECT_FALSE(fs::exists(daily() + "/555c7d00.dat"));
    WriteProfile(0);
    auto none = qvtest::RunQuorvane(
        {"db", "store-day", "00000001", "2015-05-16", "--app", app(), "--data", dir / "data"}, {"TZ=UTC"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "quorvane db: the day 2015-05-16 was not stored: the profile keeps no results "
                                   "database (FleetbaseFlag is neither 1 nor 2)\n"))
        << none.err;
    // The profile still has flag 0 here, yet the status is 2: a malformed day is reported as a
    // usage error ahead of the profile's own refusal.
    auto bad = qvtest::RunQuorvane({"db", "store-day", "00000001", "May 16", "--app", app()}, {"TZ=UTC"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Contains(bad.err, "not a day: May 16")) << bad.err;
}

}  // namespace db_command_test
}  // namespace
