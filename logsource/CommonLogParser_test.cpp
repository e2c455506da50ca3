#include "logsource/CommonLogParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/BitWords.h"
#include "logsource/CookieSettings.h"
#include "logsource/LogFormat.h"
#include "logsource/LogParseTestSupport.h"

ZAN_NAMESPACE_BEGIN
namespace {

class CommonLogParserTest : public LogParseTest {
protected:
    // Parses line (by its own marks where it has them, or byte by byte);
    // answers the consumed length, or -1 when it failed.
    long Parse(ZanRecord* record, bool byBytes = false) {
        bool failed = false, skip = false;
        uint32_t consumed = byBytes ? ParseCommonLogLineByBytes(record, &failed, &skip)
                                    : ParseCommonLogLine(record, &failed, &skip);
        skipped = skip;
        return failed ? -1 : static_cast<long>(consumed);
    }
    bool skipped = false;

    // A reading of a record's line: ParseCommonLogLine's answer, *failed
    // and *skip.
    using Reading = std::function<uint32_t(ZanRecord*, bool*, bool*)>;

    // Reads text twice, by first and then by second, each into a record of
    // its own (the first may fill a cache that the second reads), and
    // expects the same answer and the same record of both.
    void ExpectSameReading(const std::string& text, const Reading& first, const Reading& second) {
        // Records of their own, freed at the end: a test reads thousands.
        const auto attach = [&text] {
            std::unique_ptr<ZanRecord, void (*)(ZanRecord*)> record(ZanRecord_Alloc(), ZanRecord_Free);
            EXPECT_EQ(ZanRecord_Attach(record.get(), text.data(), static_cast<uint32_t>(text.size())), 1);
            record->wLogFormat = 2;
            return record;
        };
        const auto aRecord = attach(), bRecord = attach();
        ZanRecord* a = aRecord.get();
        ZanRecord* b = bRecord.get();
        bool aFailed = false, aSkip = false, bFailed = false, bSkip = false;
        const uint32_t aConsumed = first(a, &aFailed, &aSkip);
        const uint32_t bConsumed = second(b, &bFailed, &bSkip);
        ASSERT_EQ(aConsumed, bConsumed);
        ASSERT_EQ(aFailed, bFailed);
        ASSERT_EQ(aSkip, bSkip);
        EXPECT_EQ(0, std::memcmp(a->lpLineBuf, b->lpLineBuf, a->dwLineBufSize));
        for (auto field : {&ZanRecord::lpszClientHost, &ZanRecord::lpszSite, &ZanRecord::lpszUser,
                          &ZanRecord::lpszDate, &ZanRecord::lpszMethod, &ZanRecord::lpszURL,
                          &ZanRecord::lpszProtocol, &ZanRecord::lpszStatus, &ZanRecord::lpszBytesSent,
                          &ZanRecord::lpszReferrer, &ZanRecord::lpszAgent, &ZanRecord::lpszCookie,
                          &ZanRecord::lpszServerName})
            EXPECT_EQ(Str(a->*field), Str(b->*field));
        EXPECT_EQ(a->tTime, b->tTime);
        EXPECT_EQ(a->dwStatus, b->dwStatus);
        EXPECT_EQ(a->bSuccess, b->bSuccess);
        EXPECT_EQ(a->wMethod, b->wMethod);
        EXPECT_EQ(a->dwBytes, b->dwBytes);
        EXPECT_EQ(a->wLogFormat, b->wLogFormat);
        EXPECT_STREQ(a->szHost, b->szHost);
        EXPECT_EQ(a->dwFlags, b->dwFlags);
#if ZAN_FLAVOR_STREAM
        EXPECT_EQ(a->dwStreamFlags, b->dwStreamFlags);
        for (auto value : {&ZanRecord::dwFileLength, &ZanRecord::dwDuration, &ZanRecord::dwPacketsResent,
                           &ZanRecord::dwPacketsSent, &ZanRecord::dwPacketsReceived, &ZanRecord::dwStat3Count,
                           &ZanRecord::dwAverageBandwidth, &ZanRecord::dwBufferTime})
            EXPECT_EQ(a->*value, b->*value);
        for (auto field : {&ZanRecord::lpszClientOS, &ZanRecord::lpszHostExe, &ZanRecord::lpszHostExeVersion,
                          &ZanRecord::lpszAudioCodec, &ZanRecord::lpszVideoCodec})
            EXPECT_EQ(Str(a->*field), Str(b->*field));
#endif
    }

