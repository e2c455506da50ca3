/*
 * Checks how product levels and categories are read from settings text, how a product finds a
 * level by rank, and how its rules are prepared for an analysis. Reading tests pass text through
 * SettingsText, which writes it to a file and loads it, and hand the configuration to ReadINI. The
 * other tests build levels in memory, and their assertions index levels and rules in the order
 * they were appended. No test shares state with another.
 */
#include "commerce/ProductProfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/qvConfig.h"
#include "profile/FilterString.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace product_profile_test {

// A configuration read from a file of text.
class SettingsText {
public:
    // The file must exist before it is loaded. A failed load is reported with EXPECT because a
    // constructor cannot use the fatal ASSERT macros, so the test then goes on.
    explicit SettingsText(const std::string& text) {
        qvtest::WriteFile(dir_ / "Default.ini", text);
        EXPECT_EQ(1, config.Load((dir_ / "Default.ini").c_str()));
    }
    qvConfig config;

private:
    qvtest::TempDir dir_;
};

std::unique_ptr<qvURLQualifyingHit> UrlRule(const char* url, int32_t match = qvURLQualifyingHit::kWildcard) {
    auto rule = std::make_unique<qvURLQualifyingHit>();
    rule->SetMatchType(match);
    rule->SetURL(url);
    return rule;
}

// The cast is unchecked, so rule i must be a URL rule.
const std::string& UrlOf(qvROILevel& level, size_t i) { return static_cast<qvURLQualifyingHit&>(level[i]).URL(); }

