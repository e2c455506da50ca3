#include "logsource/W3CReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "logsource/CharacterizeHooks.h"
#include "logsource/LogFormat.h"
#include "logsource/LogParseTestSupport.h"
#include "tests/support/TempDir.h"
#include "zanthor/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace w3c_reader_test {

// The method text of a line whose field list names no method: the web
// engine writes "GET"; the streaming-media engine writes none (the line's
// method is then "other").
const std::string kNoMethod = Flavor::kStream ? "" : "GET";

int gReports = 0;
int CountReport(void*, const char*, const char*, uint16_t titleId, uint16_t messageId, uint32_t) {
    EXPECT_EQ(titleId, 5738);
    EXPECT_EQ(messageId, 5739);
    ++gReports;
    return 0;
}

class UnparsableCounter : public CharacterizeListener {
public:
    void CountUnparsable(const char*, uint64_t offset) override { unparsable.push_back(offset); }
    std::vector<uint64_t> unparsable;
};

class W3CReaderTest : public LogParseTest {
protected:
    void SetUp() override {
        LogParseTest::SetUp();
        gReports = 0;
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &CountReport;
        previousListener_ = SetCharacterizeListener(&counter);
        LogFile_Init(&log);
    }
    void TearDown() override {
        LogFile_Close(&log);
        SetCharacterizeListener(previousListener_);
        glpfnDisplayReportError = previousDisplay_;
        LogParseTest::TearDown();
        ResetLogTimeZone();
    }

    // One record, as "time|host|user|method|URL|protocol|status|bytes|agent|referrer".
    static std::string Describe(const ZanRecord* r) {
        return UtcText(r->tTime) + "|" + Str(r->lpszClientHost) + "|" + Str(r->lpszUser) + "|" + Str(r->lpszMethod) +
               "|" + Str(r->lpszURL) + "|" + Str(r->lpszProtocol) + "|" + Str(r->lpszStatus) + "|" +
               std::to_string(r->dwBytes) + "|" + Str(r->lpszAgent) + "|" + Str(r->lpszReferrer);
    }

    // Opens text as a log and reads it from offset to its end as the
    // sequential reader does.
    std::vector<std::string> ReadFrom(uint64_t offset, int positioned = 0) {
        std::vector<std::string> records;
        ZanRecord* record = Attached("");
        ZanRecord_ReleaseLine(record);
        while (offset < log.size) {
            uint64_t next = offset;
            if (ParseNextLogRecord(&log, offset, record, &next, 32768, positioned) == kRecordReady)
                records.push_back(positioned ? UtcText(record->tTime) : Describe(record));
            if (next <= offset) break;
            offset = next;
        }
        return records;
    }
    bool Open(const std::string& text) {
        LogFile_Close(&log);
        qvtest::WriteFile(dir / "w3c.log", text);
        return LogFile_Open(&log, (dir / "w3c.log").c_str(), 0, kLogAccessSequential) == 1;
    }

    qvtest::TempDir dir;
    LogFile log;
    UnparsableCounter counter;

private:
    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
    CharacterizeListener* previousListener_ = nullptr;
};

#if !ZAN_FLAVOR_STREAM  // the streaming-media engine's names and lists: streamanalysis/StreamLogParsers_test.cpp
TEST_F(W3CReaderTest, FieldListsAndTheirColumns) {
    W3CFieldMap map{};
    W3CFieldMap_Init(&map);
    EXPECT_EQ(map.columnCount, 5u);
    EXPECT_EQ(map.fieldsValid, 1u);
    EXPECT_EQ(map.columnCodes[0], W3C_TIME);
    EXPECT_EQ(map.columnCodes[5], W3C_BEYOND_LIST);

    const char list[] = "  DATE\tTime  c-ip s-sitename CS(USER-AGENT) cs-uri-stem\r\nignored";
    ASSERT_EQ(W3CFieldMap_Parse(&map, list, sizeof list - 1), 1);
    EXPECT_EQ(map.columnCount, 6u);
    EXPECT_EQ(map.hasDate, 1u);
    EXPECT_EQ(map.hasTime, 1u);
    const int32_t expected[] = {W3C_DATE, W3C_TIME, W3C_CLIENT_IP, W3C_OTHER_FIELD, W3C_USER_AGENT, W3C_URI_STEM,
                                W3C_BEYOND_LIST};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(map.columnCodes[i], expected[i]) << i;
    EXPECT_EQ(gReports, 0);
}
#endif

