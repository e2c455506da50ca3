#include "logsource/LogFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "logsource/CharacterizeHooks.h"
#include "logsource/LogParseTestSupport.h"
#include "logsource/RefererAgentLog.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(DetectLogFormatTest, LinesOfEachShape) {
    struct {
        const char* line;
        uint32_t format;
    } cases[] = {
        // The streaming-media engine gives a "format=" header no format and
        // knows no log that begins with a time in seconds.
        {"format=%h %l\n", Flavor::kStream ? LOGFMT_UNDETERMINED : LOGFMT_COMMON},
        {"#Fields: date time c-ip\n", LOGFMT_W3C},
        {"1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n", LOGFMT_COMMON},
        {"1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1 \"-\" \"Mozilla/4.0 (compatible; MSIE)\"\n",
         LOGFMT_COMMON},
        {"http://a/b -> /index.html\n", LOGFMT_REFERER},
        {"Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\n", LOGFMT_AGENT},
        {"1100000000.123    45 10.0.0.1 TCP_MISS/200 1024 GET http://x/ - DIRECT/x text/html\n",
         Flavor::kStream ? LOGFMT_UNDETERMINED : LOGFMT_SQUID},
        {"110000000.12 45 10.0.0.1 TCP_MISS/200 1024 GET http://x/ - DIRECT/x text/html\n", LOGFMT_UNDETERMINED},
        {"[23/Dec/1999:10:00:00] \"http://ref/page\"\n", LOGFMT_DOMINO_REFERER},
        {"[23/Dec/1999:10:00:00] \"Mozilla/4.0\"\n", LOGFMT_DOMINO_AGENT},
        {"[23/Dec/1999:10:00:00] \"\"\n", LOGFMT_UNDETERMINED},
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p\n", LOGFMT_IIS},
        {"a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\n", LOGFMT_WINFORMAT},
        {"a|b|c|d|e|f|g|h|i|j\n", LOGFMT_ZEUS},
        {"Dec 23 10:00:00 1999 1.2.3.4 GET /a 200 1 x\n", LOGFMT_EMWAC},
        {"log { x }\n", LOGFMT_OPENMARKET},
        {"just words\n", LOGFMT_UNDETERMINED},
    };
    for (const auto& c : cases) {
        std::string text = c.line;
        EXPECT_EQ(DetectLogFormat(nullptr, text.data(), 0, text.size()), c.format) << c.line;
    }
}

// The block-wise test answers as the byte-wise one for every line: lines of
// every shape, long lines (the byte lanes are summed every 255 blocks),
// lines whose deciding byte is the last one, and random lines made of the
// deciding bytes.
// A line confirmed Common without the full test must be one the full test
// finds Common; every byte that could make it anything else sends it to
// the full test.
TEST(DetectLogFormatTest, ConfirmedCommonLinesAreCommonByTheFullTest) {
    const std::string common = "1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET /a HTTP/1.0\" 200 1";
    struct {
        std::string line;
        bool confirmed;
    } cases[] = {
        {common, true},
        {common + " \"-\" \"Mozilla/4.0 (compatible; MSIE 6.0)\"", true},
        {common + " [WinNT_4.0_6.0.7.380_play32] [id] [Stat1: 1 2] 1 2 3", true},
        {common + " \"-\" \"a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\"", false},
        {common + " \"-\" \"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p\"", false},
        {common + " \"-\" \"KHTML, like Gecko\"", false},
        {common + " \"-\" \"a|b|c|d|e|f|g|h|i|j\"", false},
        // A byte the quick test does not tell apart (here '~') leaves the
        // answer to the full test.
        {common + " \"-\" \"/~user/\"", false},
        {common + " \"log {x}\" \"-\"", false},
        {common + " \"http://a/ -> b\" \"-\"", false},
        {"[23/Dec/1999:10:00:00] \"Mozilla/4.0\"", false},
        {"#Fields: date [time]", false},
        {"format=%h [%t]", false},
        // No bracket: no Common candidate by shape.
        {"Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)", false},
        // Nine blanks and two colons: an EMWAC line for the full test.
        {"Dec 23 10:00:00 1999 1.2.3.4 GET [a] 200 1 x", false},
        // Lines longer than a block, and one ending inside one.
        {common + " \"-\" \"" + std::string(40, 'x') + "\"", true},
        {common + std::string(37, ' '), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LineKeepsCommonShape(nullptr, c.line.data(), c.line.size()), c.confirmed);
        if (LineKeepsCommonShape(nullptr, c.line.data(), c.line.size())) {
            EXPECT_EQ(DetectLogFormat(nullptr, c.line.data(), 0, c.line.size()), uint32_t{LOGFMT_COMMON});
        }
    }
    // Only the line counts, not what follows its end.
    const std::string twoLines = common + "\na\tb,c|d{e>f";
    EXPECT_TRUE(LineKeepsCommonShape(nullptr, twoLines.data(), common.size()));
}

