#include "common/qvRegex.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using qv::RegexpPtr;

RegexpPtr Compile(const char* pattern, bool ci = false) { return RegexpPtr(qv::regcomp(pattern, ci ? 1 : 0)); }

// The error text regcomp reports for pattern (empty when it compiles).
std::string CompileError(const char* pattern) {
    qv::RegexpClearError();
    RegexpPtr r = Compile(pattern);
    if (r) return "";
    return qv::RegexpLastError() ? qv::RegexpLastError() : "(no text)";
}

struct Group {
    int start;         // offset in the text, -1 when the group took no part
    const char* text;  // what it matched
};

struct Case {
    const char* pattern;
    bool ci;
    const char* text;
    bool matches;
    std::vector<Group> groups;  // group 0 first; later groups only as listed
};

TEST(Regexp, TableOfPatternsTextsAndGroups) {
    const std::vector<Case> cases = {
        // a literal run gives its last character to the repetition
        {"ab*", false, "a", true, {{0, "a"}}},
        {"ab*", false, "abbb", true, {{0, "abbb"}}},
        {"ab*", false, "xabbbc", true, {{1, "abbb"}}},
        {"ab+c", false, "ac", false, {}},
        {"ab+c", false, "xabbc", true, {{1, "abbc"}}},
        {"a?b", false, "b", true, {{0, "b"}}},
        {"a?b", false, "ab", true, {{0, "ab"}}},
        // a repeated group keeps the positions of its last pass
        {"(ab)*", false, "ababx", true, {{0, "abab"}, {2, "ab"}}},
        {"(ab)*c", false, "xababc", true, {{1, "ababc"}, {3, "ab"}}},
        {"(a+|b)+", false, "ab", true, {{0, "ab"}, {1, "b"}}},
        // alternatives are tried in order at the leftmost start
        {"a|b|c", false, "c", true, {{0, "c"}}},
        {"(a|ab)(c|bcd)(d*)", false, "abcd", true, {{0, "abcd"}, {0, "a"}, {1, "bcd"}, {4, ""}}},
        // a group that takes no part has no positions
        {"(a)(b)?c", false, "ac", true, {{0, "ac"}, {0, "a"}, {-1, nullptr}}},
        // anchors
        {"^b", false, "ab", false, {}},
        {"b$", false, "ab", true, {{1, "b"}}},
        {"a$", false, "ab", false, {}},
        {"^$", false, "", true, {{0, ""}}},
        {"^$", false, "a", false, {}},
        {"x^", false, "x", false, {}},
        {"", false, "abc", true, {{0, ""}}},
        // sets
        {"[]a]", false, "]", true, {{0, "]"}}},
        {"[]a]", false, "a", true, {{0, "a"}}},
        {"[]a]", false, "b", false, {}},
        {"[a-]", false, "-", true, {{0, "-"}}},
        {"[-a]", false, "x-", true, {{1, "-"}}},
        {"[^a-c]+", false, "abcxyz", true, {{3, "xyz"}}},
        {"[0-9]+$", false, "abc123", true, {{3, "123"}}},
        {"[a-a]", false, "a", true, {{0, "a"}}},
        // escapes and the dot
        {"a.c", false, "abc", true, {{0, "abc"}}},
        {"a\\.c", false, "abc", false, {}},
        {"a\\.c", false, "xa.c", true, {{1, "a.c"}}},
        {"a\\*", false, "aa", false, {}},
        {"a\\*", false, "a*", true, {{0, "a*"}}},
        {"\\(x\\)", false, "(x)", true, {{0, "(x)"}}},
        // the repetition gives back characters until the rest matches
        {"a*ab", false, "aaab", true, {{0, "aaab"}}},
        {".*(ab)", false, "xxabyyabzz", true, {{0, "xxabyyab"}, {6, "ab"}}},
        {"x*abc", false, "xxab", false, {}},
        // case
        {"abc", false, "ABC", false, {}},
        {"ABC", true, "xabcx", true, {{1, "abc"}}},
        {"ABC", true, "xAbCx", true, {{1, "AbC"}}},
        {"x*ABC", true, "xxAbC", true, {{0, "xxAbC"}}},
        {"X+", true, "axXxb", true, {{1, "xXx"}}},
        {"[A-C]+", true, "xBaCy", true, {{1, "BaC"}}},
        {"[^a]", true, "A", false, {}},
        {"[^a]", true, "Ab", true, {{1, "b"}}},
        // only ASCII letters fold; other bytes compare as they are
        {"caf\xe9", true, "CAF\xe9", true, {{0, "CAF\xe9"}}},
        {"caf\xe9", true, "caf\xc9", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\" on \"" + c.text + "\"");
        RegexpPtr r = Compile(c.pattern, c.ci);
        ASSERT_TRUE(r) << qv::RegexpLastError();
        ASSERT_EQ(c.matches ? 1 : 0, qv::regexec(r.get(), c.text));
        for (size_t g = 0; g < c.groups.size(); ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            const Group& want = c.groups[g];
            if (want.start < 0) {
                EXPECT_EQ(nullptr, r->MatchStarts[g]);
                EXPECT_EQ(nullptr, r->MatchEnds[g]);
                continue;
            }
            ASSERT_NE(nullptr, r->MatchStarts[g]);
            ASSERT_NE(nullptr, r->MatchEnds[g]);
            EXPECT_EQ(want.start, r->MatchStarts[g] - c.text);
            EXPECT_EQ(want.text, std::string(r->MatchStarts[g], r->MatchEnds[g]));
        }
    }
}

