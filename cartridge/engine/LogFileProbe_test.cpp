/*
 * Drives LogFileProbe through whole polls, against files in a temporary folder and against test
 * HTTP and FTP servers, and checks the two filter functions with tables. The fixture collects the
 * raised events, while the baseline it owns carries position, size and flags from one poll to the
 * next, as a profile's stored state does. A polling test usually writes a log, polls once to take
 * the position, appends and polls again. A test that skips the first poll has to fill the baseline
 * itself.
 */
#include "cartridge/engine/LogFileProbe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "tests/support/Ci.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Numbers the lines from 0, each with its line end: Lines(3) is 21 bytes. The size of the result
// doubles as the expected position behind the last line.
std::string Lines(int count, const char* word = "line") {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(word) + " " + std::to_string(i) + "\n";
    return text;
}

// Each test gets a new fixture, so position, flags and events do not pass from one test to
// another. target_ holds pointers to baseline_ and record_.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook keeps this, so TearDown has to take it out before the fixture goes. It sees the
        // outage events too, and they must carry the same EventText as line events.
        SetAlertsForTesting([this](MonitorStatus& r, int state, const char* message) {
            events_.push_back({state, r.EventMessage});
            EXPECT_EQ(r.EventText, "New LogFile Entry");
            last_message_ = message;
        });
        path_ = dir_ / "app.log";
        target_.Type = kLogFile;
        target_.Host = path_;
        target_.Baseline = &baseline_;
        target_.Record = &record_;
        target_.MaxConnectMs = 5000;
        baseline_.FileMonitorFlags = 2;
        baseline_.ResetBaseline = true;  // a new profile
    }
    void TearDown() override { SetAlertsForTesting(nullptr); }

    // Drops the events of the poll before, so a test sees just those of this one. The message is
    // filled beforehand to show that the probe leaves it alone, whether it returns 1 or 0.
    int Poll() {
        events_.clear();
        char message[64] = "0 OK";
        int r = LogFileProbe(target_, message, sizeof message);
        EXPECT_STREQ(message, "0 OK");
        return r;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& event : events_) texts.push_back(event.second);
        return texts;
    }

    qvtest::TempDir dir_;
    std::string path_;
    MonitorStatus record_;
    FileBaseline baseline_;
    ProbeTarget target_;
    std::vector<std::pair<int, std::string>> events_;
    std::string last_message_;
};

TEST_F(LogFileTest, ReadsOnlyWhatWasAppendedAndWaitsForALinesEnd) {
    qvtest::WriteFile(path_, Lines(10000));
    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(events_.empty());  // what was there before is never reported
    EXPECT_EQ(baseline_.FileEoln, Lines(10000).size());
    EXPECT_FALSE(baseline_.ResetBaseline);

    Append(path_, "first\nsecond\r\nthird");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"first\n", "second\r\n"}));
    EXPECT_EQ(events_[0].first, 1);
    EXPECT_NE(last_message_.find("Log File:\t" + path_ + "\r\nsecond\r\n"), std::string::npos);
    // The first line is 6 bytes with its end and the second 8 with its two end characters, so the
    // unfinished third starts 14 bytes on.
    const uint64_t thirdStart = Lines(10000).size() + 14;
    EXPECT_EQ(baseline_.FileEoln, thirdStart);

    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(events_.empty());  // nothing new, and the half line is not reported
    Append(path_, " and its end\n");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"third and its end\n"});
    EXPECT_EQ(record_.EventMessage, "third and its end\n");
    EXPECT_EQ(baseline_.FileEoln, baseline_.FileSize);
}

TEST_F(LogFileTest, ARotatedLogIsReadWhollyOnlyBelowTheCutoff) {
    qvtest::WriteFile(path_, Lines(2000));
    Poll();
    // Replaced by a log of 10,000 bytes (above the cutoff): none of its
    // lines is tested, reading goes on behind its last line.
    std::string large(10000, 'x');
    // Lines(2000) is 18890 bytes, so a log of 10000 counts as shrunk. Its one line end is at
    // offset 5000, which puts the position at 5001; the 4999 bytes behind it are an unfinished
    // line.
    large[5000] = '\n';
    qvtest::WriteFile(path_, large);
    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(baseline_.FileEoln, 5001u);

    // Replaced by a log of 1000 bytes: every line is tested.
    std::string small;
    while (small.size() < 1000) small += "rotated\n";
    small.resize(1000);
    qvtest::WriteFile(path_, small);
    EXPECT_EQ(Poll(), 1);
    // 1000 bytes are exactly 125 lines of 8 bytes, so the last line is complete and the position
    // reaches the end.
    EXPECT_EQ(events_.size(), 125u);
    EXPECT_EQ(baseline_.FileEoln, 1000u);
}

