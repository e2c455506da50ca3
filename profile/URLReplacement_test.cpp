/*
 * Tests loading, saving, selecting and applying URL replacement rules. The file tests write an ini
 * text to a temporary folder, load it into a list and check the rules; after a save they check the
 * text of the file too. The selection and application tests need no file and build their lists
 * with NamedRule. The last fixture works in the profile folder of an engine installation. Where
 * the choice or order of rules matters, lists are compared by rule name.
 */
#include "profile/URLReplacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "profile/FilterString.h"
#include "foundation/qvConfig.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace url_replacement_test {

namespace fs = std::filesystem;
using Rule = qvURLReplacementProfile;

// The creation times matter to the tests: selected rules come out ordered by id, oldest first, so
// the expected order is Old, Java, PHP wherever all three are chosen.
const char* const kJavaID = "5ibZNAcs8V4";  // 1999-12-24
const char* const kPhpID = "yaziyoqmx05";   // 2001-01-20
const char* const kOldID = "hy7fj0mwln4";   // 1998-07-09

std::string FixtureText() { return qvtest::ReadFile(qvtest::FixturePath("urlreplacement/Default.ini")); }

// Collects the names through the public count and name functions and copies them into strings, so
// the result stays valid when the list changes afterwards.
std::vector<std::string> Names(const qvURLReplacementList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < URLReplacement_Count(&list); ++i) names.push_back(URLReplacement_GetName(&list, i));
    return names;
}

// A null id leaves the header's id unset. The save tests use that to have the save make an id; the
// selection tests pass fixed ids because their order depends on them.
Rule NamedRule(const char* name, const char* id, int32_t leadinType, const char* leadin, int32_t trailerType,
               const char* trailer, const char* replacement, bool tracks) {
    Rule rule;
    rule.Header().SetName(name);
    if (id) rule.Header().IDFromText(id);
    rule.SetLeadinMatchType(leadinType);
    rule.SetLeadinString(leadin);
    rule.SetTrailerMatchType(trailerType);
    rule.SetTrailerString(trailer);
    rule.SetReplacementString(replacement);
    rule.SetUseToTrackSession(tracks);
    return rule;
}

class URLReplacementFile : public ::testing::Test {
protected:
    std::string file() const { return dir / "Default.ini"; }
    // EXPECT is used because an ASSERT macro returns without a value and so cannot stand in a
    // function that returns a list. After a failed load the caller still gets a list, and its own
    // checks fail.
    qvURLReplacementList LoadFixture() {
        qvtest::WriteFile(file(), FixtureText());
        qvURLReplacementList list;
        EXPECT_TRUE(URLReplacement_LoadFile(file(), &list));
        return list;
    }
    qvtest::TempDir dir;
};

TEST_F(URLReplacementFile, ReadsTheRulesInFileOrder) {
    qvURLReplacementList list = LoadFixture();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Java session ids", "PHP session parameter", "Old catalogue"}));
    EXPECT_STREQ(list[0].Header().IDText(), kJavaID);
    EXPECT_EQ(list[0].GetTrailerMatchType(), Rule::kStartOfNext) << "an empty type name is type 0";
    EXPECT_EQ(list[1].GetTrailerMatchType(), Rule::kEndOfNext);
    EXPECT_TRUE(list[2].GetUseGateString());
    // The fixture has three rules, so index 3 is the first one past the end and gives null.
    EXPECT_EQ(URLReplacement_GetName(&list, 3), nullptr);
}

