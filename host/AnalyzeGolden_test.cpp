// quorvane analyze from the first hit to the final tables, as a user runs it.
//
// 1. A small application folder: a two-day combined log (a 404, a POST form,
//    a visit that crosses 30 idle minutes, a cookie visitor seen from two
//    addresses, a search-engine referrer) and a profile with one
//    "Include All" filter. The whole output is compared with a golden file;
//    QV_UPDATE_GOLDEN=1 rewrites the file instead (docs/analysis-output.md).
//    The module INI's TablesToDump writes TopDocuments.txt and TopForms.txt.
// 2. The real 10,000-line combined log as it is: records, bytes and status
//    counts against counts made here from the same file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CompanyFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace analyze_golden_test {

namespace fs = std::filesystem;

const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/analysis/";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value after "label" on its line of the output, or "".
std::string LineValue(const std::string& out, const std::string& label) {
    size_t at = out.find("\n" + label);
    if (at == std::string::npos) return "";
    at += label.size() + 1;
    return out.substr(at, out.find('\n', at) - at);
}

class AnalyzeTablesCommand : public ::testing::Test {
protected:
    // An application folder whose profile 00000001 reads log.
    void MakeApp(const std::string& log, const std::string& moduleIni = "") {
        fs::create_directories(app / "qvm_log/datfiles");
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"
                          "HomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                          "LogFilePath=" + log + "\r\n"
                          "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
        qvtest::WriteFile(app / "qvm_log/qvm_log.ini", moduleIni);
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"analyze", "--app", app.path(), "--data", data.path(), "00000001"});
        return qvtest::RunQuorvane(args, {"TZ=America/New_York"});
    }
    // The output without the lines that name where the test's folders lie.
    static std::string Portable(const std::string& out) {
        std::istringstream in(out);
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("profile: ", 0) != 0) kept += line + "\n";
        return kept;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(AnalyzeTablesCommand, TwoDaysOfAShopGiveTheGoldenTables) {
    MakeApp(kFixtures + "two-days.log", "[Defaults]\r\nTablesToDump=TopDocuments, topforms\r\n");
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--rows", "20"});
    ASSERT_EQ(0, r.status) << r.err;
    std::string out = Portable(r.out);
    std::string golden = kFixtures + "two-days.golden";
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        qvtest::WriteFile(golden, out);
        GTEST_SKIP() << "rewrote " << golden;
    }
    EXPECT_EQ(out, qvtest::ReadFile(golden)) << "QV_UPDATE_GOLDEN=1 rewrites the golden file";

    // The dumps of the tables named in the module INI: one "%9d\t%s" line
    // per row, in the order the rows were made.
    for (const char* name : {"TopDocuments.txt", "TopForms.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(app / (std::string("qvm_log/") + name)));
        std::istringstream lines(qvtest::ReadFile(app / (std::string("qvm_log/") + name)));
        std::string line;
        for (int position = 0; std::getline(lines, line); ++position) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "%9d\t", position);
            EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
        }
    }
    EXPECT_FALSE(fs::exists(app / "qvm_log/TopExit.txt"));
}

TEST_F(AnalyzeTablesCommand, TablesAndRowsCanBeChosen) {
    MakeApp(kFixtures + "two-days.log");
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--tables", "topvisitsbyduration,TopExit",
                  "--rows", "1"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "== TopVisitsByDuration: 61 rows, the first 1\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "== TopExit: ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "== TopHours")) << r.out;

    auto bad = Run({"--from", "2024-03-08", "--to", "2024-03-09", "--tables", "TopNothing"});
    EXPECT_EQ(2, bad.status);
    EXPECT_TRUE(Contains(bad.err, "no report table is named TopNothing")) << bad.err;
}

