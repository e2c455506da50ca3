// quorvane vocab as a user runs it, on application folders that get the
// shipped installation data or hold their own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace vocab_command_test {

namespace fs = std::filesystem;

// Runs the vocab command as a separate program on a temporary application folder and checks what
// it prints and which files it leaves there. The first run in a folder installs the shipped files
// that are missing and names them on standard error, while the vocabulary goes to standard output.
// Tests that need files of their own write them before the run that reads them. Each test has a
// fresh folder, but several runs within one test share it, so their order matters.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VocabCommand : public ::testing::Test {
protected:
    // --app goes in right after the command name, so args must hold at least that name. Whatever a
    // test puts last stays last: {"vocab", "--lang"} becomes vocab --app DIR --lang, where --lang
    // still lacks its value.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--app", app.path()});
        return qvtest::RunQuorvane(args);
    }
    std::string mainFolder() const { return app / "qvm_log/"; }
    qvtest::TempDir app;
};

TEST_F(VocabCommand, AFreshFolderGetsTheShippedFilesAndShowsTheEnglishVocabulary) {
    auto r = Run({"vocab"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.err, "installed the shipped style.ini, keywords.ini, qvm_log/report.ini, qvm_log/template/english.rpl"))
        << r.err;
    EXPECT_TRUE(qvtest::FileExists(mainFolder() + "report.ini"));
    EXPECT_TRUE(qvtest::FileExists(mainFolder() + "template/english.rpl"));
    EXPECT_TRUE(qvtest::FileExists(app / "style.ini"));
    EXPECT_TRUE(Contains(r.out, "language file  " + mainFolder() + "template/english.rpl\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "weekdays       Sun Mon Tue Wed Thu Fri Sat\n"
                                "               Sunday Monday Tuesday Wednesday Thursday Friday Saturday\n"));
    EXPECT_TRUE(Contains(r.out, "months         Jan Feb Mar"));
    EXPECT_TRUE(Contains(r.out, "  404   404 Page or File Not Found\n"));
    EXPECT_TRUE(Contains(r.out, "(code 299: 299 Incomplete / Undefined)"));
    EXPECT_TRUE(Contains(r.out, "interval scales [Interval]: 22\n"));
    // The span is slot count times slot length: 24 x 3600 = 86400 seconds, which Duration writes
    // as "1 day".
    EXPECT_TRUE(Contains(r.out, "   0  Hourly           24 x 1 hour     covers 1 day"));
    EXPECT_TRUE(Contains(r.out, "  de        Germany\n"));
    EXPECT_TRUE(Contains(r.out, "  DC        District of Columbia\n"));

    // The same folder again: the files are there now, so nothing is installed, and the output must
    // match the first run's exactly.
    auto again = Run({"vocab"});
    EXPECT_EQ(0, again.status);
    EXPECT_FALSE(Contains(again.err, "installed")) << "nothing is installed twice";
    EXPECT_EQ(r.out, again.out);
}

TEST_F(VocabCommand, FilesOfTheFolderStayAsTheyAre) {
    // The temporary folder starts without qvm_log, and the file below cannot be written until it
    // exists.
    fs::create_directories(mainFolder());
    qvtest::WriteFile(mainFolder() + "REPORT.INI", "[Weekdays]\r\nShort=Su Mo Tu We Th Fr Sa\r\n");
    auto r = Run({"vocab"});
    ASSERT_EQ(0, r.status) << r.err;
    // qvm_log/report.ini is absent from this list: the template follows keywords.ini directly,
    // because REPORT.INI already fills that place.
    EXPECT_TRUE(Contains(r.err, "installed the shipped style.ini, keywords.ini, qvm_log/template/english.rpl, ")) << r.err;
    EXPECT_EQ("[Weekdays]\r\nShort=Su Mo Tu We Th Fr Sa\r\n", qvtest::ReadFile(mainFolder() + "REPORT.INI"));
    EXPECT_FALSE(qvtest::FileExists(mainFolder() + "report.ini")) << "another letter case counts as the file";
    EXPECT_TRUE(Contains(r.out, "weekdays       Su Mo Tu We Th Fr Sa\n")) << r.out;
    // The folder's file has only a [Weekdays] section. Scales then come from the engine's built-in
    // table, but countries have no such substitute and count 0.
    EXPECT_TRUE(Contains(r.out, "interval scales [Interval]: none; a run uses the built-in scales:\n"
                                "   0  Hourly"));
    EXPECT_TRUE(Contains(r.out, "countries [Countries]: 0\n"));
}

