// The streaming-media engine's line parsers: W3C logs with media fields,
// common lines with the media server's bracketed tail, the per-line format
// test, and the visitor id kept of a cookie.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "logsource/CookieSettings.h"
#include "logsource/LogFormat.h"
#include "logsource/LogParseTestSupport.h"
#include "logsource/W3CReader.h"
#include "tests/support/TempDir.h"
#include "zanthor/Engine.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_log_parsers_test {

int gReports = 0;
int CountReport(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) {
    ++gReports;
    return 0;
}

std::string Text(const char* text) { return text ? text : "(null)"; }

// The fields a case looks at, of one record.
struct Seen {
    std::string time;
    unsigned format = 0;
    std::string host, method, url, status, protocol, server, site, cookie;
    unsigned wMethod = 0;
    uint32_t flags = 0, bandwidth = 0, duration = 0, length = 0, buffer = 0, quality = 0, sent = 0, received = 0,
             resent = 0, cpu = 0, clients = 0, stat3 = 0;
    std::string os, exe, version, audio, video, agent;
};

class StreamLogParsersTest : public LogParseTest {
protected:
    void SetUp() override {
        LogParseTest::SetUp();
        gReports = 0;
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &CountReport;
        LogFile_Init(&log);
    }
    void TearDown() override {
        LogFile_Close(&log);
        glpfnDisplayReportError = previousDisplay_;
        Cookie_FreeGlobalSettings();
        LogParseTest::TearDown();
    }

    // Reads text as a whole log, as the sequential reader does.
    std::vector<Seen> Read(const std::string& text) {
        LogFile_Close(&log);
        qvtest::WriteFile(dir / "media.log", text);
        EXPECT_EQ(LogFile_Open(&log, (dir / "media.log").c_str(), 0, kLogAccessSequential), 1);
        std::vector<Seen> out;
        ZanRecord* record = Attached("");
        ZanRecord_ReleaseLine(record);
        uint64_t offset = 0;
        while (offset < log.size) {
            uint64_t next = offset;
            if (ParseNextLogRecord(&log, offset, record, &next, 65536, 0) == kRecordReady) out.push_back(Take(record));
            if (next <= offset) break;
            offset = next;
        }
        return out;
    }

    static Seen Take(const ZanRecord* r) {
        Seen s;
        s.time = UtcText(r->tTime);
        s.format = r->wLogFormat;
        s.host = Text(r->lpszClientHost);
        s.method = Text(r->lpszMethod);
        s.wMethod = r->wMethod;
        s.url = Text(r->lpszURL);
        s.status = Text(r->lpszStatus);
        s.protocol = Text(r->lpszProtocol);
        s.server = Text(r->lpszServerName);
        s.site = r->szSite;
        s.cookie = Text(r->lpszCookie);
        s.flags = r->dwStreamFlags;
        s.bandwidth = r->dwAverageBandwidth;
        s.duration = r->dwDuration;
        s.length = r->dwFileLength;
        s.buffer = r->dwBufferTime;
        s.quality = r->dwQuality;
        s.sent = r->dwPacketsSent;
        s.received = r->dwPacketsReceived;
        s.resent = r->dwPacketsResent;
        s.cpu = r->dwServerCpu;
        s.clients = r->dwTotalClients;
        s.stat3 = r->dwStat3Count;
        s.os = Text(r->lpszClientOS);
        s.exe = Text(r->lpszHostExe);
        s.version = Text(r->lpszHostExeVersion);
        s.audio = Text(r->lpszAudioCodec);
        s.video = Text(r->lpszVideoCodec);
        s.agent = Text(r->lpszAgent);
        return s;
    }

    qvtest::TempDir dir;
    LogFile log;

private:
    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
};

// ---- W3C logs with media fields -------------------------------------------

TEST_F(StreamLogParsersTest, LogWithoutFieldsUsesTheDefaultListAndTheLastDate) {
    auto records = Read(
        "#Date: 2026-03-01 00:00:00\n"
        "#Date: 2026-03-02 00:00:00\n"
        "10:00:01 10.0.0.1 GET mms://media.example/news.asf 200\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, "2026-03-02 10:00:01");
    EXPECT_EQ(records[0].format, LOGFMT_W3C);
    EXPECT_EQ(records[0].host, "10.0.0.1");
    EXPECT_EQ(records[0].url, "//media.example/news.asf") << "the media scheme's four letters go";
    EXPECT_EQ(records[0].status, "200");
}

TEST_F(StreamLogParsersTest, MediaColumnsFillTheMediaBlock) {
    auto records = Read(
        "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol "
        "audiocodec videocodec c-os c-hostexe c-hostexever s-pkts-sent c-pkts-received c-pkts-recovered-resent "
        "c-totalbuffertime c-quality s-ip s-totalclients s-cpu-util\n"
        "2026-03-02 10:00:01 10.0.0.1 mms://media.example/a.asf 200 5000 61 600 56000 mms Voice_V2 Video_V7 "
        "Windows_98 player.exe 6.4.07 900 880 7 3 95 192.168.1.9 12 40\n");
    ASSERT_EQ(records.size(), 1u);
    const Seen& r = records[0];
    EXPECT_EQ(r.format, LOGFMT_W3C_MEDIA);
    EXPECT_EQ(r.wMethod, unsigned{REC_METHOD_GET}) << "a media line without a method is a GET";
    EXPECT_EQ(r.protocol, "mms");
    EXPECT_EQ(r.duration, 61u);
    EXPECT_EQ(r.length, 600u);
    EXPECT_EQ(r.bandwidth, 56000u);
    EXPECT_EQ(r.sent, 900u);
    EXPECT_EQ(r.received, 880u);
    EXPECT_EQ(r.resent, 7u);
    EXPECT_EQ(r.buffer, 3000u) << "seconds become milliseconds";
    EXPECT_EQ(r.quality, 95u);
    EXPECT_EQ(r.clients, 12u);
    EXPECT_EQ(r.cpu, 40u);
    EXPECT_EQ(r.flags, 0x1u | 0x4u | 0x8u | 0x10u | 0x20u | 0x40u | 0x80u | 0x100u | 0x400u | 0x800u);
    EXPECT_EQ(r.os, "Windows_98");
    EXPECT_EQ(r.exe, "player.exe");
    EXPECT_EQ(r.version, "6.4.07");
    EXPECT_EQ(r.audio, "Voice_V2");
    EXPECT_EQ(r.video, "Video_V7");
    EXPECT_EQ(r.server, "192.168.1.9");
    EXPECT_EQ(r.site, "192.168.1.9") << "the server address is the record's site";
}

TEST_F(StreamLogParsersTest, MethodOfALineWithoutMethodDependsOnTheAudioCodecColumn) {
    auto media = Read("#Fields: date time c-ip cs-uri-stem sc-status audiocodec\n"
                      "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 -\n");
    auto plain = Read("#Fields: date time c-ip cs-uri-stem sc-status\n"
                      "2026-03-02 10:00:01 10.0.0.1 /a.asf 200\n");
    ASSERT_EQ(media.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(media[0].format, LOGFMT_W3C_MEDIA);
    EXPECT_EQ(media[0].wMethod, unsigned{REC_METHOD_GET});
    EXPECT_EQ(plain[0].format, LOGFMT_W3C);
    EXPECT_EQ(plain[0].wMethod, unsigned{REC_METHOD_OTHER});
}

// The agent's '+' are blanks; "-" is no agent. Unquoted lines are read in
// place, quoted ones byte by byte: both give the same texts, wherever the
// agent stands in the line.
TEST_F(StreamLogParsersTest, AgentPlusSignsBecomeBlanksAndADashIsNoAgent) {
    const struct {
        const char* logged;
        const char* agent;
    } cases[] = {
        {"Mozilla/4.0+(compatible;+MSIE+5.0)", "Mozilla/4.0 (compatible; MSIE 5.0)"},
        {"NSPlayer/7.1.0.3055", "NSPlayer/7.1.0.3055"},
        {"+edge+", " edge "},
        {"-", ""},
        {"-+", "- "},
        {"\"Quoted+agent with blanks\"", "Quoted agent with blanks"},
    };
    std::string padding;
    for (int i = 0; i < 12; ++i) padding += " x" + std::to_string(i) + "-----";
    for (const auto& c : cases)
        for (const bool late : {false, true}) {
            SCOPED_TRACE(std::string(c.logged) + (late ? " (behind 12 other columns)" : ""));
            std::string fields = "#Fields: date time c-ip cs-uri-stem sc-status";
            std::string line = "2026-03-02 10:00:01 10.0.0.1 /a.asf 200";
            if (late)
                for (int i = 0; i < 12; ++i) fields += " x-other";
            auto records = Read(fields + " cs(User-Agent) c-os\n" + line + (late ? padding : "") + " " + c.logged +
                                " Linux\n");
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].agent, c.agent);
            EXPECT_EQ(records[0].os, "Linux");
        }
}

