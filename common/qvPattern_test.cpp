/*
 * Exercises wildcard and URL-replacement patterns from the outside: each test compiles a text,
 * matches subjects and checks the answer together with the start and end of the match. Positions
 * are pointers into the caller's subject, so the tests keep that string in a variable whenever
 * they compare them. Option and syntax decide how a text is turned into an expression, and a
 * pattern object carries its text, its settings and the result of its latest match from call to
 * call. The later tests hold the plain-text matching of wildcards against the expression's own
 * answers and check what happens when a search spends its step budget.
 */
#include "common/qvPattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qv::qvURLReplacementPattern;
using qv::qvWildcardPattern;

struct WildcardCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(WildcardPattern, OnlyLeadingAndTrailingStarsAreWildcards) {
    const WildcardCase cases[] = {
        {"*.gif", "a.GIF", true},
        {"*.gif", "b.gif", true},
        {"*.gif", "a.gif2", false},
        {"*.gif", "agif", false},
        {"/images/*", "/images/a.png", true},
        {"/images/*", "/x/images/a.png", false},
        {"*shop*", "/myshopping", true},
        {"*shop*", "SHOP", true},
        {"*shop*", "shoe", false},
        {"a*b", "a*b", true},
        {"a*b", "A*B", true},
        {"a*b", "axb", false},
        {"a*b", "ab", false},
        {"a*b", "xa*bx", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"**", "x", true},
        {"", "", true},
        {"", "x", false},
        // every other operator character stands for itself
        {"a.b", "axb", false},
        {"*a(b|c)?+", "xA(B|C)?+", true},
        {"[x]-^$\\", "[X]-^$\\", true},
        {"[x]", "x", false},
    };
    // Each case gets a new object, so no text or match result carries over. ASSERT_TRUE ends the
    // test on a failed compile, since the checks after it would mean nothing.
    for (const WildcardCase& c : cases) {
        qvWildcardPattern p;
        ASSERT_TRUE(p.Compile(c.pattern)) << c.pattern;
        EXPECT_STREQ(c.pattern, p.GetText());
        EXPECT_EQ(c.matches, p.Match(c.text)) << "\"" << c.pattern << "\" on \"" << c.text << "\"";
    }
}

TEST(WildcardPattern, OptionOffIsACaseInsensitiveRegularExpression) {
    qvWildcardPattern p;
    EXPECT_EQ(1, p.GetOption());
    EXPECT_EQ(256, p.GetSyntax());
    ASSERT_TRUE(p.Compile("^/a.*b$"));
    // In the wildcard form the caret, the dollar sign and the inner star are plain characters, so
    // only a text spelled like the pattern matches, apart from case.
    EXPECT_FALSE(p.Match("/a/xxB"));
    EXPECT_TRUE(p.Match("^/A.*B$"));

    p.SetOption(0);
    EXPECT_EQ(-1, p.GetSyntax());
    // SetOption compiles the kept text again in the new form. No Compile call follows, yet the
    // match below already uses the expression.
    EXPECT_STREQ("^/a.*b$", p.GetText());
    const char* text = "/a/xxB";
    ASSERT_TRUE(p.Match(text));
    EXPECT_EQ(text, p.MatchStart(0));
    // The subject has six characters and the expression is anchored at both ends, so the match
    // runs from offset 0 to offset 6.
    EXPECT_EQ(text + 6, p.MatchEnd(0));
    // The expression has no group 1, and 10 and -1 lie outside the group numbers 0 to 9. All of
    // them must give null and not read past the position arrays.
    EXPECT_EQ(nullptr, p.MatchStart(1));
    EXPECT_EQ(nullptr, p.MatchStart(10));
    EXPECT_EQ(nullptr, p.MatchEnd(-1));

    ASSERT_TRUE(p.Compile("(x+)y"));
    const char* subject = "aXXyb";
    ASSERT_TRUE(p.Match(subject));
    // In "aXXyb" the group takes the two X characters at offsets 1 and 2. Its end is one past the
    // last of them, at offset 3, and leaves out the y.
    EXPECT_EQ(subject + 1, p.MatchStart(1));
    EXPECT_EQ(subject + 3, p.MatchEnd(1));
}

