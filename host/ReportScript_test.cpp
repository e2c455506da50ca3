// The report script's definition file: what it names, read from one look at
// the file, and the definitions it refuses.
#include "host/ReportScript.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace quorvane {
namespace {

// The file written here is the whole input: the expected values carry no carriage return although
// every line ends in CRLF, and the object count comes from reportobjects, not from the number of
// sections.
TEST(ReportScriptDefinition, ReadsTheGeneralKeysAndEveryObject) {
    qvtest::TempDir dir;
    const std::string path = dir / "report_1.wct";
    qvtest::WriteFile(path,
                      "[General]\r\nsavereportas=/out/report.htm\r\nreportformat=HTML\r\n"
                      "reportlanguage=/t/ENGLISH.rpl\r\nreportstyle=Corporate\r\ndescription=Monthly\r\n"
                      "[Content]\r\nhideblankchapters=Y\r\nreportobjects=3\r\n"
                      "[Object1]\r\nName=General Statistics\r\ntype=Element\r\ninclude=Y\r\n"
                      "[Object2]\r\nName=Top Pages Table\r\ntype=Table\r\ninclude=n\r\n");
    ScriptReportDefinition definition;
    std::string error;
    // The reader must succeed before any field is worth comparing, so a refusal ends the test here
    // and prints its reason.
    ASSERT_TRUE(ReadScriptReportDefinition(path, &definition, &error)) << error;
    EXPECT_EQ(definition.saveReportAs, "/out/report.htm");
    EXPECT_EQ(definition.reportFormat, "HTML");
    EXPECT_EQ(definition.reportLanguage, "/t/ENGLISH.rpl");
    EXPECT_EQ(definition.reportStyle, "Corporate");
    EXPECT_EQ(definition.description, "Monthly");
    EXPECT_TRUE(definition.hideBlankChapters);
    // Three objects are counted; the third has no section and reads empty.
    ASSERT_EQ(definition.objects.size(), 3u);
    // Sections are numbered from 1 and the vector from 0, so [Object1] is element 0. The size
    // assertion above keeps indexes 0 to 2 within the vector.
    EXPECT_EQ(definition.objects[0].name, "General Statistics");
    EXPECT_EQ(definition.objects[0].type, "Element");
    EXPECT_TRUE(definition.objects[0].include);
    EXPECT_EQ(definition.objects[1].type, "Table");
    EXPECT_FALSE(definition.objects[1].include);
    EXPECT_EQ(definition.objects[2].name, "");
    EXPECT_FALSE(definition.objects[2].include);
}

TEST(ReportScriptDefinition, RefusesAMissingFileAndOneWithoutAnOutput) {
    qvtest::TempDir dir;
    const std::string noOutput = dir / "no-output.wct";
    // This file can be read and has a description and an object count; only savereportas is left
    // out, so the refusal can come from nothing else.
    qvtest::WriteFile(noOutput, "[General]\r\ndescription=Monthly\r\n[Content]\r\nreportobjects=1\r\n");
    const struct {
        std::string path;
        // A fragment of the expected message. It is searched for, not compared whole, so the
        // temporary folder's path may stand anywhere around it.
        const char* says;
    } cases[] = {
        {dir / "missing.wct", "cannot be read"},
        {"", "(none) cannot be read"},
        {noOutput, "names no output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Definition and error are made anew for each case, so a message left by one case cannot
        // satisfy the next.
        ScriptReportDefinition definition;
        std::string error;
        EXPECT_FALSE(ReadScriptReportDefinition(c.path, &definition, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace quorvane