TEST_F(StreamLogParsersTest, StemDashGivesAnEmptyURL) {
    auto records = Read("#Fields: date time c-ip cs-uri-stem sc-status\n"
                        "2026-03-02 10:00:01 10.0.0.1 - 200\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, "");
}

// The columns of a data line are found in one pass over 64-byte words and
// its numbers read several digits at once: the values stay the same wherever
// a column stands against a word's end, however the line ends or its columns
// are separated, and on a line with double quotes (read byte by byte).
TEST_F(StreamLogParsersTest, MediaNumbersAndLineEndsOfEveryShape) {
    const struct {
        const char* logged;
        uint32_t value;
    } numbers[] = {
        {"0", 0},         {"7", 7},
        {"1234567", 1234567u}, {"12345678", 12345678u},
        {"4294967295", 4294967295u}, {"4294967296", 0},  // kept modulo 2^32, as ever
        {"12ab", 12},     {"-", 0},
        {"ab", 0},
    };
    const std::string header = "#Fields: date time c-ip cs-uri-stem c-status x-duration c-os filelength\n";
    for (const auto& number : numbers)
        for (size_t stemLength : {1, 20, 24, 27, 29, 30, 31, 60, 88, 91, 94, 95, 100})
            for (const char* ending : {"\n", "\r\n", "\t\r\n", ""})
                for (const char* separator : {" ", "\t", "  "})
                    for (bool quoted : {false, true}) {
                        const std::string sep = separator;
                        const std::string stem = "/" + std::string(stemLength - 1, 's');
                        SCOPED_TRACE(std::string(number.logged) + " stem " + std::to_string(stemLength) + " end " +
                                     std::to_string(std::strlen(ending)) + " sep " + std::to_string(sep.size()) +
                                     (quoted ? " quoted" : ""));
                        auto records = Read(header + "2026-03-02" + sep + "10:00:01" + sep + "10.0.0.1" + sep + stem +
                                            sep + "200" + sep + number.logged + sep +
                                            (quoted ? "\"Windows_98\"" : "Windows_98") + sep + "42" + ending);
                        ASSERT_EQ(records.size(), 1u);
                        const Seen& r = records[0];
                        EXPECT_EQ(r.time, "2026-03-02 10:00:01");
                        EXPECT_EQ(r.url, stem);
                        EXPECT_EQ(r.status, "200");
                        EXPECT_EQ(r.duration, number.value);
                        EXPECT_EQ(r.os, "Windows_98");
                        EXPECT_EQ(r.length, 42u);
                    }
}

// A data line's columns go where its field list says, and only the columns
// that the record keeps are read: the cases a column map can get wrong.
TEST_F(StreamLogParsersTest, ColumnsGoWhereTheirFieldListSays) {
    struct Expected {
        std::string host, url, status, os;
        uint32_t duration, cpu, flags;
    };
    // Sixty columns that the record does not keep (unknown names and known
    // ones that no field takes), of several lengths, so that the kept
    // columns behind them stand in later words of the line.
    std::string unkeptNames, unkeptValues;
    for (int i = 0; i < 60; ++i) {
        unkeptNames += i % 3 == 0 ? " c-rate" : i % 3 == 1 ? " x-other" : " c-playerid";
        unkeptValues += " " + std::string(static_cast<size_t>(1 + i % 7), static_cast<char>('a' + i % 26));
    }
    constexpr uint32_t kDuration = REC_STREAM_DURATION, kCpu = REC_STREAM_SERVERCPU, kOs = REC_STREAM_CLIENTOS;
    const struct {
        const char* name;
        std::string log;
        std::vector<Expected> records;
    } cases[] = {
        {"a list that changes between two lines",
         "#Fields: date time c-ip cs-uri-stem sc-status x-duration\n"
         "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 61\n"
         "#Fields: date time x-duration sc-status cs-uri-stem c-ip s-cpu-util\n"
         "2026-03-02 10:00:02 62 404 /b.asf 10.0.0.2 33\n",
         {{"10.0.0.1", "/a.asf", "200", "(null)", 61, 0, kDuration},
          {"10.0.0.2", "/b.asf", "404", "(null)", 62, 33, kDuration | kCpu}}},
        {"a line with fewer columns than its list is not read",
         "#Fields: date time c-ip cs-uri-stem sc-status x-duration\n"
         "2026-03-02 10:00:01 10.0.0.1 /a.asf 200\n"
         "2026-03-02 10:00:02 10.0.0.2 /b.asf 200 5\n",
         {{"10.0.0.2", "/b.asf", "200", "(null)", 5, 0, kDuration}}},
        {"a line with more columns than a list that begins with the date is not read",
         "#Fields: date time c-ip cs-uri-stem sc-status x-duration\n"
         "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 4 more\n"
         "2026-03-02 10:00:02 10.0.0.2 /b.asf 200 5\n",
         {{"10.0.0.2", "/b.asf", "200", "(null)", 5, 0, kDuration}}},
        {"a dash is an empty text, no number, and no client name",
         "#Fields: date time c-ip c-dns cs-uri-stem sc-status x-duration c-os\n"
         "2026-03-02 10:00:01 10.0.0.1 - /a.asf 200 - -\n"
         "2026-03-02 10:00:02 10.0.0.1 client.example /a.asf 200 7 Linux\n",
         {{"10.0.0.1", "/a.asf", "200", "", 0, 0, kDuration | kOs},
          {"client.example", "/a.asf", "200", "Linux", 7, 0, kDuration | kOs}}},
        {"a text that only begins with a dash is kept",
         "#Fields: date time c-ip c-dns cs-uri-stem sc-status x-duration c-os\n"
         "2026-03-02 10:00:01 10.0.0.1 -x /a.asf 200 - --\n",
         {{"-x", "/a.asf", "200", "--", 0, 0, kDuration | kOs}}},
        {"of two columns of one field the later wins",
         "#Fields: date time c-dns c-ip cs-uri-stem sc-status c-status\n"
         "2026-03-02 10:00:01 client.example 10.0.0.1 /a.asf 200 404\n",
         {{"10.0.0.1", "/a.asf", "404", "(null)", 0, 0, 0}}},
        {"quoted columns keep their blanks and tabs",
         "#Fields: date time c-ip cs-uri-stem sc-status c-os x-duration\n"
         "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 \"Windows 98\tSE\" 9\n"
         "2026-03-02 10:00:02 10.0.0.1 /a.asf 200 \"say \"\"hi\"\" now\" 9\n"
         "2026-03-02 10:00:03 10.0.0.1 /a.asf 200 \"\" 9\n",
         {{"10.0.0.1", "/a.asf", "200", "Windows 98\tSE", 9, 0, kDuration | kOs},
          {"10.0.0.1", "/a.asf", "200", "say \"hi\" now", 9, 0, kDuration | kOs},
          {"10.0.0.1", "/a.asf", "200", "", 9, 0, kDuration | kOs}}},
        {"the last column ends at a line feed, a carriage return or the log's end",
         "#Fields: date time c-ip cs-uri-stem sc-status s-cpu-util\n"
         "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 11\n"
         "2026-03-02 10:00:02 10.0.0.1 /a.asf 200 12\r\n"
         "2026-03-02 10:00:03 10.0.0.1 /a.asf 200 13",
         {{"10.0.0.1", "/a.asf", "200", "(null)", 0, 11, kCpu},
          {"10.0.0.1", "/a.asf", "200", "(null)", 0, 12, kCpu},
          {"10.0.0.1", "/a.asf", "200", "(null)", 0, 13, kCpu}}},
        {"a last text column ends at the log's end",
         "#Fields: date time c-ip cs-uri-stem sc-status c-os\n"
         "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 Linux",
         {{"10.0.0.1", "/a.asf", "200", "Linux", 0, 0, kOs}}},
        {"kept columns behind many that are not kept",
         "#Fields: date time" + unkeptNames + " c-ip cs-uri-stem sc-status c-os s-cpu-util\n" +
             "2026-03-02 10:00:01" + unkeptValues + " 10.0.0.9 /far.asf 200 Linux 77\n" +
             "2026-03-02 10:00:02" + unkeptValues + "  10.0.0.9\t/far.asf 200  Linux 78 \n",
         {{"10.0.0.9", "/far.asf", "200", "Linux", 0, 77, kCpu | kOs}, {"10.0.0.9", "/far.asf", "200", "Linux", 0, 78, kCpu | kOs}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = Read(c.log);
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const Seen& r = records[i];
            const Expected& e = c.records[i];
            EXPECT_EQ(r.host, e.host);
            EXPECT_EQ(r.url, e.url);
            EXPECT_EQ(r.status, e.status);
            EXPECT_EQ(r.os, e.os);
            EXPECT_EQ(r.duration, e.duration);
            EXPECT_EQ(r.cpu, e.cpu);
            EXPECT_EQ(r.flags, e.flags);
        }
    }
}

TEST_F(StreamLogParsersTest, LongStemAndQueryKeepTheirURLCutToTheLoggedLength) {
    const std::string stem = "/" + std::string(1500, 's');
    const std::string query = "q=" + std::string(1500, 'v');
    auto records = Read("#Fields: date time c-ip cs-uri-stem cs-uri-query sc-status\n"
                        "2026-03-02 10:00:01 10.0.0.1 " + stem + " " + query + " 200\n" +
                        "2026-03-02 10:00:02 10.0.0.1 " + stem + " - 200\n");
    ASSERT_EQ(records.size(), 2u);
    for (const Seen& r : records) {
        SCOPED_TRACE(r.time);
        EXPECT_FALSE(r.url.empty()) << "a long URL is never lost";
        EXPECT_LE(r.url.size(), 512u);
        EXPECT_EQ(r.url.substr(0, 10), stem.substr(0, 10));
    }
    EXPECT_NE(records[0].url.find('?'), std::string::npos);
    EXPECT_EQ(records[0].url.substr(records[0].url.size() - 3), "...");
}

TEST_F(StreamLogParsersTest, OneFieldMoreSwitchesToTheFullListUnlessTheListBeginsWithDate) {
    // The full list's 56 columns; c-ip is the third, cs-uri-stem the ninth.
    std::vector<std::string> columns(56, "-");
    columns[0] = "2026-03-02";
    columns[1] = "10:00:01";
    columns[2] = "10.0.0.7";
    columns[8] = "/full.asf";
    columns[10] = "200";
    columns[38] = "Codec";  // audiocodec
    std::string full;
    for (const std::string& c : columns) full += (full.empty() ? "" : " ") + c;
    // Under a list of 55 names that does not begin with "date", a line of
    // 56 fields switches the log to the full list.
    std::string list55 = "time c-ip";
    for (int i = 2; i < 55; ++i) list55 += " x-other";
    auto switched = Read("#Date: 2026-03-02\n#Fields: " + list55 + "\n" + full + "\n" + full + "\n");
    ASSERT_EQ(switched.size(), 2u);
    EXPECT_EQ(switched[0].host, "10.0.0.7");
    EXPECT_EQ(switched[0].url, "/full.asf");
    EXPECT_EQ(switched[0].format, LOGFMT_W3C_MEDIA);
    EXPECT_EQ(switched[1].url, "/full.asf") << "the full list stays in force";

    auto skipped = Read("#Fields: date time c-ip cs-uri-stem sc-status\n"
                        "2026-03-02 10:00:01 10.0.0.1 /a.asf 200 extra\n"
                        "2026-03-02 10:00:02 10.0.0.1 /b.asf 200\n");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].url, "/b.asf");
}

