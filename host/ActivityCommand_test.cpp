// quorvane activity as a user runs it: the activity detail of a tiny log
// written into view buffers, shown with their labels and paged through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace activity_command_test {

// True when the part occurs anywhere in the text. The expected parts below carry their own tabs
// and line ends, so a match also pins the layout around a value.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts the places where the part begins. The search resumes one character after each hit, so
// overlapping hits count separately: "aa" is found twice in "aaa". The labels and headings counted
// below cannot overlap themselves, so for them the result is the plain number of occurrences.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Three clients, one failed request.
constexpr const char* kLog =
    "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000 \"-\" \"Mozilla/5.0\"\n"
    "10.0.0.2 - - [01/Mar/2024:10:00:30 +0000] \"GET /missing.html HTTP/1.0\" 404 0 \"-\" \"Mozilla/5.0\"\n"
    "10.0.0.3 - - [01/Mar/2024:10:01:00 +0000] \"POST /order.cgi HTTP/1.0\" 200 300 \"-\" \"curl/8\"\n"
    "10.0.0.1 - - [01/Mar/2024:10:02:00 +0000] \"GET /img/logo.gif HTTP/1.0\" 200 500 \"-\" \"Mozilla/5.0\"\n";

// Gives each test its own application and data folders, with the web log and a profile for it
// already in place. gtest builds a new fixture for every test, so files written by one test are
// not seen by the next.
class ActivityCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The profile below goes into this folder, so the folder has to be there first.
        std::filesystem::create_directories(app / "qvm_log/datfiles");
        std::string log = data / "shop.log";
        qvtest::WriteFile(log, kLog);
        // The file's base name is the profile number that Run passes as its last fixed argument;
        // the two must change together. LogFilePath ties the profile to the log written just
        // above.
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\n"
                          "ServerName=shop\r\nLogFilePath=" + log +
                              "\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n");
    }
    // Runs the program on the fixture's folders. The fixed arguments go in front, so a test's own
    // options follow the profile number in the order given. The time zone is set because the
    // expected texts hold clock times: the log is stamped +0000, and 10:01:00 must come out as
    // 10:01:00 whatever the machine's zone.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"activity", "--app", app.path(), "--data", data.path(), "00000001"});
        return qvtest::RunQuorvane(args, {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
};

// Splitting by result sorts the four records into two buffers: the three requests with status 200
// in the first, the one 404 in the second. Both must repeat the activity name, the report type and
// the split.
TEST_F(ActivityCommand, EveryBufferIsShownWithItsLabelAndItsRecords) {
    auto r = Run({"--layout", "events", "--split", "result", "--name", "Shop day"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    const std::string& out = r.out;
    size_t ok = out.find("== view buffer 0 of 2: Successful ==\n");
    size_t failed = out.find("== view buffer 1 of 2: Failed ==\n");
    ASSERT_NE(std::string::npos, ok) << out;
    ASSERT_NE(std::string::npos, failed) << out;
    // The order is asserted before the output is cut, because failed - ok below is an unsigned
    // length that would wrap round if the second heading came first.
    ASSERT_LT(ok, failed);
    // Each part runs from its own heading up to the next one, so a record printed under the wrong
    // heading changes the counts below.
    const std::string first = out.substr(ok, failed - ok), second = out.substr(failed);
    for (const std::string* text : {&first, &second}) {
        EXPECT_TRUE(Contains(*text, "Activity:\tShop day\n")) << *text;
        EXPECT_TRUE(Contains(*text, "Report Type:\tActivity Events\n")) << *text;
        EXPECT_TRUE(Contains(*text, "Split:\tBy Result\n")) << *text;
    }
    EXPECT_EQ(3u, Count(first, "Event:\t")) << first;
    EXPECT_TRUE(Contains(first, "Event:\tPOST\nDate:\t03/01/24 10:01:00\nAddress:\t10.0.0.3\n")) << first;
    // The logged size is 500 bytes, which is 0.488 of 1024. The expected 0.4K therefore pins that
    // the size is cut to one decimal, not rounded to 0.5K.
    EXPECT_TRUE(Contains(first, "File:\t/img/logo.gif\nSize:\t0.4K\n")) << first;
    EXPECT_EQ(1u, Count(second, "Event:\t")) << second;
    EXPECT_TRUE(Contains(second, "File:\t/missing.html\n")) << second;
    EXPECT_TRUE(Contains(second, "Result:\tFailed, 404")) << second;
    // No marker bytes, no CR.
    EXPECT_EQ(std::string::npos, out.find_first_of("\x01\r")) << out;

    auto columns = Run({"--layout", "columns", "--width", "60"});
    ASSERT_EQ(0, columns.status) << columns.err;
    EXPECT_EQ(1u, Count(columns.out, "== view buffer")) << columns.out;
    // Position 0 means that nothing is printed ahead of the first heading.
    EXPECT_EQ(0u, columns.out.find("== view buffer 0 of 1 ==\n")) << columns.out;  // not split: no label
    EXPECT_TRUE(Contains(columns.out, "Report Type:\tActivity Columns\n")) << columns.out;
    EXPECT_EQ(4u, Count(columns.out, "Address:\t")) << columns.out;  // 10.0.0.1 again after the others
    EXPECT_TRUE(Contains(columns.out, " 10:02:00\tGET\t \t    0.4K \t/img/logo.gif\n")) << columns.out;
}

// Split by client: three buffers in the order the clients first came.
TEST_F(ActivityCommand, ViewNextAndPrevPageThroughTheBuffers) {
    // Moves are options applied from left to right, starting at buffer 0 unless --view sets
    // another, and they wrap at both ends. With three buffers, one --prev from 0 gives 2, --next
    // from 2 gives 0, and --view 1 with two --prev goes 1, 0, 2.
    struct Case {
        std::vector<std::string> moves;
        const char* shown;
    } cases[] = {
        {{"--view", "0"}, "== view buffer 0 of 3: 10.0.0.1 =="},
        {{"--next"}, "== view buffer 1 of 3: 10.0.0.2 =="},
        {{"--next", "--next"}, "== view buffer 2 of 3: 10.0.0.3 =="},
        {{"--prev"}, "== view buffer 2 of 3: 10.0.0.3 =="},
        {{"--view", "2", "--next"}, "== view buffer 0 of 3: 10.0.0.1 =="},
        {{"--view", "1", "--prev", "--prev"}, "== view buffer 2 of 3: 10.0.0.3 =="},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--layout", "events", "--split", "client"};
        // The moves keep their order behind the common options, since that order decides which
        // buffer is shown.
        args.insert(args.end(), c.moves.begin(), c.moves.end());
        SCOPED_TRACE(c.shown);
        auto r = Run(args);
        ASSERT_EQ(0, r.status) << r.err;
        // Any paging option limits the output to a single buffer; without one, every buffer is
        // printed, as the other tests show.
        EXPECT_EQ(1u, Count(r.out, "== view buffer")) << r.out;
        EXPECT_TRUE(Contains(r.out, std::string(c.shown) + "\n")) << r.out;
    }
    // The buffer shown holds only its client's records.
    auto r = Run({"--layout", "events", "--split", "8", "--view", "0"});
    ASSERT_EQ(0, r.status) << r.err;
    // This run names the split by number, and 8 must act like the word client. The first client
    // made two requests, at 10:00:00 and 10:02:00, and the events layout gives each its own
    // Address line.
    EXPECT_EQ(2u, Count(r.out, "Address:\t10.0.0.1\n")) << r.out;
    EXPECT_EQ(0u, Count(r.out, "10.0.0.2")) << r.out;
}

// Status 2 is for a command line that cannot be carried out as written, and it must leave stdout
// empty. Status 1 is for a well-formed request that finds no records.
TEST_F(ActivityCommand, UsageErrors) {
    const std::vector<std::vector<std::string>> bad = {
        {},                                                      // no layout
        {"--layout", "pages"},                                   // unknown layout
        {"--layout", "events", "--split", "city"},               // unknown split
        {"--layout", "events", "--split", "10"},                 // split out of range
        {"--layout", "events", "--width", "5"},                  // width too small
        {"--layout", "events", "--width"},                       // missing value
        {"--layout", "events", "--view", "-1"},                  // negative buffer
        {"--layout", "events", "--from", "2024-03-01"},          // half a range
        {"--layout", "events", "--tables", "all"},               // not a switch of this command
        {"--layout", "events", "--view", "1"},                   // one buffer only (0)
    };
    for (const auto& args : bad) {
        std::string joined;
        // The joined arguments only label a failure, so that the message tells which row of the
        // list went wrong.
        for (const std::string& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto r = Run(args);
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_EQ("", r.out);
    }
    // Both ends of the range are given, so the usage is right, but the log's records are all from
    // March. The message must name the profile and show the start date widened to midnight.
    auto none = Run({"--layout", "events", "--from", "2024-04-01", "--to", "2024-04-02"});
    EXPECT_EQ(1, none.status);
    EXPECT_TRUE(Contains(none.err, "no log of 00000001 has records from 2024-04-01 00:00:00")) << none.err;
}

// The streaming-media engine's run keeps the same view buffers: the media
// log of the stream fixtures, one buffer per client.
TEST_F(ActivityCommand, TheStreamEnginesRunShowsItsBuffersToo) {
    // The log is read in place from the source tree; only the profile is written to the temporary
    // folder.
    const std::string media = qvtest::SourceDir() + "/tests/fixtures/stream-analysis/media.log";
    // This profile has the same number as the web profile of SetUp but lies directly in the data
    // folder with another extension. The --stream switch decides which of the two is run, and the
    // .slp heading counted below proves the choice.
    qvtest::WriteFile(data / "00000001.slp", "[Profile]\r\nVersion=5\r\nDescription=Media site\r\nLogFilePath=" +
                                                  media + "\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    auto r = Run({"--stream", "--layout", "events", "--split", "client", "--name", "Media day"});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    const std::string& out = r.out;
    size_t at[3];
    const char* heads[3] = {"== view buffer 0 of 3: 10.0.0.1 ==\n", "== view buffer 1 of 3: 10.0.0.2 ==\n",
                            "== view buffer 2 of 3: 10.0.0.3 ==\n"};
    // Finds the three headings and checks that they rise in position. The offsets are used again
    // below to cut out the middle buffer.
    for (int i = 0; i < 3; ++i) {
        at[i] = out.find(heads[i]);
        ASSERT_NE(std::string::npos, at[i]) << heads[i] << out;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]);
        }
    }
    // Headings and activity names are counted over the whole output, one for each of the three
    // buffers, while the protocol line appears once for each of the six records.
    EXPECT_EQ(3u, Count(out, "Activity Detail for 00000001.slp\n")) << out;
    EXPECT_EQ(3u, Count(out, "Activity:\tMedia day\n")) << out;
    EXPECT_EQ(6u, Count(out, "Protocol:\tmms\n")) << out;
    EXPECT_TRUE(Contains(out.substr(at[1], at[2] - at[1]), "File:\t/news/evening.asf\nSize:\t0.0K\n")) << out;
    EXPECT_EQ(2u, Count(out, "Result:\tFailed, ")) << out;  // the 404 and the 999

    // Paging wraps here as in the web run: --next from buffer 2 of 3 arrives at buffer 0, and
    // nothing of the buffer it left may remain in the output.
    auto paged = Run({"--stream", "--layout", "columns", "--split", "client", "--view", "2", "--next"});
    ASSERT_EQ(0, paged.status) << paged.err;
    EXPECT_EQ(0u, paged.out.find("== view buffer 0 of 3: 10.0.0.1 ==\n")) << paged.out;
    EXPECT_EQ(0u, Count(paged.out, "10.0.0.3")) << paged.out;
}

}  // namespace activity_command_test
}  // namespace