TEST(ROILevel, RequireAllIsZeroOnlyForTheWordFalse) {
    struct Case {
        const char* line;
        int requireAll;
    };
    const Case cases[] = {
        {"Level0RequireAll=False\r\n", 0}, {"Level0RequireAll=FALSE\r\n", 0}, {"Level0RequireAll=false\r\n", 0},
        {"Level0RequireAll=True\r\n", 1},  {"Level0RequireAll=0\r\n", 1},     {"Level0RequireAll=no\r\n", 1},
        {"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The tested line comes last in the section, so the empty case leaves the key out and
        // shows the default. Without a rank the level would be refused.
        SettingsText file(std::string("[P]\r\nLevel0Rank=2\r\nLevel0QualificationCount=0\r\n") + c.line);
        qvROILevel level;
        ASSERT_TRUE(level.ReadINI(&file.config, 0, "P"));
        EXPECT_EQ(c.requireAll, level.RequireAll);
        EXPECT_EQ(2, level.Rank);
    }
}

TEST(ROILevel, ALevelWithoutRankOrWithAnUnknownRuleIsSkipped) {
    // Levels 0 to 2 fail for three different reasons: no Rank key, a rank of -1, and a rule of
    // type 2, which is not known. Level 3 has a rank and a known rule, so its value without a
    // digit does not make it fail.
    SettingsText file(
        "[P]\r\nLevel0Value=$5.00\r\n"
        "Level1Rank=-1\r\n"
        "Level2Rank=1\r\nLevel2QualificationCount=1\r\nLevel2Qualification0Type=2\r\n"
        "Level3Rank=1\r\nLevel3Value=none\r\nLevel3QualificationCount=1\r\nLevel3Qualification0Type=0\r\n"
        "Level3Qualification0URL=/buy\r\n");
    for (int n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        qvROILevel level;
        EXPECT_FALSE(level.ReadINI(&file.config, n, "P"));
    }
    qvROILevel level;
    ASSERT_TRUE(level.ReadINI(&file.config, 3, "P"));
    EXPECT_EQ(0, level.Value.Amount()) << "a value without a digit leaves 0";
    ASSERT_EQ(1u, level.size());
    EXPECT_EQ("/buy", UrlOf(level, 0));
}

TEST(ROIProduct, LookupsByRankTakeTheFirstLevelOfTheRank) {
    qvROIProductProfile product;
    for (int32_t rank : {3, 1, 0, 1}) {
        qvROILevel level;
        level.Rank = rank;
        // The size before the push serves as a serial number: ranks 3, 1, 0, 1 get the values 0,
        // 1, 2, 3, so a lookup of rank 1 that gives 1 found the earlier of the two.
        level.Value = qvMoney(product.Levels.size());
        product.Levels.push_back(std::move(level));
    }
    EXPECT_TRUE(product.HasLevel(1));
    EXPECT_FALSE(product.HasLevel(2));
    ASSERT_NE(nullptr, product.FindLevel(1));
    EXPECT_EQ(1, product.FindLevel(1)->Value.Amount());
    EXPECT_EQ(2, product.FindLevel(0)->Value.Amount());
    EXPECT_EQ(nullptr, product.FindLevel(2));
}

TEST(ROIProduct, DefaultDocumentsAreCutFromTheWildcardRulesOfTheLevelsLookedUp) {
    FilterString* defaults = nullptr;
    ASSERT_TRUE(FilterStringToStruct("index.html default.asp", &defaults, 1));
    FilterStringList owned(defaults);

    qvROIProductProfile product;
    auto addLevel = [&](int32_t rank) -> qvROILevel& {
        qvROILevel level;
        level.Rank = rank;
        level.Append(UrlRule("/shop/index.html"));
        level.Append(UrlRule("index.html"));
        level.Append(UrlRule("/shop/Index.HTML?x"));
        level.Append(UrlRule("/shop/index.html", qvURLQualifyingHit::kRegularExpression));
        level.Append(UrlRule("/shop/default.asp.bak"));
        level.Append(std::make_unique<qvContentGroupQualifyingHit>());
        product.Levels.push_back(std::move(level));
        return product.Levels.back();
    };
    // List positions 0 to 3 get ranks 2, 2, 5 and 0. Trimming looks up ranks 0, 1 and 2, so it
    // reaches positions 0 and 3 and passes by the second level of rank 2 and the one of rank 5.
    addLevel(2);
    addLevel(2);
    addLevel(5);
    addLevel(0);
    product.TrimDefaultDocuments(defaults);

    for (size_t i : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(i);
        qvROILevel& level = product.Levels[i];
        EXPECT_EQ("/shop/", UrlOf(level, 0));
        EXPECT_EQ("", UrlOf(level, 1));
        // The name is cut only at the very end of the text: here ?x follows it, and in rule 4 .bak
        // does.
        EXPECT_EQ("/shop/Index.HTML?x", UrlOf(level, 2));
        EXPECT_EQ("/shop/index.html", UrlOf(level, 3)) << "a regular expression stays";
        EXPECT_EQ("/shop/default.asp.bak", UrlOf(level, 4));
        EXPECT_EQ(6u, level.size());
    }
    EXPECT_EQ("/shop/index.html", UrlOf(product.Levels[1], 0)) << "only the first level of a rank";
    EXPECT_EQ("/shop/index.html", UrlOf(product.Levels[2], 0)) << "ranks beyond 2 are never looked up";

    // The trimmed rule matches the folder the default document stands for.
    auto& trimmed = static_cast<qvURLQualifyingHit&>(product.Levels[0][0]);
    EXPECT_TRUE(trimmed.MatchesURL("/shop/"));
}

TEST(ROIProduct, ContentGroupRulesAreBoundOrDropped) {
    // Declared before the product so that it is destroyed after it: a bound rule keeps a pointer
    // into this list.
    ContentGroupList groups(1);
    groups[0].header.SetID(qvProfileHeader::MakeID(0x5F000000, 1, 0));
    qvROIProductProfile product;
    qvROILevel level;
    level.Rank = 1;
    auto known = std::make_unique<qvContentGroupQualifyingHit>();
    known->SetGroupID(groups[0].header.GetID());
    auto unknown = std::make_unique<qvContentGroupQualifyingHit>();
    unknown->SetGroupID(qvProfileHeader::MakeID(0x5F000000, 2, 0));
    // The unknown group's rule goes in front, so its removal moves the others down: three rules
    // become two, the known group at 0 and the URL rule at 1.
    level.Append(std::move(unknown));
    level.Append(std::move(known));
    level.Append(UrlRule("/x"));
    product.Levels.push_back(std::move(level));
    product.DropUnknownContentGroups(groups);
    ASSERT_EQ(2u, product.Levels[0].size());
    EXPECT_EQ(&groups[0], static_cast<qvContentGroupQualifyingHit&>(product.Levels[0][0]).Group());
    EXPECT_EQ(kURLQualification, product.Levels[0][1].Kind());
}

TEST(ROICategory, MembersAreKeptInIdOrderWithoutDuplicates) {
    // The test expects a to sort before b, although its second argument is larger. The file names
    // b, a, b, so reading has to reorder them and drop the repeat.
    const uint64_t a = qvProfileHeader::MakeID(0x5F000000, 9, 0);
    const uint64_t b = qvProfileHeader::MakeID(0x60000000, 1, 0);
    qvProfileHeader ha, hb;
    ha.SetID(a);
    hb.SetID(b);
    char ta[qvProfileHeader::kIDTextSize], tb[qvProfileHeader::kIDTextSize];
    ha.IDToText(ta);
    hb.IDToText(tb);
    SettingsText file(std::string("[C]\r\nProfileName=Mixed\r\nProfileVersion=1\r\nMemberProfileCount=3\r\n") +
                      "MemberProfile0=" + tb + "\r\nMemberProfile1=" + ta + "\r\nMemberProfile2=" + tb + "\r\n" +
                      "[Old]\r\nProfileName=Old\r\nMemberProfileCount=1\r\nMemberProfile0=" + ta + "\r\n");
    qvROICategoryProfile category;
    ASSERT_TRUE(category.ReadINI(&file.config, "C"));
    EXPECT_EQ((std::set<uint64_t>{a, b}), category.Members);
    EXPECT_TRUE(category.HasMember(a));
    EXPECT_FALSE(category.HasMember(a + 1));
    qvROICategoryProfile old;
    EXPECT_FALSE(old.ReadINI(&file.config, "Old")) << "without a version the category is skipped";

    qvConfig out;
    // out starts empty, so what is read back below was put there by WriteINI: two members,
    // numbered from 0 with a first.
    ASSERT_TRUE(category.WriteINI(&out, "C"));
    EXPECT_EQ("2", out.GetString(std::string_view("MemberProfileCount"), std::string(""), "C"));
    EXPECT_EQ(ta, out.GetString(std::string_view("MemberProfile0"), std::string(""), "C"));
    EXPECT_EQ(tb, out.GetString(std::string_view("MemberProfile1"), std::string(""), "C"));
    EXPECT_EQ("1", out.GetString(std::string_view("ProfileVersion"), std::string(""), "C"));
}

}  // namespace product_profile_test
}  // namespace
ZAN_NAMESPACE_END