TEST(Regexp, EveryCompileErrorText) {
    std::string tenGroups;
    for (char c = 'a'; c < 'a' + 10; ++c) tenGroups += std::string("(") + c + ")";
    const std::string tooBig(40000, 'a');
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"a**", "nested *?+"},
        {"a*?", "nested *?+"},
        {"(a*)*", "*+ operand could be empty"},
        {"(a?)+", "*+ operand could be empty"},
        {"(^)*", "*+ operand could be empty"},
        {tenGroups, "too many ()"},
        {"a)", "unmatched ()"},
        {"(a", "unterminated ()"},
        {"((a)", "unterminated ()"},
        {"*a", "?+* follows nothing"},
        {"a|+b", "?+* follows nothing"},
        {"(?a)", "?+* follows nothing"},
        {"[abc", "unmatched []"},
        {"[", "unmatched []"},
        {"[z-a]", "invalid [] range"},
        {"ab\\", "trailing \\"},
        {tooBig, "regexp too big"},
    };
    for (const auto& [pattern, error] : cases) {
        EXPECT_EQ(error, CompileError(pattern.c_str())) << "pattern " << pattern.substr(0, 40);
    }
    EXPECT_EQ("NULL argument to regcomp", CompileError(nullptr));
    // Nine groups are allowed, and (a?) may stand alone or take a '?'.
    EXPECT_EQ("", CompileError("(a)(b)(c)(d)(e)(f)(g)(h)(i)"));
    EXPECT_EQ("", CompileError("(a?)?b"));
}

TEST(Regexp, CaseInsensitiveRangeIsTakenFromTheLowerCasedPattern) {
    // The pattern is lower-cased before it is compiled, so [Z-a] becomes the
    // empty range [z-a].
    qv::RegexpClearError();
    EXPECT_FALSE(RegexpPtr(qv::regcomp("[Z-a]", 1)));
    EXPECT_STREQ("invalid [] range", qv::RegexpLastError());
    EXPECT_TRUE(Compile("[Z-a]", false));
}

TEST(Regexp, ProgramLayout) {
    RegexpPtr r = Compile("ab*");
    ASSERT_TRUE(r);
    const unsigned char expected[] = {
        0x9C,                       // magic
        6,    0, 16,                // BRANCH -> END
        8,    0, 5,  'a', 0,        // EXACTLY "a" -> STAR
        10,   0, 8,                 // STAR -> END
        8,    0, 0,  'b', 0,        // its operand, EXACTLY "b"
        0,    0, 0,                 // END
    };
    EXPECT_EQ(0, std::memcmp(expected, r->Program, sizeof expected));
    EXPECT_EQ(3, qv::RegexpGroupCount(Compile("(a)(b(c))").get()));
    EXPECT_EQ(0, qv::RegexpGroupCount(r.get()));
}

