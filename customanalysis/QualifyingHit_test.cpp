/*
 * Checks numeric range lists, the conditions on query parameters and the URL rules that hold them,
 * partly through tables of cases run in a loop. Rule assembles a rule from a pattern, a match type
 * and conditions, and QualifyingTestHit turns a URL text into the record the rule is matched
 * against. In the matching table both are made anew for each case, so no compiled pattern or
 * parameter carries over. Texts that do not compile or parse go in as well, because such a rule
 * must still exist and match nothing.
 */
#include "customanalysis/QualifyingHit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customanalysis/NumericRangeList.h"
#include "customanalysis/QualifyingHitTestHits.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace qualifying_hit_test {

TEST(NumericRangeList, ParsesItemsAsTheUserWroteThem) {
    using Ranges = std::vector<qvNumericRangeList::Range>;
    struct Case {
        const char* text;
        bool ok;
        Ranges ranges;
    };
    // Ranges are compared in order, so each list is written sorted. A half-open item such as "5-"
    // reads as the single number 5, and "1-2-3" keeps only 1 to 2. A number beyond int32_t stops
    // at 2147483647. One bad item fails the whole text: "1,--" does not keep its 1.
    const Case cases[] = {
        {"1-5,10,20-30", true, {{1, 5}, {10, 10}, {20, 30}}},
        {"-5", true, {{5, 5}}},
        {"5-", true, {{5, 5}}},
        {"1-2-3", true, {{1, 2}}},
        {"30,1-2,,10,", true, {{1, 2}, {10, 10}, {30, 30}}},  // sorted; empty items skipped
        {"", true, {}},
        {"7-3", false, {}},
        {"1,--", false, {}},
        {"99999999999", true, {{2147483647, 2147483647}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qvNumericRangeList list;
        // The list starts out holding 4, so a failed parse passes only if it clears what an
        // earlier one left.
        ASSERT_TRUE(list.Parse("4"));
        EXPECT_EQ(c.ok, list.Parse(c.text));
        EXPECT_EQ(c.ranges, list.Ranges());
        EXPECT_STREQ(c.ok ? c.text : "", list.GetText()) << "a failed parse leaves an empty text";
    }
}

TEST(NumericRangeList, ContainsLooksThroughTheSortedRanges) {
    qvNumericRangeList list;
    ASSERT_TRUE(list.Parse("20-30,1-5,10"));
    // Both ends of a range belong to it: 1, 5, 20 and 30 are in the list, while 6, 9, 11 and 19
    // fall into the gaps between ranges.
    for (int n : {1, 3, 5, 10, 20, 30}) EXPECT_TRUE(list.Contains(n)) << n;
    for (int n : {0, 6, 9, 11, 19, 31, -1}) EXPECT_FALSE(list.Contains(n)) << n;
}

// The type is a plain int32_t, so a case can also give a value outside MatchKind, such as 7 or 9.
struct Condition {
    const char* name;
    int32_t type;
    const char* value;
};

qvURLQualifyingHit Rule(const char* pattern, int32_t urlMatch, std::vector<Condition> conditions = {}) {
    qvURLQualifyingHit rule;
    // The match type is set before the text, so the pattern is compiled straight in its final
    // form; SetMatchType after SetURL would compile the kept text a second time.
    rule.SetMatchType(urlMatch);
    // The answers of the setters are dropped, so "/shop/(a" or the list "7-3" still yields a rule
    // to test.
    rule.SetURL(pattern);
    for (const Condition& c : conditions) {
        qvURLParameterRule condition;
        condition.SetName(c.name);
        condition.SetMatchType(c.type);
        condition.SetValue(c.value);
        rule.Parameters().push_back(condition);
    }
    return rule;
}

TEST(URLQualifyingHit, MatchesTheURLPartAndEveryCondition) {
    // The longest URL made from this has 614 characters. QualifyingTestHit cuts a text to the size
    // of szURL, so the record needs room for 615 bytes or these cases lose their end.
    const std::string longFolder(600, 'a');
    struct Case {
        const char* pattern;
        int32_t urlMatch;
        std::vector<Condition> conditions;
        std::string url;
        bool matches;
    };
    const Case cases[] = {
        // The pattern is matched against the URL up to its "?".
        {"/shop/*", 0, {}, "/shop/item.asp?id=7", true},
        {"/shop/*.asp", 0, {}, "/shop/item.asp?id=7", false},  // the inner star stands for itself
        {"/shop/*.asp", 0, {}, "/shop/*.asp?id=7", true},
        {"/SHOP/*", 0, {}, "/shop/item.asp?id=7", true},  // case is ignored
        {"^/shop/.*\\.asp$", 1, {}, "/shop/item.asp?id=7", true},
        {"/shop/item.asp", 0, {}, "/shop/item.asp?", true},  // an empty query: the part before "?"
        // A condition needs its parameter among the hit's parameters.
        {"/shop/*", 0, {{"id", 0, "*"}}, "/shop/item.asp?id=7", true},
        {"/shop/*", 0, {{"id", 0, "*"}}, "/shop/item.asp?ID=7", true},
        {"/shop/*", 0, {{"id", 0, "*"}}, "/shop/item.asp?x=7", false},
        {"/shop/*", 0, {{"id", 0, "7"}, {"x", 0, "1"}}, "/shop/item.asp?x=1&id=7", true},
        {"/shop/*", 0, {{"id", 0, "7"}, {"x", 0, "1"}}, "/shop/item.asp?x=2&id=7", false},
        // A hit without parameters: no condition can hold; without
        // conditions the pattern must match the whole URL text.
        {"/shop/*", 0, {{"id", 0, "*"}}, "/shop/item.asp", false},
        {"/shop/item.asp", 0, {}, "/shop/item.asp", true},
        {"/shop/item", 0, {}, "/shop/item.asp", false},
        // Numbers: the leading digits of the value must lie in the list.
        {"*", 0, {{"qty", 2, "1-5,10"}}, "/a?qty=3", true},
        {"*", 0, {{"qty", 2, "1-5,10"}}, "/a?qty=10", true},
        {"*", 0, {{"qty", 2, "1-5,10"}}, "/a?qty=4kg", true},
        {"*", 0, {{"qty", 2, "1-5,10"}}, "/a?qty=6", false},
        {"*", 0, {{"qty", 2, "1-5,10"}}, "/a?qty=x3", false},
        {"*", 0, {{"qty", 2, "1-5,10"}}, "/a?qty=", false},
        {"*", 0, {{"qty", 2, "7-3"}}, "/a?qty=5", false},  // an unusable list matches nothing
        // A parameter without a value is the empty text.
        {"*", 0, {{"flag", 0, ""}}, "/a?flag", true},
        {"*", 0, {{"flag", 0, "abc"}}, "/a?flag", false},
        {"*", 0, {{"flag", 0, ""}}, "/a?flag=&b=2", true},
        // A condition of an unknown match type never holds.
        {"*", 0, {{"id", 7, "7"}}, "/a?id=7", false},
        // A pattern that does not compile matches nothing.
        {"/shop/(a", 1, {}, "/shop/(a", false},
        // A URL part far longer than any fixed buffer is matched whole.
        {"*/end.asp", 0, {}, "/" + longFolder + "/end.asp?id=1", true},
        {"/aaa*", 0, {{"id", 0, "1"}}, "/" + longFolder + "/end.asp?id=1", true},
        {"*aaaa/end.asp", 0, {}, "/" + longFolder + "/end.asp?id=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.url.substr(0, 80));
        qvURLQualifyingHit rule = Rule(c.pattern, c.urlMatch, c.conditions);
        // The record's query pointer leads into its own szURL and its parameters are freed with
        // the hit, so the hit must outlive the call to Matches.
        QualifyingTestHit hit(c.url);
        EXPECT_EQ(c.matches, rule.Matches(&hit.record));
    }
    // "*" without conditions accepts whatever URL it is given, so only the null record can make
    // the answer false.
    qvURLQualifyingHit any = Rule("*", 0);
    EXPECT_FALSE(any.Matches(nullptr)) << "an absent hit never matches";
}

TEST(URLQualifyingHit, MatchesURLTestsThePatternAlone) {
    qvURLQualifyingHit rule = Rule("/shop/*", 0, {{"id", 0, "7"}});
    EXPECT_TRUE(rule.MatchesURL("/shop/item.asp"));
    EXPECT_FALSE(rule.MatchesURL("/cart/item.asp"));
    // The cast selects the const char* overload, where null has a defined answer; a string_view
    // must not be built from a null pointer.
    EXPECT_FALSE(rule.MatchesURL(static_cast<const char*>(nullptr)));
    rule.SetMatchType(1);
    EXPECT_TRUE(rule.MatchesURL("/x/shop/y")) << "as a regular expression the text matches anywhere";
}

TEST(URLParameterRule, ANameOf128CharactersIsIgnored) {
    qvURLParameterRule condition;
    ASSERT_TRUE(condition.SetName("id"));
    // kNameSize counts the terminating zero, so 127 characters is the longest name that fits.
    EXPECT_FALSE(condition.SetName(std::string(128, 'n').c_str()));
    EXPECT_STREQ("id", condition.GetName());
    EXPECT_TRUE(condition.SetName(std::string(127, 'n').c_str()));
}

TEST(URLQualifyingHit, DescribesThePatternAndItsConditions) {
    qvURLQualifyingHit rule = Rule("/cart/checkout.asp", 0, {{"item", 0, "shoe*"}, {"qty", 2, "1-5"}});
    char text[256];
    rule.Describe(text, sizeof text);
    EXPECT_STREQ("/cart/checkout.asp?item=shoe*&qty=1-5", text);
    // Parts that do not fit whole are left out.
    char small[19];
    // The pattern's 18 characters and the zero fill the 19 bytes exactly, leaving no room for the
    // "?".
    rule.Describe(small, sizeof small);
    EXPECT_STREQ("/cart/checkout.asp", small);
    char tight[30];
    // "?item=shoe*" brings the text to 29 characters, 30 with its zero, so "&qty=1-5" is dropped
    // as a whole.
    rule.Describe(tight, sizeof tight);
    EXPECT_STREQ("/cart/checkout.asp?item=shoe*", tight);
    Rule("/cart/checkout.asp", 0).Describe(text, sizeof text);
    EXPECT_STREQ("/cart/checkout.asp", text) << "no conditions, no \"?\"";
}

TEST(URLQualifyingHit, EqualityComparesFormTextAndConditionsInOrder) {
    const qvURLQualifyingHit base = Rule("/a/*", 0, {{"id", 0, "1"}, {"qty", 2, "1-5"}});
    struct Case {
        qvURLQualifyingHit other;
        bool equal;
        const char* why;
    };
    const Case cases[] = {
        {Rule("/a/*", 0, {{"id", 0, "1"}, {"qty", 2, "1-5"}}), true, "same rule"},
        {Rule("/a/*", 1, {{"id", 0, "1"}, {"qty", 2, "1-5"}}), false, "other form"},
        {Rule("/A/*", 0, {{"id", 0, "1"}, {"qty", 2, "1-5"}}), false, "texts compare with case"},
        {Rule("/a/*", 0, {{"qty", 2, "1-5"}, {"id", 0, "1"}}), false, "other order"},
        {Rule("/a/*", 0, {{"ID", 0, "1"}, {"qty", 2, "1-5"}}), false, "names compare with case"},
        {Rule("/a/*", 0, {{"id", 0, "1"}, {"qty", 2, "1-6"}}), false, "other numbers"},
        {Rule("/a/*", 0, {{"id", 0, "1"}}), false, "fewer conditions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.equal, base.Equals(c.other));
        // Equality is asked from both sides, so the shorter list of conditions is once the
        // caller's and once the argument's.
        EXPECT_EQ(c.equal, c.other.Equals(base));
    }
    // SetMatchType stores the 9 as given, so this rule is not even equal to itself; code that
    // looks for a rule by Equals cannot find one like it.
    qvURLQualifyingHit unknown = Rule("/a/*", 0, {{"id", 9, "1"}});
    EXPECT_FALSE(unknown.Equals(unknown)) << "conditions of an unknown match type are never equal";
}

}  // namespace qualifying_hit_test
}  // namespace
ZAN_NAMESPACE_END
