// The streaming engine's template pre-scan.
#include "streamanalysis/StreamTemplatePrescan.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/StreamReportTables.h"
#include "tests/support/TempDir.h"

// Checks the template pre-scan by writing small templates to a temporary folder, scanning them and
// comparing the table list afterwards. The list is one object shared by the scanner and the tests,
// so results are read from it, not from a return value. Switched-on tables are folded into one
// string, which also exposes a table that came on unexpectedly.
ZAN_NAMESPACE_BEGIN
namespace {

class Prescan : public ::testing::Test {
protected:
    // The list outlives each test, so it is put back to its defaults here; otherwise later tests
    // would start from the last scan's result.
    void TearDown() override { StreamTableList_SetDefaults(&TheStreamTables()); }
    // The tables switched on, as "number:highest row".
    static std::string Used() {
        std::string used;
        const StreamTableList& list = TheStreamTables();
        for (uint32_t t = 0; t < StreamTable::kCount; ++t) {
            if (!list[t].enabled) continue;
            // The loop goes by table number, so the order of the tokens in the template does not
            // show: table 56 named before table 44 still gives "44:4 56:2".
            used += (used.empty() ? "" : " ") + std::to_string(t) + ":" + std::to_string(list[t].highestRow);
        }
        return used;
    }
    std::string Scan(const std::string& text) {
        std::string path = dir / "template.var";
        qvtest::WriteFile(path, text);
        PrescanTemplateTables(path.c_str());
        return Used();
    }
    qvtest::TempDir dir;
};

TEST_F(Prescan, TablesOfTheTemplatesTokensWithTheirHighestRows) {
    struct Case {
        const char* name;
        std::string text;
        std::string used;
    } cases[] = {
        {"the hours title of row 3 and hits of row 7",
         "<p>%%TopHoursTitle[3]%%</p><p>%%TopHoursHits[7]%%</p>%%GeneralTitle%%", "1:7"},
        {"names as prefixes in table order", "%%TopPlayRewindForwardName[2]%% %%topplayershits[4]%%", "44:4 56:2"},
        {"table 28 ends unused", "%%ObsoleteTopPathsName[5]%% %%TopPaths[1]%%", "38:1"},
        {"a statistics section is used only when asked for", "%%TechnicalStatsHits%%", "21:0"},
        {"no tokens", "<html>%%</html>", ""},
        {"short tokens, any case, and names that begin alike",
         "%%Top%% %%T%% %%%% %%tOPaDS%% %%TopAdClicksName[2]%% %%TOPSEARCHKEYPHRASESHits[3]%%", "29:0 30:2 42:3"},
        {"a row index larger than 16 bits wraps", "%%TopUsersName[65537]%% %%TopUsersName[0]%%", "10:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is the highest one asked for: rows 3 and 7 of table 1 give "1:7". Row 65537 is
        // cut to 16 bits and becomes 1.
        EXPECT_EQ(c.used, Scan(c.text));
        EXPECT_EQ(1u, TheStreamTables()[StreamTable::ObsoleteTopPaths].untouched);
    }
}

// The first token is 19 bytes long, so the filler puts the second at offset 10232, with only 8
// bytes of it in the first block. That block counts as consumed up to byte 19, where the next read
// starts.
TEST_F(Prescan, TokensAcrossBlockEdgesAreRead) {
    // A token that straddles the first 10,240-byte block is read whole from
    // the next block, which starts after the last complete token.
    std::string text = "%%TopHoursHits[1]%%" + std::string(10240 - 19 - 8, 'x') + "%%TopWeekdaysName[4]%%";
    EXPECT_EQ("0:4 1:1", Scan(text));
    // A block with no complete token is consumed whole.
    EXPECT_EQ("2:3", Scan(std::string(20000, 'y') + "%%TopExtensionsName[3]%%"));
}

TEST_F(Prescan, TemplateThatCannotBeOpenedLeavesEveryTableUnused) {
    // Switches table 1 on first, so the empty result below proves that a failed open still resets
    // the list.
    Scan("%%TopHoursHits[7]%%");
    PrescanTemplateTables((dir / "missing.var").c_str());
    EXPECT_EQ("", Used());
    for (const StreamTableState& entry : TheStreamTables()) EXPECT_EQ(1u, entry.untouched);
}

}  // namespace
ZAN_NAMESPACE_END