#if !ZAN_FLAVOR_STREAM  // the streaming-media engine keeps 150 columns (streamanalysis/StreamLogParsers_test.cpp)
// A field list longer than the map: the map keeps its 45 columns, names
// behind them are not kept, and data lines with more columns are counted
// as unparsable.
TEST_F(W3CReaderTest, FieldListOfMoreThan45NamesStopsAt45Columns) {
    std::string names = "date time c-ip cs-method cs-uri-stem sc-status";
    std::string values = "2001-01-01 10:00:00 1.2.3.4 GET /a 200";
    for (int i = 0; i < 54; ++i) {
        names += " x-extra" + std::to_string(i);
        values += " v" + std::to_string(i);
    }
    W3CFieldMap map{};
    W3CFieldMap_Init(&map);
    EXPECT_EQ(W3CFieldMap_Parse(&map, names.data(), names.size()), 1);
    EXPECT_EQ(map.columnCount, kW3CMaxColumns);

    // 45 columns fit the map; 60 do not.
    std::string fitting = "2001-01-01 10:00:00 1.2.3.4 GET /fits 200";
    for (int i = 0; i < 39; ++i) fitting += " v";
    ASSERT_TRUE(Open("#Fields: " + names + "\n" + values + "\n" + fitting + "\n"));
    EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2001-01-01 10:00:00|1.2.3.4||GET|/fits|HTTP/1.0|200|0||"}));
    EXPECT_EQ(counter.unparsable.size(), 1u);
}
#endif

TEST_F(W3CReaderTest, DataLinesThroughTheirFieldList) {
    ASSERT_TRUE(Open(
        "#Software: test\r\n#Version: 1.0\r\n#Date: 2001-02-03 00:00:00\r\n"
        "#Fields: date time c-ip cs-username cs-method cs-uri-stem cs-uri-query sc-status sc-bytes cs-bytes "
        "cs(User-Agent) cs(Referer) cs(Cookie) s-computername\r\n"
        "2001-02-03 10:00:00 1.2.3.4 bob GET /a.html - 200 1043 99 Mozilla/4.0+(compatible;+MSIE+5.0) "
        "http://r/ VISITOR=1 WEB1\r\n"
        "2001-02-03 10:01:00 1.2.3.4 - GET /s%20p.asp a=1&b=2 304 0 99 \"quoted \"\"agent\"\" text\" - - WEB1\r\n"
        "2001-02-03 10:02:00 1.2.3.4 - PUT /up.bin - 201 10 5000 - - - WEB1\r\n"
        "2001-02-03 10:03:00 1.2.3.4 - OPTIONS /x - 200 10 5 - - - WEB1\r\n"
        "2001-02-03 10:04:00 1.2.3.4 - GET /short\r\n"));
    EXPECT_EQ(log.logFormat, LOGFMT_W3C);
    EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{
                               "2001-02-03 10:00:00|1.2.3.4|bob|GET|/a.html|HTTP/1.0|200|1043|Mozilla/4.0 "
                               "(compatible; MSIE 5.0)|http://r/",
                               "2001-02-03 10:01:00|1.2.3.4||GET|/s p.asp?a=1&b=2|HTTP/1.0|304|0|quoted \"agent\" "
                               "text|",
                           }));
    // PUT and OPTIONS over HTTP carry no hit (skipped, not counted); the
    // short line lacks listed columns.
    ASSERT_EQ(counter.unparsable.size(), 1u);
}

TEST_F(W3CReaderTest, OverlongLineIsUnparsableAndTheNextLineReads) {
    std::string longLine = "2001-02-03 10:00:00 1.2.3.4 /" + std::string(20000, 'x') + " 200\n";
    ASSERT_TRUE(Open("#Fields: date time c-ip cs-uri-stem sc-status\n" + longLine +
                     "2001-02-03 10:01:00 1.2.3.4 /ok 200\n"));
    std::vector<std::string> records = ReadFrom(0);
    EXPECT_EQ(records, (std::vector<std::string>{"2001-02-03 10:01:00|1.2.3.4||" + kNoMethod + "|/ok|HTTP/1.0|200|0||"}));
    EXPECT_FALSE(counter.unparsable.empty());
}