    // Parses the first line of text (length bytes) once with its marks and
    // once byte by byte, in the order asked, and expects the same record of
    // both.
    void ExpectMarksChangeNothing(const std::string& text, size_t length, const LineMarks& marks, bool marksFirst) {
        const Reading byBytes = [length](ZanRecord* record, bool* failed, bool* skip) {
            return ParseCommonLogLineByBytes(record, failed, skip, length, length);
        };
        const Reading byMarks = [length, &marks](ZanRecord* record, bool* failed, bool* skip) {
            return ParseCommonLogLine(record, failed, skip, length, length, &marks);
        };
        if (marksFirst) {
            ExpectSameReading(text, byMarks, byBytes);
        } else {
            ExpectSameReading(text, byBytes, byMarks);
        }
    }
};

struct LineCase {
    const char* name;
    const char* line;
    const char* host;
    const char* site;
    const char* user;
    const char* method;
    const char* url;
    const char* protocol;
    const char* status;
    const char* referrer;
    const char* agent;
};

const LineCase kLines[] = {
    {"common", "10.0.0.1 - - [23/Dec/1999:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 1043\n", "10.0.0.1", "",
     "", "GET", "/a.html", "HTTP/1.0", "200", "", ""},
    {"combined",
     "10.0.0.1 - - [23/Dec/1999:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 1043 \"http://r/x\" \"Mozilla/4.0 "
     "(compatible; MSIE 5.0)\"\n",
     "10.0.0.1", "", "", "GET", "/a.html", "HTTP/1.0", "200", "http://r/x", "Mozilla/4.0 (compatible; MSIE 5.0)"},
    {"user with blanks", "h - John Smith [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n", "h", "",
     "John Smith", "GET", "/", "HTTP/1.0", "200", "", ""},
    {"site token with a slash is empty", "h www/x bob [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n", "h",
     "", "bob", "GET", "/", "HTTP/1.0", "200", "", ""},
    {"site after the date", "h - - [23/Dec/1999:10:00:00 +0000] www.site.com \"GET / HTTP/1.0\" 200 1\n", "h",
     "www.site.com", "", "GET", "/", "HTTP/1.0", "200", "", ""},
    {"request without protocol", "h - - [23/Dec/1999:10:00:00 +0000] \"GET /nop\" 200 1\n", "h", "", "", "GET",
     "/nop", "", "200", "", ""},
    {"URL ending in a question mark", "h - - [23/Dec/1999:10:00:00 +0000] \"GET /q? HTTP/1.0\" 200 1\n", "h", "", "",
     "GET", "/q", "HTTP/1.0", "200", "", ""},
    {"escapes decoded", "h - - [23/Dec/1999:10:00:00 +0000] \"GET /a%20b HTTP/1.0\" 200 1 \"http://r/%41\" \"ag\"\n",
     "h", "", "", "GET", "/a b", "HTTP/1.0", "200", "http://r/A", "ag"},
    {"unquoted referrer and agent",
     "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1 http://r/y \"Agent/1.0\"\n", "h", "", "", "GET",
     "/", "HTTP/1.0", "200", "http://r/y", "Agent/1.0"},
    {"site after the bytes", "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1 vhost \"http://r/\" \"ag\"\n",
     "h", "vhost", "", "GET", "/", "HTTP/1.0", "200", "http://r/", "ag"},
    {"agent without its closing quote",
     "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.1\" 200 235 \"-\" \"Mozilla/5.0 (compatible; Bot/2.1)\n", "h",
     "", "", "GET", "/", "HTTP/1.1", "200", "", "Mozilla/5.0 (compatible; Bot/2.1)"},
    {"CR LF line end", "h - - [23/Dec/1999:10:00:00 +0000] \"GET /crlf HTTP/1.0\" 200 1\r\n", "h", "", "", "GET",
     "/crlf", "HTTP/1.0", "200", "", ""},
    {"last line without line end", "h - - [23/Dec/1999:10:00:00 +0000] \"GET /end HTTP/1.0\" 200 1", "h", "", "",
     "GET", "/end", "HTTP/1.0", "200", "", ""},
    {"other HTTP method", "h - - [23/Dec/1999:10:00:00 +0000] \"OPTIONS * HTTP/1.1\" 200 0\n", "h", "", "",
     "OPTIONS", "*", "HTTP/1.1", "200", "", ""},
    {"commas, bars and braces in the fields",
     "h - - [23/Dec/1999:10:00:00 +0000] \"GET /a,b|c HTTP/1.1\" 200 1 \"http://r/?a=1,2\" \"Mozilla/5.0 (KHTML, "
     "like Gecko) {x} ~y\"\n",
     "h", "", "", "GET", "/a,b|c", "HTTP/1.1", "200", "http://r/?a=1,2", "Mozilla/5.0 (KHTML, like Gecko) {x} ~y"},
    {"tab inside the agent", "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1 \"-\" \"Agent\t/1.0\"\n", "h",
     "", "", "GET", "/", "HTTP/1.0", "200", "", "Agent\t/1.0"},
};

TEST_F(CommonLogParserTest, FieldsOfTheLineVariants) {
    for (bool byBytes : {false, true})
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(std::string(c.name) + (byBytes ? " (by bytes)" : ""));
        ZanRecord* record = Attached(c.line);
        ASSERT_GT(Parse(record, byBytes), 0);
        EXPECT_EQ(Str(record->lpszClientHost), c.host);
        EXPECT_EQ(Str(record->lpszSite), c.site);
        EXPECT_EQ(Str(record->lpszUser), c.user);
        EXPECT_EQ(Str(record->lpszMethod), c.method);
        EXPECT_EQ(Str(record->lpszURL), c.url);
        EXPECT_EQ(Str(record->lpszProtocol), c.protocol);
        EXPECT_EQ(Str(record->lpszStatus), c.status);
        EXPECT_EQ(Str(record->lpszReferrer), c.referrer);
        EXPECT_EQ(Str(record->lpszAgent), c.agent);
    }
}