TEST_F(LogFileTest, AnOutageRaisesOneEventAndItsEndAnother) {
    qvtest::WriteFile(path_, Lines(3));
    Poll();
    const uint64_t stored = baseline_.FileEoln;
    ASSERT_GT(stored, 0u);
    ::unlink(path_.c_str());
    EXPECT_EQ(Poll(), 0);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], std::make_pair(0, std::string("Failed to access specified logfile.")));
    // Bit 4 stays in the stored flags while the reported outage lasts, so a later poll can tell
    // that the event was already raised.
    EXPECT_EQ(baseline_.FileMonitorFlags & 4, 4);
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(events_.empty());  // once per outage

    qvtest::WriteFile(path_, "back\n");
    EXPECT_EQ(Poll(), 1);
    // The end of the outage is told before the new lines. The new log has 5 bytes, below the
    // cutoff, so it is read from its start although the stored position was 21.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Specified logfile is now accessible.", "back\n"}));
    EXPECT_EQ(events_[0].first, 1);
    EXPECT_EQ(baseline_.FileMonitorFlags & 4, 0);

    // Without bit 2 the outage is silent.
    baseline_.FileMonitorFlags = 0;
    ::unlink(path_.c_str());
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(events_.empty());
}

TEST_F(LogFileTest, TheFilterComparesFieldsWithoutTheLineEnd) {
    qvtest::WriteFile(path_, "");
    Poll();
    target_.LogFileFilter = 1;
    target_.LogFileFieldDelim = 32;
    // Fields count from 1: in "12:00 app ERROR disk full" the third is ERROR. A line with fewer
    // fields, such as "short line", does not pass.
    target_.LogFileField = 3;
    target_.LogFileComparison = 4;  // equals
    target_.FileComparator = "error";
    Append(path_, "12:00 app ERROR disk full\n12:01 app INFO fine\n12:02 app error\r\nshort line\n");
    EXPECT_EQ(Poll(), 1);
    // The last field is compared without its line end; the event keeps it.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"12:00 app ERROR disk full\n", "12:02 app error\r\n"}));

    // The quotes belong to the field, so the comparator needs them as well. In the line without
    // quotes the third field is just "no", which is not equal.
    target_.FileComparator = "\"no space\"";
    Append(path_, "12:03 app \"no space\" left\n12:04 app no space\n");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"12:03 app \"no space\" left\n"});

    target_.LogFileFieldDelim = 0;  // the whole line
    target_.LogFileComparison = 32;  // ends with
    target_.FileComparator = "FULL";
    Append(path_, "disk full\r\ndisk fine\n");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"disk full\r\n"});

    target_.LogFileFilter = 0;  // every line passes
    Append(path_, "a\nb\n\n");
    EXPECT_EQ(Poll(), 1);
    // The empty line counts as a line and raises its own event.
    EXPECT_EQ(events_.size(), 3u);
}

// An empty text counts as contained, so code 1 passes and code 2 fails for it. Code 3 fails too:
// the codes are single choices, not bits to be combined.
TEST(LogFileFilter, CompareTextTable) {
    struct Case {
        int code;
        const char* value;
        const char* text;
        bool passes;
    } cases[] = {
        {1, "Disk Error", "error", true},  {1, "", "", true},           {1, "", "x", false},
        {1, "abc", "", true},              {2, "abc", "B", false},      {2, "abc", "x", true},
        {2, "", "x", true},                {2, "abc", "", false},       {4, "Error", "ERROR", true},
        {4, "Errors", "error", false},     {8, "a", "A", false},        {8, "a", "b", true},
        {16, "Warning: x", "warn", true},  {16, "", "", true},          {16, "", "w", false},
        {16, "wa", "warn", false},         {32, "disk FULL", "full", true}, {32, "ll", "full", false},
        {32, "", "", true},                {3, "a", "a", false},        {0, "a", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareText(c.code, c.value, c.text), c.passes) << c.code << " '" << c.value << "' '" << c.text << "'";
}

// A leading blank yields an empty first field, while a run of blanks between fields is one cut.
// With a semicolon each one cuts, so "a;;b;" has four fields, two of them empty. A quote that is
// not closed takes the rest of the line.
TEST(LogFileFilter, SplitLogFieldsTable) {
    struct Case {
        const char* line;
        int delimiter;
        std::vector<std::string> fields;
    } cases[] = {
        {"a  b\t\tc", 32, {"a", "b", "c"}},
        {"1.2.3.4 - \"GET / HTTP/1.0\" 200", 32, {"1.2.3.4", "-", "\"GET / HTTP/1.0\"", "200"}},
        {" lead", 32, {"", "lead"}},
        {"a;;b;", ';', {"a", "", "b", ""}},
        {"x,\"y,z\",w", ',', {"x", "\"y,z\"", "w"}},
        {"one", ',', {"one"}},
        {"\"open quote, runs to the end", ',', {"\"open quote, runs to the end"}},
    };
    std::vector<std::string_view> fields;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SplitLogFields(c.line, c.delimiter, &fields);
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields);
    }
}