// The reader reopens a log behind the scenes every reload limit; the field
// list read so far stays (the header is not read into the map again).
TEST_F(W3CReaderTest, ReopeningKeepsTheFieldListReadSoFar) {
    std::string text = "#Fields: date time c-ip cs-uri-stem sc-status\n";
    for (int i = 0; i < 3; ++i) text += "2001-02-03 10:00:0" + std::to_string(i) + " 1.2.3.4 /a 200\n";
    text += "#Fields: date time cs-uri-stem c-ip sc-status\n";
    std::string second;
    for (int i = 0; i < 1000; ++i) second += "2001-02-03 11:00:00 /b 5.6.7.8 200\n";
    {
        EngineSettings settings = engine.Settings();
        settings.LogFileReloadSize = 64;
        engine.ReplaceSettings(settings);
    }
    ASSERT_TRUE(Open(text + second));
    std::vector<std::string> records = ReadFrom(0);
    ASSERT_EQ(records.size(), 1003u);
    EXPECT_EQ(records.back(), "2001-02-03 11:00:00|5.6.7.8||" + kNoMethod + "|/b|HTTP/1.0|200|0||");
    EXPECT_TRUE(counter.unparsable.empty());
}

TEST_F(W3CReaderTest, DefaultListTakesTheDateOfTheLastDateDirective) {
    ASSERT_TRUE(Open("#Version: 1.0\n#Date: 2002-03-04 00:00:00\n10:00:00 1.2.3.4 GET /a.html 200\n"
                     "#Date: 2002-03-05 00:00:00\n11:00:00 1.2.3.5 GET /b.html 404\n"));
    EXPECT_EQ(log.logFormat, LOGFMT_W3C);
    EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2002-03-04 10:00:00|1.2.3.4||GET|/a.html|HTTP/1.0|200|0||",
                                                     "2002-03-05 11:00:00|1.2.3.5||GET|/b.html|HTTP/1.0|404|0||"}));
}

#if !ZAN_FLAVOR_STREAM  // the media server's full list: streamanalysis/StreamLogParsers_test.cpp
TEST_F(W3CReaderTest, LongerLineIsReadWithTheFullServerLayout) {
    ASSERT_TRUE(Open("#Date: 2002-03-04 00:00:00\n10:00:00 1.2.3.4 GET /a.html 200\n"
                     "2002-03-04 11:00:00 1.2.3.9 bob W3SVC1 WEB1 10.0.0.1 GET /full.html x=1 200 0 512 100 15 80 "
                     "HTTP/1.1 Agent/1.0 - http://ref/\n"));
    EXPECT_EQ(ReadFrom(0),
              (std::vector<std::string>{"2002-03-04 10:00:00|1.2.3.4||GET|/a.html|HTTP/1.0|200|0||",
                                        "2002-03-04 11:00:00|1.2.3.9|bob|GET|/full.html?x=1|HTTP/1.0|200|512|"
                                        "Agent/1.0|http://ref/"}));
}
#endif

// A list without a time or without the requested URL is reported once per
// log; its data lines fail until a usable list comes.
TEST_F(W3CReaderTest, UnusableListIsReportedOnceAndLaterListRecovers) {
    // The unusable lists lie behind the head that is read at open.
    std::string head = "#Date: 2002-03-04 00:00:00\n";
    while (head.size() < 5000) head += "09:00:00 1.2.3.4 GET /pad.html 200\n";
    ASSERT_TRUE(Open(head + "10:00:00 1.2.3.4 GET /a.html 200\n"
                     "#Fields: date c-ip cs-uri-stem\n2002-03-04 1.2.3.4 /x\n"
                     "#Fields: date time action src-ip\n2002-03-04 10:00:00 OPEN 1.2.3.4\n"
                     "#Fields: date time c-ip cs-uri-stem\n2002-03-04 12:00:00 1.2.3.4 /back\n"));
    std::vector<std::string> records = ReadFrom(0);
    std::erase_if(records, [](const std::string& r) { return r.find("/pad.html") != std::string::npos; });
    EXPECT_EQ(records, (std::vector<std::string>{"2002-03-04 10:00:00|1.2.3.4||GET|/a.html|HTTP/1.0|200|0||",
                                                 "2002-03-04 12:00:00|1.2.3.4||" + kNoMethod + "|/back|HTTP/1.0||0||"}));
    EXPECT_EQ(gReports, 1);
    EXPECT_EQ(counter.unparsable.size(), 2u);
}

