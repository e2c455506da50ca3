#include "report/UserTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/SummaryTable.h"
#include "report/JoinwellTestFixture.h"
#include "report/ReportRunSteps.h"
#include "report/TokenRenderers.h"

// The rows of a table are made by the web engine only.

ZAN_NAMESPACE_BEGIN
namespace {

// The rows of the user tables as the table section answers them: Desc the
// row's name (empty past the end), Hits "hits" and the row, any other
// column "cell" and the row. The table handed to the renderers has these
// rows too.
std::vector<std::string>& Rows() {
    static std::vector<std::string> rows;
    return rows;
}

void FakeTableSection(ReportRun*, char* buffer, size_t size, const char* token, const char* sectionWord,
                      SummaryTable*, uint16_t, uint16_t, int32_t index, const char*) {
    std::string column = token + std::strlen(sectionWord);
    std::string answer;
    if (column == "Desc")
        answer = index >= 0 && static_cast<size_t>(index) < Rows().size() ? Rows()[static_cast<size_t>(index)] : "";
    else
        answer = (column == "Hits" ? "hits" : "cell") + std::to_string(index);
    std::snprintf(buffer, size, "%s", answer.c_str());
}

class UserTablesTest : public JoinwellFixture {
protected:
    void SetUp() override {
        JoinwellFixture::SetUp();
        if (IsSkipped()) return;
        TokenRendererHooks hooks;
        hooks.tableSection = &FakeTableSection;
        engine.SetWiring(hooks);
        run.profile = profile.get();
        Rows() = {"10.0.0.1", "10.0.0.9", "10.0.0.2", "10.0.0.8"};
        ASSERT_TRUE(Sql(ConnectionText(), {"INSERT INTO people VALUES ('10.0.0.9', 'a', 'b', 'c', 1, 1, NULL)",
                                           "INSERT INTO people VALUES ('10.0.0.8', 'x', '<y>', 'z', 1, 1, NULL)"}));
    }
    void TearDown() override {
        FreeTable();
        JoinwellFixture::TearDown();
    }

    // A table with the rows of Rows().
    SummaryTable* RowsTable() {
        FreeTable();
        table = SummaryTable_NewArray(1);
        for (const std::string& name : Rows()) EXPECT_NE(0u, SummaryTable_FindOrAddName(table, name.c_str()));
        return table;
    }
    void FreeTable() {
        if (!table) return;
        SummaryTable_Free(table, 45, false);
        SummaryTable_DeleteArray(table);
        table = nullptr;
    }

    std::string Users(const std::string& column, int32_t index) {
        char buffer[4096] = "";
        UserTable_RenderUsers(&run, buffer, sizeof buffer, ("TopUsers" + column).c_str(), "TopUsers", RowsTable(),
                              45, 0, index, "");
        return buffer;
    }
    std::string AuthUsers(const std::string& column, int32_t index) {
        char buffer[4096] = "";
        UserTable_RenderAuthUsers(&run, buffer, sizeof buffer, ("TopAuthUsers" + column).c_str(), "TopAuthUsers",
                                  RowsTable(), 36, 0, index, "");
        return buffer;
    }

    ReportRun run;
    SummaryTable* table = nullptr;
};

// Without a join, or with a join that is off, the table answers as any
// table section, JoinwellData "N/A" and JoinwellTitle nothing.
TEST_F(UserTablesTest, WithoutAJoinThePlainTable) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        if (present) UseJoin(ConnectionText())->Enabled = 0;
        EXPECT_EQ(Users("Desc", 1), "10.0.0.9");
        EXPECT_EQ(Users("JoinwellData", 1), "N/A");
        EXPECT_EQ(Users("JoinwellTitle", 1), "");
        EXPECT_EQ(Users("Hits", 2), "hits2");
        EXPECT_EQ(Users("Bytes", 3), "cell3");
        EXPECT_EQ(Joinwell_OpenConnections(), 0u);
    }
}

