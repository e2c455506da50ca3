/*
 * Tests how a section of style.ini becomes a ReportStyle record, through ReadReportStyle,
 * ReadReportStyleSortKey and RunReportStyle. The fixture gives an engine with its own application
 * folder; the tests write a style.ini there and read it back by style name. ExpectDefaults holds
 * the whole set of defaults and serves the cases of a missing file, a missing section, a removed
 * file, a run without a style name and the shipped style. Two tests change the file between
 * readings, to tell a fresh reading from the style that a run keeps.
 */
#include "report/ReportStyle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/EngineTestFixture.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

class ReportStyleTest : public EngineTestFixture {
protected:
    void WriteStyles(const std::string& text) { qvtest::WriteFile(app() + "style.ini", text); }
    ReportStyle Read(const char* name) {
        // Left unset here: ReadReportStyle clears the whole record before it fills the fields.
        ReportStyle style;
        ReadReportStyle(name, &style);
        return style;
    }
};

// Repeats the defaults of ReadStyleKeys, the colours with the '#' that the reader puts in front
// ("80FFFF" becomes "#80FFFF"). A default changed there must be changed here too.
void ExpectDefaults(const ReportStyle& s) {
    EXPECT_STREQ("#80FFFF", s.PageBackgroundColor);
    EXPECT_STREQ("#000000", s.PageTextColor);
    EXPECT_STREQ("#800080", s.SectionBackgroundColor);
    EXPECT_STREQ("#FFFFFF", s.SectionTextColor);
    EXPECT_STREQ("#0000FF", s.TitleBackgroundColor);
    EXPECT_STREQ("#00FF00", s.TitleTextColor);
    EXPECT_STREQ("#408080", s.SubTitleBackgroundColor);
    EXPECT_STREQ("#FFFF00", s.SubTitleTextColor);
    EXPECT_STREQ("#C0C0C0", s.OddRowBackgroundColor);
    EXPECT_STREQ("#000000", s.OddRowTextColor);
    EXPECT_STREQ("#FFFFFF", s.EvenRowBackgroundColor);
    EXPECT_STREQ("#000000", s.EvenRowTextColor);
    EXPECT_STREQ("#000000", s.TableFrameColor);
    EXPECT_STREQ("", s.BackgroundFilename);
    EXPECT_STREQ("qvlogoss.gif", s.LogoFilename);
    for (const char* font : {s.StandardFont, s.SectionFont, s.TitleFont, s.SubTitleFont, s.TableDataFont})
        EXPECT_STREQ("Arial", font);
    // The default "012" sets the flags 0 to 2; the digit 3 is not in it, so the last flag is 0.
    EXPECT_EQ(1, s.TableColumns[0]);
    EXPECT_EQ(1, s.TableColumns[1]);
    EXPECT_EQ(1, s.TableColumns[2]);
    EXPECT_EQ(0, s.TableColumns[3]);
    EXPECT_EQ(1, s.SortBy);
    EXPECT_STREQ("CENTER", s.NumberAlignment);
    EXPECT_EQ(0, s.FramePage);
    EXPECT_STREQ("PER_REPORT", s.SeparateFiles);
    EXPECT_EQ(1, s.FrameWidth);
    EXPECT_EQ(20, s.TOCWidth);
    EXPECT_EQ(1, s.LongDescription);
}

TEST_F(ReportStyleTest, AStyleWithoutASectionGivesTheDefaults) {
    {
        SCOPED_TRACE("no style.ini");
        ExpectDefaults(Read("Corporate"));
    }
    // Now the file exists but has no section for the names below. A Sort By of 3 instead of 1
    // would show that the wrong section had answered.
    WriteStyles("[Corporate]\r\nSort By=3\r\n");
    // The reader turns a null name into the empty section name, so the last two cases take the
    // same path.
    for (const char* name : {"Elsewhere", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "(null)");
        ExpectDefaults(Read(name));
    }
}

