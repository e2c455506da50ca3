/*
 * Checks the Joinwell look-ups end to end: each database test builds a join in the fixture's
 * profile, then calls connect, prepare and fetch in that order and compares the joined text. The
 * steps depend on each other, since prepare needs an open connection for the join's data source
 * and fetch needs a prepared statement. Connections and statements outlive the join they were made
 * for and belong to the current engine, so tests release them in between where a fresh start
 * matters. Failures are read from the message list that the fixture's error display fills. The
 * name and statement checks run on plain strings, without any database.
 */
#include "report/Joinwell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "profile/AnalysisProfile.h"
#include "profile/Joinwell.h"
#include "report/JoinwellTestFixture.h"
#include "resultsdb/OdbcAccess.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Gives the shared fixture a suite name of its own here; the set-up, the "people" table and the
// release in TearDown are inherited unchanged.
class JoinwellTest : public JoinwellFixture {};

// A plain TEST rather than TEST_F, so it needs no engine or data source and also runs on machines
// where the fixture would skip for want of a driver.
TEST(JoinwellNames, OnlyPlainNamesAndOneSelectWithOneMarker) {
    // One name is tried in both roles. They differ only for "dbo.people": a single schema prefix
    // is accepted for a table but not for a column, while "a.b.c" and "a." fail for both.
    struct Case {
        const char* name;
        bool table;
        bool column;
    } names[] = {
        {"people", true, true},       {"dbo.people", true, false},   {"_x9", true, true},
        {"9people", false, false},    {"", false, false},            {"a.b.c", false, false},
        {"people;", false, false},    {"people x", false, false},    {"a.", false, false},
        {"\"people\"", false, false}, {"addr = addr OR 1", false, false}, {"p--", false, false},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Joinwell_IsTableName(c.name), c.table);
        EXPECT_EQ(Joinwell_IsColumnName(c.name), c.column);
    }
    // Markers count only outside quotes: 'why?' and "a?b" add none, and the doubled quote in
    // 'it''s' does not end its literal. In 'open ? the literal is never closed, so its question
    // mark is no marker and the text is refused. One trailing semicolon followed by blanks is
    // accepted, but a second statement, a comment or INTO is not. SELECT must stand as a whole
    // word at the start, which rules out "SELECTname" and "WITH".
    struct Statement {
        const char* text;
        bool accepted;
    } statements[] = {
        {"SELECT name FROM people WHERE addr = ?", true},
        {"  select name, room from people where addr=? ;  ", true},
        {"SELECT name FROM people WHERE addr = ? AND note <> 'why?'", true},
        {"SELECT \"a?b\" FROM people WHERE addr = ?", true},
        {"SELECT name FROM people WHERE note = 'it''s' AND addr = ?", true},
        {"SELECT name FROM people", false},
        {"SELECT name FROM people WHERE addr = ? OR name = ?", false},
        {"SELECT name FROM people WHERE addr = ?; DELETE FROM people", false},
        {"DELETE FROM people WHERE addr = ?", false},
        {"UPDATE people SET name = ? ", false},
        {"SELECT name INTO copy FROM people WHERE addr = ?", false},
        {"SELECT name FROM people WHERE addr = ? -- ?", false},
        {"SELECT name FROM people WHERE addr = ? /* x */", false},
        {"SELECT name FROM people WHERE addr = 'open ?", false},
        {"SELECTname FROM people WHERE addr = ?", false},
        {"WITH x AS (DELETE FROM people RETURNING *) SELECT * FROM x WHERE addr = ?", false},
    };
    for (const Statement& s : statements) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(Joinwell_IsCustomSelect(s.text), s.accepted);
    }
}

