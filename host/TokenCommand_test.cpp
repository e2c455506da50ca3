// quorvane token as a user runs it: the shop log's run asked for one report
// token at a time through the engine's token callback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ShopProfile.h"
#include "tests/support/TempDir.h"

namespace {

class TokenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::WriteShopProfile(app.path());
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"token", "--app", app.path(), "--data", data.path()});
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::ProgramResult Ask(const std::string& word, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"00000001", word, "--from", "2024-03-01", "--to", "2024-03-02 23:59:59"};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(TokenCommand, AnswersTheTokensOfTheRunWithTheStatusText) {
    struct Case {
        std::string word;
        std::vector<std::string> more;
        std::string answer;
    } cases[] = {
        {"HeaderTotalHits", {}, "6"},
        {"HeaderAverageHitsPerDay", {}, "3"},
        {"TitleLogDescription", {}, "Shop site"},
        {"TechnicalStatsFailedHitsAsPercent", {}, "33.33%"},
        {"TopHoursWorkHoursHits", {}, "6"},
        {"SummaryByDayMostActiveDayEver", {}, "March 01, 2024"},
        {"TopVisitsByDurationUsers", {"--index", "0", "--count", "1"}, "4"},
        {"NoSuchToken", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        auto r = Ask(c.word, c.more);
        ASSERT_EQ(0, r.status) << r.err << r.out;
        EXPECT_EQ(r.out, "answer: " + c.answer + "\nstatus: TOKEN RETREIVED SUCCESSFULLY\n");
    }
}

TEST_F(TokenCommand, ParametersAndTheirCount) {
    // The count defaults to the number of elements of --params.
    auto r = Ask("TopQueriesDesc", {"--index", "1", "--params", "TopQueries:0"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(r.out, "answer: \nstatus: TOKEN RETREIVED SUCCESSFULLY\n");
}

TEST_F(TokenCommand, UsageErrors) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"00000001", "--from", "2024-03-01", "--to", "2024-03-02"},
             {"00000001", "HeaderTotalHits", "--to", "2024-03-02"},
             {"00000001", "HeaderTotalHits", "--from", "2024-03-01", "--to", "2024-03-02", "--index", "x"},
             {"00000001", "HeaderTotalHits", "--from", "2024-03-01", "--to", "2024-03-02", "--count"},
             {"00000001", "HeaderTotalHits", "--from", "2024-03-01", "--to", "2024-03-02", "--params"},
         }) {
        auto r = Run(args);
        EXPECT_EQ(2, r.status) << r.out;
        EXPECT_NE(r.err.find("usage: quorvane token"), std::string::npos) << r.err;
    }
    auto r = Run({"nosuchprofile", "HeaderTotalHits", "--from", "2024-03-01", "--to", "2024-03-02"});
    EXPECT_EQ(1, r.status) << r.out;
}

}  // namespace
