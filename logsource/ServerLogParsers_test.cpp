/*
 * Runs sample log lines through the six parsers and compares what they leave in the record,
 * flattened to one text, with the text expected. The fixture's Parse is the hub: it attaches a
 * line, calls the parser that the format code picks, and answers the fields, "skip" or "failed",
 * while the byte count stays behind in consumed. A table drives the field checks; separate tests
 * cover the consumed length, positioned IIS reading, the machine's time zone and format detection,
 * which calls DetectLogFormat directly instead of going through Parse.
 */
#include "logsource/ServerLogParsers.h"

#include <gtest/gtest.h>

#include <string>

#include "logsource/LogFormat.h"
#include "logsource/LogParseTestSupport.h"
#include "logsource/W3CReader.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace server_log_parsers_test {

// The has-cookie flag of a line with a cookie: the streaming-media engine
// keeps none.
#if ZAN_FLAVOR_STREAM
#define kCookieMark ""
#else
#define kCookieMark "cookie"
#endif

// Parse may be called many times within one test, as the table loop does; each call attaches its
// own line and overwrites consumed.
class ServerLogParsersTest : public LogParseTest {
protected:
    void SetUp() override {
        LogParseTest::SetUp();
        // Open Market times go through the machine's wall clock, so the zone state is reset before
        // each test as well as after it; a zone set by one test must not shift the times expected
        // by another.
        ResetLogTimeZone();
    }
    void TearDown() override {
        LogParseTest::TearDown();
        ResetLogTimeZone();
    }
    // Parses line in format; answers the record as
    // "time|host|user|method|URL|protocol|status|bytes|success|agent|referrer|cookie", "skip", or "failed".
    std::string Parse(uint32_t format, const std::string& line, int positioned = 0) {
        ZanRecord* record = Attached(line);
        record->wLogFormat = static_cast<uint16_t>(format);
        // Failure is assumed until a parser clears it, so a format without a case below answers
        // "failed". The skip flag starts false because only the IIS parser is handed it; for the
        // other five it must already hold its final value.
        bool failed = true, skip = false;
        consumed = 0;
        switch (format) {
            // The one parser that takes the skip flag and the positioned switch. For any other
            // format, positioned changes nothing in the parsing and only shortens the answer to
            // the time.
            case LOGFMT_IIS: consumed = ParseIISLogLine(record, &failed, &skip, positioned); break;
            case LOGFMT_WINFORMAT: consumed = ParseWinFormatLogLine(record, &failed); break;
            case LOGFMT_EMWAC: consumed = ParseEMWACLogLine(record, &failed); break;
            case LOGFMT_ZEUS: consumed = ParseZeusLogLine(record, &failed); break;
            case LOGFMT_OPENMARKET: consumed = ParseOpenMarketLogLine(record, &failed); break;
            case LOGFMT_SQUID: consumed = ParseSquidLogLine(record, &failed); break;
            default: break;
        }
        // Tested before failed, so a skipped line answers "skip" whatever the parser left in the
        // failure flag.
        if (skip) return "skip";
        if (failed) return "failed";
        // The web engine fills in nothing but the time here, so the other text pointers are not
        // looked at.
        if (positioned) return UtcText(record->tTime);
        return UtcText(record->tTime) + "|" + Str(record->lpszClientHost) + "|" + Str(record->lpszUser) + "|" +
               Str(record->lpszMethod) + "|" + Str(record->lpszURL) + "|" + Str(record->lpszProtocol) + "|" +
               Str(record->lpszStatus) + "|" + std::to_string(record->dwBytes) + "|" +
               std::to_string(record->bSuccess) + "|" + Str(record->lpszAgent) + "|" + Str(record->lpszReferrer) +
               "|" + ((record->dwFlags & REC_HASCOOKIE) ? "cookie" : "");
    }
    // Bytes taken by the latest Parse call, set to 0 before the parser runs. It is kept beside the
    // answer because Parse already returns the record's text.
    uint32_t consumed = 0;
};

// One row of the table. The name serves only to identify the row in a failure message.
struct Case {
    const char* name;
    uint32_t format;
    const char* line;
    // Twelve parts joined by eleven bars, or just "skip" or "failed". Empty parts keep their bars,
    // so a missing user shows as "||" between host and method.
    const char* expected;
};

