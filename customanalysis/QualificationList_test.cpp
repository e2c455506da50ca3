/*
 * Tests the rule list through real INI files, in-memory lists and sample hits. The helpers build
 * unbound group rules, URL rules and groups with fixed IDs. The file fixture writes text to a
 * temporary directory and loads it through qvConfig, so that reading, binding and writing back run
 * on the actual key names.
 */
#include "customanalysis/QualificationList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "customanalysis/QualifyingHitTestHits.h"
#include "foundation/qvConfig.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace qualification_list_test {

constexpr uint64_t kCatalogue = qvProfileHeader::MakeID(0x60000000, 1, 1);
constexpr uint64_t kSale = qvProfileHeader::MakeID(0x60000000, 2, 2);
// No test makes a group with this ID, so a rule that names it has nothing to bind to.
constexpr uint64_t kGone = qvProfileHeader::MakeID(0x60000000, 3, 3);

// The rule carries an ID but no group, the same state a rule has after it is read from a file.
std::unique_ptr<qvContentGroupQualifyingHit> GroupRule(uint64_t id) {
    auto rule = std::make_unique<qvContentGroupQualifyingHit>();
    rule->SetGroupID(id);
    return rule;
}

std::unique_ptr<qvURLQualifyingHit> URLRule(const char* pattern) {
    auto rule = std::make_unique<qvURLQualifyingHit>();
    rule->SetURL(pattern);
    return rule;
}

ContentGroupProfile Group(uint64_t id, const char* name, const char* words) {
    ContentGroupProfile group;
    group.header.SetID(id);
    group.header.SetName(name);
    group.AddMatchString(words);
    return group;
}

// Goes through the same IDToText call as the rule's WriteINI, so the result can be compared with
// the stored key.
std::string IDText(uint64_t id) {
    qvProfileHeader header;
    header.SetID(id);
    char text[qvProfileHeader::kIDTextSize];
    header.IDToText(text);
    return text;
}

class QualificationListFile : public ::testing::Test {
protected:
    // Reads the list of section [Level] under prefix P from the file text.
    int Read(const std::string& text, qvQualificationList* list, const char* prefix = "P") {
        // Each call replaces the file and uses a new qvConfig, so one test can read several texts
        // into the same list.
        qvtest::WriteFile(file(), text);
        qvConfig config;
        EXPECT_EQ(1, config.Load(file().c_str()));
        return list->ReadINI(&config, "Level", prefix);
    }
    std::string file() const { return dir / "Levels.ini"; }
    qvtest::TempDir dir;
};

TEST(QualificationRules, EqualityNeedsTheSameKindAndContent) {
    EXPECT_TRUE(GroupRule(kCatalogue)->Equals(*GroupRule(kCatalogue)));
    EXPECT_FALSE(GroupRule(kCatalogue)->Equals(*GroupRule(kSale)));
    // A URL rule never equals a content-group rule, whatever their texts.
    EXPECT_FALSE(URLRule("")->Equals(*GroupRule(0)));
    // Each class has its own Equals, so the mixed comparison is tried from both sides.
    EXPECT_FALSE(GroupRule(0)->Equals(*URLRule("")));
    EXPECT_TRUE(URLRule("/a")->Equals(*URLRule("/a")));
}

TEST_F(QualificationListFile, AnUnknownTypeEndsTheReadingAndKeepsTheRulesBefore) {
    qvQualificationList list;
    // Rule 1 has type 2, which ends the reading, so the valid rule 2 after it is never reached.
    EXPECT_EQ(0, Read("[Level]\r\nPQualificationCount=3\r\n"
                      "PQualification0Type=0\r\nPQualification0URL=/cart/*\r\n"
                      "PQualification1Type=2\r\nPQualification1URL=/other\r\n"
                      "PQualification2Type=0\r\nPQualification2URL=/third\r\n",
                      &list));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("/cart/*", static_cast<qvURLQualifyingHit&>(list[0]).URL());

    EXPECT_EQ(0, Read("[Level]\r\nPQualificationCount=1\r\n", &list)) << "a missing type is no rule either";
    EXPECT_EQ(0u, list.size());
}

TEST_F(QualificationListFile, BindingDropsTheRulesOfUnknownGroups) {
    qvQualificationList list;
    list.Append(GroupRule(kGone));
    // Two unknown rules stand next to each other, which would catch a removal that skips the
    // element after an erased one.
    list.Append(GroupRule(kGone + 1));
    list.Append(URLRule("/cart/*"));
    list.Append(GroupRule(kSale));
    // The wanted group is second, so the search has to go past one that does not fit.
    ContentGroupList groups = {Group(kCatalogue, "Catalogue", "catalog"), Group(kSale, "Sale", "sale")};

    QualifyingTestHit hit("/Summer/SALE/shirts.html");
    EXPECT_FALSE(list[3].Matches(&hit.record)) << "an unbound rule matches nothing";
    QualificationList_DropUnknownContentGroups(&list, groups);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(kURLQualification, list[0].Kind());
    // The rule was at index 3. Two removals in front of it moved it to 1, behind the URL rule.
    auto& sale = static_cast<qvContentGroupQualifyingHit&>(list[1]);
    EXPECT_EQ(&groups[1], sale.Group());
    EXPECT_TRUE(sale.Matches(&hit.record)) << "the group's lower-case words meet the URL in any case";
    QualifyingTestHit other("/catalog/x.html");
    EXPECT_FALSE(sale.Matches(&other.record));
    // Room for three characters and the terminator.
    char name[4];
    sale.Describe(name, sizeof name);
    EXPECT_STREQ("Sal", name) << "the group's name, cut to the buffer";

    // This destroys the rule that sale refers to, so sale must not be used afterwards. The
    // temporary group list ends with the statement, which does no harm because the URL rule that
    // remains holds no group.
    QualificationList_DropUnknownContentGroups(&list, ContentGroupList());
    EXPECT_EQ(1u, list.size()) << "without groups every content-group rule goes";
}

