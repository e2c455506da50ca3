/*
 * Checks URL replacement rules from three sides: rewriting, the names of the match types, and
 * storage in a settings section. The rewriting tests mostly build a rule with MakeRule from a
 * RuleSetup, run ApplyRule and compare the new URL and the cut-out stretch. The storage tests use
 * a fixture that holds a settings object in memory, fill or write a section of it, and read it
 * back into a fresh rule.
 */
#include "profile/qvURLReplacementProfile.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/qvConfig.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace qv_url_replacement_profile_test {

using Rule = qvURLReplacementProfile;

// An aggregate filled by position, so the order of the fields is part of each initializer below; a
// new field belongs at the end. The defaults match those of a fresh rule, and fields left out,
// such as the gate, keep them.
struct RuleSetup {
    int32_t leadinType = Rule::kStartOfString;
    const char* leadin = "";
    int32_t trailerType = Rule::kStartOfNext;
    const char* trailer = "";
    const char* replacement = "";
    const char* gate = nullptr;  // with UseGateString
};

// Sets each type before its text, since the text setters ignore a text under type 0 for the
// lead-in and type 2 for the trailer. A null gate leaves the gate switched off.
Rule MakeRule(const RuleSetup& setup) {
    Rule rule;
    rule.SetLeadinMatchType(setup.leadinType);
    rule.SetLeadinString(setup.leadin);
    rule.SetTrailerMatchType(setup.trailerType);
    rule.SetTrailerString(setup.trailer);
    rule.SetReplacementString(setup.replacement);
    if (setup.gate) {
        rule.SetUseGateString(true);
        rule.SetGateString(setup.gate);
    }
    // ApplyRule does not look at this flag; it fills the session buffer whenever one is given, so
    // the results below do not depend on it.
    rule.SetUseToTrackSession(true);
    return rule;
}

// Cuts from ";jsessionid=" up to the next "?", which stays in the URL because the trailer type is
// startOfNext.
const RuleSetup kJavaSession{Rule::kStartOfFirstPattern, ";jsessionid=", Rule::kStartOfNext, "?", ""};