TEST(Regexp, SearchHints) {
    RegexpPtr literal = Compile("abc");
    EXPECT_EQ('a', literal->FirstChar);
    EXPECT_EQ(0, literal->Anchored);
    EXPECT_EQ(nullptr, literal->MustText);

    RegexpPtr anchored = Compile("^abc");
    EXPECT_EQ(1, anchored->Anchored);
    EXPECT_EQ(0, anchored->FirstChar);

    // With a leading repetition the longest literal (the later of equal
    // ones) must appear in the text.
    RegexpPtr must = Compile("x*ab.cd");
    ASSERT_NE(nullptr, must->MustText);
    EXPECT_EQ("cd", std::string(must->MustText, must->MustLength));

    RegexpPtr folded = RegexpPtr(qv::regcomp("X*ABC", 1));
    ASSERT_NE(nullptr, folded->MustText);
    EXPECT_EQ("abc", std::string(folded->MustText, folded->MustLength));
    EXPECT_EQ(1, qv::regexec(folded.get(), "yyaBc"));

    RegexpPtr alternatives = Compile("ab|cd");
    EXPECT_EQ(0, alternatives->FirstChar);
    EXPECT_EQ(nullptr, alternatives->MustText);

    // A first character of a case-insensitive expression is found in either case.
    RegexpPtr first = RegexpPtr(qv::regcomp("Bc", 1));
    const char* subject = "abaBC";
    ASSERT_EQ(1, qv::regexec(first.get(), subject));
    EXPECT_EQ(subject + 3, first->MatchStarts[0]);
}

TEST(Regexp, FurtherSearchHints) {
    // ".*" in front: a match, if any, starts at the beginning.
    RegexpPtr lastSlash = Compile(".*(/)");
    EXPECT_EQ(1, lastSlash->LeadingAny);
    // A literal inside a group of one branch must appear too.
    RegexpPtr session = RegexpPtr(qv::regcomp(".*(;JSESSIONID=)", 1));
    ASSERT_NE(nullptr, session->MustText);
    EXPECT_EQ(";jsessionid=", std::string(session->MustText, session->MustLength));
    // ...but not one inside a repeated or optional group, nor an alternative.
    EXPECT_EQ("x", std::string(Compile("a*(bcd)?x").get()->MustText));
    EXPECT_EQ(nullptr, Compile("a*(bcd|e)").get()->MustText);
    EXPECT_EQ("x", std::string(Compile("a*(b|cd|efg)x").get()->MustText));

    RegexpPtr alternatives = Compile("ab|[0-2]|x*c");
    ASSERT_EQ(1, alternatives->UseStartBytes);
    for (int c = 0; c < 256; ++c) {
        bool expected = c == 'a' || c == '0' || c == '1' || c == '2' || c == 'x' || c == 'c';
        EXPECT_EQ(expected, ((alternatives->StartBytes[c >> 5] >> (c & 31)) & 1) != 0) << c;
    }
    RegexpPtr folded = RegexpPtr(qv::regcomp("a|b", 1));
    EXPECT_TRUE(folded->StartBytes['B' >> 5] & (1u << ('B' & 31)));
    // A way through that can match the empty string or any byte gives no set.
    EXPECT_EQ(0, Compile("a|b*").get()->UseStartBytes);
    EXPECT_EQ(0, Compile("a|.").get()->UseStartBytes);
    EXPECT_EQ(0, Compile("a|$").get()->UseStartBytes);
}