TEST_F(StreamLogParsersTest, NamesInTheWrongCaseMakeAnUnusableListReportedOncePerLog) {
    auto records = Read("#Fields: Date Time c-ip\n"
                        "2026-03-02 10:00:01 10.0.0.1\n"
                        "#Fields: Date Time c-ip\n"
                        "2026-03-02 10:00:02 10.0.0.1\n");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(gReports, 1);
}

TEST_F(StreamLogParsersTest, ListWithoutClientOrRequestIsUnusable) {
    // A firewall's W3C log: a time, but no client and no request.
    auto records = Read("#Fields: date time action protocol src-ip dst-ip\n"
                        "2026-03-02 10:00:01 OPEN UDP 10.0.0.1 10.0.0.2\n");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(gReports, 1);
}

TEST_F(StreamLogParsersTest, FieldListKeepsUpTo150Columns) {
    W3CFieldMap map{};
    std::string list = "time";
    for (int i = 1; i < 160; ++i) list += " c-ip";
    EXPECT_EQ(W3CFieldMap_Parse(&map, list.c_str(), list.size()), 1);
    EXPECT_EQ(map.columnCount, 150u);
    EXPECT_EQ(W3CFieldCode("audiocodec", 10), 32);
    EXPECT_EQ(W3CFieldCode("AudioCodec", 10), W3C_OTHER_FIELD) << "names match with regard to case";
    EXPECT_EQ(W3CFieldCode("s-computername", 14), W3C_OTHER_FIELD);
}