const Case kCases[] = {
    // IIS
    {"IIS web line", LOGFMT_IIS,
     "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 192.168.0.10, 15, 210, 1043, 200, 0, GET, /a%41.html, -,\r\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/aA.html|HTTP/1.0|200|1043|1|||"},
    {"IIS parameters", LOGFMT_IIS,
     "10.0.0.1, bob, 12/23/99, 10:00:00, W3SVC1, WEB1, -, 15, 210, 1043, 200, 0, get, /s.asp, a=1,\n",
     "1999-12-23 10:00:00|10.0.0.1|bob|GET|/s.asp?a=1|HTTP/1.0|200|1043|1|||"},
    {"IIS FTP transfer", LOGFMT_IIS,
     "10.0.0.3, -, 12/23/99, 10:10:00, MSFTPSVC1, WEB1, 1.1.1.1, 5, 0, 5120, 226, 0, [12]Sent, /f.zip, -,\n",
     "1999-12-23 10:10:00|10.0.0.3||GET|/f.zip|FTP|226|5120|1|||"},
    {"IIS FTP command", LOGFMT_IIS,
     "10.0.0.3, -, 12/23/99, 10:10:00, MSFTPSVC1, WEB1, 1.1.1.1, 5, 0, 0, 331, 0, [12]USER, anonymous, -,\n", "skip"},
    {"IIS PUT over HTTP", LOGFMT_IIS,
     "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 1.1.1.1, 15, 210, 1043, 201, 0, PUT, /up, -,\n", "skip"},
    {"IIS other service", LOGFMT_IIS,
     "10.0.0.1, -, 12/23/99, 10:00:00, SMTPSVC1, WEB1, 1.1.1.1, 15, 210, 1043, 250, 0, GET, /m, -,\n", "failed"},
    {"IIS line ending early", LOGFMT_IIS, "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1\n", "failed"},
    {"IIS extended form", LOGFMT_IIS,
     "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 1.1.1.1, 15, 210, 1043, 200, 0, GET, /e.asp, "
     "Mozilla/4.0%20(compatible), http://r/%41, \"ID=7\", x=2, end\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/e.asp?x=2|HTTP/1.0|200|1043|1|Mozilla/4.0 (compatible)|http://r/A|" kCookieMark},
    {"IIS extended form without parameters", LOGFMT_IIS,
     "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 1.1.1.1, 15, 210, 1043, 200, 0, GET, /e.asp, Agent, "
     "http://r/, -, end\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/e.asp|HTTP/1.0|200|1043|1|Agent|http://r/|"},
    // WinFormat
    {"WinFormat line", LOGFMT_WINFORMAT,
     "12/23/99 10:00:00\t10.0.0.1\tsite\t-\t-\tGET\t/a%20b\thttp://r/\t-\tAgent/1\t404\t12\t\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/a b|HTTP/1.0|404|12|0|Agent/1|http://r/|"},
    {"WinFormat with a user", LOGFMT_WINFORMAT,
     "12/23/99 10:00:00\t10.0.0.1\t-\t-\tbob\tPOST\t/f\t-\t-\t-\t302\t1\t\n",
     "1999-12-23 10:00:00|10.0.0.1|bob|POST|/f|HTTP/1.0|302|1|1|-||"},
    {"WinFormat with eleven tabs", LOGFMT_WINFORMAT,
     "12/23/99 10:00:00\t10.0.0.1\t-\t-\tbob\tPOST\t/f\t-\t-\t-\t302\t1\n", "failed"},
    // EMWAC
    {"EMWAC line", LOGFMT_EMWAC, "WEB1 Dec 23 10:00:00 1999 www.site 10.0.0.1 GET /a.html HTTP/1.0\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/a.html|HTTP/1.0|200|0|1|||"},
    {"EMWAC URL ended by an angle bracket", LOGFMT_EMWAC,
     "WEB1 Dec 23 10:00:00 1999 www.site 10.0.0.1 GET /a.html<HTTP/1.0> extra\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/a.html|HTTP/1.0|200|0|1|||"},
    {"EMWAC line beginning with a slash", LOGFMT_EMWAC, "/WEB1 Dec 23 10:00:00 1999 s 10.0.0.1 GET /a HTTP/1.0\n",
     "failed"},
    {"EMWAC without protocol", LOGFMT_EMWAC, "WEB1 Dec 23 10:00:00 1999 s 10.0.0.1 GET /a\n", "failed"},
    // Zeus
    {"Zeus line", LOGFMT_ZEUS,
     "991223 100000|10.0.0.1|GET /x|/a.html|HTTP/1.0|200|-|1043|V=1|http://r/|Agent/1\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/a.html|HTTP/1.0|200|1043|1|Agent/1|http://r/|" kCookieMark},
    {"Zeus line without user agent", LOGFMT_ZEUS, "991223 100000|10.0.0.1|GET|/a.html|-|200|bob|5|-|http://r/\n",
     "1999-12-23 10:00:00|10.0.0.1|bob|GET|/a.html|HTTP/1.0|200|5|1||http://r/|"},
    {"Zeus short line", LOGFMT_ZEUS, "991223 100000|10.0.0.1|GET|/a.html\n", "failed"},
    // Open Market
    {"Open Market line", LOGFMT_OPENMARKET,
     "LOG {start 945943200} {host 10.0.0.1} {addr 1.1.1.1} {method GET} {url /a%20b} {status 304} {bytes 5} "
     "{agent Agent/1} {referrer http://r/} {other x}\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|/a%20b||304|5|1|Agent/1|http://r/|"},
    {"Open Market without bytes", LOGFMT_OPENMARKET,
     "log {start 945943200} {host 10.0.0.1} {method GET} {url /a} {status 200}\n", "failed"},
    {"Open Market other method", LOGFMT_OPENMARKET,
     "log {start 945943200} {host 10.0.0.1} {method DELETE} {url /a} {status 200} {bytes 1}\n", "failed"},
    {"Open Market open group", LOGFMT_OPENMARKET, "log {start 945943200} {host 10.0.0.1\n", "failed"},
    // Squid
    {"Squid proxy URL", LOGFMT_SQUID,
     "945943200.123    150 10.0.0.1 TCP_MISS/200 1043 GET http://www.example.com/dir/a%20b.html - DIRECT/2.2.2.2 "
     "text/html\n",
     "1999-12-23 10:00:00|10.0.0.1||GET|dir/a b.html|http|200|1043|1|||"},
    {"Squid plain URL and user", LOGFMT_SQUID,
     "945943200.123 1 10.0.0.1 TCP_HIT/304 10 GET /local.html bob NONE/-\n",
     "1999-12-23 10:00:00|10.0.0.1|bob|GET|/local.html||304|10|1|||"},
    {"Squid user without a field behind", LOGFMT_SQUID, "945943200.123 1 10.0.0.1 TCP_HIT/304 10 GET /l bob\n",
     "failed"},
#if !ZAN_FLAVOR_STREAM  // code 13 is a media line (always a GET) in the streaming-media engine
    {"Squid CONNECT", LOGFMT_SQUID, "945943200.123 1 10.0.0.1 TCP_MISS/200 10 CONNECT host:443 - DIRECT/h -\n",
     "failed"},
#endif
    {"Squid seven fields", LOGFMT_SQUID, "945943200.123 1 10.0.0.1 TCP_MISS/200 10 GET http://h/a\n", "failed"},
    {"Squid time without fraction", LOGFMT_SQUID, "945943200 1 10.0.0.1 TCP_MISS/200 10 GET http://h/a - D/h -\n",
     "failed"},
    {"Squid code without status", LOGFMT_SQUID, "945943200.1 1 10.0.0.1 TCP_MISS 10 GET http://h/a - D/h -\n",
     "failed"},
};

