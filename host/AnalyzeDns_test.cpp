// quorvane analyze --dns: client addresses resolved through the C library
// (getnameinfo) and kept in the cache files of the data folder. Names come
// from a hosts file of the test through libnss_wrapper, never from the
// machine's resolver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_dns_test {

namespace fs = std::filesystem;

const char* kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AnalyzeDns : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(app / "qvm_log/datfiles");
        // One look-up at a time: the test resolver (nss_wrapper re-reading
        // its hosts file) misses names under concurrent look-ups. Threads
        // and their limit are tested with a resolver of the tests' own.
        qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "[Defaults]\r\nMaxDNSThreads=1\r\n");
        // 198.51.100.9 is not in the hosts file: it keeps its address.
        qvtest::WriteFile(data / "clients.log",
                          "192.0.2.1 - - [05/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "192.0.2.2 - - [05/Mar/2024:10:01:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "192.0.2.3 - - [05/Mar/2024:10:02:00 +0000] \"GET /a.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "192.0.2.1 - - [05/Mar/2024:10:03:00 +0000] \"GET /b.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "198.51.100.9 - - [05/Mar/2024:10:04:00 +0000] \"GET /a.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "192.0.2.3 - - [05/Mar/2024:10:05:00 +0000] \"GET /b.html HTTP/1.0\" 200 100 \"-\" \"M\"\n");
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Client site\r\nIsServerCluster=0\r\n"
                          "ServerName=www\r\nLogFilePath=" + (data / "clients.log") +
                              "\r\nHomePageBaseDir=http://www.site.example/\r\nHomePageDefaults=index.html\r\n");
    }
    std::vector<std::string> Environment() const {
        std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
        if (const char* options = std::getenv("ASAN_OPTIONS"); options && *options) asan += std::string(":") + options;
        return {std::string("LD_PRELOAD=") + kNssWrapper, "NSS_WRAPPER_HOSTS=" + qvtest::FixturePath("dns/hosts"),
                asan, "TZ=UTC"};
    }
    qvtest::ProgramResult Analyze(std::vector<std::string> extra) {
        std::vector<std::string> args = {"analyze", "--app", app.path(), "00000001", "--from", "2024-03-05",
                                         "--to", "2024-03-05 23:59:59", "--tables",
                                         "VisitorTracking,TopCompanies,TopSuffixes,TopCountries"};
        args.insert(args.end(), extra.begin(), extra.end());
        return qvtest::RunQuorvane(args, Environment());
    }
    static std::string Section(const std::string& out, const std::string& table) {
        size_t at = out.find("== " + table + ":");
        if (at == std::string::npos) return std::string();
        size_t end = out.find("\n== ", at + 1);
        return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(AnalyzeDns, NamesAreLookedUpOnceThenAnsweredByTheCacheUntilAFlush) {
    if (!qvtest::FileExists(kNssWrapper)) GTEST_SKIP() << "libnss-wrapper is not installed";
    auto first = Analyze({"--dns", "--verbose"});
    ASSERT_EQ(0, first.status) << first.err << first.out;
    // One look-up per address, in the order the records came.
    EXPECT_TRUE(Contains(first.out, "reverse DNS: 4 look-ups\n"
                                    "  192.0.2.1       one.example.net\n"
                                    "  192.0.2.2       two.example.org\n"
                                    "  192.0.2.3       gw.example.de\n"
                                    "  198.51.100.9    (no name)\n"))
        << first.out;
    // The visitors by name, their domains, suffixes and countries.
    std::string visitors = Section(first.out, "VisitorTracking");
    for (const char* name : {"one.example.net", "two.example.org", "gw.example.de", "198.51.100.9"})
        EXPECT_TRUE(Contains(visitors, name)) << name << "\n" << first.out;
    EXPECT_FALSE(Contains(visitors, "192.0.2.")) << first.out;
    EXPECT_TRUE(Contains(Section(first.out, "TopCompanies"), "2        1              0  example.net")) << first.out;
    EXPECT_TRUE(Contains(Section(first.out, "TopSuffixes"), "Network (.net)")) << first.out;
    EXPECT_TRUE(Contains(Section(first.out, "TopSuffixes"), "Organization (.org)")) << first.out;
    EXPECT_TRUE(Contains(Section(first.out, "TopCountries"), "1        1              0  DE")) << first.out;  // once a visitor
    std::string datfiles = app / "qvm_log/datfiles";
    EXPECT_TRUE(Contains(qvtest::ReadFile(datfiles + "/NSLOOKUP.DTX"), "gw.example.de 192.0.2.3 "));
    EXPECT_TRUE(qvtest::FileExists(datfiles + "/NSLOOKUP.DIN"));

    // The second run asks the cache only, and counts the same.
    auto second = Analyze({"--dns", "--verbose"});
    ASSERT_EQ(0, second.status) << second.err;
    EXPECT_TRUE(Contains(second.out, "reverse DNS: 0 look-ups\n")) << second.out;
    EXPECT_EQ(first.out.substr(first.out.find("records:")), second.out.substr(second.out.find("records:")));

    auto flush = qvtest::RunQuorvane({"dns", "flush", "--app", app.path()});
    ASSERT_EQ(0, flush.status) << flush.err;
    EXPECT_EQ("", qvtest::ReadFile(datfiles + "/NSLOOKUP.DTX"));
    auto third = Analyze({"--dns", "--verbose"});
    ASSERT_EQ(0, third.status) << third.err;
    EXPECT_TRUE(Contains(third.out, "reverse DNS: 4 look-ups\n")) << third.out;
}

TEST_F(AnalyzeDns, WithoutDnsHostsAreCountedAsLoggedAndNoCacheIsMade) {
    if (!qvtest::FileExists(kNssWrapper)) GTEST_SKIP() << "libnss-wrapper is not installed";
    auto r = Analyze({"--verbose", "--data", data.path()});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "reverse DNS: 0 look-ups\n")) << r.out;
    EXPECT_TRUE(Contains(Section(r.out, "VisitorTracking"), "192.0.2.1")) << r.out;
    EXPECT_FALSE(qvtest::FileExists(data / "NSLOOKUP.DTX"));
}