// A join that is on: each row's Desc fetches its joined text, which the
// row's JoinwellData answers ("N/A" for a row without one, the empty text
// past the table's end).
TEST_F(UserTablesTest, EveryRowWithItsJoinedText) {
    UseJoin(ConnectionText());
    struct Case {
        int32_t index;
        const char* desc;
        const char* data;
    } cases[] = {{0, "10.0.0.1", "N/A"}, {1, "10.0.0.9", "a<BR>b<BR>c"}, {3, "10.0.0.8", "x<BR>&lt;y&gt;<BR>z"},
                 {2, "10.0.0.2", "N/A"}, {7, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Users("Desc", c.index), c.desc);
        EXPECT_EQ(Users("JoinwellData", c.index), c.data);
        EXPECT_EQ(Users("JoinwellTitle", c.index), "Who");
        EXPECT_EQ(Users("Hits", c.index), "hits" + std::to_string(c.index));
    }
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

// Show-only: Desc passes over the rows without joined text, whatever the
// index; Hits, Users and AsPercent follow the row Desc answered. A cleared
// run starts from the first row again.
TEST_F(UserTablesTest, ShowOnlyPassesOverRowsWithoutJoinedText) {
    UseJoin(ConnectionText())->ShowOnlyJoinwell = 1;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(Users("Desc", 0), "10.0.0.9");
        EXPECT_EQ(Users("Hits", 0), "hits1");
        EXPECT_EQ(Users("Users", 0), "cell1");
        EXPECT_EQ(Users("AsPercent", 0), "cell1");
        EXPECT_EQ(Users("Bytes", 0), "cell0");
        EXPECT_EQ(Users("JoinwellData", 0), "a<BR>b<BR>c");
        EXPECT_EQ(Users("Desc", 1), "10.0.0.8");
        EXPECT_EQ(Users("Hits", 1), "hits3");
        EXPECT_EQ(Users("Desc", 2), "");
        EXPECT_EQ(Users("JoinwellData", 2), "");
        ReportRun_ClearTokenState(&run);
    }
}

// The user-name table has its join and its state of its own.
TEST_F(UserTablesTest, TheUserNameTableHasItsOwnJoin) {
    UseJoin(ConnectionText())->ShowOnlyJoinwell = 1;
    profile->JoinwellAuthUser = MakeCopyOfJoinwell(profile->JoinwellIP);
    JoinwellTable* names = profile->JoinwellAuthUser;
    std::snprintf(names->KeyColumn, sizeof names->KeyColumn, "name");
    std::snprintf(names->ReportTitle, sizeof names->ReportTitle, "Rooms");
    names->ShowOnlyJoinwell = 0;
    names->Columns->ColumnNumber = 1;  // addr, room, team
    Rows() = {"x", "a", "10.0.0.9"};
    EXPECT_EQ(AuthUsers("Desc", 0), "x");
    EXPECT_EQ(AuthUsers("JoinwellData", 0), "10.0.0.8<BR>&lt;y&gt;<BR>z");
    EXPECT_EQ(AuthUsers("JoinwellTitle", 0), "Rooms");
    EXPECT_EQ(Users("Desc", 0), "10.0.0.9");
    EXPECT_EQ(Users("Hits", 0), "hits2");
    EXPECT_EQ(AuthUsers("Hits", 0), "hits0");
    EXPECT_EQ(AuthUsers("Desc", 2), "10.0.0.9");
    EXPECT_EQ(AuthUsers("JoinwellData", 2), "N/A");
    EXPECT_EQ(Users("JoinwellData", 0), "a<BR>b<BR>c");
}

// A join whose data source cannot be reached: the plain table, and
// JoinwellData "N/A" (nothing under show-only).
TEST_F(UserTablesTest, AnUnreachableJoinGivesThePlainTable) {
    JoinwellTable* join = UseJoin("Driver=QV No Such Driver");
    for (int32_t showOnly : {0, 1}) {
        SCOPED_TRACE(showOnly);
        join->ShowOnlyJoinwell = showOnly;
        EXPECT_EQ(Users("Desc", 2), "10.0.0.2");
        EXPECT_EQ(Users("JoinwellData", 2), showOnly ? "" : "N/A");
        EXPECT_EQ(Users("Hits", 2), showOnly ? "hits0" : "hits2");
    }
    EXPECT_EQ(Messages().size(), 2u);
}

}  // namespace
ZAN_NAMESPACE_END