TEST_F(ServerLogParsersTest, LinesOfEveryFormat) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : kCases) EXPECT_EQ(Parse(c.format, c.line), c.expected) << c.name;
}

TEST_F(ServerLogParsersTest, ConsumedLengthRunsThroughTheLineEnd) {
    // Ends in "\r\n", so both bytes must be counted; the Squid line below ends in a bare "\n" and
    // covers the one-byte line end.
    const std::string iis =
        "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 1.1.1.1, 15, 210, 1043, 200, 0, GET, /a, -,\r\n";
    // The text behind the line end must not be counted. ASSERT stops the test here if parsing
    // fails, as the count is only worth comparing for a line that was read.
    ASSERT_NE(Parse(LOGFMT_IIS, iis + "next line\r\n"), "failed");
    EXPECT_EQ(consumed, iis.size());
    const std::string squid = "945943200.123 1 10.0.0.1 TCP_HIT/304 10 GET /l - NONE/-\n";
    ASSERT_NE(Parse(LOGFMT_SQUID, squid + "945943201.000 more\n"), "failed");
    // 56 bytes: 55 characters and the "\n". The start of the following line adds nothing.
    EXPECT_EQ(consumed, squid.size());
}

// For the time searches the web engine reads only an IIS line's time, so a
// line broken behind it still gives its time; the streaming-media engine
// reads every line whole and finds such a line broken.
TEST_F(ServerLogParsersTest, PositionedIISLineYieldsOnlyItsTimeInTheWebEngine) {
    const char* broken = "10.0.0.1, -, 12/23/99, 10:00:00, SMTPSVC1, broken\n";
    EXPECT_EQ(Parse(LOGFMT_IIS, broken, 1), Flavor::kStream ? "failed" : "1999-12-23 10:00:00");
    // Month 13 and day 45 make the time itself unreadable, so the line fails in both engines, even
    // where only the time is read.
    EXPECT_EQ(Parse(LOGFMT_IIS, "10.0.0.1, -, 13/45/99, 10:00:00, W3SVC1, WEB1\n", 1), "failed");
    // A whole line reads alike in both: the time (and in the stream engine
    // the rest of the record too).
    const char* whole = "10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 1.1.1.1, 15, 210, 1043, 200, 0, GET, /a, -,\n";
    EXPECT_EQ(Parse(LOGFMT_IIS, whole, 1), "1999-12-23 10:00:00");
}