TEST_F(ReportStyleTest, ReadsEveryFieldOfItsSection) {
    // [Other] comes first with its own Title Font, which must not leak into Corporate. Some keys,
    // such as Section Background Color and Standard Font, are left out, so that defaults are
    // checked beside values that were read.
    WriteStyles(
        "[Other]\r\nTitle Font=Wrong\r\n"
        "[Corporate]\r\n"
        "Page Background Color=FFFFFF\r\nTable Frame Color=123456\r\nTitle Text Color=ABCDEF0123\r\n"
        "Title Font=Georgia\r\nTable Data Font=Courier New\r\n"
        "Background Filename=paper.gif\r\nLogo Filename=logo.png\r\n"
        "Table Columns=3\r\nSort By=2\r\nNumber Alignment=RIGHT\r\nFrame Page=1\r\n"
        "Separate Files=PER_SECTION\r\nFrame Width=0\r\nTOC Width=25\r\nLong Description=0\r\n");
    // The lower-case name must find [Corporate]: section names match without regard to case.
    ReportStyle s = Read("corporate");
    EXPECT_STREQ("#FFFFFF", s.PageBackgroundColor);
    EXPECT_STREQ("#123456", s.TableFrameColor);
    // "ABCDEF0123" is cut twice: to "ABCDEF0" by the reader's buffer of 8, then to six characters
    // after the '#'.
    EXPECT_STREQ("#ABCDEF", s.TitleTextColor) << "a longer colour is cut to six characters";
    EXPECT_STREQ("#800080", s.SectionBackgroundColor);
    EXPECT_STREQ("Georgia", s.TitleFont);
    EXPECT_STREQ("Courier New", s.TableDataFont);
    EXPECT_STREQ("Arial", s.StandardFont);
    EXPECT_STREQ("paper.gif", s.BackgroundFilename);
    EXPECT_STREQ("logo.png", s.LogoFilename);
    EXPECT_EQ(0, s.TableColumns[0]) << "\"Table Columns\" 3 shows only column 3";
    EXPECT_EQ(0, s.TableColumns[1]);
    EXPECT_EQ(0, s.TableColumns[2]);
    EXPECT_EQ(1, s.TableColumns[3]);
    EXPECT_EQ(2, s.SortBy);
    EXPECT_STREQ("RIGHT", s.NumberAlignment);
    EXPECT_EQ(1, s.FramePage);
    EXPECT_STREQ("PER_SECTION", s.SeparateFiles);
    EXPECT_EQ(0, s.FrameWidth);
    EXPECT_EQ(25, s.TOCWidth);
    EXPECT_EQ(0, s.LongDescription);
    EXPECT_EQ(2, ReadReportStyleSortKey("Corporate"));
    // For the same missing section ReadReportStyle gives a SortBy of 1, so the two defaults must
    // stay apart.
    EXPECT_EQ(0, ReadReportStyleSortKey("Elsewhere")) << "the summary's sort key defaults to 0";
}

TEST_F(ReportStyleTest, AnEmptyLogoIsTheDefaultLogoAndAnEmptyBackgroundStaysEmpty) {
    WriteStyles("[Plain]\r\nLogo Filename=\r\nBackground Filename=\r\nStandard Font=" + std::string(100, 'F') +
                "\r\n");
    ReportStyle s = Read("Plain");
    // A key that is present but empty does not take the reader's default text; the logo gets its
    // default from a separate check afterwards, which the background lacks.
    EXPECT_STREQ("qvlogoss.gif", s.LogoFilename);
    EXPECT_STREQ("", s.BackgroundFilename);
    // The field has 64 bytes: of the 100 characters 63 are kept, and the last byte is the
    // terminating zero.
    EXPECT_EQ(std::string(63, 'F'), s.StandardFont) << "a font is cut to its field";
}

// Each reading of a style takes the style file as it stands: a file changed
// (or removed) between two readings is not answered from the first.
TEST_F(ReportStyleTest, EachReadingTakesTheStyleFileAsItStands) {
    WriteStyles("[Corporate]\r\nSort By=2\r\nTitle Font=Georgia\r\n");
    EXPECT_STREQ("Georgia", Read("Corporate").TitleFont);
    WriteStyles("[Corporate]\r\nSort By=3\r\nTitle Font=Verdana, sans-serif\r\n");
    EXPECT_STREQ("Verdana, sans-serif", Read("Corporate").TitleFont);
    // The sort key is read from the file by a call of its own, so it must see the new text as
    // well.
    EXPECT_EQ(3, ReadReportStyleSortKey("Corporate"));
    // Without the file the reader has no document, and every key falls back to its default.
    std::remove((app() + "style.ini").c_str());
    ExpectDefaults(Read("Corporate"));
}

// A run reads its style once, at its first look, and keeps it to its end:
// a report's pages all show one style, even when the file changes while the
// report is written; the next run reads the file as it then stands.
TEST_F(ReportStyleTest, ARunKeepsTheStyleItReadFirst) {
    WriteStyles("[Corporate]\r\nTitle Font=Georgia\r\n");
    ReportRun first;
    first.styleName = "Corporate";
    EXPECT_STREQ("Georgia", RunReportStyle(first).TitleFont);
    WriteStyles("[Corporate]\r\nTitle Font=Verdana\r\n");
    EXPECT_STREQ("Georgia", RunReportStyle(first).TitleFont);
    // The same address both times shows that the record is stored in the run and not built again
    // for each call.
    EXPECT_EQ(&RunReportStyle(first), &RunReportStyle(first));
    ReportRun next;
    next.styleName = "corporate";
    EXPECT_STREQ("Verdana", RunReportStyle(next).TitleFont);
    // With no styleName set the section name is empty, so the run gets the defaults although the
    // file has a [Corporate] section.
    ReportRun unnamed;
    ExpectDefaults(RunReportStyle(unnamed));
}

// Ties the shipped file to the code: each key in its Default section must give the same value as
// the built-in default, so changing either one alone fails here.
TEST_F(ReportStyleTest, TheShippedStyleFileHoldsADefaultStyle) {
    qvtest::WriteFile(app() + "style.ini", qvtest::ReadFile(qvtest::SourceDir() + "/appdata/style.ini"));
    ReportStyle s = Read("Default");
    ExpectDefaults(s);
}

}  // namespace
ZAN_NAMESPACE_END