// The joined text of columns in report-sequence order, each escaped.
TEST_F(JoinwellTest, JoinedTextsInReportSequenceOrder) {
    // The first row has a NULL note, the second an empty name, and the third has characters that
    // need HTML escaping along with negative and fractional numbers.
    ASSERT_TRUE(Sql(ConnectionText(), {"INSERT INTO people VALUES ('10.0.0.9', 'a', 'b', 'c', 7, 2.5, NULL)",
                                       "INSERT INTO people VALUES ('10.0.0.8', '', 'b', 'c', 7, 2.5, NULL)",
                                       "INSERT INTO people VALUES ('10.0.0.7', '<i>Ann & Bob</i>', '\"q\"', "
                                       "'O''Hara', -3, 0.125, NULL)"}));
    // Sequences decide the order, not the list: {4,2},{2,0},{3,1} still gives a, b, c. With
    // sequences 0, 1, 3 the walk stops at the missing 2 and gives "a<BR>b"; without a 0 nothing is
    // shown. Of two columns with sequence 0 the first in the list wins. An empty or NULL value
    // does not end the walk, it only drops its separator: 7, 2.5, NULL, a becomes
    // "7<BR>2.500000<BR>a".
    struct Case {
        const char* key;
        std::vector<std::pair<int, int>> columns;  // (column number, report sequence)
        const char* text;
    } cases[] = {
        {"10.0.0.9", {{2, 0}, {3, 1}, {4, 2}}, "a<BR>b<BR>c"},
        {"10.0.0.9", {{4, 2}, {2, 0}, {3, 1}}, "a<BR>b<BR>c"},
        {"10.0.0.9", {{2, 0}, {3, 1}, {4, 3}}, "a<BR>b"},
        {"10.0.0.9", {{2, 1}, {3, 2}}, ""},
        {"10.0.0.9", {{2, 0}, {3, 0}, {4, 1}}, "a<BR>c"},
        {"10.0.0.9", {{2, 0}, {2, 1}, {3, 2}}, "a<BR>a<BR>b"},
        {"10.0.0.8", {{2, 0}, {3, 1}, {4, 2}}, "b<BR>c"},
        {"10.0.0.9", {{5, 0}, {6, 1}, {7, 2}, {2, 3}}, "7<BR>2.500000<BR>a"},
        {"10.0.0.7", {{2, 0}, {3, 1}, {4, 2}},
         "&lt;i&gt;Ann &amp; Bob&lt;/i&gt;<BR>&quot;q&quot;<BR>O&#39;Hara"},
        {"10.0.0.7", {{5, 0}, {6, 1}}, "-3<BR>0.125000"},
        {"10.0.0.1", {{2, 0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " -> " + c.text);
        // UseJoin frees the profile's previous JoinwellIP before making a new one, so a join
        // pointer from an earlier round must not be kept.
        JoinwellTable* join = UseJoin(ConnectionText());
        // The three default columns make way for those of the case; the list head is cleared so
        // that AddColumn starts from an empty list.
        FreeJoinwellColumns(join->Columns);
        join->Columns = nullptr;
        for (auto [number, sequence] : c.columns) {
            // The type of the column as the data source reports it.
            int32_t type = number == 5 ? 4 : number == 6 ? 8 : number == 7 ? 4 : 12;
            AddColumn(join, type, number, sequence);
        }
        ASSERT_EQ(Joinwell_Connect(join), 1);
        ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
        char out[300] = "stale";
        EXPECT_EQ(Joinwell_FetchAddress(profile.get(), c.key, out, sizeof out), 1);
        EXPECT_STREQ(out, c.text);
        // The run-time buffers are gone after the look-up.
        for (const JoinwellColumn* column = join->Columns; column; column = column->Next) {
            const char* buffer = column->ValueBuffer;
            EXPECT_TRUE(buffer == nullptr);
        }
        // Closing everything here makes each case connect and prepare anew instead of reusing the
        // kept statement, whose text is the same in every case.
        Joinwell_Release();
    }
    // The streamed Messages()[0] is evaluated only when the expectation fails, and then the list
    // has at least one element.
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

// A value longer than its buffer is cut, not an error; a joined text longer
// than the answer is cut without splitting an entity.
TEST_F(JoinwellTest, LongValuesAreCutNotRefused) {
    // 400 characters exceed the 300-byte value buffer. The 140 ampersands fit into it, but grow to
    // 700 bytes once each is escaped as "&amp;".
    std::string longName(400, 'x');
    std::string ampersands(140, '&');
    ASSERT_TRUE(Sql(ConnectionText(), {"INSERT INTO people VALUES ('10.0.0.9', '" + longName + "', '" + ampersands +
                                       "', NULL, NULL, NULL, NULL)"}));
    JoinwellTable* join = UseJoin(ConnectionText());
    ASSERT_EQ(Joinwell_Connect(join), 1);
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    char out[300];
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    // The cut name alone fills the 299 usable bytes of out, so neither the "<BR>" nor the room
    // text after it appears.
    EXPECT_EQ(std::string(out), std::string(JOINWELL_VALUE_SIZE - 1, 'x'));

    FreeJoinwellColumns(join->Columns);
    join->Columns = nullptr;
    AddColumn(join, 12, 3, 0);
    // The column list is not part of the "SELECT *" text, so the kept statement still serves; the
    // new columns take effect when the fetch binds them.
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    std::string text = out;
    // Of the 299 usable bytes, 59 whole entities take 295; a 60th would need 300. The length must
    // therefore be a multiple of 5 above 290, with a complete "&amp;" at the end.
    EXPECT_EQ(text.size() % 5, 0u) << text;
    EXPECT_GT(text.size(), 290u);
    EXPECT_EQ(text.rfind("&amp;"), text.size() - 5);
    // NULL values give the empty text.
    FreeJoinwellColumns(join->Columns);
    join->Columns = nullptr;
    AddColumn(join, 12, 4, 0);
    AddColumn(join, 4, 5, 1);
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    // The query ran and found its row, so the answer is 1 although both values are NULL and the
    // text is empty.
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

// Names that are not plain identifiers and statements that are not one
// SELECT with one marker are refused before they reach the data source.
TEST_F(JoinwellTest, UnsafeNamesAndStatementsAreRefused) {
    // This single row is what the count after the loop looks for, to show that none of the refused
    // texts was executed.
    ASSERT_TRUE(Sql(ConnectionText(), {"INSERT INTO people VALUES ('10.0.0.9', 'a', 'b', 'c', 1, 1, NULL)"}));
    struct Case {
        const char* table;
        const char* key;
        const char* custom;
    } cases[] = {
        {"people; DROP TABLE people", "addr", ""},
        {"people", "addr = addr OR 1 = 1 OR addr", ""},
        {"people", "addr", "DELETE FROM people WHERE addr = ?"},
        {"people", "addr", "SELECT name FROM people WHERE addr = ?; DROP TABLE people"},
        {"people", "addr", "SELECT name FROM people WHERE addr = ? OR name = ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + c.key + " / " + c.custom);
        Messages().clear();
        JoinwellTable* join = UseJoin(ConnectionText());
        std::snprintf(join->TableName, sizeof join->TableName, "%s", c.table);
        std::snprintf(join->KeyColumn, sizeof join->KeyColumn, "%s", c.key);
        std::snprintf(join->SpareText, sizeof join->SpareText, "%s", c.custom);
        // Connecting succeeds even with a bad name or statement, because the join's fields only
        // have to be filled in at that point; the texts are judged when the statement is prepared.
        ASSERT_EQ(Joinwell_Connect(join), 1);
        EXPECT_EQ(Joinwell_PrepareAddress(profile.get()), 0);
        // Told once, not at every row.
        EXPECT_EQ(Joinwell_PrepareAddress(profile.get()), 0);
        // A refusal is remembered and reported once, unlike a prepare that fails at the data
        // source, which is reported at each try.
        ASSERT_EQ(Messages().size(), 1u);
        // rfind with position 0 tests for a prefix: it can match only at the very start.
        EXPECT_EQ(Messages()[0].rfind("ODBC Error: Joinwell: ", 0), 0u) << Messages()[0];
        char out[300] = "stale";
        // With no statement prepared the fetch fails, and it must still empty the caller's buffer.
        EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 0);
        EXPECT_STREQ(out, "");
        Joinwell_Release();
    }
    // Count opens a connection of its own and gives -1 when the table cannot be read, so 1 proves
    // that both the table and its row are still there.
    EXPECT_EQ(Count(ConnectionText(), "people"), 1);

    // A custom statement that is one SELECT with one marker is used as it is.
    JoinwellTable* join = UseJoin(ConnectionText());
    std::snprintf(join->SpareText, sizeof join->SpareText, "%s",
                  "SELECT team, name FROM people WHERE addr = ? AND note IS NULL");
    FreeJoinwellColumns(join->Columns);
    join->Columns = nullptr;
    // Column numbers refer to the result of the statement, not to the table: here 1 is team and 2
    // is name, hence "c<BR>a".
    AddColumn(join, 12, 1, 0);
    AddColumn(join, 12, 2, 1);
    ASSERT_EQ(Joinwell_Connect(join), 1);
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    char out[300];
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    EXPECT_STREQ(out, "c<BR>a");
}

// A statement whose prepare failed is freed: the next prepare tries again
// and fails again (visibly), and succeeds once the table is there.
TEST_F(JoinwellTest, AFailedPrepareIsTriedAgain) {
    JoinwellTable* join = UseJoin(ConnectionText());
    // "later" is a plain identifier and passes the name check, so the failure comes from the data
    // source, which has no such table yet.
    std::snprintf(join->TableName, sizeof join->TableName, "%s", "later");
    ASSERT_EQ(Joinwell_Connect(join), 1);
    Messages().clear();
    EXPECT_EQ(Joinwell_PrepareAddress(profile.get()), 0);
    EXPECT_EQ(Joinwell_PrepareAddress(profile.get()), 0);
    // Two prepares give two messages: the failed statement was not kept, and the second call
    // really asked the data source again.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].rfind("ODBC Error: SQLPrepare: ", 0), 0u) << Messages()[1];
    char out[300] = "stale";
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 0);
    EXPECT_STREQ(out, "");

    // The table is made over a separate connection while the join's own stays open. It has four
    // columns so that the default column numbers 2, 3 and 4 all exist.
    ASSERT_TRUE(Sql(ConnectionText(), {"CREATE TABLE later (addr VARCHAR(40), name VARCHAR(40), x VARCHAR(4), "
                                       "y VARCHAR(4))",
                                       "INSERT INTO later VALUES ('10.0.0.9', 'late', 'x', 'y')"}));
    EXPECT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    EXPECT_STREQ(out, "late<BR>x<BR>y");
}

// Each profile's join reads its own data source: a kept connection or
// statement of another data source is never used for it; the end of a
// report closes them all.
TEST_F(JoinwellTest, EachProfileUsesItsOwnDataSource) {
    // Taken before the joins load ODBC, so that the end of the test can show that the release gave
    // back the reference they held.
    const int references = qv::odbc::ODBCReferenceCount();
    std::string second = qvtest::SqliteConnection(dir / "second.db");
    ASSERT_TRUE(Sql(ConnectionText(), {"INSERT INTO people VALUES ('10.0.0.9', 'first', 'b', 'c', 1, 1, NULL)"}));
    ASSERT_TRUE(Sql(second, {kCreatePeople, "INSERT INTO people VALUES ('10.0.0.9', 'second', 'b', 'c', 1, 1, NULL)"}));
    char out[300];
    // The first round ends with a release and leaves no connection; the second has to open both
    // again and leaves them open for the checks below.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto& [text, expected] : {std::pair{ConnectionText(), "first<BR>b<BR>c"},
                                             std::pair{second, "second<BR>b<BR>c"}}) {
            // Replacing the join does not close the connection of the one before. Connections are
            // found by their text, which is why two are open after the inner loop although the
            // profile has had only one join at a time.
            JoinwellTable* join = UseJoin(text);
            ASSERT_EQ(Joinwell_Connect(join), 1);
            ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
            EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
            EXPECT_STREQ(out, expected);
        }
        EXPECT_EQ(Joinwell_OpenConnections(), 2u);
        if (round == 0) Joinwell_Release();
        EXPECT_EQ(Joinwell_OpenConnections(), round == 0 ? 0u : 2u);
    }
    // Both joins of one profile, each with its own statement.
    JoinwellTable* address = UseJoin(ConnectionText());
    profile->JoinwellAuthUser = MakeCopyOfJoinwell(address);
    std::snprintf(profile->JoinwellAuthUser->DSN, sizeof profile->JoinwellAuthUser->DSN, "%s", second.c_str());
    // The copy differs in data source and key column: it looks up people.name in the second
    // database, so the key passed to its fetch is a name.
    std::snprintf(profile->JoinwellAuthUser->KeyColumn, sizeof profile->JoinwellAuthUser->KeyColumn, "name");
    ASSERT_EQ(Joinwell_Connect(profile->JoinwellAuthUser), 1);
    ASSERT_EQ(Joinwell_PrepareAuthUser(profile.get()), 1);
    // Works without a new Joinwell_Connect because the second round left the connection for this
    // data source open.
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    EXPECT_EQ(Joinwell_FetchAuthUser(profile.get(), "second", out, sizeof out), 1);
    EXPECT_STREQ(out, "second<BR>b<BR>c");
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    EXPECT_STREQ(out, "first<BR>b<BR>c");
    Joinwell_Release();
    EXPECT_EQ(Joinwell_OpenConnections(), 0u);
    EXPECT_EQ(qv::odbc::ODBCReferenceCount(), references);
}

