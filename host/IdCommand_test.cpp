// quorvane id as a user runs it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/RunProgram.h"

namespace {

// The low word 0x12340123 splits into 0x1234 = 4660, the random part, and 0x0123 = 291
// milliseconds; the high word 0x3862D080 is 946000000 seconds. No "text" line is expected, because
// the id converts back to the same text.
TEST(IdCommand, ShowSplitsAnIdIntoItsParts) {
    auto r = qvtest::RunQuorvane({"id", "show", "5ibZNAcs8V4"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("5ibZNAcs8V4\n"
              "  value         4063039062321398051 (0x3862D080 12340123)\n"
              "  seconds       946000000 (1999-12-24 01:46:40 UTC)\n"
              "  random        4660\n"
              "  milliseconds  291\n"
              "  valid         yes\n",
              r.out);
}

TEST(IdCommand, ShowRefusesWhatIsNotAValidId) {
    auto dash = qvtest::RunQuorvane({"id", "show", "5ibZ-NAcs8V4"});
    EXPECT_EQ(1, dash.status);
    // The dash is refused before the text is converted, so nothing reaches standard output.
    EXPECT_EQ("", dash.out);
    EXPECT_NE(std::string::npos, dash.err.find("'5ibZ-NAcs8V4' is not an id text")) << dash.err;

    // A single digit leaves the high 32 bits zero, which makes z invalid. The second text is the
    // largest 64-bit value, valid but with 65535 in its milliseconds. It must still be shown after
    // the failure of the first.
    auto small = qvtest::RunQuorvane({"id", "show", "z", "cMdA61NdQZf"});
    EXPECT_EQ(1, small.status) << "one of the ids is not valid";
    EXPECT_NE(std::string::npos, small.out.find("valid         no: the high 32 bits must exceed 0xFFFF")) << small.out;
    EXPECT_NE(std::string::npos, small.out.find("cMdA61NdQZf\n  value         18446744073709551615")) << small.out;
    EXPECT_NE(std::string::npos, small.out.find("milliseconds  65535 (more than 999")) << small.out;
}

TEST(IdCommand, NewMakesDistinctValidIds) {
    auto r = qvtest::RunQuorvane({"id", "new", "50"});
    ASSERT_EQ(0, r.status) << r.err;
    std::istringstream lines(r.out);
    std::set<std::string> ids;
    for (std::string line; std::getline(lines, line);) ids.insert(line);
    // The set drops repeated lines, so 50 entries prove both the count and that no two ids are
    // equal.
    EXPECT_EQ(50u, ids.size());
    auto shown = qvtest::RunQuorvane({"id", "show", *ids.begin()});
    EXPECT_EQ(0, shown.status) << shown.out << shown.err;

    auto one = qvtest::RunQuorvane({"id", "new"});
    EXPECT_EQ(0, one.status);
    // Eleven digits and the newline. An eleventh digit is needed from 62^10 on, which a seconds
    // count in the high 32 bits reaches in 1976.
    EXPECT_EQ(12u, one.out.size()) << "an id made after 1976 has 11 digits: " << one.out;
}

TEST(IdCommand, Usage) {
    EXPECT_EQ(2, qvtest::RunQuorvane({"id"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"id", "show"}).status);
    // 0 and 1001 lie just outside the accepted 1 to 1000. In 3x the number parser stops at the x,
    // and the leftover text makes it a usage error.
    EXPECT_EQ(2, qvtest::RunQuorvane({"id", "new", "0"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"id", "new", "1001"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"id", "new", "3x"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"id", "make"}).status);
}

}  // namespace