// Every hint only shortens the search: random patterns match exactly as they
// do with all hints switched off.
TEST(Regexp, HintsNeverChangeAResult) {
    std::mt19937 random(20240601);
    const std::string patternChars = "ab.*+?|()[]^$-\\Ab";
    const std::string textChars = "abAB-.";
    int compared = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string pattern;
        for (int n = 1 + random() % 12; n > 0; --n) pattern += patternChars[random() % patternChars.size()];
        bool ci = random() % 2;
        RegexpPtr hinted = Compile(pattern.c_str(), ci);
        RegexpPtr plain = Compile(pattern.c_str(), ci);
        if (!hinted) continue;
        plain->FirstChar = 0;
        plain->Anchored = 0;
        plain->MustText = nullptr;
        plain->MustLength = 0;
        plain->LeadingAny = 0;
        plain->UseStartBytes = 0;
        for (int t = 0; t < 4; ++t) {
            std::string text;
            for (int n = random() % 10; n > 0; --n) text += textChars[random() % textChars.size()];
            int a = qv::regexec(hinted.get(), text.c_str());
            int b = qv::regexec(plain.get(), text.c_str());
            ASSERT_EQ(b, a) << "pattern \"" << pattern << "\" ci " << ci << " text \"" << text << "\"";
            if (!a) continue;
            ++compared;
            for (int g = 0; g < qv::kRegexpGroups; ++g) {
                ASSERT_EQ(plain->MatchStarts[g], hinted->MatchStarts[g]) << pattern << " on " << text << " group " << g;
                ASSERT_EQ(plain->MatchEnds[g], hinted->MatchEnds[g]) << pattern << " on " << text << " group " << g;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

TEST(Regexp, BoundedTextEndsAtItsLength) {
    RegexpPtr dollar = Compile("b$");
    const char* text = "abc";
    ASSERT_EQ(1, qv::regexec(dollar.get(), text, 2));
    EXPECT_EQ(text + 1, dollar->MatchStarts[0]);
    EXPECT_EQ(text + 2, dollar->MatchEnds[0]);
    EXPECT_EQ(0, qv::regexec(Compile("c").get(), text, 2));
    EXPECT_EQ(0, qv::regexec(Compile("b.*c").get(), text, 2));
    // The must-contain literal is looked for within the length only.
    EXPECT_EQ(0, qv::regexec(Compile("x*bc").get(), text, 2));
}

TEST(Regexp, MatchErrors) {
    RegexpPtr r = Compile("abc");
    qv::RegexpClearError();
    EXPECT_EQ(0, qv::regexec(nullptr, "abc"));
    EXPECT_STREQ("NULL argument to regexec", qv::RegexpLastError());
    qv::RegexpClearError();
    EXPECT_EQ(0, qv::regexec(r.get(), nullptr));
    EXPECT_STREQ("NULL argument to regexec", qv::RegexpLastError());

    struct Damage {
        const char* pattern;
        size_t at;
        unsigned char value;
        const char* text;
        const char* error;
    };
    const Damage damages[] = {
        {"abc", 0, 0, "abc", "corrupted regexp"},               // magic byte
        {"abc", 4, 99, "abc", "regexp corruption"},             // opcode outside the table
        {"abc", 6, 0, "abc", "corrupted pointers"},             // EXACTLY's next cleared: no END
        {"a*", 7, 1, "aa", "internal error: bad call of regrepeat"},  // STAR over BOL
    };
    for (const Damage& d : damages) {
        RegexpPtr damaged = Compile(d.pattern);
        damaged->Program[d.at] = d.value;
        qv::RegexpClearError();
        qv::regexec(damaged.get(), d.text);
        EXPECT_STREQ(d.error, qv::RegexpLastError()) << d.pattern << " byte " << d.at;
    }
}

TEST(Regexp, VeryLongTextFailsInsteadOfExhaustingTheStack) {
    RegexpPtr r = Compile("(a|b)*c");
    // A URL-sized subject matches...
    std::string url(1300, 'a');
    url += "c";
    ASSERT_EQ(1, qv::regexec(r.get(), url.c_str()));
    EXPECT_EQ(url.size(), static_cast<size_t>(r->MatchEnds[0] - r->MatchStarts[0]));
    // ...while a huge one is refused cleanly.
    std::string huge(200000, 'a');
    huge += "c";
    qv::RegexpClearError();
    EXPECT_EQ(0, qv::regexec(r.get(), huge.c_str()));
    EXPECT_STREQ("regexp recursion too deep", qv::RegexpLastError());
    // Simple repetitions loop rather than recurse: no limit applies.
    EXPECT_EQ(1, qv::regexec(Compile("a*c").get(), huge.c_str()));
}

// A thread with a small stack gets the same clean refusal, well before its
// stack runs out (a frame of the matcher is far larger in some builds).
TEST(Regexp, DeepMatchOnAThreadWithASmallStackFailsCleanly) {
    RegexpPtr r = Compile("(a|b)*c");
    std::string huge(200000, 'a');
    huge += "c";
    struct Job {
        qv::regexp* r;
        const char* text;
        int matched;
        std::string error;
    } job{r.get(), huge.c_str(), -1, ""};
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, 512 << 10));
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        Job* job = static_cast<Job*>(arg);
        qv::RegexpClearError();
        job->matched = qv::regexec(job->r, job->text);
        const char* error = qv::RegexpLastError();
        job->error = error ? error : "";
        return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, &job));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(0, job.matched);
    EXPECT_EQ("regexp recursion too deep", job.error);
}

