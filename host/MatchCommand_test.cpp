// quorvane match as a user runs it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"

namespace {

// With no group lines for a wildcard, the whole output can be compared as one line. The pattern
// has no trailing *, so the text must end in .gif: a.GIF does, as case is ignored, but a.gif2 does
// not.
TEST(MatchCommand, WildcardIgnoresCaseAndAnchors) {
    auto hit = qvtest::RunQuorvane({"match", "--wildcard", "*.gif", "a.GIF"});
    EXPECT_EQ(0, hit.status) << hit.err;
    EXPECT_EQ("match: \"a.GIF\"\n", hit.out);

    // One miss is enough for status 1, yet both texts are still reported.
    auto miss = qvtest::RunQuorvane({"match", "--wildcard", "*.gif", "b.gif", "a.gif2"});
    EXPECT_EQ(1, miss.status);
    EXPECT_NE(std::string::npos, miss.out.find("match: \"b.gif\""));
    EXPECT_NE(std::string::npos, miss.out.find("no match: \"a.gif2\""));
}

// Offsets count from the start of the text and the end is exclusive, so the six characters of
// /a/xxB give 0-6.
TEST(MatchCommand, RegexPrintsEveryGroup) {
    auto r = qvtest::RunQuorvane({"match", "--regex", "^/a.*b$", "/a/xxB"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("match: \"/a/xxB\"\n  group 0: \"/a/xxB\" at 0-6\n", r.out);

    // The lone -- lets a text that itself begins with dashes through as a text. The match starts
    // after those dashes, at 2, and the optional (x)? that matched nothing is still listed, so
    // later groups keep their numbers.
    auto groups = qvtest::RunQuorvane({"match", "--regex", "/(a)(x)?(b+)", "--", "--/aBB"});
    EXPECT_EQ(0, groups.status) << groups.err;
    EXPECT_EQ("match: \"--/aBB\"\n"
              "  group 0: \"/aBB\" at 2-6\n"
              "  group 1: \"a\" at 3-4\n"
              "  group 2: no part\n"
              "  group 3: \"BB\" at 4-6\n",
              groups.out);

    // With --case the final B no longer satisfies b$.
    EXPECT_EQ(1, qvtest::RunQuorvane({"match", "--regex", "^/a.*b$", "--case", "/a/xxB"}).status);
}

// The slashes stand at 0, 2 and 4; group 1 must be the one at 4.
TEST(MatchCommand, LastOccurrenceIsGroupOne) {
    auto r = qvtest::RunQuorvane({"match", "--last", "/", "/a/b/c.html"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("group 1: \"/\" at 4-5"));
}

// The pattern of exponential backtracking finishes: no match, and why.
TEST(MatchCommand, SearchThatGivesUpSaysSo) {
    // Nested repeats can split 30 letters in 2^29 ways, and the final ! makes each of them fail.
    // The second text shows that giving up on one text does not spoil the next.
    const std::string text = std::string(30, 'a') + "!";
    auto r = qvtest::RunQuorvane({"match", "--regex", "^(a+)+$", text, "aaaa"});
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ("no match: \"" + text + "\" (gave up: too many steps for a text of this length)\n"
              "match: \"aaaa\"\n  group 0: \"aaaa\" at 0-4\n  group 1: \"aaaa\" at 0-4\n",
              r.out);
}

// The pattern is compiled before any text is tried, so a bad one leaves stdout empty.
TEST(MatchCommand, BadPatternAndUsage) {
    auto bad = qvtest::RunQuorvane({"match", "--regex", "(a", "a"});
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ("", bad.out);
    EXPECT_NE(std::string::npos, bad.err.find("does not compile: unterminated ()")) << bad.err;

    // One character over the wildcard limit of 254; the length is what gets reported, ahead of any
    // compile error.
    auto tooLong = qvtest::RunQuorvane({"match", "--wildcard", std::string(255, 'a'), "a"});
    EXPECT_EQ(2, tooLong.status);
    EXPECT_NE(std::string::npos, tooLong.err.find("longer than 254")) << tooLong.err;

    // Three usage errors: no text, no pattern form, and two forms at once.
    EXPECT_EQ(2, qvtest::RunQuorvane({"match", "--regex", "a"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"match", "a", "b"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"match", "--regex", "a", "--wildcard", "b", "c"}).status);
}

}  // namespace