TEST(WildcardPattern, TextThatFailsAsExpressionIsKeptForTheOtherForm) {
    qvWildcardPattern p;
    ASSERT_TRUE(p.Compile("a("));
    p.SetOption(0);  // "a(" is no regular expression
    EXPECT_FALSE(p.IsCompiled());
    EXPECT_FALSE(p.Match("a("));
    EXPECT_STREQ("a(", p.GetText());
    p.SetOption(1);
    EXPECT_TRUE(p.IsCompiled());
    EXPECT_TRUE(p.Match("A("));

    // A new text that does not compile leaves nothing: no text, no match.
    p.SetOption(0);
    EXPECT_FALSE(p.Compile("(b"));
    EXPECT_STREQ("", p.GetText());
    // A compiled empty wildcard matches the empty text, so this check tells a failed compile apart
    // from a valid empty pattern.
    EXPECT_FALSE(p.Match(""));
}

TEST(Pattern, TextLimits) {
    qvWildcardPattern p;
    // 254 characters is the longest text Compile accepts, and 255 is the first length refused. A
    // refusal also drops the text compiled just before it, as the empty GetText shows.
    const std::string ok(254, 'a');
    const std::string tooLong(255, 'a');
    ASSERT_TRUE(p.Compile(ok.c_str()));
    EXPECT_TRUE(p.Match(ok.c_str()));
    EXPECT_FALSE(p.Compile(tooLong.c_str()));
    EXPECT_FALSE(p.IsCompiled());
    EXPECT_STREQ("", p.GetText());
    EXPECT_FALSE(p.Match(tooLong.c_str()));
    p.SetOption(0);
    EXPECT_FALSE(p.Compile(tooLong.c_str()));
    EXPECT_FALSE(p.Compile(nullptr));
    EXPECT_FALSE(p.Match(nullptr));

    qvURLReplacementPattern u;
    EXPECT_FALSE(u.Compile(tooLong.c_str()));
    // CompileContains has a limit one higher than Compile: the same 255 characters pass here, and
    // 256 fail.
    EXPECT_TRUE(u.CompileContains(tooLong.c_str(), 1));
    EXPECT_FALSE(u.CompileContains((tooLong + "a").c_str(), 1));
    EXPECT_FALSE(u.IsCompiled());
}

TEST(Pattern, SyntaxMaskDecidesWhichOperatorsAreEscaped) {
    qvURLReplacementPattern p;
    EXPECT_EQ(257, p.GetSyntax());
    // Only the bar is an operator, case is ignored.
    ASSERT_TRUE(p.Compile("jsessionid|sid="));
    EXPECT_TRUE(p.Match("/a;SID=1"));
    ASSERT_TRUE(p.Compile("a.b"));
    EXPECT_FALSE(p.Match("axb"));

    // Syntax 0: every operator is escaped and case matters.
    p.SetSyntax(0);
    ASSERT_TRUE(p.Compile("a.b"));
    EXPECT_TRUE(p.Match("xa.bx"));
    EXPECT_FALSE(p.Match("axb"));
    EXPECT_FALSE(p.Match("A.B"));
    // The C++ literal ends in a single backslash. Left unescaped, it would make the expression
    // compiler stop with a trailing backslash error, so this compile also proves that the
    // backslash is escaped.
    ASSERT_TRUE(p.Compile("^(a|b)*[c]$\\"));
    EXPECT_TRUE(p.Match("x^(a|b)*[c]$\\"));

    // Syntax 16: a leading caret anchors, a caret elsewhere is a character.
    p.SetSyntax(16);
    ASSERT_TRUE(p.Compile("^ab"));
    EXPECT_TRUE(p.Match("abc"));
    EXPECT_FALSE(p.Match("xabc"));
    ASSERT_TRUE(p.Compile("a^b"));
    EXPECT_TRUE(p.Match("xa^b"));

    // Sets and ranges with bit 64, repetition with bit 2.
    p.SetSyntax(64 | 2);
    ASSERT_TRUE(p.Compile("[0-9]+x"));
    EXPECT_TRUE(p.Match("a12x"));
    // The plus needs at least one digit before the x. "a12x" has two, "ax" has none.
    EXPECT_FALSE(p.Match("ax"));
}

