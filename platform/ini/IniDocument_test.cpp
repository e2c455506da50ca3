#include "platform/ini/IniDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/ini/Ini.h"
#include "tests/support/TempDir.h"

namespace {

using qv::ini::Document;

TEST(IniDocument, LookupsFollowTheFileRules) {
    Document doc;
    doc.Parse(
        "; comment\r\n"
        "[Main]\r\n"
        "  Key = \"quoted value\"  \r\n"
        "key=second\r\n"
        "Other=1\n"
        "[main]\r\n"
        "Late=x\r\n"
        "[Next]\r\n"
        "A=1\r\n");
    EXPECT_EQ(doc.Get("MAIN", "KEY"), "quoted value");
    EXPECT_EQ(doc.Get("main", "other"), "1");
    // The first occurrence of a section wins: the repeated [main] is not read.
    EXPECT_FALSE(doc.Get("Main", "Late").has_value());
    EXPECT_FALSE(doc.Get("Missing", "A").has_value());
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"Main", "Next"}));
    EXPECT_EQ(doc.KeyNames("main"), (std::vector<std::string>{"Key", "Other"}));
    auto entries = doc.Entries("Main");
    ASSERT_EQ(entries.size(), 3u);  // duplicates included, in file order
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"key", "second"}));
}

TEST(IniDocument, ChangesKeepEveryOtherLine) {
    Document doc;
    doc.Parse("; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_TRUE(doc.Set("a", "z", "3"));   // new key after the last non-blank line
    EXPECT_TRUE(doc.Set("A", "X", "9"));   // existing key replaced in place
    EXPECT_FALSE(doc.Set("A", "X", "9"));  // nothing to change
    EXPECT_TRUE(doc.Set("C", "k", "v"));   // new section at the end
    EXPECT_EQ(doc.Serialize(), "; head\r\n[A]\r\nX=9\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nk=v\r\n");
    doc.ReplaceSection("b", {"l0=one", "l1=two"});
    EXPECT_TRUE(doc.EraseSection("A"));
    EXPECT_TRUE(doc.Erase("C", "K"));
    EXPECT_FALSE(doc.Erase("C", "K"));
    EXPECT_EQ(doc.Serialize(), "; head\r\n[B]\r\nl0=one\r\nl1=two\r\n[C]\r\n");
}

TEST(IniDocument, UpdateWritesTheWholeFileOnceAndANewFileWithItsMode) {
    qvtest::TempDir dir;
    std::string file = dir / "Profile.INI";
    qvtest::WriteFile(file, "[Own]\r\nold=1\r\n[Foreign]\r\nkeep=yes\r\n");
    ASSERT_TRUE(qv::ini::Update(
        dir / "profile.ini",  // found whatever the case
        [](Document& doc) {
            doc.ReplaceSection("Own", {"new=2"});
            doc.Set("Own2", "k", "v");
            return true;
        },
        0600));
    EXPECT_EQ(qvtest::ReadFile(file), "[Own]\r\nnew=2\r\n[Foreign]\r\nkeep=yes\r\n[Own2]\r\nk=v\r\n");
    // A new file gets the mode; an existing one keeps its own.
    std::string fresh = dir / "new.ini";
    ASSERT_TRUE(qv::ini::Update(fresh, [](Document& doc) { return doc.Set("A", "k", "v"); }, 0600));
    struct stat st;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A change that answers false writes nothing.
    EXPECT_TRUE(qv::ini::Update(file, [](Document&) { return false; }));
    EXPECT_EQ(qv::ini::Read(file, "own", "NEW"), "2");
}

}  // namespace

namespace {

// Indexing and listing stay linear in the size of the file: 20,000 sections
// and keys, repeats in another case left out.
TEST(IniDocument, ManySectionsAndKeys) {
    std::string text, keys = "[Keys]\n";
    for (int i = 0; i < 20000; ++i) {
        text += "[Section" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
        keys += "k" + std::to_string(i) + "=1\n";
    }
    text += "[SECTION7]\nLate=1\n[section19999]\n" + keys + "K7=2\nK19999=2\n";
    qv::ini::Document doc;
    doc.Parse(text);
    std::vector<std::string> sections = doc.SectionNames();
    ASSERT_EQ(sections.size(), 20001u);
    EXPECT_EQ(sections[7], "Section7");
    EXPECT_EQ(sections[20000], "Keys");
    EXPECT_EQ(doc.Get("section7", "KEY"), "7");
    EXPECT_FALSE(doc.Get("Section7", "Late").has_value());
    std::vector<std::string> names = doc.KeyNames("keys");
    ASSERT_EQ(names.size(), 20000u);
    EXPECT_EQ(names[19999], "k19999");
    EXPECT_EQ(doc.Get("Keys", "K7"), "1");  // the first occurrence
}

}  // namespace
