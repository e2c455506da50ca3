#include "resultsdb/OdbcResultsDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "foundation/FileUtilities.h"
#include "resultsdb/FleetbaseDeletion.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "resultsdb/FleetbaseTimeRange.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "zanthor/OdbcResultsDatabase.h"
#include "zanthor/ResultsDatabase.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Results databases in an SQLite file and, where the server programs and
// driver are installed, in a throw-away PostgreSQL cluster: the master-row
// scenario runs against both.
class OdbcResultsTest : public FleetbaseTest {
protected:
    void SetUp() override {
        FleetbaseTest::SetUp();
        if (!qvtest::UsePrivateOdbcIni())
            GTEST_SKIP() << "no SQLite ODBC driver";
        if (!qv::odbc::LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager";
        qv::odbc::ReleaseODBCLibrary();
        profile->FleetbaseFlag = kFleetbaseOdbc;
        UseConnection(qvtest::SqliteConnection(dir / "results.db"));
    }

    void UseConnection(const std::string& text) {
        std::snprintf(profile->ODBCFleetbase, sizeof profile->ODBCFleetbase, "%s", text.c_str());
    }

    // Runs statements on a connection of the test's own; false at the first
    // that fails.
    bool Sql(std::initializer_list<std::string> statements) {
        OdbcConnection c;
        if (!ConnectODBC(profile->ODBCFleetbase, &c, "test", "test")) return false;
        bool ok = true;
        for (const std::string& text : statements) {
            OdbcStatement stmt(c.handle);
            if (!stmt.ExecDirect(text, "test")) ok = false;
            if (!ok) break;
        }
        DisconnectODBC(&c);
        return ok;
    }

    bool TablesListed() {
        OdbcConnection c;
        EXPECT_TRUE(ConnectODBC(profile->ODBCFleetbase, &c, "test", "test"));
        bool any = false;
        for (const OdbcTable& table : ODBCTableRegistry()) any = any || ODBCTableExists(c.handle, table.name);
        DisconnectODBC(&c);
        return any;
    }

    std::vector<FleetbasePeriodEntry> ReadAll(FleetbaseDatabase* db) {
        std::vector<FleetbasePeriodEntry> out;
        SetFleetbaseEntryPointer(db, 0);
        FleetbasePeriodEntry e;
        while (ReadNextFleetbaseEntry(db, &e)) out.push_back(e);
        return out;
    }

    // Every check of the master rows, on the data source the profile names.
    void MasterRowScenario() {
        Messages().clear();
        // Asking creates nothing.
        EXPECT_EQ(ZAN_DoODBCTablesExist(profile.get()), 0);
        EXPECT_FALSE(TablesListed());
        ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
        EXPECT_EQ(ZAN_DoODBCTablesExist(profile.get()), 1);
        EXPECT_EQ(ZAN_CreateODBCTables(profile.get()), 0) << "a second create finds the tables";
        EXPECT_TRUE(Messages().empty()) << Messages().front();

        // 1 January 12:00 to 3 January 08:00: three days.
        FleetbaseDatabase* db =
            OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1, 12), Utc(2015, 1, 3, 8), 1);
        ASSERT_NE(db, nullptr);
        EXPECT_NE(static_cast<void*>(profile->FleetbaseConnection), nullptr);
        std::vector<FleetbasePeriodEntry> rows = ReadAll(db);
        ASSERT_EQ(rows.size(), 3u);
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(d);
            EXPECT_EQ(rows[d].Start, Utc(2015, 1, 1 + d));
            EXPECT_EQ(rows[d].End, Utc(2015, 1, 1 + d) + 86399);
            EXPECT_EQ(rows[d].LastAnalysed, 0u);
            EXPECT_STREQ(rows[d].DataFile, "") << "entries of a data source have no file";
        }
        // A covered range adds nothing and leaves the index at 0.
        ASSERT_EQ(EnsureODBCMasterRange(db, Utc(2015, 1, 1, 13), Utc(2015, 1, 3, 9), 1), 1);
        EXPECT_EQ(ODBCEntryCount(db), 3u);
        EXPECT_EQ(ODBCEntryIndex(db), 0u);

        // Reset at index 0 stays there; after a read it steps back.
        ResetToLastFleetbaseEntry(db);
        EXPECT_EQ(ODBCEntryIndex(db), 0u);
        FleetbasePeriodEntry entry;
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
        ResetToLastFleetbaseEntry(db);
        EXPECT_EQ(ODBCEntryIndex(db), 1u);

        // A rewritten entry reads back; the index is put after it.
        entry.LastAnalysed = entry.Start + 3600;
        ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
        EXPECT_EQ(ODBCEntryIndex(db), 2u);
        SetFleetbaseEntryPointer(db, 1);
        FleetbasePeriodEntry back;
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &back), 1);
        EXPECT_EQ(back.Start, Utc(2015, 1, 2));
        EXPECT_EQ(back.LastAnalysed, Utc(2015, 1, 2, 1));

        // Later days, past 255 entries, and starts beyond 2^31 (which a
        // 32-bit signed column refuses).
        ASSERT_EQ(EnsureODBCMasterRange(db, Utc(2014, 12, 1), Utc(2015, 9, 1), 1), 1);
        rows = ReadAll(db);
        ASSERT_EQ(rows.size(), 275u);
        for (size_t i = 1; i < rows.size(); ++i) ASSERT_EQ(rows[i].Start, rows[i - 1].Start + 86400) << i;
        EXPECT_EQ(rows[32].LastAnalysed, Utc(2015, 1, 2, 1)) << "the rows already there keep their values";
        ASSERT_EQ(EnsureODBCMasterRange(db, Utc(2100, 1, 1), Utc(2100, 1, 1), 1), 1);
        SetFleetbaseEntryPointer(db, 275);
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
        EXPECT_EQ(entry.Start, 4102444800u);
        entry.LastAnalysed = entry.End + 1;
        ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
        SetFleetbaseEntryPointer(db, 275);
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &back), 1);
        EXPECT_EQ(back.LastAnalysed, 4102444800u + 86400);
        CloseFleetbaseDatabase(db);
        EXPECT_EQ(static_cast<void*>(profile->FleetbaseConnection), nullptr);
        EXPECT_TRUE(Messages().empty()) << Messages().front();

        ZAN_DeleteODBCDatabase(profile.get());
        EXPECT_EQ(ZAN_DoODBCTablesExist(profile.get()), 0);
        EXPECT_FALSE(TablesListed());
    }

    // A rewrite whose insert fails after its delete went through answers 0
    // and keeps the row as it was; the connection goes on working (a data
    // source that aborts a transaction at a failed statement needs the
    // rollback before the next one).
    void FailedRewriteScenario() {
        ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
        ASSERT_TRUE(Sql({"CREATE UNIQUE INDEX OneEndTime ON " + std::string(kMasterTable) + " (EndTime)"}));
        FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 2), 1);
        ASSERT_NE(db, nullptr);
        FleetbasePeriodEntry first, second;
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &first), 1);
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &second), 1);
        FleetbasePeriodEntry clash = first;
        clash.End = second.End;
        clash.LastAnalysed = first.Start + 60;
        Messages().clear();
        EXPECT_EQ(RewriteLastFleetbaseEntry(db, clash), 0);
        ASSERT_FALSE(Messages().empty());
        EXPECT_NE(Messages().front().find("ODBC Error: SQLExecute: "), std::string::npos) << Messages().front();
        SetFleetbaseEntryPointer(db, 0);
        FleetbasePeriodEntry kept;
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &kept), 1) << "the row is still there";
        EXPECT_EQ(kept.Start, first.Start);
        EXPECT_EQ(kept.End, first.End);
        EXPECT_EQ(kept.LastAnalysed, 0u);
        first.LastAnalysed = first.Start + 60;
        EXPECT_EQ(RewriteLastFleetbaseEntry(db, first), 1) << "the next statement works";
        SetFleetbaseEntryPointer(db, 0);
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &kept), 1);
        EXPECT_EQ(kept.LastAnalysed, first.Start + 60);
        CloseFleetbaseDatabase(db);
    }

    // A listed period whose row another program deleted is passed over, never
    // answered with the previous entry's values.
    void DeletedRowScenario() {
        ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
        FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 3), 1);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(ODBCEntryCount(db), 3u);
        ASSERT_TRUE(Sql({"DELETE FROM " + std::string(kMasterTable) + " WHERE StartTime = " + std::to_string(Utc(2015, 1, 2))}));
        FleetbasePeriodEntry entry;
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
        EXPECT_EQ(entry.Start, Utc(2015, 1, 1));
        ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
        EXPECT_EQ(entry.Start, Utc(2015, 1, 3));
        EXPECT_EQ(entry.End, Utc(2015, 1, 3) + 86399);
        EXPECT_EQ(ReadNextFleetbaseEntry(db, &entry), 0);
        CloseFleetbaseDatabase(db);
    }
};