TEST(URLReplacementPattern, LastOccurrenceIsGroupOne) {
    qvURLReplacementPattern p;
    ASSERT_TRUE(p.CompileContains("ab", 1));
    EXPECT_EQ(1, p.GetOption());
    EXPECT_STREQ("ab", p.GetText());
    const char* subject = "xxabyyabzz";
    ASSERT_TRUE(p.Match(subject));
    // "ab" stands at offsets 2 and 6 of the subject. Group 1 must be the later one, from 6 up to
    // 8.
    EXPECT_EQ(subject + 6, p.MatchStart(1));
    EXPECT_EQ(subject + 8, p.MatchEnd(1));

    ASSERT_TRUE(p.CompileContains("/", 1));
    const char* url = "/a/b/c.html";
    ASSERT_TRUE(p.Match(url));
    // The last slash is at offset 4, so the end of group 1 points at offset 5. The pointer leads
    // into the subject itself, which is why it reads as the rest of the string.
    EXPECT_STREQ("c.html", p.MatchEnd(1));

    // Without the last-occurrence form the first match counts; Compile
    // clears the form.
    ASSERT_TRUE(p.CompileContains("AB", 0));
    ASSERT_TRUE(p.Match(subject));
    EXPECT_EQ(subject + 2, p.MatchStart(0));
    // The option is switched on first so that the 0 read after Compile can only come from Compile
    // clearing it.
    p.SetOption(1);
    ASSERT_TRUE(p.Compile("ab"));
    EXPECT_EQ(0, p.GetOption());
}

TEST(Pattern, CopiesAreIndependentAndExact) {
    qvWildcardPattern regex;
    regex.SetOption(0);
    ASSERT_TRUE(regex.Compile("^/a(.*)b$"));
    qvWildcardPattern copy(regex);
    EXPECT_TRUE(copy.Equals(regex));
    const char* one = "/a1b";
    const char* two = "/a22b";
    // Both objects match before either position is read. If a copy shared its match state with the
    // source, the second match would overwrite the first and the pointers would lead into the
    // wrong subject.
    ASSERT_TRUE(regex.Match(one));
    ASSERT_TRUE(copy.Match(two));
    EXPECT_EQ(one + 2, regex.MatchStart(1));
    EXPECT_EQ(two + 2, copy.MatchStart(1));

    // Patterns held by value survive the vector growing.
    std::vector<qvWildcardPattern> list;
    for (const char* text : {"*.gif", "*.png", "/images/*", "*shop*"}) {
        qvWildcardPattern p;
        ASSERT_TRUE(p.Compile(text));
        list.push_back(p);
    }
    list.push_back(regex);
    EXPECT_TRUE(list[0].Match("A.GIF"));
    EXPECT_TRUE(list[2].Match("/images/x"));
    EXPECT_TRUE(list[4].Match("/A/B"));
    EXPECT_FALSE(list[4].Match("/a/c"));

    qvURLReplacementPattern last;
    ASSERT_TRUE(last.CompileContains("/", 1));
    qvURLReplacementPattern lastCopy;
    lastCopy = last;
    ASSERT_TRUE(lastCopy.Match("/a/b"));
    EXPECT_STREQ("/b", lastCopy.MatchStart(1));
    qvURLReplacementPattern moved(std::move(lastCopy));
    ASSERT_TRUE(moved.Match("/x/y"));
    EXPECT_STREQ("/y", moved.MatchStart(1));
}