// The reader hands over the index of the first line feed; with it the
// parser must give exactly what it finds on its own: a CR before the line
// feed (line end or not), escapes, a companion line behind, a NUL byte in a
// field, a long URL and a broken line. An index that is no line feed is
// not trusted.
TEST_F(CommonLogParserTest, TheReadersLineFeedGivesWhatTheParserFindsItself) {
    std::vector<std::string> texts;
    for (const LineCase& c : kLines) texts.push_back(std::string(c.line) + "next 1 2 [x] \"y\"\n");
    const std::string date = " - - [23/Dec/1999:10:00:00 +0000] ";
    texts.push_back("h" + date + "\"GET /a%41 HTTP/1.0\" 200 1\rmid \"r\" \"ag\"\nnext\n");
    texts.push_back("h" + date + "\"GET /x HTTP/1.0\" 200 1 \"http://r/%7e\" \"ag\"\n/x.html 1 2 Agent 3 http://r\n");
    texts.push_back("h" + date + "\"GET /" + std::string(700, 'u') + "?q HTTP/1.0\" 200 1\n");
    texts.push_back("h" + date + "\"GET /broken\n\"next\"\n");
    std::string withNul = "h" + date + "\"GET /n%41";
    withNul += '\0';
    withNul += "%42 HTTP/1.0\" 200 1 \"r%20\" \"a\"\n";
    texts.push_back(withNul);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const size_t lf = text.find('\n');
        // With the line feed, the first line's end (its CR, else the line
        // feed) may be told too; with an index that is no line feed it is
        // not used.
        const size_t lineEnd = std::min(text.find('\r'), lf);
        for (size_t hint : {lf, lf == std::string::npos ? lf : lf + 1, size_t{0}}) {
            ZanRecord* own = Attached(text);
            ZanRecord* told = Attached(text);
            bool ownFailed = false, ownSkip = false, toldFailed = false, toldSkip = false;
            const uint32_t ownConsumed = ParseCommonLogLine(own, &ownFailed, &ownSkip);
            const uint32_t toldConsumed = ParseCommonLogLine(told, &toldFailed, &toldSkip, hint, lineEnd);
            EXPECT_EQ(ownConsumed, toldConsumed);
            EXPECT_EQ(ownFailed, toldFailed);
            EXPECT_EQ(ownSkip, toldSkip);
            EXPECT_EQ(0, std::memcmp(own->lpLineBuf, told->lpLineBuf, own->dwLineBufSize));
            EXPECT_EQ(Str(own->lpszURL), Str(told->lpszURL));
            EXPECT_EQ(Str(own->lpszReferrer), Str(told->lpszReferrer));
            EXPECT_EQ(Str(own->lpszAgent), Str(told->lpszAgent));
            EXPECT_EQ(own->tTime, told->tTime);
            EXPECT_EQ(own->dwBytes, told->dwBytes);
        }
    }
}