TEST_F(OdbcResultsTest, MasterRowsInSqlite) { MasterRowScenario(); }
TEST_F(OdbcResultsTest, AFailedRewriteKeepsTheRowInSqlite) { FailedRewriteScenario(); }
TEST_F(OdbcResultsTest, ADeletedRowIsPassedOverInSqlite) { DeletedRowScenario(); }

// One cluster for every PostgreSQL check (it takes seconds to make).
TEST_F(OdbcResultsTest, EverythingInPostgres) {
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    UseConnection(cluster.Connection());
    {
        SCOPED_TRACE("master rows");
        MasterRowScenario();
    }
    {
        SCOPED_TRACE("failed rewrite");
        FailedRewriteScenario();
        ZAN_DeleteODBCDatabase(profile.get());
    }
    {
        SCOPED_TRACE("deleted row");
        DeletedRowScenario();
        ZAN_DeleteODBCDatabase(profile.get());
    }
    {
        SCOPED_TRACE("the password is never shown");
        const std::string wrong = "Wr0ng;Pass-Word";
        UseConnection(cluster.ConnectionWith(wrong));
        Messages().clear();
        EXPECT_EQ(OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 2), 1), nullptr);
        EXPECT_EQ(ZAN_CreateODBCTables(profile.get()), 0);
        EXPECT_EQ(ZAN_DoODBCTablesExist(profile.get()), 0);
        ASSERT_FALSE(Messages().empty());
        for (const std::string& m : Messages()) {
            EXPECT_EQ(m.find("Wr0ng"), std::string::npos) << m;
            EXPECT_EQ(m.find(qvtest::PostgresCluster::kPassword), std::string::npos) << m;
            EXPECT_EQ(m.rfind("ODBC Error: ", 0), 0u) << m;
        }
    }
}