// An unusable first list is treated like a later one: the log opens, the
// list is reported once, its lines fail, and a later usable list reads the
// rest, in order and for the time searches alike.
TEST_F(W3CReaderTest, UnusableFirstListIsTreatedLikeALaterOne) {
    const std::string good = "#Fields: date time c-ip cs-uri-stem\n";
    ASSERT_TRUE(Open("#Fields: date\n2002-03-04\n" + good + "2002-03-04 10:00:00 1.2.3.4 /a\n" +
                     "2002-03-04 11:00:00 1.2.3.4 /b\n"));
    EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2002-03-04 10:00:00|1.2.3.4||" + kNoMethod + "|/a|HTTP/1.0||0||",
                                                     "2002-03-04 11:00:00|1.2.3.4||" + kNoMethod + "|/b|HTTP/1.0||0||"}));
    EXPECT_EQ(gReports, 1);
    EXPECT_EQ(counter.unparsable.size(), 1u);
    ZanRecord* record = nullptr;
    ASSERT_EQ(LogFile_ReadLastRecord(&log, &record, nullptr), 1);
    EXPECT_EQ(UtcText(record->tTime), "2002-03-04 11:00:00");
    ZanRecord_Free(record);
    ASSERT_EQ(LogFile_ReadFirstRecord(&log, &record, nullptr), 1);
    EXPECT_EQ(UtcText(record->tTime), "2002-03-04 10:00:00");
    ZanRecord_Free(record);

    // No usable list in the header: nothing reads until one comes.
    gReports = 0;
    std::string text = "#Fields: date time action protocol src-ip dst-ip\n";
    while (text.size() < 5000) text += "2004-09-03 07:11:54 OPEN UDP 1.2.3.4 5.6.7.8\n";
    ASSERT_TRUE(Open(text + good + "2004-09-03 08:00:00 1.2.3.4 /c\n"));
    EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2004-09-03 08:00:00|1.2.3.4||" + kNoMethod + "|/c|HTTP/1.0||0||"}));
    EXPECT_EQ(gReports, 1);
}

TEST_F(W3CReaderTest, FtpTransfersAndCommands) {
    ASSERT_TRUE(Open("#Fields: time c-ip cs-method cs-uri-stem sc-status\n#Date: 2003-01-01 00:00:00\n"
                     "10:00:00 1.2.3.4 [1]USER anonymous 331\n10:00:05 1.2.3.4 [1]sent /pub/f.zip 226\n"
                     "10:00:09 1.2.3.4 [1]created /in/u.txt 226\n"));
    EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2003-01-01 10:00:05|1.2.3.4||GET|/pub/f.zip|FTP|226|0||",
                                                     "2003-01-01 10:00:09|1.2.3.4||PUT|/in/u.txt|FTP|226|0||"}));
    EXPECT_TRUE(counter.unparsable.empty());
}

TEST_F(W3CReaderTest, PositionedReadingYieldsTimes) {
    // A time column holding a date: the next column is the time.
    ASSERT_TRUE(Open("#Fields: time c-ip cs-method cs-uri-stem sc-status\n"
                     "2004-05-06 10:00:00 1.2.3.4 GET /a 200\n"
                     "#Fields: date time c-ip cs-uri-stem\n2004-05-07 11:00:00 1.2.3.4 /b\n"));
    // Positioned reading does not take field lists from the directives it
    // passes: the web engine reads the second line with the first list too;
    // the streaming-media engine reads every line with the list in force at
    // it (from its index of the log's directives).
    EXPECT_EQ(ReadFrom(0, 1), (std::vector<std::string>{"2004-05-06 10:00:00", "2004-05-07 11:00:00"}));
    EXPECT_EQ(LogFile_GetW3CFieldMap(&log)->columnCodes[0], Flavor::kStream ? W3C_DATE : W3C_TIME);
}