TEST_F(URLReplacementFile, SkipsSectionsThatFailAndKeepsTheOthersInOrder) {
    // The count is the largest 32-bit integer, so it cannot be taken as the number of sections
    // present. Section 0 lacks a version, section 2 lacks a name, and "03" is not how the number 3
    // is spelled in a section name; that leaves 1 and 4, across the gaps.
    qvtest::WriteFile(file(),
                      "[Default]\r\nURLReplacementProfileCount = 2147483647\r\n"
                      "[URLReplacementProfile0]\r\nProfileName = No version\r\n"
                      "[URLReplacementProfile1]\r\nProfileName = One\r\nProfileVersion = 1\r\n"
                      "[URLReplacementProfile2]\r\nProfileVersion = 1\r\n"
                      "[URLReplacementProfile03]\r\nProfileName = Not a section of a rule\r\nProfileVersion = 1\r\n"
                      "[URLReplacementProfile4]\r\nProfileName = Four\r\nProfileVersion = 1\r\n");
    qvURLReplacementList list;
    ASSERT_TRUE(URLReplacement_LoadFile(file(), &list));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"One", "Four"}));
    EXPECT_TRUE(list[0].Header().IsIDValid()) << "a rule without an id gets one when read";
    EXPECT_FALSE(list[0].Header().IsSameID(list[1].Header()));

    // With a count of 1 only section 0 is read, although section 1 is complete. The load goes into
    // the list that still holds "One" and "Four", so it also shows that old entries are replaced
    // rather than added to.
    qvtest::WriteFile(file(), "[Default]\r\nURLReplacementProfileCount = 1\r\n"
                              "[URLReplacementProfile0]\r\nProfileName = A\r\nProfileVersion = 1\r\n"
                              "[URLReplacementProfile1]\r\nProfileName = Beyond the count\r\nProfileVersion = 1\r\n");
    ASSERT_TRUE(URLReplacement_LoadFile(file(), &list));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A"}));
}

TEST_F(URLReplacementFile, AMissingFileGivesAnEmptyList) {
    // The list starts with one rule, so finding it empty afterwards shows that the failed load
    // cleared it.
    qvURLReplacementList list = {Rule()};
    EXPECT_FALSE(URLReplacement_LoadFile(dir / "missing.ini", &list));
    EXPECT_TRUE(list.empty());
}

TEST_F(URLReplacementFile, WrittenAndReadBackKeepsItsComments) {
    qvURLReplacementList list = LoadFixture();
    // Removing the middle rule moves "Old catalogue" from index 2 to 1, and the rule appended next
    // takes index 2. The save therefore has to renumber a section and reuse the number of another.
    list.erase(list.begin() + 1);  // the PHP rule goes
    list.push_back(NamedRule("New rule", nullptr, Rule::kEndOfFirstPattern, "sid=", Rule::kStartOfNext, "&", "",
                             true));
    ASSERT_TRUE(URLReplacement_SaveFile(file(), &list));

    std::string text = qvtest::ReadFile(file());
    for (const char* comment : {"; URL replacement rules of the sample installation.\r\n",
                                "# Java application servers put the session into the path.\r\n",
                                "# Every page of the old catalogue counts as one row.\r\n"})
        EXPECT_NE(text.find(comment), std::string::npos) << comment;
    // Three rules less one plus one is three again, so the count alone would not reveal a stale
    // file; the name checks below do.
    EXPECT_NE(text.find("URLReplacementProfileCount = 3\r\n"), std::string::npos);
    EXPECT_NE(text.find("ProfileName = Old catalogue"), std::string::npos);
    EXPECT_EQ(text.find("PHP session parameter"), std::string::npos) << "keys not written again disappear";
    EXPECT_EQ(text.find("[URLReplacementProfile2]\r\nProfileID = hy7fj0mwln4"), std::string::npos)
        << "rule 2 of the old file is now rule 1";

    qvURLReplacementList back;
    ASSERT_TRUE(URLReplacement_LoadFile(file(), &back));
    EXPECT_EQ(Names(back), (std::vector<std::string>{"Java session ids", "Old catalogue", "New rule"}));
    EXPECT_STREQ(back[0].Header().IDText(), kJavaID);
    EXPECT_STREQ(back[1].Header().IDText(), kOldID);
    // The save also puts the new id into the list in memory, so the list and the file agree
    // without a reload.
    EXPECT_TRUE(back[2].Header().IsSameID(list[2].Header())) << "the new id was written";
    EXPECT_TRUE(back[2].Header().IsIDValid());
    EXPECT_EQ(back[2].GetLeadinMatchType(), Rule::kEndOfFirstPattern);
    EXPECT_STREQ(back[2].GetLeadinString(), "sid=");
    EXPECT_STREQ(back[0].GetTestURL(), "/shop/cart.jsp;jsessionid=ABC123?item=5");
}