TEST_F(VocabCommand, ALanguageFileGivesItsWords) {
    // This run is here to install english.rpl, which the next lines read and change; without it
    // the rest of the test has nothing to work on.
    ASSERT_EQ(0, Run({"vocab"}).status);
    std::string english = qvtest::ReadFile(mainFolder() + "template/english.rpl");
    std::string german = english;
    // Each word must occur in the shipped file, as replace throws when find returns npos. Only the
    // first occurrence changes.
    for (auto [from, to] : {std::pair{"{January}", "{Januar}"}, {"{Sunday}", "{Sonntag}"}, {"{Germany}", "{Deutschland}"}})
        german.replace(german.find(from), std::string(from).size(), to);
    qvtest::WriteFile(mainFolder() + "template/deutsch.rpl", german);
    // "Deutsch" finds deutsch.rpl, and the command compares the two names without regard to case,
    // so the line checked below ends after the path with no fallback note.
    auto r = Run({"vocab", "--lang", "Deutsch"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "language file  " + mainFolder() + "template/deutsch.rpl\n")) << r.out;
    // One changed word beside an unchanged one shows that the names come from the new file entry
    // by entry.
    EXPECT_TRUE(Contains(r.out, "Sonntag Monday"));
    EXPECT_TRUE(Contains(r.out, "Januar February"));
    EXPECT_TRUE(Contains(r.out, "  de        Deutschland\n"));
}

TEST_F(VocabCommand, ALanguageNameWithAPathFallsBackToEnglish) {
    // A file the name would reach outside the template folder.
    fs::create_directories(mainFolder());
    // From qvm_log/template/, "../../outside" leads up two folders to this file. Its word would
    // stand in place of "Sun" if the file were read.
    qvtest::WriteFile(app / "outside.rpl", "<Weekday_Sun>{stolen}");
    // A path with slashes, one with backslashes and a plain name that has no file must all end in
    // the same fallback.
    for (const char* language : {"../../outside", "..\\..\\outside", "klingon"}) {
        SCOPED_TRACE(language);
        auto r = Run({"vocab", "--lang", language});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(Contains(r.out, "template/english.rpl (no usable language file \"" + std::string(language) +
                                        "\": the fallback)"))
            << r.out;
        EXPECT_TRUE(Contains(r.out, "weekdays       Sun Mon")) << r.out;
        EXPECT_FALSE(Contains(r.out, "stolen"));
    }
}

TEST_F(VocabCommand, TheStreamEngineShowsItsOwnVocabulary) {
    auto r = Run({"vocab", "--stream"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string main = app / "qvm_stream/";
    EXPECT_TRUE(Contains(r.err, "qvm_stream/REPORT.INI, qvm_stream/Template/english.RPL")) << r.err;
    EXPECT_TRUE(qvtest::FileExists(main + "REPORT.INI"));
    EXPECT_TRUE(Contains(r.out, "  REPORT.INI     " + main + "REPORT.INI\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "language file  " + main + "Template/english.RPL\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "weekdays       Sun Mon Tue Wed Thu Fri Sat\n"));
    EXPECT_TRUE(Contains(r.out, "work hours     8 9 10 11 12 13 14 15 16\n"));
    // The next heading is part of the expected text, so this also checks that SuccessfulForms is
    // the last of the five generic texts. The "Blank" check below does the same for the 17
    // legends.
    EXPECT_TRUE(Contains(r.out, "  SuccessfulForms            Successful Forms Submitted\n\naddress types")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  Hits                       Stream Requests\n"));
    EXPECT_TRUE(Contains(r.out, "  Blank                      Blank\n\nformats [intl]")) << r.out;
    // The regions group is printed for the web engine only.
    EXPECT_FALSE(Contains(r.out, "regions"));
    EXPECT_TRUE(Contains(r.out, "interval scales [Interval]: 22\n"));
    EXPECT_TRUE(Contains(r.out, "  kr        South Korea\n"));
    EXPECT_TRUE(Contains(r.out, "  DC        District of Columbia\n"));
}

TEST_F(VocabCommand, UsageErrors) {
    // Called without the helper, which would add the --app that must be missing here.
    EXPECT_EQ(2, qvtest::RunQuorvane({"vocab"}).status);
    EXPECT_EQ(2, Run({"vocab", "--lang"}).status);
    EXPECT_EQ(2, Run({"vocab", "extra"}).status);
}

}  // namespace vocab_command_test
}  // namespace