TEST_F(AnalyzeTablesCommand, UnsortedTablesShowTheRowsInTheOrderTheyWereMade) {
    MakeApp(kFixtures + "two-days.log");
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-09 23:59:59", "--tables", "TopDocuments", "--unsorted"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(Contains(r.out, "day record:")) << r.out;
    // First hits: /index.html, /products.html, /about.html, /widgets/blue.html;
    // sorted by hits, blue.html (2) would come before about.html (1).
    size_t home = r.out.find("http://www.shop.example/\n");
    size_t products = r.out.find("/products.html\n");
    size_t about = r.out.find("/about.html\n");
    size_t blue = r.out.find("/widgets/blue.html\n");
    ASSERT_NE(blue, std::string::npos) << r.out;
    EXPECT_LT(home, products);
    EXPECT_LT(products, about);
    EXPECT_LT(about, blue) << r.out;
}

// Search referrers and company domains: the hosts are logged as names, whose
// domains the company file knows (two of them) or not (the German one).
TEST_F(AnalyzeTablesCommand, SearchEnginesAndCompaniesOfALog) {
    std::string log = (fs::path(data.path()) / "search.log").string();
    qvtest::WriteFile(log,
                      "www.blue.example - - [08/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000 "
                      "\"http://www.google.com/search?q=blue+widgets+and+dies&hl=en\" \"Mozilla/4.0\"\n"
                      "gw.green.example - - [08/Mar/2024:10:05:00 +0000] \"GET /products.html HTTP/1.0\" 200 1000 "
                      "\"http://search.yahoo.com/search?p=green+widgets\" \"Mozilla/4.0\"\n"
                      "host.other.de - - [08/Mar/2024:11:05:00 +0000] \"GET /products.html HTTP/1.0\" 200 1000 "
                      "\"http://www.google.com/search?q=widgets\" \"Mozilla/4.0\"\n");
    MakeApp(log);
    qvtest::WriteFile(app / "COMPANY.SML",
                      qvtest::ScrambledCompanyText(qvtest::CompanyFileText(
                          {"blue.example,blue river tools & dies, inc,springfield,IL,US",
                           "green.example,green acres corp,boston,MA,US"})));
    auto r = Run({"--from", "2024-03-08", "--to", "2024-03-08 23:59:59", "--tables",
                  "TopSearchEngines,TopSearchKeywords,TopSearchKeyPhrases,TopSearchEnginesKeyPhraseDetail,"
                  "TopCompanies,TopCountries,TopStates,TopCities"});
    ASSERT_EQ(0, r.status) << r.err;
    auto section = [&](const std::string& table) {
        size_t at = r.out.find("== " + table + ":");
        if (at == std::string::npos) return std::string();
        size_t end = r.out.find("\n== ", at + 1);
        return r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    EXPECT_TRUE(Contains(section("TopSearchEngines"), "2        2              0  Google")) << r.out;
    EXPECT_TRUE(Contains(section("TopSearchEngines"), "1        1              0  Yahoo")) << r.out;
    EXPECT_TRUE(Contains(section("TopSearchKeywords"), "3        3              0  widgets")) << r.out;
    EXPECT_FALSE(Contains(section("TopSearchKeywords"), " and\n")) << r.out;
    EXPECT_TRUE(Contains(section("TopSearchKeyPhrases"), "blue widgets and dies")) << r.out;
    EXPECT_TRUE(Contains(section("TopSearchEnginesKeyPhraseDetail"), "Google")) << r.out;
    EXPECT_TRUE(Contains(section("TopCompanies"), "blue.example")) << r.out;
    EXPECT_TRUE(Contains(section("TopCountries"), "2        2              0  US")) << r.out;
    EXPECT_TRUE(Contains(section("TopStates"), "IL")) << r.out;
    EXPECT_TRUE(Contains(section("TopCities"), "Springfield, Illinois, United States")) << r.out;
    EXPECT_TRUE(Contains(section("TopCities"), "Boston, Massachusetts, United States")) << r.out;
}

// Counts of the real log made with a few lines of independent code: one
// record per line; the status is the field after the quoted request, the
// bytes the field after it ("-" is 0). The log is shuffled within a minute
// or so, and a log keeps only records within 30 seconds of their neighbours:
// with R the record handed out and S, U the two after it, S is dropped when
// it lies more than 30 seconds before R, or more than 30 seconds after both
// R and U.
struct LogCounts {
    uint64_t lines = 0;
    uint64_t records = 0;
    uint64_t successfulBytes = 0;
    std::map<int, uint64_t> statuses;
};

struct LineFacts {
    int64_t time = 0;
    int status = 0;
    uint64_t bytes = 0;
};

LogCounts CountLog(const std::string& path) {
    std::vector<LineFacts> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        LineFacts facts;
        // [dd/May/2015:hh:mm:ss +0000]: every line of this log is of May 2015, UTC.
        size_t open = line.find('[');
        int day = std::stoi(line.substr(open + 1, 2));
        int hour = std::stoi(line.substr(open + 13, 2));
        int minute = std::stoi(line.substr(open + 16, 2));
        int second = std::stoi(line.substr(open + 19, 2));
        facts.time = ((day * 24 + hour) * 60 + minute) * 60 + second;
        size_t request = line.find('"');
        size_t after = line.find('"', request + 1);
        std::istringstream fields(line.substr(after + 1));
        std::string bytes;
        fields >> facts.status >> bytes;
        facts.bytes = bytes == "-" ? 0 : std::stoull(bytes);
        lines.push_back(facts);
    }

    LogCounts counts;
    counts.lines = lines.size();
    size_t read = 0;
    auto take = [&]() -> const LineFacts* { return read < lines.size() ? &lines[read++] : nullptr; };
    const LineFacts* next = take();
    const LineFacts* second = take();
    const LineFacts* third = take();
    while (next) {
        const LineFacts& r = *next;
        ++counts.records;
        ++counts.statuses[r.status];
        if (r.status >= 200 && r.status < 400 && r.status != 304) counts.successfulBytes += r.bytes;
        while (second && third) {
            int64_t behind = second->time - r.time;
            bool dropped = behind < -30 || (behind > 30 && second->time - third->time > 30);
            if (!dropped) break;
            second = third;
            third = take();
        }
        next = second;
        second = third;
        third = second ? take() : nullptr;
    }
    return counts;
}