TEST_F(QualificationListFile, AListWrittenAndReadBackHasTheSameRules) {
    qvQualificationList list;
    auto url = URLRule("/cart/checkout.asp");
    struct {
        const char* name;
        int32_t type;
        const char* value;
    } conditions[] = {{"item", 0, "shoe*"}, {"qty", 2, "1-5,10"}, {"ref", 1, "^ad[0-9]+$"}, {"odd", 7, ""}};
    for (const auto& c : conditions) {
        qvURLParameterRule condition;
        condition.SetName(c.name);
        condition.SetMatchType(c.type);
        condition.SetValue(c.value);
        url->Parameters().push_back(condition);
    }
    list.Append(std::move(url));
    list.Append(GroupRule(kCatalogue));
    auto regex = URLRule("");
    regex->SetMatchType(1);
    regex->SetURL("^/shop/(a");  // does not compile: kept as written
    list.Append(std::move(regex));

    {
        // The scope ends the writer before the file is loaded again below, so the checks see what
        // reached the disk and not the state of this object.
        qvConfig config;
        ASSERT_TRUE(config.OpenFile(file().c_str(), qvConfig::kReadWrite));
        ASSERT_EQ(1, list.WriteINI(&config, "Level", "Level0"));
        ASSERT_EQ(1, config.Close(1));
    }
    qvConfig written;
    ASSERT_EQ(1, written.Load(file().c_str()));
    // Checking literal key names pins down the file format. A round trip alone would still pass if
    // reading and writing changed a name together.
    EXPECT_EQ(3, written.GetInt("Level0QualificationCount", -1, "Level"));
    EXPECT_EQ(1, written.GetInt("Level0Qualification1Type", -1, "Level"));
    EXPECT_EQ("/cart/checkout.asp", written.GetString("Level0Qualification0URL", std::string("?"), "Level"));
    EXPECT_EQ(4, written.GetInt("Level0Qualification0URLParameterCount", -1, "Level"));
    EXPECT_EQ("qty", written.GetString("Level0Qualification0URLParameter1", std::string("?"), "Level"));
    EXPECT_EQ("1-5,10", written.GetString("Level0Qualification0URLNumericValue1", std::string("?"), "Level"));
    EXPECT_EQ("shoe*", written.GetString("Level0Qualification0URLTextValue0", std::string("?"), "Level"));
    EXPECT_EQ("?", written.GetString("Level0Qualification0URLTextValue3", std::string("?"), "Level"))
        << "a condition of another match type writes only its name and type";
    EXPECT_EQ(IDText(kCatalogue), written.GetString("Level0Qualification1ContentGroup", std::string("?"), "Level"));
    EXPECT_EQ("^/shop/(a", written.GetString("Level0Qualification2URL", std::string("?"), "Level"))
        << "a pattern that does not compile is written as the user wrote it, not as an empty one";

    qvQualificationList back;
    ASSERT_EQ(1, back.ReadINI(&written, "Level", "Level0"));
    ASSERT_EQ(list.size(), back.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        char a[256], b[256];
        // Descriptions are compared because Equals cannot serve for rule 0. Its text is
        // "/cart/checkout.asp?item=shoe*&qty=1-5,10&ref=^ad[0-9]+$&odd=", with nothing after the
        // last "=" for the unknown type. Rule 1 is unbound on both sides and gives two empty
        // texts, so only the Equals check below tells whether its ID came back.
        list[i].Describe(a, sizeof a);
        back[i].Describe(b, sizeof b);
        EXPECT_STREQ(a, b);
        if (i != 0) {
            EXPECT_TRUE(back[i].Equals(list[i]));  // rule 0 holds a condition that never equals
        }
    }
    // The hit's URL contains the very text that follows the "^", yet a pattern that failed to
    // compile must not match it.
    QualifyingTestHit hit("/shop/(a");
    EXPECT_FALSE(back[2].Matches(&hit.record));
}

TEST(QualificationRules, AssignClonesEveryRuleInOrder) {
    ContentGroupList groups = {Group(kCatalogue, "Catalogue", "catalog")};
    qvQualificationList list;
    list.Append(URLRule("/a/*"));
    list.Append(GroupRule(kCatalogue));
    // Binding comes before the copy so that the last check can show the clone pointing to the same
    // group.
    QualificationList_DropUnknownContentGroups(&list, groups);
    qvQualificationList copy;
    // This rule must be gone after Assign, which replaces the list and does not append to it.
    copy.Append(URLRule("/old"));
    copy.Assign(list);
    ASSERT_EQ(2u, copy.size());
    EXPECT_NE(&copy[0], &list[0]);
    EXPECT_TRUE(copy[0].Equals(list[0]));
    EXPECT_EQ(&groups[0], static_cast<qvContentGroupQualifyingHit&>(copy[1]).Group()) << "a clone stays bound";
}

}  // namespace qualification_list_test
}  // namespace
ZAN_NAMESPACE_END