// The ODBC form keeps nothing in files: a file-form index left in the daily
// folder (the profile kept its database in files before) stays as it is.
TEST_F(OdbcResultsTest, TheFileFormIndexLeftInTheFolderIsNotTouched) {
    ASSERT_TRUE(CreateDirectoryTree(daily().c_str()));
    const std::string before = "left by the file storage";
    qvtest::WriteFile(master(), before);
    ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 12, 31), 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ODBCEntryCount(db), 365u);
    CloseFleetbaseDatabase(db);
    GetFleetbaseTimeRange(profile.get());
    EXPECT_TRUE(DeleteFleetbaseDatabase(profile.get()));
    EXPECT_EQ(qvtest::ReadFile(master()), before);
    EXPECT_FALSE(qvtest::FileExists(PathIn(daily(), kTimeRangeCacheName)));
}

TEST_F(OdbcResultsTest, TheTimeRangeIsReadFromTheMasterRows) {
    ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
    SetLogs(profile.get(), Utc(2015, 1, 1, 6), Utc(2015, 1, 3, 6));
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 3), 1);
    ASSERT_NE(db, nullptr);
    FleetbasePeriodEntry entry;
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
    entry.LastAnalysed = entry.End + 1;
    ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
    entry.LastAnalysed = Utc(2015, 1, 2, 9);
    ASSERT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
    CloseFleetbaseDatabase(db);
    GetFleetbaseTimeRange(profile.get());
    EXPECT_EQ(uint32_t{profile->FleetbaseFirstTime}, Utc(2015, 1, 1));
    EXPECT_EQ(uint32_t{profile->FleetbaseLastTime}, Utc(2015, 1, 2, 9));

    uint32_t count = 0;
    ZanPeriodRecord records[4];
    ASSERT_EQ(ZAN_ResultsDatabase_ReadIndex(profile.get(), records, 4, &count), ZAN_RESULTSDB_READ);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(records[0].State, ZAN_PERIOD_CLOSED);
    EXPECT_EQ(records[1].State, ZAN_PERIOD_PARTIAL);
    EXPECT_EQ(records[2].State, ZAN_PERIOD_EMPTY);
    ZAN_DeleteODBCDatabase(profile.get());
    EXPECT_EQ(ZAN_ResultsDatabase_ReadIndex(profile.get(), records, 4, &count), ZAN_RESULTSDB_NONE);
}