TEST_F(AnalyzeTablesCommand, DISABLED_TheRealLogCountsAsAFewLinesOfCodeCountIt) {
    std::string log = qvtest::SharedTestData("real/apache-combined-10k.log");
    if (!fs::exists(log)) GTEST_SKIP() << "the real logs are not beside the checkout";
    LogCounts expected = CountLog(log);
    ASSERT_EQ(expected.lines, 10000u);

    MakeApp(log);
    auto r = Run({"--from", "2015-05-17", "--to", "2015-05-20 23:59:59", "--rows", "5"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(LineValue(r.out, "records: "), std::to_string(expected.records) + " read, " +
                                                std::to_string(expected.records) + " passed the filters")
        << r.out;
    std::string counters = LineValue(r.out, "status counters:");
    for (int status : {400, 401, 402, 403, 404, 500, 501, 502, 503}) {
        SCOPED_TRACE(status);
        EXPECT_TRUE(Contains(counters, " " + std::to_string(status) + "=" + std::to_string(expected.statuses[status])))
            << counters;
    }
    // Bytes of the successful hits: the "all" line of the slot table.
    std::string all = LineValue(r.out, " all");
    std::istringstream fields(all);
    uint64_t hits = 0, visits = 0;
    double bytes = 0;
    fields >> hits >> visits >> bytes;
    EXPECT_EQ(hits, expected.records) << all;
    EXPECT_EQ(static_cast<uint64_t>(bytes), expected.successfulBytes) << all;
    uint64_t cached = expected.statuses[304];
    EXPECT_EQ(LineValue(r.out, "cached hits (304): "), std::to_string(cached));
    // The day record covers the four days of the log.
    EXPECT_TRUE(Contains(r.out, "  days:          4 (")) << r.out;
}

}  // namespace analyze_golden_test
}  // namespace