TEST(WildcardPattern, CopyFromAndEquals) {
    qvWildcardPattern source;
    source.SetOption(0);
    ASSERT_TRUE(source.Compile("^a.*b$"));
    qvWildcardPattern target;
    target.CopyFrom(source);
    EXPECT_EQ(0, target.GetOption());
    EXPECT_EQ(-1, target.GetSyntax());
    EXPECT_TRUE(target.Equals(source));
    EXPECT_TRUE(target.Match("AxB"));

    qvWildcardPattern wildcard;
    ASSERT_TRUE(wildcard.Compile("^a.*b$"));
    EXPECT_FALSE(wildcard.Equals(source));  // same text, other form
    qvWildcardPattern upper;
    upper.SetOption(0);
    ASSERT_TRUE(upper.Compile("^A.*B$"));
    EXPECT_FALSE(upper.Equals(source));  // texts compare case-sensitively

    // Copy (through the base) compiles the other's text in this object's
    // form: a URL-replacement text becomes an anchored wildcard.
    qvURLReplacementPattern plain;
    ASSERT_TRUE(plain.Compile("a.b"));
    EXPECT_TRUE(plain.Match("xa.bx"));
    qvWildcardPattern asWildcard;
    // The syntax comes along with the text, hence 257, but the target keeps its wildcard form. The
    // same "a.b" that was found inside "xa.bx" must now cover the whole subject.
    static_cast<qv::qvPattern&>(asWildcard).Copy(plain);
    EXPECT_STREQ("a.b", asWildcard.GetText());
    EXPECT_EQ(257, asWildcard.GetSyntax());
    EXPECT_FALSE(asWildcard.Match("xa.bx"));
    EXPECT_TRUE(asWildcard.Match("A.B"));
}

TEST(Pattern, BoundedMatchSeesOnlyTheGivenPart) {
    qvWildcardPattern p;
    ASSERT_TRUE(p.Compile("*.gif"));
    const char* url = "/a.gif?x=1";
    EXPECT_FALSE(p.Match(url));
    // The first six characters are "/a.gif". The end of the match is tied to the given length and
    // not to the terminating NUL, so the query part does not count.
    EXPECT_TRUE(p.Match(url, 6));
}