// Open Market and Squid times are seconds since 1970: Open Market's are
// shown in the machine's wall clock, Squid's as logged.
TEST_F(ServerLogParsersTest, UnixTimesAndTheMachineZone) {
    // In December this zone is five hours behind UTC, with no daylight saving: 945943200 is
    // 10:00:00 UTC and so 05:00:00 on the wall clock. The zone is set first and the reset follows,
    // before any line is parsed.
    SetTimeZone("EST5EDT");
    ResetLogTimeZone();
    // The first 19 characters are exactly "1999-12-23 05:00:00". A failed parse would give the
    // shorter "failed", which substr returns whole, so the comparison still reports it.
    EXPECT_EQ(Parse(LOGFMT_OPENMARKET,
                    "log {start 945943200} {host h} {method GET} {url /a} {status 200} {bytes 1}\n")
                  .substr(0, 19),
              "1999-12-23 05:00:00");
    // The same second as above, parsed under the same zone, must stay at 10:00.
    EXPECT_EQ(Parse(LOGFMT_SQUID, "945943200.123 1 10.0.0.1 TCP_HIT/304 10 GET /l - NONE/-\n").substr(0, 19),
              "1999-12-23 10:00:00");
}

TEST_F(ServerLogParsersTest, DetectionFindsEachFormat) {
    // Detection asks for less than parsing: the Open Market line holds only start and host, though
    // its parser also requires method, url, status and bytes. The two Zeus lines have eleven and
    // ten fields, with and without the user agent, and both must be recognised.
    const struct {
        const char* line;
        uint32_t format;
    } cases[] = {
        {"10.0.0.1, -, 12/23/99, 10:00:00, W3SVC1, WEB1, 1.1.1.1, 15, 210, 1043, 200, 0, GET, /a, -,\n", LOGFMT_IIS},
        {"12/23/99 10:00:00\t10.0.0.1\t-\t-\t-\tGET\t/a\t-\t-\t-\t200\t1\t\n", LOGFMT_WINFORMAT},
        {"WEB1 Dec 23 10:00:00 1999 www.site 10.0.0.1 GET /a.html HTTP/1.0\n", LOGFMT_EMWAC},
        {"991223 100000|10.0.0.1|GET|/a.html|HTTP/1.0|200|-|1043|-|-|Agent\n", LOGFMT_ZEUS},
        {"991223 100000|10.0.0.1|GET|/a.html|HTTP/1.0|200|-|1043|-|-\n", LOGFMT_ZEUS},
        {"log {start 945943200} {host 10.0.0.1}\n", LOGFMT_OPENMARKET},
#if !ZAN_FLAVOR_STREAM  // the streaming-media engine knows no log that begins with a time in seconds
        {"945943200.123    150 10.0.0.1 TCP_MISS/200 1043 GET http://h/a - DIRECT/h text/html\n", LOGFMT_SQUID},
#endif
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        // The message prints the line itself, since these rows carry no name.
        EXPECT_EQ(DetectLogFormat(nullptr, line.c_str(), 0, line.size()), c.format) << c.line;
    }
}

}  // namespace server_log_parsers_test
}  // namespace
ZAN_NAMESPACE_END