TEST_F(LogFileTest, OddContentNeverLosesThePosition) {
    qvtest::WriteFile(path_, "start\n");
    Poll();
    // A line far longer than a read block, and one of binary bytes.
    std::string binary = "\x01\x02\xff\xfe";
    // The length is passed because a plain literal would end at its first zero byte.
    binary += std::string("\0\0\0", 3);
    binary += "\n";
    Append(path_, std::string(300000, 'L') + "\n" + binary);
    EXPECT_EQ(Poll(), 1);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].second, std::string(255, 'L'));  // the event message is cut to its field
    EXPECT_EQ(baseline_.FileEoln, baseline_.FileSize);

    // The log shrinks between polls to a size above the cutoff: reading goes
    // on behind its last line, nothing old is reported twice.
    const uint64_t before = baseline_.FileEoln;
    // The log goes from 300015 bytes to 200000, which cuts inside the run of L, so the only line
    // end left is the sixth byte.
    ASSERT_EQ(::truncate(path_.c_str(), 200000), 0);
    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(baseline_.FileEoln, 6u);  // behind "start\n", the last line end left
    EXPECT_LT(baseline_.FileEoln, before);
}

TEST_F(LogFileTest, OffsetsBeyondFourGigabytes) {
    // A sparse log: the stored position lies above 4 GiB.
    const uint64_t big = (5ULL << 30);
    {
        std::ofstream out(path_, std::ios::binary);
    }
    if (::truncate(path_.c_str(), static_cast<off_t>(big)) != 0) GTEST_SKIP() << "no sparse files here";
    Append(path_, "far\naway\n");
    // With the fixture's reset this poll would only take a position; it has to go on from the
    // stored 5 GiB instead. Cut to 32 bits that offset would become 1 GiB and reading would start
    // in the wrong place.
    baseline_.ResetBaseline = false;
    baseline_.FileSize = big;
    baseline_.FileEoln = big;
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"far\n", "away\n"}));
    EXPECT_EQ(baseline_.FileEoln, big + 9);
}

TEST_F(LogFileTest, ALogServedOverHttpOrFtpIsReadTheSameWay) {
    qvtest::HttpServer http;
    ASSERT_TRUE(http.ok());
    http.SetText("/logs/app.log", Lines(5));
    target_.Host = http.Url("/logs/app.log");
    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(baseline_.FileEoln, Lines(5).size());
    http.AppendText("/logs/app.log", "over http\npartial");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"over http\n"});
    const uint64_t kept = baseline_.FileEoln;
    // A server that breaks off the copy: nothing is read and the position
    // stays.
    http.SetMode(qvtest::HttpServer::Mode::kEarlyClose);
    http.AppendText("/logs/app.log", " line\n");
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(baseline_.FileEoln, kept);
    http.SetMode(qvtest::HttpServer::Mode::kNormal);
    EXPECT_EQ(Poll(), 1);
    // Only the line is expected. Bit 2 is set, yet no accessible event comes first, so a broken
    // copy does not count as an outage.
    EXPECT_EQ(Texts(), std::vector<std::string>{"partial line\n"});

    qvtest::TempDir root;
    qvtest::WriteFile(root / "app.log", Lines(5));
    qvtest::FtpServer ftp({root.path()});
    if (!ftp.ok()) QVTEST_SKIP_OUTSIDE_CI("no FTP server: " + ftp.error());
    target_.Host = ftp.Url("/app.log");
    target_.UserName = ftp.options().user;
    target_.Password = ftp.options().password;
    baseline_ = FileBaseline();
    baseline_.ResetBaseline = true;
    EXPECT_EQ(Poll(), 1);
    EXPECT_TRUE(events_.empty());
    Append(root / "app.log", "over ftp\n");
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"over ftp\n"});
    // No copy is left behind.
    target_.Host = ftp.Url("/missing.log");
    EXPECT_EQ(Poll(), 0);
}

}  // namespace