// The URL is the stem and, after a '?', its query, wherever the list puts
// their columns; the other columns read alike.
TEST_F(W3CReaderTest, UrlIsTheStemAndItsQueryWhereverTheirColumnsStand) {
    const std::string longStem = "/" + std::string(400, 's'), longQuery = "q=" + std::string(400, 'x');
    struct {
        std::string stem, query, url;
    } values[] = {
        {"/s%20p.asp", "a=1&b=2", "/s p.asp?a=1&b=2"},
        {"/s%20p.asp", "-", "/s p.asp"},
        {"-", "a=1", ""},
        // Each cut to 299 characters, the URL to 512 ending in "...".
        {longStem, longQuery, longStem.substr(0, 299) + "?" + longQuery.substr(0, 208) + "..."},
    };
    const char* lists[] = {
        "date time c-ip cs-method cs-uri-stem cs-uri-query sc-status",
        "date time cs-uri-query c-ip cs-method cs-uri-stem sc-status",
        "date time cs-uri-stem c-ip cs-method cs-uri-query sc-status",
    };
    for (const char* list : lists) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(list) + " / " + v.stem.substr(0, 20) + " " + v.query.substr(0, 20));
            std::string columns = list;
            std::string line;
            for (size_t at = 0; at < columns.size();) {
                size_t blank = columns.find(' ', at);
                std::string name = columns.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
                at = blank == std::string::npos ? columns.size() : blank + 1;
                const std::string value = name == "date"           ? "2001-02-03"
                                          : name == "time"         ? "10:00:00"
                                          : name == "c-ip"         ? "1.2.3.4"
                                          : name == "cs-method"    ? "GET"
                                          : name == "cs-uri-stem"  ? v.stem
                                          : name == "cs-uri-query" ? v.query
                                                                   : "200";
                line += (line.empty() ? "" : " ") + value;
            }
            ASSERT_TRUE(Open("#Fields: " + columns + "\n" + line + "\n"));
            EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2001-02-03 10:00:00|1.2.3.4||GET|" + v.url +
                                                             "|HTTP/1.0|200|0||"}));
        }
    }
}

// Columns are found 64 bytes at a time in a line without double quotes and
// byte by byte in one with them: a column that ends, or a run of blanks and
// tabs that lies, at any place of such a block reads alike either way.
TEST_F(W3CReaderTest, ColumnsReadAlikeWhereverTheyCrossABlock) {
    const std::string header = "#Fields: date time c-ip cs-method cs-uri-stem sc-status cs(User-Agent)\n";
    for (size_t length = 1; length <= 140; ++length) {
        const std::string stem = "/" + std::string(length - 1, 'p');
        for (const char* separator : {" ", "\t", " \t  "}) {
            for (bool quoted : {false, true}) {
                SCOPED_TRACE(std::to_string(length) + (quoted ? " quoted" : "") + " separator " +
                             std::to_string(std::strlen(separator)));
                const std::string sep = separator;
                const std::string agent = quoted ? "\"a+b\"" : "a+b";
                ASSERT_TRUE(Open(header + "  2001-02-03" + sep + "10:00:00" + sep + "1.2.3.4" + sep + "GET" + sep +
                                 stem + sep + "200" + sep + agent + sep + "\n"));
                EXPECT_EQ(ReadFrom(0), (std::vector<std::string>{"2001-02-03 10:00:00|1.2.3.4||GET|" + stem +
                                                                 "|HTTP/1.0|200|0|a b|"}));
            }
        }
    }
}