// The connections and statements are the engine's: another engine made the
// library's for a while starts without them and leaves them as they were.
TEST_F(JoinwellTest, EachEngineKeepsItsOwnConnections) {
    ASSERT_TRUE(Sql(ConnectionText(), {"INSERT INTO people VALUES ('10.0.0.9', 'a', 'b', 'c', 1, 1, NULL)"}));
    JoinwellTable* join = UseJoin(ConnectionText());
    ASSERT_EQ(Joinwell_Connect(join), 1);
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    char out[300];
    {
        // The scope makes the other engine current only for this block. It is declared after the
        // engine and so is destroyed first, before the engine it refers to.
        Engine other;
        ScopedEngine scope(other);
        EXPECT_EQ(Joinwell_OpenConnections(), 0u);
        // Nothing prepared here: a fetch has no statement to run.
        EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 0);
        // Releases for the current engine only; the connection opened before the block must
        // survive this call.
        Joinwell_Release();
    }
    EXPECT_EQ(Joinwell_OpenConnections(), 1u);
    // No connect or prepare is repeated: the first engine's statement must still be there and
    // usable.
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    EXPECT_STREQ(out, "a<BR>b<BR>c");
}

// Joins that cannot connect answer 0 and are tried again; incomplete joins
// are not tried at all.
TEST_F(JoinwellTest, IncompleteJoinsAndDeadDataSources) {
    const int references = qv::odbc::ODBCReferenceCount();
    EXPECT_EQ(Joinwell_Connect(nullptr), 0);
    JoinwellTable* join = UseJoin(ConnectionText());
    // Each required text is emptied in turn and then restored, so only one is missing at a time.
    // The saved copy came from the same field, so it fits when copied back.
    for (char* field : {join->DSN, join->TableName, join->KeyColumn}) {
        std::string saved = field;
        field[0] = '\0';
        EXPECT_EQ(Joinwell_Connect(join), 0);
        std::strcpy(field, saved.c_str());
    }
    // The list is only detached, not freed, and goes back afterwards; the join needs its columns
    // again for the connection attempts below.
    JoinwellColumn* columns = join->Columns;
    join->Columns = nullptr;
    EXPECT_EQ(Joinwell_Connect(join), 0);
    join->Columns = columns;
    // An incomplete join answers 0 silently, since no connection was attempted.
    EXPECT_TRUE(Messages().empty());

    // The connection text carries a password so that the loop over the messages can check that it
    // never reaches the error display.
    std::snprintf(join->DSN, sizeof join->DSN, "%s", "Driver=QV No Such Driver;Pwd=Se-cret9");
    EXPECT_EQ(Joinwell_Connect(join), 0);
    EXPECT_EQ(Joinwell_Connect(join), 0);
    EXPECT_EQ(Joinwell_PrepareAddress(profile.get()), 0);
    // One message for each of the two connects. The prepare adds none, because it does not try to
    // connect by itself.
    ASSERT_EQ(Messages().size(), 2u);
    for (const std::string& m : Messages()) {
        EXPECT_EQ(m.rfind("ODBC Error: Error connecting to driver", 0), 0u) << m;
        EXPECT_EQ(m.find("Se-cret9"), std::string::npos) << m;
    }
    EXPECT_EQ(Joinwell_OpenConnections(), 0u);
    // Failed connects must not hold on to the ODBC binding: the count is back without any call of
    // Joinwell_Release.
    EXPECT_EQ(qv::odbc::ODBCReferenceCount(), references);
}

