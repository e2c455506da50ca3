// quorvane dns: addresses answered through the reverse-DNS cache in the data
// folder, and the cache emptied. Names come from a hosts file of the test
// through libnss_wrapper, never from the machine's resolver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace dns_command_test {

// Runs quorvane dns against a data folder of the test and checks whether each name came from a
// look-up or from the cache. The runs share nothing but that folder, so a "(cache)" answer proves
// that the earlier run saved its result there. Look-ups that need a name get their environment
// from HostsEnvironment, which preloads this library.
const char* kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

std::vector<std::string> HostsEnvironment() {
    // AddressSanitizer stops a program when another preloaded library comes before its runtime, so
    // that check is turned off for sanitizer builds.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    // Options already set are kept after a colon, for example
    // verify_asan_link_order=0:detect_leaks=0.
    if (const char* options = std::getenv("ASAN_OPTIONS"); options && *options) asan += std::string(":") + options;
    return {std::string("LD_PRELOAD=") + kNssWrapper, "NSS_WRAPPER_HOSTS=" + qvtest::FixturePath("dns/hosts"), asan};
}

TEST(DnsCommand, LooksUpThroughTheCacheAndFlushEmptiesIt) {
    if (!qvtest::FileExists(kNssWrapper)) GTEST_SKIP() << "libnss-wrapper is not installed";
    qvtest::TempDir data;
    auto first = qvtest::RunQuorvane({"dns", "lookup", "192.0.2.1", "192.0.2.2", "--data", data.path()},
                                     HostsEnvironment());
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_EQ("192.0.2.1       one.example.net (looked up)\n192.0.2.2       two.example.org (looked up)\n",
              first.out);
    EXPECT_NE(std::string::npos, qvtest::ReadFile(data / "NSLOOKUP.DTX").find("one.example.net 192.0.2.1 "));

    // The second time the cache answers.
    auto second = qvtest::RunQuorvane({"dns", "lookup", "192.0.2.1", "--data", data.path()}, HostsEnvironment());
    ASSERT_EQ(0, second.status) << second.err;
    EXPECT_EQ("192.0.2.1       one.example.net (cache)\n", second.out);

    // Flushing resolves no name, so it needs no hosts environment.
    auto flush = qvtest::RunQuorvane({"dns", "flush", "--data", data.path()});
    ASSERT_EQ(0, flush.status) << flush.err;
    EXPECT_EQ("", qvtest::ReadFile(data / "NSLOOKUP.DTX"));
    // The hosts file still knows the address, so only the emptied cache turns the answer back to
    // "looked up".
    auto third = qvtest::RunQuorvane({"dns", "lookup", "192.0.2.1", "--data", data.path()}, HostsEnvironment());
    EXPECT_EQ("192.0.2.1       one.example.net (looked up)\n", third.out);
}

TEST(DnsCommand, RefusesWhatIsNoAddressAndBadUsage) {
    qvtest::TempDir data;
    // A host name passes the argument check, which rejects only a leading dash, and is refused at
    // the look-up: status 1, not 2.
    auto run = qvtest::RunQuorvane({"dns", "lookup", "www.example.com", "--data", data.path()});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("no IPv4 address")) << run.err;
    EXPECT_EQ(2, qvtest::RunQuorvane({"dns"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"dns", "lookup"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"dns", "flush", "extra"}).status);
}

}  // namespace dns_command_test
}  // namespace