TEST_F(W3CReaderTest, UsualDatesOfSeveralDays) {
    struct {
        const char* date;
        const char* time;
        const char* utc;  // null: no time
    } cases[] = {
        {"1999-12-31", "23:59:59", "1999-12-31 23:59:59"},
        {"2000-01-01", "00:00:00", "2000-01-01 00:00:00"},
        {"1999-12-31", "00:00:01", "1999-12-31 00:00:01"},
        // Hours carry on to the next day; a sixtieth second is none.
        {"2000-02-28", "47:00:00", "2000-02-29 23:00:00"},
        {"2000-02-28", "48:00:00", nullptr},
        {"2000-02-28", "10:00:60", nullptr},
        {"2000-02-31", "10:00:00", "2000-03-02 10:00:00"},
        {"2000-00-10", "10:00:00", nullptr},
        // Digits that run on are read as the number they make.
        {"2000-02-2800", "10:00:00", nullptr},
        {"2000-02-28", "10:00:0059", "2000-02-28 10:00:59"},
        {"2000-2-8", "1:2:3", "2000-02-08 01:02:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        uint32_t t = 0;
        ASSERT_EQ(W3C_DateTimeToTime(c.date, c.time, &t), c.utc ? 1 : 0);
        if (c.utc) {
            EXPECT_EQ(UtcText(t), c.utc);
        }
    }
}

// Times of one day reuse the local time of their hour: the hours around the
// start and the end of daylight saving time, and a zone changed between two
// logs (the day and hour read last carried over), read as the general
// reader reads them.
TEST_F(W3CReaderTest, UsualTimesOfOneHourReadAsTheGeneralReaderDoes) {
    struct {
        const char* usual;
        const char* general;
    } days[] = {{"2024-11-03", "2024-11-3"}, {"2024-03-10", "2024-3-10"}, {"2024-11-03", "2024-11-3"}};
    for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        SetTimeZone(zone);
        // First the hour the last zone's reading ended in.
        uint32_t fixed = 0, read = 0;
        ASSERT_EQ(W3C_DateTimeToTime("2024-11-03", "11:00:30", &fixed), 1);
        ASSERT_EQ(W3C_DateTimeToTime("2024-11-3", "11:0:30", &read), 1);
        EXPECT_EQ(fixed, read) << zone;
        for (const auto& day : days)
            for (int hour = 0; hour < 12; ++hour)
                for (int minute : {0, 59}) {
                    char usual[16], general[16];
                    std::snprintf(usual, sizeof usual, "%02d:%02d:30", hour, minute);
                    std::snprintf(general, sizeof general, "%d:%d:30", hour, minute);
                    SCOPED_TRACE(std::string(zone) + " " + day.usual + " " + usual);
                    ASSERT_EQ(W3C_DateTimeToTime(day.usual, usual, &fixed), 1);
                    ASSERT_EQ(W3C_DateTimeToTime(day.general, general, &read), 1);
                    EXPECT_EQ(fixed, read);
                }
    }
}

TEST_F(W3CReaderTest, DateTimeConversion) {
    uint32_t t = 0;
    ASSERT_EQ(W3C_DateTimeToTime("1999-12-23", "10:00", &t), 1);
    EXPECT_EQ(UtcText(t), "1999-12-23 10:00:00");
    EXPECT_EQ(W3C_DateTimeToTime("1999/12/23", "10:00:00", &t), 0);
    EXPECT_EQ(W3C_DateTimeToTime("1999-12-23", "1000", &t), 0);
    EXPECT_EQ(W3C_DateTimeToTime("1999-13-23", "10:00:00", &t), 0);
    EXPECT_EQ(W3C_DateTimeToTime("", "10:00:00", &t), 0);
    // GMT times become the machine's local wall clock.
    SetTimeZone("EST5EDT");
    ResetLogTimeZone();
    ASSERT_EQ(W3C_DateTimeToTime("1999-12-23", "10:00:00", &t), 1);
    EXPECT_EQ(UtcText(t), "1999-12-23 05:00:00");
    ASSERT_EQ(W3C_DateTimeToTime("2000-07-01", "10:00:00", &t), 1);
    EXPECT_EQ(UtcText(t), "2000-07-01 06:00:00");
}