// Typed columns of a server data source: numeric and decimal values arrive
// as character data and are written as numbers, never as garbage.
TEST_F(JoinwellTest, TypedColumnsInPostgres) {
    qvtest::PostgresCluster cluster;
    if (!cluster.ok()) QVTEST_SKIP_OUTSIDE_CI(cluster.error());
    std::string text = cluster.Connection();
    ASSERT_TRUE(Sql(text, {"CREATE TABLE staff (addr VARCHAR(40), price NUMERIC(10,2), rate DECIMAL(8,3), "
                           "n INTEGER, s SMALLINT, f DOUBLE PRECISION, label CHAR(6))",
                           "INSERT INTO staff VALUES ('10.0.0.9', 12.75, 3.5, 123456, -7, 0.25, 'ab')",
                           "INSERT INTO staff VALUES ('10.0.0.8', -0.50, NULL, NULL, NULL, NULL, NULL)"}));
    JoinwellTable* join = UseJoin(text);
    std::snprintf(join->TableName, sizeof join->TableName, "%s", "staff");
    FreeJoinwellColumns(join->Columns);
    join->Columns = nullptr;
    AddColumn(join, 2, 2, 0);   // numeric
    AddColumn(join, 3, 3, 1);   // decimal
    AddColumn(join, 4, 4, 2);   // integer
    AddColumn(join, 5, 5, 3);   // smallint
    AddColumn(join, 8, 6, 4);   // double
    AddColumn(join, 1, 7, 5);   // char
    AddColumn(join, 91, 1, 6);  // a type not shown (date)
    ASSERT_EQ(Joinwell_Connect(join), 1);
    ASSERT_EQ(Joinwell_PrepareAddress(profile.get()), 1);
    char out[300];
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 1);
    // Numeric 12.75 is cut to the whole number 12, not rounded, while decimal 3.5 gets six
    // decimals. CHAR(6) pads "ab" with four blanks, which are kept. The column of type 91 yields
    // the empty text, so no "<BR>" follows the label.
    EXPECT_STREQ(out, "12<BR>3.500000<BR>123456<BR>-7<BR>0.250000<BR>ab    ");
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.8", out, sizeof out), 1);
    // -0.50 is cut toward zero and shows no minus sign; the other values are NULL and add neither
    // text nor separators.
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "nobody", out, sizeof out), 1);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(Messages().empty()) << Messages()[0];

    // The session is read-only: a SELECT that writes is refused by the
    // server, which our own checks of the statement cannot see.
    ASSERT_TRUE(Sql(text, {"CREATE SEQUENCE counter"}));
    // This text passes the check for a custom statement, being one SELECT with one marker, yet
    // nextval changes the sequence.
    std::snprintf(join->SpareText, sizeof join->SpareText, "%s", "SELECT nextval('counter') FROM staff WHERE addr = ?");
    FreeJoinwellColumns(join->Columns);
    join->Columns = nullptr;
    AddColumn(join, 4, 1, 0);
    // Either step may report the refusal: a failed prepare is accepted here, and after a
    // successful one the fetch has to fail. The message is checked in both cases.
    if (Joinwell_PrepareAddress(profile.get()) == 1) {
        EXPECT_EQ(Joinwell_FetchAddress(profile.get(), "10.0.0.9", out, sizeof out), 0);
    }
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("read-only"), std::string::npos) << Messages().back();
    // The cluster is a local of this test and is gone before TearDown runs, so the connections to
    // it are closed here while the server still exists.
    Joinwell_Release();
    EXPECT_EQ(Count(text, "staff"), 2);
}

}  // namespace
ZAN_NAMESPACE_END
