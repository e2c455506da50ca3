// quorvane classify-host: the web engine's classification of client host
// names, with the host texts shipped with the program or a strings file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// The three names cover a label with a second text and one without: WithSecond prints "Commercial
// (com)" but leaves "International" bare. The whole output is compared, so the blank line between
// two hosts and its absence before the first are checked too.
TEST(ClassifyHostCommand, ShowsDomainOrganisationTypeAndCountryWithTheDefaultTexts) {
    auto run = qvtest::RunQuorvane({"classify-host", "www.example.co.uk", "www.example.com", "intranet"},
                                   {"QUORVANE_STRINGS="});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(
        "host: www.example.co.uk\n"
        "domain: example.co.uk\n"
        "organisation type: International\n"
        "country: United Kingdom (uk)\n"
        "\n"
        "host: www.example.com\n"
        "domain: example.com\n"
        "organisation type: Commercial (com)\n"
        "country: United States (US)\n"
        "\n"
        "host: intranet\n"
        "domain: intranet\n"
        "organisation type: Unknown\n"
        "country: Unknown\n",
        run.out);
}

// The expected labels come from the fixture given with --strings, which takes the place of the
// HostStringsPath() fallback.
TEST(ClassifyHostCommand, TakesTheLabelsOfAStringsFile) {
    auto run = qvtest::RunQuorvane(
        {"classify-host", "--strings", qvtest::FixturePath("record/strings.txt"), "mail.example.co.kr"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("organisation type: Other5617\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("country: Korea, Republic of (kr)\n")) << run.out;
}

// An address is answered with advice and skipped, so the status stays 0. A line without a host, or
// with an undeclared option, returns 2 before any engine session is opened.
TEST(ClassifyHostCommand, NumericAddressesAndUsage) {
    auto run = qvtest::RunQuorvane({"classify-host", "192.168.1.20"});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("numeric address")) << run.out;
    EXPECT_EQ(2, qvtest::RunQuorvane({"classify-host"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"classify-host", "--bogus", "x"}).status);
}

}  // namespace
