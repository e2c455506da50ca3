// quorvane token --stream: the stream report's tokens asked of a run of a
// small media site (the two servers and the web log of the stream analysis
// fixtures), as the stream report writer asks them of a template.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace stream_token_command_test {

// The path ends in a slash because the log names are appended to it directly, as in kFixtures +
// "media.log".
const std::string kFixtures = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/";

// gtest builds a new fixture object for each test, so each test starts with its own pair of
// folders, filled by SetUp before Token runs the program on them.
class StreamTokenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::WriteFile(app / "QVINTRA.TXT", "lab.media.example,Media Labs,Boston,MA,US,10.0.0.0/30\r\n");
        // Keys of the first server carry no number and those of the second end in 2. They stand
        // before [Filter1] because an INI key belongs to the section header above it.
        qvtest::WriteFile(data / "00000001.slp",
                          "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                          "HomePageBaseDir=http://media.example/\r\nHomePageDefaults=index.html\r\n"
                          "IsServerCluster=1\r\nServerName=wms\r\nLogFilePath=" +
                              kFixtures + "media.log\r\nServerName2=real\r\nLogFilePath2=" + kFixtures +
                              "real.log\r\nWebLogPath=" + kFixtures + "web.log\r\n" +
                              "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    }
    // Builds one command line: the folders and the profile, then the words, the range, and last
    // the options of the single test, such as --index or --tables.
    qvtest::ProgramResult Token(const std::vector<std::string>& words, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> command = {"token", "--app", app.path(), "--data", data.path(), "00000001"};
        command.insert(command.end(), words.begin(), words.end());
        // The end carries a time, the last second of the 9th, so that the range covers both days
        // whole.
        for (const char* arg : {"--stream", "--from", "2024-03-08", "--to", "2024-03-09 23:59:59"})
            command.push_back(arg);
        command.insert(command.end(), extra.begin(), extra.end());
        // A fixed time zone keeps the day and hour tokens the same on machines set to other zones.
        return qvtest::RunQuorvane(command, {"TZ=America/New_York"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

TEST_F(StreamTokenCommand, HeaderAndSummaryTokensOfATwoDayRun) {
    // The last two words have nothing to show, a row 9 of a weekday table and an unknown word.
    // Both must give an empty answer while the run still ends with status 0.
    auto r = Token({"HeaderTotalHits", "HeaderAverageStreamQuality", "HeaderTotalConcurrentStreams",
                    "TopWeekdaysWeekendStreams", "SummaryByDayMostActiveDayEver", "WebClientError_404",
                    "TopBytesWeekdaysSent[9]", "NoSuchWord"});
    ASSERT_EQ(0, r.status) << r.err;
    // The whole output is compared, so the answers must come in the order of the words asked.
    EXPECT_EQ("word: HeaderTotalHits\nanswer: 6\nmarker: down\n"
              "word: HeaderAverageStreamQuality\nanswer: 77.33%\nmarker: down\n"
              "word: HeaderTotalConcurrentStreams\nanswer: 14\nmarker: down\n"
              "word: TopWeekdaysWeekendStreams\nanswer: 2\nmarker: down\n"
              "word: SummaryByDayMostActiveDayEver\nanswer: March 08, 2024\nmarker: down\n"
              "word: WebClientError_404\nanswer: 0\nmarker: down\n"
              "word: TopBytesWeekdaysSent[9]\nanswer: \nmarker: down\n"
              "word: NoSuchWord\nanswer: \nmarker: down\n",
              r.out);
}

TEST_F(StreamTokenCommand, TheIndexNamesTheRowAndMarkersShowTheirFlag) {
    // The index counts from 0, so 7 asks for the eighth row. With a single word the output leaves
    // out the "word:" line that a list of words gets.
    auto r = Token({"TopServerHitsSent"}, {"--index", "7"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("answer: \nmarker: down\n", r.out) << "no eighth server";
    r = Token({"TopQualityWeekdaysEndChapter"});
    ASSERT_EQ(0, r.status) << r.err;
    // Here the answer is the literal text %%Keep%% and the flag is raised, unlike the row without
    // data above, which is empty with the flag down.
    EXPECT_EQ("answer: %%Keep%%\nmarker: raised\n", r.out);
}

TEST_F(StreamTokenCommand, CellsOfTheStreamTablesAndTheirChapters) {
    // The row stands in brackets in the word itself, so one run can ask for different rows. Words
    // with two numbers, such as [0,1], name a row and a row nested in it.
    auto r = Token({"TopEntryHits[0]", "TopPlayRewindForwardLength[2]", "TopServerStreamHitsSubEntry[0,1]",
                    "TopServerStreamHitsHits[0,1]", "TopBandwidthInterval[1]", "TopBandwidthInterval[2]",
                    "TopBytesHoursSent[10]", "TopWaitHoursWorkHoursAverage", "TopUsersDesc[0]",
                    "TopUserJoinwellTitle"},
                   {"--tables", "all"});
    ASSERT_EQ(0, r.status) << r.err;
    // TopBandwidthInterval shows the end of a table: the range has two days, so row 1 is 03/09 and
    // row 2 is past the end, which empties the answer and raises the marker.
    EXPECT_EQ("word: TopEntryHits[0]\nanswer: 2\nmarker: down\n"
              "word: TopPlayRewindForwardLength[2]\nanswer: 0 *\nmarker: down\n"
              "word: TopServerStreamHitsSubEntry[0,1]\nanswer: /news/evening.asf\nmarker: down\n"
              "word: TopServerStreamHitsHits[0,1]\nanswer: 1\nmarker: down\n"
              "word: TopBandwidthInterval[1]\nanswer: 03/09\nmarker: down\n"
              "word: TopBandwidthInterval[2]\nanswer: \nmarker: raised\n"
              "word: TopBytesHoursSent[10]\nanswer: 118KB\nmarker: down\n"
              "word: TopWaitHoursWorkHoursAverage\nanswer: 5885.00\nmarker: down\n"
              "word: TopUsersDesc[0]\nanswer: 10.0.0.1\nmarker: down\n"
              "word: TopUserJoinwellTitle\nanswer: \nmarker: down\n",
              r.out);
}

}  // namespace stream_token_command_test
}  // namespace