// The quick confirmation answers as its definition, byte by byte, for
// random lines of every length around the block size: the blank and colon
// counts may stop at any block, a bracket or a rare byte may stand in the
// last bytes (looked at a second time) or past the line's end.
TEST(DetectLogFormatTest, CommonConfirmationAnswersAsItsDefinition) {
    auto byDefinition = [](const std::string& line) {
        if (line.empty() || line[0] == '#' || line[0] == '[' || line.rfind("format=", 0) == 0) return false;
        unsigned blanks = 0, colons = 0;
        bool bracket = false;
        for (char c : line) {
            // Any other byte below ' ' or above 'z' sends the line to the
            // full test too.
            const auto u = static_cast<unsigned char>(c);
            if (u < ' ' || u > 'z' || c == ',' || c == '>') return false;
            bracket = bracket || c == '[' || c == ']';
            blanks += c == ' ';
            colons += c == ':';
        }
        return bracket && !(blanks == 9 && colons == 2);
    };
    const char kAlphabet[] = "xxxxxxxxxxxxxxxx      ::[]\t,|{>}~\x01\x7f\x80\xe9";
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int n = 0; n < 30000; ++n) {
        std::string line(next() % 100, 'x');
        // Mostly plain bytes: a rare byte now and then, so that many lines
        // are confirmed.
        for (char& c : line) c = kAlphabet[next() % (next() % 8 ? 26 : sizeof kAlphabet - 1)];
        std::string behind = line + (next() % 2 ? "\n>\t{" : "\n[ ");
        SCOPED_TRACE(line);
        ASSERT_EQ(LineKeepsCommonShape(nullptr, behind.data(), line.size()), byDefinition(line));
    }
}

// Long Common lines of every length up to a few hundred bytes: one rare
// byte anywhere in them, the first block, the middle ones or the last bytes,
// sends the line to the full test; without it the line is confirmed.
TEST(DetectLogFormatTest, CommonConfirmationSeesARareByteAnywhereInALongLine) {
    const std::string head = "10.1.1.44 - - [02/Mar/2026:00:01:12 +0000] \"GET /radio/live.ra RTSP/1.0\" 200 2030";
    for (size_t length = head.size(); length <= 330; ++length) {
        std::string line = head + std::string(length - head.size(), '7');
        for (size_t i = head.size(); i < length; i += 5) line[i] = ' ';
        // Whatever follows the line's end counts for nothing.
        const std::string behind = "\n,>\t";
        ASSERT_TRUE(LineKeepsCommonShape(nullptr, (line + behind).data(), length)) << length;
        for (size_t at = 1; at < length; ++at) {
            for (char rare : {',', '>', '\t', '\x80', '~'}) {
                std::string bad = line;
                bad[at] = rare;
                ASSERT_FALSE(LineKeepsCommonShape(nullptr, (bad + behind).data(), length))
                    << length << " bytes, rare byte at " << at;
            }
        }
    }
}

// A confirmed line comes back marked: every blank, double quote and ']' of
// it and nothing else, wherever the line ends in its last block and past
// the 64-byte words; the searches by the marks answer as a byte-by-byte
// search from every position. The marks never change the answer, and a
// line too short or too long for them is confirmed without them.
TEST(DetectLogFormatTest, ConfirmedLineIsMarkedWhereItsBytesAre) {
    const char kAlphabet[] = "xxxxxxxxxxxxxxxx      \"\"]][:9,\t";
    uint32_t seed = 4242;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    auto isOf = [](LineMarks::Class c, char byte) {
        return c == LineMarks::kBlank ? byte == ' ' : c == LineMarks::kQuote ? byte == '"' : byte == ']';
    };
    int marked = 0;
    for (int n = 0; n < 4000; ++n) {
        std::string line(next() % 600, 'x');
        for (char& c : line) c = kAlphabet[next() % (next() % 64 ? sizeof kAlphabet - 3 : sizeof kAlphabet - 1)];
        // Behind the line: bytes of every class, which must stay unmarked.
        const std::string text = line + "\n ]\" ]\"";
        SCOPED_TRACE(line);
        LineMarks marks;
        const bool confirmed = LineKeepsCommonShape(nullptr, text.data(), line.size(), &marks);
        ASSERT_EQ(confirmed, LineKeepsCommonShape(nullptr, text.data(), line.size()));
        if (!confirmed || line.size() < 32 || line.size() > LineMarks::kMaxLength) {
            ASSERT_FALSE(marks.filled);
            continue;
        }
        ASSERT_TRUE(marks.filled);
        ASSERT_EQ(marks.length, line.size());
        ++marked;
        for (auto c : {LineMarks::kBlank, LineMarks::kQuote, LineMarks::kClose}) {
            size_t nextOf = line.size(), nextNot = line.size();
            for (size_t i = line.size() + 1; i-- > 0;) {
                if (i < line.size() && isOf(c, line[i])) nextOf = i;
                if (i < line.size() && !isOf(c, line[i])) nextNot = i;
                ASSERT_EQ(marks.Next(c, i), nextOf) << "class " << c << " from " << i;
                ASSERT_EQ(marks.NextNot(c, i), nextNot) << "class " << c << " from " << i;
            }
        }
        for (size_t i = 0; i <= line.size(); ++i) {
            size_t either = i;
            while (either < line.size() && line[either] != ' ' && line[either] != '"') ++either;
            ASSERT_EQ(marks.NextEither(LineMarks::kBlank, LineMarks::kQuote, i), either) << i;
        }
    }
    EXPECT_GT(marked, 1000);
    // Too short or too long for marks, still confirmed.
    for (size_t length : {size_t{31}, LineMarks::kMaxLength + 1}) {
        const std::string line = "h [" + std::string(length - 3, 'x');
        LineMarks marks;
        EXPECT_TRUE(LineKeepsCommonShape(nullptr, line.data(), line.size(), &marks)) << length;
        EXPECT_FALSE(marks.filled) << length;
    }
}