// The shape test's marks of a line lead the parser to exactly the record
// it reads without them: every field variant, a media server's tail, runs
// of blanks and long fields across the marks' 64-byte words (each line is
// read again with its URL longer by up to 70 bytes), the tail's trailing
// fields of every kind, and broken lines.
TEST_F(CommonLogParserTest, TheLineMarksGiveWhatTheParserFindsWithoutThem) {
    const std::string date = "[23/Dec/1999:10:00:00 +0000]";
    std::vector<std::string> lines;
    for (const LineCase& c : kLines) lines.push_back(std::string(c.line).substr(0, std::strcspn(c.line, "\r\n")));
    const std::string media =
        "10.1.1.44 - - " + date + " \"GET /radio/live.ra RTSP/1.0\" 200 2030000 "
        "[Linux_2.2_6.0.6.45_linux_RN01_EN_686] [aac3ecf3-4cce] [Stat1: 2028 0 0 0 0 ATRC_Audio] [Stat2: 2028 "
        "768000 2 0 0 8 0 0 1 0 5739 RV40_Video] [Stat3:435;795;215;] 10.43.7.3-89256.43 60 21 3 0 2 [UNKNOWN] "
        "192.168.10.1 141 2030 0";
    lines.push_back(media);
    lines.push_back("h   -   -   " + date + "   \"GET   /a   HTTP/1.0\"   200   1   \"r\"   \"ag\"");
    lines.push_back("h" + std::string(70, ' ') + "- - " + date + " \"GET /a HTTP/1.0\"" + std::string(70, ' ') +
                    "200 1");
    lines.push_back(" - - " + date + " \"GET /no/host HTTP/1.0\" 200 1");
    // Methods near the usual GET.
    for (const char* method : {"get", "GETS", "GE", "POST", "PUT", "HEAD", "G3T"})
        lines.push_back("h - - " + date + " \"" + method + " /a HTTP/1.0\" 200 1");
    // Protocols near the usual eight bytes before the closing quote.
    for (const char* request : {"/a HTTP/1.1 \" 200 1", "/a HTTP/1.\" 200 1", "/a HTTP/1.10\" 200 1",
                                "/a HT\"P/1.0\" 200 1", "/a HTTP/1.1\"", "/a HTTP/1.1", "/a  HTTP/1.0\" 200 1"})
        lines.push_back("h - - " + date + " \"GET " + request);
    // Referrers with a '%' before, at and behind sixteen bytes, and one
    // whose field is followed by a '%' that is not its own.
    for (const char* referrer : {"-", "%41", "http://example.com/path%41x", "0123456789abcde%41",
                                 "0123456789abcdef\" \"%41", "%4"})
        lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 1 \"" + referrer + "\" \"ag\"");
    // Near the usual " - - [" behind the host: other site and user tokens.
    for (const char* between : {" - - x ", " - -", " -x - ", " x - ", " - x ", " --  - "})
        lines.push_back("h" + std::string(between) + date + " \"GET /a HTTP/1.0\" 200 1");
    lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 1 \"-\" \"ag \"quoted\" in it\" \"cookie\"");
    lines.push_back("h - - " + date + " \"GET /a\"HTTP/1.0\" 200 1 \"" + std::string(90, 'r') + "\" \"" +
                    std::string(90, 'a') + "\"");
    lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 1 - \"only the agent\"");
    lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 1 (cookie) \"x\"");
    lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 - \"r\" \"a\"");
    lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200");
    // Status and bytes of every length around eight digits, with leading
    // zeros, signs, letters and other bytes; the bytes of a PUT are the
    // received ones (none here).
    for (const char* numbers : {"0 0", "007 00000012", "12345678 99999999", "123456789 123456789",
                                "1234567890 4294967296", "99999999999999999999 1", "2x0 12a4", "+200 -1",
                                "200 -", "200 :", "20/ 1/", "200 1234567:", "200 12345678/"})
        for (const char* method : {"GET", "PUT"})
            lines.push_back("h - - " + date + " \"" + method + " /a HTTP/1.0\" " + numbers);
    lines.push_back(media.substr(0, media.find(" 200 ")) + " 404 99999999 " +
                    media.substr(media.find(" 2030000 ") + 9));
    lines.push_back("h - - " + date + " \"GET /broken HTTP/1.0 200 1");
    lines.push_back("h - - [23/Dec/1999:10:00:00 +0000 \"GET /a HTTP/1.0\" 200 1");
    lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 1 [Win98_4.10_6.0.9.584_play32] 3 [Stat1: 2 ]");
    lines.push_back(media.substr(0, media.find("[Stat3")) + "[Stat3:1;2;");
    // Trailing fields of every kind: bracketed, numbers with text behind,
    // texts, runs of blanks, more than eleven (counted again from one).
    const std::string head = media.substr(0, media.find("] 10.43") + 1);
    lines.push_back(head + " x 7a [b c] 9 [UNKNOWN]x 5 6 text   12 3 4 5 6 7 8 9 10 11 12 [open");
    lines.push_back(head + "  " + std::string(80, '7') + "  1 22 333 [ ] ] 5 srv.example 7 8 9 10");
    int marked = 0;
    for (const std::string& base : lines) {
        for (size_t longer = 0; longer <= 70; ++longer) {
            std::string line = base;
            const size_t slash = line.find(" /");
            if (slash != std::string::npos) line.insert(slash + 2, std::string(longer, 'u'));
            else if (longer) continue;
            const std::string text = line + "\nnext - - " + date + " \"GET / HTTP/1.0\" 200 1\n";
            SCOPED_TRACE(text.substr(0, 120));
            LineMarks marks;
            if (!LineKeepsCommonShape(nullptr, text.data(), line.size(), &marks) || !marks.filled) continue;
            ++marked;
            ExpectMarksChangeNothing(text, line.size(), marks, longer % 2 == 1);
        }
    }
    EXPECT_GT(marked, 1000);

    // Dates of every shape near the usual one, in zones with and without
    // daylight saving time, +0000 read either way. The marked line takes
    // the minute read last and, for +0000 read as GMT, the shift of the
    // wall clock it found for that minute: each line is read marked first
    // and plain first, and lines of one minute follow one another (the
    // first and the last line share a minute, read again after the zone
    // changed).
    const char* const dates[] = {
        "10/Mar/2024:06:59:00 +0000", "10/Mar/2024:06:59:59 +0000", "10/Mar/2024:06:59:60 +0000",
        "10/Mar/2024:06:59:61 +0000", "10/Mar/2024:06:59:07 +0000", "10/Mar/2024:07:00:00 +0000",
        "10/Mar/2024:07:00:31 -0500", "10/Mar/2024:07:00:32 +0000", "10/Mar/2024:07:00:33 -0000",
        "23/Dec/1999:10:00:00 +0100", "07/May/2015:09:05:04 +0130", "23/Dec/1999:10:00:00 -0800",
        "29/Feb/2016:23:59:59 +0000", "29/Feb/2015:23:59:59 +0000", "29/Feb/2000:12:00:00 +0000",
        "29/Feb/1900:12:00:00 +0000", "29/Feb/2100:12:00:00 +0000", "31/Apr/2016:00:00:00 +0000",
        "00/Dec/1999:10:00:00 +0000", "32/Dec/1999:10:00:00 +0000", "32/Dec/1999:10:00:01 +0000",
        "23/Dec/1999:47:59:59 +0000", "23/Dec/1999:48:00:00 +0000", "23/Dec/1999:10:60:00 +0000",
        "23/Dec/0069:10:00:00 +0000", "23/Dec/0070:10:00:00 +0000", "23/Dec/1899:10:00:00 +0000",
        "31/Dec/1969:23:59:59 +0000", "31/Dec/2105:23:59:59 +0000", "01/Jan/2106:00:00:00 +0000",
        "23/dec/1999:10:00:00 +0000", "23/DEC/1999:10:00:00 +0000", "23/Dez/1999:10:00:00 +0000",
        "3/Dec/1999:10:00:00 +0000", "23/Dec/99:10:00:00 +0000", "23/Dec/1999:10:00:00",
        "23/Dec/1999:10:00:00 +000", "23/Dec/1999:10:00:00 +00000", "23/Dec/1999:10:00:00 +00001",
        "23/Dec/1999:10:00:00  +0000", "23/Dec/1999:10:00:00 +0000 ", "23/Dec/1999:10:00:0 +0000",
        "23/Dec/1999:10:00:00:+0000", "23/Dec/1999:10:00:00x+0000", "23/Dec/1999:10:00:00 +0a00",
        "", "10/Mar/2024:02:30:00 +0000", "10/Mar/2024:02:30:45 +0000",
        "03/Nov/2024:01:30:00 +0000", "03/Nov/2024:01:30:59 +0000", "31/Mar/2024:02:30:00 +0000",
        "31/Mar/2024:02:30:01 +0000", "27/Oct/2024:02:30:00 +0000", "27/Oct/2024:02:30:02 +0000",
        "10/Mar/2024:06:59:30 +0000",
    };
    for (int force : {0, 1}) {
        EngineSettings settings = engine.Settings();
        settings.ForceZeroOffsetToGMT = force;
        engine.ReplaceSettings(settings);
        for (const char* zone : {"UTC", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
            // As a log open does: the machine's zone is read afresh.
            SetTimeZone(zone);
            for (const char* date : dates) {
                const std::string line = "10.1.1.44 - - [" + std::string(date) + "] \"GET /a HTTP/1.0\" 200 1";
                const std::string text = line + "\n";
                SCOPED_TRACE(std::string(zone) + " " + line + (force ? " forced" : ""));
                LineMarks marks;
                ASSERT_TRUE(LineKeepsCommonShape(nullptr, text.data(), line.size(), &marks) && marks.filled);
                for (bool marksFirst : {true, false}) ExpectMarksChangeNothing(text, line.size(), marks, marksFirst);
            }
        }
    }
}

