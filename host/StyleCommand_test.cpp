// quorvane style as a user runs it, on the shipped style.ini and styles of
// the folder's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace style_command_test {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StyleCommand : public ::testing::Test {
protected:
    // Puts --app and the fixture's folder right after the command name, so args must hold at least
    // that name. {"style", "Default"} runs as style --app DIR Default.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--app", app.path()});
        return qvtest::RunQuorvane(args);
    }
    // GoogleTest builds a new fixture for each test, so the folder is shared by the runs of one
    // test but not between tests.
    qvtest::TempDir app;
};

TEST_F(StyleCommand, ShowsTheFieldsOfAStyle) {
    auto r = Run({"style", "Default"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "style \"Default\" of " + (app / "style.ini") + "\n  Page Background Color        #80FFFF\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "  Logo Filename                qvlogoss.gif\n"));
    EXPECT_TRUE(Contains(r.out, "  Table Columns                0 1 2\n"));
    EXPECT_TRUE(Contains(r.out, "  TOC Width                    20\n"));

    // The first run has left a style.ini in the folder, and the new section goes after its text.
    // Logo Filename is left empty to show that an empty value yields the default logo.
    qvtest::WriteFile(app / "style.ini", qvtest::ReadFile(app / "style.ini") +
                                             "[Narrow]\r\nTable Columns=3\r\nLogo Filename=\r\nSort By=2\r\n");
    // Asked for in lower case, the section [Narrow] is still found.
    auto narrow = Run({"style", "narrow"});
    ASSERT_EQ(0, narrow.status) << narrow.err;
    EXPECT_TRUE(Contains(narrow.out, "  Table Columns                3\n")) << narrow.out;
    EXPECT_TRUE(Contains(narrow.out, "  Logo Filename                qvlogoss.gif\n"));
    EXPECT_TRUE(Contains(narrow.out, "  Sort By                      2\n"));

    auto missing = Run({"style", "Elsewhere"});
    ASSERT_EQ(0, missing.status) << missing.err;
    EXPECT_TRUE(Contains(missing.out, "(no such section: every field has its default; the styles there: Default, "
                                      "Printer Friendly, Stream, Narrow)"))
        << missing.out;
    EXPECT_TRUE(Contains(missing.out, "  Page Background Color        #80FFFF\n"));
}

TEST_F(StyleCommand, UsageErrors) {
    // Calls the program directly because Run would add the --app that has to be absent here.
    EXPECT_EQ(2, qvtest::RunQuorvane({"style", "Default"}).status);
    EXPECT_EQ(2, Run({"style"}).status);
    EXPECT_EQ(2, Run({"style", "A", "B"}).status);
    // The word --wide must not pass as the NAME of a style.
    EXPECT_EQ(2, Run({"style", "--wide"}).status);
}

}  // namespace style_command_test
}  // namespace