TEST(DetectLogFormatTest, BlockwiseShapeTestAnswersAsTheBytewiseOne) {
    std::vector<std::string> lines = {
        "", "a", "->", "x->", "log{", " log {", "LOG\t{", "a/b (c; d)", "a/b (c; d) [", "[a] x/y (c; d)",
        "1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET /a->b HTTP/1.0\" 200 1",
        "Dec 23 10:00:00 1999 1.2.3.4 GET /a 200 1 x", "a|b|c|d|e|f|g|h|i|j|k",
    };
    lines.push_back(std::string(15, ',') + "\"");
    lines.push_back(std::string(11, '\t') + "x\t" + std::string(20, ','));
    lines.push_back(std::string(5000, ' ') + "a/b (c; d)");              // 312 blocks of blanks
    lines.push_back(std::string(4096 + 9, ' ').replace(4096, 9, "::|||||||"));  // counts beyond a fold
    std::string ninth(4095 * 2, 'x');
    for (int i = 0; i < 9; ++i) ninth[static_cast<size_t>(i) * 900] = ' ';
    ninth[17] = ninth[4095 * 2 - 1] = ':';
    lines.push_back(ninth);
    // Random lines over the bytes the test looks at, of every length
    // around the block size.
    const char kAlphabet[] = "\"[]-{/(;)>\t, :|logLOGx0\x80\x01";
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int n = 0; n < 20000; ++n) {
        std::string line(next() % 70, ' ');
        for (char& c : line) c = kAlphabet[next() % (sizeof kAlphabet - 1)];
        lines.push_back(line);
        // The same without '>' or ')': lines whose quotes and brackets count
        // only as present.
        for (char gone : {'>', ')'}) {
            std::string without = line;
            for (char& c : without)
                if (c == gone) c = 'x';
            lines.push_back(without);
        }
    }
    for (const std::string& line : lines) {
        ASSERT_EQ(DecideLineShape(line.data(), line.size()), DecideLineShapeBytewise(line.data(), line.size()))
            << "line of " << line.size() << " bytes: " << line.substr(0, 80);
    }
}

// Counts what the line reader reports.
class Counter : public CharacterizeListener {
public:
    void CountUsable(const char*, uint32_t, uint32_t, uint32_t, const char*, const char*) override { ++usable; }
    void CountUnparsable(const char*, uint64_t offset) override { unparsable.push_back(offset); }
    void CountSkipped(const char*, uint64_t) override { ++skipped; }
    int PrematureEnd(const char*, uint64_t) override { return ++premature; }
    int usable = 0, skipped = 0, premature = 0;
    std::vector<uint64_t> unparsable;
};

class ParseNextLogRecordTest : public LogParseTest {
protected:
    void SetUp() override {
        LogParseTest::SetUp();
        previous_ = SetCharacterizeListener(&counter);
    }
    void TearDown() override {
        SetCharacterizeListener(previous_);
        LogFile_Close(&log);
        LogParseTest::TearDown();
    }
    // Every record of the log read from the start as the sequential reader
    // does, as "URL" texts.
    std::vector<std::string> ReadAll(const std::string& path, uint32_t window = 32768) {
        std::vector<std::string> urls;
        LogFile_Close(&log);
        EXPECT_EQ(LogFile_Open(&log, path.c_str(), 0, kLogAccessSequential), 1) << path;
        ZanRecord* record = Attached("");
        ZanRecord_ReleaseLine(record);
        uint64_t offset = 0;
        while (offset < log.size) {
            uint64_t next = offset;
            int result = ParseNextLogRecord(&log, offset, record, &next, window, 0);
            if (result == kRecordReady) urls.push_back(Str(record->lpszURL));
            if (next <= offset) break;
            offset = next;
        }
        return urls;
    }
    Counter counter;
    LogFile log;
    qvtest::TempDir dir;

private:
    CharacterizeListener* previous_ = nullptr;
};

