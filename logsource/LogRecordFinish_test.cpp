#include "logsource/LogRecordFinish.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <string>

#include "logsource/LogParseTestSupport.h"

ZAN_NAMESPACE_BEGIN
namespace {

class LogRecordFinishTest : public LogParseTest {
protected:
    // A record whose fields point at copies of the given texts.
    ZanRecord* WithFields(const char* date, const char* method = "GET", const char* status = "200",
                          const char* protocol = "HTTP/1.0") {
        texts_.emplace_back(date);
        texts_.emplace_back(method);
        texts_.emplace_back(status);
        texts_.emplace_back(protocol);
        ZanRecord* record = Attached("x");
        size_t n = texts_.size();
        record->lpszDate = texts_[n - 4].data();
        record->lpszMethod = texts_[n - 3].data();
        record->lpszStatus = texts_[n - 2].data();
        record->lpszProtocol = texts_[n - 1].data();
        return record;
    }
    std::string TimeOf(uint32_t format, const char* date) {
        ZanRecord* record = WithFields(date);
        if (!ParseLogDate(format, record)) return "fails";
        return UtcText(record->tTime);
    }
    // Reads the dates in turn, with zero zones taken as they stand and as
    // GMT, each as the usual date (26 characters) and as the general reader
    // reads it (the same date with a blank behind it): both must agree.
    template <class Dates>
    void ExpectUsualDatesReadAsTheGeneralReaderDoes(const Dates& dates, const char* zone = "") {
        for (int force : {0, 1}) {
            EngineSettings settings = engine.Settings();
            settings.ForceZeroOffsetToGMT = force;
            engine.ReplaceSettings(settings);
            for (const char* date : dates) {
                SCOPED_TRACE(std::string(zone) + " " + date + (force ? " forced" : ""));
                EXPECT_EQ(TimeOf(2, date), TimeOf(2, (std::string(date) + " ").c_str()));
            }
        }
    }
    std::deque<std::string> texts_;
};

TEST_F(LogRecordFinishTest, CommonDatesWithAndWithoutZone) {
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:10:00:00 +0000"), "1999-12-23 10:00:00");
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:10:00:00 -0800"), "1999-12-23 10:00:00");
    EXPECT_EQ(TimeOf(2, "Thursday, 23 Dec 1999 10:00:00"), "1999-12-23 10:00:00");
    EXPECT_EQ(TimeOf(2, "01/Jan/2100:00:00:00 +0000"), "2100-01-01 00:00:00");
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:24:00:00 +0000"), "1999-12-24 00:00:00");
    EXPECT_EQ(TimeOf(2, "32/Dec/1999:10:00:00 +0000"), "fails");
    EXPECT_EQ(TimeOf(2, "23/Dec/1850:10:00:00 +0000"), "fails");
    EXPECT_EQ(TimeOf(2, "23/Xyz/1999:10:00:00 +0000"), "fails");
}

TEST_F(LogRecordFinishTest, ZeroZoneBecomesTheMachinesWallClock) {
    SetTimeZone("EST5EDT,M3.2.0,M11.1.0");
    // Standard time: 5 hours west; daylight saving time: 4.
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:10:00:00 +0000"), "1999-12-23 05:00:00");
    EXPECT_EQ(TimeOf(2, "23/Jul/1999:10:00:00 +0000"), "1999-07-23 06:00:00");
    // A non-zero zone is the server's wall clock, kept as written.
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:10:00:00 -0800"), "1999-12-23 10:00:00");
    {
        EngineSettings settings = engine.Settings();
        settings.ForceZeroOffsetToGMT = 1;
        engine.ReplaceSettings(settings);
    }
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:10:00:00 +0000"), "1999-12-23 10:00:00");
}

// The usual "dd/Mon/yyyy:hh:mm:ss +hhmm" is read at fixed places; the same
// text with a blank behind it goes through the general date reader. Both
// must agree on every date, in a zone with daylight saving time, with and
// without ForceZeroOffsetToGMT.
TEST_F(LogRecordFinishTest, UsualCommonDateReadsAsTheGeneralReaderDoes) {
    SetTimeZone("EST5EDT,M3.2.0,M11.1.0");
    const char* dates[] = {
        "23/Dec/1999:10:00:00 +0000", "23/jul/1999:10:00:00 +0000", "23/JUL/1999:10:00:00 -0000",
        "23/Dec/1999:10:00:00 -0800", "23/Dec/1999:10:00:00 +0001", "07/May/2015:09:05:04 +0130",
        "29/Feb/2016:23:59:59 +0000", "31/Feb/2016:00:00:00 +0000", "00/Dec/1999:10:00:00 +0000",
        "32/Dec/1999:10:00:00 +0000", "23/Dec/0069:10:00:00 +0000", "23/Dec/0070:10:00:00 +0000",
        "23/Dec/0099:10:00:00 +0000", "23/Dec/0100:10:00:00 +0000", "23/Dec/1899:10:00:00 +0000",
        "23/Dec/1900:10:00:00 +0000", "01/Jan/2106:00:00:00 +0000", "23/Dec/9999:10:00:00 +0000",
        "23/Dec/1999:47:59:59 +0000", "23/Dec/1999:48:00:00 +0000", "23/Dec/1999:10:60:00 +0000",
        "23/Dec/1999:10:00:60 +0000", "23/Xyz/1999:10:00:00 +0000", "23/Ma1/1999:10:00:00 +0000",
        "10/Mar/2024:06:59:59 +0000", "10/Mar/2024:07:00:00 +0000", "03/Nov/2024:05:59:59 +0000",
    };
    ExpectUsualDatesReadAsTheGeneralReaderDoes(dates);
}

// Lines of one minute reuse the minute read last: every second of it, the
// seconds no clock shows (60, 99), a minute that is no valid time read
// twice, the hour daylight saving time starts, and a zone changed between
// two logs must still read as the general reader reads them.
TEST_F(LogRecordFinishTest, UsualDatesOfOneMinuteReadAsTheGeneralReaderDoes) {
    const char* sequence[] = {
        "10/Mar/2024:06:59:00 +0000", "10/Mar/2024:06:59:59 +0000", "10/Mar/2024:06:59:60 +0000",
        "10/Mar/2024:06:59:99 +0000", "10/Mar/2024:06:59:07 +0000", "10/Mar/2024:07:00:00 +0000",
        "10/Mar/2024:07:00:31 +0000", "10/Mar/2024:07:00:31 -0500", "10/Mar/2024:07:00:32 +0000",
        "32/Dec/1999:10:00:00 +0000", "32/Dec/1999:10:00:01 +0000", "31/Dec/1999:10:00:01 +0000",
        "31/Dec/2105:23:59:59 +0000", "31/Dec/2105:23:59:58 +0000", "10/Mar/2024:06:59:07 +0000",
        // One byte away from the minute read last, at either end of each
        // half of it, and seconds that are no digits.
        "10/Mar/2024:06:59:08 +0001", "10/Mar/2024:06:59:08 +0000", "10/Mar/2024:06:59:09x+0000",
        "10/Mar/2024:06:59;09 +0000", "11/Mar/2024:06:59:09 +0000", "10/Mar/2024:06:59:0x +0000",
        "10/Mar/2024:06:59:x9 +0000", "10/Mar/2024:16:59:09 +0000", "10/Mar/2024:06:59:10 -0000",
    };
    for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "UTC", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        // As a log open does: the machine's zone is read afresh.
        SetTimeZone(zone);
        ExpectUsualDatesReadAsTheGeneralReaderDoes(sequence, zone);
    }
}

