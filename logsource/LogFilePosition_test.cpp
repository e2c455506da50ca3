/*
 * Builds small synthetic logs in a temporary directory and checks the functions that locate
 * records and line starts in them by time or by offset. The helpers produce text whose record
 * times and byte offsets are known beforehand, so expected answers are computed from the input. A
 * test opens its text through the fixture, runs a search and compares what comes back with those
 * values. The fixture holds one log at a time, so a test that opens several closes each before the
 * next. The junk test also bounds the bytes read, and the last test needs no file at all.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logsource/CharacterizeHooks.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/LogParseTestSupport.h"
#include "tests/support/TempDir.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace log_file_position_test {

// 1999-12-23 10:00:00 UTC.
constexpr uint32_t kBase = 945943200;

// A common-log line for a time kBase + seconds; pad lengthens the URL.
std::string Line(uint32_t seconds, size_t pad = 0, const char* end = "\n") {
    // Seconds 12340 give 13:25:40. The hour does not wrap into the next day, so seconds must stay
    // below 50400; the largest value used here, 29990, gives 18:19:50.
    uint32_t h = 10 + seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char head[96];
    std::snprintf(head, sizeof head, "10.0.0.1 - - [23/Dec/1999:%02u:%02u:%02u +0000] \"GET /", h, m, s);
    return std::string(head) + std::string(pad, 'p') + " HTTP/1.0\" 200 100" + end;
}

// lines of junk ("x").
std::string Junk(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "x\n";
    return text;
}

// Owns the open log and the directory its file lives in. TearDown closes the log before the base
// class cleans up, also when a test stopped early at a failed ASSERT.
class LogFilePositionTest : public LogParseTest {
protected:
    void TearDown() override {
        LogFile_Close(&log);
        LogParseTest::TearDown();
    }

    // Writes text as a log and opens it for random access.
    void Open(const std::string& text) {
        path = dir / "test.log";
        qvtest::WriteFile(path, text);
        LogFile_Init(&log);
        // A failed ASSERT here leaves only Open, not the calling test, which goes on with a log
        // that is not open.
        ASSERT_EQ(LogFile_Open(&log, path.c_str(), 0, kLogAccessRandom), 1);
    }

    // Records every 10 seconds, lines of varying length; offsets[i] is the
    // start of line i.
    std::string Regular(int count) {
        std::string text;
        offsets.clear();
        for (int i = 0; i < count; ++i) {
            offsets.push_back(text.size());
            text += Line(static_cast<uint32_t>(i * 10), static_cast<size_t>(i * 13 % 90));
        }
        return text;
    }

    // Time of the log's last record, or 0 if there is none; no test record has time 0, so the two
    // cannot be confused. The returned record belongs to the caller and is freed here. On failure
    // *offset is left as it was.
    uint32_t LastTime(uint64_t* offset = nullptr) {
        ZanRecord* record = nullptr;
        uint64_t at = 0;
        if (!LogFile_ReadLastRecord(&log, &record, &at)) {
            EXPECT_EQ(record, nullptr);
            return 0;
        }
        uint32_t time = record->tTime;
        ZanRecord_Free(record);
        if (offset) *offset = at;
        return time;
    }

    qvtest::TempDir dir;
    std::string path;
    LogFile log;
    // Filled by Regular alone, and valid only for the text it built last.
    std::vector<uint64_t> offsets;
};

TEST_F(LogFilePositionTest, FirstAndLastRecordDespiteUntidyEnds) {
    // The last line has no line end of its own; each case's tail supplies it or leaves it out. The
    // last record therefore starts at 67 + 67 = 134 in every case, whatever follows it.
    const std::string body = Line(0) + Line(60) + Line(120, 5, "");
    struct Case {
        const char* name;
        std::string tail;
    } cases[] = {
        {"no final line end", ""},
        {"line end", "\n"},
        {"CRLF and blank lines", "\r\n\r\n\n  \n\n"},
        {"trailing NULs", std::string("\n") + std::string(300, '\0')},
        {"NULs and blanks across a block", std::string("\n") + std::string(9000, '\0') + "  \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(body + c.tail);
        ZanRecord* first = nullptr;
        // Receives the offset just behind the first record's line, which is where the second
        // record starts.
        uint64_t behind = 0;
        ASSERT_EQ(LogFile_ReadFirstRecord(&log, &first, &behind), 1);
        EXPECT_EQ(first->tTime, kBase);
        EXPECT_EQ(behind, Line(0).size());
        ZanRecord_Free(first);
        uint64_t at = 0;
        EXPECT_EQ(LastTime(&at), kBase + 120);
        EXPECT_EQ(at, Line(0).size() + Line(60).size());
        LogFile_Close(&log);
    }
}

TEST_F(LogFilePositionTest, LineEndAtAnEdgeOfAnEarlierBlockIsStillALineEnd) {
    // The last line is 8192 bytes long with its LF, so the CRLF of the line
    // before is the last two bytes of the scan's second block.
    std::string before = Line(0) + Line(60, 0, "\r\n");
    // Built once without padding only to measure it: 67 bytes, so 8125 bytes of padding bring the
    // second version to exactly 8192.
    std::string last = Line(120, 0);
    last = Line(120, 8192 - last.size());
    ASSERT_EQ(last.size(), 8192u);
    Open(before + last);
    EXPECT_EQ(LogFile_FindLineStart(&log, log.size), before.size());
    uint64_t at = 0;
    EXPECT_EQ(LastTime(&at), kBase + 120);
    EXPECT_EQ(at, before.size());
    // A line end among the last three bytes before the offset ends the line
    // that ends there.
    EXPECT_EQ(LogFile_FindLineStart(&log, before.size()), Line(0).size());
    EXPECT_EQ(LogFile_FindLineStart(&log, before.size() - 1), Line(0).size());
    EXPECT_EQ(LogFile_FindLineStart(&log, Line(0).size()), 0u);
}

// The last line is longer than the backward scan's reach (and than the
// read buffer, so no parser reads it): the last record is the one before
// it, found forward; not the first record posing as the last, and not no
// record at all (which would lose the log's records).
TEST_F(LogFilePositionTest, LastLineBeyondTheScanWindowLeavesTheRecordBeforeIt) {
    Open(Line(0) + Line(60) + Line(120, 80000));
    // Starts as true so that the check below fails unless the call clears it. The flag is needed
    // because the returned 0 is also the correct start of a log's first line.
    bool found = true;
    EXPECT_EQ(LogFile_FindLineStartEx(&log, log.size, &found), 0u);
    EXPECT_FALSE(found);
    uint64_t at = 0;
    EXPECT_EQ(LastTime(&at), kBase + 60);
    EXPECT_EQ(at, Line(0).size());
}

TEST_F(LogFilePositionTest, TimeOffsetSearchBothModes) {
    Open(Regular(3000));
    ZanRecord* scratch = ZanRecord_Alloc();
    struct Case {
        int mode;
        uint32_t seconds;
        int ok;
        int line;  // expected record
    } cases[] = {
        {1, 12340, 1, 1234}, {1, 12345, 1, 1235}, {1, 0, 1, 0},     {1, 29990, 1, 2999}, {1, 29991, 0, 0},
        {0, 12340, 1, 1234}, {0, 12345, 1, 1234}, {0, 29999, 1, 2999}, {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.seconds));
        uint64_t offset = 0;
        ASSERT_EQ(LogFile_FindTimeOffset(&log, c.mode, scratch, kBase + c.seconds, &offset, 0, log.size, nullptr,
                                         nullptr),
                  c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(offset, offsets[static_cast<size_t>(c.line)]);
        EXPECT_EQ(scratch->tTime, kBase + static_cast<uint32_t>(c.line) * 10);
    }
    ZanRecord_Free(scratch);
}

TEST_F(LogFilePositionTest, TimeRanges) {
    Open(Regular(3000));
    struct Case {
        const char* name;
        // Signed and 64 bits wide, so that a start before kBase can be written as a negative
        // number; the sum is cast to the unsigned log time afterwards.
        int64_t from, to;  // seconds from kBase
        int ok;
        int firstLine, lastLine;
    } cases[] = {
        {"whole log", -100, 40000, 1, 0, 2999},
        {"middle", 5005, 6000, 1, 501, 600},
        {"from the start", -100, 95, 1, 0, 9},
        {"ends before the last record", 20000, 29985, 1, 2000, 2998},
        {"before the log", -100, -1, 0, 0, 0},
        {"after the log", 30000, 40000, 0, 0, 0},
        {"between records", 12341, 12349, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t start = 99, end = 99;
        uint32_t first = 0, last = 0;
        uint32_t from = static_cast<uint32_t>(kBase + c.from), to = static_cast<uint32_t>(kBase + c.to);
        ASSERT_EQ(LogFile_FindTimeRange(&log, from, to, &start, &end, &first, &last, nullptr, nullptr), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(start, offsets[static_cast<size_t>(c.firstLine)]);
        EXPECT_EQ(end, offsets[static_cast<size_t>(c.lastLine)]);
        EXPECT_EQ(first, kBase + static_cast<uint32_t>(c.firstLine) * 10);
        EXPECT_EQ(last, kBase + static_cast<uint32_t>(c.lastLine) * 10);
    }
}

TEST_F(LogFilePositionTest, FirstLineLongerThanHalfTheSpanStillSearches) {
    // The first line takes 3067 of 3268 bytes, so the middle of the log falls inside it and the
    // line start found from there is offset 0 again. The search must still reach the short lines
    // behind it.
    std::string text = Line(0, 3000) + Line(10) + Line(20) + Line(30);
    Open(text);
    uint64_t start = 0, end = 0;
    uint32_t first = 0, last = 0;
    ASSERT_EQ(LogFile_FindTimeRange(&log, kBase + 10, kBase + 20, &start, &end, &first, &last, nullptr, nullptr), 1);
    EXPECT_EQ(first, kBase + 10);
    EXPECT_EQ(last, kBase + 20);
    EXPECT_EQ(start, Line(0, 3000).size());
}

TEST_F(LogFilePositionTest, CancelAndEmptyLog) {
    Open(Regular(50));
    uint64_t start = 0, end = 0;
    uint32_t first = 0, last = 0;
    int cancel = 0;
    // A cancelled search returns 0, just as one without matches does; only the cancel flag tells
    // them apart. The second call must also reset the flag, which is still 1 from the first.
    EXPECT_EQ(LogFile_FindTimeRange(&log, kBase, kBase + 100, &start, &end, &first, &last, &cancel,
                                    [] { return 1; }),
              0);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(LogFile_FindTimeRange(&log, kBase, kBase + 100, &start, &end, &first, &last, &cancel,
                                    [] { return 0; }),
              1);
    EXPECT_EQ(cancel, 0);
    LogFile_Close(&log);

    Open("");
    EXPECT_EQ(LogFile_FindTimeRange(&log, 0, ~0u, &start, &end, &first, &last, nullptr, nullptr), 0);
    // Nonzero beforehand, so the zeros checked below must have been written by the call.
    first = last = 7;
    ZAN_LogFile_GetFirstAndLastTimes(path.c_str(), 0, &first, &last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    ZAN_LogFile_GetFirstAndLastTimes((dir / "missing.log").c_str(), 0, &first, &last);
    EXPECT_EQ(first, 0u);
}

TEST_F(LogFilePositionTest, ExportsGiveTimesAndRange) {
    Open(Regular(20) + "\n\n");
    uint32_t first = 0, last = 0;
    ZAN_LogFile_GetFirstAndLastTimes(path.c_str(), 0, &first, &last);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 190);
    uint64_t start = 0, end = 0;
    ASSERT_EQ(ZAN_LogFile_FindTimeRange(path.c_str(), kBase + 15, kBase + 45, &start, &end, &first, &last), 1);
    EXPECT_EQ(start, offsets[2]);
    EXPECT_EQ(end, offsets[4]);
    // The outputs still hold the range found above, so the zeros show that a failed search clears
    // them.
    EXPECT_EQ(ZAN_LogFile_FindTimeRange(path.c_str(), kBase + 500, kBase + 600, &start, &end, &first, &last), 0);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(first, 0u);
}

// Counts the bytes the line reader moves past; the poll cancels a search
// that has read more than its budget, so a search that does not make
// progress fails instead of running for ever.
struct ReadCounter : CharacterizeListener {
    void Passed(const char*, size_t length) override { passed += length; }
    // Static because Poll takes no argument and so cannot reach an object. Reset passed before
    // each measured call and set budget for each log, or counts carry over.
    static inline uint64_t passed = 0;
    static inline uint64_t budget = 0;
    static int Poll() { return passed > budget ? 1 : 0; }
};

// Long runs of junk between, before and after records, of sizes that once
// sent the bisection round a cycle: every search answers, and reads the log
// a few times at most.
TEST_F(LogFilePositionTest, SearchesThroughJunkRunsReadTheLogAFewTimesAtMost) {
    struct Case {
        const char* name;
        int before, between, after;  // junk lines "x"
    } layouts[] = {
        {"between", 0, 15000, 0},
        {"between and after", 0, 10000, 15000},
        {"before, between and after", 52000, 5000, 10000},
    };
    ReadCounter counter;
    // The counter is a local object, so the previous listener has to be put back before the test
    // returns. The loop uses EXPECT rather than ASSERT, which would return early and leave the
    // counter registered.
    CharacterizeListener* previous = SetCharacterizeListener(&counter);
    for (const Case& c : layouts) {
        SCOPED_TRACE(c.name);
        std::string text = Junk(c.before);
        const uint64_t firstAt = text.size();
        text += Line(0) + Junk(c.between);
        const uint64_t lastAt = text.size();
        text += Line(300) + Junk(c.after);
        Open(text);
        ReadCounter::budget = 4 * log.size;

        // The only records are at 0 and 300, so 100 to 200 matches nothing although it lies within
        // the log's time span.
        struct Range {
            int64_t from, to;
            int ok;
            uint32_t first, last;  // seconds from kBase
        } ranges[] = {
            {100, 400, 1, 300, 300}, {-100, 100, 1, 0, 0}, {100, 200, 0, 0, 0}, {0, 300, 1, 0, 300},
        };
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::to_string(r.from) + ".." + std::to_string(r.to));
            ReadCounter::passed = 0;
            uint64_t start = 0, end = 0;
            uint32_t first = 0, last = 0;
            int cancel = 0;
            EXPECT_EQ(LogFile_FindTimeRange(&log, static_cast<uint32_t>(kBase + r.from),
                                            static_cast<uint32_t>(kBase + r.to), &start, &end, &first, &last,
                                            &cancel, ReadCounter::Poll),
                      r.ok);
            EXPECT_EQ(cancel, 0) << ReadCounter::passed << " bytes read of " << log.size;
            if (!r.ok) continue;
            EXPECT_EQ(first, kBase + r.first);
            EXPECT_EQ(last, kBase + r.last);
            // Only an upper bound: start may fall on junk ahead of the first matching record,
            // since reading on from there still meets it. The end must be exact.
            EXPECT_LE(start, r.first ? lastAt : firstAt);
            EXPECT_EQ(end, r.last ? lastAt : firstAt);
        }
        // LastTime takes no poll that could stop it, so its reading is checked afterwards against
        // twice the log size.
        ReadCounter::passed = 0;
        EXPECT_EQ(LastTime(), kBase + 300);
        EXPECT_LE(ReadCounter::passed, 2 * log.size);
        LogFile_Close(&log);
    }
    SetCharacterizeListener(previous);
}

TEST(LogFilePositionOdbcTest, RowsAreHundredsApart) {
    LogSourceHandle handle;
    handle.kind = kLogSourceOdbc;
    LogFile log;
    LogFile_Init(&log);
    // Only the kind and the size are filled in, and no database is opened. An offset stands for a
    // row times 100, so the row before 300 starts at 200. Offset 900 lies beyond the size and is
    // answered from 500, giving 400.
    log.source = &handle;
    log.size = 500;
    EXPECT_EQ(LogFile_FindLineStart(&log, 300), 200u);
    EXPECT_EQ(LogFile_FindLineStart(&log, 0), 0u);
    EXPECT_EQ(LogFile_FindLineStart(&log, 100), 0u);
    EXPECT_EQ(LogFile_FindLineStart(&log, 900), 400u);
    // The handle is a local that no open call produced, so it is detached before the log goes out
    // of scope.
    log.source = InvalidLogSource();
}

}  // namespace log_file_position_test
}  // namespace
ZAN_NAMESPACE_END
