// quorvane token on the sections the report script writes row by row: the
// steps of a path (with the titles of its pages, read from the site's own
// folder) and the visitor-tracking histogram, whose words are asked one
// after another of the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

class TokenCommandSections : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(app / "qvm_log/datfiles");
        for (const char* page : {"index", "a", "b"})
            qvtest::WriteFile(site / (std::string(page) + ".html"),
                              std::string("<html><head><title>Page ") + page + "</title></head></html>\n");
        // 10.0.0.1 comes twice (two days), the others once.
        qvtest::WriteFile(data / "site.log",
                          "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [01/Mar/2024:10:01:00 +0000] \"GET /a.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [01/Mar/2024:10:02:00 +0000] \"GET /b.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.2 - - [01/Mar/2024:11:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.2 - - [01/Mar/2024:11:01:00 +0000] \"GET /a.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.3 - - [02/Mar/2024:09:00:00 +0000] \"GET /b.html HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [02/Mar/2024:12:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 100 \"-\" \"M\"\n");
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Site\r\nIsServerCluster=0\r\nServerName=site\r\n"
                          "LogFilePath=" + (data / "site.log") + "\r\nHomePageBaseDir=" + Site("") +
                              "\r\nHomePageDefaults=index.html\r\n");
    }
    qvtest::ProgramResult Ask(std::vector<std::string> words, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"token", "--app", app.path(), "--data", data.path(), "00000001"};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--from", "2024-03-01", "--to", "2024-03-02 23:59:59"});
        args.insert(args.end(), more.begin(), more.end());
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    // The home page's folder, and the name a page of it has in the tables.
    std::string Site(const std::string& page) const {
        return page.empty() ? site.path().substr(0, site.path().size() - 1) : site / page;
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir site;
};

constexpr const char* kRetrieved = "status: TOKEN RETREIVED SUCCESSFULLY\n";

// The report text of a path: the titles of its pages, then their names
// twice; steps joined by character 30, the three parts by character 29.
std::string PathText(const std::vector<std::string>& titles, const std::vector<std::string>& names) {
    auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : "\x1e") + part;
        return text;
    };
    return join(titles) + '\x1d' + join(names) + '\x1d' + join(names);
}

TEST_F(TokenCommandSections, PathStepsWithTheRowFromTheSectionParameter) {
    // The steps of "All Entry Pages": index; index, a; index, a, b; b. Each
    // run asks its words with one index and parameter text.
    struct Case {
        std::vector<std::string> more;
        std::vector<std::pair<std::string, std::string>> answers;  // word, answer
    } cases[] = {
        {{"--index", "0", "--params", "TopPaths:0"}, {{"TopPathsMainEntry", "All Entry Pages"}}},
        {{"--index", "1", "--count", "1", "--params", "TopPaths:0"},
         {{"TopPathsMainEntry", ""},  // the path's name shows on its first step only
          {"TopPathsSubEntry", PathText({"Page index", "Page a"}, {site.path(), Site("a.html")})},
          {"TopPathsUsers", "1"},
          {"TopPathsPercentOfTotal", "25%"}}},
        // A step past the last, a row past the last.
        {{"--index", "4", "--params", "TopPaths:0"}, {{"TopPathsSubEntry", ""}, {"TopPathsUsers", ""}}},
        {{"--index", "0", "--count", "1", "--params", "TopPaths:9"},
         {{"TopPathsMainEntry", ""}, {"TopPathsUsers", ""}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        std::string expected;
        for (const auto& [word, answer] : c.answers) {
            words.push_back(word);
            if (c.answers.size() > 1) expected += "word: " + word + "\n";
            expected += "answer: " + answer + "\n" + kRetrieved;
        }
        SCOPED_TRACE(c.more[1] + " " + c.more.back());
        auto r = Ask(words, c.more);
        ASSERT_EQ(0, r.status) << r.err << r.out;
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(TokenCommandSections, TheThresholdCountsTheVisitorsForTheWordsAfterIt) {
    auto r = Ask({"VisitorTrackingUsers1", "VisitorTrackingThreshold", "VisitorTrackingUsers1", "VisitorTrackingUsers2",
                  "VisitorTrackingUsersPercent1"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    EXPECT_EQ(r.out, std::string("word: VisitorTrackingUsers1\nanswer: 0\n") + kRetrieved +  // not counted yet
                         "word: VisitorTrackingThreshold\nanswer: no\n" + kRetrieved +
                         "word: VisitorTrackingUsers1\nanswer: 2\n" + kRetrieved +
                         "word: VisitorTrackingUsers2\nanswer: 1\n" + kRetrieved +
                         "word: VisitorTrackingUsersPercent1\nanswer: 66.66%\n" + kRetrieved);
}

}  // namespace