// Unbinding ODBC (the last deregistration) closes the open database's
// connection first, so the one environment can go; the database then reads
// nothing, and a later open binds ODBC again.
TEST_F(OdbcResultsTest, UnbindingOdbcClosesTheOpenConnection) {
    ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 2), 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(qv::odbc::ODBCReferenceCount(), 1) << "one reference for the whole results database";
    qv::odbc::FreeODBCLibrary();
    EXPECT_EQ(qv::odbc::ODBCEnvironment(), static_cast<SQLHENV>(nullptr));
    FleetbasePeriodEntry read;
    EXPECT_EQ(ReadNextFleetbaseEntry(db, &read), 0);
    CloseFleetbaseDatabase(db);
    db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 2), 1);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ReadNextFleetbaseEntry(db, &read), 1);
    CloseFleetbaseDatabase(db);
}

// SQLite lets one writer at a time: a writer waits for another one to end
// (the busy time-out) instead of failing at once.
TEST_F(OdbcResultsTest, ASqliteWriterWaitsForAnotherOne) {
    ASSERT_EQ(ZAN_CreateODBCTables(profile.get()), 1);
    FleetbaseDatabase* db = OpenFleetbaseDatabase(profile.get(), nullptr, Utc(2015, 1, 1), Utc(2015, 1, 1), 1);
    ASSERT_NE(db, nullptr);
    FleetbaseDatabase ownDb;  // a second connection that holds the write lock a while
    ownDb.StorageKind = kFleetbaseOdbc;
    ownDb.Profile = profile.get();
    void* kept = profile->FleetbaseConnection;
    ASSERT_EQ(ConnectToODBCDatabase(&ownDb), 1);
    profile->FleetbaseConnection = kept;
    ODBCResultsConnection* other = ODBCStateOf(&ownDb);
    auto lock = std::make_unique<OdbcTransaction>(other->connection.handle);
    {
        OdbcStatement stmt(other->connection.handle);
        ASSERT_TRUE(stmt.ExecDirect("UPDATE " + std::string(kMasterTable) + " SET Today = 'held'", "test"));
    }
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock->Commit();
    });
    FleetbasePeriodEntry entry;
    ASSERT_EQ(ReadNextFleetbaseEntry(db, &entry), 1);
    entry.LastAnalysed = entry.Start + 1;
    Messages().clear();
    EXPECT_EQ(RewriteLastFleetbaseEntry(db, entry), 1);
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    release.join();
    lock.reset();
    DisconnectFromODBCDatabase(&ownDb);
    CloseFleetbaseDatabase(db);
}

}  // namespace
ZAN_NAMESPACE_END