// A wildcard text is matched as plain text, not through its expression:
// every pattern against every subject, ignoring case and with case, must
// give the expression's answer and its match positions.
TEST(WildcardPattern, PlainTextMatchAgreesWithTheExpression) {
    const std::string longCore(252, 'q');
    // 252 characters and two stars make 254, the longest text allowed. The subject of 251 q
    // characters further down is one short of the core and must fail.
    const std::string longest = "*" + longCore + "*";
    const std::string tooManyEscapes(254, '.');  // too long once escaped: no expression
    // Literals such as "\xC4" "b" are split because a hex escape takes in every hex digit that
    // follows, and b is one.
    const std::vector<std::string> patterns = {
        "", "*", "**", "***", "*?", "?*", "?", "*a", "a*", "*a*", "a*b", "*a*b*", "A*B", "ab", "*ab", "ab*",
        "*ab*", "/cart/add.asp", "/checkout/*", "*.ASP", "*/index.htm", "/Search", "[x]-^$\\", "*a(b|c)?+*",
        "^/x$", "*.*", "a.b", "*%20*", "*\xC4" "b*", "\xC4" "B", "* *", " ", "*/", "/*", longest, tooManyEscapes,
    };
    const std::vector<std::string> subjects = {
        "", "a", "A", "b", "ab", "AB", "aab", "abab", "xabab", "a*b", "A*B", "axb", "?", "*", "**", "***",
        "/cart/add.asp", "/CART/ADD.ASP", "/cart/add.aspx", "x/cart/add.asp", "/cart/add.as", "/checkout/",
        "/checkout", "/Checkout/pay", "/search", "/a/index.htm", "/index.htm", "index.htm", "[X]-^$\\",
        "xA(B|C)?+y", "^/x$", "/x", "a.b", "a%20b", "\xC4" "b", "\xE4" "B", "\xC4" "B", "a b", " ", "/", "//",
        longCore, "x" + longCore + "y", std::string(251, 'q'),
    };
    for (bool ignoreCase : {true, false}) {
        for (const std::string& text : patterns) {
            qvWildcardPattern p;
            if (!ignoreCase) p.SetSyntax(0);
            const bool compiled = p.Compile(text.c_str());
            EXPECT_EQ(text != tooManyEscapes, compiled) << text;
            for (const std::string& subject : subjects) {
                SCOPED_TRACE("\"" + text + "\" on \"" + subject + "\"" + (ignoreCase ? "" : " with case"));
                // The expression runs first and its positions are saved at once, because the Match
                // call below records its own result in the same object. For the text that did not
                // compile, both calls must answer false.
                const bool expected = p.MatchExpression(subject.data(), subject.size());
                const char* start = expected ? p.MatchStart(0) : nullptr;
                const char* end = expected ? p.MatchEnd(0) : nullptr;
                ASSERT_EQ(expected, p.Match(subject.data(), subject.size()));
                EXPECT_FALSE(p.GaveUp());
                if (!expected) continue;
                EXPECT_EQ(start, p.MatchStart(0));
                EXPECT_EQ(end, p.MatchEnd(0));
                EXPECT_EQ(nullptr, p.MatchStart(1));
            }
        }
    }

    // Copies and moves keep the plain form; a regular expression never
    // takes it, even when it holds no operator.
    qvWildcardPattern prefix;
    ASSERT_TRUE(prefix.Compile("/Checkout/*"));
    qvWildcardPattern copy(prefix);
    qvWildcardPattern moved(std::move(copy));
    EXPECT_TRUE(moved.Match("/checkout/pay"));
    EXPECT_FALSE(moved.Match("/x/checkout/pay"));
    moved.SetOption(0);
    EXPECT_TRUE(moved.Match("/x/checkout"));  // unanchored; '*' repeats the slash
    EXPECT_FALSE(moved.Match("/checkou"));
    qvWildcardPattern regex;
    regex.SetOption(0);
    ASSERT_TRUE(regex.Compile("add"));
    // Read as a wildcard, "add" would have to equal the whole subject. As an expression it is
    // found in the middle, so taking the plain form here would turn this match into a miss.
    EXPECT_TRUE(regex.Match("/cart/ADD.asp"));
}

}  // namespace

namespace {

// A rule whose search gives up on its step budget counts as not matching,
// and the debug trace says so once for the pattern, not once per text.
TEST(Pattern, SearchThatGivesUpIsNoMatchTracedOnce) {
    const std::string trace = ::testing::TempDir() + "pattern-trace.txt";
    // The file is compared as a whole at the end, so nothing from an earlier run may be left in
    // it.
    std::remove(trace.c_str());
    ::setenv("QUORVANE_TRACE", trace.c_str(), 1);
    qvWildcardPattern rule;
    rule.SetOption(0);
    // The nested repetition can split a run of 30 a's in 2^29 ways. The final "!" keeps the dollar
    // sign from matching, so the search would go through them all if the budget did not stop it.
    ASSERT_TRUE(rule.Compile("^(a+)+$"));
    const std::string hostile = std::string(30, 'a') + "!";
    EXPECT_FALSE(rule.Match(hostile.c_str()));
    EXPECT_TRUE(rule.GaveUp());
    EXPECT_FALSE(rule.Match(hostile.c_str(), hostile.size()));
    EXPECT_TRUE(rule.Match("aaa"));
    // The flag describes the latest search only. It is cleared by a match and stays clear after an
    // ordinary miss such as "aab", so a caller can tell a miss from a search cut short.
    EXPECT_FALSE(rule.GaveUp());
    EXPECT_FALSE(rule.Match("aab"));
    EXPECT_FALSE(rule.GaveUp());
    ::unsetenv("QUORVANE_TRACE");
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // Two searches gave up, yet the file must hold exactly one line. The 31 bytes are the 30 a's
    // and the "!".
    EXPECT_EQ(text.str(),
              "pattern \"^(a+)+$\" gave up on a text of 31 bytes (too many steps): counted as not matching\n");
    std::remove(trace.c_str());
}

}  // namespace