// A log read from an offset gets the field list in force there: the
// directives just before it, or, far behind, those a bisection finds.
TEST_F(W3CReaderTest, SyncAtOffsetFindsTheFieldListInForce) {
    const std::string headerA = "#Date: 2005-01-01 00:00:00\n#Fields: date time c-ip cs-uri-stem sc-status\n";
    const std::string headerB =
        "#Software: x\n#Date: 2005-01-02 00:00:00\n#Fields: date time c-ip cs-method cs-uri-stem sc-status "
        "cs(User-Agent)\n";
    auto lineA = [](int i) {
        char text[96];
        std::snprintf(text, sizeof text, "2005-01-01 %02d:%02d:%02d 10.0.0.1 /a%06d.html 200\n", i / 3600 % 24,
                      i / 60 % 60, i % 60, i);
        return std::string(text);
    };
    auto lineB = [](int i) {
        char text[128];
        std::snprintf(text, sizeof text, "2005-01-02 %02d:%02d:%02d 10.0.0.2 POST /b%06d.html 302 Agent/2.0\n",
                      i / 3600 % 24, i / 60 % 60, i % 60, i);
        return std::string(text);
    };
    for (int farBehind : {0, 1}) {
        SCOPED_TRACE(farBehind);
        std::string text = headerA;
        for (int i = 0; i < 100; ++i) text += lineA(i);
        text += headerB;
        uint64_t changeAt = text.size();
        int linesB = farBehind ? 30000 : 100;
        for (int i = 0; i < linesB; ++i) text += lineB(i);
        ASSERT_TRUE(Open(text));
        uint64_t start = text.size() - lineB(0).size() * 10;
        ASSERT_GT(start, changeAt);
        if (farBehind) {
            ASSERT_GT(start - changeAt, uint64_t{1} << 20);
        }
        ASSERT_EQ(LogFile_W3CSyncAtOffset(&log, start, start, nullptr, nullptr), 1);
        std::vector<std::string> records = ReadFrom(start);
        ASSERT_EQ(records.size(), 10u);
        EXPECT_EQ(records[0].substr(19), "|10.0.0.2||POST|/b" + std::to_string(1000000 + linesB - 10).substr(1) +
                                             ".html|HTTP/1.0|302|0|Agent/2.0|");
        EXPECT_TRUE(counter.unparsable.empty());
        // Before the change, the first list is in force again.
        ASSERT_EQ(LogFile_W3CSyncAtOffset(&log, lineA(0).size() * 50 + headerA.size(), 0, nullptr, nullptr), 1);
        EXPECT_EQ(ReadFrom(lineA(0).size() * 99 + headerA.size()).front(),
                  "2005-01-01 00:01:39|10.0.0.1||" + kNoMethod + "|/a000099.html|HTTP/1.0|200|0||");
    }
}

// The look-back passes over '#' inside records and over other directives
// between the field list and the offset.
TEST_F(W3CReaderTest, SyncAtOffsetPassesOverOtherHashes) {
    std::string text =
        "#Date: 2005-01-02 00:00:00\n#Fields: date time c-ip cs-method cs-uri-stem sc-status\n";
    auto line = [](int i) {
        char t[128];
        std::snprintf(t, sizeof t, "2005-01-02 00:%02d:%02d 10.0.0.2 GET /b%03d.html#Fields:x 200\n", i / 60 % 60,
                      i % 60, i);
        return std::string(t);
    };
    for (int i = 0; i < 50; ++i) text += line(i) + (i % 10 == 0 ? "#Remark: #Fields: x y\n" : "");
    ASSERT_TRUE(Open(text));
    const uint64_t start = text.size() - line(49).size();
    ASSERT_EQ(LogFile_W3CSyncAtOffset(&log, start, start, nullptr, nullptr), 1);
    std::vector<std::string> records = ReadFrom(start);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "2005-01-02 00:00:49|10.0.0.2||GET|/b049.html#Fields:x|HTTP/1.0|200|0||");
    EXPECT_TRUE(counter.unparsable.empty());
}

TEST_F(W3CReaderTest, SyncLeavesOtherLogsAloneAndCanBeCancelled) {
    ASSERT_TRUE(Open("1.2.3.4 - - [23/Dec/1999:10:00:00 +0000] \"GET /a HTTP/1.0\" 200 1\n"));
    EXPECT_EQ(LogFile_W3CSyncAtOffset(&log, 10, 20, nullptr, nullptr), 1);
    EXPECT_EQ(LogFile_GetW3CFieldMap(&log), nullptr);

    ASSERT_TRUE(Open("#Fields: date time c-ip cs-uri-stem\n2005-01-01 10:00:00 1.2.3.4 /a\n"));
    int cancel = 0;
    EXPECT_EQ(LogFile_W3CSyncAtOffset(&log, 40, 50, &cancel, [] { return 1; }), 0);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(LogFile_W3CSyncAtOffset(nullptr, 0, 0, nullptr, nullptr), 0);
}

}  // namespace w3c_reader_test
}  // namespace
ZAN_NAMESPACE_END
