/*
 * Checks the file, string table and date services of the suite library through their public
 * functions. The file test works in a temporary folder with real files in mixed case; the string
 * test installs a small table and reads it through separate slots. The date test fixes the time
 * zone to UTC and turns one time into text and back before it tries valid and invalid texts. The
 * install folder and the string table are global, so the tests that set them clear them at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/qvui/SuiteLibrary.h"
#include "tests/support/TempDir.h"

namespace {

TEST(SuiteFiles, FoldersNamesAndCounts) {
    qvtest::TempDir dir;
    char buffer[QVUI_MAX_PATH];
    // The trailing separator is cut off here to show that the library puts it back.
    QVUI_SetLocalDirectory(dir.path().substr(0, dir.path().size() - 1).c_str());
    EXPECT_EQ(std::string(QVUI_GetLocalDirectory(nullptr, buffer)), dir.path());
    EXPECT_STREQ(QVUI_ConstructFullFilename("/suite", "qvm_alrt\\qvm_alrt.ini", buffer), "/suite/qvm_alrt/qvm_alrt.ini");
    EXPECT_STREQ(QVUI_ConstructFullFilename("/suite/", "x", buffer), "/suite/x");
    EXPECT_STREQ(QVUI_IsolateDirectory("c:\\a\\b.amp", buffer), "c:/a/");
    EXPECT_STREQ(QVUI_IsolateFilename("c:\\a\\b.amp", buffer), "b.amp");
    EXPECT_STREQ(QVUI_IsolateFilename("b.amp", buffer), "b.amp");

    qvtest::WriteFile(dir / "lert0000.amp", "[Profile]\r\n");
    qvtest::WriteFile(dir / "LERT0001.AMP", "");
    qvtest::WriteFile(dir / "lert0000.rap", "");
    EXPECT_EQ(QVUI_CountFiles(dir.path().c_str(), "*.amp"), 2);
    // Each '?' stands for one character, so all three files match, the upper-case one included.
    EXPECT_EQ(QVUI_CountFiles(dir.path().c_str(), "lert????.*"), 3);
    // Asked for in another case, the file is found and reported under its name on disk.
    EXPECT_TRUE(QVUI_FindFile((dir / "Lert0000.AMP").c_str(), buffer));
    EXPECT_EQ(std::string(buffer), dir / "lert0000.amp");
    EXPECT_FALSE(QVUI_FindFile((dir / "lert0002.amp").c_str(), nullptr));
    ASSERT_TRUE(QVUI_MyCopyFile((dir / "lert0000.amp").c_str(), (dir / "copy.amp").c_str()));
    EXPECT_EQ(qvtest::ReadFile(dir / "copy.amp"), "[Profile]\r\n");
    QVUI_SetLocalDirectory("");
}

TEST(SuiteFiles, StringTableSlots) {
    static const QVUI_StringEntry table[] = {{14, "first"}, {37, "second"}};
    QVUI_SetStringTable(table, 2);
    const char* a = QVUI_GetString(14, nullptr, 0);
    const char* b = QVUI_GetString(37, nullptr, 1);
    EXPECT_STREQ(a, "first");  // another slot leaves it alone
    EXPECT_STREQ(b, "second");
    EXPECT_STREQ(QVUI_GetString(99, nullptr, 2), "");
    QVUI_SetStringTable(nullptr, 0);
}

TEST(SuiteFiles, DatesInTheSystemShortForm) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    char date[16], time[16];
    // 951782400 is midnight of the leap day; 46800 and 300 seconds bring it to 13:05.
    QVUI_BuildDateTimeString(951782400 + 3600 * 13 + 60 * 5, date, time);  // 2000-02-29 13:05 UTC
    // This order and separator hold only while the [intl] settings are absent or at their
    // defaults.
    EXPECT_STREQ(date, "02/29/2000");
    EXPECT_STREQ(time, "13:05");
    EXPECT_EQ(QVUI_Parse_DateTimeString(date, "13:05:00"), 951782400 + 3600 * 13 + 60 * 5);
    // Each text goes through both checks, so a valid date must also fail as a time and the other
    // way round.
    struct Case { const char* text; bool date; bool time; } cases[] = {
        {"02/29/2000", true, false}, {"02/29/2001", false, false}, {"13/01/2000", false, false},
        {"1/2/2000", true, false},   {"23:59", false, true},       {"24:00", false, false},
        {"12:30:59", false, true},   {"12:", false, false},        {"", false, false},
        {"ab/cd/efgh", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QVUI_VerifyItsADate(c.text) != 0, c.date);
        EXPECT_EQ(QVUI_VerifyItsATime(c.text) != 0, c.time);
    }
    EXPECT_EQ(QVUI_Parse_DateTimeString("02/30/2000", "10:00"), -1);
}

}  // namespace