// A log that the profile names a media W3C log (format 13) is positioned
// like any W3C log: read from the middle, it gets the field list in force
// there, although its head held no directive.
TEST_F(StreamLogParsersTest, MediaW3CLogReadFromTheMiddleGetsTheFieldListInForce) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "10:00:00 10.0.0.1 GET /head" + std::to_string(100 + i) + ".asf 200\n";
    ASSERT_GT(text.size(), 4096u) << "no directive within the header probe";
    text += "#Date: 2026-03-02 00:00:00\n#Fields: date time c-ip cs-uri-stem sc-status audiocodec\n";
    std::vector<uint64_t> starts;
    for (int i = 10; i < 30; ++i) {
        starts.push_back(text.size());
        text += "2026-03-02 10:00:" + std::to_string(i) + " 10.0.0.9 /clip" + std::to_string(i) + ".asf 200 wma9\n";
    }
    qvtest::WriteFile(dir / "media.log", text);
    ASSERT_EQ(LogFile_Open(&log, (dir / "media.log").c_str(), LOGFMT_W3C_MEDIA, kLogAccessSequential), 1);
    ASSERT_EQ(LogFile_GetFormat(&log), LOGFMT_W3C_MEDIA);
    ASSERT_EQ(W3C_ReparseRecord(&log, starts[5], starts[5], nullptr, nullptr), 1);
    ZanRecord* record = Attached("");
    ZanRecord_ReleaseLine(record);
    uint64_t next = 0;
    ASSERT_EQ(ParseNextLogRecord(&log, starts[5], record, &next, 0, 0), kRecordReady);
    Seen seen = Take(record);
    EXPECT_EQ(seen.time, "2026-03-02 10:00:15");
    EXPECT_EQ(seen.url, "/clip15.asf");
    EXPECT_EQ(seen.audio, "wma9");
    EXPECT_EQ(seen.format, LOGFMT_W3C_MEDIA);
    ZanRecord_ReleaseLine(record);
    // Closing the log lets its field map go.
    LogFile_ReleaseW3CState(&log);
    EXPECT_EQ(LogFile_GetW3CFieldMap(&log), nullptr);
}