TEST_F(ParseNextLogRecordTest, FixturesGiveTheirRecords) {
    struct {
        const char* name;
        std::vector<std::string> urls;
        size_t unparsable;
    } cases[] = {
        {"common.log", {"/a.html", "/cgi-bin/form.cgi", "/b.html"}, 0},
        {"combined.log", {"/index.html", "/search?q=caf\xC3\xA9", "*"}, 0},
        {"cookie.log", {"/shop/"}, 0},
        {"proxy.log", {"http://www.example.org/page.html"}, 0},
        {"extended-request.log", {"/cgi/run.cgi", "/cgi/find.cgi?item=42", "/after.html"}, 0},
        {"companion.log", {"/one.html", "/two.html", "/three.html"}, 0},
        {"referer.log", {"/index.html", "/products/widgets.html"}, 0},
        {"agent.log", {"/", "/"}, 0},
        {"truncated.log", {"/first.html", "/last.html"}, 0},
        {"binary.log", {"/before.html", "/after.html"}, 2},
        {"empty.log", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counter = Counter{};
        EXPECT_EQ(ReadAll(qvtest::FixturePath(std::string("logs/") + c.name)), c.urls);
        EXPECT_EQ(counter.unparsable.size(), c.unparsable);
        LogFile_Close(&log);
    }
}

TEST_F(ParseNextLogRecordTest, FixedFormatLogRetriesABrokenLineWithDetection) {
    std::string good = "1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET /a HTTP/1.0\" 200 1\n";
    std::string bad = "1.2.3.4 - - [23/Dec/1999:10:00:00 +0000 \"GET /broken HTTP/1.0\" 200 1\n";
    qvtest::WriteFile(dir / "x.log", good + bad + good);
    EXPECT_EQ(ReadAll(dir / "x.log").size(), 2u);
    EXPECT_EQ(log.lineFormat, LOGFMT_COMMON);
    ASSERT_EQ(counter.unparsable.size(), 1u);
    EXPECT_EQ(counter.unparsable[0], good.size());
}

TEST_F(ParseNextLogRecordTest, NoParsableLineWithinTheWindowEndsTheCall) {
    std::string junk;
    for (int i = 0; i < 20; ++i) junk += "not a log line at all\n";
    std::string good = "1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET /a HTTP/1.0\" 200 1\n";
    qvtest::WriteFile(dir / "x.log", junk + good);
    ASSERT_EQ(LogFile_Open(&log, (dir / "x.log").c_str(), 0, kLogAccessRandom), 1);
    ZanRecord* record = Attached("");
    ZanRecord_ReleaseLine(record);
    uint64_t next = 0;
    EXPECT_EQ(ParseNextLogRecord(&log, 0, record, &next, 100, 1), kNoMoreRecords);
    EXPECT_EQ(record->lpLineBuf, nullptr);
    EXPECT_GE(next, 100u);
    EXPECT_EQ(counter.premature, 1);
    EXPECT_EQ(ParseNextLogRecord(&log, 0, record, &next, 100000, 1), kRecordReady);
    EXPECT_EQ(next, junk.size() + good.size());
    // Window 0: only the line at the offset.
    EXPECT_EQ(ParseNextLogRecord(&log, junk.size(), record, &next, 0, 1), kRecordReady);
}

TEST_F(ParseNextLogRecordTest, ALineLongerThanTheBufferIsOneBadLine) {
    // A request of 200 KB between two good lines, in a log of a fixed
    // format and at the start of a log still being detected; a last line
    // without line end that is longer than the buffer.
    std::string first = "1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET /first HTTP/1.0\" 200 1\n";
    std::string longLine = "1.2.3.4 - - [23/Dec/1999:10:00:01 +0000] \"GET /" + std::string(200 * 1024, 'x') +
                           " HTTP/1.0\" 200 1\n";
    std::string last = "1.2.3.4 - - [23/Dec/1999:10:00:02 +0000] \"GET /last HTTP/1.0\" 200 1\n";
    struct {
        const char* name;
        std::string text;
        std::vector<std::string> urls;
        uint64_t badAt;
    } cases[] = {
        {"middle", first + longLine + last, {"/first", "/last"}, first.size()},
        {"first", longLine + last, {"/last"}, 0},
        {"unended last", first + longLine.substr(0, longLine.size() - 1), {"/first"}, first.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counter = Counter{};
        qvtest::WriteFile(dir / "long.log", c.text);
        EXPECT_EQ(ReadAll(dir / "long.log", 100000), c.urls);
        EXPECT_EQ(counter.unparsable, std::vector<uint64_t>{c.badAt});
        LogFile_Close(&log);
    }
    // One call passes the long line and answers the record behind it, even
    // with a window shorter than the line.
    qvtest::WriteFile(dir / "long.log", first + longLine + last);
    ASSERT_EQ(LogFile_Open(&log, (dir / "long.log").c_str(), 0, kLogAccessRandom), 1);
    ZanRecord* record = Attached("");
    ZanRecord_ReleaseLine(record);
    uint64_t next = 0;
    ASSERT_EQ(ParseNextLogRecord(&log, first.size(), record, &next, 100000, 0), kRecordReady);
    EXPECT_EQ(Str(record->lpszURL), "/last");
    EXPECT_EQ(next, first.size() + longLine.size() + last.size());
    // A window of 0 tries the long line only.
    EXPECT_EQ(ParseNextLogRecord(&log, first.size(), record, &next, 0, 0), kNoMoreRecords);
    EXPECT_EQ(next, first.size() + longLine.size());
}

TEST_F(ParseNextLogRecordTest, ReferrerLogLinesShareOneTime) {
    ReadAll(qvtest::FixturePath("logs/referer.log"));
    // Each record of the log had the same synthetic time; check with two
    // lines read apart.
    ZanRecord* record = Attached("");
    ZanRecord_ReleaseLine(record);
    uint64_t next = 0;
    ASSERT_EQ(ParseNextLogRecord(&log, 0, record, &next, 0, 0), kRecordReady);
    uint32_t first = record->tTime;
    EXPECT_EQ(Str(record->lpszReferrer), "http://www.example.com/links.html");
    // The web engine marks the record; the streaming-media engine leaves its
    // flags alone and tells it by its format.
    EXPECT_EQ(record->dwFlags & (REC_SAMETIME | REC_NOTIME), Flavor::kStream ? 0u : REC_SAMETIME | REC_NOTIME);
    EXPECT_EQ(record->wLogFormat, LOGFMT_REFERER);
    EXPECT_TRUE(RecordHasNoTime(record));
    ASSERT_EQ(ParseNextLogRecord(&log, next, record, &next, 0, 0), kRecordReady);
    EXPECT_EQ(record->tTime, first);
    EXPECT_NE(first, 0u);

    qvtest::WriteFile(dir / "r.log", "no arrow here at all -- >\n");
    EXPECT_TRUE(ReadAll(dir / "r.log").empty());
}

// The real server log: every line a record.
TEST_F(ParseNextLogRecordTest, RealApacheCombinedLog) {
    std::string path = qvtest::SharedTestData("real/apache-combined-10k.log");
    if (!qvtest::FileExists(path)) GTEST_SKIP() << "not found: " << path;
    std::vector<std::string> urls = ReadAll(path);
    EXPECT_EQ(urls.size(), 10000u);
    EXPECT_TRUE(counter.unparsable.empty()) << "first unparsable offset " << counter.unparsable.front();
    EXPECT_EQ(counter.usable, 10000);
    EXPECT_EQ(urls.front(), "/presentations/logstash-monitorama-2013/images/kibana-search.png");
}

// A record read in any order, on a reader that read other lines before,
// gives what a reader opened afresh gives: nothing a read leaves behind in
// the reader (a line end found, a line's shape) may change another read.
// The lines behind a Common line: another one, short and long (marked)
// lines, a companion opening with '/' that the quick shape test keeps (it
// holds a bracket), an "agent | referrer" companion, a log line holding a
// '|', and media lines whose tails differ field by field.
TEST_F(ParseNextLogRecordTest, RecordsReadInAnyOrderGiveWhatAFreshReaderGives) {
    const std::string date = " - - [23/Dec/1999:10:00:00 +0000] ";
    const std::string tail =
        " [Linux_2.2_6.0.6.45_linux_RN01_EN_686] [aac3ecf3-4cce] [Stat1: 2028 0 0 0 0 ATRC_Audio] [Stat2: 2028 "
        "768000 2 0 0 8 0 0 1 0 5739 RV40_Video] [Stat3:435;795;215;] 10.43.7.3-89256.43 60 21 3 0 2 [UNKNOWN] "
        "192.168.10.1 141 2030 0";
    const std::string otherTail =
        " [Win98_4.10_6.0.9.584_play32_RN01_EN_686] [b6139b12-1d5d] [Stat1: 9171 1 0 0 0 Cook_Audio] [Stat2: 9171 "
        "300000 2 0 0 14 0 0 1 0 8731 RV20_Video] [Stat3:742;] 10.82.7.3-55784.82 600 244 0 0 0 [UNKNOWN] "
        "192.168.10.3 483 9175 0";
    const std::string text =
        "10.1.1.1" + date + "\"GET /a.html HTTP/1.0\" 200 10\n" +
        "10.1.1.2" + date + "\"GET /b.html HTTP/1.0\" 200 20 \"http://r/b\" \"Agent/1.0\"\n" +
        "h" + date + "\"GET / HTTP/1.0\" 200 1\n" +
        "10.1.1.3" + date + "\"GET /c.rm RTSP/1.0\" 200 2030000" + tail + "\n" +
        "10.1.1.4" + date + "\"GET /d.rm RTSP/1.0\" 404 9175000" + otherTail + "\n" +
        "10.1.1.5" + date + "\"GET /e.html HTTP/1.0\" 200 50\n" +
        "/e.html 200 50 Mozilla/4.0[compatible] http://ref/e\n" +
        "10.1.1.6" + date + "\"GET /f.html HTTP/1.0\" 200 60\n" +
        "[agent] Mozilla/3.0 (Win95; I) | http://ref/f\n" +
        "10.1.1.7" + date + "\"GET /g.rm RTSP/1.0\" 200 2030000" + tail + "\n" +
        "10.1.1.8" + date + "\"GET /h|i.html HTTP/1.0\" 200 80\n" +
        "10.1.1.9" + date + "\"GET /j.rm RTSP/1.0\" 404 9175000" + otherTail + "\n";
    qvtest::WriteFile(dir / "x.log", text);
    const std::string path = dir / "x.log";
    ZanRecord* record = Attached("");
    ZanRecord_ReleaseLine(record);
    // The record at offset as text, with the offset behind it.
    const auto read = [&](LogFile* from, uint64_t offset) {
        uint64_t next = offset;
        if (ParseNextLogRecord(from, offset, record, &next, 32768, 1) != kRecordReady) return std::string("none");
        return Str(record->lpszURL) + "|" + Str(record->lpszAgent) + "|" + Str(record->lpszReferrer) + "|" +
               std::to_string(record->dwStatus) + "|" + std::to_string(record->dwBytes) + "|" +
               std::to_string(record->dwFileLength) + "|" + Str(record->lpszAudioCodec) + "|" +
               Str(record->lpszVideoCodec) + "|" + std::to_string(next);
    };

    std::vector<uint64_t> offsets;
    std::vector<std::string> fresh;
    for (uint64_t offset = 0; offset < text.size();) {
        LogFile own;
        ASSERT_EQ(LogFile_Open(&own, path.c_str(), 0, kLogAccessRandom), 1);
        std::string got = read(&own, offset);
        LogFile_Close(&own);
        ASSERT_NE(got, "none") << offset;
        offsets.push_back(offset);
        fresh.push_back(got);
        offset = std::stoull(got.substr(got.rfind('|') + 1));
    }
    ASSERT_EQ(offsets.size(), 10u);
    EXPECT_EQ(fresh[5].substr(0, fresh[5].find('|')), "/e.html");
    EXPECT_NE(fresh[5].find("Mozilla/4.0[compatible]|http://ref/e"), std::string::npos);
    EXPECT_NE(fresh[6].find("Mozilla/3.0 (Win95; I)|http://ref/f"), std::string::npos);

    // In order, backwards, and every other record then the ones between.
    std::vector<std::vector<size_t>> orders(3);
    for (size_t i = 0; i < offsets.size(); ++i) {
        orders[0].push_back(i);
        orders[1].push_back(offsets.size() - 1 - i);
    }
    for (size_t start : {0u, 1u})
        for (size_t i = start; i < offsets.size(); i += 2) orders[2].push_back(i);
    for (const auto& order : orders) {
        ASSERT_EQ(LogFile_Open(&log, path.c_str(), 0, kLogAccessRandom), 1);
        for (size_t i : order) EXPECT_EQ(read(&log, offsets[i]), fresh[i]) << "record " << i;
        LogFile_Close(&log);
    }
}

// Every field of a record as text: each text pointer with where it points
// (into the line, into the record, the shared empty text), the numbers, the
// fixed texts (the second text behind a NUL too), and the first lineBytes
// bytes of the line copy as the parser cut them (what lies behind the bytes
// the line was read from is no part of the record).
std::string RecordFields(const ZanRecord& r, size_t lineBytes) {
    std::string out;
    const auto where = [&r](const char* p) -> std::string {
        if (!p) return "null";
        if (IsEmptyText(p)) return "empty";
        const auto at = [p](const void* start, size_t size) {
            auto q = reinterpret_cast<uintptr_t>(p), s = reinterpret_cast<uintptr_t>(start);
            return q >= s && q - s < size ? static_cast<long>(q - s) : -1L;
        };
        if (long i = at(r.lpLineBuf, r.dwLineBufSize); i >= 0) return "line+" + std::to_string(i) + "=" + p;
        if (long i = at(&r, sizeof r); i >= 0) return "record+" + std::to_string(i) + "=" + p;
        return std::string("other=") + p;
    };
    const char* const texts[] = {r.lpszURLPath,      r.lpszURLExt,      r.lpszURLQuery,     r.lpszURLLowerPath,
                                 r.lpszURLLowerExt,  r.lpszURLLowerQuery, r.lpszReserved1[0], r.lpszReserved1[1],
                                 r.lpszReserved1[2], r.lpszReserved1[3], r.lpszProtocol,     r.lpszURL,
                                 r.lpszSite,         r.lpszUser,        r.lpszReferrer,     r.lpszAgent,
                                 r.lpszCookie,       r.lpszStatus,      r.lpszBytesReceived, r.lpszBytesSent,
                                 r.lpszMethod,       r.lpszClientHost,  r.lpszDate,         r.lpszServerName,
                                 r.lpszReserved2,    r.lpszReserved3[0], r.lpszReserved3[1], r.lpszAudioCodec,
                                 r.lpszVideoCodec,   r.lpszClientOS,    r.lpszHostExe,      r.lpszHostExeVersion};
    for (const char* text : texts) out += where(text) + "|";
    const uint64_t numbers[] = {r.dwRecordSize,   r.wReserved,        r.tTimeCopy,        r.dwReserved,
                                r.dwFlags,        r.tTime,            r.wMethod,          r.dwBytes,
                                r.bSuccess,       r.dwStatus,         r.fIncremental,     r.wLogFormat,
                                r.wServer,        r.dwHitClass,       r.dwStreamFlags,    r.dwPacketsSent,
                                r.dwPacketsReceived, r.dwPacketsResent, r.dwQuality,      r.dwAverageBandwidth,
                                r.dwBufferTime,   r.dwServerCpu,      r.dwTotalClients,   r.dwFileLength,
                                r.dwDuration,     r.dwSpareCount,     r.dwReserved2,      r.dwReserved3,
                                r.fParsed};
    for (uint64_t n : numbers) out += std::to_string(n) + ",";
    const auto twoTexts = [](const char* text) { return std::string(text) + "\\0" + (text + std::strlen(text) + 1); };
    out += std::string("|") + r.szHost + "|" + r.szDomain + "|" + twoTexts(r.szOrgType) + "|" +
           twoTexts(r.szCountry) + "|" + r.szSite + "|" + r.szSessionId + "|" + r.szURL + "|" + r.szURLLower;
#if !ZAN_FLAVOR_STREAM
    out += r.lpQueryParams ? "|query" : "|no query";
#endif
    if (r.lpLineBuf) out += "|" + std::string(r.lpLineBuf, std::min<size_t>(lineBytes, r.dwLineBufSize));
    return out;
}

// A log read from its start, record by record, gives every record exactly
// as a reader opened afresh at that record's offset and told the format of
// the line before gives it (its buffer is empty: it reads the line the
// general way): every field, the line as the parser cut it, the offset
// behind it. The lines are of every
// shape the reading of a Common log tells apart, and they fall on the
// buffer's end at many places (the log is read through several buffers,
// and a line ends exactly at the end of the first one).
TEST_F(ParseNextLogRecordTest, EveryLineShapeReadsAsAFreshReaderReadsIt) {
    const std::string date = " - - [23/Dec/1999:10:00:00 +0000] ";
    const auto plain = [&](const std::string& host, const std::string& url) {
        return host + date + "\"GET " + url + " HTTP/1.0\" 200 10 \"http://ref.example/\" \"Mozilla/4.0\"\n";
    };
    const std::vector<std::string> shapes = {
        plain("10.1.1.1", "/a.html"),
        // CR LF, and a CR alone inside a line.
        "10.1.1.2" + date + "\"GET /crlf.html HTTP/1.0\" 200 20\r\n",
        "10.1.1.3" + date + "\"GET /cr\r.html HTTP/1.0\" 200 20\n",
        // An empty line, and two, behind a line.
        plain("10.1.1.4", "/before-empty.html") + "\n",
        plain("10.1.1.5", "/before-two-empty.html") + "\r\n\n",
        // Hosts that are nearly addresses, and a name.
        plain("10.1.1.256", "/h1"), plain("10.1.1", "/h2"), plain("10.1.1.1.", "/h3"), plain("1.2.3.4a", "/h4"),
        plain("1.2.3.04", "/h5"), plain("0.0.0.0", "/h6"), plain("255.255.255.255", "/h7"),
        plain("www.example.com", "/h8"),
        // A line of more bytes than a line is marked for, and of just as many.
        plain("10.1.1.6", "/" + std::string(600, 'l')),
        plain("10.1.1.7", "/" + std::string(512 - plain("10.1.1.7", "/").size(), 'm')),
        plain("10.1.1.7", "/" + std::string(513 - plain("10.1.1.7", "/").size(), 'n')),
        // Short lines, one of them a record.
        "h" + date + "\"GET / HTTP/1.0\" 200 1\n", "h - - [1/Jan/2000:00:00:00] \"G /\" 2 1\n",
        // A tab, a byte above 127, a control byte.
        "10.1.1.8" + date + "\"GET /tab\t.html HTTP/1.0\" 200 30\n",
        plain("10.1.1.9", "/caf\xC3\xA9.html"),
        "10.1.1.10" + date + "\"GET /bell\x07.html HTTP/1.0\" 200 30\n",
        // Companion lines of both kinds, and a line that holds a '|'.
        plain("10.1.2.1", "/with-companion.html") + "/with-companion.html 200 50 Mozilla/4.0[compatible] http://ref/e\n",
        plain("10.1.2.2", "/with-agent.html") + "[agent] Mozilla/3.0 (Win95; I) | http://ref/f\n",
        plain("10.1.2.3", "/with-bar.html") + "Mozilla/3.0 | http://ref/g\n",
        plain("10.1.2.4", "/h|i.html"),
        // An extended request, a proxy request, a cookie, a query.
        "10.1.3.1" + date + "\"GET /cgi/find.cgi, Mozilla/4.0 | http://ref/,HTTP/1.0\" 200 10\n",
        plain("10.1.3.2", "http://www.example.org/page.html"),
        "10.1.3.3" + date + "\"GET /shop/ HTTP/1.0\" 200 10 \"-\" \"Mozilla/4.0\" \"id=12345\"\n",
        plain("10.1.3.4", "/search?q=a+b&page=2"),
        // A header line, a broken line, junk, a directive.
        "format=%h %l %u %t \"%r\" %>s %b\n",
        "10.1.4.1" + date + "\"GET /broken HTTP/1.0\" x\n",
        "not a log line at all, just words\n",
        "\x01\x02" + plain("10.1.4.2", "/after-binary.html"),
    };
    // The shapes, then again from every place in the list, so that each
    // falls on the buffer's end at one place or another.
    std::string text;
    for (size_t first = 0; text.size() < 4 * kLogBufferSize; ++first)
        for (size_t i = 0; i < shapes.size(); ++i) text += shapes[(first + i) % shapes.size()];
    // Lines before them, the last of which ends at the end of the buffer.
    std::string lead;
    while (lead.size() + 2 * 200 < kLogBufferSize) lead += plain("10.9.9.9", "/lead.html");
    const std::string last = plain("10.9.9.9", "/");
    lead += plain("10.9.9.9", "/" + std::string(kLogBufferSize - lead.size() - last.size(), 'z'));
    ASSERT_EQ(lead.size(), kLogBufferSize);
    struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"shapes", text},
        {"behind a line at the buffer's end", lead + text},
        {"last line without a line feed", lead + plain("10.9.9.8", "/unended.html").substr(0, 80)},
        {"last line an empty line", lead + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "shapes.log";
        qvtest::WriteFile(path, c.text);
        ZanRecord* record = Attached("");
        ZanRecord_ReleaseLine(record);
        const auto read = [&](LogFile* from, uint64_t offset, uint64_t* next) {
            *next = offset;
            uint64_t at = 0;
            if (ParseNextLogRecord(from, offset, record, next, 32768, 0, &at) != kRecordReady) return std::string();
            return std::to_string(at) + "|" + RecordFields(*record, *next - at) + "|" + std::to_string(*next);
        };
        ASSERT_EQ(LogFile_Open(&log, path.c_str(), 0, kLogAccessSequential), 1);
        size_t records = 0;
        for (uint64_t offset = 0, next = 0; offset < c.text.size(); offset = next) {
            const uint32_t format = log.lineFormat;
            const std::string got = read(&log, offset, &next);
            if (got.empty()) break;
            ++records;
            const uint64_t at = std::stoull(got.substr(0, got.find('|')));
            LogFile fresh;
            ASSERT_EQ(LogFile_Open(&fresh, path.c_str(), 0, kLogAccessSequential), 1);
            fresh.lineFormat = format;
            uint64_t freshNext = 0;
            EXPECT_EQ(got, read(&fresh, at, &freshNext)) << "record at " << at;
            LogFile_Close(&fresh);
            ASSERT_GT(next, offset);
        }
        LogFile_Close(&log);
        EXPECT_GT(records, 1u);
    }
}

}  // namespace
ZAN_NAMESPACE_END