// Backtracking that grows exponentially with the text stops once the
// search has spent its budget (a fixed allowance plus so many steps per byte
// of text) and answers no match; the same expression answers as always on
// texts within the budget.
TEST(Regexp, ExponentialSearchesGiveUpOnTheirStepBudget) {
    const std::string a30(30, 'a'), a3000(3000, 'a'), a30000(30000, 'a');
    struct Case {
        const char* pattern;
        std::string text;
        const char* within;  // a text the expression matches within its budget
    } cases[] = {
        {"^(a+)+$", a30 + "!", "aaaa"},
        {"(a|aa)+$", a30 + "!", "aaaaaaaa"},
        {"^(a|a)*b", a30, "aaab"},
        {"(a*a)+$", a30000 + "!", "aaaaaa"},
        {"^(.*a)*x$", a3000 + "!", "aaax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexpPtr r = Compile(c.pattern);
        ASSERT_TRUE(r);
        qv::RegexpClearError();
        EXPECT_EQ(0, qv::regexec(r.get(), c.text.c_str()));
        EXPECT_EQ(r->GaveUp, 1);
        EXPECT_STREQ(qv::RegexpLastError(), "regexp match gave up: step budget spent");
        EXPECT_EQ(1, qv::regexec(r.get(), c.within));
        EXPECT_EQ(r->GaveUp, 0);
        EXPECT_STREQ(r->MatchStarts[0], c.within);
    }
}

TEST(Regexp, Substitution) {
    RegexpPtr r = Compile("(a)(b)?c");
    const char* text = "xacy";
    ASSERT_EQ(1, qv::regexec(r.get(), text));
    char out[64];
    ASSERT_TRUE(qv::regsub(r.get(), "&-\\1-\\2-\\\\-\\&-\\x", out, sizeof out));
    EXPECT_STREQ("ac-a--\\-&-\\x", out);

    char small[4] = "zzz";
    qv::RegexpClearError();
    EXPECT_FALSE(qv::regsub(r.get(), "&&&", small, sizeof small));
    EXPECT_STREQ("", small);
    EXPECT_STREQ("regsub result too long", qv::RegexpLastError());
    EXPECT_TRUE(qv::regsub(r.get(), "&-", small, sizeof small));
    EXPECT_STREQ("ac-", small);

    qv::RegexpClearError();
    EXPECT_FALSE(qv::regsub(nullptr, "&", out, sizeof out));
    EXPECT_STREQ("NULL parameter to regsub", qv::RegexpLastError());

    // A match over a buffer holding a NUL cannot be substituted.
    RegexpPtr dot = Compile("a.b");
    const char withNul[] = {'a', '\0', 'b'};
    ASSERT_EQ(1, qv::regexec(dot.get(), withNul, sizeof withNul));
    qv::RegexpClearError();
    EXPECT_FALSE(qv::regsub(dot.get(), "&", out, sizeof out));
    EXPECT_STREQ("damaged match string", qv::RegexpLastError());

    dot->Program[0] = 0;
    qv::RegexpClearError();
    EXPECT_FALSE(qv::regsub(dot.get(), "&", out, sizeof out));
    EXPECT_STREQ("damaged regexp", qv::RegexpLastError());
}

}  // namespace