// A log whose sections have different field lists (one without a date
// column, its date from "#Date: "): a line read out of turn (the last
// record, a time search, a positioned read) gets the same time as the
// sequential read gives it. The directives are found as far as the reads
// reach: the long-URL log puts each section in a block of its own.
TEST_F(StreamLogParsersTest, LinesReadOutOfTurnUseTheDirectivesInForceAtThem) {
    for (size_t urlLength : {size_t{0}, size_t{3000}}) {
        SCOPED_TRACE("URL padding " + std::to_string(urlLength));
        const std::string pad(urlLength, 'p');
        std::string text = "#Date: 2026-03-01 00:00:00\n#Fields: date time c-ip cs-uri-stem sc-status\n";
        std::vector<uint64_t> starts;
        auto add = [&](const std::string& line) {
            starts.push_back(text.size());
            text += line;
        };
        for (int i = 10; i < 40; ++i)
            add("2026-03-01 08:00:" + std::to_string(i) + " 10.0.0.1 /a" + pad + ".asf 200\n");
        text += "#Date: 2026-03-02 00:00:00\n#Fields: time c-ip cs-uri-stem sc-status\n";
        for (int i = 10; i < 40; ++i) add("09:00:" + std::to_string(i) + " 10.0.0.2 /b" + pad + ".asf 200\n");
        text += "#Date: 2026-03-03 00:00:00\n#Fields: c-ip sc-status cs-uri-stem date time\n";
        for (int i = 10; i < 40; ++i)
            add("10.0.0.3 200 /c" + pad + ".asf 2026-03-03 10:00:" + std::to_string(i) + "\n");
        const std::vector<Seen> sequential = Read(text);
        ASSERT_EQ(sequential.size(), starts.size());
        EXPECT_EQ(sequential[45].time, "2026-03-02 09:00:25");

        LogFile_Close(&log);
        ASSERT_EQ(LogFile_Open(&log, (dir / "media.log").c_str(), 0, kLogAccessRandom), 1);
        ZanRecord* record = Attached("");
        ZanRecord_ReleaseLine(record);
        // Out of order on purpose: every read is a jump.
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t i = (k * 37) % starts.size();
            for (int positioned : {0, 1}) {
                SCOPED_TRACE(std::to_string(i) + (positioned ? " positioned" : ""));
                uint64_t next = 0;
                ASSERT_EQ(ParseNextLogRecord(&log, starts[i], record, &next, 0, positioned), kRecordReady);
                EXPECT_EQ(UtcText(record->tTime), sequential[i].time);
                ZanRecord_ReleaseLine(record);
            }
        }
        uint64_t lastOffset = 0;
        ASSERT_EQ(LogFile_FindLastRecord(&log, record, 0, 0, &lastOffset), 1);
        EXPECT_EQ(UtcText(record->tTime), sequential.back().time);
        EXPECT_EQ(lastOffset, starts.back());
        ZanRecord_ReleaseLine(record);
        // The time range of the whole log reaches its last line.
        uint64_t from = 0, to = 0;
        uint32_t first = 0, last = 0;
        ASSERT_EQ(LogFile_FindTimeRange(&log, 1, 0xFFFFFFF0u, &from, &to, &first, &last, nullptr, nullptr), 1);
        EXPECT_EQ(UtcText(first), sequential.front().time);
        EXPECT_EQ(UtcText(last), sequential.back().time);
        EXPECT_EQ(to, starts.back());
    }
}

// ---- Common lines with the media tail ---------------------------------------

constexpr const char kCommonHead[] = "10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /news/evening.rm RTSP/1.0\" 200 7827000 ";

TEST_F(StreamLogParsersTest, TailFillsTheMediaBlock) {
    auto records = Read(std::string(kCommonHead) +
                        "[WinNT_4.0_6.0.7.380_play32_RN01_EN_686] [6741372d-2371] [Stat1: 7824 0 1 0 0 Cook_Audio] "
                        "[Stat2: 7824 56000 1 0 0 1 0 0 1 0 5885 RV40_Video] [Stat3:490;12;] "
                        "10.76.7.3-55217.76 1800 1113 4 0 1 [UNKNOWN] 192.168.10.1 357 7827 0\n");
    ASSERT_EQ(records.size(), 1u);
    const Seen& r = records[0];
    EXPECT_EQ(r.format, LOGFMT_COMMON_MEDIA);
    EXPECT_EQ(r.time, "2026-03-02 10:00:01");
    EXPECT_EQ(r.url, "/news/evening.rm");
    EXPECT_EQ(r.os, "WinNT");
    EXPECT_EQ(r.version, "6.0.7.380");
    EXPECT_EQ(r.exe, "play32");
    EXPECT_EQ(r.received, 7824u);
    EXPECT_EQ(r.audio, "Cook_Audio");
    EXPECT_EQ(r.bandwidth, 56000u);
    EXPECT_EQ(r.buffer, 5885u);
    EXPECT_EQ(r.video, "RV40_Video");
    EXPECT_EQ(r.stat3, 2u);
    EXPECT_EQ(r.length, 1800u);
    EXPECT_EQ(r.duration, 1113u);
    EXPECT_EQ(r.resent, 4u);
    EXPECT_EQ(r.server, "192.168.10.1");
    EXPECT_EQ(r.site, "192.168.10.1");
    EXPECT_EQ(r.sent, 7827u);
    EXPECT_EQ(r.flags, 0x1u | 0x2u | 0x8u | 0x10u | 0x20u | 0x40u | 0x80u | 0x100u);
}

TEST_F(StreamLogParsersTest, TailCases) {
    struct Case {
        const char* tail;
        bool taken;
        const char* os;
        uint32_t flags;
    } cases[] = {
        {"[Win98_4.10_6.0.9.584_play32_RN01_EN_686_x_y_z] [id]", true, "Win98", 0x20},
        {"[UNKNOWN] [UNKNOWN] [Stat1: 5]", true, "(null)", 0},
        {"[Stat1: 5] [Stat2: 1 2 3 4 5 6 7 8 9 10 11]", true, "(null)", 0x41},
        {"123 and no closing bracket", false, "", 0},
        {"[WinNT_4.0 no close", false, "", 0},
        {"[Mac_8_1_ppc] [id] [Other group]", false, "", 0},
        {"[Mac_8_1_ppc] [id] [Stat3:;;;] 1 2", true, "Mac", 0x2 | 0x20 | 0x8},
        {"[Mac_8_1_ppc] [id] [Stat1: 1] [Stat2: 2 3] [Stat1: 4]", false, "", 0},
        // The client text's first byte opens it, whatever it is; a part may
        // be empty; many parts run across blocks to a missing ']'.
        {"9Linux_2_3_play] [id]", true, "Linux", 0x20},
        {"[_a_b_c_d] [id]", true, "", 0x20},
        {"[a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t_u_v_w_x_y_z no close", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        auto records = Read(std::string(kCommonHead) + c.tail + "\n");
        ASSERT_EQ(records.size(), c.taken ? 1u : 0u);
        if (!c.taken) continue;
        EXPECT_EQ(records[0].format, LOGFMT_COMMON_MEDIA);
        EXPECT_EQ(records[0].os, c.os);
        EXPECT_EQ(records[0].flags, c.flags);
    }
}

// The URL of a media line, which the reader finds through the line's marks,
// is kept as the line's URL would be without them (a line too long to be
// marked): a '?' ending it goes, escapes are decoded, a dynamic page's
// template becomes the URL, wherever the '?' and '%' stand.
TEST_F(StreamLogParsersTest, URLOfAMarkedLineIsKeptAsWithoutMarks) {
    struct Case {
        const char* url;
        const char* kept;
    } cases[] = {
        {"/news/evening.rm", "/news/evening.rm"},
        {"/news/evening.rm?", "/news/evening.rm"},
        {"/a?b?", "/a?b"},
        {"/news/a%20b.rm", "/news/a b.rm"},
        {"/news/evening/long/path/clip.rm?start=10&end=20", "/news/evening/long/path/clip.rm?start=10&end=20"},
        {"/news/evening/long/path/clip.rm?q=%7E", "/news/evening/long/path/clip.rm?q=~"},
        {"/cgi-bin/dbml.exe?template=/shop/cart.dbm&item=3", "/shop/cart.dbm?item=3"},
        {"?", ""},
    };
    const std::string kPageLine =
        "10.1.1.5 - - [02/Mar/2026:10:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 1828 \"-\" \"Mozilla/4.0\"\n";
    const std::string tail = " RTSP/1.0\" 200 7827000 [m] [id] [Stat1: 7 A] 1 2 3 4 5 6 [UNKNOWN] ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string head = std::string("10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET ") + c.url + tail;
        // Behind a first Common line, whose format the next one keeps.
        auto marked = Read(kPageLine + head + "192.168.10.1\n");
        auto unmarked = Read(kPageLine + head + std::string(520, 'x') + "\n");
        ASSERT_EQ(marked.size(), 2u);
        ASSERT_EQ(unmarked.size(), 2u);
        EXPECT_EQ(marked[1].url, c.kept);
        EXPECT_EQ(unmarked[1].url, c.kept);
    }
}

