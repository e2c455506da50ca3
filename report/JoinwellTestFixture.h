// Test fixture for the Joinwell look-ups: a registered engine (its error
// display collected), the private ODBC lists with an SQLite data source
// holding the table "people", and a profile whose JoinwellIP join reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "profile/AnalysisProfile.h"
#include "profile/Joinwell.h"
#include "report/Joinwell.h"
#include "resultsdb/OdbcAccess.h"
#include "tests/support/OdbcDataSources.h"

ZAN_NAMESPACE_BEGIN

// addr (the key), name, room, team, n, f, note: columns 1 to 7.
inline constexpr const char* kCreatePeople =
    "CREATE TABLE people (addr VARCHAR(40), name VARCHAR(400), room VARCHAR(400), team VARCHAR(40), n INTEGER, "
    "f DOUBLE PRECISION, note VARCHAR(40))";

class JoinwellFixture : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        Messages().clear();
        if (!qvtest::UsePrivateOdbcIni()) GTEST_SKIP() << "no SQLite ODBC driver";
        if (!qv::odbc::LoadODBCLibrary()) GTEST_SKIP() << "no ODBC driver manager";
        qv::odbc::ReleaseODBCLibrary();
        slot = Register(0, nullptr, nullptr, &CollectMessage);
        ASSERT_NE(slot, kFailure16);
        profile.reset(AnalysisProfile_New());
        ASSERT_TRUE(Sql(ConnectionText(), {kCreatePeople}));
    }
    void TearDown() override {
        Joinwell_Release();
        if (slot != kFailure16) engine.DeRegister(slot);
    }

    std::string ConnectionText() const { return qvtest::SqliteConnection(dir / "joins.db"); }

    // A new JoinwellIP join of the profile on people.addr showing name, room
    // and team (report sequences 0, 1, 2), on and not show-only.
    JoinwellTable* UseJoin(const std::string& connection) {
        FreeJoinwell(profile->JoinwellIP);
        JoinwellTable* join = profile->JoinwellIP = AllocJoinwell();
        join->Enabled = 1;
        std::snprintf(join->DSN, sizeof join->DSN, "%s", connection.c_str());
        std::snprintf(join->TableName, sizeof join->TableName, "people");
        std::snprintf(join->KeyColumn, sizeof join->KeyColumn, "addr");
        std::snprintf(join->ReportTitle, sizeof join->ReportTitle, "Who");
        AddColumn(join, 12, 2, 0);
        AddColumn(join, 12, 3, 1);
        AddColumn(join, 12, 4, 2);
        return join;
    }
    static void AddColumn(JoinwellTable* join, int32_t type, int32_t number, int32_t sequence) {
        JoinwellColumn* column = AllocJoinwellData();
        column->DataType = type;
        column->ColumnNumber = number;
        column->ReportSequence = sequence;
        std::snprintf(column->DataColumn, sizeof column->DataColumn, "c%d", number);
        AppendJoinwellColumn(join, column);
    }

    // Runs statements on a connection of the test's own; false at the first
    // that fails.
    static bool Sql(const std::string& connection, std::initializer_list<std::string> statements) {
        OdbcConnection c;
        if (!ConnectODBC(connection.c_str(), &c, "test", "test")) return false;
        bool ok = true;
        for (const std::string& text : statements) {
            OdbcStatement stmt(c.handle);
            ok = stmt.ExecDirect(text, "test");
            if (!ok) break;
        }
        DisconnectODBC(&c);
        return ok;
    }
    // The rows of a table; -1 when it cannot be read.
    static int Count(const std::string& connection, const char* table) {
        OdbcConnection c;
        if (!ConnectODBC(connection.c_str(), &c, "test", "test")) return -1;
        int64_t n = -1;
        {
            OdbcStatement stmt(c.handle);
            SQLBIGINT value = 0;
            SQLLEN indicator = 0;
            if (stmt.ExecDirect(std::string("SELECT COUNT(*) FROM ") + table, "test") &&
                stmt.BindIntegerColumn(1, &value, &indicator) && qv::odbc::OdbcSucceeded(stmt.Fetch("test")))
                n = value;
        }
        DisconnectODBC(&c);
        return static_cast<int>(n);
    }

    // Messages shown through the host's error display, as "title: text".
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static int CollectMessage(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
        Messages().push_back(std::string(title ? title : "") + ": " + (message ? message : ""));
        return 0;
    }

    ProfilePtr profile;
    uint16_t slot = kFailure16;
};

ZAN_NAMESPACE_END
