/*
 * Checks how tagged texts in braces are read from and written back to a report language text, how
 * the item tree is parsed, and how language files and their initial copies are found and named.
 * The LanguageText tests share one sample text and mostly compare the whole text after an edit, so
 * a change outside the edited braces shows up too. The other tests use a literal tree and files
 * made in a temporary folder.
 */
#include "cartridge/dialogs/LanguageFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

// Covers a plain entry, a text running over a line end, an empty text, a tag without braces, and
// one tag with two entries on the same line.
constexpr const char* kLanguage =
    "Report language: test\r\n"
    "<Alert_Up>{Up}\r\n"
    "<Alert_Down>{Down\r\nand out}\r\n"
    "<Alert_Empty>{}\r\n"
    "<Alert_NoBraces>\r\n"
    "<Alert_Twice>{Twice} and again <Alert_Twice>{Twice}\r\n";

TEST(LanguageText, ItemTextsAreTheBracedTextsAfterTheirTags) {
    LanguageText text;
    text.SetText(kLanguage);
    struct Case {
        const char* tag;
        bool found;
        const char* value;
    } cases[] = {
        {"<Alert_Up>", true, "Up"},
        {"<Alert_Down>", true, "Down\r\nand out"},
        {"<Alert_Empty>", true, ""},
        // The next entry's braces are not this item's.
        {"<Alert_NoBraces>", false, ""},
        {"<Alert_Missing>", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The marker shows that a failed lookup leaves the output string untouched instead of
        // emptying it.
        std::string value = "before";
        EXPECT_EQ(text.GetItemText(c.tag, &value), c.found) << c.tag;
        EXPECT_EQ(value, c.found ? c.value : "before") << c.tag;
    }
}

TEST(LanguageText, SettingAnItemChangesOnlyItsBracesAndEveryCopyOfTheEntry) {
    LanguageText text;
    text.SetText(kLanguage);
    ASSERT_TRUE(text.SetItemText("<Alert_Up>", "Running"));
    ASSERT_TRUE(text.SetItemText("<Alert_Twice>", "Two"));
    // An opening brace is accepted here, because a text ends at its first '}'; the read below gets
    // it back whole.
    ASSERT_TRUE(text.SetItemText("<Alert_Empty>", "filled {brace"));
    EXPECT_EQ(text.text(),
              "Report language: test\r\n"
              "<Alert_Up>{Running}\r\n"
              "<Alert_Down>{Down\r\nand out}\r\n"
              "<Alert_Empty>{filled {brace}\r\n"
              "<Alert_NoBraces>\r\n"
              "<Alert_Twice>{Two} and again <Alert_Twice>{Two}\r\n");
    EXPECT_TRUE(text.changed());
    std::string value;
    ASSERT_TRUE(text.GetItemText("<Alert_Empty>", &value));
    EXPECT_EQ(value, "filled {brace");
}

TEST(LanguageText, AClosingBraceOrAMissingEntryIsRefusedAndChangesNothing) {
    LanguageText text;
    text.SetText(kLanguage);
    // Written as it stands, this text would close the braces of "<Alert_Up>" early and start a
    // second "<Alert_Down>" entry.
    EXPECT_FALSE(text.SetItemText("<Alert_Up>", "Up} <Alert_Down>{x"));
    EXPECT_FALSE(text.SetItemText("<Alert_NoBraces>", "x"));
    EXPECT_FALSE(text.SetItemText("<Alert_Missing>", "x"));
    EXPECT_EQ(text.text(), kLanguage);
    EXPECT_FALSE(text.changed());
}

TEST(LanguageText, LoadAndSaveKeepTheWholeTextAndAFailedSaveKeepsTheChanges) {
    qvtest::TempDir dir;
    const std::string path = dir / "test.rpl";
    qvtest::WriteFile(path, kLanguage);
    LanguageText text;
    ASSERT_TRUE(text.LoadLanguageFile(dir / "TEST.RPL")) << "found in any case";
    ASSERT_TRUE(text.SetItemText("<Alert_Down>", "Gone"));
    ASSERT_TRUE(text.SaveLanguageFile(nullptr, path));
    EXPECT_FALSE(text.changed());
    std::string expected = kLanguage;
    // 13 is the length of the old text: 4 for "Down", 2 for the line end, 7 for "and out".
    expected.replace(expected.find("Down\r\nand out"), 13, "Gone");
    EXPECT_EQ(qvtest::ReadFile(path), expected);

    EXPECT_FALSE(text.LoadLanguageFile(dir / "missing.rpl"));
    EXPECT_EQ(text.text(), expected) << "a file that cannot be read leaves the text";
    ASSERT_TRUE(text.SetItemText("<Alert_Up>", "x"));
    EXPECT_FALSE(text.SaveLanguageFile(nullptr, dir / "no/such/folder/test.rpl"));
    EXPECT_TRUE(text.changed());
}

TEST(LanguageTree, DepthLabelsTagsAndSkippedLines) {
    // The number of leading colons is the depth. Of the eight lines, the one without a colon, the
    // one without a braced label and the unfinished last one are dropped, which leaves five items.
    const std::string tree =
        ":{Report texts}\n"
        "::{Heading}<Alert_Generated>\r\n"
        "no colon {Skipped}<Tag>\n"
        "::no label <Alert_X>\n"
        ":{Columns}\n"
        "::{Profile} <Alert_Column_Profile> trailing\n"
        ":::{Deep}<Deep>\n"
        ":{Last}";  // no line feed: not read
    const auto items = ParseLanguageTree(tree);
    ASSERT_EQ(items.size(), 5u);
    struct Want {
        int depth;
        const char* label;
        const char* tag;
    } want[] = {{1, "Report texts", ""},
                {2, "Heading", "<Alert_Generated>"},
                {1, "Columns", ""},
                {2, "Profile", "<Alert_Column_Profile>"},
                {3, "Deep", "<Deep>"}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Depth, want[i].depth) << i;
        EXPECT_EQ(items[i].Label, want[i].label) << i;
        EXPECT_EQ(items[i].Tag, want[i].tag) << i;
    }
    // Starts with five items, so the check below proves that a failed read empties the list.
    std::vector<LanguageTreeItem> read = items;
    EXPECT_FALSE(ReadLanguageTree("/nonexistent/LANG.TRE", &read));
    EXPECT_TRUE(read.empty());
}

TEST(LanguageFiles, TheTemplateFolderListsItsLanguagesSortedWithTheirOriginalCopies) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "ENGLISH.RPL", "x");
    qvtest::WriteFile(dir / "ENGLISH.ORG", "x");
    qvtest::WriteFile(dir / "french.rpl", "x");
    // The listed name stops at the first dot, so this file counts as "Deutsch".
    qvtest::WriteFile(dir / "Deutsch.v2.Rpl", "x");
    qvtest::WriteFile(dir / "LANG.TRE", "x");
    ::mkdir((dir / "folder.rpl").c_str(), 0755);
    const auto files = FindLanguageFiles(dir.path());
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "ENGLISH", "french"}));
    EXPECT_EQ(files[2].Path, dir / "french.rpl");

    // The new suffix follows the letter case of the old one, and a path without a suffix gets
    // ".ORG" appended.
    EXPECT_EQ(OriginalCopyPath("/t/ENGLISH.RPL"), "/t/ENGLISH.ORG");
    EXPECT_EQ(OriginalCopyPath("/t/french.rpl"), "/t/french.org");
    EXPECT_EQ(OriginalCopyPath("/t/odd"), "/t/odd.ORG");
}

}  // namespace