// The statistics groups' numbers: runs of one-digit numbers (which the
// reader may pass over at once), a longer number or a second blank among
// them, a group that ends or turns to text early, and text right behind a
// digit.
TEST_F(StreamLogParsersTest, StatisticsNumbersOfEveryShape) {
    struct Case {
        const char* groups;
        uint32_t received, bandwidth, buffer;
        const char* audio;
        const char* video;
        uint32_t flags;  // bandwidth 0x40, buffer time 0x1
    } cases[] = {
        {"[Stat1: 7 0 0 0 0 A] [Stat2: 9 56000 1 2 3 4 5 6 7 8 5885 V]", 7, 56000, 5885, "A", "V", 0x41},
        {"[Stat1: 7 1 22 3 4 A] [Stat2: 9 56000 1 2 3 44 5 6 7 8 5885 V]", 7, 56000, 5885, "A", "V", 0x41},
        {"[Stat1: 7  1 2 3 4 A] [Stat2: 9 56000 1 2 3 4 5 6  7 8 5885 V]", 7, 56000, 5885, "A", "V", 0x41},
        {"[Stat1: 7 1 2 3] [Stat2: 9 56000 1 2 3 4 5 6 7 V]", 7, 56000, 0, "(null)", "V", 0x40},
        {"[Stat1: 7 1 2 3 4] [Stat2: 9 56000 1 2 3 4 5 6 7 8]", 7, 56000, 0, "(null)", "(null)", 0x40},
        {"[Stat1: 7 1 2 3 45] [Stat2: 9 56000 1 2 3 4 5 6 7 89 5885 V]", 7, 56000, 5885, "(null)", "V", 0x41},
        {"[Stat1: 7 1 2 3 4x B] [Stat2: 9 56000 1 2 3 4 5 6 7 8x 5885 V]", 7, 56000, 0, "x B", "x 5885 V", 0x40},
        {"[Stat1:7 1 2 3 4 5 6] [Stat2:9 8]", 7, 8, 0, "5 6", "(null)", 0x40},
        // Longer numbers among the passed ones, within and beyond 32 bytes.
        {"[Stat1: 7 10 200 3000 40000 A] [Stat2: 9 56000 10 200 3000 40000 5 60 700 8000 5885 V]", 7, 56000, 5885,
         "A", "V", 0x41},
        {"[Stat1: 7 1 2 3 4 A] [Stat2: 9 56000 1234567 1234567 1234567 1234567 1 2 3 4 5885 V]", 7, 56000, 5885,
         "A", "V", 0x41},
        // A tab between two passed numbers, a group ending on a passed one.
        {"[Stat1: 7 1 2 3\t4 A] [Stat2: 9 56000 1 2 3 4 5\t6 7 8 5885 V]", 7, 56000, 5885, "A", "V", 0x41},
        {"[Stat1: 7 1 2 3 4] [Stat2: 9 56000 10 20 30 40 50 60 70 80]", 7, 56000, 0, "(null)", "(null)", 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        auto records = Read(std::string(kCommonHead) + "[m] [id] " + c.groups + "\n");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].received, c.received);
        EXPECT_EQ(records[0].bandwidth, c.bandwidth);
        EXPECT_EQ(records[0].buffer, c.buffer);
        EXPECT_EQ(records[0].audio, c.audio);
        EXPECT_EQ(records[0].video, c.video);
        EXPECT_EQ(records[0].flags & 0x41u, c.flags);
    }
}

// Every number of the tail, in the statistics groups and in the trailing
// fields, of 1 to 20 digits, with leading zeros, signs and letters, gets the
// value that reading its leading digits one by one gives (kept to 32 bits),
// on a line short enough to be marked and on a longer one; a number that
// ends the line or its group, or a field that is missing, too.
TEST_F(StreamLogParsersTest, TailNumbersReadAsTheirDigitsOneByOne) {
    auto plain = [](const std::string& text) {
        uint32_t value = 0;
        for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        return value;
    };
    const char* const numbers[] = {"0", "7", "00", "42", "007", "123", "1234", "0123", "12345", "123456",
                                   "1234567", "12345678", "123456789", "000000001", "4294967295", "4294967296",
                                   "18446744073709551617", "99999999999999999999", "00000000000000000009",
                                   "+5", "-5", "5a", "12x4", "1234z", "12345:6", "12:4", "3:", "x5", "9;", "0_", "7/"};
    const std::string longURL = "/" + std::string(520, 'u');
    for (const char* number : numbers) {
        const std::string n = number;
        const bool leadingDigit = n[0] >= '0' && n[0] <= '9';
        const bool allDigits = n.find_first_not_of("0123456789") == std::string::npos;
        for (const std::string& url : {std::string("/news/evening.rm"), longURL}) {
            const std::string head = "10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET " + url + " RTSP/1.0\" 200 1 ";
            SCOPED_TRACE(n + (url == longURL ? " (unmarked)" : " (marked)"));
            // Numbers inside the groups and at a group's end; the trailing
            // fields with the last number ending the line.
            auto records = Read(head + "[m] [id] [Stat1: " + n + " 0 0 0 0 A] [Stat2: 9 " + n +
                                " 1 2 3 4 5 6 7 8 " + n + "] x " + n + " " + n + " " + n + " 5 6 7 srv 9 " + n +
                                "\n" + head + "[m] [id] [Stat1: " + n + "] [Stat2: 9 1 " + n + " 3] x " + n + "\n");
            ASSERT_EQ(records.size(), 2u);
            const Seen& r = records[0];
            EXPECT_EQ(r.received, plain(n));
            EXPECT_EQ(r.bandwidth, plain(n));
            EXPECT_EQ(r.flags & REC_STREAM_BANDWIDTH, leadingDigit ? REC_STREAM_BANDWIDTH : 0u);
            EXPECT_EQ(r.buffer, allDigits ? plain(n) : 0u);
            EXPECT_EQ(r.length, plain(n));
            EXPECT_EQ(r.duration, plain(n));
            EXPECT_EQ(r.resent, plain(n));
            EXPECT_EQ(r.sent, plain(n));
            EXPECT_EQ(r.server, "srv");
            // The second line's tail ends with its second trailing field.
            const Seen& shortTail = records[1];
            EXPECT_EQ(shortTail.received, plain(n));
            EXPECT_EQ(shortTail.bandwidth, 1u);
            EXPECT_EQ(shortTail.length, plain(n));
            EXPECT_EQ(shortTail.flags & (REC_STREAM_FILELENGTH | REC_STREAM_DURATION | REC_STREAM_PACKETSSENT),
                      REC_STREAM_FILELENGTH);
        }
    }
}