TEST(URLReplacementRule, RewritesAsItsPointsSay) {
    struct Case {
        const char* what;
        RuleSetup rule;
        const char* url;
        bool applies;
        const char* out;
        // The stretch that was replaced, including the lead-in text when the stretch starts at the
        // start of the match; empty when the rule does not apply.
        const char* session;
    };
    // Each row singles out one choice of points. In "/a.b/c.html" with the end of the last "/" and
    // a "." trailer, the last "/" is at 4, so the search starts at 5 and finds the "." at 6, not
    // the one at 2; the stretch is "c" and the result "/a.b/X.html".
    const Case cases[] = {
        {"start and end of the string", {Rule::kStartOfString, "", Rule::kEndOfString, "", "X"}, "/any/page.html",
         true, "X", "/any/page.html"},
        {"first pattern to the next trailer", kJavaSession, "/shop/cart.jsp;jsessionid=ABC123?item=5", true,
         "/shop/cart.jsp?item=5", ";jsessionid=ABC123"},
        {"the lead-in is found without regard to case", kJavaSession, "/shop/cart.jsp;JSESSIONID=ABC123?item=5",
         true, "/shop/cart.jsp?item=5", ";JSESSIONID=ABC123"},
        {"no change when the trailer is missing", kJavaSession, "/shop/cart.jsp;jsessionid=ABC123", false, "", ""},
        {"no change when the lead-in is missing", kJavaSession, "/shop/cart.jsp?item=5", false, "", ""},
        {"endOfString takes the rest",
         {Rule::kStartOfFirstPattern, ";jsessionid=", Rule::kEndOfString, "", ""},
         "/shop/cart.jsp;jsessionid=ABC123", true, "/shop/cart.jsp", ";jsessionid=ABC123"},
        {"end of the first pattern keeps the lead-in",
         {Rule::kEndOfFirstPattern, "sid=", Rule::kStartOfNext, "&", ""}, "/p?sid=42&x=1&sid=7", true,
         "/p?sid=&x=1&sid=7", "42"},
        {"endOfNext removes the trailer too",
         {Rule::kStartOfFirstPattern, ";jsessionid=", Rule::kEndOfNext, "?", "?"},
         "/shop/cart.jsp;jsessionid=ABC123?item=5", true, "/shop/cart.jsp?item=5", ";jsessionid=ABC123?"},
        {"the trailer is looked for after the lead-in",
         {Rule::kStartOfFirstPattern, ";sid=", Rule::kStartOfNext, "/", ""}, "/a/b;sid=9/c", true, "/a/b/c",
         ";sid=9"},
        {"start of the last pattern", {Rule::kStartOfLastPattern, "/", Rule::kEndOfString, "", ""}, "/a/b/c.html",
         true, "/a/b", "/c.html"},
        {"end of the last pattern", {Rule::kEndOfLastPattern, "/", Rule::kEndOfString, "", "index.html"},
         "/a/b/c.html", true, "/a/b/index.html", "c.html"},
        {"last pattern with a trailer after it",
         {Rule::kEndOfLastPattern, "/", Rule::kStartOfNext, ".", "X"}, "/a.b/c.html", true, "/a.b/X.html", "c"},
        {"alternatives in the trailer", {Rule::kStartOfFirstPattern, ";sid=", Rule::kStartOfNext, "?|#", ""},
         "/a;sid=1#top", true, "/a#top", ";sid=1"},
        {"the gate must match", {Rule::kStartOfString, "", Rule::kEndOfString, "", "X", "/shop/"}, "/blog/a", false,
         "", ""},
        {"a gate that matches lets the rule work",
         {Rule::kStartOfString, "", Rule::kEndOfString, "", "X", "/SHOP/"}, "/shop/a", true, "X", "/shop/a"},
        {"regular-expression characters stand for themselves",
         {Rule::kStartOfFirstPattern, "(a).*", Rule::kEndOfString, "", ""}, "/x(a).*y", true, "/x", "(a).*y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rule rule = MakeRule(c.rule);
        char out[1300] = "junk";
        // Starts with a text so that a row that does not apply proves that ApplyRule clears the
        // session.
        char session[128] = "junk";
        EXPECT_EQ(rule.ApplyRule(c.url, out, sizeof out, session, sizeof session), c.applies);
        // A rule that does not match returns before it touches out, which then still holds "junk",
        // so out is compared only for rows that apply.
        if (c.applies) {
            EXPECT_STREQ(out, c.out);
        }
        EXPECT_STREQ(session, c.session);
    }
}

// Tests both sides of the size limit: a result of 21 characters fails with 21 bytes and fits in
// 22, the extra byte being the terminator.
TEST(URLReplacementRule, AResultThatDoesNotFitFailsButKeepsTheSession) {
    Rule rule = MakeRule(kJavaSession);
    const char* url = "/shop/cart.jsp;jsessionid=ABC123?item=5";  // result: 21 characters
    char out[32];
    // Room for 7 characters and the terminator, so the stretch of 18 characters is cut to
    // ";jsessi".
    char session[8];
    EXPECT_FALSE(rule.ApplyRule(url, out, 21, session, sizeof session)) << "no room for the terminator";
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(session, ";jsessi") << "cut to the session buffer";
    // A null session is allowed and skips the hand-over of the stretch.
    EXPECT_TRUE(rule.ApplyRule(url, out, 22, nullptr, 0));
    EXPECT_STREQ(out, "/shop/cart.jsp?item=5");
}

// The gate "/shop/" does not occur in "/blog/a", so the rule can apply here only because the flag
// is off.
TEST(URLReplacementRule, AGateTextIsOnlyTestedWhenSwitchedOn) {
    RuleSetup setup{Rule::kStartOfString, "", Rule::kEndOfString, "", "X", "/shop/"};
    Rule rule = MakeRule(setup);
    rule.SetUseGateString(false);
    char out[64];
    EXPECT_TRUE(rule.ApplyRule("/blog/a", out, sizeof out, nullptr, 0));
    EXPECT_STREQ(out, "X");
}

// With the first "/" as lead-in the stretch starts at 0 and all of "/a/b" becomes "!"; with the
// last "/" it starts at 2 and "/a" stays. The text is not set again between the two, so
// SetLeadinMatchType has to compile it anew.
TEST(URLReplacementRule, ChangingATypeRecompilesTheTextInItsForm) {
    Rule rule = MakeRule({Rule::kStartOfFirstPattern, "/", Rule::kEndOfString, "", "!"});
    char out[64];
    ASSERT_TRUE(rule.ApplyRule("/a/b", out, sizeof out, nullptr, 0));
    EXPECT_STREQ(out, "!");
    rule.SetLeadinMatchType(Rule::kStartOfLastPattern);
    ASSERT_TRUE(rule.ApplyRule("/a/b", out, sizeof out, nullptr, 0));
    EXPECT_STREQ(out, "/a!");
    rule.SetLeadinMatchType(9);
    EXPECT_EQ(rule.GetLeadinMatchType(), Rule::kStartOfLastPattern) << "a type outside the table is ignored";

    // Type 0 keeps the text it holds, and uses none.
    rule.SetLeadinMatchType(Rule::kStartOfString);
    rule.SetLeadinString("ignored");
    EXPECT_STREQ(rule.GetLeadinString(), "/");
}

// The fields hold 256 bytes with the terminator, so 255 characters is the longest text taken. A
// longer one must leave the earlier value in place, which is why "keep" is set first.
TEST(URLReplacementRule, TextsOfTwoHundredFiftySixCharactersAreIgnored) {
    Rule rule;
    rule.SetReplacementString("keep");
    rule.SetReplacementString(std::string(256, 'r').c_str());
    EXPECT_STREQ(rule.GetReplacementString(), "keep");
    rule.SetReplacementString(std::string(255, 'r').c_str());
    EXPECT_EQ(std::string(rule.GetReplacementString()), std::string(255, 'r'));
    rule.SetTestURL(std::string(256, 't').c_str());
    EXPECT_STREQ(rule.GetTestURL(), "");
}

TEST(URLReplacementRule, CopiesMatchOnTheirOwn) {
    Rule original = MakeRule(kJavaSession);
    Rule copy = original;
    Rule assigned;
    assigned = original;
    // Changed after both copies were made: a copy that shared its pattern with the original would
    // now look for ";other=" and fail to match.
    original.SetLeadinString(";other=");
    char out[64];
    for (Rule* rule : {&copy, &assigned}) {
        ASSERT_TRUE(rule->ApplyRule("/a;jsessionid=1?b", out, sizeof out, nullptr, 0));
        EXPECT_STREQ(out, "/a?b");
    }
}

// Covers the double entry for type 0, which is stored and shown under different names, and the
// results for values outside the table: null for a type, -1 for a name.
TEST(URLReplacementRuleTypes, NamesAsStored) {
    EXPECT_STREQ(Rule::StoredLeadinName(0), "") << "type 0 is written as the empty text";
    EXPECT_STREQ(Rule::LeadinName(0), "startOfString");
    EXPECT_STREQ(Rule::StoredLeadinName(4), "endOfLastPattern");
    EXPECT_STREQ(Rule::StoredTrailerName(0), "");
    EXPECT_STREQ(Rule::TrailerName(0), "startOfNext");
    EXPECT_STREQ(Rule::StoredTrailerName(2), "endOfString");
    EXPECT_EQ(Rule::StoredLeadinName(5), nullptr);
    EXPECT_EQ(Rule::LeadinTypeOf("ENDOFFIRSTPATTERN"), 2);
    EXPECT_EQ(Rule::LeadinTypeOf(""), 0);
    EXPECT_EQ(Rule::LeadinTypeOf("middle"), -1);
    EXPECT_EQ(Rule::TrailerTypeOf("endofnext"), 1);
}

// The tests here share the section with index 3, so ReadINI and WriteINI must be called with 3 to
// meet what Set stores. Google Test builds a new fixture for each test, so no settings carry over.
class URLReplacementRuleSection : public ::testing::Test {
protected:
    void Set(const char* key, const char* value) { config.SetString(key, value, "URLReplacementProfile3"); }
    qvConfig config;
};

// Uses values that differ from the defaults of a fresh rule, so a key that is not read shows up as
// a failed comparison. "yes" and the upper-case type name also check the loose reading of flags
// and names.
TEST_F(URLReplacementRuleSection, ReadsEveryKey) {
    Set("ProfileID", "5ibZNAcs8V4");
    Set("ProfileName", "Java session ids");
    Set("ProfileVersion", "1");
    Set("UseGateString", "yes");
    Set("GateString", "/shop/");
    Set("LeadinMatchType", "STARTOFFIRSTPATTERN");
    Set("LeadinString", ";jsessionid=");
    Set("TrailerMatchType", "endOfNext");
    Set("TrailerString", "?");
    Set("ReplacementString", "?");
    Set("UseToTrackSession", "Y");
    Set("TestURL", "/shop/a;jsessionid=1?b");
    Rule rule;
    ASSERT_TRUE(rule.ReadINI(&config, 3));
    EXPECT_STREQ(rule.Header().IDText(), "5ibZNAcs8V4");
    EXPECT_STREQ(rule.Header().GetName(), "Java session ids");
    EXPECT_TRUE(rule.GetUseGateString());
    EXPECT_STREQ(rule.GetGateString(), "/shop/");
    EXPECT_EQ(rule.GetLeadinMatchType(), Rule::kStartOfFirstPattern);
    EXPECT_STREQ(rule.GetLeadinString(), ";jsessionid=");
    EXPECT_EQ(rule.GetTrailerMatchType(), Rule::kEndOfNext);
    EXPECT_STREQ(rule.GetTrailerString(), "?");
    EXPECT_STREQ(rule.GetReplacementString(), "?");
    EXPECT_TRUE(rule.GetUseToTrackSession());
    EXPECT_STREQ(rule.GetTestURL(), "/shop/a;jsessionid=1?b");
}

// An unknown name gives -1 and the setter is not called, so the fresh rule stays at type 0. The
// two texts then fare differently: lead-in type 0 ignores its text, while trailer type 0 compiles
// it.
TEST_F(URLReplacementRuleSection, UnknownTypeNamesReadAsTypeZero) {
    Set("ProfileName", "Odd");
    Set("ProfileVersion", "1");
    Set("LeadinMatchType", "middleOfString");
    Set("LeadinString", "x");
    Set("TrailerMatchType", "somewhere");
    Set("TrailerString", "y");
    Rule rule;
    ASSERT_TRUE(rule.ReadINI(&config, 3));
    EXPECT_EQ(rule.GetLeadinMatchType(), Rule::kStartOfString);
    EXPECT_STREQ(rule.GetLeadinString(), "") << "type 0 takes no lead-in text";
    EXPECT_EQ(rule.GetTrailerMatchType(), Rule::kStartOfNext);
    EXPECT_STREQ(rule.GetTrailerString(), "y");
    EXPECT_FALSE(rule.GetUseGateString());
    EXPECT_FALSE(rule.GetUseToTrackSession());
}

// Adds to one section step by step: no version, version 0, then version 1, the first state that is
// accepted. Section 4 was never filled and fails.
TEST_F(URLReplacementRuleSection, ARuleWithoutNameOrVersionIsNotRead) {
    Set("ProfileName", "No version");
    Rule rule;
    EXPECT_FALSE(rule.ReadINI(&config, 3));
    Set("ProfileVersion", "0");
    EXPECT_FALSE(rule.ReadINI(&config, 3));
    Set("ProfileVersion", "1");
    EXPECT_TRUE(rule.ReadINI(&config, 3));
    EXPECT_FALSE(rule.ReadINI(&config, 4)) << "no section";
}

// Sends a rule through WriteINI and ReadINI and then applies the rule read back, which shows that
// its patterns were compiled and not just its texts stored.
TEST_F(URLReplacementRuleSection, WritesAndReadsBack) {
    Rule rule = MakeRule({Rule::kEndOfLastPattern, "/", Rule::kEndOfString, "", "index.html", "/docs/"});
    rule.Header().SetName("Last step");
    rule.SetTestURL("/docs/a/b.html");
    ASSERT_TRUE(rule.WriteINI(&config, 3));
    EXPECT_TRUE(rule.Header().IsIDValid()) << "a rule is never written without an id";
    EXPECT_EQ(config.GetString("ProfileVersion", std::string(), "URLReplacementProfile3"), "1");
    EXPECT_EQ(config.GetString("LeadinMatchType", std::string(), "URLReplacementProfile3"), "endOfLastPattern");
    EXPECT_EQ(config.GetString("UseGateString", std::string(), "URLReplacementProfile3"), "Y");

    Rule back;
    ASSERT_TRUE(back.ReadINI(&config, 3));
    EXPECT_TRUE(back.Header().IsSameID(rule.Header()));
    EXPECT_STREQ(back.Header().GetName(), "Last step");
    EXPECT_STREQ(back.GetGateString(), "/docs/");
    EXPECT_EQ(back.GetLeadinMatchType(), Rule::kEndOfLastPattern);
    EXPECT_EQ(back.GetTrailerMatchType(), Rule::kEndOfString);
    EXPECT_STREQ(back.GetTestURL(), "/docs/a/b.html");
    char out[64];
    // The last "/" is at 7, so the first 8 characters, "/docs/a/", stay and "b.html" gives way to
    // "index.html".
    ASSERT_TRUE(back.ApplyRule("/docs/a/b.html", out, sizeof out, nullptr, 0));
    EXPECT_STREQ(out, "/docs/a/index.html");

    // Type 0 is written as the empty text.
    Rule plain;
    plain.Header().SetName("Plain");
    ASSERT_TRUE(plain.WriteINI(&config, 5));
    // The "?" fallback tells a key stored with an empty value from one that was not written at
    // all.
    EXPECT_EQ(config.GetString("LeadinMatchType", std::string("?"), "URLReplacementProfile5"), "");
    EXPECT_EQ(config.GetString("TrailerMatchType", std::string("?"), "URLReplacementProfile5"), "");
}

}  // namespace qv_url_replacement_profile_test
}  // namespace
ZAN_NAMESPACE_END