// A new minute of the hour and zone read last takes that hour's reading:
// minutes no clock shows (60, 99) and back, a minute of an hour that is no
// valid time, a minute whose digits are none, a zone that changes within
// the hour, and the hours around a daylight saving change must still read
// as the general reader reads them.
TEST_F(LogRecordFinishTest, NewMinutesOfTheHourReadLastReadAsTheGeneralReaderDoes) {
    const char* sequence[] = {
        "10/Mar/2024:06:58:59 +0000", "10/Mar/2024:06:59:00 +0000", "10/Mar/2024:06:60:00 +0000",
        "10/Mar/2024:06:99:59 +0000", "10/Mar/2024:06:07:07 +0000", "10/Mar/2024:06:5x:07 +0000",
        "10/Mar/2024:06:08:07 +0000", "10/Mar/2024:06:09:07 -0500", "10/Mar/2024:06:10:07 +0000",
        "10/Mar/2024:06:10:07x+0000", "10/Mar/2024:06:11:0x +0000", "10/Mar/2024:06:12:00 +0000",
        "23/Dec/1999:48:00:00 +0000", "23/Dec/1999:48:01:00 +0000", "23/Dec/1999:47:01:00 +0000",
        "23/Dec/1999:47:02:59 +0000", "00/Dec/1999:10:00:00 +0000", "00/Dec/1999:10:01:00 +0000",
        "31/Dec/2105:23:58:59 +0000", "31/Dec/2105:23:59:59 +0000", "31/Dec/2105:23:00:00 +0000",
        "03/Nov/2024:05:59:59 +0000", "03/Nov/2024:06:00:00 +0000", "03/Nov/2024:06:01:00 +0000",
        "03/Nov/2024:05:01:00 +0000",
    };
    for (const char* zone : {"EST5EDT,M3.2.0,M11.1.0", "UTC", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        SetTimeZone(zone);
        ExpectUsualDatesReadAsTheGeneralReaderDoes(sequence, zone);
    }
}

TEST_F(LogRecordFinishTest, OtherFormatsDates) {
    EXPECT_EQ(TimeOf(4, "Dec 23 10:00:00 1999"), "1999-12-23 10:00:00");
    EXPECT_EQ(TimeOf(12, "991223-100000"), "1999-12-23 10:00:00");
    SetLogDateOrder(9);
    EXPECT_EQ(TimeOf(3, "23/12/99, 10:00:00"), "1999-12-23 10:00:00");
    SetLogDateOrder(10);
    EXPECT_EQ(TimeOf(5, "1999-12-23 10:00:00"), "1999-12-23 10:00:00");
    EXPECT_EQ(LogDateOrder(), 36);  // promoted after a WinFormat date
    SetLogDateOrder(0);
    EXPECT_EQ(TimeOf(3, "12/23/99, 10:00:00"), "1999-12-23 10:00:00");
    EXPECT_EQ(TimeOf(7, "12/23/99, 10:00:00"), "fails");
}

// Numbers far out of range in a date fail the date; none overflows on the
// way (the sanitizer build checks).
TEST_F(LogRecordFinishTest, HugeNumbersInDatesFail) {
    EXPECT_EQ(TimeOf(3, "2147483648/23/99, 10:00:00"), "fails");
    EXPECT_EQ(TimeOf(3, "12/-2147483649/99, 10:00:00"), "fails");
    EXPECT_EQ(TimeOf(3, "12/23/99, 9999999999999999999:00:00"), "fails");
    EXPECT_EQ(TimeOf(3, "12/23/99, 10:-9223372036854775808:00"), "fails");
    EXPECT_EQ(TimeOf(2, "23/Dec/1999:4294967306:00:00 +0000"), "fails");
    EXPECT_EQ(TimeOf(4, "Dec 9999999999999999999 10:00:00 1999"), "fails");
    // At most 19 characters are read; beyond long the value stops at its
    // limit, as strtol's does.
    EXPECT_EQ(LogFieldToLong("9999999999999999999"), LONG_MAX);
    EXPECT_EQ(LogFieldToLong("-99999999999999999999"), -999999999999999999L);
    EXPECT_EQ(LogFieldToLong(" -42x"), -42);
}

TEST_F(LogRecordFinishTest, MethodCodes) {
    struct {
        const char* method;
        int code;
        int result;
    } cases[] = {{"GET", 0, 1},     {"put", 1, 1},     {"POST", 2, 1},   {"HEAD", 3, 1},
                 {"", 4, 1},        {"OPTIONS", 4, 1}, {"PROPFIND", 4, 1}, {"G3T!", 4, 0}, {"<script>", 4, 0}};
    for (const auto& c : cases) {
        ZanRecord* record = Attached("x");
        EXPECT_EQ(SetLogMethodCode(record, c.method), c.result) << c.method;
        EXPECT_EQ(record->wMethod, c.code) << c.method;
    }
}

TEST_F(LogRecordFinishTest, StatusSuccessAndBytes) {
    ZanRecord* record = WithFields("x", "GET", "304");
    record->lpszBytesSent = texts_.emplace_back("-").data();
    FinishLogRecord(record);
    EXPECT_EQ(record->dwStatus, 304u);
    EXPECT_EQ(record->bSuccess, 1);
    EXPECT_EQ(record->dwBytes, 0u);

    SetSuccessReturnCodes("302 304");
    record = WithFields("x", "GET", "304");
    FinishLogRecord(record);
    // The streaming-media engine keeps the logged status.
    EXPECT_EQ(record->dwStatus, Flavor::kStream ? 304u : 200u);

    record = WithFields("x", "GET", "0", "FTP");
    FinishLogRecord(record);
    EXPECT_EQ(record->bSuccess, 1);
    record = WithFields("x", "GET", "0", "HTTP/1.0");
    FinishLogRecord(record);
    EXPECT_EQ(record->bSuccess, 0);
    record = WithFields("x", "GET", "404");
    FinishLogRecord(record);
    EXPECT_EQ(record->bSuccess, 0);

    record = WithFields("x", "PUT", "201");
    record->wMethod = REC_METHOD_PUT;
    record->lpszBytesSent = texts_.emplace_back("5").data();
    record->lpszBytesReceived = texts_.emplace_back("900").data();
    FinishLogRecord(record);
    EXPECT_EQ(record->dwBytes, 900u);
}

TEST_F(LogRecordFinishTest, ColdFusionTemplateURLIsRewritten) {
    ZanRecord* record = Attached("x");
    record->lpszURL = texts_.emplace_back("/cgi-bin/dbml.exe?template=/shop/cart.dbm&item=3").data();
    RewriteDynamicPageURL(record);
    EXPECT_EQ(Str(record->lpszURL), "/shop/cart.dbm?item=3");

    {
        EngineSettings settings = engine.Settings();
        settings.DisableColdFusion = 1;
        engine.ReplaceSettings(settings);
    }
    record->lpszURL = texts_.emplace_back("/cgi-bin/DBML.exe?Template=/shop/cart.dbm&item=3").data();
    RewriteDynamicPageURL(record);
    EXPECT_EQ(Str(record->lpszURL), "/cgi-bin/DBML.exe?Template=/shop/cart.dbm&item=3");
}

// The marker found wherever a '?' of the URL lets it begin: at the URL's
// start, behind '?'s that open no marker (also within its first eight
// bytes), in any case, and not where it runs past the URL or its first 259
// characters.
TEST_F(LogRecordFinishTest, ColdFusionTemplateIsFoundBehindAnyQuestionMark) {
    const std::string far(250, 'p');
    const struct {
        std::string url, rewritten;
    } cases[] = {
        {"dbml.exe?template=/a.dbm&b=1", "/a.dbm?b=1"},
        {"/?x=1?y/dbml.exe?template=/a.dbm", "/a.dbm"},
        {"/q?a=b/DBML.EXE?TEMPLATE=/c.DBM&d=1&e=2", "/c.DBM?d=1&e=2"},
        {"/dbml.exe?template?template=/a.dbm", "/dbml.exe?template?template=/a.dbm"},
        {"/x/dbmldbml.exe?template=/y.dbm", "/y.dbm"},
        {"/x/dbml.exe?template=", "/x/dbml.exe?template="},
        {"/x/dbml.exe?templat", "/x/dbml.exe?templat"},
        {"/x/dbml.exe?template=/a.htm?b.dbm", "/a.htm?b.dbm"},
        {"/x/dbml.exe?template=/a.db", "/x/dbml.exe?template=/a.db"},
        {"/x?dbml.exe?template=/a.dbm", "/a.dbm"},
        {"/" + far + "?dbml.exe?template=/a.dbm", "/" + far + "?dbml.exe?template=/a.dbm"},
        {"/" + std::string(230, 'p') + "/dbml.exe?template=/a.dbm", "/a.dbm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ZanRecord* record = Attached("x");
        record->lpszURL = texts_.emplace_back(c.url).data();
        RewriteDynamicPageURL(record);
        EXPECT_EQ(Str(record->lpszURL), c.rewritten);
    }
}

TEST_F(LogRecordFinishTest, LongHostIsCutToADottedSuffix) {
    ZanRecord* record = Attached("x");
    std::string host = "www." + std::string(40, 'a') + "." + std::string(30, 'b') + ".example.com";
    record->lpszClientHost = texts_.emplace_back(host).data();
    SetHostDefaults(record);
    EXPECT_STREQ(record->szHost, ("." + std::string(30, 'b') + ".example.com").c_str());
    EXPECT_STREQ(record->szCountry, "No Country");

    // No dot far enough from the end to cut at.
    record->lpszClientHost = texts_.emplace_back(std::string(40, 'a') + "." + std::string(30, 'b') + ".example.com").data();
    SetHostDefaults(record);
    EXPECT_STREQ(record->szHost, "No Country");
}

// The default labels a record gets follow the engine's labels whenever they
// change, are cut to their fields, and write nothing past their NUL (what
// follows there belongs to the host's classification).
TEST_F(LogRecordFinishTest, HostDefaultsFollowTheEnginesLabels) {
    ZanRecord* record = WithFields("10/Oct/2000:13:55:36 -0700");
    record->lpszClientHost = texts_.emplace_back("10.0.0.1").data();
    record->lpszBytesSent = nullptr;  // the reader reads a logged number eight bytes at a time
    const size_t dateLength = std::strlen(record->lpszDate);
    struct Case {
        std::string domain, orgType, country;
    };
    const Case cases[] = {
        {"No Domain", "No Type", "No Country"},
        {"Unresolved", "Unknown", "Unknown"},
        {"Fifteen letters", "Seven l", "Unknown"},  // 16 and 8 bytes with the NUL
        {"D", "", "Somewhere Far Away"},  // an empty label: the host text stands in
        {std::string(80, 'd'), std::string(70, 'o'), std::string(REC_COUNTRY_SIZE - 1, 'c')},
        {"No Domain", "No Type", "No Country"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        engine.ReplaceDefaultLabels(c.domain, c.orgType, c.country);
        for (int pass = 0; pass < 2; ++pass) {
            std::memset(record->szDomain, '#', REC_DOMAIN_SIZE);
            std::memset(record->szOrgType, '#', REC_ORGTYPE_SIZE);
            std::memset(record->szCountry, '#', REC_COUNTRY_SIZE);
            // Alone, and as the reader finishes a Common line.
            if (pass == 0)
                SetHostDefaults(record);
            else
                ASSERT_EQ(FinishCommonRecord(LOGFMT_COMMON, record, 8, dateLength, true, true, 3), 1);
            auto expect = [](const char* field, size_t room, const std::string& label, uint16_t id) {
                std::string want = label.empty() ? std::string(LoadResourceString(id)) : label;
                want = want.substr(0, room - 1);
                EXPECT_EQ(std::string(field), want);
                if (want.size() + 1 < room) EXPECT_EQ(field[want.size() + 1], '#');
            };
            expect(record->szDomain, REC_DOMAIN_SIZE, c.domain, kHostTextDefaultDomain);
            expect(record->szOrgType, REC_ORGTYPE_SIZE, c.orgType, kHostTextDefaultOrgType);
            expect(record->szCountry, REC_COUNTRY_SIZE, c.country, kHostTextDefaultCountry);
        }
    }
}

}  // namespace
ZAN_NAMESPACE_END