// Parts and fields longer than a few bytes, runs of blanks and tabs, text
// behind a number, a bracketed field with blanks, the line ending on a field
// or on blanks, fields without a number.
TEST_F(StreamLogParsersTest, TailFieldsOfEveryLength) {
    struct Case {
        std::string tail;
        std::string os, exe, server;
        uint32_t length, duration, resent, sent, stat3;
    } cases[] = {
        {"[m] [id] 7  1800x 1113 4 0 1 [two words] 192.168.10.1 357 7827 0", "m", "(null)", "192.168.10.1", 1800, 1113,
         4, 7827, 0},
        {"[AnOperatingSystemNamedAtLength40_1_2_APlayerWhoseNameRunsPastOneBlock_5] [id] x 5", "AnOperatingSystemNamedAtLength40",
         "APlayerWhoseNameRunsPastOneBlock", "", 5, 0, 0, 0, 0},
        {"[m] [id] [Stat3:1;2;3;4;5;6;7;8;9;10;11;12;]", "m", "(null)", "", 0, 0, 0, 0, 12},
        // Client texts whose ']' is the 48th and the 49th byte behind '['.
        {"[Os_1_2_Player_" + std::string(33, 'x') + "] [id] x 5", "Os", "Player", "", 5, 0, 0, 0, 0},
        {"[Os_1_2_Player_" + std::string(34, 'x') + "] [id] x 5", "Os", "Player", "", 5, 0, 0, 0, 0},
        // A short client text whose next texts hold '_': its parts end at
        // its ']'.
        {"[m_1] [id_x_y] x 5", "m", "(null)", "", 5, 0, 0, 0, 0},
        {"[m] [id] 1 2 3 4 5 6 7 10.0.0.9", "m", "(null)", "10.0.0.9", 2, 3, 4, 0, 0},
        {"[m] [id] 1 2 3 4 5 6 7 s 9 10 11 12 99", "m", "(null)", "s", 99, 3, 4, 10, 0},
        // Fields whose number is read but that begin with no digit.
        {"[m] [id] x- -y z 4 5 6 7 8 9 w", "m", "(null)", "8", 0, 0, 4, 0, 0},
        // Blanks behind the last field; tabs and mixed runs between fields;
        // the byte behind a bracketed field's ']' taken for its separator.
        {"[m] [id] 1 2 3 4 5 6 7 s 9 10 11  ", "m", "(null)", "s", 2, 3, 4, 10, 0},
        {"[m] [id] 1\t2 \t3 \t 4 5 6 7 s", "m", "(null)", "s", 2, 3, 4, 0, 0},
        {"[m] [id] 1 [a b]x7 8 9 10 11 srv", "m", "(null)", "srv", 0, 7, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        auto records = Read(std::string(kCommonHead) + c.tail + "\n");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].format, LOGFMT_COMMON_MEDIA);
        EXPECT_EQ(records[0].os, c.os);
        EXPECT_EQ(records[0].exe, c.exe);
        EXPECT_EQ(records[0].server, c.server);
        EXPECT_EQ(records[0].length, c.length);
        EXPECT_EQ(records[0].duration, c.duration);
        EXPECT_EQ(records[0].resent, c.resent);
        EXPECT_EQ(records[0].sent, c.sent);
        EXPECT_EQ(records[0].stat3, c.stat3);
    }
}

// The record's site is the server's address of the tail's eighth field,
// whatever its length (cut to the record's room), on a line short enough to
// be marked and on a longer one; "-" and a tail that ends before it leave
// it empty.
TEST_F(StreamLogParsersTest, SiteIsTheServerAddressOfTheTail) {
    const std::string fifteen = "192.168.100.101", sixteen = "192.168.100.1012", longName(150, 's');
    struct Case {
        std::string tail;
        std::string server, site;
    } cases[] = {
        {"[m] [id] 1 2 3 4 5 6 7 " + fifteen + " 9 10 11", fifteen, fifteen},
        {"[m] [id] 1 2 3 4 5 6 7 " + sixteen + " 9 10 11", sixteen, sixteen},
        {"[m] [id] 1 2 3 4 5 6 7 " + sixteen, sixteen, sixteen},
        {"[m] [id] 1 2 3 4 5 6 7 " + longName + " 9", longName, longName.substr(0, 103)},
        {"[m] [id] 1 2 3 4 5 6 7 " + longName + " " + std::string(400, '9'), longName, longName.substr(0, 103)},
        {"[m] [id] 1 2 3 4 5 6 7 [a b] 9", "[a b]", "[a b]"},
        {"[m] [id] 1 2 3 4 5 6 7 - 9", "-", ""},
        {"[m] [id] 1 2 3 4 5 6 7", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        auto records = Read(std::string(kCommonHead) + c.tail + "\n");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].format, LOGFMT_COMMON_MEDIA);
        EXPECT_EQ(records[0].server, c.server);
        EXPECT_EQ(records[0].site, c.site);
    }
}