// A data folder that does not exist yet is made, and the cache is kept in
// it; one that cannot be made stops the run with its name.
TEST_F(AnalyzeDns, ANamedDataFolderIsMadeOrTheRunStops) {
    if (!qvtest::FileExists(kNssWrapper)) GTEST_SKIP() << "libnss-wrapper is not installed";
    const std::string made = data / "new/data";
    auto r = Analyze({"--dns", "--data", made});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(qvtest::ReadFile(made + "/NSLOOKUP.DTX"), "gw.example.de 192.0.2.3 "));

    qvtest::WriteFile(data / "plain", "a file\n");
    const std::string blocked = data / "plain/data";
    auto refused = Analyze({"--dns", "--data", blocked});
    EXPECT_EQ(1, refused.status) << refused.out;
    EXPECT_TRUE(Contains(refused.err, "cannot make the data folder " + blocked)) << refused.err;
}

// Lookup choice 2: the first client is logged as a name, so the run looks
// nothing up.
TEST_F(AnalyzeDns, ChoiceTwoStopsAtAFirstClientThatIsAName) {
    if (!qvtest::FileExists(kNssWrapper)) GTEST_SKIP() << "libnss-wrapper is not installed";
    qvtest::WriteFile(data / "clients.log",
                      "gw.example.de - - [05/Mar/2024:09:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                      "192.0.2.1 - - [05/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n");
    auto r = Analyze({"--dns=2", "--verbose"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "reverse DNS: 0 look-ups\n")) << r.out;
    EXPECT_TRUE(Contains(Section(r.out, "VisitorTracking"), "192.0.2.1")) << r.out;
}

TEST_F(AnalyzeDns, DnsDoesNotGoWithByDay) {
    auto r = qvtest::RunQuorvane({"analyze", "--app", app.path(), "00000001", "--from", "2024-03-05", "--to",
                                  "2024-03-06", "--dns", "--by-day"});
    EXPECT_EQ(2, r.status) << r.err;
}

}  // namespace analyze_dns_test
}  // namespace