// Where no shape test marked a line, the parser marks a line of printable
// bytes itself (the web engine's reading): it must give exactly the record
// it reads byte by byte. Lines with the bytes only the parser's marking
// allows (commas, bars, braces, '>' and '~'), quotes inside the request,
// the extended request, lines with bytes that keep them unmarked (a tab, a
// NUL, DEL, a byte above 127, a CR inside), every length around the marks'
// blocks and around the longest marked line, every prefix of a combined
// line (a line cut short anywhere, any field missing), each with every kind
// of line end, told the reader's line feed or not.
TEST_F(CommonLogParserTest, TheParsersOwnMarksGiveWhatItReadsByBytes) {
    const std::string date = "[23/Dec/1999:10:00:00 +0000]";
    const std::string combined = "10.0.0.1 - frank " + date +
                                 " \"GET /a/b.html?x=1&y=%41 HTTP/1.1\" 200 2326 \"http://r.example/from?q=a,b\" "
                                 "\"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)\"";
    std::vector<std::string> lines;
    for (const LineCase& c : kLines) lines.push_back(std::string(c.line).substr(0, std::strcspn(c.line, "\r\n")));
    lines.push_back(combined);
    lines.push_back(combined + " \"cookie=1; id=2\"");
    for (const char* request : {"GET /a HTTP/1.0\"x\" 200 1", "GET /a HTTP/1.0\"\" 200 1", "GET /a HTTP/1.0\"\"",
                                "GET /a\"b HTTP/1.0\" 200 1", "GET /a HTTP/1.0 \"x\" 200 1", "GET /a \"HTTP/1.0\" 200 1",
                                "GET /a HTTP/1.1\"-\" 200 1 \"r\" \"a\"", "GET /run.cgi, Lynx/2.8 | http://r/q,HTTP/1.0\" 200 64",
                                "GET /find.cgi, Lynx/2.8 | http://r/q,?item=42 HTTP/1.0\" 200 64",
                                "GET http://x.org/p.html HTTP/1.0\" 200 77 TCP_MISS:DIRECT y"})
        lines.push_back("h - - " + date + " \"" + request);
    for (const char* tail : {"\"-\" \"a>b {c} |d| ~e\"", "\"r\" \"tab\there\"", "\"r\" \"del\x7f\"",
                             "\"r\" \"caf\xc3\xa9\"", "\"r\" \"cr\rinside\"", "- \"only the agent\"", "vhost \"r\" \"a\"",
                             "(cookie) \"x\"", "[a] [b] \"id=7\"", "\"r\"  \"a\"  \"c\"  "})
        lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" 200 1 " + tail);
    // Statuses of three digits and of any other shape.
    for (const char* status : {"200", "304", "099", "999", "2000", "20", "2", "2x0", "20x", "-", "abc", "+20", "0200"})
        lines.push_back("h - - " + date + " \"GET /a HTTP/1.0\" " + status + " 1 \"r\" \"a\"");
    std::string withNul = "h - - " + date + " \"GET /n%41";
    withNul += '\0';
    withNul += "%42 HTTP/1.0\" 200 1 \"r%20\" \"a\"";
    lines.push_back(withNul);
    // Around the longest marked line: an agent that brings the line to 500
    // to 520 bytes.
    for (size_t length = 500; length <= 520; ++length)
        lines.push_back(combined.substr(0, combined.size() - 1) +
                        std::string(length > combined.size() ? length - combined.size() : 0, 'a') + "\"");
    // Every prefix of the combined line, read as it is.
    const size_t whole = lines.size();
    for (size_t n = 0; n < combined.size(); ++n) lines.push_back(combined.substr(0, n));

    const std::string next = "next - - " + date + " \"GET / HTTP/1.0\" 200 1\n";
    size_t read = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& base = lines[i];
        // A whole line again with its URL longer by up to 33 bytes, which
        // ends it at every place of the marks' blocks.
        for (size_t longer = 0; longer <= (i < whole && base.size() < 400 ? 33 : 0); ++longer) {
            std::string line = base;
            const size_t slash = line.find(" /");
            if (slash != std::string::npos) line.insert(slash + 2, std::string(longer, 'u'));
            else if (longer) continue;
            for (const char* lineEnd : {"\n", "\r\n", "\r\r\n", ""}) {
                if (longer && std::strcmp(lineEnd, "\r\n") != 0) continue;
                const std::string text = line + lineEnd + (*lineEnd ? next : "");
                SCOPED_TRACE(testing::PrintToString(text.substr(0, 140)));
                const size_t lf = text.find('\n');
                for (const size_t lineFeed : {lf, kLineFeedUnknown}) {
                    const Reading own = [lineFeed](ZanRecord* record, bool* failed, bool* skip) {
                        return ParseCommonLogLine(record, failed, skip, lineFeed);
                    };
                    const Reading byBytes = [lineFeed](ZanRecord* record, bool* failed, bool* skip) {
                        return ParseCommonLogLineByBytes(record, failed, skip, lineFeed);
                    };
                    if (++read % 2) {
                        ExpectSameReading(text, own, byBytes);
                    } else {
                        ExpectSameReading(text, byBytes, own);
                    }
                }
            }
        }
    }
    EXPECT_GT(read, 3000u);
}