TEST_F(StreamLogParsersTest, CommonLineWithoutTailStaysCommon) {
    auto records = Read("10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /index.html HTTP/1.1\" 200 512 \"-\" "
                        "\"Mozilla/4.0 (compatible)\"\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].format, LOGFMT_COMMON);
    EXPECT_EQ(records[0].flags, 0u);
    EXPECT_EQ(records[0].os, "(null)");
}

// ---- Line formats -----------------------------------------------------------

TEST_F(StreamLogParsersTest, EveryLineIsTestedAndSomeLinesHaveNoFormat) {
    const std::string header = "format=%Ses->client.ip% - %Req->vars.auth-user%\n";
    EXPECT_EQ(DetectLogFormat(nullptr, header.c_str(), 0, header.size()), uint32_t{LOGFMT_UNDETERMINED});
    const std::string directive = "#Fields: time c-ip\n";
    EXPECT_EQ(DetectLogFormat(nullptr, directive.c_str(), 0, directive.size()), uint32_t{LOGFMT_W3C});
    // No log of this engine begins with a time in seconds.
    const std::string seconds = "1100000000.123    512 10.0.0.1 TCP_MISS/200 1024 GET http://a/ - DIRECT/a text/html\n";
    EXPECT_NE(DetectLogFormat(nullptr, seconds.c_str(), 0, seconds.size()), uint32_t{LOGFMT_W3C_MEDIA});
    // A "format=" header is passed over; the common lines around it read.
    auto records = Read("format=%Ses->client.ip%\n"
                        "10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /a HTTP/1.0\" 200 5\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, "/a");
}

TEST_F(StreamLogParsersTest, ALineOfAnotherShapeAmongCommonLinesIsTestedAfresh) {
    // The common parser would take each of these lines; the format test of
    // the line decides against it, whatever format the lines before had.
    const std::string common = "10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /a HTTP/1.0\" 200 5";
    struct {
        std::string line;
        std::vector<unsigned> formats;  // of the three lines' records
    } cases[] = {
        // IIS by its commas, WinFormat by its tabs: neither parser takes it.
        {common + " \"-\" \"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p\"", {LOGFMT_COMMON, LOGFMT_COMMON}},
        {common + " \"-\" \"a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\"", {LOGFMT_COMMON, LOGFMT_COMMON}},
        // A referrer line: "->" behind the last quote and bracket.
        {common + " http://r/ -> /x", {LOGFMT_COMMON, LOGFMT_REFERER, LOGFMT_COMMON}},
        // Inside quotes "->" decides nothing.
        {common + " \"http://r/ -> x\" \"-\"", {LOGFMT_COMMON, LOGFMT_COMMON, LOGFMT_COMMON}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto records = Read(common + "\n" + c.line + "\n" + common + " \"-\" \"KHTML, like Gecko\"\n");
        std::vector<unsigned> formats;
        for (const Seen& record : records) formats.push_back(record.format);
        EXPECT_EQ(formats, c.formats);
    }
}

TEST_F(StreamLogParsersTest, FirstQuoteAfterTheProtocolClosesTheRequest) {
    auto records = Read("10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /a HTTP/1.0\"x\" 200 5\n");
    EXPECT_TRUE(records.empty()) << "the request closes at the first quote, so \"x\" is no status";
}

// ---- Cookies ----------------------------------------------------------------

TEST_F(StreamLogParsersTest, CookieIsReducedToTheVisitorId) {
    struct Case {
        const char* cookie;
        const char* kept;
    } cases[] = {
        {"10.1.2.3-4.5", "10.1.2.3-4.5"},
        {"a=b;+id=10.1.2.3-4.5;c=10.9.9.9-9.9", "10.1.2.3-4.5"},
        {"id=10.1.2.3-4.5", "10.1.2.3-4.5"},
        {"a=b;c=d", "(null)"},
        {"session-4711", "(null)"},
        {"10.1.2.3.4.5", "(null)"},
        {"-", ""},
        // An id followed by anything, or cut short, is no id.
        {"10.1.2.3-4.5x", "(null)"},
        {"10.1.2.3-4", "(null)"},
        {"10.1.2.3-4.5=x", "(null)"},
        {"10.1.2.3-4.5;x=y", "(null)"},
        // Parts whose values only open with an id are passed over; a part
        // without '=' is no id; the list may end with ';'.
        {"a=10.1.2.3-4.5x;b=10.1.2.3-4.6", "10.1.2.3-4.6"},
        {"a=10.1.2.3-4.5=6;b=1.2.3.4-5.6", "1.2.3.4-5.6"},
        {"a;1.2.3.4-5.6;b=7.2.3.4-5.6;", "7.2.3.4-5.6"},
        {"=1.2.3.4-5.6", "1.2.3.4-5.6"},
        {"a=1.2.3.4-5.6-7;b=c", "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        auto records = Read(std::string("#Fields: date time c-ip cs-uri-stem sc-status cs(Cookie)\n") +
                            "2026-03-02 10:00:01 10.0.0.1 /a 200 " + c.cookie + "\n");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].cookie, c.kept);
    }
    // No cookie field: the cookie stays empty.
    auto none = Read("#Fields: date time c-ip cs-uri-stem sc-status\n"
                     "2026-03-02 10:00:01 10.0.0.1 /a 200\n");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].cookie, "");
    // [Cookie] Enable 0: every cookie is emptied; Validate 0: kept as logged.
    CookieSettings settings{};
    settings.Enable = 0;
    settings.Validate = 1;
    ASSERT_EQ(UseRunCookieSettings(settings), 1);
    auto off = Read("#Fields: date time c-ip cs-uri-stem sc-status cs(Cookie)\n"
                    "2026-03-02 10:00:01 10.0.0.1 /a 200 10.1.2.3-4.5\n");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].cookie, "");
    settings.Enable = 1;
    settings.Validate = 0;
    ASSERT_EQ(UseRunCookieSettings(settings), 1);
    auto asLogged = Read("#Fields: date time c-ip cs-uri-stem sc-status cs(Cookie)\n"
                         "2026-03-02 10:00:01 10.0.0.1 /a 200 a=b\n");
    ASSERT_EQ(asLogged.size(), 1u);
    EXPECT_EQ(asLogged[0].cookie, "a=b");
}

}  // namespace stream_log_parsers_test
}  // namespace
ZAN_NAMESPACE_END