// The clock of new ids stands still at the second and millisecond of the
// PHP rule's id, and the random numbers come from a script, so a new id can
// be made to meet the ids of the file.
std::vector<uint16_t> g_randoms;
size_t g_next = 0;
// The seconds fill the upper 32 bits and the milliseconds the lowest 16, with the random number
// between them. With the clock held at this second and at 17 milliseconds, only the random number
// can tell two ids apart.
constexpr uint64_t kPhp = qvProfileHeader::MakeID(980000000, 12345, 17);
void PhpNow(uint32_t* seconds, uint16_t* milliseconds) {
    *seconds = static_cast<uint32_t>(kPhp >> 32);
    *milliseconds = static_cast<uint16_t>(kPhp & 0xFFFF);
}
// at() throws once the script has run out, so a save that draws more numbers than planned fails
// the test instead of reading past the vector.
uint16_t ScriptedRandom() { return g_randoms.at(g_next++); }

TEST_F(URLReplacementFile, NewIdsMeetNoIdOfTheFileOrTheList) {
    // Checks that the text id and the computed number are the same id; otherwise the first random
    // number would not collide and the test would prove nothing.
    ASSERT_EQ(qvProfileHeader::IDOfText(kPhpID), kPhp);
    qvURLReplacementList list = LoadFixture();
    list.erase(list.begin() + 1);  // the PHP rule is removed, its id stays in the file until the save
    uint64_t inList = qvProfileHeader::MakeID(980000000, 500, 17);
    list[0].Header().SetID(inList);
    list.push_back(NamedRule("New", nullptr, Rule::kStartOfString, "", Rule::kEndOfString, "", "X", false));

    // The draws are taken in order until one gives a free id. The first one collides only if the
    // save looks at the ids of the old file, since the PHP rule is no longer in the list.
    g_randoms = {12345, 500, 777};
    g_next = 0;
    bool saved = false;
    {
        // The new id is made by an engine of the test's own.
        Engine engine;
        // The engine with the scripted clock is current only inside this block, so the checks and
        // the reload after it run without it.
        ScopedEngine current(engine);
        SetProfileIDSources(engine, {PhpNow, ScriptedRandom});
        saved = URLReplacement_SaveFile(file(), &list);
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(list[2].Header().GetID(), qvProfileHeader::MakeID(980000000, 777, 17))
        << "12345 is the file's PHP rule, 500 another rule of the list";

    qvURLReplacementList back;
    ASSERT_TRUE(URLReplacement_LoadFile(file(), &back));
    EXPECT_EQ(back[2].Header().GetID(), list[2].Header().GetID());
}

TEST(URLReplacementSelect, IncludeListsChooseAndOrderByID) {
    // The rules stand in the order Java, PHP, Old, which is not the order of their ids, so a
    // selection that merely kept the list's order would fail.
    qvURLReplacementList all = {
        NamedRule("Java", kJavaID, 0, "", 2, "", "", false),
        NamedRule("PHP", kPhpID, 0, "", 2, "", "", false),
        NamedRule("Old", kOldID, 0, "", 2, "", "", false),
    };
    struct Case {
        const char* include;  // null: no list
        std::vector<std::string> names;
    };
    // A star counts only as the first word: "* yaziyoqmx05" chooses all three rules, "yaziyoqmx05
    // *" just the PHP rule. Words that are not ids, such as "bad-id" and "z", are passed over, and
    // a well-formed id that no rule has chooses nothing.
    const Case cases[] = {
        {"*", {"Old", "Java", "PHP"}},
        {"* yaziyoqmx05", {"Old", "Java", "PHP"}},
        {nullptr, {}},
        {"", {}},
        {"yaziyoqmx05", {"PHP"}},
        {"bad-id yaziyoqmx05 z 5ibZNAcs8V4", {"Java", "PHP"}},
        {"0123456789A", {}},
        {"yaziyoqmx05 *", {"PHP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include ? c.include : "(no list)");
        FilterString* raw = nullptr;
        if (c.include) {
            ASSERT_EQ(FilterStringToStruct(c.include, &raw, 1), 1);
        }
        FilterStringList include(raw);
        // The selection changes the list it is given, so each case starts from a fresh copy.
        qvURLReplacementList list = all;
        URLReplacement_Select(&list, include.get());
        EXPECT_EQ(Names(list), c.names);
    }
}

TEST(URLReplacementSelect, OfRulesSharingAnIdOneStays) {
    qvURLReplacementList list = {
        NamedRule("First", kJavaID, 0, "", 2, "", "", false),
        NamedRule("Other", kOldID, 0, "", 2, "", "", false),
        NamedRule("Second", kJavaID, 0, "", 2, "", "", false),
    };
    FilterString* raw = nullptr;
    ASSERT_EQ(FilterStringToStruct("*", &raw, 1), 1);
    FilterStringList include(raw);
    URLReplacement_Select(&list, include.get());
    // Of the two rules with the Java id the earlier one stays. "Other" comes first because its id
    // is older.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Other", "First"}));
}

TEST(URLReplacementApply, TheFirstRuleThatAppliesWins) {
    qvURLReplacementList list = {
        NamedRule("Long", kOldID, Rule::kStartOfString, "", Rule::kEndOfString, "", "/a-very-long-replacement", true),
        NamedRule("Untracked", kJavaID, Rule::kStartOfFirstPattern, ";sid=", Rule::kStartOfNext, "?", "", false),
        NamedRule("Tracked", kPhpID, Rule::kStartOfFirstPattern, ";", Rule::kEndOfString, "", "", true),
    };
    // The room of 16 bytes is part of the test: the first rule's replacement has 24 characters and
    // never fits, so that rule is always passed over.
    char out[16];
    char session[32];
    // The first rule does not fit, and hands its stretch to the session
    // output; the second applies, and does not track sessions.
    ASSERT_EQ(URLReplacement_ApplyIndex(&list, "/p;sid=1?q", out, sizeof out, session, sizeof session), 1);
    EXPECT_STREQ(out, "/p?q");
    EXPECT_STREQ(session, "") << "cleared before a rule that does not track sessions";

    // The second rule finds no ";sid=" here, so the third cuts from the semicolon to the end and
    // hands the cut text to the session output. Apply answers 1 for a replacement, not the index
    // of the rule, which would be 2.
    ASSERT_EQ(URLReplacement_Apply(&list, "/p;x=2", out, sizeof out, session, sizeof session), 1);
    EXPECT_STREQ(out, "/p");
    EXPECT_STREQ(session, ";x=2");

    // Without a semicolon in the URL neither of the later rules matches, and the first still does
    // not fit.
    EXPECT_EQ(URLReplacement_ApplyIndex(&list, "/a-long-url-without-any", out, sizeof out, session, sizeof session),
              -1);
    EXPECT_EQ(URLReplacement_Apply(nullptr, "/p", out, sizeof out, session, sizeof session), 0);
    qvURLReplacementList none;
    EXPECT_EQ(URLReplacement_Apply(&none, "/p", out, sizeof out, nullptr, 0), 0);
}

// The settings files in the installation's profile folder.
class URLReplacementInstallation : public EngineTestFixture {
protected:
    std::string folder() const { return app() + Flavor::kModuleFolder + "/datfiles/URLReplacement/"; }
};

TEST_F(URLReplacementInstallation, LoadAndSaveUseTheProfileFolder) {
    EXPECT_EQ(URLReplacementFilePath(false), folder() + "Default.ini");
    EXPECT_EQ(URLReplacementFilePath(true), folder() + "Predefined.ini");

    qvURLReplacementList* list = nullptr;
    // A failed load still hands out an empty list, which the caller can fill and save and must
    // free in the end.
    EXPECT_FALSE(URLReplacement_Load(&list)) << "no file yet";
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(URLReplacement_Count(list), 0);
    list->push_back(NamedRule("Mine", nullptr, 0, "", 2, "", "X", false));
    ASSERT_TRUE(URLReplacement_Save(list)) << "the folder is made";
    EXPECT_TRUE(fs::exists(folder() + "Default.ini"));

    ASSERT_TRUE(URLReplacement_Load(&list)) << "the old list is deleted and a new one filled";
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"Mine"}));
    URLReplacement_Free(list);

    qvtest::WriteFile(folder() + "Predefined.ini", FixtureText());
    qvURLReplacementList* predefined = nullptr;
    ASSERT_TRUE(URLReplacement_LoadPredefined(&predefined));
    EXPECT_EQ(URLReplacement_Count(predefined), 3);
    URLReplacement_Free(predefined);
    // Saving no list counts as success, while loading needs a place to put the list and fails
    // without one.
    EXPECT_TRUE(URLReplacement_Save(nullptr));
    EXPECT_FALSE(URLReplacement_Load(nullptr));
}

}  // namespace url_replacement_test
}  // namespace
ZAN_NAMESPACE_END