// The reader's short way: a line is taken when it is 32 to 512 printable
// bytes ended by LF or CR LF, and the line behind it starts within the
// bytes, is not empty and shows no companion's '|' before its first quote
// or line end. Its marks give every blank, quote and ']' of the line and
// nothing behind it.
TEST(MarkUsualCommonLineTest, TakesTheUsualLineAloneAndMarksIt) {
    const std::string line = "10.1.1.1 - - [23/Dec/1999:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 10";
    const std::string next = "10.1.1.2 - - [23/Dec/1999:10:00:01 +0000] \"GET /b.html HTTP/1.0\" 200 20\n";
    // A line of n bytes (40 or more).
    const auto sized = [&](size_t n) { return line.substr(0, 40) + " \"" + std::string(n - 43, 'x') + "\""; };
    // A line whose line feed ends the first two blocks: what follows is
    // looked at for the line's sake only.
    const std::string s63 = sized(63);
    struct {
        const char* name;
        std::string text;  // the bytes the reader holds
        long lineFeed;     // where the '\n' is, or -1: not taken
    } cases[] = {
        {"usual", line + "\n" + next, static_cast<long>(line.size())},
        {"CR LF", line + "\r\n" + next, static_cast<long>(line.size() + 1)},
        {"32 bytes", line.substr(0, 32) + "\n" + next, 32},
        {"31 bytes", line.substr(0, 31) + "\n" + next, -1},
        {"512 bytes", sized(512) + "\n" + next, 512},
        {"513 bytes", sized(513) + "\n" + next, -1},
        {"ends at a block's end", sized(64) + "\n" + next, 64},
        {"ends behind a block's end", sized(65) + "\n" + next, 65},
        {"ends before a block's end", sized(63) + "\n" + next, 63},
        {"a CR alone", line + "\r" + next, -1},
        {"a CR in it", "10.1.1.1\r" + line + "\n" + next, -1},
        {"a tab", "10.1.1.1\t" + line + "\n" + next, -1},
        {"a byte above 127", line + "\xC3\xA9\n" + next, -1},
        {"a DEL", line + "\x7F\n" + next, -1},
        {"no line end in the bytes", line + " 1234567890", -1},
        {"the bytes end at its line feed", s63 + "\n", -1},
        {"the bytes end with a short line", s63 + "\nabc", -1},
        {"an empty line behind", s63 + "\n\n" + next, -1},
        {"a CR behind", s63 + "\n\r\n" + next, -1},
        {"a companion with a slash behind", s63 + "\n/a.html 200 1 ag ref\n", -1},
        {"a companion with a bracket behind", s63 + "\n[agent] ag | ref\n", -1},
        {"a companion with a bar behind", s63 + "\nMozilla/4.0 | http://ref/\n", -1},
        {"a bar behind the next line's quote", s63 + "\n" + next.substr(0, 40) + "\"GET /a|b\"\n", 63},
        {"a line without a quote behind", s63 + "\nno quote here\n", 63},
        {"a line cut before its first quote", s63 + "\n" + next.substr(0, 30), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes in a larger buffer, as in the reader's: the marking may
        // look at whole blocks behind them.
        std::vector<char> buffer(c.text.size() + 64, '"');
        std::memcpy(buffer.data(), c.text.data(), c.text.size());
        LineMarks marks;
        size_t lineFeed = 0;
        const bool taken = MarkUsualCommonLine(buffer.data(), c.text.size(), &marks, &lineFeed);
        if (!bitwords::HasWideRegisters()) {
            EXPECT_FALSE(taken);
            continue;
        }
        ASSERT_EQ(taken, c.lineFeed >= 0);
        EXPECT_EQ(marks.filled, taken);
        if (!taken) continue;
        ASSERT_EQ(lineFeed, static_cast<size_t>(c.lineFeed));
        const size_t length = c.text[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        ASSERT_EQ(marks.length, length);
        for (const auto& [cls, byte] : {std::pair{LineMarks::kBlank, ' '}, std::pair{LineMarks::kQuote, '"'},
                                        std::pair{LineMarks::kClose, ']'}}) {
            for (size_t i = 0; i <= length; ++i) {
                const size_t want = std::min(c.text.find(byte, i), length);
                ASSERT_EQ(marks.Next(cls, i), want) << "byte " << byte << " from " << i;
            }
        }
    }
}

TEST_F(CommonLogParserTest, CommonLineFinishesTheRecord) {
    std::string line = "10.0.0.1 - - [23/Dec/1999:10:00:00 +0000] \"GET /a.html HTTP/1.0\" 200 1043\n";
    ZanRecord* record = Attached(line + "next line\n");
    EXPECT_EQ(Parse(record), static_cast<long>(line.size()));
    EXPECT_EQ(UtcText(record->tTime), "1999-12-23 10:00:00");
    EXPECT_EQ(record->wMethod, REC_METHOD_GET);
    EXPECT_EQ(record->dwStatus, 200u);
    EXPECT_EQ(record->dwBytes, 1043u);
    EXPECT_EQ(record->bSuccess, 1);
    EXPECT_STREQ(record->szHost, "10.0.0.1");
    EXPECT_STREQ(record->szDomain, "No Domain");
    EXPECT_EQ(record->dwRecordSize, ZAN_RECORD_SIZE_VALUE);
    EXPECT_EQ(record->tTimeCopy, record->tTime);
}

TEST_F(CommonLogParserTest, BrokenLinesFailAndAreConsumedThroughTheirLineEnd) {
    const char* broken[] = {
        "h - - [23/Dec/1999:10:00:00 +0000 \"GET / HTTP/1.0\" 200 1\n",   // no ']'
        "h - - [23/Dec/1999:10:00:00 +0000] GET / HTTP/1.0\" 200 1\n",     // method without its quote
        "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\"\n",          // ends before the status
        "h - - [99/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n",   // no such day
        "h - - [23/Foo/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n",   // no such month
        "h - - [23/Dec/1999:10:00:00 +0000] \"G@T / HTTP/1.0\" 200 1\n",   // no method name
        "justoneword\n",
        "h - - [23/Dec/19\n",                                                // cut inside the date
        "h - - [23/Dec/1999:10:00:00 +0000] \"GET /abc\n",                   // cut inside the URL
        "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200\n",      // no bytes
        "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200\t1\n",   // a tab before the bytes
    };
    for (bool byBytes : {false, true})
    for (const char* line : broken) {
        SCOPED_TRACE(std::string(line) + (byBytes ? " (by bytes)" : ""));
        bool failed = false, skip = false;
        ZanRecord* record = Attached(std::string(line) + "10.0.0.1 - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1\n");
        uint32_t consumed = byBytes ? ParseCommonLogLineByBytes(record, &failed, &skip)
                                    : ParseCommonLogLine(record, &failed, &skip);
        EXPECT_TRUE(failed);
        EXPECT_FALSE(skip);
        EXPECT_EQ(consumed, std::strlen(line));
    }
}

TEST_F(CommonLogParserTest, FormatHeaderLineIsSkipped) {
    std::string header = "format=%h %l %u %t \"%r\" %s %b\n";
    ZanRecord* record = Attached(header + "next\n");
    bool failed = false, skip = false;
    EXPECT_EQ(ParseCommonLogLine(record, &failed, &skip), header.size());
    EXPECT_TRUE(failed);
    // The streaming-media engine never hands such a line to the parser
    // (it has no format): here it is a broken line.
    EXPECT_EQ(skip, !Flavor::kStream);
}

TEST_F(CommonLogParserTest, LongURLIsCutTo512) {
    std::string url = "/" + std::string(599, 'a');
    ZanRecord* record = Attached("h - - [23/Dec/1999:10:00:00 +0000] \"GET " + url + " HTTP/1.0\" 200 1\n");
    ASSERT_GT(Parse(record), 0);
    EXPECT_EQ(std::strlen(record->lpszURL), 512u);
}

TEST_F(CommonLogParserTest, FourthQuotedFieldIsTheCookie) {
    CookieSettings settings{};
    settings.Enable = 1;
    ASSERT_EQ(UseRunCookieSettings(settings), 1);
    ZanRecord* record = Attached(
        "h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1 \"http://r/\" \"ag\" \"VISITOR=abc; x=1\"\n");
    EXPECT_GT(Parse(record), 0);
    EXPECT_EQ(Str(record->lpszCookie), "VISITOR=abc; x=1");
    // The streaming-media engine keeps no has-cookie flag.
    EXPECT_EQ((record->dwFlags & REC_HASCOOKIE) != 0, !Flavor::kStream);
    Cookie_FreeGlobalSettings();
}

TEST_F(CommonLogParserTest, ProxyLineIgnoresWhatFollowsTheBytes) {
    ZanRecord* record =
        Attached("p - - [23/Dec/1999:10:00:00 +0000] \"GET http://x.org/p.html HTTP/1.0\" 200 77 TCP_MISS:DIRECT y\n");
    ASSERT_GT(Parse(record), 0);
    EXPECT_EQ(Str(record->lpszURL), "http://x.org/p.html");
    EXPECT_EQ(Str(record->lpszReferrer), "");
    EXPECT_EQ(record->dwBytes, 77u);
}

TEST_F(CommonLogParserTest, BracketedGroupsAfterTheBytesLeadToTheCookie) {
    CookieSettings settings{};
    settings.Enable = 1;
    ASSERT_EQ(UseRunCookieSettings(settings), 1);
    ZanRecord* record = Attached("h - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 1 [a] [b] \"id=7\"\n");
    ASSERT_GT(Parse(record), 0);
    // The streaming-media engine reads brackets behind the bytes as a media
    // server's tail, which holds no cookie.
    EXPECT_EQ(Str(record->lpszCookie), Flavor::kStream ? "" : "id=7");
    Cookie_FreeGlobalSettings();
}

TEST_F(CommonLogParserTest, CompanionLinesGiveAgentAndReferrerAndAreConsumed) {
    std::string first = "h - - [23/Dec/1999:10:00:00 +0000] \"GET /one.html HTTP/1.0\" 200 100\n";
    std::string slash = "/one.html 200 100 Mozilla/4.0(compatible) http://ref/one\n";
    ZanRecord* record = Attached(first + slash);
    EXPECT_EQ(Parse(record), static_cast<long>(first.size() + slash.size()));
    EXPECT_EQ(Str(record->lpszAgent), "Mozilla/4.0(compatible)");
    EXPECT_EQ(Str(record->lpszReferrer), "http://ref/one");

    std::string bar = "[agent] Mozilla/3.0 (Win95; I) | http://ref/two\r\n";
    record = Attached(first + bar);
    EXPECT_EQ(Parse(record), static_cast<long>(first.size() + bar.size()));
    EXPECT_EQ(Str(record->lpszAgent), "Mozilla/3.0 (Win95; I)");
    EXPECT_EQ(Str(record->lpszReferrer), "http://ref/two");

    // A following log line whose URL holds a '|' is a record of its own.
    std::string next = "h - - [23/Dec/1999:10:00:01 +0000] \"GET /a|b HTTP/1.0\" 200 1\n";
    record = Attached(first + next);
    EXPECT_EQ(Parse(record), static_cast<long>(first.size()));
    EXPECT_EQ(Str(record->lpszAgent), "");
}

// The line behind a record is its companion when a '|' comes before any
// double quote and line end of it, wherever in the line (the look goes
// over it in blocks) and up to the end of the text.
TEST_F(CommonLogParserTest, CompanionLineIsTheOneWhoseBarComesFirst) {
    const std::string first = "h - - [23/Dec/1999:10:00:00 +0000] \"GET /one.html HTTP/1.0\" 200 100\n";
    const std::string agent40(40, 'a'), agent70(70, 'b');
    struct Case {
        std::string next;
        bool taken;
        const char* agent;  // when taken
        const char* referrer;
    } cases[] = {
        {"Mozilla/3.0 | http://ref/\n", true, "Mozilla/3.0", "http://ref/"},
        {agent40 + " | http://ref/40\n", true, agent40.c_str(), "http://ref/40"},
        {agent70 + " | http://ref/70\r\n", true, agent70.c_str(), "http://ref/70"},
        {"agent |", true, "agent", ""},
        {"agent \"q\" | http://ref/\n", false, nullptr, nullptr},
        {agent40 + "\"" + " | http://ref/\n", false, nullptr, nullptr},
        {"agent\n| http://ref/\n", false, nullptr, nullptr},
        {"agent\r| http://ref/\n", false, nullptr, nullptr},
        {agent70 + "\n" + agent40 + " | x\n", false, nullptr, nullptr},
        {"no stop to the end of the text", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        for (bool byBytes : {false, true}) {
            ZanRecord* record = Attached(first + c.next);
            EXPECT_EQ(Parse(record, byBytes), static_cast<long>(first.size() + (c.taken ? c.next.size() : 0)));
            EXPECT_EQ(Str(record->lpszAgent), c.taken ? c.agent : "");
            EXPECT_EQ(Str(record->lpszReferrer), c.taken ? c.referrer : "");
        }
    }
}

TEST_F(CommonLogParserTest, ExtendedRequestField) {
    std::string line = "h - - [01/Apr/2003:09:30:00 +0000] \"GET /run.cgi, Mozilla/4.0 | http://r/from,HTTP/1.0\" 200 512\n";
    ZanRecord* record = Attached(line + "h - - [01/Apr/2003:09:30:00 +0000] \"GET / HTTP/1.0\" 200 1\n");
    EXPECT_EQ(Parse(record), static_cast<long>(line.size()));
    EXPECT_EQ(Str(record->lpszURL), "/run.cgi");
    EXPECT_EQ(Str(record->lpszAgent), "Mozilla/4.0");
    EXPECT_EQ(Str(record->lpszReferrer), "http://r/from");
    EXPECT_EQ(Str(record->lpszProtocol), "HTTP/1.0");
    EXPECT_EQ(record->dwStatus, 200u);
    EXPECT_EQ(record->dwBytes, 512u);
}

TEST_F(CommonLogParserTest, ExtendedRequestWithQueryAppendsItToTheURL) {
    std::string line = "h - - [01/Apr/2003:09:30:10 +0000] \"GET /find.cgi, Lynx/2.8 | http://r/q,?item=42 HTTP/1.0\" 200 64\n";
    ZanRecord* record = Attached(line);
    EXPECT_EQ(Parse(record), static_cast<long>(line.size()));
    EXPECT_EQ(Str(record->lpszURL), "/find.cgi?item=42");
    EXPECT_EQ(Str(record->lpszAgent), "Lynx/2.8");
    EXPECT_EQ(Str(record->lpszReferrer), "http://r/q");
    EXPECT_EQ(Str(record->lpszProtocol), "HTTP/1.0");
    EXPECT_EQ(record->dwBytes, 64u);
}

}  // namespace
ZAN_NAMESPACE_END
