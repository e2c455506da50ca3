/*
 * Checks loading, matching and selection of content groups. The loading tests write a real
 * settings file into a temporary folder and read it back; the others build groups in memory.
 * IdText links the parts, since it gives the text form of an ID both for the file and for include
 * lists.
 */
#include "profile/ContentGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/FilterString.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Only the seconds vary, so different arguments give different IDs, and the selection test can
// order them by that number.
std::string IdText(uint32_t seconds) {
    qvProfileHeader h;
    h.SetID(qvProfileHeader::MakeID(seconds, 1, 0));
    char text[qvProfileHeader::kIDTextSize];
    h.IDToText(text);
    return text;
}

class ContentGroupsFile : public ::testing::Test {
protected:
    // Each call overwrites the same file in the fixture's folder and returns a list of its own.
    ContentGroupList Load(const std::string& text) {
        qvtest::WriteFile(dir / "Default.ini", text);
        ContentGroupList list;
        EXPECT_TRUE(ContentGroups_LoadFile(dir / "Default.ini", &list));
        return list;
    }
    qvtest::TempDir dir;
};

TEST_F(ContentGroupsFile, ReadsGroupsWithTheirMatchStringsAndSkipsIncompleteOnes) {
    // The count says 5, but only sections 0 to 3 exist. Section 1 has no version, section 2 has no
    // name and section 4 is missing, so groups 0 and 3 remain. In group 0 the empty MatchString2
    // hides MatchString3.
    ContentGroupList list = Load(
        "[Default]\r\nContentGroupProfileCount=5\r\n"
        "[ContentGroupProfile0]\r\nProfileID=" + IdText(1000000) + "\r\nProfileName=Catalogue\r\nProfileVersion=1\r\n"
        "PageType=2\r\nMatchString0=Catalog  ITEM\r\nMatchString1=/products/\r\nMatchString2=\r\nMatchString3=late\r\n"
        "[ContentGroupProfile1]\r\nProfileName=No version\r\nMatchString0=x\r\n"
        "[ContentGroupProfile2]\r\nProfileVersion=1\r\nMatchString0=no name\r\n"
        "[ContentGroupProfile3]\r\nProfileName=Blank\r\nProfileVersion=1\r\nMatchString0=   \r\n");
    ASSERT_EQ(2u, list.size());
    EXPECT_STREQ("Catalogue", ProfileRecord_GetName(list[0].header));
    EXPECT_EQ(2, list[0].pageType);
    ASSERT_EQ(2u, list[0].matchLists.size()) << "the list ends at the first empty match string";
    EXPECT_EQ((std::vector<std::string>{"catalog", "item"}), list[0].matchLists[0]) << "lower-cased, split at blanks";
    EXPECT_EQ((std::vector<std::string>{"/products/"}), list[0].matchLists[1]);
    EXPECT_STREQ("Blank", list[1].header.GetName());
    EXPECT_EQ(0, list[1].pageType) << "a missing PageType reads 0";
    EXPECT_TRUE(list[1].matchLists.empty()) << "a value of blanks reads empty and ends the list";
}

TEST_F(ContentGroupsFile, AFileThatCannotBeReadGivesAnEmptyList) {
    // Starts with one group, so the empty result shows that a failed load clears the list.
    ContentGroupList list(1);
    EXPECT_FALSE(ContentGroups_LoadFile(dir / "none.ini", &list));
    EXPECT_TRUE(list.empty());
}

TEST(ContentGroupMatch, EveryWordOfOneMatchStringMustOccur) {
    ContentGroupProfile group;
    // Two match strings are alternatives, while the words within one must all occur.
    group.AddMatchString("Catalog ITEM");  // upper case in the file still matches lower-case URLs
    group.AddMatchString("sale");
    struct Case {
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"/catalog/item7.html", true},   // both words of the first
        {"/item/catalog.html", true},    // in any order
        {"/catalog/index.html", false},  // only one word of the first
        {"/summer-sale.html", true},      // the word of the second
        {"/Catalog/Item7.html", false},  // the URL text is compared as given (lower-case by the caller)
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.matches, ContentGroup_MatchesURL(group, c.url));
    }
    ContentGroupProfile none;
    EXPECT_FALSE(ContentGroup_MatchesURL(none, "/a.html")) << "no match string: no URL";
    ContentGroupProfile blank;
    blank.AddMatchString("  ");
    EXPECT_TRUE(ContentGroup_MatchesURL(blank, "/a.html")) << "an empty word list matches every URL";
}

TEST(ContentGroupInclude, StarEmptyAndExplicitListsSelectInIdOrder) {
    auto groups = [] {
        ContentGroupList list(3);
        // File order is c, a, b, but the IDs rise in the order a, b, c. A result of "abc"
        // therefore shows that the list was sorted by ID.
        const uint32_t seconds[] = {3000000, 1000000, 2000000};
        const char* names[] = {"c", "a", "b"};
        for (size_t i = 0; i < 3; ++i) {
            list[i].header.SetID(qvProfileHeader::MakeID(seconds[i], 1, 0));
            list[i].header.SetName(names[i]);
        }
        return list;
    };
    // Works on a fresh list each time, because applying the include list removes and reorders
    // groups. A null include leaves words null, which selects nothing, unlike "*".
    auto selected = [&](const char* include) {
        ContentGroupList list = groups();
        FilterString* words = nullptr;
        if (include) FilterStringToStruct(include, &words, 1);
        ContentGroups_ApplyIncludeList(&list, words);
        // The include list stays the caller's, so it is freed here, after the selection is done.
        FreeFilterStrings(words);
        std::string names;
        for (const ContentGroupProfile& g : list) names += g.header.GetName();
        return names;
    };
    EXPECT_EQ("abc", selected("*"));
    EXPECT_EQ("", selected(nullptr));
    // The ID of c comes first in the text, yet the result is "ac": the order of the include list
    // does not count.
    const std::string two = IdText(3000000) + " nonsense! " + IdText(1000000);
    EXPECT_EQ("ac", selected(two.c_str())) << "the named ids, in id order; texts that are no id are skipped";
}

}  // namespace
ZAN_NAMESPACE_END
