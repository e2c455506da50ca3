// quorvane wct, template trim and template lang as a user runs them: a
// small shop's profile, the template trim.rpl in the template folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {
namespace wct_command_test {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Google Test builds a new fixture object for each test, so every test starts with its own `app`
// and `data` folders, and a template or output that one test writes is not seen by the next.
class TemplateRunCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(app / "qvm_log/template");
        qvtest::WriteShopProfile(app.path());
        qvtest::WriteFile(app / "qvm_log/template/trim.rpl",
                          qvtest::ReadFile(qvtest::FixturePath("templates/trim.rpl")));
    }
    // Puts the two folder options right behind the command words: after the first word for "wct
    // PROFILE ...", after the second for "template trim ..." and "template lang ...". The list
    // must not be empty, since args[0] is read to tell the two apart. TZ=UTC keeps the times of a
    // run independent of the machine's zone.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin() + (args[0] == "template" ? 2 : 1), {"--app", app.path(), "--data", data.path()});
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(TemplateRunCommands, WctPrintsTheDefinitionOfTheRun) {
    // The extension is in capitals on purpose of the check below: .TXT has to give the ms-excel
    // format just as .txt does.
    auto r = Run({"wct", "00000001", "--template", "trim.rpl", "--out", "/reports/shop.TXT", "--title", "Shop",
                  "--tables", "TopPages,TopHours,Summary"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // The folder is joined to app.path() without a slash, so the expected text counts on that path
    // ending in one.
    EXPECT_TRUE(Contains(r.out, "report definition " + app.path() + "qvm_log/datfiles/report_")) << r.out;
    EXPECT_TRUE(Contains(r.out, "[General]\ndescription=Shop\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "reportformat=ms-excel\n")) << r.out;
    // The shipped chapters.txt groups them: TopPages is in no chapter;
    // TopHours is the second graph of Activity (after the daily graph left
    // out); Summary counts on after the paths left out.
    EXPECT_TRUE(Contains(r.out, "[Object1]\nName=TopPagesTable1\ntype=Table\n")) << r.out;
    // The chapter heading takes an object number of its own, which is why the graph that belongs
    // to it is Object3 and not Object2.
    EXPECT_TRUE(Contains(r.out, "[Object2]\nName=Activity1\ninclude=Y\nType=CHAPTER\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "[Object3]\nName=TopHoursGraph2\ntype=Graph\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "[Object4]\nName=SummaryTable2\ntype=Table\n")) << r.out;
    // Three sections were asked for, and the Activity chapter makes the fourth object.
    EXPECT_TRUE(Contains(r.out, "reportobjects=4\n")) << r.out;
    // The definition goes with the run.
    for (const auto& file : std::filesystem::directory_iterator(app / "qvm_log/datfiles"))
        EXPECT_NE(".wct", file.path().extension()) << file.path();
}

TEST_F(TemplateRunCommands, WctRefusesBadTemplatesAndSections) {
    auto outside = Run({"wct", "00000001", "--template", "../../x.rpl", "--out", "r.htm"});
    EXPECT_EQ(2, outside.status);
    EXPECT_TRUE(Contains(outside.err, "is not a name inside the template folder")) << outside.err;
    auto unknown = Run({"wct", "00000001", "--template", "trim.rpl", "--out", "r.htm", "--tables", "Nothing"});
    EXPECT_EQ(2, unknown.status);
    EXPECT_TRUE(Contains(unknown.err, "the template trim.rpl has no section Nothing")) << unknown.err;
    // Without --out the command line is incomplete, which is a usage error found before any
    // template is read.
    auto usage = Run({"wct", "00000001", "--template", "trim.rpl"});
    EXPECT_EQ(2, usage.status);
}

TEST_F(TemplateRunCommands, TrimWritesTheTemplateOfTheRunsContentList) {
    std::string out = data / "trimmed.rpl";
    // Two of the template's seven sections are kept. The checks below look for both of them, and
    // for the absence of a section and of a chapter that were not asked for.
    auto r = Run({"template", "trim", "00000001", "--template", "trim.rpl", "--tables", "TopReferrers,Summary", "-o",
                  out});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    EXPECT_TRUE(Contains(r.out, "wrote " + out + ": trim.rpl trimmed to 2 of 7 sections\n")) << r.out;
    std::string text = qvtest::ReadFile(out);
    EXPECT_TRUE(Contains(text, "%%TopReferrersBeginSection")) << text;
    // The row is compared with its CR LF, so trimming must leave the line ends of the template as
    // they were.
    EXPECT_TRUE(Contains(text, "<tr><td>%%TopReferrersRow[1]%%</td></tr>\r\n")) << text;
    EXPECT_TRUE(Contains(text, "%%SummaryBeginSection[NOEDITTABLE,{Summary}]%%")) << text;
    EXPECT_FALSE(Contains(text, "TopPagesBeginSection")) << text;
    EXPECT_FALSE(Contains(text, "TrafficBeginChapter")) << text;

    // An absolute path is refused like the "../" path of the wct test, even where such a file
    // exists.
    auto outside = Run({"template", "trim", "00000001", "--template", "/etc/hostname", "-o", out});
    EXPECT_EQ(2, outside.status);
}

TEST_F(TemplateRunCommands, LangReplacesTheStringsOfAFile) {
    qvtest::WriteFile(app / "qvm_log/template/deutsch.rpl", "<Domain>{der Laden}");
    std::string file = data / "page.rpl";
    // Only the first of the two strings is in deutsch.rpl. The one without a translation becomes
    // empty text, and the CR LF stays.
    qvtest::WriteFile(file, "<h1>LANG_STR<Domain></h1><p>LANG_STR<NoSuchText></p>\r\n");
    auto r = Run({"template", "lang", file, "--lang", "deutsch"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // The result is read from the same path, because the command rewrites the file in place.
    EXPECT_EQ("<h1>der Laden</h1><p></p>\r\n", qvtest::ReadFile(file));
    EXPECT_TRUE(Contains(r.out, "language strings replaced from " + app.path() + "qvm_log/template/deutsch.rpl"))
        << r.out;
    // A language name with a path in it is a usage error (2), while a page file that is absent is
    // a failure of the run (1).
    EXPECT_EQ(2, Run({"template", "lang", file, "--lang", "../x"}).status);
    auto missing = Run({"template", "lang", data / "absent.rpl", "--lang", "deutsch"});
    EXPECT_EQ(1, missing.status);
    EXPECT_TRUE(Contains(missing.err, "Can't load template file (err = 2)")) << missing.err;
}

}  // namespace wct_command_test
}  // namespace
